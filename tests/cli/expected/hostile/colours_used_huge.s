	.globl _pal_H

_pal_H:
	dc.w	$000
	dc.w	$000
	dc.w	$000
	dc.w	$000
	dc.w	$000
	dc.w	$000
	dc.w	$000
	dc.w	$000
	dc.w	$000
	dc.w	$000
	dc.w	$000
	dc.w	$000
	dc.w	$000
	dc.w	$000
	dc.w	$000
	dc.w	$000


	.globl _H0_HSize

_H0_HSize:	dc.w	$2

	.globl _H0_VSize

_H0_VSize:	dc.w	$2

	.globl _H0

_H0:
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A

* --------------------------
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A

* --------------------------
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A
	dc.l	$01234567

* --------------------------
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A
	dc.l	$5A5A5A5A

* --------------------------

	.globl _pal_BIG

_pal_BIG:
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


	.globl _BIG0_HSize

_BIG0_HSize:	dc.w	$1

	.globl _BIG0_VSize

_BIG0_VSize:	dc.w	$1

	.globl _BIG0

_BIG0:
	dc.l	$10000000
	dc.l	$10000000
	dc.l	$10000000
	dc.l	$10000000
	dc.l	$10000000
	dc.l	$10000000
	dc.l	$10000000
	dc.l	$10000000

* --------------------------

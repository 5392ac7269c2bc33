	.globl _pal_DOWN

_pal_DOWN:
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


	.globl _DOWN0_HSize

_DOWN0_HSize:	dc.w	$1

	.globl _DOWN0_VSize

_DOWN0_VSize:	dc.w	$1

	.globl _DOWN0

_DOWN0:
	dc.l	$14000000
	dc.l	$10000000
	dc.l	$10000000
	dc.l	$10000000
	dc.l	$10000000
	dc.l	$10000000
	dc.l	$10000000
	dc.l	$10000000

* --------------------------

	.globl _pal_W

_pal_W:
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


	.globl _W0_HSize

_W0_HSize:	dc.w	$1

	.globl _W0_VSize

_W0_VSize:	dc.w	$1

	.globl _W0

_W0:
	dc.l	$77770000
	dc.l	$77770000
	dc.l	$77770000
	dc.l	$77770000
	dc.l	$77770000
	dc.l	$77770000
	dc.l	$77770000
	dc.l	$77770000

* --------------------------

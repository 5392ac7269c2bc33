	.globl _pal_P

_pal_P:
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


	.globl _Empty_Tile

_Empty_Tile:
	dc.l	$00000000
	dc.l	$00000000
	dc.l	$00000000
	dc.l	$00000000
	dc.l	$00000000
	dc.l	$00000000
	dc.l	$00000000
	dc.l	$00000000

* --------------------------

	.globl _P0_HSize

_P0_HSize:	dc.w	$1

	.globl _P0_VSize

_P0_VSize:	dc.w	$1

	.globl _P0

_P0:
	dc.l	$01234567
	dc.l	$12345678
	dc.l	$23456789
	dc.l	$3456789A
	dc.l	$456789AB
	dc.l	$56789ABC
	dc.l	$6789ABCD
	dc.l	$789ABCDE

* --------------------------

	.globl _P1_HSize

_P1_HSize:	dc.w	$1

	.globl _P1_VSize

_P1_VSize:	dc.w	$1

	.globl _P1

_P1:
	dc.l	$01234567
	dc.l	$12345678
	dc.l	$23456789
	dc.l	$3456789A
	dc.l	$456789AB
	dc.l	$56789ABC
	dc.l	$6789ABCD
	dc.l	$789ABCDE

* --------------------------

	.globl _P2_HSize

_P2_HSize:	dc.w	$1

	.globl _P2_VSize

_P2_VSize:	dc.w	$1

	.globl _P2

_P2:
	dc.l	$01234567
	dc.l	$12345678
	dc.l	$23456789
	dc.l	$3456789A
	dc.l	$456789AB
	dc.l	$56789ABC
	dc.l	$6789ABCD
	dc.l	$789ABCDE

* --------------------------

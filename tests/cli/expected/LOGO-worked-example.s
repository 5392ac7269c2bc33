	.globl _pal_LOGO

_pal_LOGO:
	dc.w	$000
	dc.w	$00f
	dc.w	$0f0
	dc.w	$f00
	dc.w	$24e
	dc.w	$123
	dc.w	$ff0
	dc.w	$0ff
	dc.w	$888
	dc.w	$999
	dc.w	$abc
	dc.w	$012
	dc.w	$ccc
	dc.w	$def
	dc.w	$eee
	dc.w	$fff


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

	.globl _LOGO0_HSize

_LOGO0_HSize:	dc.w	$2

	.globl _LOGO0_VSize

_LOGO0_VSize:	dc.w	$1

	.globl _LOGO0

_LOGO0:
	dc.l	$01234567
	dc.l	$12345678
	dc.l	$23456789
	dc.l	$3456789A
	dc.l	$456789AB
	dc.l	$56789ABC
	dc.l	$6789ABCD
	dc.l	$789ABCDE

* --------------------------
	dc.l	$89ABCDEF
	dc.l	$9ABCDEF0
	dc.l	$ABCDEF01
	dc.l	$BCDEF012
	dc.l	$CDEF0123
	dc.l	$DEF01234
	dc.l	$EF012345
	dc.l	$F0123456

* --------------------------

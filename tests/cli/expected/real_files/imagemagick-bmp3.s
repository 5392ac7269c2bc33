	.globl _pal_imagemagick_bmp3

_pal_imagemagick_bmp3:
	dc.w	$126
	dc.w	$00f
	dc.w	$0c0
	dc.w	$e42
	dc.w	$8ff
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


	.globl _imagemagick_bmp30_HSize

_imagemagick_bmp30_HSize:	dc.w	$3

	.globl _imagemagick_bmp30_VSize

_imagemagick_bmp30_VSize:	dc.w	$2

	.globl _imagemagick_bmp30

_imagemagick_bmp30:
	dc.l	$11122233
	dc.l	$12323434
	dc.l	$24330441
	dc.l	$22233344
	dc.l	$34040101
	dc.l	$30441002
	dc.l	$44400011
	dc.l	$40101212

* --------------------------
	dc.l	$34440001
	dc.l	$04010121
	dc.l	$00211322
	dc.l	$40001112
	dc.l	$21232343
	dc.l	$11322433
	dc.l	$12223334
	dc.l	$32343404

* --------------------------
	dc.l	$11222333
	dc.l	$23234340
	dc.l	$43304410
	dc.l	$22333444
	dc.l	$40401012
	dc.l	$04410021
	dc.l	$44000111
	dc.l	$01012123

* --------------------------
	dc.l	$02113224
	dc.l	$00011122
	dc.l	$12323434
	dc.l	$13224330
	dc.l	$22233344
	dc.l	$23434040
	dc.l	$30441002
	dc.l	$33344400

* --------------------------
	dc.l	$33044100
	dc.l	$23334440
	dc.l	$04010121
	dc.l	$44100211
	dc.l	$40001112
	dc.l	$10121232
	dc.l	$11322433
	dc.l	$01112223

* --------------------------
	dc.l	$21132243
	dc.l	$00111222
	dc.l	$23234340
	dc.l	$32243304
	dc.l	$22333444
	dc.l	$34340401
	dc.l	$04410021
	dc.l	$33444000

* --------------------------

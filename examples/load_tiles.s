| Copies the palette and block 0 of examples/logo.bmp to the Genesis VDP (GNU as, 68000).
|
| Link with the converted picture, in GNU as's flavour:
|   printf ' rr\r\033' | VELTRIN_SYNTAX=gnu veltrin -s examples/logo.bmp
|   m68k-linux-gnu-as -m68000 -o logo.o examples/logo.s
|   m68k-linux-gnu-as -m68000 -I examples -o load_tiles.o examples/load_tiles.s
| and give both objects to m68k-linux-gnu-ld with the rest of the program.
| examples/rom.s is a whole program that shows a plane and a sprite.
|
| load_tiles: d0.w = VRAM byte address of the first tile (a multiple of 32).
| Call it with the display off or during vertical blank; d0-d2/a0-a2 are kept.

	.include "logo.inc"		| the block's figures: _logo0_TILES

	.equ	VDP_DATA, 0xC00000
	.equ	VDP_CTRL, 0xC00004

	.globl	load_tiles
load_tiles:
	movem.l	%d0-%d2/%a0-%a2, -(%sp)
	lea	VDP_DATA, %a1
	lea	VDP_CTRL, %a2
	move.w	#0x8F02, (%a2)		| register 15: the address steps by 2 after each word

	| Palette: CRAM write from address 0, 16 words, so the picture's colour
	| indices are colours 0 to 15 of palette line 0.
	move.l	#0xC0000000, (%a2)
	lea	_pal_logo, %a0
	moveq	#16-1, %d1
palette_loop:
	move.w	(%a0)+, (%a1)
	dbra	%d1, palette_loop

	| VRAM write command: address bits 13-0 go to bits 29-16, bits 15-14 to bits 1-0.
	moveq	#0, %d2
	move.w	%d0, %d2
	lsl.l	#2, %d2
	lsr.w	#2, %d2
	swap	%d2
	ori.l	#0x40000000, %d2
	move.l	%d2, (%a2)

	| Tiles: 8 longwords each, already in the order the plane or sprite
	| reads them.
	lea	_logo0, %a0
	move.w	#_logo0_TILES * 8 - 1, %d1
tile_loop:
	move.l	(%a0)+, (%a1)
	dbra	%d1, tile_loop

	movem.l	(%sp)+, %d0-%d2/%a0-%a2
	rts

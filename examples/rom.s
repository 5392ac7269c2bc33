| A whole Genesis program (GNU as, 68000): the logo on plane A and the ball as a sprite, from veltrin's output.
|
| examples/build_rom.sh converts examples/logo.bmp twice in GNU as's flavour
| (logo.s: the whole picture in map order with -f; ball.s: its top-left
| 4 x 4 tiles in sprite order) and links this file first, then both objects.
| Everything this program needs to know of them comes from logo.inc and
| ball.inc: no tile count, VRAM index or size code is typed in here.

	.include "logo.inc"
	.include "ball.inc"

	.equ	VDP_DATA, 0xC00000
	.equ	VDP_CTRL, 0xC00004
	.equ	PLANE_A, 0xC000		| VDP register 2 = 0x30
	.equ	SPRITES, 0xF000		| VDP register 5 = 0x78
	.equ	PLANE_WIDTH, 64		| VDP register 16 = 0x01: planes of 64 x 32 cells

| The ball's tiles follow the logo's in VRAM.
	.equ	BALL_TILE, _logo_TILES + _ball0_TILE

	.text
	.globl	start
| ---- the 68000's vectors: the stack, the start, and every exception ------
vectors:
	.long	0x00FFFE00, start
	.rept	62
	.long	idle
	.endr

| ---- the cartridge header -------------------------------------------------
	.org	0x100
	.ascii	"SEGA MEGA DRIVE "
	.org	0x110
	.ascii	"(C)VELT 2026.DEC"
	.org	0x120
	.ascii	"VELTRIN EXAMPLE"
	.org	0x150
	.ascii	"VELTRIN EXAMPLE"
	.org	0x180
	.ascii	"GM 00000000-00"
	.org	0x18E
	.word	0			| checksum: none
	.org	0x190
	.ascii	"J"
	.org	0x1A0
	.long	0, _etext - 1		| the ROM's first and last byte
	.long	0x00FF0000, 0x00FFFFFF	| RAM
	.org	0x1B0
	.ascii	"            "		| no backup RAM
	.org	0x1F0
	.ascii	"JUE"
	.org	0x200

idle:
	rte

| ---- the program -----------------------------------------------------------
start:
	move.w	#0x2700, %sr		| no interrupts
	| TMSS: a console whose version is not 0 wants "SEGA" before the VDP works.
	move.b	0xA10001, %d0
	andi.b	#0x0F, %d0
	beq.s	1f
	move.l	#0x53454741, 0xA14000
1:	lea	VDP_CTRL, %a2
	lea	VDP_DATA, %a1
	tst.w	(%a2)			| a pending command is dropped
	lea	vdp_registers, %a0
	moveq	#vdp_registers_end - vdp_registers - 1, %d1
	lsr.w	#1, %d1
2:	move.w	(%a0)+, (%a2)
	dbra	%d1, 2b
	| VRAM and the vertical scroll cleared: the planes, the sprite list and
	| the scroll tables start empty.
	moveq	#0, %d0
	bsr	vram_write
	move.w	#0x8000 - 1, %d1
8:	move.w	#0, (%a1)
	dbra	%d1, 8b
	move.l	#0x40000010, (%a2)
	moveq	#40 - 1, %d1
9:	move.w	#0, (%a1)
	dbra	%d1, 9b

	| Palettes: the logo's on line 0, the ball's on line 1 (CRAM byte 32).
	| Colour 0 of each is transparent: the backdrop (colour 0 of line 0) shows.
	move.l	#0xC0000000, (%a2)
	lea	_pal_logo, %a0
	moveq	#16-1, %d1
3:	move.w	(%a0)+, (%a1)
	dbra	%d1, 3b
	move.l	#0xC0200000, (%a2)
	lea	_pal_ball, %a0
	moveq	#16-1, %d1
4:	move.w	(%a0)+, (%a1)
	dbra	%d1, 4b

	| The logo's tiles from VRAM tile 0: the empty tile of -f, then block 0,
	| as logo.inc counts them (_logo_EMPTY_TILE, _logo0_TILE).
	move.w	#_logo_EMPTY_TILE * 32, %d0
	lea	_Empty_Tile, %a0
	moveq	#1, %d1
	bsr	load_tiles
	move.w	#_logo0_TILE * 32, %d0
	lea	_logo0, %a0
	move.w	#_logo0_TILES, %d1
	bsr	load_tiles
	| The ball's tiles after them.
	move.w	#BALL_TILE * 32, %d0
	lea	_ball0, %a0
	move.w	#_ball0_TILES, %d1
	bsr	load_tiles

	| Plane A: the logo's rectangle from the top-left cell. Block 0 is in map
	| order, so cell (column c, row r) shows tile _logo0_TILE + r * WIDTH + c.
	move.w	#_logo0_TILE, %d3	| palette line 0, no flip, low priority
	moveq	#0, %d4			| row
5:	move.w	%d4, %d0
	mulu.w	#PLANE_WIDTH * 2, %d0
	addi.w	#PLANE_A, %d0
	bsr	vram_write
	move.w	#_logo0_WIDTH - 1, %d1
6:	move.w	%d3, (%a1)
	addq.w	#1, %d3
	dbra	%d1, 6b
	addq.w	#1, %d4
	cmpi.w	#_logo0_HEIGHT, %d4
	blo.s	5b

	| The ball: one hardware sprite of 4 x 4 tiles, its size code from
	| ball.inc, at (160, 120) on the screen; palette line 1, in front.
	move.w	#SPRITES, %d0
	bsr	vram_write
	move.w	#128 + 120, (%a1)		| y
	move.w	#_ball0_SPRITE << 8, (%a1)	| size, no link: the last sprite
	move.w	#0xA000 + BALL_TILE, (%a1)	| priority, line 1, first tile
	move.w	#128 + 160, (%a1)		| x

	move.w	#0x8144, (%a2)		| display on
forever:
	bra.s	forever

| d0.w = VRAM byte address: sets a VRAM write from there. d0/d2 are used.
vram_write:
	moveq	#0, %d2
	move.w	%d0, %d2
	lsl.l	#2, %d2
	lsr.w	#2, %d2
	swap	%d2
	ori.l	#0x40000000, %d2
	move.l	%d2, (%a2)
	rts

| d0.w = VRAM byte address, a0 = tiles, d1.w = their number (at least 1).
load_tiles:
	bsr	vram_write
	lsl.w	#3, %d1			| 8 longwords a tile
	subq.w	#1, %d1
7:	move.l	(%a0)+, (%a1)
	dbra	%d1, 7b
	rts

vdp_registers:
	.word	0x8004			| no line interrupt
	.word	0x8104			| display off, Genesis mode
	.word	0x8230			| plane A at 0xC000
	.word	0x8334			| window at 0xD000
	.word	0x8407			| plane B at 0xE000
	.word	0x8578			| sprites at 0xF000
	.word	0x8700			| backdrop: colour 0 of line 0
	.word	0x8A00
	.word	0x8B00			| whole-screen scrolling
	.word	0x8C81			| 40 cells wide
	.word	0x8D3F			| horizontal scroll table at 0xFC00
	.word	0x8F02			| the address steps by 2
	.word	0x9001			| planes of 64 x 32 cells
	.word	0x9100
	.word	0x9200			| no window
vdp_registers_end:

| A Genesis scene (GNU as, 68000): a background on plane B from its unique
| tiles and name table, and a four-frame sprite of 48 x 48 pixels that walks
| in place, each frame drawn from its hardware-sprite pieces, all from
| veltrin's output and the block tables beside it.
|
| examples/build_scene.sh converts examples/scene_bg.bmp with -f and
| VELTRIN_TILES=unique (scene_bg.s: the picture's tiles once each, flips
| counted as one, and its name table) and examples/scene_hero.bmp with -s and
| VELTRIN_SPRITES=pieces (scene_hero.s: four frames, each in four pieces),
| then links this file first with both and their tables, scene_bg.table.s
| and scene_hero.table.s. Every figure comes from scene_bg.inc and
| scene_hero.inc; the frames are reached by their index in _scene_hero_Blocks,
| never by a block's name.

	.include "scene_bg.inc"
	.include "scene_hero.inc"

	.equ	VDP_DATA, 0xC00000
	.equ	VDP_CTRL, 0xC00004
	.equ	PLANE_B, 0xE000		| VDP register 4 = 0x07
	.equ	SPRITES, 0xF000		| VDP register 5 = 0x78
	.equ	PLANE_WIDTH, 64		| VDP register 16 = 0x01: planes of 64 x 32 cells
	.equ	HERO_X, 136		| where the hero stands on the screen
	.equ	HERO_Y, 140
	.equ	FRAME_TICKS, 8		| 60 Hz / 8: seven and a half frames a second

| The background's tiles from VRAM tile 0, as the file counts them; the
| hero's after all of them.
	.equ	BG_BASE, 0
	.equ	HERO_BASE, BG_BASE + _scene_bg_TILES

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
	.ascii	"(C)VELT 2027.JAN"
	.org	0x120
	.ascii	"VELTRIN SCENE"
	.org	0x150
	.ascii	"VELTRIN SCENE"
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
	moveq	#(vdp_registers_end - vdp_registers) / 2 - 1, %d1
2:	move.w	(%a0)+, (%a2)
	dbra	%d1, 2b
	| VRAM and the vertical scroll cleared.
	moveq	#0, %d0
	bsr	vram_write
	move.w	#0x8000 - 1, %d1
3:	move.w	#0, (%a1)
	dbra	%d1, 3b
	move.l	#0x40000010, (%a2)
	moveq	#40 - 1, %d1
4:	move.w	#0, (%a1)
	dbra	%d1, 4b

	| Palettes: the background's on line 0, the hero's on line 1. The
	| backdrop (register 7) is colour 0 of line 0.
	move.l	#0xC0000000, (%a2)
	lea	_pal_scene_bg, %a0
	moveq	#16 - 1, %d1
5:	move.w	(%a0)+, (%a1)
	dbra	%d1, 5b
	lea	_pal_scene_hero, %a0
	moveq	#16 - 1, %d1
6:	move.w	(%a0)+, (%a1)
	dbra	%d1, 6b

	| The empty tile of -f, then every block of the background through its
	| table: each entry's tiles go to BG_BASE + its first tile.
	move.w	#(BG_BASE + _scene_bg_EMPTY_TILE) * 32, %d0
	lea	_Empty_Tile, %a0
	moveq	#1, %d1
	bsr	load_tiles
	lea	_scene_bg_Blocks, %a3
	move.w	#BG_BASE, %d3
	moveq	#_scene_bg_BLOCKS, %d4
	bsr	load_blocks

	| Plane B: block 0's name table, a row of its map to a row of the plane,
	| each entry plus BG_BASE (palette line 0).
	lea	_scene_bg_Blocks, %a3
	movea.l	_scene_bg_BLOCK_LAYOUT(%a3), %a0
	moveq	#0, %d4			| row
7:	move.w	%d4, %d0
	mulu.w	#PLANE_WIDTH * 2, %d0
	addi.w	#PLANE_B, %d0
	bsr	vram_write
	move.w	_scene_bg_BLOCK_WIDTH(%a3), %d1
	subq.w	#1, %d1
8:	move.w	(%a0)+, %d2
	addi.w	#BG_BASE, %d2
	move.w	%d2, (%a1)
	dbra	%d1, 8b
	addq.w	#1, %d4
	cmp.w	_scene_bg_BLOCK_HEIGHT(%a3), %d4
	blo.s	7b

	| The hero: every frame's tiles at once, after the background's.
	lea	_scene_hero_Blocks, %a3
	move.w	#HERO_BASE, %d3
	moveq	#_scene_hero_BLOCKS, %d4
	bsr	load_blocks

	move.w	#0x8144, (%a2)		| display on
	moveq	#0, %d5			| the frame shown
	moveq	#0, %d6			| ticks left for it
forever:
	bsr	wait_vblank
	subq.w	#1, %d6
	bpl.s	forever
	moveq	#FRAME_TICKS - 1, %d6
	| Frame d5: its entry in the table, its pieces to the sprite list.
	lea	_scene_hero_Blocks, %a3
	move.w	%d5, %d0
	mulu.w	#_scene_hero_BLOCK_BYTES, %d0
	adda.w	%d0, %a3
	bsr	show_pieces
	addq.w	#1, %d5
	cmpi.w	#_scene_hero_BLOCKS, %d5
	blo.s	forever
	moveq	#0, %d5
	bra.s	forever

| a3 = a block's table entry: its pieces become sprites 0, 1, ... linked in
| order, at (HERO_X, HERO_Y), palette line 1, in front. Each piece's first
| tile counts from the file's first tile, so HERO_BASE is added.
show_pieces:
	move.w	#SPRITES, %d0
	bsr	vram_write
	movea.l	_scene_hero_BLOCK_LAYOUT(%a3), %a0
	move.w	(%a0)+, %d7		| the count
	moveq	#1, %d4			| the next sprite's link
1:	move.w	(%a0)+, %d2		| x
	move.w	(%a0)+, %d3		| y
	addi.w	#128 + HERO_Y, %d3
	move.w	%d3, (%a1)
	move.w	(%a0)+, %d3		| size code
	lsl.w	#8, %d3
	cmp.w	%d7, %d4		| the last piece links to none
	bhs.s	2f
	or.w	%d4, %d3
2:	move.w	%d3, (%a1)
	move.w	(%a0)+, %d3		| first tile
	addi.w	#0xA000 + HERO_BASE, %d3	| priority, line 1
	move.w	%d3, (%a1)
	addi.w	#128 + HERO_X, %d2
	move.w	%d2, (%a1)
	addq.w	#1, %d4
	cmp.w	%d7, %d4
	bls.s	1b
	rts

| a3 = a table's first entry, d4.w = its entries, d3.w = the VRAM tile of
| the file's first tile: each block's tiles to their place. (Every table's
| entry has the same offsets; scene_bg.inc's name them.)
load_blocks:
	move.l	_scene_bg_BLOCK_FIRST(%a3), %d0
	add.w	%d3, %d0
	lsl.w	#5, %d0			| 32 bytes a tile
	movea.l	_scene_bg_BLOCK_TILES(%a3), %a0
	move.l	_scene_bg_BLOCK_COUNT(%a3), %d1
	beq.s	1f
	bsr	load_tiles
1:	adda.w	#_scene_bg_BLOCK_BYTES, %a3
	subq.w	#1, %d4
	bne.s	load_blocks
	rts

| Waits for the start of the next vertical blank (status bit 3).
wait_vblank:
1:	move.w	(%a2), %d0
	btst	#3, %d0
	bne.s	1b
2:	move.w	(%a2), %d0
	btst	#3, %d0
	beq.s	2b
	rts

| d0.w = VRAM byte address: sets a VRAM write from there. d2 is used.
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
1:	move.l	(%a0)+, (%a1)
	dbra	%d1, 1b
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

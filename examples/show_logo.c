/* The logo on plane A and the ball as a sprite, in C without SGDK: everything from logo.h and ball.h.
 *
 * examples/build_rom.sh makes logo.s and ball.s with their headers; then
 *   m68k-linux-gnu-gcc -m68000 -O2 -ffreestanding -I . -c -o show_logo.o examples/show_logo.c
 * and link show_logo.o with logo.o and ball.o into a program whose start-up
 * has set up the VDP as examples/rom.s does (plane A at 0xC000, sprites at
 * 0xF000, planes of 64 x 32 cells, the address stepping by 2). Call
 * show_logo() with the display off or during vertical blank.
 */
#include <stdint.h>

#include "ball.h"
#include "logo.h"

#define VDP_DATA (*(volatile uint16_t *)0xC00000)
#define VDP_DATA_LONG (*(volatile uint32_t *)0xC00000)
#define VDP_CTRL_LONG (*(volatile uint32_t *)0xC00004)

#define PLANE_A 0xC000u
#define SPRITES 0xF000u
#define PLANE_WIDTH 64u

/* The ball's tiles follow the logo's in VRAM. */
#define BALL_TILE (_logo_TILES + _ball0_TILE)

static void vram_write(uint16_t address)
{
    VDP_CTRL_LONG = 0x40000000u | (uint32_t)(address & 0x3FFFu) << 16 | address >> 14;
}

static void load_tiles(const uint32_t *tiles, uint16_t first, uint16_t count)
{
    vram_write((uint16_t)(first * 32u));
    for (uint32_t i = 0; i < 8u * count; ++i) VDP_DATA_LONG = tiles[i];
}

static void load_palette(uint16_t line, const uint16_t palette[16])
{
    VDP_CTRL_LONG = 0xC0000000u | (uint32_t)(line * 32u) << 16;
    for (int i = 0; i < 16; ++i) VDP_DATA = palette[i];
}

void show_logo(void)
{
    /* Colour 0 of each line is transparent: the backdrop shows through. */
    load_palette(0, _pal_logo);
    load_palette(1, _pal_ball);

    /* The logo file's tiles one after the other: the empty tile, block 0. */
    load_tiles(_Empty_Tile, _logo_EMPTY_TILE, 1);
    load_tiles(_logo0, _logo0_TILE, _logo0_TILES);
    /* A map-order block: its rectangle takes its tiles row by row. */
    for (uint16_t row = 0; row < _logo0_HEIGHT; ++row) {
        vram_write((uint16_t)(PLANE_A + row * PLANE_WIDTH * 2u));
        for (uint16_t column = 0; column < _logo0_WIDTH; ++column) {
            VDP_DATA = (uint16_t)(_logo0_TILE + row * _logo0_WIDTH + column);  /* palette line 0 */
        }
    }

    /* A sprite-order block of at most 4 x 4 tiles: one hardware sprite. */
    load_tiles(_ball0, BALL_TILE, _ball0_TILES);
    vram_write(SPRITES);
    VDP_DATA = 128 + 120;                  /* y */
    VDP_DATA = _ball0_SPRITE << 8;         /* the size code; no link: the last sprite */
    VDP_DATA = 0xA000u | BALL_TILE;        /* in front, palette line 1, its first tile */
    VDP_DATA = 128 + 160;                  /* x */
}

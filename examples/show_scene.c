/* The scene of examples/scene.s in C without SGDK: the background from its
 * unique tiles and name table, and the hero's four frames animated through
 * the block table, every figure from scene_bg.h and scene_hero.h.
 *
 * examples/build_scene.sh makes scene_bg.s, scene_hero.s, their tables
 * (scene_bg.table.s, scene_hero.table.s) and headers; then
 *   m68k-linux-gnu-gcc -m68000 -O2 -ffreestanding -I . -c -o show_scene.o examples/show_scene.c
 * and link show_scene.o with the four assembled files into a program whose
 * start-up has set up the VDP as examples/scene.s does (plane B at 0xE000,
 * sprites at 0xF000, planes of 64 x 32 cells, the address stepping by 2).
 * Call show_scene() with the display off, then animate_hero() forever.
 */
#include <stdint.h>

#include "scene_bg.h"
#include "scene_hero.h"

#define VDP_DATA (*(volatile uint16_t *)0xC00000)
#define VDP_DATA_LONG (*(volatile uint32_t *)0xC00000)
#define VDP_CTRL (*(volatile uint16_t *)0xC00004)
#define VDP_CTRL_LONG (*(volatile uint32_t *)0xC00004)

#define PLANE_B 0xE000u
#define SPRITES 0xF000u
#define PLANE_WIDTH 64u

/* The background's tiles from VRAM tile 0, the hero's after all of them. */
#define BG_BASE 0u
#define HERO_BASE (BG_BASE + _scene_bg_TILES)
#define HERO_X 136
#define HERO_Y 140

static void vram_write(uint16_t address)
{
    VDP_CTRL_LONG = 0x40000000u | (uint32_t)(address & 0x3FFFu) << 16 | address >> 14;
}

static void load_tiles(const uint32_t *tiles, uint32_t first, uint32_t count)
{
    vram_write((uint16_t)(first * 32u));
    for (uint32_t i = 0; i < 8u * count; ++i) VDP_DATA_LONG = tiles[i];
}

static void load_palette(uint16_t line, const uint16_t palette[16])
{
    VDP_CTRL_LONG = 0xC0000000u | (uint32_t)(line * 32u) << 16;
    for (int i = 0; i < 16; ++i) VDP_DATA = palette[i];
}

/* Every block of a file, each to its place after `base`: one loop, no block's name. */
static void load_blocks(const VeltrinBlock *table, uint16_t blocks, uint32_t base)
{
    for (uint16_t i = 0; i < blocks; ++i) {
        if (table[i].tile_count != 0) load_tiles(table[i].tiles, base + table[i].first_tile, table[i].tile_count);
    }
}

/* A block in pieces (_Pieces: the count, then x, y, size code, first tile a
 * piece) as sprites 0, 1, ... linked in order. */
static void show_pieces(const VeltrinBlock *block, int16_t x, int16_t y)
{
    const uint16_t *piece = block->layout;
    const uint16_t count = *piece++;
    vram_write(SPRITES);
    for (uint16_t i = 0; i < count; ++i, piece += 4) {
        VDP_DATA = (uint16_t)(128 + y + piece[1]);
        VDP_DATA = (uint16_t)(piece[2] << 8 | (i + 1u < count ? i + 1u : 0u));  /* the last links to none */
        VDP_DATA = (uint16_t)(0xA000u | (HERO_BASE + piece[3]));              /* in front, palette line 1 */
        VDP_DATA = (uint16_t)(128 + x + piece[0]);
    }
}

void show_scene(void)
{
    load_palette(0, _pal_scene_bg);
    load_palette(1, _pal_scene_hero);
    load_tiles(_Empty_Tile, BG_BASE + _scene_bg_EMPTY_TILE, 1);
    load_blocks(_scene_bg_Blocks, _scene_bg_BLOCKS, BG_BASE);
    /* The name table: a row of the map to a row of plane B, plus the VRAM base. */
    const VeltrinBlock *bg = &_scene_bg_Blocks[0];
    for (uint16_t row = 0; row < bg->height; ++row) {
        vram_write((uint16_t)(PLANE_B + row * PLANE_WIDTH * 2u));
        for (uint16_t column = 0; column < bg->width; ++column) {
            VDP_DATA = (uint16_t)(bg->layout[row * bg->width + column] + BG_BASE);
        }
    }
    load_blocks(_scene_hero_Blocks, _scene_hero_BLOCKS, HERO_BASE);
}

static void wait_vblank(void)
{
    while (VDP_CTRL & 8u) {}
    while (!(VDP_CTRL & 8u)) {}
}

/* The four-frame loop: frame k is entry k of the table, eight vertical
 * blanks each (7.5 frames a second at 60 Hz). */
void animate_hero(void)
{
    for (uint16_t frame = 0;; frame = (uint16_t)((frame + 1u) % _scene_hero_BLOCKS)) {
        show_pieces(&_scene_hero_Blocks[frame], HERO_X, HERO_Y);
        for (int tick = 0; tick < 8; ++tick) wait_vblank();
    }
}

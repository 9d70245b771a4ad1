// Windowed drawing over the back end's frame presenter: contexts, logical palettes and
// 8-bit sections are memory records; a stretch onto a window's context hands the
// section's pixels, with the colours realised in that context, to the presenter.
#include "platform/os_gdi.h"

#include <cstring>
#include <vector>

#include "platform/os_display.h"

// Shows 8-bit pictures in windows through the frame presenter. A window has one shared, counted
// context, while memory contexts stand alone. A palette is selected into a context and then
// realised, which copies its colours into the context's own table. A stretch maps the picture's
// colour indexes through that table and presents the result, opening the presenter on first use;
// the last release of the window's context closes it.
struct OsGdiPaletteRec {
  uint32_t count;
  OsGdiPaletteEntry entries[256];
};

struct OsGdiBitmapRec {
  int32_t width, height;  // height: rows, always positive
  std::vector<uint8_t> pixels;
  // The context holding this bitmap, or null; it blocks deletion while set.
  OsDCRec* selected_in;
};

struct OsDCRec {
  OsWindow window;  // null: a memory context
  OsGdiPalette palette;
  OsGdiBitmap bitmap;
  // A copy, so edits to the palette do not reach the screen until it is realised again.
  OsGdiPaletteEntry realised[256];
  int users;  // a window's context: gets not yet released
  bool presenter_open;
  // The size the presenter was opened with, compared at each stretch.
  int32_t presenter_w, presenter_h;
};

namespace {
// The fixed colours of a 256-colour desktop at 0..9 and 246..255.
constexpr uint8_t k_system_low[10][3] = {{0, 0, 0},       {128, 0, 0},    {0, 128, 0},   {128, 128, 0},
                                         {0, 0, 128},     {128, 0, 128},  {0, 128, 128}, {192, 192, 192},
                                         {192, 220, 192}, {166, 202, 240}};
constexpr uint8_t k_system_high[10][3] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                                          {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                                          {0, 255, 255},   {255, 255, 255}};

// Holds one context per window, from the first get to the matching last release.
std::vector<OsDCRec*> s_window_dcs;

OsGdiPaletteEntry system_entry(uint32_t i) {
  // Index 246 maps to the first high entry and 255 to the last; 10 to 245 come out black.
  const uint8_t* c = i < 10 ? k_system_low[i] : i >= 246 ? k_system_high[i - 246] : nullptr;
  return c ? OsGdiPaletteEntry{c[0], c[1], c[2], 0} : OsGdiPaletteEntry{0, 0, 0, 0};
}
}  // namespace

OsDC os_gdi_get_dc(OsWindow window) {
  if (!os_is_window(window)) return nullptr;
  // Repeated gets share one context, so its selected palette and realised colours carry over
  // between holders.
  for (OsDCRec* dc : s_window_dcs) {
    if (dc->window != window) continue;
    dc->users++;
    return dc;
  }
  OsDCRec* dc = new OsDCRec{};
  dc->window = window;
  dc->users = 1;
  for (uint32_t i = 0; i < 256; i++) dc->realised[i] = system_entry(i);
  s_window_dcs.push_back(dc);
  return dc;
}

int os_gdi_release_dc(OsWindow window, OsDC dc) {
  for (size_t i = 0; i < s_window_dcs.size(); i++) {
    // The list match is tested first, so dc is dereferenced only once it is known to be a live
    // window context.
    if (s_window_dcs[i] != dc || dc->window != window) continue;
    // Other holders remain, so the context and its presenter stay.
    if (--dc->users > 0) return 1;
    if (dc->presenter_open) os_display_close();
    s_window_dcs.erase(s_window_dcs.begin() + (long)i);
    delete dc;
    return 1;
  }
  return 0;
}

OsDC os_gdi_create_compatible_dc(OsDC) {
  OsDCRec* dc = new OsDCRec{};
  for (uint32_t i = 0; i < 256; i++) dc->realised[i] = system_entry(i);
  return dc;
}

bool os_gdi_delete_dc(OsDC dc) {
  // A window's context is counted and must go through os_gdi_release_dc instead.
  if (!dc || dc->window) return false;
  // Unlinking lets the bitmap be deleted later and leaves it no pointer to the freed context.
  if (dc->bitmap) dc->bitmap->selected_in = nullptr;
  delete dc;
  return true;
}

uint32_t os_gdi_get_system_palette_entries(OsDC, uint32_t start, uint32_t count, OsGdiPaletteEntry* out) {
  if (!out || start >= 256) return 0;
  // Shortened, not refused: 20 entries from 250 give 6.
  if (count > 256 - start) count = 256 - start;
  for (uint32_t i = 0; i < count; i++) out[i] = system_entry(start + i);
  return count;
}

OsGdiPalette os_gdi_create_palette(const OsLogPalette* log) {
  if (!log || log->count == 0 || log->count > 256) return nullptr;
  OsGdiPaletteRec* p = new OsGdiPaletteRec{};
  p->count = log->count;
  // Entries past the count stay zero from the initialisation above.
  memcpy(p->entries, log->entries, log->count * sizeof log->entries[0]);
  return p;
}

uint32_t os_gdi_set_palette_entries(OsGdiPalette palette, uint32_t start, uint32_t count,
                                    const OsGdiPaletteEntry* entries) {
  if (!palette || !entries || start >= palette->count) return 0;
  // The limit is the palette's own count, not 256; the check above keeps the subtraction from
  // wrapping.
  if (count > palette->count - start) count = palette->count - start;
  memcpy(palette->entries + start, entries, count * sizeof *entries);
  return count;
}

bool os_gdi_delete_palette(OsGdiPalette palette) {
  if (!palette) return false;
  // Window contexts drop the palette before it is freed, so a later realise finds null and does
  // nothing.
  for (OsDCRec* dc : s_window_dcs)
    if (dc->palette == palette) dc->palette = nullptr;
  delete palette;
  return true;
}

// Returns the previous palette so the caller can put it back. The realised colours do not change
// here.
OsGdiPalette os_gdi_select_palette(OsDC dc, OsGdiPalette palette, bool) {
  if (!dc) return nullptr;
  OsGdiPalette old = dc->palette;
  dc->palette = palette;
  return old;
}

uint32_t os_gdi_realize_palette(OsDC dc) {
  if (!dc || !dc->palette) return 0;
  uint32_t changed = 0;
  // Only the palette's own entries are replaced: a palette of 16 leaves colours 16 to 255 as they
  // were.
  for (uint32_t i = 0; i < dc->palette->count; i++) {
    OsGdiPaletteEntry e = dc->palette->entries[i];
    e.flags = 0;  // flags say how an entry may be used; they are no colour
    // Flags are zero on both sides, so realising an unchanged palette again returns 0.
    if (memcmp(&dc->realised[i], &e, sizeof e) != 0) changed++;
    dc->realised[i] = e;
  }
  return changed;
}

OsGdiBitmap os_gdi_create_dib_section(OsDC, const OsBitmapInfo* info, uint32_t usage, uint8_t** bits) {
  if (bits) *bits = nullptr;
  if (!info || !bits || info->bit_count != 8 || usage != OS_DIB_PAL_COLORS) return nullptr;
  // A negative height means rows from the top down; -480 is stored as 480 rows.
  int32_t rows = info->height < 0 ? -info->height : info->height;
  if (info->width <= 0 || info->width > 4096 || rows <= 0 || rows > 4096) return nullptr;
  OsGdiBitmapRec* b = new OsGdiBitmapRec{};
  b->width = info->width;
  b->height = rows;
  // Sized once and not resized afterwards, so the address given to the caller holds until the
  // bitmap is deleted.
  b->pixels.assign((size_t)info->width * (size_t)rows, 0);
  *bits = b->pixels.data();
  return b;
}

OsGdiBitmap os_gdi_select_bitmap(OsDC dc, OsGdiBitmap bitmap) {
  if (!dc) return nullptr;
  OsGdiBitmap old = dc->bitmap;
  // The old bitmap is unlinked before the new one is linked, so selecting the same bitmap again
  // leaves it marked as selected.
  if (old) old->selected_in = nullptr;
  dc->bitmap = bitmap;
  if (bitmap) bitmap->selected_in = dc;
  return old;
}

bool os_gdi_delete_bitmap(OsGdiBitmap bitmap) {
  if (!bitmap || bitmap->selected_in) return false;  // a selected bitmap is not deleted
  delete bitmap;
  return true;
}

bool os_gdi_flush() { return true; }

int32_t os_gdi_stretch_dib_bits(OsDC dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t src_x,
                                int32_t src_y, int32_t src_width, int32_t src_height, const uint8_t* bits,
                                const OsBitmapInfo* info, uint32_t usage, uint32_t rop) {
  if (!dc || !dc->window || !bits || !info || usage != OS_DIB_PAL_COLORS || rop != OS_SRCCOPY) return 0;
  // Rows from the top down, the whole section, unstretched, at the window's corner.
  if (info->bit_count != 8 || info->height >= 0 || x != 0 || y != 0 || src_x != 0 || src_y != 0 ||
      width != info->width || height != -info->height || src_width != width || src_height != height)
    return 0;
  // The presenter stays open between frames and is reopened only when the size changes.
  if (!dc->presenter_open || dc->presenter_w != width || dc->presenter_h != height) {
    if (dc->presenter_open) os_display_close();
    // A failed open leaves the flag false, so the next stretch tries again.
    dc->presenter_open = os_display_open(dc->window, width, height, false);
    if (!dc->presenter_open) return 0;
    dc->presenter_w = width;
    dc->presenter_h = height;
  }
  uint8_t colours[1024];
  for (int i = 0; i < 256; i++) {
    // The section's colour table holds indexes into the realised colours, not colours: if entry 5
    // holds 200, bytes 20 to 22 take realised[200]. An index of 256 or more gives black.
    uint16_t index = info->colours[i];
    OsGdiPaletteEntry e = index < 256 ? dc->realised[index] : OsGdiPaletteEntry{0, 0, 0, 0};
    colours[i * 4] = e.red;
    colours[i * 4 + 1] = e.green;
    colours[i * 4 + 2] = e.blue;
    colours[i * 4 + 3] = 0;
  }
  os_display_present(bits, width, width, height, colours);
  // Success is the number of rows shown; 0 means refused or no presenter.
  return height;
}

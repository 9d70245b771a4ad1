// The exclusive display over the back end's frame presenter. Surfaces are memory
// buffers; the primary owns its back buffers and shows its front buffer, through its
// palette, at every flip and every blit into it.
#include <cstring>
#include <vector>

#include "platform/os_backend.h"
#include "platform/os_ddraw.h"

// Emulates a page-flipping display in memory, with one byte per pixel. A caller creates the
// device, sets a cooperative level and perhaps a mode, then creates the primary, which opens the
// presenter. Drawing goes through locks and blits. A flip moves the primary's front index, and the
// front buffer then goes to the back end. A back buffer surface holds no pixels and resolves to
// its primary's next buffer. Injected faults sit in a table shared by all devices and are used up
// by the calls that check for them.
struct OsDDPaletteRec {
  OsDDPaletteEntry entries[256];
};

// A device holds at most one primary at a time. The mode is only recorded here and is read when
// the primary is created.
struct OsDDRec {
  OsWindow window;
  uint32_t coop;
  int32_t mode_width, mode_height;
  bool display_open;
  OsDDSurfaceRec* primary;
};

struct OsDDSurfaceRec {
  OsDD dd;
  uint32_t caps;
  int32_t width, height;
  std::vector<std::vector<uint8_t>> buffers;  // primary: front first in flip order; others: one
  // A flip advances this index modulo the number of buffers; an off-screen surface stays at 0.
  int front;                                  // primary: the buffer on screen
  bool locked;
  // Kept on the primary even when a caller passes the back buffer, so the two are lost and
  // restored together.
  bool lost;
  // Non-null marks a back buffer, whose own buffers vector stays empty.
  OsDDSurfaceRec* owner;  // a back buffer: its primary
  OsDDSurfaceRec* back;   // a primary: its attached back buffer surface
  // Borrowed: releasing the surface does not free it, so it must stay alive while it is attached
  // and frames are shown.
  OsDDPaletteRec* palette;
};

namespace {
constexpr int32_t DEFAULT_WIDTH = 640;
constexpr int32_t DEFAULT_HEIGHT = 480;

struct Fault {
  int32_t result;
  int count;
};
Fault s_faults[OS_DD_FAULT_COUNT];

// Uses up one armed fault. With a count of 2, two calls fail and the third carries on. When
// nothing is armed, *result is left untouched.
bool take_fault(OsDDFault kind, int32_t* result) {
  Fault& f = s_faults[kind];
  if (f.count <= 0 || f.result == OS_DD_OK) return false;
  f.count--;
  *result = f.result;
  return true;
}

// The buffer a surface's lock hands out.
std::vector<uint8_t>& surface_buffer(OsDDSurfaceRec* s) {
  // Resolved at each call, so the back buffer follows the flips: with two buffers and front at 1,
  // (1 + 1) % 2 gives buffer 0.
  if (s->owner) {
    OsDDSurfaceRec* p = s->owner;
    return p->buffers[(size_t)(p->front + 1) % p->buffers.size()];
  }
  return s->buffers[(size_t)s->front];
}

void show_front(OsDDSurfaceRec* primary) {
  const OsBackend* b = os_backend();
  if (!b || !primary->dd->display_open) return;
  // Without an attached palette the frame is shown in black, and the presenter still gets a full
  // table.
  static const OsDDPaletteRec k_black = {};
  const OsDDPaletteRec* pal = primary->palette ? primary->palette : &k_black;
  // The pitch equals the width because rows are packed. The palette goes out as raw bytes starting
  // at the first red, so OsDDPaletteEntry must remain four bytes in red, green, blue, flags order.
  b->display_present(primary->buffers[(size_t)primary->front].data(), primary->width, primary->width,
                     primary->height, &pal->entries[0].red);
}
}  // namespace

void os_dd_inject_fault(OsDDFault kind, int32_t result, int count) {
  // A new injection replaces what was left of the previous one for that kind.
  if (kind >= 0 && kind < OS_DD_FAULT_COUNT) s_faults[kind] = Fault{result, count};
}

int32_t os_dd_create(OsDD* out) {
  if (!out) return OS_DDERR_INVALIDPARAMS;
  *out = nullptr;
  int32_t r;
  // Tested after the argument check, so a call with a null pointer does not use up a fault.
  if (take_fault(OS_DD_FAULT_CREATE, &r)) return r;
  if (!os_backend()) return OS_DDERR_NODIRECTDRAWHW;
  *out = new OsDDRec{nullptr, 0, DEFAULT_WIDTH, DEFAULT_HEIGHT, false, nullptr};
  return OS_DD_OK;
}

void os_dd_release(OsDD dd) {
  if (!dd) return;
  // The primary goes first, because its release still writes to the device record.
  if (dd->primary) os_dd_surface_release(dd->primary);
  if (dd->display_open && os_backend()) os_backend()->display_close();
  delete dd;
}

int32_t os_dd_set_cooperative_level(OsDD dd, OsWindow window, uint32_t flags) {
  if (!dd || !os_is_window(window)) return OS_DDERR_INVALIDPARAMS;
  dd->window = window;
  dd->coop = flags;
  return OS_DD_OK;
}

int32_t os_dd_set_display_mode(OsDD dd, int32_t width, int32_t height, int32_t bits_per_pixel) {
  if (!dd || width <= 0 || height <= 0 || width > 4096 || height > 4096) return OS_DDERR_INVALIDPARAMS;
  // The cooperative level must therefore be set before the mode.
  if (!(dd->coop & OS_DDSCL_EXCLUSIVE)) return OS_DDERR_NOEXCLUSIVEMODE;
  if (bits_per_pixel != 8 && bits_per_pixel != 16) return OS_DDERR_INVALIDPARAMS;
  dd->mode_width = width;
  dd->mode_height = height;
  return OS_DD_OK;
}

int32_t os_dd_get_caps(OsDD dd, OsDDCaps* driver, OsDDCaps* emulation) {
  if (!dd) return OS_DDERR_INVALIDPARAMS;
  if (driver) *driver = OsDDCaps{0, 0};
  if (emulation) *emulation = OsDDCaps{0, 0};
  return OS_DD_OK;
}

int32_t os_dd_create_surface(OsDD dd, const OsDDSurfaceDesc* desc, OsDDSurface* out) {
  if (!dd || !desc || !out) return OS_DDERR_INVALIDPARAMS;
  *out = nullptr;
  int32_t r;
  if (take_fault(OS_DD_FAULT_CREATE_SURFACE, &r)) return r;
  OsDDSurfaceRec* s = new OsDDSurfaceRec{};
  s->dd = dd;
  s->caps = desc->caps;
  if (desc->caps & OS_DDSCAPS_PRIMARYSURFACE) {
    // A second primary is refused, and so is one made before the cooperative level has supplied a
    // window.
    if (dd->primary || !dd->window) {
      delete s;
      return OS_DDERR_INVALIDPARAMS;
    }
    const OsBackend* b = os_backend();
    // Both bits are needed: exclusive alone gives 0x10 against the mask 0x11, so the display opens
    // windowed.
    bool fullscreen = (dd->coop & (OS_DDSCL_EXCLUSIVE | OS_DDSCL_FULLSCREEN)) == (OS_DDSCL_EXCLUSIVE | OS_DDSCL_FULLSCREEN);
    if (!dd->display_open) {
      if (!b || !b->display_open(dd->window, dd->mode_width, dd->mode_height, fullscreen)) {
        delete s;
        return OS_DDERR_NODIRECTDRAWHW;
      }
      dd->display_open = true;
    }
    s->width = dd->mode_width;
    s->height = dd->mode_height;
    // Without the flip capability the requested back buffer count is ignored and the primary gets
    // a single buffer.
    int count = (desc->caps & OS_DDSCAPS_FLIP) ? desc->back_buffer_count : 0;
    if (count < 0 || count > 2) {
      delete s;
      return OS_DDERR_INVALIDPARAMS;
    }
    // Zero-filled, with the front included in the count: 640 by 480 with one back buffer makes two
    // buffers of 307200 bytes.
    s->buffers.assign((size_t)count + 1, std::vector<uint8_t>((size_t)s->width * (size_t)s->height, 0));
    if (count > 0) {
      // One surface object stands for the back buffer even when there are two, since it is
      // resolved from the front index.
      s->back = new OsDDSurfaceRec{};
      s->back->dd = dd;
      s->back->caps = OS_DDSCAPS_BACKBUFFER;
      s->back->width = s->width;
      s->back->height = s->height;
      s->back->owner = s;
    }
    dd->primary = s;
  } else {
    if (desc->width <= 0 || desc->height <= 0 || desc->width > 4096 || desc->height > 4096) {
      delete s;
      return OS_DDERR_INVALIDPARAMS;
    }
    s->width = desc->width;
    s->height = desc->height;
    s->buffers.assign(1, std::vector<uint8_t>((size_t)s->width * (size_t)s->height, 0));
  }
  *out = s;
  return OS_DD_OK;
}

int32_t os_dd_get_attached_surface(OsDDSurface surface, uint32_t caps, OsDDSurface* out) {
  // The surface handed out still belongs to the primary and dies with it.
  if (!surface || !out || !(caps & OS_DDSCAPS_BACKBUFFER) || !surface->back) return OS_DDERR_INVALIDPARAMS;
  *out = surface->back;
  return OS_DD_OK;
}

void os_dd_surface_release(OsDDSurface surface) {
  if (!surface) return;
  if (surface->owner) return;  // a back buffer goes with its primary
  // Clearing the link lets the device create another primary and keeps os_dd_release from freeing
  // this one twice.
  if (surface->dd && surface->dd->primary == surface) surface->dd->primary = nullptr;
  delete surface->back;
  delete surface;
}

int32_t os_dd_surface_lock(OsDDSurface surface, OsDDSurfaceDesc* desc, uint32_t) {
  if (!surface || !desc) return OS_DDERR_INVALIDPARAMS;
  int32_t r;
  if (take_fault(OS_DD_FAULT_LOCK, &r)) return r;
  // Loss is looked up on the primary, but the lock flag is on the surface passed in, so front and
  // back can be locked at the same time.
  OsDDSurfaceRec* home = surface->owner ? surface->owner : surface;
  if (home->lost) return OS_DDERR_SURFACELOST;
  if (surface->locked) return OS_DDERR_SURFACEBUSY;
  surface->locked = true;
  desc->caps = surface->caps;
  desc->width = surface->width;
  desc->height = surface->height;
  desc->pixels = surface_buffer(surface).data();
  desc->pitch = surface->width;
  return OS_DD_OK;
}

int32_t os_dd_surface_unlock(OsDDSurface surface) {
  if (!surface) return OS_DDERR_INVALIDPARAMS;
  if (!surface->locked) return OS_DDERR_NOTLOCKED;
  surface->locked = false;
  return OS_DD_OK;
}

// A flip finishes inside its own call, so only an injected fault makes this report anything but
// done.
int32_t os_dd_surface_get_flip_status(OsDDSurface surface, uint32_t) {
  if (!surface) return OS_DDERR_INVALIDPARAMS;
  int32_t r;
  if (take_fault(OS_DD_FAULT_FLIP_STATUS, &r)) return r;
  return OS_DD_OK;
}

int32_t os_dd_surface_flip(OsDDSurface primary, uint32_t) {
  if (!primary || !primary->back) return OS_DDERR_INVALIDPARAMS;
  int32_t r;
  if (take_fault(OS_DD_FAULT_FLIP, &r)) {
    // An injected loss sticks after its count runs out, until the surface is restored. Other
    // injected results change no state.
    if (r == OS_DDERR_SURFACELOST) primary->lost = true;
    return r;
  }
  if (primary->lost) return OS_DDERR_SURFACELOST;
  // Moving the front index during a lock would leave the caller writing to a buffer that has
  // changed its role.
  if (primary->back->locked || primary->locked) return OS_DDERR_SURFACEBUSY;
  // With three buffers the front runs 0, 1, 2, 0; with two, the old front becomes the back buffer.
  primary->front = (primary->front + 1) % (int)primary->buffers.size();
  show_front(primary);
  return OS_DD_OK;
}

int32_t os_dd_surface_blt_fast(OsDDSurface dest, int32_t x, int32_t y, OsDDSurface src, const OsDDRect* rect,
                               uint32_t) {
  // Back buffers are refused because they have no buffers of their own to index.
  if (!dest || !src || dest->owner || src->owner) return OS_DDERR_INVALIDPARAMS;
  if (dest->lost || src->lost) return OS_DDERR_SURFACELOST;
  OsDDRect r = rect ? *rect : OsDDRect{0, 0, src->width, src->height};
  // Nothing is clipped. With exclusive right edges, a 10-pixel-wide copy into a 640-wide surface
  // fits at x = 630 and is refused at 631.
  if (r.left < 0 || r.top < 0 || r.right > src->width || r.bottom > src->height || r.left >= r.right ||
      r.top >= r.bottom || x < 0 || y < 0 || x + (r.right - r.left) > dest->width ||
      y + (r.bottom - r.top) > dest->height)
    return OS_DDERR_INVALIDPARAMS;
  std::vector<uint8_t>& from = src->buffers[(size_t)src->front];
  std::vector<uint8_t>& to = dest->buffers[(size_t)dest->front];
  for (int32_t row = r.top; row < r.bottom; row++) {
    memcpy(to.data() + (size_t)(y + row - r.top) * (size_t)dest->width + (size_t)x,
           from.data() + (size_t)row * (size_t)src->width + (size_t)r.left, (size_t)(r.right - r.left));
  }
  // Only the primary is on screen, so off-screen copies present nothing.
  if (dest->dd && dest->dd->primary == dest) show_front(dest);
  return OS_DD_OK;
}

int32_t os_dd_surface_blt(OsDDSurface dest, const OsDDRect* dest_rect, OsDDSurface src, const OsDDRect* src_rect,
                          uint32_t flags, uint8_t fill_colour) {
  if (!dest || dest->owner) return OS_DDERR_INVALIDPARAMS;
  OsDDRect d = dest_rect ? *dest_rect : OsDDRect{0, 0, dest->width, dest->height};
  if (d.left < 0 || d.top < 0 || d.right > dest->width || d.bottom > dest->height || d.left >= d.right ||
      d.top >= d.bottom)
    return OS_DDERR_INVALIDPARAMS;
  if (dest->lost) return OS_DDERR_SURFACELOST;
  std::vector<uint8_t>& to = dest->buffers[(size_t)dest->front];
  // A fill returns to the shared present step below without looking at the source.
  if (flags & OS_DDBLT_COLORFILL) {
    for (int32_t y = d.top; y < d.bottom; y++)
      memset(to.data() + (size_t)y * (size_t)dest->width + (size_t)d.left, fill_colour, (size_t)(d.right - d.left));
  } else {
    if (!src || src->owner) return OS_DDERR_INVALIDPARAMS;
    if (src->lost) return OS_DDERR_SURFACELOST;
    OsDDRect r = src_rect ? *src_rect : OsDDRect{0, 0, src->width, src->height};
    if (r.left < 0 || r.top < 0 || r.right > src->width || r.bottom > src->height || r.left >= r.right ||
        r.top >= r.bottom)
      return OS_DDERR_INVALIDPARAMS;
    const std::vector<uint8_t>& from = src->buffers[(size_t)src->front];
    // Sizes are at most 4096, so the products below stay within 32 bits, and truncation keeps each
    // sample inside the source. Stretching 2 rows to 4 reads 0, 0, 1, 1; shrinking 4 to 2 reads 0
    // and 2.
    int32_t dw = d.right - d.left, dh = d.bottom - d.top, sw = r.right - r.left, sh = r.bottom - r.top;
    for (int32_t y = 0; y < dh; y++) {
      const uint8_t* row = from.data() + (size_t)(r.top + y * sh / dh) * (size_t)src->width + (size_t)r.left;
      uint8_t* out = to.data() + (size_t)(d.top + y) * (size_t)dest->width + (size_t)d.left;
      for (int32_t x = 0; x < dw; x++) out[x] = row[x * sw / dw];
    }
  }
  if (dest->dd && dest->dd->primary == dest) show_front(dest);
  return OS_DD_OK;
}

int32_t os_dd_wait_for_vertical_blank(OsDD dd, uint32_t) { return dd ? OS_DD_OK : OS_DDERR_INVALIDPARAMS; }

void os_dd_surface_lose(OsDDSurface surface) {
  if (surface) (surface->owner ? surface->owner : surface)->lost = true;
}

// Only the flag is cleared; the pixels survive a loss because they are ordinary memory.
int32_t os_dd_surface_restore(OsDDSurface surface) {
  if (!surface) return OS_DDERR_INVALIDPARAMS;
  (surface->owner ? surface->owner : surface)->lost = false;
  return OS_DD_OK;
}

int32_t os_dd_create_palette(OsDD dd, uint32_t flags, const OsDDPaletteEntry entries[256], OsDDPalette* out) {
  if (!dd || !entries || !out || !(flags & OS_DDPCAPS_8BIT)) return OS_DDERR_INVALIDPARAMS;
  *out = new OsDDPaletteRec;
  // The colours are copied, so the caller's array need not outlive the call.
  memcpy((*out)->entries, entries, sizeof(*out)->entries);
  return OS_DD_OK;
}

void os_dd_palette_release(OsDDPalette palette) { delete palette; }

// Takes effect at the next flip or blit that shows the primary; a null palette detaches the
// current one.
int32_t os_dd_surface_set_palette(OsDDSurface surface, OsDDPalette palette) {
  if (!surface || surface->owner) return OS_DDERR_INVALIDPARAMS;
  surface->palette = palette;
  return OS_DD_OK;
}

int32_t os_dd_palette_set_entries(OsDDPalette palette, uint32_t, uint32_t start, uint32_t count,
                                  const OsDDPaletteEntry* entries) {
  // Checking start first keeps the subtraction from wrapping. From 250, 6 entries fit and 7 are
  // refused whole, not shortened.
  if (!palette || !entries || start > 256 || count > 256 - start) return OS_DDERR_INVALIDPARAMS;
  memcpy(palette->entries + start, entries, count * sizeof *entries);
  return OS_DD_OK;
}

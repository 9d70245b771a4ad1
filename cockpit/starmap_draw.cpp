// The star map's painting: the grid and orbit rings as depth-shaded anti-aliased 3D
// polylines, the stars as points with labels, a system view's bodies with icons and
// labels, the route links, the star markers and four lines of text; the 3D line
// primitives (projection, near-plane clip, rectangle clip) and the builders of the
// 32-point rings and the grid spheres.
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "cockpit/hud.h"
#include "cockpit/starmap.h"
#include "cockpit/tactical.h"
#include "combat/contacts.h"
#include "gfx/blit.h"
#include "gfx/line.h"
#include "gfx/random.h"
#include "gfx/raster.h"
#include "gfx/text.h"
#include "script/hooks.h"
#include "ui/widget.h"
#include "world/readouts.h"

namespace {

// Radians between neighbouring ring points: with 32 points that is 0.196, or 11.25 degrees.
constexpr float RING_STEP = 6.28318530717958647692f / float(MAP_RING_POINTS);  // K_t1 / K_t2, radians
// 15 degrees, used both as the turn between meridians and as the step from pole to pole between
// parallels.
constexpr float GRID_STEP = 180.0f / 12.0f;                                    // K_g1 / K_g2, degrees
// Kept below the int16_t limit of 32767, so adding a pixel or two to a result of pixel() still
// fits.
constexpr float COORD_LIMIT = 30000.0f;
constexpr uint8_t C_BODY = 160, C_LABEL = 164, C_TEXT = 135, C_NOTICE = 42;
constexpr uint8_t STAR_RAMP_LOW = 26, STAR_RAMP_HIGH = 47;

// The panel's projection: its focal factor and centre, from the clip rectangle.
struct Frame {
  // Multiplies x / z and y / z alike. With a divisor of 2 it is half the panel's width, so a point
  // with x equal to z lands on the side edge.
  float f;
  float cx, cy;
};
Frame frame_of(const ClipRect& r) {
  return Frame{float(r.right - r.left) / STARMAP_K_F, float(r.left + (r.right - r.left) / 2),
               float(r.top + (r.bottom - r.top) / 2)};
}

// A coordinate as a pixel, rounded toward zero; held to the limit (and 0 for no number),
// so that a point next to the eye plane never overflows the conversion.
int16_t pixel(float v) {
  // The negated test is true for NaN too, since every comparison with NaN is false; a plain >
  // would let it through to the cast.
  if (!(std::fabs(v) <= COORD_LIMIT)) return std::isnan(v) ? int16_t(0) : v > 0.0f ? int16_t(30000) : int16_t(-30000);
  return int16_t(v);
}

// Run first by the star projection, the star drawing and the system drawing, so one paint runs it
// twice, or three times in the system view. The stars' stored screen positions come from the first
// run.
void step_camera() {
  starmap_camera_step(&g_map_camera);
  starmap_camera_basis(&g_map_camera);
}

// Turns a stored screen position back into a MapPoint: its x and y already include the panel's
// centre and its z is the view depth.
MapPoint point_of(const Vec3& screen) { return MapPoint{screen.x, screen.y, screen.z}; }

// Scales the three channels separately, cutting fractions off, and keeps the top byte. 0x0078FF00
// at 0.5 becomes 0x003C7F00. The first test is negated so that a NaN scale gives black.
uint32_t scaled(uint32_t colour, float s) {
  if (!(s > 0.0f)) s = 0.0f;
  if (s > 1.0f) s = 1.0f;
  const uint32_t r = uint32_t(float(colour & 0xFF) * s), g = uint32_t(float((colour >> 8) & 0xFF) * s),
                 b = uint32_t(float((colour >> 16) & 0xFF) * s);
  return (colour & 0xFF000000u) | r | (g << 8) | (b << 16);
}

void text_at(int16_t x, int16_t y, const char* text, uint8_t colour) {
  if (g_hud_font && g_back_buffer && text) text_draw(g_back_buffer, &x, &y, text, g_hud_font, colour, &g_clip_rect);
}

}  // namespace

// ---- Primitives ---------------------------------------------------------------------------------

MapPoint starmap_project_point(float f, const Vec3* p, Vec3* view, const MapCamera* c) {
  // Takes the point relative to the eye, then into the camera's axes. The result is measured from
  // the panel's centre, which callers add. Depth is not tested here: at zero or behind the eye x
  // and y mean nothing, so callers must check depth or go through starmap_clip_near.
  const Vec3 d{p->x - c->basis.m[12], p->y - c->basis.m[13], p->z - c->basis.m[14]};
  mat4_unrotate_dir(view, &d, &c->basis);
  return MapPoint{f * view->x / view->z, f * view->y / view->z, view->z};
}

// Expects a and b with the panel's centre already added, and va and vb as the same ends in view
// space. Returns 0 when both ends are nearer than the plane; otherwise 255, with at most one of a
// and b rewritten.
uint8_t starmap_clip_near(MapPoint* a, MapPoint* b, const Vec3* va, const Vec3* vb, float f) {
  const float N = g_map_near;
  if (va->z < N && vb->z < N) return 0;
  if (va->z >= N && vb->z >= N) return 255;
  const ClipRect& r = g_clip_rect;
  const float cx = float((r.left + r.right) / 2), cy = float((r.top + r.bottom) / 2);
  // The point behind the plane moves to where the segment crosses it.
  const Vec3& front = va->z >= N ? *va : *vb;
  const Vec3& back = va->z >= N ? *vb : *va;
  MapPoint* moved = va->z >= N ? b : a;
  // The part of the way from front to back at which the plane is met. The divisor is above zero
  // because front is at or beyond N and back is before it. With N = 1, front.z = 5 and back.z =
  // -3, g is 4 / 8 = 0.5.
  const float g = (front.z - N) / (front.z - back.z);
  // Projected afresh from view space, because the old screen position of an end behind the plane
  // came from a tiny or negative depth. The depth at the crossing is N itself, hence the division
  // by N, which must be above zero.
  moved->x = cx + f * (front.x - (front.x - back.x) * g) / N;
  moved->y = cy + f * (front.y - (front.y - back.y) * g) / N;
  moved->depth = N;
  return 255;
}

// The edges themselves count as inside, so right and bottom are the last pixels drawn. A NaN
// coordinate sets no bit and would pass as inside.
void starmap_outcode(float x, float y, uint8_t* code, const ClipRect* clip) {
  uint8_t c = 0;
  if (x < clip->left)
    c |= GFX_OUT_LEFT;
  else if (x > clip->right)
    c |= GFX_OUT_RIGHT;
  if (y < clip->top)
    c |= GFX_OUT_TOP;
  else if (y > clip->bottom)
    c |= GFX_OUT_BOTTOM;
  *code = c;
}

void starmap_line_clip2d(Picture* picture, float x0, float y0, float x1, float y1, uint32_t colour,
                         const ColourMap64K* colour_map, const ClipRect* clip) {
  if (!picture || !clip || !colour_map) return;  // the shades come from the colour map
  uint8_t c0, c1;
  // Each pass moves one end onto an edge; a line that is not inside after four passes of
  // each end (only a line with no numbers) is dropped.
  for (int pass = 0; pass < 8; pass++) {
    // Must come before the outcodes, which would take NaN for inside and let it reach the int16_t
    // casts. Tested on every pass, since the interpolation below can also overflow.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    starmap_outcode(x0, y0, &c0, clip);
    starmap_outcode(x1, y1, &c1, clip);
    if ((c0 | c1) == 0) {
      gfx_line_aa(picture, int16_t(x0), int16_t(y0), int16_t(x1), int16_t(y1), colour, colour_map);
      return;
    }
    // Both ends lie beyond the same edge, so no part can show. This also protects the divisions
    // below: past this test the other end is not beyond the edge being cut, so the two coordinates
    // differ.
    if (c0 & c1) return;
    const bool first = c0 != 0;
    const uint8_t code = first ? c0 : c1;
    float x = first ? x0 : x1, y = first ? y0 : y1;
    // For an end in a corner region the top or bottom cut, computed from the original ends,
    // replaces the left or right one. With a clip of 0..100, the line (-10, -20) to (50, 40) first
    // gives (0, -10), then (10, 0), which is inside. If the result is still outside, the next pass
    // cuts it again.
    if (code & GFX_OUT_LEFT) {
      y = y0 + (y1 - y0) * (float(clip->left) - x0) / (x1 - x0);
      // Set to the edge exactly rather than interpolated, so rounding cannot leave this end
      // outside the same edge on the next pass.
      x = float(clip->left);
    }
    if (code & GFX_OUT_RIGHT) {
      y = y0 + (y1 - y0) * (float(clip->right) - x0) / (x1 - x0);
      x = float(clip->right);
    }
    if (code & GFX_OUT_TOP) {
      x = x0 + (x1 - x0) * (float(clip->top) - y0) / (y1 - y0);
      y = float(clip->top);
    }
    if (code & GFX_OUT_BOTTOM) {
      x = x0 + (x1 - x0) * (float(clip->bottom) - y0) / (y1 - y0);
      y = float(clip->bottom);
    }
    if (first) {
      x0 = x, y0 = y;
    } else {
      x1 = x, y1 = y;
    }
  }
}

uint8_t starmap_line3d(const MapPoint* a, const MapPoint* b, const Vec3* va, const Vec3* vb, float f, uint32_t colour,
                       float intensity) {
  // Works on copies: neighbouring segments of a ring share their projected points, and clipping
  // one must not move the end of the next. The 255 returned below only means the near plane left
  // something; the rectangle may still drop it.
  MapPoint p = *a, q = *b;
  if (!starmap_clip_near(&p, &q, va, vb, f)) return 0;
  starmap_line_clip2d(g_back_buffer, p.x, p.y, q.x, q.y, scaled(colour, intensity), g_colour_map, &g_clip_rect);
  return 255;
}

void starmap_line_scaled(Picture* picture, int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint32_t colour,
                         float intensity, const ClipRect* clip) {
  if (picture && g_colour_map && clip)
    gfx_line_aa_clipped(picture, x0, y0, x1, y1, scaled(colour, intensity), g_colour_map, clip);
}

void pal_blend_table_test() {
  if (!g_back_buffer || !g_colour_map || !g_palette) return;
  // Clip rectangles include their right and bottom pixels, hence the -1. The whole table needs a
  // buffer of at least 456 by 266; the rest is cut off.
  const ClipRect clip{0, 0, int16_t(g_back_buffer->width - 1), int16_t(g_back_buffer->height - 1)};
  for (int32_t i = 0; i < 256; i++)
    for (int32_t j = 0; j < 256; j++) {
      const PaletteEntry &a = g_palette->entries[i], &b = g_palette->entries[j];
      const uint32_t r = a.red > b.red ? a.red : b.red, g = a.green > b.green ? a.green : b.green,
                     bl = a.blue > b.blue ? a.blue : b.blue;
      gfx_plot_clipped(g_back_buffer, g_colour_map->entries[colour_map_index(r, g, bl)], int16_t(i + 200),
                       int16_t(j + 10), &clip);
    }
}

// ---- Rings --------------------------------------------------------------------------------------

void ring_build_circle(MapRing* ring, float cx, float cy, float cz, float radius, float angle, const Mat4* frame) {
  // Each point starts on a circle in the xy plane, is turned by angle about y, then by the frame's
  // rotation, and is moved to the centre last. The first point is not repeated at the end;
  // starmap_draw_ring closes the loop. Colour and anchor are left to the caller.
  for (int32_t k = 0; k < MAP_RING_POINTS; k++) {
    const float theta = float(k) * RING_STEP;
    const Vec3 p{radius * std::cos(theta), radius * std::sin(theta), 0.0f};
    Vec3 t, u;
    vec3_rotate_y_deg(&t, angle, &p);
    mat4_rotate_dir(&u, &t, frame);
    ring->points[k] = Vec3{u.x + cx, u.y + cy, u.z + cz};
  }
  ring->visible = 255;
}

void starmap_build_grid_sphere(float cx, float cy, float cz, float radius, int16_t first, uint32_t colour) {
  // A grid takes 24 consecutive entries of g_map_rings, and the request is dropped whole if they
  // would not fit.
  if (first < 0 || first + STARMAP_GRID_RINGS > MAP_RINGS) return;
  Mat4 m;
  mat4_identity(&m);
  // The grid at ring 0 stays aligned with the axes; one placed further on is tilted by two random
  // angles, which uses up two numbers of sw_rand.
  if (first > 0) {
    mat4_rotate_x(float(sw_rand() % 90), &m);
    mat4_rotate_y(float(sw_rand() % 90), &m);
  }
  // Twelve full circles turned by 0 to 165 degrees. Each supplies two opposite meridians, so 180
  // would repeat the first. The turn about y leaves the points on that axis in place, and there
  // all twelve cross.
  for (int16_t i = 0; i < 12; i++) {
    MapRing& ring = g_map_rings[first + i];
    ring_build_circle(&ring, cx, cy, cz, radius, float(i) * GRID_STEP, &m);
    ring.anchor = nullptr;
    ring.colour = colour;
  }
  // The axis through the poles, read before the quarter turn below changes the frame. The
  // parallels are strung along it.
  const Vec3 axis{m.m[4], m.m[5], m.m[6]};
  mat4_rotate_x(90.0f, &m);
  for (int16_t i = 0; i < 12; i++) {
    // The angle from the pole gives both the offset along the axis and the ring's radius. At i = 4
    // it is 60 degrees: offset 0.5 and radius 0.866 of the sphere's. At i = 0 the ring shrinks to
    // a point on the pole; i = 6 is the equator.
    const double phi = double(i) * GRID_STEP * 3.14159265358979323846 / 180.0;
    const float along = float(radius * std::cos(phi));
    MapRing& ring = g_map_rings[first + 12 + i];
    ring_build_circle(&ring, cx + axis.x * along, cy + axis.y * along, cz + axis.z * along,
                      float(radius * std::sin(phi)), 0.0f, &m);
    ring.anchor = nullptr;
    ring.colour = colour;
  }
}

void starmap_draw_ring(const MapRing* ring, const MapCamera* c, int16_t n) {
  if (!ring || !ring->visible) return;
  // n is a percentage of full brightness: 50 halves the colour, and anything above 100 counts as
  // 100.
  float s = float(n) / STARMAP_K_I;
  if (s > 1.0f) s = 1.0f;
  const Frame fr = frame_of(g_clip_rect);
  MapPoint p[MAP_RING_POINTS];
  Vec3 v[MAP_RING_POINTS];
  float least = 1.0e10f, most = -1.0e10f;
  // All points are projected before any line is drawn, because the shading needs the ring's least
  // and greatest depth.
  for (int32_t k = 0; k < MAP_RING_POINTS; k++) {
    p[k] = starmap_project_point(fr.f, &ring->points[k], &v[k], c);
    p[k].x += fr.cx;
    p[k].y += fr.cy;
    if (p[k].depth < least) least = p[k].depth;
    if (p[k].depth > most) most = p[k].depth;
  }
  // Widening the range by 1.2 keeps the far side visible: the farthest point gets 1 - 1 / 1.2,
  // about 0.17 of the brightness, instead of black.
  const float range = (most - least) * STARMAP_K_DR;
  for (int32_t k = 0; k < MAP_RING_POINTS; k++) {
    // The last point joins back to the first. Each segment takes one shade over its whole length,
    // that of its starting point.
    const int32_t j = (k + 1) % MAP_RING_POINTS;
    // The nearest parts are the brightest; a ring seen edge-on has no depth range.
    const float shade = range > 0.0f ? 1.0f - (p[k].depth - least) / range : 1.0f;
    starmap_line3d(&p[k], &p[j], &v[k], &v[j], fr.f, ring->colour, shade * s);
  }
}

// ---- Stars, bodies, routes ----------------------------------------------------------------------

void starmap_project_stars() {
  // Fills view and screen for every star, including those behind the eye. Star, route and marker
  // drawing read these fields, so this has to run before them in each paint.
  step_camera();
  const Frame fr = frame_of(g_clip_rect);
  for (int32_t i = 0; i < g_star_count; i++) {
    StarRecord& s = g_star_catalogue[i];
    const MapPoint p = starmap_project_point(fr.f, &s.position, &s.view, &g_map_camera);
    s.screen = Vec3{p.x + fr.cx, p.y + fr.cy, p.depth};
  }
}

void starmap_draw_stars() {
  step_camera();
  Picture* pic = g_back_buffer;
  if (!pic) return;
  for (int32_t i = 0; i < g_star_count; i++) {
    const StarRecord& s = g_star_catalogue[i];
    const float c = s.colour + STARMAP_K_COL;
    // Colour values 0 to 21 map onto palette entries 26 to 47 and others are held to the ends. The
    // negated test sends NaN to the low end before the cast.
    const uint8_t colour = !(c >= STAR_RAMP_LOW) ? STAR_RAMP_LOW : c > STAR_RAMP_HIGH ? STAR_RAMP_HIGH : uint8_t(c);
    if (!(s.screen.z > 0.0f)) continue;
    const int16_t x = pixel(s.screen.x), y = pixel(s.screen.y);
    gfx_plot_clipped(pic, colour, x, y, &g_clip_rect);
    // Stars with this flag are drawn as a block of 2 by 2 pixels instead of one.
    if (s.flags & STAR_NEAR) {
      gfx_plot_clipped(pic, colour, int16_t(x + 1), y, &g_clip_rect);
      gfx_plot_clipped(pic, colour, x, int16_t(y + 1), &g_clip_rect);
      gfx_plot_clipped(pic, colour, int16_t(x + 1), int16_t(y + 1), &g_clip_rect);
    }
    if (g_starmap_mode == STARMAP_GALAXY && (s.flags & g_star_label_filter))
      text_at(pixel(s.screen.x + STARMAP_K_LAB), y, s.display_name, C_LABEL);
  }
}

void starmap_draw_system() {
  step_camera();
  Picture* pic = g_back_buffer;
  if (!pic) return;
  const Frame fr = frame_of(g_clip_rect);
  // Every entry is projected before any is drawn: the label test below compares a body with its
  // parent, which may stand later in the array.
  for (int32_t j = 0; j < g_system_view_count; j++) {
    SystemViewEntry& e = g_system_view[j];
    const Vec3 p{float(e.view_position.x), float(e.view_position.y), float(e.view_position.z)};
    Vec3 q;
    tac_project_point(&q, fr.f, &p, &g_map_camera.basis);
    e.screen = Vec3{q.x + fr.cx, q.y + fr.cy, q.z};
  }
  for (int32_t j = 0; j < g_system_view_count; j++) {
    const SystemViewEntry& e = g_system_view[j];
    const CelestialBody* b = e.body;
    if (!b || !(e.screen.z > 0.0f)) continue;
    const int16_t x = pixel(e.screen.x), y = pixel(e.screen.y);
    gfx_fill_rect_clipped(pic, C_BODY, &g_clip_rect, x, y, int16_t(x + 1), int16_t(y + 1));
    if (b->flags & CBODY_LAGRANGE) {
      // The jump target is recognised by body number, so its icon changes as soon as
      // g_jump_target_body does.
      Picture* icon = b->number == g_jump_target_body ? g_pic_jump_target : g_pic_jump_point;
      if (icon) gfx_draw_picture(pic, icon, &g_clip_rect, x, y);
    }
    // The orbiters are too close together to tell apart: an outer orbit of 1e9 gets the icon
    // beyond a depth of 4e11. On screen that orbit then measures less than f / 400, or 0.8 pixels
    // for f = 320.
    if ((b->flags & CBODY_HAS_ORBITERS) && g_pic_cluster && b->outer_orbit * STARMAP_K_CL < e.screen.z)
      gfx_draw_picture(pic, g_pic_cluster, &g_clip_rect, x, y);
    // The parent's entry: the body's view position is the first field of its entry.
    const SystemViewEntry* parent = nullptr;
    if (b->parent && b->parent != b && b->parent->view_position) {
      // The cast holds only while view_position stays the first member of SystemViewEntry. The
      // range test then accepts only pointers into the entries now in use.
      const auto* pe = reinterpret_cast<const SystemViewEntry*>(b->parent->view_position);
      if (pe >= g_system_view && pe < g_system_view + g_system_view_count) parent = pe;
    }
    // A body with no parent in the view is labelled whatever the filter says. Others need a flag
    // in the filter and more than 40 pixels across or 12 down from the parent: 30 across and 5
    // down gives no label, 30 and 15 does.
    bool label = parent == nullptr;
    if (!label && (b->flags & g_label_filter))
      label = std::fabs(parent->screen.x - e.screen.x) > STARMAP_K_SX ||
              std::fabs(parent->screen.y - e.screen.y) > STARMAP_K_SY;
    if (label) text_at(x, y, b->name, C_LABEL);
  }
}

void starmap_draw_routes(uint8_t i) {
  const Frame fr = frame_of(g_clip_rect);
  // Colours are 0x00BBGGRR, so lit links are grey to white and the others blue. An intensity of
  // 128 gives 0x00808080 and 0x00800000. The fade is already in them, hence the 1.0 passed below.
  const uint32_t lit = uint32_t(i) | uint32_t(i) << 8 | uint32_t(i) << 16, dim = uint32_t(i) << 16;
  for (int32_t k = 0; k < g_route_link_count; k++) {
    const RouteLink& l = g_route_links[k];
    if (!l.a || !l.b) continue;
    const MapPoint a = point_of(l.a->screen), b = point_of(l.b->screen);
    starmap_line3d(&a, &b, &l.a->view, &l.b->view, fr.f, l.lit ? lit : dim, 1.0f);
  }
  // Markers appear only in the galaxy mode itself; during the flights the links fade without them.
  if (g_starmap_mode != STARMAP_GALAXY || !g_back_buffer) return;
  // Drawn in this order, so where one star holds several roles the current marker ends on top,
  // then the selected one.
  const struct {
    const StarMarker* marker;
    const StarRecord* star;
  } marks[3] = {{&g_marker_go, g_go_star}, {&g_marker_selected, g_selected_star}, {&g_marker_current, g_current_star}};
  for (const auto& m : marks) {
    if (!m.star || !(m.star->screen.z > 0.0f) || !m.marker->picture || !m.marker->rle) continue;
    rle_draw_clipped(g_back_buffer, m.marker->picture, pixel(m.star->screen.x), pixel(m.star->screen.y), m.marker->rle,
                     &g_clip_rect);
  }
}

// ---- The panel ----------------------------------------------------------------------------------

void starmap_paint(Widget* w) {
  int16_t x = 0, y = 0;
  if (!w || !ui_layout(w, &x, &y) || !g_back_buffer) return;
  // The panel's rectangle, kept on the back buffer, is the clip of every pass.
  const ClipRect screen = ui_screen_clip();
  ClipRect r;
  if (!ui_widget_in_clip(&screen, w, &r)) return;
  // Has to be set before the passes: the projection's focal factor and centre, the near-plane clip
  // and the text all read this global.
  g_clip_rect = r;
  gfx_fill_rect(g_back_buffer, 0, r.left, r.top, r.right, r.bottom);
  // Done before the links and rings are drawn, so this paint already shows the new state; the
  // request is cleared once served.
  if (g_starmap_refresh) {
    route_links_update();
    starmap_orbit_colours();
    g_starmap_refresh = 0;
  }
  const MapCamera& c = g_map_camera;
  starmap_project_stars();
  // Read after starmap_project_stars, which steps the camera, so the fades match the position just
  // projected.
  const int32_t t = c.ticks_left;
  // -1 leaves out the grid and links altogether, as in the system mode.
  int32_t grid = -1, routes = -1;
  switch (g_starmap_mode) {
    case STARMAP_GALAXY: grid = 100, routes = 255; break;
    // Both fade with the ticks left: 400 gives grid 50 and links 200, and 0 gives 0 for both. The
    // cap keeps the links within a byte.
    case STARMAP_INTO: grid = t / 8, routes = t / 2 < 255 ? t / 2 : 255; break;
    case STARMAP_OUT: {
      grid = 100 - t / 8;
      const int32_t v = 256 - t / 2;
      // 400 ticks left give 256 - 200 = 56. The clamp matters at both ends: at 0 ticks v is 256,
      // which would wrap to 0 in the uint8_t passed on, and above 512 ticks it is negative.
      routes = v < 0 ? 0 : v > 255 ? 255 : v;
      break;
    }
    default: break;
  }
  if (grid >= 0) {
    for (int32_t k = 0; k < STARMAP_GRID_RINGS; k++) starmap_draw_ring(&g_map_rings[k], &c, int16_t(grid));
    starmap_draw_routes(uint8_t(routes));
  }
  starmap_draw_stars();
  // g_ring_count is 24 in the galaxy view, so nothing is drawn there; the second bound keeps the
  // index inside g_map_rings.
  for (int32_t k = STARMAP_SYSTEM_GRID; k < g_ring_count && k < MAP_RINGS; k++)
    starmap_draw_ring(&g_map_rings[k], &c, 100);
  if (g_starmap_mode == STARMAP_SYSTEM) starmap_draw_system();

  char line[96];
  const int16_t left = int16_t(r.left + 24);
  snprintf(line, sizeof line, "Current: %s", g_current_star ? g_current_star->display_name : "none");
  text_at(left, int16_t(r.top + 18), line, C_TEXT);
  snprintf(line, sizeof line, "Selected: %s", g_selected_star ? g_selected_star->display_name : "none");
  text_at(left, int16_t(r.top + 28), line, C_TEXT);
  if (g_selected_entry && g_selected_entry->body)
    snprintf(line, sizeof line, "Body: %s", g_selected_entry->body->name);
  else
    snprintf(line, sizeof line, "Body: none picked");
  text_at(left, int16_t(r.top + 38), line, C_TEXT);
  const char* body = g_jump_target_body ? cbody_name_by_number(g_jump_target_body) : nullptr;
  // The target's star as the catalogue names it now (a script may have set the target).
  const int32_t k =
      g_jump_target_system > 0 && g_jump_target_system <= GALAXY_SYSTEMS ? g_system_stars[g_jump_target_system] : -1;
  // The stored name serves when the system number is out of range or the table holds no star for
  // it.
  const char* star = k >= 0 ? g_star_catalogue[k].display_name : g_jump_target_star_name;
  if (body && *body)
    snprintf(line, sizeof line, "Jump: %s, %s", body, star ? star : "");
  else
    snprintf(line, sizeof line, "Jump: no target");
  text_at(left, int16_t(r.top + 48), line, C_TEXT);
  // Blinks once a second during a flight: shown while the last two digits of the tick count are 51
  // to 99.
  if (c.moving && g_time_ticks % 100 > 50) text_at(left, int16_t(r.bottom - 12), "Moving the view...", C_NOTICE);
  ui_invalidate_overlapping(w);
}

// The two scrollable mission panels of the mission screen: drawing, clicking a node and
// the auto-scroll near a panel's edges.
#include <cstdio>

#include "app/app.h"
#include "app/input.h"
#include "flow/campaign.h"
#include "flow/frontend.h"
#include "flow/game.h"
#include "gfx/raster.h"
#include "gfx/text.h"
#include "script/sym.h"
#include "ui/widget.h"

namespace {
const char* const k_score_format = "%d";
const char* const k_time_format = "%d:%02d";
constexpr int32_t GRID = 32;
// Height of the strip along a node's bottom edge that holds the score and time; the mission name
// is kept above it.
constexpr int32_t BOTTOM_STRIP = 20;
constexpr int32_t CONNECTOR = 9;

int32_t wrap32(float v) {
  int32_t i = (int32_t)v % GRID;
  return i < 0 ? i + GRID : i;
}

// The upper bound is exclusive, so a mission numbered CAMP_SPECIAL_NUMBER or above never gets the
// gated colours.
bool in_gate_range(const CampaignNode* n) {
  return n->mission->number >= g_camp_gate_mission && n->mission->number < CAMP_SPECIAL_NUMBER;
}

int16_t text_width(const char* text, const Font* font) {
  int16_t w = 0, h = 0;
  text_measure(text, font, &w, &h);
  return w;
}
}  // namespace

// Shrinks b in place to its overlap with a. Rectangles that do not meet leave b with left past
// right or top past bottom, so callers must test for that before drawing into it.
void ui_rect_intersect(const ClipRect* a, ClipRect* b) {
  if (b->left < a->left) b->left = a->left;
  if (b->top < a->top) b->top = a->top;
  if (b->right > a->right) b->right = a->right;
  if (b->bottom > a->bottom) b->bottom = a->bottom;
}

void menu_grid_draw(Widget* w) {
  const ClipRect clip = ui_screen_clip();
  ClipRect panel;
  if (!ui_widget_in_clip(&clip, w, &panel)) return;
  // The widget's value and maximum serve here as the horizontal and vertical phase of the grid;
  // menu_tree_autoscroll shifts them so that the lines travel with the tree.
  int32_t px = wrap32(w->value), py = wrap32(w->maximum);
  for (int32_t x = w->rect.left + px; x <= w->rect.right; x += GRID)
    ui_line(&panel, (int16_t)x, w->rect.top, (int16_t)x, w->rect.bottom, 84);
  for (int32_t y = w->rect.top + py; y <= w->rect.bottom; y += GRID)
    ui_line(&panel, w->rect.left, (int16_t)y, w->rect.right, (int16_t)y, 84);
}

void menu_tree_draw(Widget* w, CampaignTree* tree) {
  int16_t lx, ly;
  if (!ui_layout(w, &lx, &ly)) return;
  const ClipRect screen = ui_screen_clip();
  ClipRect panel;
  if (!ui_widget_in_clip(&screen, w, &panel)) return;
  ui_fill(&panel, 0, w->rect.left, w->rect.top, w->rect.right, w->rect.bottom);
  menu_grid_draw(w);
  // Both edges belong to the rectangle, hence the + 1.
  int32_t pw = w->rect.right - w->rect.left + 1, ph = w->rect.bottom - w->rect.top + 1;
  int32_t ox = w->rect.left - tree->scroll_x, oy = w->rect.top - tree->scroll_y;
  // A tree smaller than the panel is centred: a panel 400 wide and a tree 300 wide move the origin
  // right by 50.
  if (pw > tree->total_width) ox += (pw - tree->total_width) / 2;
  if (ph > tree->total_height) oy += (ph - tree->total_height) / 2;
  // Kept for menu_tree_click, which turns mouse positions into tree coordinates with it. A click
  // therefore matches the layout drawn last.
  tree->origin_x = (int16_t)ox;
  tree->origin_y = (int16_t)oy;
  for (CampaignNode* n = tree->first; n; n = n->next) {
    bool selected = n == g_selected_node;
    bool gated = in_gate_range(n);
    uint8_t frame = selected ? (gated ? 160 : 98) : (gated ? 154 : 90);
    const Font* name_font = selected ? (gated ? g_font_text2 : g_font_menu) : (gated ? g_font_text3 : g_font_button);
    const Font* small = g_font_panel ? g_font_panel : g_font_button;
    int16_t x0 = (int16_t)(ox + n->x0), y0 = (int16_t)(oy + n->y0), x1 = (int16_t)(ox + n->x1),
            y1 = (int16_t)(oy + n->y1);
    ui_line(&panel, x0, y0, x1, y0, frame);
    ui_line(&panel, x0, y1, x1, y1, frame);
    ui_line(&panel, x0, y0, x0, y1, frame);
    ui_line(&panel, x1, y0, x1, y1, frame);
    ui_line(&panel, x0, (int16_t)(y1 - BOTTOM_STRIP), x1, (int16_t)(y1 - BOTTOM_STRIP), frame);
    // Only a horizontal tree gets the short link from a node's right edge at mid-height, and the
    // last node has none.
    if (!tree->vertical && n->next) {
      int16_t my = (int16_t)((y0 + y1) / 2);
      ui_line(&panel, x1, my, (int16_t)(x1 + CONNECTOR), my, frame);
    }
    ClipRect inside{(int16_t)(x0 + 1), (int16_t)(y0 + 1), (int16_t)(x1 - 1), (int16_t)(y1 - 1)};
    ui_rect_intersect(&panel, &inside);
    // A node whose inside lies outside the panel needs no text; its frame lines were already
    // clipped to the panel.
    if (inside.left >= inside.right || inside.top >= inside.bottom) continue;
    ClipRect name_area = inside;
    int16_t strip_top = (int16_t)(y1 - BOTTOM_STRIP);
    if (name_area.bottom > strip_top - 1) name_area.bottom = (int16_t)(strip_top - 1);
    if (name_font && name_area.top < name_area.bottom) {
      int16_t px = (int16_t)(x0 + 5), py = (int16_t)(y0 + name_font->line_height + 5);
      text_draw_wrapped_opaque(g_back_buffer, &px, &py, n->mission->name, name_font, &name_area,
                               (int16_t)(n->width - 10));
    }
    if (!small) continue;
    char text[32];
    int16_t base = (int16_t)(y1 - 5);
    // An open node shows no score.
    if (n->kind != CAMP_NODE_OPEN) {
      snprintf(text, sizeof text, k_score_format, (int)n->score);
      int16_t px = (int16_t)(x0 + 5), py = base;
      text_draw_wrapped(g_back_buffer, &px, &py, text, small, &inside);
    }
    // The time is kept in hundredths of a second: 12345 gives 12345 / 6000 = 2 minutes and 123 %
    // 60 = 3 seconds, shown as 2:03.
    if (n->mission->number >= CAMP_SPECIAL_NUMBER) {
      snprintf(text, sizeof text, k_time_format, (int)(n->time / 6000), (int)((n->time / 100) % 60));
      // Right-aligned by measuring the text first, so it ends about 4 pixels inside the right
      // frame line whatever its length.
      int16_t px = (int16_t)(x1 - 4 - text_width(text, small)), py = base;
      text_draw_wrapped(g_back_buffer, &px, &py, text, small, &inside);
    }
  }
}

// Selects the node under the mouse and sets up the panels for its mission. The comparisons are
// strict, so a click on a frame line does not count, and a click that hits no node changes
// nothing.
void menu_tree_click(CampaignTree* tree) {
  int32_t x = g_mouse_x - tree->origin_x, y = g_mouse_y - tree->origin_y;
  CampaignNode* hit = nullptr;
  for (CampaignNode* n = tree->first; n; n = n->next)
    if (n->x0 < x && x < n->x1 && n->y0 < y && y < n->y1) hit = n;  // the last one wins
  if (!hit) return;
  g_selected_node = hit;
  g_briefing_panel_shown = 0;
  g_briefing_button_shown = hit->briefing ? 255 : 0;
  g_flown_panel_shown = 255;
  g_current_mission = hit->mission->slot;
  camp_check_mission_file();
  camp_update_launch_enables();
  ui_invalidate_all();
}

void menu_tree_autoscroll(Widget* w, CampaignTree* tree) {
  int16_t lx, ly;
  if (!ui_layout(w, &lx, &ly)) return;
  // Scrolling grows with the frame's ticks to keep its pace at different frame rates; frames of 10
  // ticks or fewer all count as 5.
  float speed = g_frame_ticks <= 10 ? 5.0f : (float)g_frame_ticks;
  int32_t pw = w->rect.right - w->rect.left + 1, ph = w->rect.bottom - w->rect.top + 1;
  // The old positions decide at the end whether a repaint is needed, and the old phases undo a
  // grid shift when the scroll has to be corrected.
  int16_t old_x = tree->scroll_x, old_y = tree->scroll_y;
  float old_value = w->value, old_maximum = w->maximum;
  bool moved = false;
  if (g_mouse_x > w->rect.left && g_mouse_x < w->rect.right && g_mouse_y > w->rect.top && g_mouse_y < w->rect.bottom &&
      pw > 0 && ph > 0) {
    float u = (float)(g_mouse_x - w->rect.left) / (float)pw, v = (float)(g_mouse_y - w->rect.top) / (float)ph;
    // Scrolls one axis. t is the mouse position as a fraction of the panel; between the two
    // thresholds nothing moves, and beyond them the step grows towards the edge. A tree at most 10
    // pixels larger than the panel is left alone.
    auto scroll = [&](float t, int32_t total, int32_t size, int16_t* s, float* phase) {
      if (total <= size + 10) return;
      float d = 0;
      if (t < MENU_SCROLL_LOW) d = -speed * (MENU_SCROLL_LOW - t) * MENU_SCROLL_SCALE;
      if (t > MENU_SCROLL_HIGH) d = speed * (t - MENU_SCROLL_HIGH) * MENU_SCROLL_SCALE;
      if (d == 0) return;
      // The step is cut to whole pixels, so one below a pixel moves nothing. The phase then
      // follows the clamped difference, not the requested step, so the grid stops when the tree
      // reaches its end.
      int32_t next = *s + (int32_t)d;
      if (next < 0) next = 0;
      if (next > total - size) next = total - size;
      if (next == *s) return;
      *phase -= (float)(next - *s) * MENU_GRID_SCALE;
      *s = (int16_t)next;
      moved = true;
    };
    scroll(u, tree->total_width, pw, &tree->scroll_x, &w->value);
    scroll(v, tree->total_height, ph, &tree->scroll_y, &w->maximum);
  }
  // The tree's own axis stays within the tree; a shorter tree never scrolls.
  int16_t* s = tree->vertical ? &tree->scroll_y : &tree->scroll_x;
  int32_t total = tree->vertical ? tree->total_height : tree->total_width;
  int32_t size = tree->vertical ? ph : pw;
  float* phase = tree->vertical ? &w->maximum : &w->value;
  float old_phase = tree->vertical ? old_maximum : old_value;
  // This must come before the test below. With a tree of 300 in a panel of 400 the limit is -100,
  // so a scroll of 0 becomes -100 here and is put back to 0 there.
  if (*s > total - size) {
    *s = (int16_t)(total - size);
    *phase = old_phase;
  }
  if (total < size || *s < 0) {
    *s = 0;
    *phase = old_phase;
  }
  // The other axis returns to 0 once the tree fits the panel in that direction.
  if (!tree->vertical && tree->total_height <= ph) tree->scroll_y = 0;
  if (tree->vertical && tree->total_width <= pw) tree->scroll_x = 0;
  // The positions are compared as well as the flag, because the corrections above can change the
  // scroll without the mouse having moved it.
  if (moved || tree->scroll_x != old_x || tree->scroll_y != old_y) ui_repaint(w);
}

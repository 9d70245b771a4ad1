// The 3D view painters: the world seen from the view's object (the 3D scene renders it
// through the widgets' hook), painted again every frame; the framed view, the view with
// its overlays (the comms panel and the message box), the plain view of the main scene
// drawn in the render style of the second backdrop, and the map cell that draws the HUD's
// target designator inside its rectangle.
#include "ui/widget.h"

void ui_paint_3d_view(Widget* w) {
  int16_t x = 0, y = 0;
  if (!ui_layout(w, &x, &y)) return;
  if (g_ui_hooks.view_render) g_ui_hooks.view_render(w);
  ui_draw_frame(g_back_buffer, 47, w->rect.left, w->rect.top, w->rect.right, w->rect.bottom);
  ui_invalidate_overlapping(w);
}

void ui_draw_view_overlays(Widget* w) {
  const UiHooks& h = g_ui_hooks;
  if (h.view_render) h.view_render(w);
  // There is one comms panel and one message box: on a screen with two views that carry
  // them (the weapons screen's main and weapon views) the first painted in a frame shows
  // them, so the panel's clip steps once a frame and the box's text shows once.
  if (g_ui_overlays_drawn) return;
  g_ui_overlays_drawn = 255;
  if (h.comms_panel_draw) h.comms_panel_draw(w);
  // The box leaves 168 pixels of the view's width to the rest of it; a view with no room
  // left (a script can make one that narrow) shows no box rather than one whose width is
  // reversed, which would spill out of the view and wrap at every word.
  const int32_t box_w = w->w - 168;
  if (box_w > 0 && h.tbox_active && h.tbox_active() && h.tbox_draw)
    h.tbox_draw((int16_t)(w->rect.left + 4), (int16_t)(w->rect.top + 10), (int16_t)box_w, 80);
}

void ui_paint_3d_view_overlay(Widget* w) {
  int16_t x = 0, y = 0;
  if (!ui_layout(w, &x, &y)) return;
  ui_draw_view_overlays(w);
  ui_invalidate_overlapping(w);
}

void ui_paint_3d_view_plain(Widget* w) {
  if (g_ui_hooks.view_render_plain) g_ui_hooks.view_render_plain(w);
  ui_invalidate_overlapping(w);
}

void ui_paint_map_cell(Widget* w) {
  int16_t x = 0, y = 0;
  if (!ui_layout(w, &x, &y)) return;
  g_clip_rect = w->rect;
  if (g_ui_hooks.target_box_draw) g_ui_hooks.target_box_draw();
}

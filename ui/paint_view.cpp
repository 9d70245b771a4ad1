// The 3D view painter: the world seen from the view's object (the 3D scene renders it
// through the widgets' hook), framed, and painted again every frame.
#include "ui/widget.h"

void ui_paint_3d_view(Widget* w) {
  int16_t x = 0, y = 0;
  if (!ui_layout(w, &x, &y)) return;
  if (g_ui_hooks.view_render) g_ui_hooks.view_render(w);
  ui_draw_frame(g_back_buffer, 47, w->rect.left, w->rect.top, w->rect.right, w->rect.bottom);
  ui_invalidate_overlapping(w);
}

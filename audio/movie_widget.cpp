// The movie widget's paint procedure.
#include "app/app.h"
#include "audio/movie.h"
#include "ui/widget.h"

namespace {
constexpr int32_t MOVIE_WIDGET_CLOSE_DELAY = 25;  // ticks
constexpr int16_t MOVIE_WIDGET_FRAME_COLOUR = 47;
}  // namespace

void ui_paint_movie(Widget* widget) {
  int16_t x, y;
  ui_layout(widget, &x, &y);
  MovieHandle* handle = reinterpret_cast<MovieHandle*>(widget->user);
  bool playing = handle && movie_step_windowed(handle, &widget->rect);
  // An ended movie was closed by its last step: it is never stepped again.
  if (handle && !playing) widget->user = 0;
  if (!playing) ui_post_close_tree(widget, MOVIE_WIDGET_CLOSE_DELAY);
  ui_draw_frame(g_back_buffer, MOVIE_WIDGET_FRAME_COLOUR, widget->rect.left, widget->rect.top, widget->rect.right,
                widget->rect.bottom);
  ui_invalidate_overlapping(widget);
}

// Hypertext pages: reading, the two layout passes, the arrow boxes, links and embedded
// pictures.
#include "flow/htext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "app/app.h"
#include "app/dbg.h"
#include "app/input.h"
#include "audio/movie.h"
#include "flow/game.h"
#include "flow/present.h"
#include "flow/spawn.h"
#include "gfx/blit.h"
#include "gfx/font.h"
#include "gfx/line.h"
#include "gfx/raster.h"
#include "res/file.h"
#include "res/res.h"
#include "ui/widget.h"

HtextPage g_htext;
uint8_t g_htext_movie_shown;

const char* const k_htext_first_page = "index.htm";
const char* const k_htext_page_folder = "pages\\";

namespace {

enum HtextAction : uint8_t {
  ACT_NONE,
  ACT_HIDE,
  ACT_SHOW,
  ACT_PARAGRAPH,
  ACT_HEADING,
  ACT_NORMAL,
  ACT_RULE,
  ACT_BREAK,
  ACT_LINK_START,
  ACT_LINK_END,
};

struct HtextTag {
  const char* name;
  HtextAction open, close;
};
constexpr int32_t TAG_LINK = 1;
constexpr int32_t TAG_EMBED = 12;
constexpr int32_t ATTR_TARGET = 0;
constexpr int32_t ATTR_SOURCE = 2;
constexpr HtextTag k_tags[13] = {
    {"html", ACT_NONE, ACT_NONE},    {"a", ACT_LINK_START, ACT_LINK_END}, {"p", ACT_PARAGRAPH, ACT_NONE},
    {"h1", ACT_HEADING, ACT_NORMAL}, {"h2", ACT_HEADING, ACT_NORMAL},     {"h3", ACT_HEADING, ACT_NORMAL},
    {"hr", ACT_RULE, ACT_NONE},      {"br", ACT_BREAK, ACT_NONE},         {"head", ACT_HIDE, ACT_SHOW},
    {"title", ACT_HIDE, ACT_SHOW},   {"body", ACT_NONE, ACT_NONE},        {"script", ACT_HIDE, ACT_SHOW},
    {"img", ACT_NONE, ACT_NONE},
};
const char* const k_attributes[3] = {"href", "name", "src"};
constexpr char k_separators[7] = {' ', '\t', '\r', '\n', '\f', '\v', '\0'};

// A bounded copy of a name, cut to the field.
void name_copy(char* out, size_t size, const char* name) {
  size_t n = strnlen(name, size - 1);
  memcpy(out, name, n);
  out[n] = '\0';
}

bool is_blank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int32_t line_of(const char* text, int32_t offset) {
  int32_t line = 1;
  for (int32_t i = 0; i < offset; i++)
    if (text[i] == '\n') line++;
  return line;
}

// The first fault of the page stops the layout there; it is named once per open.
void page_fault(int32_t offset, const char* what) {
  HtextPage& p = g_htext;
  if (offset < p.valid_length) p.valid_length = offset;
  if (p.error[0]) return;
  snprintf(p.error, sizeof p.error, "%.80s:%d: %.60s", p.current, (int)line_of(p.text, offset), what);
  dbg_printf("pages: %s; the page shows what came before it", p.error);
}

// A game name for a page or item name: under the pages folder unless it begins with a
// backslash (or is in the player's folder).
bool game_name(const char* name, char* out, size_t size) {
  int n;
  if (name[0] == '\\' || name[0] == '/')
    n = snprintf(out, size, "%s", name + 1);
  else if (name[0] == '~')
    n = snprintf(out, size, "%s", name);
  else
    n = snprintf(out, size, "%s%s", k_htext_page_folder, name);
  return n > 0 && (size_t)n < size;
}

const HtextType* type_of(const char* name) {
  const char* dot = strchr(name, '.');
  if (!dot || strlen(dot + 1) < 3) return nullptr;
  for (const HtextType& t : k_htext_types)
    if (strncmp(dot + 1, t.extension, 3) == 0 && dot[4] == '\0') return &t;
  return nullptr;
}

// ---- Embedded pictures ---------------------------------------------------------------------

bool draw_image(HtextItem* item, bool drawing) {
  HtextPage& p = g_htext;
  const Picture* pic = item->entry ? static_cast<const Picture*>(res_get_data(item->entry)) : nullptr;
  if (!pic) return true;
  if (drawing && p.target) {
    Picture at = *pic;
    at.hot_x = at.hot_y = 0;
    gfx_draw_picture(p.target, &at, &p.clip, p.pen_x, p.pen_y);
  }
  p.pen_x = p.margin;
  p.pen_y = (int16_t)(p.pen_y + p.font->line_height + pic->height);
  return true;
}

// ---- Embedded movies ---------------------------------------------------------------------
// A movie in a page plays in the shared windowed movie slot (a presentation's page movie
// is another use of it) at the pen, framed, with the pen moved below it; once it has
// played the frame stays empty. A movie that is itself the page plays at the top of the
// page and leaves it when it ends. Its name is the movie's own, in the movies folder.

char s_movie_name[HTEXT_NAME_SIZE];  // the item whose movie the page shows ("" none)
int16_t s_movie_w, s_movie_h;        // its size, kept once it has ended
bool s_movie_tried;                  // opened (or refused) for the page shown

bool open_movie(HtextItem* item) {
  HtextPage& p = g_htext;
  if (s_movie_tried && strcmp(s_movie_name, item->name) == 0) return movie_windowed_live(g_wmovie);
  htext_close_movie();
  s_movie_tried = true;
  name_copy(s_movie_name, sizeof s_movie_name, item->name);
  if (!movie_open_windowed(&g_wmovie, item->name, 1, -1, 0, 0) || !g_wmovie) {
    dbg_printf("pages: %s: the movie %s cannot be shown", p.current, item->name);
    g_wmovie = nullptr;
    return false;
  }
  s_movie_w = (int16_t)g_wmovie->width;
  s_movie_h = (int16_t)g_wmovie->height;
  g_htext_movie_shown = 255;
  return true;
}

// The load procedure: the movie opens when its page is measured.
bool htext_open_movie(HtextItem* item) {
  open_movie(item);
  return true;
}

bool draw_movie(HtextItem* item, bool drawing) {
  HtextPage& p = g_htext;
  const bool playing = open_movie(item);
  if (s_movie_w <= 0 || s_movie_h <= 0) return playing;
  const ClipRect r = {p.pen_x, p.pen_y, (int16_t)(p.pen_x + s_movie_w + 1), (int16_t)(p.pen_y + s_movie_h + 1)};
  // Only a movie wholly on the page is shown, and stepped: its picture is copied unclipped.
  if (drawing && p.target && r.left >= p.clip.left && r.top >= p.clip.top && r.right <= p.clip.right &&
      r.bottom <= p.clip.bottom) {
    draw_rect_outline(p.target, &r, HTEXT_MOVIE_FRAME_COLOUR);
    const ClipRect inside = {(int16_t)(r.left + 1), (int16_t)(r.top + 1), (int16_t)(r.right - 1),
                             (int16_t)(r.bottom - 1)};
    if (playing) movie_step_windowed(g_wmovie, &inside);
  }
  p.pen_x = p.margin;
  p.pen_y = (int16_t)(r.bottom + 1 + p.font->line_height);
  // As the page itself, the movie holds the page while it plays.
  return movie_windowed_live(g_wmovie);
}

// ---- Movies played full screen -------------------------------------------------------------
// A link to a name of this type plays the movie of that name with its last letter made the
// movie files' own (jump.mkf plays jump.mkv) over the whole screen, in place of the game
// frame; the game's sounds are silent while it plays. The page is the movie while it
// plays; its end, or a key or a click that stops it, leaves it for the page the link was
// on. A name embedded in a page plays the same way when the page opens.

constexpr char k_movie_file_letter = 'v';

bool htext_play_movie(HtextItem* item) {
  char name[HTEXT_NAME_SIZE];
  name_copy(name, sizeof name, item->name);
  const size_t n = strlen(name);
  if (n == 0) return false;
  name[n - 1] = k_movie_file_letter;
  if (!movie_play_muted(name)) {
    g_movie_mode = 0;
    dbg_printf("pages: %s: the movie %s cannot be played", g_htext.current, name);
    return false;
  }
  // Black round the movie, which may not fill the screen (the frame that started it shows
  // nothing more of the game).
  if (g_back_buffer && g_back_buffer->pixels) gfx_clear(g_back_buffer, 0);
  g_movie_mode = 255;
  return true;
}

// The draw procedure: the page holds while the movie plays (its end, or a key or a click
// that stops it, gives the sounds back).
bool htext_movie_playing(HtextItem*, bool) { return g_movie_mode != 0; }

// ---- Tags ---------------------------------------------------------------------------------

struct ParsedTag {
  int32_t tag;  // -1 when not in the table
  bool closing;
};

void run_action(HtextAction a) {
  HtextPage& p = g_htext;
  const int16_t line = p.font->line_height;
  switch (a) {
    case ACT_NONE: break;
    case ACT_HIDE: p.hidden = true; break;
    case ACT_SHOW: p.hidden = false; break;
    case ACT_PARAGRAPH:
    case ACT_HEADING:
    case ACT_NORMAL:
      p.pen_x = p.margin;
      p.pen_y = (int16_t)(p.pen_y + 2 * line);
      if (a == ACT_HEADING) p.font = p.font_heading;
      if (a == ACT_NORMAL) p.font = p.font_normal;
      break;
    case ACT_RULE:
      p.pen_x = p.margin;
      p.pen_y = (int16_t)(p.pen_y + line);
      if (p.drawing && p.target)
        gfx_line_clipped(p.target, (int16_t)(p.clip.left + 12), p.pen_y, (int16_t)(p.clip.right - 12), p.pen_y,
                         HTEXT_RULE_COLOUR, &p.clip);
      p.pen_y = (int16_t)(p.pen_y + line);
      break;
    case ACT_BREAK:
      p.pen_x = p.margin;
      p.pen_y = (int16_t)(p.pen_y + line);
      break;
    case ACT_LINK_START:
      p.link_x = p.pen_x;
      p.link_y = (int16_t)(p.pen_y - line);
      p.font = p.font_link;
      break;
    case ACT_LINK_END: {
      p.font = p.font_normal;
      // Each pass stores into the record of the link it is in (the measuring pass at
      // scroll 0, the drawing pass where the link is drawn).
      int32_t k = p.link_pending;
      p.link_pending = -1;
      if (k < 0 || k >= p.link_count) break;
      HtextLink& l = p.links[k];
      l.x0 = p.link_x;
      l.y0 = p.link_y;
      l.x1 = p.pen_x;
      l.y1 = (int16_t)(p.pen_y + 4);
      if (l.y1 - l.y0 > 2 * line + 4 || l.x1 <= l.x0) {  // the link wrapped: its lines' full width
        l.x0 = p.margin;
        l.x1 = p.clip.right;
      }
      break;
    }
  }
}

void tag_attribute(int32_t tag, int32_t attribute, const char* value) {
  HtextPage& p = g_htext;
  if (tag == TAG_EMBED && attribute == ATTR_SOURCE) {
    if (p.drawing)
      htext_draw_embedded(value);
    else if (htext_load_embedded(value) >= 0)
      htext_draw_embedded(value);  // the measuring pass moves the pen past it too
  } else if (tag == TAG_LINK && attribute == ATTR_TARGET) {
    if (p.drawing) {
      p.link_pending = p.link_drawn++;
    } else if (p.link_count < HTEXT_LINKS) {
      p.link_pending = p.link_count;
      HtextLink& l = p.links[p.link_count++];
      name_copy(l.target, sizeof l.target, value);
      l.x0 = l.y0 = l.x1 = l.y1 = 0;
    }
  }
}

// Parses the tag at text[i] == '<'; returns the offset after it, or -1 after a fault.
int32_t parse_tag(int32_t i) {
  HtextPage& p = g_htext;
  const char* t = p.text;
  const int32_t end = p.length, start = i;
  i++;
  if (i < end && t[i] == '!') {
    while (i < end && t[i] != '>') i++;
    if (i >= end) {
      page_fault(start, "a comment is not closed with '>'");
      return -1;
    }
    return i + 1;
  }
  ParsedTag tag{-1, false};
  if (i < end && t[i] == '/') {
    tag.closing = true;
    i++;
  }
  char name[HTEXT_TAG_NAME_MAX + 1];
  int32_t n = 0;
  for (; i < end && !is_blank((uint8_t)t[i]) && t[i] != '>'; i++) {
    if (n == HTEXT_TAG_NAME_MAX) {
      page_fault(start, "a tag name is longer than 31 characters");
      return -1;
    }
    name[n++] = t[i];
  }
  name[n] = '\0';
  tag.tag = htext_find_tag(name);
  if (tag.tag == TAG_LINK && !tag.closing) p.link_pending = -1;
  for (;;) {
    while (i < end && is_blank((uint8_t)t[i])) i++;
    if (i >= end) {
      page_fault(start, "a tag is not closed with '>'");
      return -1;
    }
    if (t[i] == '>') break;
    char attr[HTEXT_TAG_NAME_MAX + 1];
    n = 0;
    for (; i < end && t[i] != '=' && !is_blank((uint8_t)t[i]) && t[i] != '>'; i++) {
      if (n == HTEXT_TAG_NAME_MAX) {
        page_fault(i, "an attribute name is longer than 31 characters");
        return -1;
      }
      attr[n++] = t[i];
    }
    attr[n] = '\0';
    if (i >= end || t[i] != '=') continue;  // an attribute without a value
    i++;
    char value[HTEXT_VALUE_MAX + 1];
    n = 0;
    if (i < end && t[i] == '"') {
      for (i++; i < end && t[i] != '"' && t[i] != '\n'; i++) {
        if (n == HTEXT_VALUE_MAX) {
          page_fault(i, "a value is longer than 127 characters");
          return -1;
        }
        value[n++] = t[i];
      }
      if (i >= end || t[i] != '"') {
        page_fault(i, "a quoted value is not closed on its line");
        return -1;
      }
      i++;
    } else {
      for (; i < end && htext_is_word_char((uint8_t)t[i]) && t[i] != '>'; i++) {
        if (n == HTEXT_VALUE_MAX) {
          page_fault(i, "a value is longer than 127 characters");
          return -1;
        }
        value[n++] = t[i];
      }
    }
    value[n] = '\0';
    int32_t a = htext_find_attribute(attr);
    if (tag.tag >= 0 && a >= 0 && !tag.closing) tag_attribute(tag.tag, a, value);
  }
  if (tag.tag >= 0) run_action(tag.closing ? k_tags[tag.tag].close : k_tags[tag.tag].open);
  return i + 1;
}

// The characters of the word at text[i], entities decoded, into out; the offset after it.
int32_t read_word(int32_t i, uint8_t* out, int32_t* n_out) {
  const HtextPage& p = g_htext;
  const char* t = p.text;
  int32_t n = 0;
  while (i < p.valid_length && n < HTEXT_WORD_MAX && htext_is_word_char((uint8_t)t[i]) && t[i] != '<') {
    uint8_t c = (uint8_t)t[i++];
    if (c == '&') {
      static constexpr struct {
        const char* text;
        uint8_t c;
      } k_entities[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}};
      for (const auto& e : k_entities) {
        size_t len = strlen(e.text);
        if ((int32_t)(i + len) <= p.valid_length && memcmp(t + i, e.text, len) == 0) {
          c = e.c;
          i += (int32_t)len;
          break;
        }
      }
    }
    out[n++] = c;
  }
  *n_out = n;
  return i;
}

void place_word(const uint8_t* w, int32_t n, int16_t space) {
  HtextPage& p = g_htext;
  int32_t width = 0;
  for (int32_t k = 0; k < n; k++) width += (p.font->glyphs[w[k]] ? p.font->glyphs[w[k]]->width : 0) + 1;
  if (p.pen_x + width >= p.clip.right - 4) {
    p.pen_x = p.margin;
    p.pen_y = (int16_t)(p.pen_y + p.font_normal->line_height);
  }
  for (int32_t k = 0; k < n; k++) {
    const Picture* g = p.font->glyphs[w[k]];
    if (p.drawing && p.target && g) gfx_draw_picture_keyed(p.target, g, &p.clip, p.pen_x, p.pen_y);
    p.pen_x = (int16_t)(p.pen_x + p.font->advance[w[k]]);
  }
  p.pen_x = (int16_t)(p.pen_x + space);
}

void clear_page() {
  HtextPage& p = g_htext;
  p.length = p.valid_length = 0;
  p.page_item = -1;
  p.link_count = 0;
  p.error[0] = '\0';
}

}  // namespace

const HtextType k_htext_types[HTEXT_TYPES] = {
    {"pcx", RES_PCX_PICTURE, nullptr, draw_image},
    {"lbm", RES_IFF_PICTURE, nullptr, draw_image},
    {"mkv", RES_PLACEHOLDER, htext_open_movie, draw_movie},
    {"mkf", RES_PLACEHOLDER, htext_play_movie, htext_movie_playing},
};

bool htext_is_word_char(uint8_t c) {
  for (char s : k_separators)
    if ((uint8_t)s == c) return false;
  return true;
}

int32_t htext_find_tag(const char* name) {
  for (int32_t i = 0; i < (int32_t)(sizeof k_tags / sizeof k_tags[0]); i++)
    if (strcasecmp(name, k_tags[i].name) == 0) return i;
  return -1;
}

int32_t htext_find_attribute(const char* name) {
  for (int32_t i = 0; i < 3; i++)
    if (strcasecmp(name, k_attributes[i]) == 0) return i;
  return -1;
}

void htext_reset() {
  HtextPage& p = g_htext;
  clear_page();
  p.current[0] = p.previous[0] = '\0';
  name_copy(p.requested, sizeof p.requested, k_htext_first_page);
  p.scroll = p.page_height = 0;
  p.can_scroll_up = p.can_scroll_down = false;
  p.item_count = 0;
  htext_close_movie();
}

void htext_close_movie() {
  if (g_htext_movie_shown) {
    movie_close_windowed(g_wmovie);
    g_wmovie = nullptr;
  }
  g_htext_movie_shown = 0;
  s_movie_name[0] = '\0';
  s_movie_w = s_movie_h = 0;
  s_movie_tried = false;
}

int32_t htext_load_embedded(const char* name) {
  HtextPage& p = g_htext;
  const HtextType* type = type_of(name);
  if (!type) return -1;
  // An item already loaded is used again (pages measured over and over would otherwise
  // fill the table and lose their pictures); its load procedure runs again, as for a new
  // one (a movie played from a page plays each time).
  for (int32_t i = 0; i < p.item_count; i++)
    if (strcmp(p.items[i].name, name) == 0) return type->load && !type->load(&p.items[i]) ? -1 : i;
  ResourceEntry* e = nullptr;
  // A movie is read by the movie player as it plays: nothing is loaded for it.
  if (type->resource_type != RES_PLACEHOLDER) {
    char path[RES_NAME_SIZE];
    if (!game_name(name, path, sizeof path)) return -1;
    e = res_load_b(path, type->resource_type);
    if (!e || !e->data) {
      dbg_printf("pages: %s: the embedded file %s could not be read", p.current, path);
      return -1;
    }
  }
  if (p.item_count >= HTEXT_ITEMS) return -1;
  HtextItem& item = p.items[p.item_count];
  name_copy(item.name, sizeof item.name, name);
  item.entry = e;
  item.type = type;
  if (type->load && !type->load(&item)) return -1;
  return p.item_count++;
}

bool htext_draw_embedded(const char* name) {
  HtextPage& p = g_htext;
  for (int32_t i = 0; i < p.item_count; i++)
    if (strcmp(p.items[i].name, name) == 0) return p.items[i].type->draw(&p.items[i], p.drawing);
  return false;
}

bool htext_load_source(const char* name, char* out, int32_t* length_out) {
  char path[RES_NAME_SIZE];
  if (!game_name(name, path, sizeof path)) return false;
  uint32_t size = 0;
  FILE* f = file_open(res_class_pack(RES_STORE_DATA_FILES), path, &size);
  if (!f) return false;
  size_t want = size < (uint32_t)HTEXT_PAGE_MAX ? size : (size_t)HTEXT_PAGE_MAX;
  size_t got = fread(out, 1, want, f);
  fclose(f);
  if (size > (uint32_t)HTEXT_PAGE_MAX)
    dbg_printf("pages: %s is longer than %d bytes: the rest is cut", path, HTEXT_PAGE_MAX);
  *length_out = (int32_t)got;
  return true;
}

bool htext_open(const char* name) {
  HtextPage& p = g_htext;
  // The page is read before anything changes, so that a missing one keeps the current.
  static char source[HTEXT_PAGE_MAX];
  int32_t length = 0;
  int32_t item = -1;
  if (type_of(name)) {
    item = htext_load_embedded(name);
    if (item < 0) {
      dbg_printf("pages: \"%s\" cannot be shown; the page stays", name);
      return false;
    }
  } else if (!htext_load_source(name, source, &length)) {
    dbg_printf("pages: the page \"%s\" is missing; the page stays", name);
    return false;
  }
  name_copy(p.previous, sizeof p.previous, p.current);
  name_copy(p.current, sizeof p.current, name);
  name_copy(p.requested, sizeof p.requested, name);
  htext_close_movie();
  clear_page();
  p.page_item = item;
  if (item < 0) {
    memcpy(p.text, source, (size_t)length);
    p.length = p.valid_length = length;
  }
  p.font_normal = p.font = g_font_text;
  p.font_heading = g_font_text2 ? g_font_text2 : g_font_text;
  p.font_link = g_font_text3 ? g_font_text3 : g_font_text;
  p.pen_x = p.margin = (int16_t)(p.clip.left + 4);
  p.pen_y = (int16_t)(p.clip.top + 16);
  p.scroll = p.page_height = 0;
  p.can_scroll_up = p.can_scroll_down = false;
  if (!p.font) return true;
  p.drawing = false;
  htext_layout();
  p.page_height = p.pen_y - p.clip.top - p.scroll - 12;
  if (p.page_height < 0) p.page_height = 0;
  return true;
}

bool htext_layout() {
  HtextPage& p = g_htext;
  if (!p.font_normal) return true;
  if (p.page_item >= 0) return p.items[p.page_item].type->draw(&p.items[p.page_item], p.drawing);
  p.hidden = false;
  p.font = p.font_normal;
  p.link_drawn = 0;
  p.link_pending = -1;
  const int16_t space = p.font_normal->advance[' '];
  uint8_t word[HTEXT_WORD_MAX];
  for (int32_t i = 0; i < p.valid_length;) {
    uint8_t c = (uint8_t)p.text[i];
    if (c == '<') {
      int32_t next = parse_tag(i);
      if (next < 0) break;
      i = next;
    } else if (!htext_is_word_char(c) || p.hidden) {
      i++;
    } else {
      int32_t n = 0;
      i = read_word(i, word, &n);
      if (n == 0) {
        i++;
        continue;
      }
      place_word(word, n, space);
    }
  }
  return true;
}

void htext_draw(Picture* target, const ClipRect* clip) {
  HtextPage& p = g_htext;
  p.target = target;
  p.clip = *clip;
  if (p.scroll > p.page_height) p.scroll = p.page_height;
  if (p.scroll < 0) p.scroll = 0;
  if (strcmp(p.requested, p.current) != 0 && !htext_open(p.requested))
    name_copy(p.requested, sizeof p.requested, p.current);
  p.pen_x = p.margin = (int16_t)(clip->left + 4);
  p.pen_y = (int16_t)(clip->top + 16 - p.scroll);
  gfx_fill_rect_clipped(target, 0, clip, clip->left, clip->top, clip->right, clip->bottom);
  p.drawing = true;
  if (p.font_normal && !htext_layout()) name_copy(p.requested, sizeof p.requested, p.previous);
  p.drawing = false;
  p.visible_height = clip->bottom - clip->top;
  p.can_scroll_up = p.scroll > 0;
  p.can_scroll_down = p.visible_height + p.scroll < p.page_height;
  const int16_t t = clip->top, r = clip->right, b = clip->bottom;
  p.up_box = ClipRect{(int16_t)(r - 22), (int16_t)(t + 10), (int16_t)(r - 10), (int16_t)(t + 16)};
  p.down_box = ClipRect{(int16_t)(r - 22), (int16_t)(b - 22), (int16_t)(r - 10), (int16_t)(b - 16)};
  if (p.can_scroll_up) {
    gfx_line_clipped(target, (int16_t)(r - 22), (int16_t)(t + 16), (int16_t)(r - 16), (int16_t)(t + 10),
                     HTEXT_ARROW_COLOUR, clip);
    gfx_line_clipped(target, (int16_t)(r - 10), (int16_t)(t + 16), (int16_t)(r - 16), (int16_t)(t + 10),
                     HTEXT_ARROW_COLOUR, clip);
  }
  if (p.can_scroll_down) {
    gfx_line_clipped(target, (int16_t)(r - 22), (int16_t)(b - 22), (int16_t)(r - 16), (int16_t)(b - 16),
                     HTEXT_ARROW_COLOUR, clip);
    gfx_line_clipped(target, (int16_t)(r - 10), (int16_t)(b - 22), (int16_t)(r - 16), (int16_t)(b - 16),
                     HTEXT_ARROW_COLOUR, clip);
  }
}

void htext_click() {
  HtextPage& p = g_htext;
  const int32_t mx = g_mouse_x, my = g_mouse_y;
  auto inside = [&](const ClipRect& r) { return mx > r.left && mx < r.right && my > r.top && my < r.bottom; };
  if (p.page_item >= 0) {
    p.page_item = -1;
    name_copy(p.requested, sizeof p.requested, p.previous);
    return;
  }
  if (p.can_scroll_up && inside(p.up_box)) {
    p.scroll -= p.visible_height;
    if (p.scroll < 0) p.scroll = 0;
    return;
  }
  if (p.can_scroll_down && inside(p.down_box)) {
    p.scroll += p.visible_height;
    if (p.scroll > p.page_height) p.scroll = p.page_height;
    return;
  }
  if (!inside(p.clip)) return;
  for (int32_t i = 0; i < p.link_count; i++) {
    const HtextLink& l = p.links[i];
    if (mx > l.x0 && mx < l.x1 && my > l.y0 && my < l.y1) {
      name_copy(p.requested, sizeof p.requested, l.target);
      return;
    }
  }
}

void htext_paint_widget(Widget* widget) {
  int16_t x, y;
  if (!ui_layout(widget, &x, &y) || !g_back_buffer) return;
  ClipRect screen = ui_screen_clip(), clip;
  if (!ui_widget_in_clip(&screen, widget, &clip)) return;
  htext_draw(g_back_buffer, &clip);
  ui_repaint(widget);
}

void htext_click_widget(Widget*) { htext_click(); }

// ---- The page writer -------------------------------------------------------------------------

namespace {
const char* const k_head_1 = "<html><head><title>";
const char* const k_head_2 = "</title></head>\r\n<body><h1>";
const char* const k_head_3 = "</h1>\r\n<p>\r\n";
const char* const k_line_end = "<br>\r\n";
const char* const k_tail = "</body></html>\r\n";

void put(HtextFile* f, const char* s, size_t n) {
  if (f->overflow || !f->bytes) return;
  if (f->size + n > f->capacity) {
    f->overflow = true;
    return;
  }
  memcpy(f->bytes + f->size, s, n);
  f->size += n;
}
void put_raw(HtextFile* f, const char* s) { put(f, s, strlen(s)); }
void put_escaped(HtextFile* f, const char* s) {
  if (!s) return;
  for (; *s; s++) {
    switch (*s) {
      case '<': put_raw(f, "&lt;"); break;
      case '>': put_raw(f, "&gt;"); break;
      case '&': put_raw(f, "&amp;"); break;
      default: put(f, s, 1); break;
    }
  }
}
}  // namespace

bool htext_file_begin(HtextFile* file, const char* name, const char* title, const char* heading) {
  *file = HtextFile{};
  if (!file_host_path(name, file->host_path, sizeof file->host_path)) {
    dbg_printf("pages: the page name %s is refused", name);
    return false;
  }
  file->capacity = HTEXT_FILE_MAX;
  file->bytes = static_cast<char*>(malloc(file->capacity));
  if (!file->bytes) return false;
  put_raw(file, k_head_1);
  put_escaped(file, title);
  put_raw(file, k_head_2);
  put_escaped(file, heading);
  put_raw(file, k_head_3);
  return true;
}

void htext_write_line(HtextFile* file, const char* text) {
  put_escaped(file, text);
  put_raw(file, k_line_end);
}

void htext_write_text(HtextFile* file, const char* text) { put_escaped(file, text); }

void htext_write_link(HtextFile* file, const char* page, const char* text) {
  put_raw(file, "<p><a href=\"");
  put_escaped(file, page);
  put_raw(file, "\">");
  put_escaped(file, text);
  put_raw(file, "</a>\r\n");
}

bool htext_file_end(HtextFile* file) {
  put_raw(file, k_tail);
  bool ok = false;
  if (file->overflow)
    dbg_printf("pages: %s would be longer than %zu bytes and is not written", file->host_path, HTEXT_FILE_MAX);
  else if (file->bytes)
    ok = file_write_replace(file->host_path, file->bytes, file->size);
  if (!ok && !file->overflow) dbg_printf("pages: %s could not be written", file->host_path);
  free(file->bytes);
  file->bytes = nullptr;
  return ok;
}

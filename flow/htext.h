// Hypertext pages: text files with a few tags, laid out word by word into a rectangle of
// the back buffer, scrolled with two arrow boxes, links followed with the mouse, pictures
// embedded; and the page writer the event log is saved with.
//
// The page language (names compared without regard to case):
//   <p>             paragraph: the next line at the left margin, two lines down
//   <br>            line break          <hr>  a rule across the page
//   <h1> </h1>      heading font, then back to the normal font (h2 and h3 the same)
//   <a href="page.htm"> </a>   a link in the link font; the target is a game name in the
//                   pages folder (k_htext_page_folder), or any game name after a backslash
//   <img src="ship.pcx">       an embedded picture (pcx or lbm); a link to a picture
//                   shows it as the page, and a click on it goes back
//   <img src="radar.mkv">      a movie (a name in the movies folder) played in the page
//                   in a frame; a link to a movie plays it as the page, and its end
//                   (or a click) goes back
//   <a href="intro.mkf">       a link that plays the movie intro.mkv (the name's last
//                   letter made v) over the whole screen; its end, or a key or a click,
//                   comes back to the page
//   <head> <title> <script>    hidden up to their closing tags
//   <html> <body>   nothing
//   <!-- ... >      a comment, up to the next '>'
// Text outside tags is words between separators (blanks, line ends). In words, &lt; &gt;
// and &amp; stand for < > and &; the page writer writes them so.
//
// A page that breaks the language (a tag or comment never closed, a name longer than 31
// characters, a value longer than 127 or a quote never closed) shows what came before
// the fault, and its file and line are named once on the debug output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/picture.h"

struct Font;
struct ResourceEntry;

constexpr int32_t HTEXT_PAGE_MAX = 16384;  // bytes of a page read; the rest is cut
constexpr int32_t HTEXT_NAME_SIZE = 128;   // page names and link targets
constexpr int32_t HTEXT_TAG_NAME_MAX = 31;
constexpr int32_t HTEXT_VALUE_MAX = 127;
constexpr int32_t HTEXT_WORD_MAX = 128;  // a longer word is broken into pieces this long
constexpr int32_t HTEXT_LINKS = 48;
constexpr int32_t HTEXT_ITEMS = 24;
constexpr int32_t HTEXT_TYPES = 4;
constexpr int32_t HTEXT_ERROR_SIZE = 160;
constexpr uint8_t HTEXT_RULE_COLOUR = 255;
constexpr uint8_t HTEXT_ARROW_COLOUR = 64;
constexpr uint8_t HTEXT_MOVIE_FRAME_COLOUR = 150;

struct HtextItem;
struct HtextType {
  char extension[4];  // compared exactly
  int32_t resource_type;
  bool (*load)(HtextItem* item);  // may be null
  // Draws the item at the pen (or only moves the pen, in the measuring pass); the answer
  // is the layout's answer when the item is itself the page.
  bool (*draw)(HtextItem* item, bool drawing);
};
struct HtextItem {
  char name[HTEXT_NAME_SIZE];
  ResourceEntry* entry;
  const HtextType* type;
};
struct HtextLink {
  char target[HTEXT_NAME_SIZE];
  int16_t x0, y0, x1, y1;  // in the coordinates of the page as drawn last
};

// The page shown, and the state of its layout.
struct HtextPage {
  char text[HTEXT_PAGE_MAX];
  int32_t length;
  int32_t valid_length;  // the text up to its first fault (length when none)
  char current[HTEXT_NAME_SIZE];
  char previous[HTEXT_NAME_SIZE];
  char requested[HTEXT_NAME_SIZE];
  const Font* font_normal;
  const Font* font_heading;
  const Font* font_link;
  const Font* font;  // the current font
  int16_t pen_x, pen_y, margin;
  Picture* target;
  ClipRect clip;
  int32_t scroll;
  int32_t page_height;
  int32_t visible_height;
  bool can_scroll_up, can_scroll_down;
  ClipRect up_box, down_box;
  bool hidden;
  bool drawing;            // the drawing pass (else the measuring pass)
  int16_t link_x, link_y;  // where the link being laid out began
  int32_t link_pending;    // the record of that link, -1 when it has none
  HtextLink links[HTEXT_LINKS];
  int32_t link_count;
  int32_t link_drawn;  // links met so far in the drawing pass
  HtextItem items[HTEXT_ITEMS];
  int32_t item_count;
  int32_t page_item;             // the item that is itself the page, -1 when the page is text
  char error[HTEXT_ERROR_SIZE];  // the first fault of the current page ("" when none)
};
extern HtextPage g_htext;
extern uint8_t g_htext_movie_shown;  // the shared windowed movie slot plays the page's movie

extern const char* const k_htext_first_page;
extern const char* const k_htext_page_folder;  // prefix of page and item names without a backslash
extern const HtextType k_htext_types[HTEXT_TYPES];

// Back to the first page, nothing loaded (start-up and tests).
void htext_reset();
// Makes the page current (its name becomes the current one, the old one the previous);
// false, with a warning and the current page kept, when it cannot be read.
bool htext_open(const char* name);
bool htext_load_source(const char* name, char* out, int32_t* length_out);
// Draws the page into the clip rectangle of the target; opens the requested page first.
void htext_draw(Picture* target, const ClipRect* clip);
// The mouse (g_mouse_x, g_mouse_y) clicked the page.
void htext_click();
// One pass over the page; drawing or measuring.
bool htext_layout();
int32_t htext_load_embedded(const char* name);  // the item's index, -1 when none
bool htext_draw_embedded(const char* name);
int32_t htext_find_tag(const char* name);  // -1 when absent
int32_t htext_find_attribute(const char* name);
bool htext_is_word_char(uint8_t c);
// Stops the page's movie (a new page, a screen switch, a presentation taking the slot).
void htext_close_movie();

// A paint procedure for a widget that shows pages in its rectangle, and its on-select.
struct Widget;
void htext_paint_widget(Widget* widget);
void htext_click_widget(Widget* widget);

// The page writer: a page built in memory and written at the end through a temporary
// file renamed over the old one. Texts given to it are escaped (< > & become entities).
struct HtextFile {
  char host_path[1024];
  char* bytes;
  size_t size, capacity;
  bool overflow;  // a write did not fit: the page is not written
};
constexpr size_t HTEXT_FILE_MAX = 256 * 1024;
// False when the game name is refused; the file is only made by htext_file_end.
bool htext_file_begin(HtextFile* file, const char* name, const char* title, const char* heading);
void htext_write_line(HtextFile* file, const char* text);
void htext_write_text(HtextFile* file, const char* text);
// A paragraph holding a link to the page (a game name) with its text.
void htext_write_link(HtextFile* file, const char* page, const char* text);
// Writes the tail and the file; false (the old file untouched) when it could not be written.
bool htext_file_end(HtextFile* file);

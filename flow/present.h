// Presentation blocks and the story-telling commands: sounds, full-screen movies and
// video files, texts for the message box, spoken lines, and paged blocks of text, voice
// and small movies shown with the world frozen (briefings), which the player pages with
// next and back, or skips.
//
// Authoring summary:
//   play_sound R [volume] [frequency] [pan]   attach_sound O R (looping, placed by the world)
//   play_movie "name"|R    play_video_file "file"    show_text "text" (with -textnow)
//   say_line R [names]     a spoken line of the text resource R (its voice file is made
//                          from the text file's name, see tbox_voice_name); names: an
//                          integer variable for the dialogue's value, an object that speaks
//                          (a name that holds no object cancels the line); say_line_b alike
//   request_block [n]      starts presentation block n (0..3) at the next frame; the
//                          first request of a mission waits one frame more
// A block, in its script:
//   briefing:              a label for nothing: the compiler records the block itself
//   block_start            the first time on; later runs go on at block_resume
//   ...                    what runs once
//   block_resume
//   page 0                 a page mark: waits until the page before is finished (or the
//   say_line brief1        player asks for the next), then shows its own content
//   page_movie R [start] [hold]   a small movie on the page (page_movie_view widgets)
//   page 1 ... page 2 ...  pages 0..23
//   page_hold              keeps the page 200 ticks longer
//   wait_text | wait_page_movie   wait for the text, or the movie, before the next mark
//   block_end              waits for the last page, then closes the block
//   return
// A page is finished when its timer (the spoken line's time) has run out, its text is
// fully typed and its movie has ended.
#pragma once

#include <cstdint>

struct MovieHandle;
struct Palette;
struct ScriptCell;
struct Widget;

constexpr int32_t PRES_PAGES = 24;
constexpr int32_t PRES_HOLD_TICKS = 200;

extern uint8_t g_pres_seen[4];
extern ScriptCell* g_pres_pages[PRES_PAGES];
extern uint8_t g_pres_prompt;
extern const Palette* g_pres_palette;
extern uint8_t g_pres_first_request;
extern uint8_t g_line_pending;
extern MovieHandle* g_wmovie;  // the page's movie, null when none

extern const char* const k_pres_screen;  // the screen a block shows on

// The page is finished: no time left, the text fully typed, no movie frames left.
bool pres_page_finished();
// Ends a running block at once (the player skips it): the box, the movie, the freeze.
void scr_stop_presentation();
// Paint procedure of a widget that shows the page's movie.
void pres_paint_page_movie(Widget* widget);
// Starts block n as request_block does after its first frame (the demo screen's button).
bool pres_request_block(int32_t block);

// Registers the commands and the reset of their state (after scr_init).
void pres_register_commands();
// Fills the screens' entries for a running presentation.
void pres_register_hooks();

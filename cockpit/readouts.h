// Widgets bound to the game's values: labels naming an object or its pilot, the choice
// items of the ship-systems screen (its groups as items, the group filter as the
// selection), the read-outs of the systems craft's ship systems (repair slots, group
// lists, health squares, value-history plots, the frame-time table), the run-length
// picture and the message strip of the remote-controlled craft. Each is a widget paint
// procedure; the script commands and screen set-ups store them in widgets.
#pragma once

#include <cstdint>

#include "ui/widget.h"

struct ShipSystem;
struct Widget;

// Health colours of a system (full health is READOUT_FULL): full 97 (36 in the group
// lists), below full 160, at or below READOUT_HALF 64, at or below READOUT_LOW 58.
constexpr float READOUT_FULL = 1.0f;
constexpr float READOUT_HALF = 0.5f;
constexpr float READOUT_LOW = 0.25f;
constexpr float READOUT_DAMAGE_SCALE = 20.0f;     // damage shown: (full - health) x this
constexpr int16_t READOUT_ROW_GAP = 2;            // the frame-time bars stop this short of the next row
constexpr double READOUT_STATUS_DIVISOR = 0.001;  // the frame-time rows show milliseconds
constexpr int32_t READOUT_HISTORY_OFFSET = 0;     // a plot starts this far before the write position

uint8_t readout_health_colour(const ShipSystem* system, uint8_t full_colour);
// The band colour of a sample normalised to the history's range: 64 at the top, 97 from
// READOUT_LOW up, 133 below.
uint8_t readout_band_colour(double normalised);

void ui_paint_game_value_label(Widget* widget);
void ui_paint_game_value_text(Widget* widget);
void ui_paint_choice_item(Widget* widget);
void ui_paint_choice_item_b(Widget* widget);
void ui_paint_choice_row(Widget* widget);
void ui_paint_value_slider(Widget* widget);
void ui_paint_value_list(Widget* widget);
void ui_draw_entry_list(int16_t first, int16_t last, int16_t x, int16_t y);
void ui_paint_entry_list(Widget* widget);
void ui_paint_object_bars(Widget* widget);
void ui_paint_object_status(Widget* widget);
void ui_paint_picture_sized(Widget* widget);
void ui_paint_message_strip(Widget* widget);
constexpr UiPaintFn ui_paint_nothing_b = ui_paint_nothing;  // draws nothing

// The object previews: the world from the preview camera with a caption naming the craft
// the comms panel follows, the speaking craft or the target contact's (in its class
// colour), or noise where there is none; the painters show the radar symbol in its place
// while the live preview is off, with the widget's picture and a glow over it.
constexpr int16_t READOUT_UNKNOWN_TEXT = 20;  // the caption of a contact not yet identified
constexpr uint8_t READOUT_NOISE_LEVEL = 48;   // the no-signal noise
constexpr int16_t READOUT_GLOW_SIZE = 12;
constexpr uint16_t READOUT_SENSOR_BIT = 0x100;  // the pilot's damaged sensors
extern uint8_t g_readout_live_preview;          // the previews show the preview camera's view
extern const char k_readout_caption[];          // the remote-control view's caption
void ui_draw_object_preview(Widget* widget);
void ui_paint_object_preview(Widget* widget);
void ui_paint_object_preview_b(Widget* widget);
void ui_paint_object_preview_c(Widget* widget);
void ui_paint_object_caption(Widget* widget);

// Texts of the labels, the read-outs and the strip.
extern const char k_readout_pilot_format[];          // a label naming a pilot
extern const char k_readout_object_format[];         // a label naming an object without a pilot
extern const char k_readout_no_object[];             // a label with no object
extern const char k_readout_text_format[];           // the pilot text
extern const char k_readout_no_pilot[];              // the pilot text without a pilot
extern const char k_readout_slot_number_format[];    // a repair slot's lines: its number,
extern const char k_readout_slot_name_format[];      // the system in it,
extern const char k_readout_slot_damage_format[];    // the system's damage
extern const char k_readout_slot_estimate_format[];  // and its repair estimate
extern const char k_readout_empty_slot_format[];
extern const char k_readout_list_slot_format[];  // a listed system's repair slot
extern const char k_readout_status_format[];     // a frame-time row: label, milliseconds
extern const char k_readout_remote_format[];     // the strip: the remote craft's name
extern const char k_readout_fit_format[];        // the strip: the docking fit
extern const char k_readout_unnamed[];           // the strip's name for a craft with none

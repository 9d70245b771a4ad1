// The resource, font, directory, key-binding, settings and language commands, the
// operand helpers the command families share, and the registration of every command of
// the game's flow.
//
// Every file a command names goes through the path rule (res/file.h): it stays under the
// data folder or the player's folder. Slots, scan codes and modifiers are range-checked
// against their tables, and a refused value is a run-time error naming the line.
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/dbg.h"
#include "gfx/fontbuild.h"
#include "gfx/fontfile.h"
#include "gfx/pcx.h"
#include "gfx/raster.h"
#include "gfx/blit.h"
#include "platform/os_system.h"
#include "script/commands.h"
#include "script/hooks.h"
#include "script/interp.h"
#include "script/readers.h"
#include "script/triggers.h"
#include "ui/widget.h"

// Runs the script commands that load, build, draw on and save resources and fonts, and those that
// set directories, key bindings, settings and the language. Each handler reads its operands
// through x->cursor in script order, checks them, then acts on a resource entry or a global table.
// Entries travel in script names: scr_store_resource puts an entry into a name, scr_symbol_entry
// takes it out, and scr_resource_data checks its kind before giving out the data. The widget,
// display and screen commands use the same helpers. scr_register_flow_commands must run before
// scripts use these commands.
const char* g_scr_text_table[SCR_TEXT_SLOTS];
// Index into k_scr_language_texts, written by the language commands as 0, 1 or 2. Only 1 and 2
// make cmd_load_resource change a path.
int16_t g_language;
char g_voice_directory[SCR_DIRECTORY_SIZE];
// Each entry has exactly four characters, because path_replace_text lays it over the four letters
// of "text" without moving the rest of the path.
const char* const k_scr_language_texts[SCR_LANGUAGES] = {"text", "lan1", "lan2"};
const char* const k_scr_loading_format = "Loading %s";

namespace {
// The command that filled each text slot: slots filled by a level's script (whose cells lie
// above the start-up mark) are emptied with the level, as its resources are released.
const ScriptCell* s_text_origin[SCR_TEXT_SLOTS];

// Fonts made by build_font (heap blocks), freed when their entry gets another one.
constexpr int32_t BUILT_FONTS_MAX = 16;
Font* s_built_fonts[BUILT_FONTS_MAX];

// Tells whether a raw symbol value may be cast to a ResourceEntry. It must lie inside g_res_table
// and at a whole multiple of the entry size, so a pointer one byte into an entry is turned down.
bool is_entry(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  const uint8_t* first = reinterpret_cast<const uint8_t*>(&g_res_table[0]);
  const uint8_t* end = reinterpret_cast<const uint8_t*>(&g_res_table[RES_TABLE_SIZE]);
  return b >= first && b < end && (size_t)(b - first) % sizeof(ResourceEntry) == 0;
}

const char* use_what(ScrResourceUse use) {
  switch (use) {
    case SCR_USE_PALETTE: return "a palette";
    case SCR_USE_COLOUR_MAP: return "a colour map (table64k)";
    case SCR_USE_PICTURE: return "a picture";
    case SCR_USE_FONT: return "a font";
    default: return "a text (data_file)";
  }
}

// The resource kind code (1..20) of a kind keyword, read as in the keyword range.
int32_t arg_kind(ScriptCell** cursor) { return scr_arg_keyword(cursor, KW_RESOURCE_FIRST, KW_RESOURCE_LAST); }

// Declares and loads a resource for load_resource, load_resource_logged and load_text_slot.
ResourceEntry* load_named(const char* name, int32_t type, const ScriptCell* at) {
  // The resource table drops one leading backslash (a name from the data folder's top).
  char rel[FILE_HOST_PATH_MAX];
  // Only the check works on the name without its backslash; res_load_b below gets the name as the
  // script gave it. For "\art\a.pcx" the rule is applied to "art\a.pcx".
  if (!file_relative_path(name[0] == '\\' ? name + 1 : name, rel, sizeof rel)) {
    scr_run_error(SCR_STOP_NO_OPERAND, at, "the file name \"%s\" leaves the data and player folders", name);
  }
  ResourceEntry* e = res_load_b(name, type);
  // The callers read the returned entry without a null test, so they rely on scr_run_error not
  // coming back.
  if (!e) scr_run_error(SCR_STOP_NO_OPERAND, at, "\"%s\" cannot be declared: %s", name, res_error());
  return e;
}

// 31 load_resource_logged, 36 load_resource: variable, file name, kind.
void cmd_load_resource(ScrExec* x) {
  // Mask 0 asks for no particular type here; scr_store_resource later turns down names that hold
  // another kind of value.
  ScriptSymbol* v = scr_arg_variable(&x->cursor, 0);
  // Remembers the file name's cell before the reader moves on, so that errors name the operand and
  // not the one after it.
  ScriptCell* at = x->cursor;
  const char* name = scr_arg_text(&x->cursor);
  int32_t type = arg_kind(&x->cursor);
  bool logged = x->ip->code == OP_LOAD_RESOURCE_LOGGED;
  char path[RES_NAME_SIZE];
  // snprintf returns the length it needed, so a result equal to the buffer size already means that
  // the last character was cut off.
  if ((size_t)snprintf(path, sizeof path, "%s", name) >= sizeof path) {
    scr_run_error(SCR_STOP_NO_OPERAND, at, "the file name \"%.60s...\" is longer than %d characters", name,
                  RES_NAME_SIZE - 1);
  }
  // Only text data files of the unlogged command follow the language. With g_language 1,
  // "text\a.txt" is loaded as "lan1\a.txt"; language 0 leaves the path as written.
  if (!logged && type == RES_DATA_FILE && (g_language == 1 || g_language == 2)) {
    path_replace_text(path, k_scr_language_texts[g_language]);
  }
  if (logged) {
    // "Loading " takes 8 characters and the path at most RES_NAME_SIZE - 1, so 16 spare bytes
    // leave room for the line and its terminator.
    char line[RES_NAME_SIZE + 16];
    snprintf(line, sizeof line, k_scr_loading_format, path);
    dbg_status_print(line);
  }
  ResourceEntry* e = load_named(path, type, at);
  scr_store_resource(v, e, x->ip);
  // A data file whose first byte is '<' is handed to the dialogue hook. The name must already hold
  // the entry, since the hook receives the symbol as well.
  if (!logged && type == RES_DATA_FILE && e->data && static_cast<const char*>(e->data)[0] == '<' &&
      g_scr_hooks.dialogue_start) {
    g_scr_hooks.dialogue_start(e, 0, v, 0);
  }
}

// 32 resource_load_data, 33 resource_forget, 34 resource_keep, 35 resource_unkeep.
void cmd_resource_op(ScrExec* x) {
  ResourceEntry* e = scr_arg_resource(&x->cursor, 0);
  // A name that holds nothing yet is passed over quietly, whereas a name with some other value has
  // already stopped the script in scr_symbol_entry.
  if (!e) return;
  switch (x->ip->code) {
    case OP_RESOURCE_LOAD_DATA: res_get_data(e); break;
    case OP_RESOURCE_FORGET: res_forget_data(e); break;
    case OP_RESOURCE_KEEP: res_keep(e); break;
    // The default stands for OP_RESOURCE_UNKEEP, the last code of the range registered for this
    // handler. A new code inside that range would land here too.
    default: res_unkeep(e); break;
  }
}

void cmd_preload_texture(ScrExec* x) {
  const char* a = scr_arg_text(&x->cursor);
  const char* b = scr_arg_text(&x->cursor);
  // Both names are read before the hook is tested, so the cursor moves past the operands whether
  // or not a hook is set.
  if (g_scr_hooks.tex_preload) g_scr_hooks.tex_preload(a, b);
}

// 38 grab_picture: destination, source, x, y, w, h, [switch].
void cmd_grab_picture(ScrExec* x) {
  ScriptSymbol* dest = scr_arg_variable(&x->cursor, SCR_TYPE_RESOURCE);
  ScriptCell* at = x->cursor;
  ResourceEntry* src = scr_arg_resource(&x->cursor, SCR_TYPE_RESOURCE);
  int32_t gx = scr_trunc(scr_arg_number(&x->cursor));
  int32_t gy = scr_trunc(scr_arg_number(&x->cursor));
  int32_t w = scr_trunc(scr_arg_number(&x->cursor));
  int32_t h = scr_trunc(scr_arg_number(&x->cursor));
  // Only the keyword result 1 leaves out the run-length copy; every other result includes it.
  bool with_runs = scr_arg_opt_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_LAST) != 1;
  const Picture* source = static_cast<const Picture*>(scr_resource_data(src, SCR_USE_PICTURE, at));
  // A source without data ends the command before anything is allocated, and the destination name
  // keeps its value.
  if (!source) return;
  // The copy is unclipped: the rectangle must lie inside the source.
  if (w < 1 || h < 1 || gx < 0 || gy < 0 || gx + w > source->width || gy + h > source->height) {
    scr_run_error(SCR_STOP_NO_OPERAND, at, "the rectangle %d, %d, %d x %d does not lie inside the %d x %d picture",
                  (int)gx, (int)gy, (int)w, (int)h, (int)source->width, (int)source->height);
  }
  int64_t pixels = (int64_t)w * h;
  // Room for the run-length copy behind the pixels: the most a picture of this size needs
  // (a skip and a run for every pixel pair, a count for every row).
  int64_t runs = with_runs ? (int64_t)RLE_HEADER_BYTES + (int64_t)h * (2 + 4 * (int64_t)w + 8) : 0;
  // One block holds the Picture header, then the pixels, then the runs. A 10 x 4 picture takes 40
  // pixel bytes and, with runs, RLE_HEADER_BYTES + 4 * (2 + 40 + 8) = RLE_HEADER_BYTES + 200 more.
  // The sum is 64-bit so that the limit test below sees the true size before the cast.
  int64_t size = (int64_t)sizeof(Picture) + pixels + runs;
  if (size > INT32_MAX) scr_run_error(SCR_STOP_NO_OPERAND, at, "the picture is too large");
  // The store class is what lets scr_resource_is accept this plain block as a picture later;
  // another class would make the picture commands refuse it.
  ResourceEntry* e = res_alloc_block(SCR_GRAB_STORE_CLASS, (int32_t)size);
  if (!e || !e->data) {
    dbg_printf("scripts: no room for a %d x %d picture", (int)w, (int)h);
    return;
  }
  Picture* p = static_cast<Picture*>(e->data);
  // The pixels belong to the same block as the header, so they live and go with the entry and must
  // not be freed on their own.
  p->pixels = static_cast<uint8_t*>(e->data) + sizeof(Picture);
  p->width = (int16_t)w;
  p->height = (int16_t)h;
  p->hot_x = p->hot_y = 0;
  // The header must be filled in first, as the copy takes its target and size from it. The runs
  // are then encoded from the copied pixels.
  gfx_grab_rect(p, source, (int16_t)gx, (int16_t)gy);
  if (with_runs) rle_encode(p, p->pixels + pixels, (size_t)runs, 0);
  // The name is changed last, so a failed allocation leaves it holding what it held before.
  scr_store_resource(dest, e, x->ip);
}

void cmd_save_picture(ScrExec* x) {
  ScriptCell* at = x->cursor;
  ResourceEntry* e = scr_arg_resource(&x->cursor, SCR_TYPE_RESOURCE);
  const char* name = scr_arg_text(&x->cursor);
  char path[FILE_HOST_PATH_MAX];
  // The path is resolved before the picture's data is fetched, so a refused name stops the command
  // without loading anything.
  scr_host_path(name, path, sizeof path, at);
  const Picture* p = static_cast<const Picture*>(scr_resource_data(e, SCR_USE_PICTURE, at));
  if (p && !gfx_save_picture(p, path)) dbg_printf("scripts: the picture could not be saved as %s", name);
}

// 40 load_text_slot: slot, file name, kind.
void cmd_load_text_slot(ScrExec* x) {
  int32_t slot = scr_arg_int_in(&x->cursor, 0, SCR_TEXT_SLOTS - 1, "text slot");
  ScriptCell* at = x->cursor;
  const char* name = scr_arg_text(&x->cursor);
  int32_t type = arg_kind(&x->cursor);
  ResourceEntry* e = load_named(name, type, at);
  // The address of the command's cell is kept, and reset_resources compares it with
  // g_scr_tokens_mark to decide whether the slot goes with the level.
  s_text_origin[slot] = x->ip;
  g_scr_text_table[slot] = static_cast<const char*>(e->data);
}

// 41 recolour_font: font, palette, colour map, red, green, blue factors.
void cmd_recolour_font(ScrExec* x) {
  ScriptCell* at = x->cursor;
  ResourceEntry* f = scr_arg_resource(&x->cursor, SCR_TYPE_RESOURCE);
  ResourceEntry* p = scr_arg_resource(&x->cursor, SCR_TYPE_RESOURCE);
  ResourceEntry* m = scr_arg_resource(&x->cursor, SCR_TYPE_RESOURCE);
  int32_t r = scr_trunc(scr_arg_number(&x->cursor));
  int32_t g = scr_trunc(scr_arg_number(&x->cursor));
  int32_t b = scr_trunc(scr_arg_number(&x->cursor));
  Font* font = static_cast<Font*>(scr_resource_data(f, SCR_USE_FONT, at));
  const Palette* palette = static_cast<const Palette*>(scr_resource_data(p, SCR_USE_PALETTE, at));
  const ColourMap64K* map = static_cast<const ColourMap64K*>(scr_resource_data(m, SCR_USE_COLOUR_MAP, at));
  // Entries of the wrong kind stop the script above, while missing data merely skips the
  // recolouring. The font is changed in place, so every name that holds this entry sees the new
  // colours.
  if (font && palette && map) font_recolour(font, palette, map, (int16_t)r, (int16_t)g, (int16_t)b);
}

// Frees the data only if it is one of the fonts recorded in s_built_fonts. Font data that came
// from the resource loader is not in that table and is left alone, and null matches no slot.
void forget_built_font(const void* data) {
  for (Font*& f : s_built_fonts) {
    if (f && f == data) {
      fontgen_free_font(f);
      f = nullptr;
    }
  }
}

// 42 build_font: resource name, switch (on smooth, off glow), [extra advance], [extra line].
void cmd_build_font(ScrExec* x) {
  ScriptSymbol* v = scr_arg_variable(&x->cursor, SCR_TYPE_RESOURCE);
  ScriptCell* at = x->cursor;
  ResourceEntry* e = scr_symbol_entry(v, at);
  int32_t glow = scr_arg_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_LAST);
  int32_t p = scr_trunc(scr_arg_opt_number(&x->cursor));
  int32_t q = scr_trunc(scr_arg_opt_number(&x->cursor));
  // Checked before the font is built, so that this error has no new font to release.
  if (e && !scr_resource_is(e, SCR_USE_FONT)) {
    scr_run_error(SCR_STOP_NO_OPERAND, at, "\"%s\" holds a resource that is no font", v->name);
  }
  // The switch gives 0 for on, which builds the smooth font; a nonzero result builds the glow
  // font.
  Font* font = glow ? fontgen_build_glow(p, q) : fontgen_build_smooth(p, q);
  if (!font) {
    dbg_printf("scripts: no font could be built for \"%s\"", v->name);
    return;
  }
  // A name that holds no font yet gets an entry of its own.
  if (!e) e = res_alloc_block(SCR_FONT_STORE_CLASS, 0);
  if (!e) {
    // The new font has no owner yet, so it must be released before the error ends the command.
    fontgen_free_font(font);
    scr_run_error(SCR_STOP_NO_OPERAND, at, "no resource entry is free for the font");
  }
  // The old font goes only after the new one exists, so a failed build leaves the name with its
  // former font. This must come before e->data is overwritten, because the old pointer is the key
  // for the search.
  forget_built_font(e->data);
  for (Font*& slot : s_built_fonts) {
    if (!slot) {
      slot = font;
      break;
    }
  }
  e->data = font;
  e->reload = 0;
  scr_store_resource(v, e, x->ip);
}

void cmd_save_font(ScrExec* x) {
  ScriptCell* at = x->cursor;
  ResourceEntry* e = scr_arg_resource(&x->cursor, SCR_TYPE_RESOURCE);
  const char* name = scr_arg_text(&x->cursor);
  char path[FILE_HOST_PATH_MAX];
  scr_host_path(name, path, sizeof path, at);
  const Font* font = static_cast<const Font*>(scr_resource_data(e, SCR_USE_FONT, at));
  if (font && !font_save_image(font, path)) dbg_printf("scripts: the font could not be saved as %s", name);
}

// Any nonzero value counts as on and becomes 0; 0 becomes 255.
void cmd_toggle_console_log(ScrExec*) { g_console_log = g_console_log ? 0 : 255; }

// A directory given by a script: checked by the path rule, copied with a bound.
void directory_operand(ScrExec* x, char* out, size_t size, bool host) {
  ScriptCell* at = x->cursor;
  const char* text = scr_arg_text(&x->cursor);
  char rel[FILE_HOST_PATH_MAX];
  // rel serves only the check. What gets stored is either the host path or the text as the script
  // wrote it.
  if (!file_relative_path(text, rel, sizeof rel)) {
    scr_run_error(SCR_STOP_NO_OPERAND, at, "the directory \"%s\" leaves the data and player folders", text);
  }
  char path[FILE_HOST_PATH_MAX];
  if (host) {
    // With host set, the caller gets a path for the operating system; cmd_set_directory needs that
    // form, while the movie and voice directories are kept as script text.
    scr_host_path(text, path, sizeof path, at);
  } else {
    snprintf(path, sizeof path, "%s", text);
  }
  if ((size_t)snprintf(out, size, "%s", path) >= size) {
    scr_run_error(SCR_STOP_NO_OPERAND, at, "the directory \"%s\" is longer than %d characters", text, (int)size - 1);
  }
}

void cmd_set_directory(ScrExec* x) {
  ScriptCell* at = x->cursor;
  char path[APP_DIRECTORY_SIZE];
  directory_operand(x, path, sizeof path, true);
  if (!app_set_directory(path)) {
    char why[256];
    // The error code is read straight after the failed call, before another system call can
    // replace it.
    os_error_text(os_last_error(), why, sizeof why);
    scr_run_error(SCR_STOP_NO_OPERAND, at, "the directory \"%s\" cannot be entered: %s", path, why);
  }
}

void cmd_set_movie_directory(ScrExec* x) { directory_operand(x, g_movie_directory, sizeof g_movie_directory, false); }

void cmd_set_voice_directory(ScrExec* x) { directory_operand(x, g_voice_directory, sizeof g_voice_directory, false); }

void cmd_setting(ScrExec* x) {
  const char* name = scr_arg_text(&x->cursor);
  float value = scr_arg_number(&x->cursor);
  if (g_scr_hooks.cfg_set) {
    g_scr_hooks.cfg_set(name, value);
  } else {
    dbg_printf("scripts: no settings table yet; \"%s\" is not set", name);
  }
}

// 504 bind_key: scan code, command, [modifier].
void cmd_bind_key(ScrExec* x) {
  int32_t scan = scr_arg_int_in(&x->cursor, 0, SCR_KEY_SCAN_CODES - 1, "scan code");
  int32_t command = scr_arg_int_in(&x->cursor, INT16_MIN, INT16_MAX, "key command");
  // Taken after the two required operands, so an error points at the modifier.
  ScriptCell* at = x->cursor;
  int32_t modifier = scr_trunc(scr_arg_opt_number(&x->cursor));
  if (modifier < 0 || modifier >= SCR_KEY_MODIFIERS) {
    scr_run_error(SCR_STOP_NO_OPERAND, at, "the modifier %d is none of 0 (none), 1 (Shift) and 2 (Ctrl)",
                  (int)modifier);
  }
  // The table is one run of SCR_KEY_SCAN_CODES entries per modifier. Scan code 30 with modifier 2
  // goes to index 2 * SCR_KEY_SCAN_CODES + 30, and a later binding of the same pair replaces the
  // earlier one.
  g_key_bindings[modifier * SCR_KEY_SCAN_CODES + scan] = (int16_t)command;
}

void cmd_set_thrust_keys(ScrExec* x) {
  g_thrust_key_a = (int16_t)scr_arg_int_in(&x->cursor, 0, SCR_KEY_SCAN_CODES - 1, "scan code");
  g_thrust_key_b = (int16_t)scr_arg_int_in(&x->cursor, 0, SCR_KEY_SCAN_CODES - 1, "scan code");
}

// Relies on the three language codes being consecutive: OP_LANGUAGE_0 + 2 gives language 2.
void cmd_language(ScrExec* x) { g_language = (int16_t)(x->ip->code - OP_LANGUAGE_0); }

void reset_resources() {
  for (int32_t i = 0; i < SCR_TEXT_SLOTS; i++) {
    // Slots filled by start-up scripts have an origin below the mark and survive the reset. The
    // text pointer of a level's slot must be cleared, or it would outlast the data it points to.
    if (s_text_origin[i] && (uintptr_t)s_text_origin[i] >= (uintptr_t)g_scr_tokens_mark) {
      s_text_origin[i] = nullptr;
      g_scr_text_table[i] = nullptr;
    }
  }
}

// Gives the widgets' hook a function with a 16-bit slot; scr_text_slot does the range check, so a
// negative slot yields null.
const char* ui_text_slot(int16_t slot) { return scr_text_slot(slot); }
}  // namespace

// ---- Shared helpers ----

ResourceEntry* scr_symbol_entry(const ScriptSymbol* sym, const ScriptCell* at) {
  // A value equal to the address of the symbol's own bytes means that the name has been given
  // nothing yet, so it counts as empty and not as a wrong value.
  if (!sym || !sym->value || sym->value == (intptr_t)sym->data) return nullptr;
  if (!is_entry((const void*)sym->value)) {
    scr_run_error(SCR_STOP_NO_OPERAND, at, "\"%s\" holds no resource", sym->name);
  }
  return reinterpret_cast<ResourceEntry*>(sym->value);
}

// The result may be null for an empty name; callers test it or pass it to scr_resource_data, which
// hands null through.
ResourceEntry* scr_arg_resource(ScriptCell** cursor, uint32_t mask) {
  ScriptCell* at = *cursor;
  return scr_symbol_entry(scr_arg_variable(cursor, mask), at);
}

void scr_store_resource(ScriptSymbol* sym, ResourceEntry* entry, const ScriptCell* at) {
  constexpr uint32_t HOLDS_OTHER =
      SCR_TYPE_TEXT | SCR_TYPE_OBJECT | SCR_TYPE_INT | SCR_TYPE_WIDGET | SCR_TYPE_NODE | SCR_TYPE_SHAPE;
  // One matching bit is enough to refuse. Overwriting such a name would make later commands read
  // an entry's address as an object, a text or a number.
  if (sym->type & HOLDS_OTHER) {
    scr_run_error(SCR_STOP_NO_OPERAND, at, "\"%s\" is no resource name; it cannot hold a resource", sym->name);
  }
  // Only an untyped name becomes a resource name; one declared with another permitted type, such
  // as a model, keeps that type.
  if (sym->type == 0) sym->type = SCR_TYPE_RESOURCE;
  sym->value = (intptr_t)entry;
  // When this symbol is set, it follows every store, so scripts can reach the newest resource
  // through it.
  if (g_sym_last_resource) g_sym_last_resource->value = (intptr_t)entry;
  // Needed after a name's type or value changes, as the declaration commands also do.
  scr_decoded_forget();
}

// Plain blocks are told apart by store class: SCR_GRAB_STORE_CLASS marks a grabbed picture and
// SCR_FONT_STORE_CLASS a built font. A new command that makes such blocks needs its class added
// here.
bool scr_resource_is(const ResourceEntry* e, ScrResourceUse use) {
  switch (use) {
    case SCR_USE_PALETTE: return e->type == RES_IFF_PALETTE || e->type == RES_PCX_PALETTE;
    case SCR_USE_COLOUR_MAP: return e->type == RES_TABLE_64K;
    case SCR_USE_PICTURE:
      return e->type == RES_IFF_PICTURE || e->type == RES_EMPTY_PICTURE || e->type == RES_PCX_PICTURE ||
             e->type == RES_SCREEN_PICTURE || (e->type == RES_BLOCK && e->store_class == SCR_GRAB_STORE_CLASS);
    case SCR_USE_FONT:
      return e->type == RES_FONT || e->type == RES_FONT_IMAGE ||
             (e->type == RES_BLOCK && e->store_class == SCR_FONT_STORE_CLASS);
    default: return e->type == RES_DATA_FILE;
  }
}

// A wrong kind is a run-time error, but null comes back for an empty name or for data that is not
// available, so each caller must test the result before use.
void* scr_resource_data(ResourceEntry* e, ScrResourceUse use, const ScriptCell* at) {
  if (!e) return nullptr;
  if (!scr_resource_is(e, use)) {
    scr_run_error(SCR_STOP_NO_OPERAND, at, "the resource \"%s\" is a %s, not %s", e->name, res_type_info(e->type)->kind,
                  use_what(use));
  }
  return res_get_data(e);
}

Widget* scr_symbol_widget(const ScriptSymbol* sym) {
  if (!sym || !sym->value) return nullptr;
  const Widget* w = reinterpret_cast<const Widget*>(sym->value);
  for (Widget& slot : g_widgets.slots) {
    // The value is only compared with the slot addresses and never followed, so a stale or foreign
    // pointer ends in null. A slot whose widget has been released is refused by its flag.
    if (&slot == w) return (slot.flags & WIDGET_IN_USE) ? &slot : nullptr;
  }
  return nullptr;
}

void scr_host_path(const char* name, char* out, size_t size, const ScriptCell* at) {
  if (!file_host_path(name, out, size)) {
    scr_run_error(SCR_STOP_NO_OPERAND, at, "the file name \"%s\" leaves the data and player folders or is too long",
                  name);
  }
}

int32_t scr_arg_int_in(ScriptCell** cursor, int32_t lo, int32_t hi, const char* what) {
  ScriptCell* at = *cursor;
  float f = scr_arg_number(cursor);
  int32_t n = scr_trunc(f);
  // The comparison f == f fails only for NaN, which would otherwise pass as whatever number
  // scr_trunc makes of it. Both bounds are inclusive and are tested after the fraction is dropped,
  // so -0.5 passes a lower bound of 0.
  if (!(f == f) || n < lo || n > hi) {
    scr_run_error(SCR_STOP_NO_OPERAND, at, "the %s %d lies outside %d..%d", what, (int)n, (int)lo, (int)hi);
  }
  return n;
}

void path_replace_text(char* path, const char* four) {
  if (!path || !four || strlen(four) < 4) return;
  int32_t n = (int32_t)strlen(path);
  // The match is case-sensitive and needs at least one character after it. "text\a" becomes
  // "lan1\a", but in "my\text" (7 characters) the search stops at index 2, before the match at 3.
  // The length of the path never changes.
  for (int32_t i = 0; i <= n - 5; i++) {
    if (memcmp(path + i, "text", 4) == 0) memcpy(path + i, four, 4);
  }
}

// Null stands both for a slot out of range and for one that is empty, so callers need a single
// test.
const char* scr_text_slot(int32_t slot) {
  return slot >= 0 && slot < SCR_TEXT_SLOTS ? g_scr_text_table[slot] : nullptr;
}

void scr_register_resource_commands() {
  scr_set_command(OP_LOAD_RESOURCE_LOGGED, cmd_load_resource);
  scr_set_command(OP_LOAD_RESOURCE, cmd_load_resource);
  // One handler serves the whole range and picks the action from x->ip->code, so the four codes
  // must stay consecutive.
  for (int32_t code = OP_RESOURCE_LOAD_DATA; code <= OP_RESOURCE_UNKEEP; code++) scr_set_command(code, cmd_resource_op);
  scr_set_command(OP_PRELOAD_TEXTURE, cmd_preload_texture);
  scr_set_command(OP_GRAB_PICTURE, cmd_grab_picture);
  scr_set_command(OP_SAVE_PICTURE, cmd_save_picture);
  scr_set_command(OP_LOAD_TEXT_SLOT, cmd_load_text_slot);
  scr_set_command(OP_RECOLOUR_FONT, cmd_recolour_font);
  scr_set_command(OP_BUILD_FONT, cmd_build_font);
  scr_set_command(OP_SAVE_FONT, cmd_save_font);
  scr_set_command(OP_TOGGLE_CONSOLE_LOG, cmd_toggle_console_log);
  scr_set_command(OP_SET_DIRECTORY, cmd_set_directory);
  scr_set_command(OP_SET_MOVIE_DIRECTORY, cmd_set_movie_directory);
  scr_set_command(OP_SET_VOICE_DIRECTORY, cmd_set_voice_directory);
  scr_set_command(OP_SETTING, cmd_setting);
  scr_set_command(OP_BIND_KEY, cmd_bind_key);
  scr_set_command(OP_SET_THRUST_KEYS, cmd_set_thrust_keys);
  for (int32_t code = OP_LANGUAGE_0; code <= OP_LANGUAGE_2; code++) scr_set_command(code, cmd_language);
  // Ties the emptying of level text slots to the script system's reset.
  scr_register_reset(reset_resources);
}

void scr_register_flow_commands() {
  // The interpreter is set up before any family enters its handlers.
  scr_interp_init();
  scr_register_resource_commands();
  scr_register_display_commands();
  scr_register_widget_commands();
  scr_register_screen_commands();
  scr_triggers_init();
  // The widgets find script names and status texts through the script system.
  g_ui_hooks.find_symbol = scr_symbol_data;
  // The wrapper is used because it takes the 16-bit slot number.
  g_ui_hooks.script_text = ui_text_slot;
}

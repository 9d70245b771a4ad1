// The script data model and the compiler. A script file is compiled, line by line, into
// a flat stream of cells in one token arena shared by every script; literals, symbol
// names and symbol data go to one data heap. A line marker follows the cells of every
// source line, so that any cell can be traced back to its file and line. Scripts
// compiled later follow earlier ones; the level's part is dropped by scr_reset, back to
// the mark taken at the end of start-up.
//
// Pointer-wide rule (kept by every record of the script system and by the records that
// take script values: symbol values, behaviour and goal arguments, controller slots,
// message payloads, tag values): a field that holds "a number or a pointer" is an
// intptr_t, so a pointer always fits; buffers are sized with sizeof, never by 32-bit
// byte counts. Numbers that are plain 32-bit values (integer variables, script floats)
// stay 32 bits wide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "script/keywords.h"

// Token codes written by the compiler. Keyword cells carry their keyword's code.
enum ScriptTokenCode : int32_t {
  TOK_LINE = 406,       // first cell of a line marker
  TOK_LINE_FILE = 407,  // second cell of a line marker
  TOK_END = 408,        // after the last line of a script
  TOK_SPENT = 469,      // a spent once-instruction: value = the line marker it continues at
  TOK_NEW_NAME = 492,   // value = ScriptSymbol* of a word seen for the first time
  TOK_NAME = 493,       // value = ScriptSymbol* of a known word (and of every label operand)
  TOK_LITERAL = 494,    // value = pointer into the heap: a 4-byte float or a NUL-terminated text
  TOK_COMMENT = 495,    // value = pointer to the comment cell's three bytes in the heap
};

// Kind of a literal, in the aux field of its cell.
enum ScriptLiteralKind : int32_t {
  SCR_LIT_NUMBER = 0,
  SCR_LIT_STRING = 1,
};

// One cell. aux is the literal kind of a TOK_LITERAL, the line index of a marker's first
// cell and the source index of its second cell, and 0 otherwise.
struct ScriptCell {
  int32_t code;
  int32_t aux;
  intptr_t value;
};
static_assert(sizeof(intptr_t) >= sizeof(void*), "the pointer-wide rule needs intptr_t to hold a pointer");

// A line marker is two cells written after the cells of every source line:
//   {TOK_LINE, line index in its file (from 0), file offset of the next line}
//   {TOK_LINE_FILE, source index, const char* file name}
// Each file starts with a marker of line index -1 and offset 0, so that the cells of its
// first line are also preceded by a marker of their own file.
constexpr int32_t SCR_MARKER_CELLS = 2;
inline int32_t scr_marker_line(const ScriptCell* m) { return m->aux; }
inline int32_t scr_marker_offset(const ScriptCell* m) { return (int32_t)m->value; }
inline const char* scr_marker_file(const ScriptCell* m) { return (const char*)m[1].value; }
inline int32_t scr_marker_source(const ScriptCell* m) { return m[1].aux; }
// The marker that ends the line holding the cell (the first marker at or after it), null
// when none follows before the end of the compiled cells.
const ScriptCell* scr_marker_after(const ScriptCell* cell);
// The marker before the cell (the nearest one strictly before it), null when none.
const ScriptCell* scr_marker_before(const ScriptCell* cell);

// ---- Arenas ----------------------------------------------------------------------------

constexpr int32_t SCR_TOKEN_CELLS = 24000;  // cells of the token stream
constexpr int32_t SCR_HEAP_BYTES = 56000;   // bytes of the data heap
constexpr int32_t SCR_LINE_SIZE = 512;      // a line holds at most 511 characters
constexpr int32_t SCR_STRING_MAX = 99;      // characters of a string joined from several words
constexpr int32_t SCR_INCLUDE_DEPTH_MAX = 8;
constexpr int32_t SCR_SOURCES_MAX = 64;  // script files compiled at the same time (start-up and level)
constexpr int32_t SCR_SOURCE_NAME_SIZE = 512;
constexpr int32_t SCR_BLOCKS = 4;  // presentation blocks of the compiled scripts

extern ScriptCell* g_scr_tokens_base;  // the token stream
extern ScriptCell* g_scr_tokens_end;
extern ScriptCell* g_scr_tokens_next;  // where the next cell goes
extern ScriptCell* g_scr_tokens_mark;  // the cursor at the end of start-up
extern uint8_t* g_scr_heap_base;       // the data heap
extern uint8_t* g_scr_heap_end;
extern uint8_t* g_scr_heap_next;
extern uint8_t* g_scr_heap_mark;
// True once a start-up has set its mark (scr_mark_builtins after compiling some cells):
// what is made from then on is a level's.
inline bool scr_start_up_marked() { return g_scr_tokens_mark && g_scr_tokens_mark != g_scr_tokens_base; }

// ---- Compiler state ----------------------------------------------------------------------

extern char g_scr_line[SCR_LINE_SIZE];        // the line being compiled
extern uint32_t g_scr_source_size;            // bytes of the file being compiled
extern uint32_t g_scr_source_offset;          // bytes of it read so far
extern const char* const g_scr_delimiters;    // characters between words
extern const char g_scr_string_separator;     // put between the words of a string
extern const uint8_t k_scr_comment_bytes[3];  // what a comment cell points at

// Presentation blocks recorded by the compiler: the cell of each block's start mark, of
// its resume mark and the cell after its end mark; the count of blocks compiled. The
// block chosen and requested by the presentation commands sit beside them.
extern ScriptCell* g_scr_block_starts[SCR_BLOCKS];
extern ScriptCell* g_scr_block_marks[SCR_BLOCKS];
extern ScriptCell* g_scr_block_resumes[SCR_BLOCKS];
extern int16_t g_scr_block_count;
extern int16_t g_scr_block_index;
extern uint8_t g_scr_block_request;

// Compiled script files, by source index (the aux of a marker's second cell). Each keeps
// what is needed to read one of its lines again for reports: a game file and the pack it
// came through, a host file (tools), or text in memory (which the caller keeps alive).
enum ScrSourceKind : uint8_t {
  SCR_SOURCE_GAME = 0,
  SCR_SOURCE_HOST = 1,
  SCR_SOURCE_MEMORY = 2,
};
struct ScrSource {
  char name[SCR_SOURCE_NAME_SIZE];  // the recorded path, shown in reports and markers
  const char* pack;                 // game files: the pack searched first (null: none)
  const char* text;                 // memory sources
  uint32_t size;                    // memory sources
  uint8_t kind;                     // ScrSourceKind
};
extern ScrSource g_scr_sources[SCR_SOURCES_MAX];
extern int32_t g_scr_source_count;

// ---- Diagnostics -------------------------------------------------------------------------

// One compile problem: file, 1-based line, the line's text (tabs as spaces) and message.
struct ScrDiag {
  const char* file;
  int32_t line;
  const char* text;
  const char* message;
  bool warning;
};
// Where compile problems go. Without a sink (the game) errors are fatal once the file is
// compiled, after every error of it has been collected into the report; warnings go to
// the game's log (the debugger output). With a sink (tools, tests) every problem goes to
// it and nothing ends.
typedef void (*ScrDiagSink)(void* context, const ScrDiag* diag);
extern ScrDiagSink g_scr_diag_sink;
extern void* g_scr_diag_context;
// With warnings set (the default), the compiler also reports what is legal but probably
// not meant (comments in the middle of a line, names that read as numbers, missing
// includes, operands that do not fit their command, words in a command's place that are
// no command). Clearing it hides the warnings only: errors are reported either way.
extern bool g_scr_warnings;

// Counts of the last load.
struct ScrCompileStats {
  int32_t errors;
  int32_t warnings;
  int32_t lines;  // source lines compiled, included files counted
  int32_t files;  // files compiled, the top file and its includes
};
extern ScrCompileStats g_scr_compile_stats;

// Reports a compile problem at the line that holds the cell (its file, line and text).
void scr_diag_at_cell(const ScriptCell* cell, bool warning, const char* message);
// The last load reported an error on that line (its source index and line index): its
// operands are not checked again.
bool scr_compile_line_failed(int32_t source, int32_t line_index);

// Formats "FILE:LINE: MESSAGE" and, when there is a text, a second line holding it.
void scr_format_report(char* out, size_t size, const char* file, int32_t line, const char* text, const char* message);
// Ends the process with the report (sys_fatal shows it and exits).
[[noreturn]] void scr_fatal(const char* report);
// Null in the game. The tests and the fuzz target put a catcher here that throws or
// aborts, so that a fatal report can be looked at; if it returns, sys_fatal follows.
extern void (*g_scr_fatal_catch)(const char* report);

// ---- Interfaces --------------------------------------------------------------------------

// Finds a game file (the lookup by extension), prints a status line, compiles it at the
// token cursor, appends {TOK_END, 0} and returns its first cell. Null when the file does
// not open. Clears g_scr_stop_code and g_scr_instr_count.
ScriptCell* scr_load(const char* name);
// The same for a file named by a host path (its includes are game files).
ScriptCell* scr_load_host(const char* host_path);
// The same for text in memory, under a name for the reports. The text must stay alive
// while its cells can run (reports read lines from it).
ScriptCell* scr_load_memory(const char* name, const char* text, uint32_t size);
// Compiles every line of an open stream whose size and name are set; includes recurse.
// False when the compile had to stop (a full arena or symbol table).
bool scr_compile_file(FILE* stream, int32_t source);
// Reads the next line into g_scr_line and counts its bytes into g_scr_source_offset;
// null when fewer than 2 bytes of the file remain or at its end. A line longer than 511
// characters stays one line: its first 511 characters are read and the rest passed over
// (the compiler reports it as too long).
char* scr_read_line(FILE* stream);
// Append one cell; false (nothing written) when the stream is full. One cell is always
// kept free for the TOK_END of the file being compiled.
bool scr_emit_code(int32_t code);
bool scr_emit(int32_t code, intptr_t value);
// Appends {code, heap cursor} and copies the bytes into the heap; false when either is full.
bool scr_emit_literal(int32_t code, const void* bytes, int32_t length, int32_t aux);
// Copies bytes into the heap at its cursor; null when they do not fit.
uint8_t* scr_heap_copy(const void* bytes, int32_t length, int32_t align);

// The run-time error report: names the file, line and text of the line that holds the
// cell, then ends the process. Called by the interpreter and its readers.
[[noreturn]] void scr_error_at_line(const char* message, const ScriptCell* cell);
// "FILE:LINE" of the source line that holds the cell, for run-time messages.
void scr_cell_location(const ScriptCell* cell, char* out, size_t size);
// The text of the source line now executing (at most 255 characters, tabs as spaces),
// empty when unknown; for the HUD's debug line.
void scr_current_source_line(char* buffer, size_t size);
// Reads line text of a source at a file offset (the start of a line), at most 255
// characters, tabs as spaces. False when the source cannot be read.
bool scr_source_line_text(int32_t source, int32_t offset, char* buffer, size_t size);

// The mark of the script state at the end of start-up, and the return to it at every
// level end (cells, heap, symbols, sources and the run-time state of the interpreter).
void scr_mark_builtins();
void scr_reset();
// Functions that reset the per-level values of command families; scr_reset runs them in
// the order registered. False when the table (16 entries) is full.
bool scr_register_reset(void (*fn)());
// Functions that let go of what the level's names hold (the symbols from
// g_scr_symbol_keep to the count): scr_reset runs them in the order registered, before
// it drops those names. False when the table (16 entries) is full.
bool scr_register_level_names_release(void (*fn)());

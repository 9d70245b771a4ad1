// Inspection of compiled scripts for the tools: the operand check that tells an author
// which commands do not get the operands their keyword's shape asks for, and the dump of
// the compiled cells beside their source lines.
#pragma once

#include <cstdint>
#include <cstdio>

#include "script/scr.h"

// Steps over one command's or condition's operands by its keyword's shape, from the cell
// after its code. Never steps over a line marker or the end. With problem non-null, the
// first operand that does not fit is described there (empty when all fit).
ScriptCell* scr_skip_operands(int32_t code, ScriptCell* cursor, char* problem, size_t problem_size);
// Checks every command of the cells from first up to end by its shape; each problem goes
// to the diagnostics sink as a warning naming the command's line. Returns the count.
int32_t scr_check_operands(ScriptCell* first, ScriptCell* end);
// Set by the script check tool: the operand check also warns at each line that uses a
// command the game has no implementation of yet (off in the game, whose log names such a
// command once when it runs).
extern bool g_scr_warn_unbuilt;
// Prints the cells from first up to end, each source line's text before its cells.
void scr_dump(FILE* out, const ScriptCell* first, const ScriptCell* end);

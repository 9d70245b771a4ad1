// The symbol table: built-ins, lookups, the start-up mark and the level reset, the
// resource-name drop, the declarations, and the keyword table behind the compiler.
#include <cstring>
#include <set>

#include "res/res.h"
#include "script/inspect.h"
#include "tests/script/script_fixture.h"

namespace {
using Symbols = ScriptTest;

// Slot order is part of what is fixed here: the lists below are compared by index with the name,
// type and value of each entry. The test needs the table as start-up leaves it, before a script
// has added names.
TEST_F(Symbols, TheFifteenBuiltInsComeFirstWithTheirTypesAndValues) {
  ASSERT_EQ(g_scr_symbol_count, 15);
  EXPECT_EQ(g_scr_symbol_keep, 15);
  const uint32_t types[15] = {SCR_TYPE_OBJECT, SCR_TYPE_NODE, SCR_TYPE_RESOURCE, SCR_TYPE_OBJECT, SCR_TYPE_INT,
                              SCR_TYPE_INT,    SCR_TYPE_INT,  SCR_TYPE_INT,      SCR_TYPE_INT,    SCR_TYPE_INT,
                              SCR_TYPE_INT,    SCR_TYPE_INT,  SCR_TYPE_OBJECT,   SCR_TYPE_OBJECT, SCR_TYPE_INT};
  // An integer name holds the address of an engine variable, so a script reads and writes that
  // variable directly. Slots 4 to 11 and 14 are the integer ones; the object, node and resource
  // names start with no value.
  const void* values[15] = {
      nullptr,         nullptr,      nullptr,           nullptr,          &g_mission_score, &g_script_countdown_seconds,
      &g_watched_hits, &g_scr_stage, &g_mission_clock,  &g_clock_stopped, &g_par_time,      &g_time_bonus_rate,
      nullptr,         nullptr,      &g_current_mission};
  for (int i = 0; i < 15; i++) {
    EXPECT_STREQ(g_scr_symbols[i].name, k_scr_builtin_names[i]);
    EXPECT_EQ(g_scr_symbols[i].type, types[i]) << i;
    EXPECT_EQ((const void*)g_scr_symbols[i].value, values[i]) << i;
    EXPECT_EQ(g_scr_symbols[i].length, SCR_SYMBOL_DATA_SIZE);
  }
  // These pointers are tied to slots 0 and 13, so a change in the order of the built-ins has to
  // carry them along.
  EXPECT_EQ(g_sym_last_object, &g_scr_symbols[0]);
  EXPECT_EQ(g_sym_player_b, &g_scr_symbols[13]);
  EXPECT_EQ(g_scr_stage, -1);
}

TEST_F(Symbols, NamesAreExactAndTheFirstOfTwoEqualNamesIsFound) {
  // Adding does not look for an equal name. The second call makes another entry, which the lookup
  // by name cannot reach because it returns the earlier one.
  ScriptSymbol* first = scr_add_symbol("Twice", "abcd", 4);
  ScriptSymbol* second = scr_add_symbol("Twice", nullptr, 4);
  EXPECT_NE(first, second);
  EXPECT_EQ(scr_find_symbol("Twice"), first);
  EXPECT_EQ(scr_find_symbol("twice"), nullptr);
  // Length 4 takes the four letters without the literal's NUL, hence memcmp and not a string
  // compare.
  EXPECT_EQ(memcmp(first->data, "abcd", 4), 0);
  EXPECT_EQ(first->name[6], 0);  // two NULs after the name
  EXPECT_EQ(scr_symbol_data("Twice"), first->data);
  EXPECT_EQ(scr_symbol_data("nobody"), nullptr);
  // A symbol of length 0 points at the heap cursor and reserves nothing.
  ScriptSymbol* empty = scr_add_symbol("empty", nullptr, 0);
  EXPECT_EQ(empty->value, (intptr_t)g_scr_heap_next);
  EXPECT_EQ((uintptr_t)empty->data % alignof(intptr_t), 0u);
}

// The mark is set between two compiles, which puts startup_value below it and level_value above
// it. The reset cuts the table back to the mark, so whether a name survives depends on when it was
// added.
TEST_F(Symbols, ResetDropsTheLevelsNamesAndClearsTheBuiltInObjects) {
  compile("declare_int startup_value\nyield\n", "startup.scr");
  scr_mark_builtins();
  compile("declare_int level_value\nyield\n", "m01.scr");
  int object;
  // Just the address matters: a non-null value that the reset has to clear. The built-in entries
  // themselves stay in place, so the g_sym pointers can still be used after the reset.
  g_sym_player->value = (intptr_t)&object;
  g_sym_last_resource->value = (intptr_t)&object;
  g_mission_score = 9;
  scr_reset();
  EXPECT_EQ(scr_find_symbol("level_value"), nullptr);
  EXPECT_NE(scr_find_symbol("startup_value"), nullptr);
  EXPECT_NE(scr_find_symbol("player"), nullptr);
  EXPECT_EQ(g_sym_player->value, 0);
  EXPECT_EQ(g_sym_last_resource->value, 0);
  EXPECT_EQ(g_mission_score, 0);
  // Depth -1 means that no call frame is in use; the first call makes it 0.
  EXPECT_EQ(g_scr_call_depth, -1);
  EXPECT_EQ(g_scr_absolute, 255);
  // The freed names are made again by the next level.
  compile("declare_int level_value\nyield\n", "m02.scr");
  EXPECT_NE(scr_find_symbol("level_value"), nullptr);
}

int s_family_resets;
void family_reset() { s_family_resets++; }

TEST_F(Symbols, ResetRunsTheRegisteredFamilyResetsAndTheHooks) {
  // Set here and not just at the definition, because the counter outlives the test and a repeated
  // run in one process would start from the old total.
  s_family_resets = 0;
  EXPECT_TRUE(scr_register_reset(family_reset));
  // A second registration of the same function reports success but adds nothing, which the count
  // of 1 after the reset shows.
  EXPECT_TRUE(scr_register_reset(family_reset));  // once only
  // A lambda without captures can still reach a static local. The separate assignment is needed
  // because a static is initialised once per process.
  static int stops;
  stops = 0;
  g_scr_hooks.dialogue_stop_all = [] { stops++; };
  scr_reset();
  EXPECT_EQ(s_family_resets, 1);
  EXPECT_EQ(stops, 1);
}

// Four resource names meet the drop. The one below the mark is spared, level_picture loses its
// data, widened is spared because its type has another bit beside the resource one, and
// declared_only has no entry assigned to it.
TEST_F(Symbols, TheLevelEndForgetsTheDataOfResourceNames) {
  static ResourceEntry level{}, startup{}, typed{};
  int data;
  for (ResourceEntry* e : {&level, &startup, &typed}) {
    e->data = &data;
    // A nonzero keep does not protect a level's entry: the drop sets it to 0 along with the data
    // pointer.
    e->keep = 255;
  }
  ScriptSymbol* s = scr_add_symbol("startup_font", nullptr, 8);
  s->type = SCR_TYPE_RESOURCE;
  s->value = (intptr_t)&startup;
  // With the built-ins in slots 0 to 14, startup_font is in slot 15 and the mark moves to 16, so
  // the names added from here on belong to the level.
  scr_mark_builtins();
  s = scr_add_symbol("level_picture", nullptr, 8);
  s->type = SCR_TYPE_RESOURCE;
  s->value = (intptr_t)&level;
  s = scr_add_symbol("widened", nullptr, 8);
  s->type = SCR_TYPE_RESOURCE | SCR_TYPE_INT;
  s->value = (intptr_t)&typed;
  scr_add_symbol("declared_only", nullptr, 8)->type = SCR_TYPE_RESOURCE;
  ASSERT_EQ(g_res_release_hooks.drop_symbols, scr_drop_resource_vars);
  g_res_release_hooks.drop_symbols();
  EXPECT_EQ(level.data, nullptr);
  EXPECT_EQ(level.keep, 0);
  EXPECT_NE(startup.data, nullptr);
  EXPECT_NE(typed.data, nullptr);
}

TEST_F(Symbols, TheSevenHundredAndFiftyFirstSymbolIsFatal) {
  char name[16];
  // Fills the free slots exactly: from a count of 15 the loop adds s15 to s749, 735 names, and
  // stops at 750 without an error. The next name is the first that cannot fit.
  while (g_scr_symbol_count < SCR_SYMBOLS_MAX) {
    snprintf(name, sizeof name, "s%d", (int)g_scr_symbol_count);
    scr_add_symbol(name, nullptr, 4);
  }
  std::string report = fatal_of([] { scr_add_symbol("one_more", nullptr, 4); });
  EXPECT_EQ(report, "scripts: the symbol table is full (750 names); \"one_more\" does not fit");
}

TEST_F(Symbols, ASecondInitIsFatal) {
  std::string report = fatal_of([] { scr_init(); });
  EXPECT_EQ(report, "scripts: the script system is initialised twice");
}

TEST_F(Symbols, DeclarationsTypeEveryNameOfTheirLine) {
  int object;
  // The first yield splits the script. run_now stops there, so the checks that follow see the
  // state before the two lines that declare ship again.
  ScriptCell* s = compile(
      "declare_object ship\ndeclare_resource pal fnt\ndeclare_int n\ndeclare_text title \"The Title\" sub \"x\"\n"
      "declare_widget w\ndeclare_other flag\ndeclare_map m\nyield\ndeclare_object ship\ndeclare_int ship\nyield\n");
  run_now(s);
  ScriptSymbol* ship = scr_find_symbol("ship");
  EXPECT_EQ(ship->type, (uint32_t)SCR_TYPE_OBJECT);
  EXPECT_EQ(ship->value, 0);
  // Holders of engine things hold nothing yet; integers keep their own bytes.
  EXPECT_EQ(scr_symbol_data("pal"), nullptr);
  EXPECT_EQ(scr_find_symbol("fnt")->type, (uint32_t)SCR_TYPE_RESOURCE);
  // An integer name points at its own data bytes, as a built-in integer points at an engine
  // variable, so a command can reach both through the value.
  EXPECT_EQ(scr_find_symbol("n")->value, (intptr_t)scr_find_symbol("n")->data);
  EXPECT_STREQ((const char*)scr_symbol_data("title"), "The Title");
  EXPECT_EQ(scr_find_symbol("sub")->type, (uint32_t)SCR_TYPE_TEXT);
  EXPECT_EQ(scr_find_symbol("w")->type, (uint32_t)SCR_TYPE_WIDGET);
  EXPECT_EQ(scr_find_symbol("flag")->type, (uint32_t)SCR_TYPE_OTHER);
  EXPECT_EQ(scr_find_symbol("m")->type, (uint32_t)SCR_TYPE_MAP);
  // Declaring an object again leaves it holding no object; as an integer it gets its bytes back.
  ship->value = (intptr_t)&object;
  // scr_run moves the pointer it is given, so it gets a copy. The first run starts over at the top
  // and stops at the first yield; the second goes on through the two lines for ship to the second
  // yield.
  ScriptCell* c = s;
  scr_run(&c, 0);
  scr_run(&c, 0);
  EXPECT_EQ(ship->type, (uint32_t)SCR_TYPE_INT);
  EXPECT_EQ(ship->value, (intptr_t)ship->data);
  // Only names can be declared.
  std::string report = fatal_of([&] { run_now(compile("declare_int a 5\n")); });
  EXPECT_EQ(report, "test.scr:1: declare_int: a name to declare expected, found the number 5\n    declare_int a 5");
}

TEST_F(Symbols, CopyObjectCopiesTheObjectReference) {
  int object;
  // Names outlive the script that declared them, which lets the second script use a and b without
  // declaring them. The destination is the first operand.
  run_now(compile("declare_object a b\nyield\n"));
  scr_find_symbol("b")->value = (intptr_t)&object;
  run_now(compile("copy_object a b\nyield\n"));
  EXPECT_EQ(scr_find_symbol("a")->value, (intptr_t)&object);
}

TEST(Keywords, TheTableHoldsEveryCommandConditionAndKeywordOnce) {
  ASSERT_TRUE(scr_keywords_init());
  std::set<std::string> names;
  std::set<int32_t> codes;
  int commands = 0, conditions = 0;
  for (int32_t i = 0; i < g_scr_keyword_count; i++) {
    const ScrKeyword& k = g_scr_keywords[i];
    EXPECT_TRUE(names.insert(k.name).second) << "text twice: " << k.name;
    EXPECT_TRUE(codes.insert(k.code).second) << "code twice: " << k.code;
    EXPECT_EQ(scr_find_keyword(k.name), k.code);
    // A comparison of addresses: the lookup by code has to lead back to this very row.
    EXPECT_EQ(scr_keyword_by_code(k.code), &k);
    if (k.kind == SCR_KW_COMMAND) {
      commands++;
      EXPECT_GE(k.code, SCR_CODE_FIRST_COMMAND);
      EXPECT_LE(k.code, SCR_CODE_LAST);
      EXPECT_NE(k.shape, nullptr) << k.name;
    }
    if (k.kind == SCR_KW_CONDITION) {
      conditions++;
      EXPECT_GE(k.code, COND_FIRST);
      EXPECT_LE(k.code, COND_LAST);
    }
    if (k.kind == SCR_KW_OPERAND && k.code != KW_NONE) {
      // A shape names the keywords it accepts by a range of codes, so an operand keyword outside
      // every range could not be used by any shape.
      EXPECT_NE(scr_keyword_range_of(k.code), nullptr) << k.name;
    }
  }
  EXPECT_EQ(commands, 263);  // with the line marker's handler, 264 codes that run
  EXPECT_EQ(conditions, COND_COUNT);
  // No operand keyword shares a code with a token the compiler writes.
  for (int32_t code : {TOK_LINE, TOK_LINE_FILE, TOK_END, TOK_SPENT, TOK_NEW_NAME, TOK_NAME, TOK_LITERAL, TOK_COMMENT}) {
    EXPECT_EQ(scr_keyword_by_code(code), nullptr) << code;
  }
  EXPECT_EQ(scr_find_keyword("Goto"), 0);
  EXPECT_EQ(scr_find_keyword("goto"), OP_GOTO);
}

TEST(Keywords, EveryCommandWithoutAHandlerYetStepsOverItsOperands) {
  scr_interp_init();
  for (int32_t i = 0; i < g_scr_keyword_count; i++) {
    const ScrKeyword& k = g_scr_keywords[i];
    if (k.kind != SCR_KW_COMMAND) continue;
    // A command must not be left with the filler handler. One that is still to be built has
    // scr_cmd_unavailable, which steps over its operands.
    EXPECT_NE(g_scr_commands[k.code], scr_cmd_empty) << k.name;
  }
  // The elements of a braced list in a range-for need one common type, hence the casts.
  for (int32_t code :
       {1, 20, 78, 183, 424, 467, 486, (int)TOK_NAME, (int)TOK_LITERAL, (int)TOK_COMMENT, (int)TOK_LINE_FILE}) {
    EXPECT_EQ(g_scr_commands[code], scr_cmd_empty) << code;
  }
}

// Sample operands for a parsed shape: one of each operand (a repeated one once, an
// optional one given); false for shapes that need more than a sample (conditions, labels
// and counters).
bool sample_operands(const ScrKeyword& k, std::string* out) {
  int32_t count = 0;
  const ScrOperand* ops = scr_keyword_operands(&k, &count);
  for (int32_t i = 0; i < count; i++) {
    const ScrOperand& op = ops[i];
    switch (op.kind) {
      case SCR_OPD_NUMBER:
      case SCR_OPD_OPT_NUMBER:
      case SCR_OPD_VALUE:
      case SCR_OPD_ANY: *out += " 1"; break;
      case SCR_OPD_NAME:
      case SCR_OPD_OPT_NAME: *out += " thing"; break;
      case SCR_OPD_TEXT: *out += " \"words\""; break;
      case SCR_OPD_KEYWORD:
      case SCR_OPD_OPT_KEYWORD: {
        const ScrKeyword* word = nullptr;
        // The range is tested first in the condition, so a null range ends the loop before it is
        // read through. A code without a keyword gives null and the search moves on; the first
        // code that has one wins.
        for (int32_t code = op.range ? op.range->first : 1; op.range && code <= op.range->last && !word; code++)
          word = scr_keyword_by_code(code);
        if (!word) return false;
        *out += std::string(" ") + word->name;
        break;
      }
      case SCR_OPD_REST: *out += " 1 thing \"words\""; break;
      case SCR_OPD_ZERO_LIST: *out += " thing other 0"; break;
      case SCR_OPD_ZERO_PAIRS: *out += " thing 1 other 2 0"; break;
      // The text may already hold some operands at this point, so the caller has to discard it
      // when the result is false.
      default: return false;
    }
  }
  return true;
}

// A command that is not built yet steps over exactly its operands: the walk from the
// command cell ends on the line marker, and the next line runs. The sample names are
// declared before the line, as a script's names usually are.
TEST_F(Symbols, EveryCommandNotBuiltYetStepsOverExactlyItsOperands) {
  scr_interp_init();
  int walked = 0;
  std::string sample;
  std::vector<const ScrKeyword*> not_built;
  for (int32_t i = 0; i < g_scr_keyword_count; i++)
    if (g_scr_keywords[i].kind == SCR_KW_COMMAND && g_scr_commands[g_scr_keywords[i].code] == scr_cmd_unavailable)
      not_built.push_back(&g_scr_keywords[i]);
  for (const ScrKeyword* kw : not_built) {
    const ScrKeyword& k = *kw;
    std::string line = k.name;
    if (!sample_operands(k, &line)) continue;
    SCOPED_TRACE(line);
    scr_reset();  // each line is a script of its own
    ScriptCell* first = compile("declare_int thing other\n" + line + "\n");
    if (!first) {
      // Reported without stopping, so the remaining commands are still walked after a line that
      // does not compile. A failed assertion further down ends the whole test.
      ADD_FAILURE() << (diags.empty() ? std::string("no cells") : diags.back().message);
      continue;
    }
    // The script opens with a line marker; the command follows the declaration's marker.
    ASSERT_EQ(first->code, TOK_LINE);
    // A line marker takes two cells, so this lands on the declaration. The scan then runs to the
    // marker of the sample's own line.
    first += 2;
    while (first->code != TOK_LINE) first++;
    first += 2;
    ASSERT_EQ(first->code, k.code);
    char problem[256] = "";
    // The walk starts at the cell after the command. Ending on a marker proves the count: a cell
    // too few would leave an operand there, and a cell too many would be past the marker.
    const ScriptCell* end = scr_skip_operands(k.code, first + 1, problem, sizeof problem);
    EXPECT_STREQ(problem, "");
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->code, TOK_LINE) << "stopped " << (end - first) << " cells after the command";
    // Keeps the first line with at least three operand cells. The difference includes the
    // command's own cell, so 4 is a command and three operands.
    if (sample.empty() && end - first > 3) sample = line;
    walked++;
  }
  // Stops the loop from passing with next to nothing walked, as it would if sample_operands
  // refused most shapes. The bound may have to come down as more commands get handlers.
  EXPECT_GT(walked, 100);
  // Run between two lines, the next line still runs.
  ASSERT_FALSE(sample.empty());
  scr_reset();
  run_now(compile("declare_int after thing other\n" + sample + "\nadd after 1\n"));
  EXPECT_EQ(var("after"), 1);
}
}  // namespace

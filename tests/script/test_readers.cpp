// The operand readers: what each takes, what it gives and which cells are fatal.
#include "tests/script/script_fixture.h"

namespace {
using Readers = ScriptTest;

// The cells of one line of operands, from the first operand on.
ScriptCell* operands(ScriptTest* t, const std::string& line) {
  ScriptCell* first = t->compile("declare_int seven zero\ndeclare_object ship\nyield " + line + "\n");
  t->run_now(first);  // the declarations, up to the yield
  // Walks the cells from the start to the yield; the cell after it is the first operand, or the
  // end-of-line marker when the line is empty.
  ScriptCell* c = first;
  while (c->code != OP_YIELD) c++;
  return c + 1;
}

// The name must already be known, as "seven" and "zero" are once operands() has run.
void set_int(const char* name, int32_t v) { scr_symbol_store_int(scr_find_symbol(name), v, nullptr); }

TEST_F(Readers, NumbersAndIntegersFromNamesAndLiterals) {
  ScriptCell* c = operands(this, "seven 2.75 -2.75 seven ship 2.75");
  // The value is set after the line was compiled, yet the reads below give 7: the cells refer to
  // the name and not to a value copied at compile time.
  set_int("seven", 7);
  EXPECT_EQ(scr_arg_number(&c), 7.0f);
  EXPECT_EQ(scr_arg_integer(&c), 2);
  // The fraction is cut towards zero, so -2.75 gives -2, where rounding down would give -3.
  EXPECT_EQ(scr_arg_integer(&c), -2);
  EXPECT_EQ(scr_arg_integer(&c), 7);
  EXPECT_EQ(scr_arg_integer(&c), 0);  // an object name holding no object
  EXPECT_EQ(scr_arg_opt_number(&c), 2.75f);
  EXPECT_EQ(c->code, TOK_LINE);
  // An optional reader at the end of the line gives 0 and does not move, so repeated calls cannot
  // run on into the next line.
  EXPECT_EQ(scr_arg_opt_number(&c), 0.0f);  // the marker stays
  EXPECT_EQ(c->code, TOK_LINE);
}

TEST_F(Readers, AnOptionalNumberLeavesAKeywordForTheNextReader) {
  ScriptCell* c = operands(this, "on \"text\" 5");
  // The 0 means that no number was found, and the cursor stays on the keyword. The next reader
  // then takes "on", whose result 0 is its place in the range, the first.
  EXPECT_EQ(scr_arg_opt_number(&c), 0.0f);
  EXPECT_EQ(scr_arg_opt_keyword(&c, KW_SWITCH_FIRST, KW_SWITCH_LAST), 0);
  EXPECT_EQ(scr_arg_opt_number(&c), 0.0f);  // a text is no number either
  EXPECT_STREQ(scr_arg_text(&c), "text");
  EXPECT_EQ(scr_arg_opt_number(&c), 5.0f);
}

TEST_F(Readers, ACounterCountsUpInTheHeapEachTimeItIsRead) {
  ScriptCell* c = operands(this, "0");
  for (float want : {0.0f, 1.0f, 2.0f}) {
    // Each round reads the same cell through a fresh copy of the cursor. The count must therefore
    // live in the cell itself, which gives 0, then 1, then 2.
    ScriptCell* at = c;
    EXPECT_EQ(scr_arg_counter(&at), want);
    EXPECT_EQ(at, c + 1);
  }
}

TEST_F(Readers, PairsCompareValuesAndKinds) {
  struct Case {
    const char* line;
    uint8_t equal;
    uint8_t greater;
  };
  // 0xFF stands for true and 0 for false. "ship 0" is neither equal nor greater although ship
  // holds no object, because the kinds differ; "2.9 2" is equal, because the fraction is dropped;
  // "-1 zero" is less, so both answers are 0.
  for (Case k : {Case{"zero 0", 0xFF, 0}, Case{"ship 0", 0, 0}, Case{"5 3", 0, 0xFF}, Case{"3 3", 0xFF, 0},
                 Case{"2.9 2", 0xFF, 0}, Case{"-1 zero", 0, 0}, Case{"ship ship", 0xFF, 0}}) {
    scr_reset();
    // Each reader consumes a whole pair, so the line holds the pair twice: the first copy is for
    // the equal test, the second for the greater test.
    ScriptCell* c = operands(this, std::string(k.line) + " " + k.line);
    EXPECT_EQ(scr_arg_pair(&c), k.equal) << k.line;
    EXPECT_EQ(scr_arg_pair_b(&c), k.greater) << k.line;
    EXPECT_EQ(c->code, TOK_LINE);
  }
}

TEST_F(Readers, KeywordsOfARangeAndTheirMasks) {
  ScriptCell* c = operands(this, "side_7 role_0 role_3 role_30 7");
  // The result is the keyword's place counted from the first of the range, so side_7 gives 7.
  EXPECT_EQ(scr_arg_keyword(&c, KW_SIDE_FIRST, KW_SIDE_LAST), 7);
  ScriptCell* at = c;
  // Each role sets the bit of its number, and reading stops at the 7, which is no keyword. The
  // copy of the cursor lets the same three roles be read again below.
  EXPECT_EQ(scr_arg_keyword_mask(&at, KW_ROLE_FIRST, KW_ROLE_LAST, false), (1u << 0) | (1u << 3) | (1u << 30));
  at = c;
  // With true as the last argument role_0 adds no bit, so bits 3 and 30 remain.
  EXPECT_EQ(scr_arg_keyword_mask(&at, KW_ROLE_FIRST, KW_ROLE_LAST, true), (1u << 3) | (1u << 30));
  // Here -1 says that there was no keyword, since 0 is a real answer for the first of the range.
  // The 7 is left for the number reader.
  EXPECT_EQ(scr_arg_opt_keyword(&at, KW_ROLE_FIRST, KW_ROLE_LAST), -1);
  EXPECT_EQ(scr_arg_number(&at), 7.0f);
  // A keyword just past the range is fatal.
  c = operands(this, "role_0");
  std::string report = fatal_of([&] { scr_arg_keyword(&c, KW_SIDE_FIRST, KW_SIDE_LAST); });
  // A resource kind that is none lists every kind.
  ScriptCell* kind = operands(this, "role_0");
  std::string kinds = fatal_of([&] { scr_arg_keyword(&kind, KW_RESOURCE_FIRST, KW_RESOURCE_LAST); });
  EXPECT_NE(kinds.find("a resource kind keyword (one of iff_palette, iff_picture, "), std::string::npos) << kinds;
  EXPECT_NE(kinds.find(", table64k, font, font_image, "), std::string::npos) << kinds;
  EXPECT_EQ(g_scr_stop_code, SCR_STOP_BAD_KEYWORD);
  EXPECT_NE(report.find("a side keyword (one of side_0, side_1, side_2, side_3, side_4, side_5, side_6, side_7) "
                        "expected, found the keyword \"role_0\""),
            std::string::npos)
      << report;
}

TEST_F(Readers, VariablesTakeTheirTypeAndWidenWithAWarning) {
  ScriptCell* c = operands(this, "fresh seven newship");
  ScriptSymbol* fresh = scr_arg_variable(&c, SCR_TYPE_INT);
  EXPECT_EQ(fresh->type, (uint32_t)SCR_TYPE_INT);
  // The value of an integer name is the address of its own data, where the number is kept.
  EXPECT_EQ(fresh->value, (intptr_t)fresh->data);
  // The warning is written to stderr while the operand is read, so the capture has to surround
  // just this one call.
  testing::internal::CaptureStderr();
  ScriptSymbol* seven = scr_arg_variable(&c, SCR_TYPE_WIDGET);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "test.scr:3: warning: the name \"seven\" is used as another type than it was given\n");
  // The types are bits: the new one is added and the integer bit stays, so the name counts as
  // both.
  EXPECT_EQ(seven->type, (uint32_t)(SCR_TYPE_INT | SCR_TYPE_WIDGET));
  // A name first met as an object holds no object (not the address of its own bytes).
  ScriptSymbol* ship = scr_arg_variable(&c, SCR_TYPE_OBJECT);
  EXPECT_EQ(ship->value, 0);
  EXPECT_EQ(scr_symbol_object(ship), nullptr);
}

TEST_F(Readers, ObjectsAreOnlyTheValuesOfObjectNames) {
  ScriptCell* c = operands(this, "ship seven ship");
  // A plain int serves as the object, because the checks below compare its address and never look
  // inside.
  int object;
  scr_find_symbol("ship")->value = (intptr_t)&object;
  EXPECT_EQ(scr_arg_object(&c), (WorldObject*)&object);
  // An integer name read as an object holds no object, whatever its value points at.
  EXPECT_EQ(scr_arg_object(&c), nullptr);
  EXPECT_EQ(scr_arg_opt_object(&c), (intptr_t)&object);
  // At the end of the line the optional reader gives null and leaves the marker in place.
  EXPECT_EQ(scr_arg_opt_data(&c), nullptr);
  EXPECT_EQ(c->code, TOK_LINE);
}

TEST_F(Readers, MandatoryReadersAtTheEndOfTheLineAreFatal) {
  struct Case {
    const char* what;
    // The lambdas drop the results, which lets readers with different return types share one
    // table.
    std::function<void(ScriptCell**)> read;
    int32_t stop;
    const char* message;
  };
  std::vector<Case> cases = {
      {"number", [](ScriptCell** c) { scr_arg_number(c); }, SCR_STOP_NO_OPERAND, "a number expected"},
      {"integer", [](ScriptCell** c) { scr_arg_integer(c); }, SCR_STOP_NO_OPERAND, "a number expected"},
      {"counter", [](ScriptCell** c) { scr_arg_counter(c); }, SCR_STOP_NO_OPERAND, "a counter"},
      {"variable", [](ScriptCell** c) { scr_arg_variable(c, 0); }, SCR_STOP_NO_OPERAND, "a name expected"},
      {"label", [](ScriptCell** c) { scr_arg_symbol_ref(c); }, SCR_STOP_NO_LABEL, "a label expected"},
      {"text", [](ScriptCell** c) { scr_arg_text(c); }, SCR_STOP_NO_OPERAND, "a text in quotes expected"},
      {"pair", [](ScriptCell** c) { scr_arg_pair(c); }, SCR_STOP_NO_OPERAND, "a name or a number expected"},
  };
  for (const Case& k : cases) {
    scr_reset();
    // With no operands the cursor starts on the end-of-line marker, so the first read of each
    // reader fails.
    ScriptCell* c = operands(this, "");
    std::string report = fatal_of([&] { k.read(&c); });
    // A missing label has a stop code of its own, SCR_STOP_NO_LABEL; the other readers share
    // SCR_STOP_NO_OPERAND.
    EXPECT_EQ(g_scr_stop_code, k.stop) << k.what;
    EXPECT_NE(report.find(std::string(k.message) + ""), std::string::npos) << k.what << ": " << report;
    EXPECT_NE(report.find("found the end of the line"), std::string::npos) << report;
    EXPECT_NE(report.find("test.scr:3:"), std::string::npos) << report;
  }
  // A raw text must be a quoted literal, a name is refused; a number where a text goes too.
  ScriptCell* c = operands(this, "seven 5");
  std::string report = fatal_of([&] { scr_arg_text(&c); });
  EXPECT_NE(report.find("a text in quotes expected, found the name \"seven\""), std::string::npos) << report;
  c = operands(this, "\"five\"");
  report = fatal_of([&] { scr_arg_number(&c); });
  EXPECT_NE(report.find("a number expected, found the text \"five\""), std::string::npos) << report;
}
}  // namespace

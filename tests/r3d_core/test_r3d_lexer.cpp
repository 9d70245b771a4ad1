// The lexer: stacked sources, token kinds and numbers, comments, strings (unterminated
// and too long), the signed-number and list readers with their recovery, tracing and
// positions.
#include <string>
#include <vector>

#include "tests/r3d_core/test_r3d_core_util.h"
#include "tests/support/support.h"

using r3d_test::R3dCoreTest;

namespace {

// Short texts and files are fed to a lexer, and its tokens are copied into kind-and-text pairs
// that can be compared and printed. The fixture makes a lexer with two keywords and collects its
// error messages with their positions. A test pushes a source and must advance once before it
// looks at a token or calls a reader; a reader starts at the current token and leaves the lexer on
// the one after what it took. The last test leaves the tokens aside and checks the file calls
// beneath the lexer.
struct Token {
  int32_t kind;
  std::string text;  // identifiers, strings; the number for integers; %g for reals
  bool operator==(const Token&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Token& t) { return os << "{" << t.kind << " " << t.text << "}"; }

// Copies the current token, since the next advance overwrites the lexer's fields. Punctuation and
// keywords get no text because their kind already identifies them.
Token current(const Lexer* lx) {
  switch (lx->token_kind) {
    case LEX_IDENT:
    case LEX_STRING: return {lx->token_kind, lx->text};
    // For an error the token value carries a pointer to the message, not a number.
    case LEX_ERROR: return {LEX_ERROR, r3d_tv_ptr<const char>(lx->token_value)};
    case LEX_INT: return {LEX_INT, std::to_string(lx->token_value)};
    case LEX_REAL: {
      char s[32];
      std::snprintf(s, sizeof s, "%g", double(r3d_lex_token_float(lx)));
      return {LEX_REAL, s};
    }
    default: return {lx->token_kind, ""};
  }
}

// Advances before the first copy, so a token that is already current is left out, as is the final
// LEX_END.
std::vector<Token> all_tokens(Lexer* lx) {
  std::vector<Token> out;
  for (r3d_lex_advance(lx); lx->token_kind != LEX_END; r3d_lex_advance(lx)) out.push_back(current(lx));
  return out;
}

class LexerTest : public R3dCoreTest {
 protected:
  Lexer* lx = nullptr;
  std::vector<std::string> errors;
  static void record_error(Lexer* lexer, const char* message) {
    char where[64];
    r3d_lex_position(lexer, where, sizeof where);
    static_cast<LexerTest*>(lexer_owner)->errors.push_back(std::string(where) + " " + message);
  }
  // The error callback is static and receives no user pointer, so it finds the running test
  // through this; SetUp sets it again for each test.
  static inline LexerTest* lexer_owner = nullptr;
  void SetUp() override {
    R3dCoreTest::SetUp();
    // The codes 200 and 201 come back as token kinds. The table is static because the tokens are
    // read after SetUp has returned.
    static const LexKeyword keywords[] = {{"model", 200}, {"end", 201}};
    lx = r3d_lex_allocate(keywords, 2);
    ASSERT_NE(lx, nullptr);
    lexer_owner = this;
    EXPECT_EQ(r3d_lex_error_set(lx, record_error), nullptr);
  }
  void TearDown() override {
    // Teardown reverses SetUp: the lexer is freed before the base fixture ends.
    r3d_lex_free(lx);
    R3dCoreTest::TearDown();
  }
  // The source name "text" is what positions show, as in "text(1)".
  void push(const char* text) { ASSERT_EQ(r3d_lex_push_string(lx, text, "text"), R3D_OK); }
};

TEST_F(LexerTest, TokenKindsAndNumbers) {
  // 0x1F is hexadecimal 31 and 017 is octal 15. There is no exponent form: 1e5 gives the single
  // integer 1, and e5 does not come back as an identifier. The \x1a byte yields no token and does
  // not end the source.
  push("model cube_2 \"a b\" 0x1F 017 1.5 1e5 42 , [ ] end\x1a _x");
  const std::vector<Token> want = {
      {200, ""},           {LEX_IDENT, "cube_2"},
      {LEX_STRING, "a b"}, {LEX_INT, "31"},
      {LEX_INT, "15"},     {LEX_REAL, "1.5"},
      {LEX_INT, "1"},      {LEX_INT, "42"},
      {',', ""},           {'[', ""},
      {']', ""},           {201, ""},
      {LEX_IDENT, "_x"},
  };
  EXPECT_EQ(all_tokens(lx), want);
  EXPECT_EQ(lx->token_kind, LEX_END);
  r3d_lex_advance(lx);
  EXPECT_EQ(lx->token_kind, LEX_END);
}

TEST_F(LexerTest, HighBytesAreErrorsAndDoNotEndTheSource) {
  // As a signed char \xff is -1, a common end-of-input value, so the c after it proves that
  // reading went on.
  push("a \x01 b \xff c");
  const std::vector<Token> want = {{LEX_IDENT, "a"},
                                   {LEX_ERROR, "unexpected character"},
                                   {LEX_IDENT, "b"},
                                   {LEX_ERROR, "unexpected character"},
                                   {LEX_IDENT, "c"}};
  EXPECT_EQ(all_tokens(lx), want);
}

TEST_F(LexerTest, CommentsRunToTheEndOfTheLine) {
  EXPECT_EQ(r3d_lex_comment_set(lx, '#'), 0);
  push("a # b c\nd");
  EXPECT_EQ(all_tokens(lx), (std::vector<Token>{{LEX_IDENT, "a"}, {LEX_IDENT, "d"}}));
  // The setter returns the previous comment character; 0 means none.
  EXPECT_EQ(r3d_lex_comment_set(lx, 0), '#');
}

TEST_F(LexerTest, UnterminatedStringEndsAtTheLineFeed) {
  push("\"open\nnext \"closed\"");
  r3d_lex_advance(lx);
  EXPECT_EQ(current(lx), (Token{LEX_ERROR, "unterminated string"}));
  r3d_lex_advance(lx);
  EXPECT_EQ(current(lx), (Token{LEX_IDENT, "next"}));
  char where[32];
  r3d_lex_position(lx, where, sizeof where);
  EXPECT_STREQ(where, "text(2)");
  r3d_lex_advance(lx);
  EXPECT_EQ(current(lx), (Token{LEX_STRING, "closed"}));
}

TEST_F(LexerTest, OverlongStringIsAnErrorAndReadingGoesOn) {
  // The overlong string is consumed up to its closing quote, so its tail does not turn into
  // tokens.
  const std::string text = "\"" + std::string(300, 's') + "\" after";
  push(text.c_str());
  r3d_lex_advance(lx);
  EXPECT_EQ(lx->token_kind, LEX_ERROR);
  r3d_lex_advance(lx);
  EXPECT_EQ(current(lx), (Token{LEX_IDENT, "after"}));
  const std::string ident(300, 'i');
  push(ident.c_str());
  r3d_lex_advance(lx);
  // An identifier is cut without an error: 255 characters are kept and the other 45 are dropped,
  // not returned as a second token.
  EXPECT_EQ(std::string(lx->text).size(), 255u);
  r3d_lex_advance(lx);
  EXPECT_EQ(lx->token_kind, LEX_END);
}

TEST_F(LexerTest, StringPushedIntoAFileIsReadFirst) {
  const std::string path = test_write_file("lexer/source.txt", "one two\nthree");
  ASSERT_EQ(r3d_lex_push_file(lx, path.c_str()), R3D_OK);
  r3d_lex_advance(lx);
  EXPECT_EQ(current(lx), (Token{LEX_IDENT, "one"}));
  // The push comes while "one" is current. The string is read to its end, then the file goes on at
  // "two".
  push("inserted [");
  std::vector<Token> rest = all_tokens(lx);
  const std::vector<Token> want = {{LEX_IDENT, "inserted"}, {'[', ""}, {LEX_IDENT, "two"}, {LEX_IDENT, "three"}};
  EXPECT_EQ(rest, want);
  EXPECT_EQ(r3d_lex_push_file(lx, "/no/such/file"), R3D_ERR_NOT_FOUND);
  // Nothing is left to pop: both sources were used up, and the failed push added none.
  EXPECT_EQ(r3d_lex_pop(lx), 0);
}

TEST_F(LexerTest, PoppingAFileSourceClosesTheFile) {
  const std::string path = test_write_file("lexer/pop.txt", "x");
  ASSERT_EQ(r3d_lex_push_file(lx, path.c_str()), R3D_OK);
  char where[64];
  r3d_lex_position(lx, where, sizeof where);
  EXPECT_EQ(std::string(where), path + "(1)");
  EXPECT_EQ(r3d_lex_pop(lx), 1);  // ASan / LSan would report the file record otherwise
  r3d_lex_position(lx, where, sizeof where);
  EXPECT_STREQ(where, "");
  EXPECT_THROW(r3d_lex_position(lx, where, 0), r3d_test::Fatal);
}

TEST_F(LexerTest, SignedNumberReaders) {
  push("- 2 +1.5 -0.5 7 x 3 - 4 2.5");
  // The comma operator loads the first token before the reader runs. The sign may stand apart from
  // its number; in 16.16 fixed point -2 is -2 * 65536 = -131072.
  EXPECT_EQ((r3d_lex_advance(lx), r3d_lex_read_fixed(lx)), -131072);
  EXPECT_EQ(r3d_lex_read_fixed(lx), 0x18000);
  EXPECT_EQ(r3d_lex_read_float(lx), -0.5f);
  EXPECT_EQ(r3d_lex_read_float(lx), 7.0f);
  EXPECT_EQ(r3d_lex_read_int(lx), 0);  // x: reported and passed over
  EXPECT_EQ(r3d_lex_read_int(lx), 3);
  EXPECT_EQ(r3d_lex_read_int(lx), -4);
  EXPECT_EQ(r3d_lex_read_int(lx), 0);  // a real is not an integer
  EXPECT_EQ(lx->token_kind, LEX_END);
  EXPECT_EQ(errors, (std::vector<std::string>{"text(1) integer expected", "text(1) integer expected"}));
}

TEST_F(LexerTest, BracketedListsAndTheirRecovery) {
  int32_t v[4] = {};
  push("[1, 2] [1, 2, 3, 4] 9 [5 6, 7] [[1,2],[3,4]] [[1],[2],[3]] end");
  r3d_lex_advance(lx);
  EXPECT_EQ(r3d_lex_read_fixed_vector(lx, v, 3), 2);
  EXPECT_EQ(v[0], 0x10000);
  EXPECT_EQ(v[1], 0x20000);
  // The third value already exceeds the maximum of 2, so the result is 3, not the list's full
  // length of 4.
  EXPECT_EQ(r3d_lex_read_fixed_vector(lx, v, 2), 3);  // more than max: skipped to its end
  EXPECT_EQ(current(lx), (Token{LEX_INT, "9"}));
  EXPECT_EQ(errors.size(), 1u);
  r3d_lex_advance(lx);
  float f[4] = {};
  EXPECT_EQ(r3d_lex_read_float_vector(lx, f, 4), 2);  // "6" is not a comma: skipped to ", 7"
  EXPECT_EQ(f[0], 5.0f);
  EXPECT_EQ(f[1], 7.0f);
  int32_t m[8] = {};
  // Two components per vector and room for four: the second vector starts at m[2].
  EXPECT_EQ(r3d_lex_read_fixed_vectors(lx, m, 2, 4), 2);
  EXPECT_EQ(m[2], 0x30000);
  EXPECT_EQ(m[3], 0x40000);
  float g[4] = {};
  EXPECT_EQ(r3d_lex_read_float_vectors(lx, g, 1, 2), 2);  // the third inner list is one too many:
  EXPECT_EQ(g[1], 2.0f);                                  // skipped to the first bracket after it
  EXPECT_EQ(lx->token_kind, ']');
  // The skip has passed the bracket that closes [3], so the current one closes the outer list, and
  // one advance reaches "end".
  r3d_lex_advance(lx);
  EXPECT_EQ(lx->token_kind, 201);
  EXPECT_EQ(errors.size(), 3u);
}

TEST_F(LexerTest, ExpectSkipsToTheToken) {
  push("a b ; c");
  r3d_lex_advance(lx);
  // One error covers the whole skip over a and b, and the ';' stays current.
  r3d_lex_expect(lx, ';');
  EXPECT_EQ(lx->token_kind, ';');
  EXPECT_EQ(errors, (std::vector<std::string>{"text(1) ';' expected"}));
  // A token that never comes uses up the source. The message spells code 200 as its keyword.
  r3d_lex_expect(lx, 200);
  EXPECT_EQ(lx->token_kind, LEX_END);
  EXPECT_EQ(errors.back(), "text(1) 'model' expected");
}

TEST_F(LexerTest, TraceDescribesEachToken) {
  std::vector<std::string> trace;
  r3d_lex_trace_set(
      lx, [](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); }, &trace);
  push("model x 12 2.5 \"s\" ; \x01");
  while ((r3d_lex_advance(lx), lx->token_kind != LEX_END)) {
  }
  const std::vector<std::string> want = {
      "<model>", "<IDENT: x>", "<INT: 12>", "<REAL: 2.5>", "<STRING: s>", "<;>", "<ERROR: unexpected character>",
      "<END>"};
  EXPECT_EQ(trace, want);
  r3d_lex_trace_set(lx, nullptr, nullptr);
  // Clearing the trace leaves the plain reader in the token hook.
  EXPECT_EQ(lx->next_token, r3d_lex_next);
}

// The file wrappers: write, read back with a sniff, and a missing hook entry reported.
TEST_F(LexerTest, FileWrappersGoThroughTheHookTable) {
  const std::string path = test_temp_dir() + "/wrapped.txt";
  R3dFile* out = r3d_fs_open_write(path.c_str(), 1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->mode, 1);
  EXPECT_EQ(out->kind, 1);
  EXPECT_EQ(r3d_fs_printf(out, "%s %d\n", "chunk", 18), 9);
  EXPECT_EQ(r3d_fs_putchar('!', out), '!');
  r3d_fs_close(out);

  int32_t kind = -1;
  // The callback sees the first 8 bytes, and its answer 5 ends up both in kind and in the file
  // record.
  R3dFile* in = r3d_fs_open_read(
      path.c_str(), 8,
      [](const uint8_t* bytes, size_t length) -> int32_t { return length == 8 && bytes[0] == 'c' ? 5 : 2; }, &kind);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(kind, 5);
  EXPECT_EQ(in->kind, 5);
  EXPECT_STREQ(in->name, path.c_str());
  char line[32];
  ASSERT_NE(r3d_fs_gets(line, sizeof line, in), nullptr);  // positioned at the start again
  EXPECT_STREQ(line, "chunk 18\n");
  EXPECT_EQ(r3d_fs_getchar(in), '!');
  EXPECT_EQ(r3d_fs_getchar(in), -1);
  EXPECT_NE(r3d_fs_eof(in), 0);
  r3d_fs_close(in);
  EXPECT_EQ(r3d_fs_open_read("/no/such/file", 0, nullptr, nullptr), nullptr);

  // A copy of the default table with one entry removed: pushing a file must report this as fatal.
  FilesystemOps broken = *r3d_fs_ops_default();
  broken.getchar = nullptr;
  r3d_fs_ops_set(&broken);
  EXPECT_THROW(r3d_lex_push_file(lx, path.c_str()), r3d_test::Fatal);
  // The broken table is a local, so it must not stay installed after the test.
  r3d_fs_ops_set(nullptr);
}

}  // namespace

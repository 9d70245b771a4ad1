// The 3D library's lexer: setup texts through the tag-value parser, and the lexer's
// readers over a string or a file source. The first byte chooses the reader.
#include <cstring>

#include "fuzz/fuzz_r3d_common.h"
#include "fuzz/fuzz_support.h"
#include "r3d/core/r3d_lexer.h"
#include "r3d/core/r3d_tags.h"

namespace {
const LexKeyword k_keywords[] = {{"on", 128}, {"off", 129}, {"vector", 130}};

void read_all(Lexer* lexer, uint8_t mode) {
  int32_t ints[16];
  float floats[16];
  r3d_lex_advance(lexer);
  while (lexer->token_kind != LEX_END) {
    const LexSource* source = lexer->sources;
    const int32_t line = source ? source->line : 0;
    const intptr_t value = lexer->token_value;
    const int32_t kind = lexer->token_kind;
    switch (mode % 8) {
      case 0: r3d_lex_read_fixed(lexer); break;
      case 1: r3d_lex_read_float(lexer); break;
      case 2: r3d_lex_read_int(lexer); break;
      case 3: r3d_lex_read_fixed_vector(lexer, ints, 16); break;
      case 4: r3d_lex_read_float_vector(lexer, floats, 16); break;
      case 5: r3d_lex_read_fixed_vectors(lexer, ints, 4, 4); break;
      case 6: r3d_lex_read_float_vectors(lexer, floats, 4, 4); break;
      default: r3d_lex_expect(lexer, '['); break;
    }
    char where[128];
    r3d_lex_position(lexer, where, sizeof where);
    // A reader that stood still on a token is moved on, so that every input ends.
    if (lexer->token_kind == kind && lexer->token_value == value && lexer->sources == source &&
        (!source || source->line == line))
      r3d_lex_advance(lexer);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_r3d_begin(false);
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const char* text = fuzz_text(data + 1, size - 1);
  TagValue pairs[32];
  r3d_tagval_parse(pairs, sizeof pairs, text);

  Lexer* lexer = r3d_lex_allocate(k_keywords, 3);
  if (!lexer) return 0;
  r3d_lex_comment_set(lexer, '#');
  if (mode & 8) {
    const char* path = fuzz_write_file("input.txt", data + 1, size - 1);
    r3d_lex_push_file(lexer, path);
  } else {
    r3d_lex_push_string(lexer, text, "fuzz");
  }
  read_all(lexer, mode);
  while (lexer->sources) r3d_lex_pop(lexer);
  r3d_lex_free(lexer);
  return 0;
}

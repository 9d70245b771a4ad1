// The game's start-up registration (flow/register.cpp) fills every entry of every table
// of calls upward, except the entries on the waiting list below, each named with what
// will fill it. The entries are read from the tables' headers, so a new entry is checked
// as soon as it is declared: fill it in the registration, or list it here.
//
// When your change fills an entry of the waiting list, remove it from the list in the
// same change; the list only shrinks.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ai/hooks.h"
#include "app/app.h"
#include "audio/movie.h"
#include "audio/sound.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "combat/hooks.h"
#include "display/display.h"
#include "flow/flow.h"
#include "flow/game.h"
#include "res/res.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "ui/widget.h"
#include "world/hooks.h"

namespace {

// An entry the registration does not fill yet: its table (the record's name), the entry
// (nested records and arrays as "screens.setups[3]"), and what will fill it.
struct Waiting {
  const char* table;
  const char* entry;
  const char* filled_by;
};

// Empty: every entry is filled. An entry declared before its provider is built goes here
// with what will fill it.
const std::vector<Waiting> k_waiting = {};

// A table: its record's name, the header that declares it, and its bytes.
struct Table {
  const char* record;
  const char* header;
  void* data;
  size_t size;
};

template <typename T>
Table table(const char* record, const char* header, T* data) {
  return Table{record, header, data, sizeof(T)};
}

std::vector<Table> tables() {
  return {
      table("AppServices", "app/app.h", &g_app_services),
      table("UiHooks", "ui/widget.h", &g_ui_hooks),
      table("DisplayHooks", "display/display.h", &g_display_hooks),
      table("SndWorldHooks", "audio/sound.h", &g_snd_world),
      table("MovieHooks", "audio/movie.h", &g_movie_hooks),
      table("ResReleaseHooks", "res/res.h", &g_res_release_hooks),
      table("ScrHooks", "script/hooks.h", &g_scr_hooks),
      table("WorldHooks", "world/hooks.h", &g_world_hooks),
      table("SceneHooks", "scene/scene.h", &g_scene_hooks),
      table("AiHooks", "ai/hooks.h", &g_ai_hooks),
      table("CombatHooks", "combat/hooks.h", &g_combat_hooks),
      table("HudHooks", "cockpit/hud.h", &g_hud_hooks),
      table("CockpitHooks", "cockpit/player.h", &g_cockpit_hooks),
  };
}

// Records nested in a table, and the headers that declare them.
const std::map<std::string, std::string> k_nested = {
    {"ScrWidgetRoutines", "script/hooks.h"},
    {"ScrRunHooks", "script/hooks.h"},
};
// The array bounds the tables use by name.
const std::map<std::string, int> k_bounds = {{"SHELL_SCREEN_COUNT", SHELL_SCREEN_COUNT}};

std::string read_source(const std::string& header) {
  std::ifstream in(std::string(SW_FIXTURES) + "/../../" + header);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The body of "struct record { ... };" of the header without its comments; empty when
// there is none.
std::string record_body(const std::string& header, const std::string& record) {
  std::string text = read_source(header);
  text = std::regex_replace(text, std::regex("//[^\n]*"), "");
  const std::string start = "struct " + record + " {";
  const size_t at = text.find(start);
  if (at == std::string::npos) return "";
  const size_t end = text.find("\n};", at);
  if (end == std::string::npos) return "";
  return text.substr(at + start.size(), end - at - start.size());
}

int bound(const std::string& word) {
  if (!word.empty() && isdigit(static_cast<unsigned char>(word[0]))) return std::stoi(word);
  const auto it = k_bounds.find(word);
  return it == k_bounds.end() ? -1 : it->second;
}

// The record's entries in memory order, one name per pointer-sized slot; false (with
// `error` set) when a declaration cannot be read.
bool read_entries(const std::string& header, const std::string& record, const std::string& prefix,
                  std::vector<std::string>* out, std::string* error) {
  const std::string body = record_body(header, record);
  if (body.empty()) {
    *error = "no record " + record + " in " + header;
    return false;
  }
  static const std::regex function_entry(R"(\(\s*\*\s*(\w+)\s*(?:\[\s*(\w+)\s*\])?\s*\))");
  static const std::regex plain_entry(R"(^\s*(?:const\s+)?(\w+)[\s\*]+(?:const\s+)?(\w+)\s*(?:\[\s*(\w+)\s*\])?\s*$)");
  std::stringstream declarations(body);
  std::string declaration;
  while (std::getline(declarations, declaration, ';')) {
    if (declaration.find_first_not_of(" \t\n") == std::string::npos) continue;
    std::smatch m;
    std::string name, count, type;
    if (std::regex_search(declaration, m, function_entry)) {
      name = m[1], count = m[2];
    } else if (std::regex_match(declaration, m, plain_entry)) {
      type = m[1], name = m[2], count = m[3];
    } else {
      *error = "cannot read the entry \"" + declaration + "\" of " + record + " in " + header;
      return false;
    }
    const int n = count.empty() ? 1 : bound(count);
    if (n < 0) {
      *error = "unknown array bound " + count + " in " + record;
      return false;
    }
    for (int i = 0; i < n; i++) {
      const std::string entry = prefix + name + (count.empty() ? "" : "[" + std::to_string(i) + "]");
      const auto nested = k_nested.find(type);
      if (nested != k_nested.end()) {
        if (!read_entries(nested->second, type, entry + ".", out, error)) return false;
      } else {
        out->push_back(entry);
      }
    }
  }
  return true;
}

bool waits(const std::string& record, const std::string& entry) {
  for (const Waiting& w : k_waiting)
    if (record == w.table && entry == w.entry) return true;
  return false;
}

TEST(Registration, EveryEntryIsFilledExceptTheWaitingList) {
  // Empty tables first, so that only the game's registration fills them; the scripts as
  // before start-up too (a test before this one may have left them set up), since their
  // set-up fills an entry.
  scr_shutdown();
  const std::vector<Table> all = tables();
  // The tables as the test found them come back at its end, with the scripts shut down
  // again: the suites after this one fill the entries they need and no others.
  std::vector<std::vector<uint8_t>> before;
  for (const Table& t : all)
    before.emplace_back(static_cast<const uint8_t*>(t.data), static_cast<const uint8_t*>(t.data) + t.size);
  struct Restore {
    const std::vector<Table>& all;
    const std::vector<std::vector<uint8_t>>& before;
    ~Restore() {
      scr_shutdown();
      for (size_t i = 0; i < all.size(); i++) memcpy(all[i].data, before[i].data(), all[i].size);
    }
  } restore{all, before};
  for (const Table& t : all) memset(t.data, 0, t.size);
  game_register_services();
  // Start-up then installs the script commands, which fill the script run's entries.
  scr_init();
  game_register_commands();

  std::set<std::string> known;
  for (const Table& t : all) {
    std::vector<std::string> entries;
    std::string error;
    ASSERT_TRUE(read_entries(t.header, t.record, "", &entries, &error)) << error;
    ASSERT_EQ(entries.size() * sizeof(void*), t.size)
        << t.record << " (" << t.header << "): the entries read from the header do not match its size";
    for (size_t i = 0; i < entries.size(); i++) {
      void* slot = nullptr;
      memcpy(&slot, static_cast<const char*>(t.data) + i * sizeof(void*), sizeof slot);
      const bool listed = waits(t.record, entries[i]);
      known.insert(std::string(t.record) + "." + entries[i]);
      if (!slot && !listed)
        ADD_FAILURE() << t.record << "." << entries[i] << " (" << t.header
                      << ") is not filled by the game's registration: fill it in flow/register.cpp, or add "
                         "{\""
                      << t.record << "\", \"" << entries[i]
                      << "\", \"what will fill it\"} to k_waiting in tests/flow/test_registration.cpp";
      if (slot && listed)
        ADD_FAILURE() << t.record << "." << entries[i]
                      << " is filled now: remove it from k_waiting in tests/flow/test_registration.cpp";
    }
  }
  for (const Waiting& w : k_waiting)
    EXPECT_TRUE(known.count(std::string(w.table) + "." + w.entry))
        << "k_waiting names " << w.table << "." << w.entry << ", which no table has";
}

}  // namespace

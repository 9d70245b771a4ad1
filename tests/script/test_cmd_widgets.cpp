// The widget and screen commands on small scripts: the head and its parent cell, the
// widgets of each command and where they go, the ship-system panel, the text box and its
// scrolling, and screens selected, set up and switched in script order.
#include <map>
#include <string>

#include "app/app.h"
#include "tests/script/cmd_fixture.h"

namespace {

// Runs short scripts through the commands and then checks the widgets, the screen lists and the
// interpreter's globals they leave behind. SetUp writes one font, one picture and one text, which
// the scripts load by file name, and clears the file-level state the tests share. fake_screens
// puts a small screen manager behind the hooks: it logs each select, setup and switch in s_log and
// keeps a widget list per name in s_screens. Tests without it point g_current_screen at a local
// screen and follow that screen's list. Widgets are looked up by their script names, so a script
// must make a widget before the checks ask for it.
std::string s_log;
// Adding a name to a map leaves the other entries where they are, so g_current_screen can point at
// one entry while further screens are selected. Clearing the map ends that.
std::map<std::string, UiScreen> s_screens;
// What the flight_screen_state hook answers. shake_and_reswitch picks its screen by it: 3 gives
// flight_weapons, 0 gives flight_full.
int16_t s_flight_state;

class Widgets : public CommandTest {
 public:
  void SetUp() override {
    CommandTest::SetUp();
    s_log.clear();
    s_screens.clear();
    s_flight_state = 0;
    // The text box's close delay is counted on this clock, so it has to start from a known 0.
    g_time_ticks = 0;
    write_font("f.fnt");
    write_picture("p.pcx");
    // The words start at offsets 0, 4, 8, 14, 19 and 24. The scrolling test depends on these
    // numbers, so a change of the text changes its expected values.
    put_text("t.txt", "one two three four five six");
  }
  // A screen manager that logs and keeps one widget list per name.
  void fake_screens() {
    g_scr_hooks.screen_select = [](const char* n) {
      s_log += std::string("select:") + n + " ";
      UiScreen& s = s_screens[n];
      // Selecting starts the screen afresh: a name selected a second time loses the list it had.
      s = UiScreen{};
      g_current_screen = &s;
    };
    g_scr_hooks.screen_run_setup = [](const char* n) { s_log += std::string("setup:") + n + " "; };
    g_scr_hooks.screen_switch = [](const char* n) {
      s_log += std::string("switch:") + n + " ";
      auto it = s_screens.find(n);
      // find, unlike [], adds no entry, so a switch to an unknown name is logged but leaves
      // g_current_screen as it was.
      if (it != s_screens.end()) g_current_screen = &it->second;
    };
    g_scr_hooks.screen_widgets = [](const char* n) -> UiScreen* {
      auto it = s_screens.find(n);
      return it == s_screens.end() ? nullptr : &it->second;
    };
    g_scr_hooks.flight_screen_state = [] { return s_flight_state; };
  }
  // Walks one flat list. Children and the parts of a panel stand in the same list as their
  // parents, so they are counted too.
  static int count(const UiScreen& s) {
    int n = 0;
    for (Widget* w = s.list; w; w = w->next) n++;
    return n;
  }
};

TEST_F(Widgets, TheHeadGivesAnchorNameAndParent) {
  // n is an integer on purpose: it stands in q's parent cell as a declared name that holds no
  // widget. p is made before c, because c's parent cell is read when its command runs.
  run("declare_widget p c q\ndeclare_int n\n"
      "widget_panel top_left p none 1 2 300 200\n"
      "widget_frame bottom_right c p 10 20 30 40 5\n"
      "widget_area centred q n 7 8 9 10\n"
      "set_help_text c 12\n"
      "yield\n");
  Widget* p = widget("p");
  Widget* c = widget("c");
  Widget* q = widget("q");
  ASSERT_TRUE(p && c && q);
  EXPECT_EQ(p->parent, nullptr) << "a keyword in the parent's place: no parent";
  EXPECT_EQ(p->anchor, ANCHOR_TOP_LEFT);
  EXPECT_EQ(p->x, 1);
  EXPECT_EQ(p->h, 200) << "the position is read from the cells after it";
  EXPECT_EQ(p->paint, ui_paint_panel);
  EXPECT_EQ(p->tick, ui_widget_default_tick);
  EXPECT_EQ(c->parent, p);
  EXPECT_EQ(c->anchor, ANCHOR_BOTTOM_RIGHT);
  EXPECT_EQ(c->paint, ui_paint_frame);
  EXPECT_EQ(c->hit_test, ui_hit_never);
  EXPECT_EQ(c->colour, 5);
  EXPECT_EQ(c->help_text, 12);
  EXPECT_EQ(q->parent, nullptr) << "a name that holds no widget: no parent";
  EXPECT_EQ(q->anchor, ANCHOR_CENTRE);
  EXPECT_EQ(q->paint, nullptr);
  EXPECT_TRUE(q->flags & WIDGET_AREA);
  // An integer's symbol value is the address of its own data. Storing a widget in the name would
  // have replaced that address.
  EXPECT_EQ(scr_find_symbol("n")->value, (intptr_t)scr_find_symbol("n")->data) << "the integer is untouched";
  // Faulty heads.
  struct Case {
    const char* line;
    const char* message;
  };
  // In order: the line ends before the parent cell, an integer stands where the new widget's name
  // belongs, "on" is no anchor, and a height of 40000 is refused rather than stored.
  for (const Case& k : {Case{"widget_panel top_left p", "parent widget"},
                        Case{"declare_int k\nwidget_panel top_left k none 1 2 3 4", "no widget name"},
                        Case{"widget_panel on p none 1 2 3 4", "widget anchor mode keyword"},
                        Case{"widget_panel top_left p none 1 2 3 40000", "lies outside"}}) {
    std::string report = fatal_of([&] { run(std::string(k.line) + "\nyield\n"); });
    EXPECT_NE(report.find(k.message), std::string::npos) << k.line << ": " << report;
  }
}

TEST_F(Widgets, TextWidgetsTakeTheFontSetBeforeThem) {
  // t1 is made before set_widget_font and keeps a null font; t2 comes after it and takes f. The
  // setting applies to widgets made later and does not reach back.
  run("declare_widget t1 t2 t3\ndeclare_resource f txt\n"
      "load_resource f \"f.fnt\" font\nload_resource txt \"t.txt\" data_file\n"
      "widget_text top_left t1 none \"Before\" 1 2 3 4\n"
      "set_widget_font f\n"
      "widget_text_centred top_left t2 none \"After\" 1 2 3 4\n"
      "widget_text_resource top_left t3 none txt 1 2 3 4\n"
      "yield\n");
  EXPECT_EQ(widget("t1")->font, nullptr);
  EXPECT_STREQ(static_cast<const char*>(widget("t1")->text), "Before");
  EXPECT_EQ(widget("t1")->paint, ui_paint_text);
  // The widget holds the resource's entry, not the font itself; ui_widget_font goes from the entry
  // to the loaded font.
  EXPECT_EQ(widget("t2")->font, entry("f"));
  EXPECT_EQ(widget("t2")->paint, ui_paint_text_centered);
  EXPECT_EQ(widget("t3")->text, entry("txt"));
  EXPECT_EQ(widget("t3")->paint, ui_paint_text_scroll);
  EXPECT_NE(ui_widget_font(widget("t2")), nullptr) << "the font cell reaches the loaded font";
  // txt was loaded as a data_file, so it is the kind of the resource that stops the command.
  std::string report = fatal_of([&] { run("set_widget_font txt\n"); });
  EXPECT_NE(report.find("no font"), std::string::npos) << report;
  // The current widget font is interpreter state: without this reset it would pass on to the
  // widgets of the next script.
  scr_reset();
  EXPECT_EQ(g_scr_widget_font, nullptr);
}

TEST_F(Widgets, PicturesViewsAndGauges) {
  // Static, because the hook and the view's user field keep the address of this pointer. The main
  // view stores that address although its line names cam, so it follows whatever camera the
  // pointer holds.
  static WorldObject* s_camera;
  g_scr_hooks.main_camera = &s_camera;
  g_scr_hooks.widgets.paint_3d_view = [](Widget*) {};
  UiScreen screen{};
  g_current_screen = &screen;
  run("declare_widget a v v2 pic two\ndeclare_resource p\ndeclare_object cam\n"
      "load_resource p \"p.pcx\" pcx_picture\n"
      "widget_panel top_left a none 0 0 10 10\n"
      "widget_main_view top_left v none cam 0 0 64 48\n"
      "widget_view top_left v2 none cam 1 1 2 2\n"
      "widget_picture top_left pic none p 5 6\n"
      "widget_two_pictures top_left two none p p 7 8\n"
      "yield\n");
  Widget* v = widget("v");
  EXPECT_EQ(screen.list, v) << "the main view heads its screen's list";
  EXPECT_EQ(screen.root, widget("a")) << "the first widget made stays the root";
  EXPECT_EQ(v->user, (intptr_t)&s_camera);
  EXPECT_TRUE(v->flags & WIDGET_VIEW);
  EXPECT_EQ(v->picture, g_back_buffer);
  EXPECT_EQ(v->paint, g_scr_hooks.widgets.paint_3d_view);
  EXPECT_EQ(widget("v2")->paint, ui_paint_nothing) << "no plain view painter yet";
  // v was made between these two, yet a is followed directly by v2: the main view went to the head
  // of the list, while the others are added at the end.
  EXPECT_EQ(widget("a")->next, widget("v2"));
  // A picture widget has its resource entry in the font field, so code that reads font must know
  // the widget's kind.
  EXPECT_EQ(widget("pic")->font, entry("p"));
  EXPECT_EQ(widget("pic")->paint, ui_paint_picture);
  Widget* two = widget("two");
  // The line's 7 and 8 are the position. The size of 8 by 6 comes from p.pcx.
  EXPECT_EQ(two->w, 8) << "sized from the picture";
  EXPECT_EQ(two->h, 6);
  EXPECT_EQ(two->picture_off, entry("p")->data);
  struct Style {
    const char* keyword;
    UiPaintFn paint;
  };
  for (const Style& s : {Style{"gauge_level", ui_paint_level_bar}, Style{"gauge_level_d", ui_paint_level_bar_d},
                         Style{"gauge_centred_b", ui_paint_centred_bar_b}, Style{"gauge_centred", ui_paint_centred_bar},
                         Style{"gauge_dial", ui_paint_gauge}, Style{"gauge_number", ui_paint_number}}) {
    // g is never declared; the command takes the new name itself. Each pass makes another widget
    // under it, so widget("g") is the one just made.
    run(std::string("widget_gauge ") + s.keyword + " top_left g none 1 2 3 4\nyield\n");
    EXPECT_EQ(widget("g")->paint, s.paint) << s.keyword;
    // Compares two truths: the dial must have ui_hit_never, and each of the other styles must not.
    EXPECT_EQ(widget("g")->hit_test == ui_hit_never, s.paint == ui_paint_gauge) << s.keyword;
  }
}

TEST_F(Widgets, TheScreenPanelTheBannerAndClosing) {
  UiScreen screen{};
  g_current_screen = &screen;
  // r gives no colour and r0 gives 0, which tells an absent operand from a real zero. r0 is made
  // last and takes the root over from r and first.
  run("widget_panel top_left first none 0 0 1 1\nwidget_screen_panel r\nwidget_screen_panel r0 0\n"
      "show_banner \"Hello\" 100\nclose_widget first 0\nyield\n");
  Widget* r = widget("r");
  EXPECT_EQ(r->colour, SCR_SCREEN_PANEL_COLOUR) << "no colour given";
  EXPECT_EQ(widget("r0")->colour, 0);
  EXPECT_EQ(screen.root, widget("r0")) << "the panel is the screen's root";
  EXPECT_EQ(g_ui_root, widget("r0"));
  EXPECT_EQ(r->w, RES_SCREEN_WIDTH) << "no display open: the game's screen size";
  // The banner is the last widget made, since close_widget makes none.
  EXPECT_STREQ(static_cast<const char*>(g_ui_last_widget->text), "Hello");
  // close_widget only leaves a message; the widget's tick finds it and answers 0.
  EXPECT_EQ(ui_widget_default_tick(widget("first")), 0) << "the close message is there";
}

TEST_F(Widgets, TheShipSystemPanel) {
  // Only its address matters: it stands for the system and must turn up in the user field of the
  // name and of all its parts.
  static int s_system;
  g_scr_hooks.shipsys_find = [](const char* name) -> void* {
    return std::string(name) == "Engines" ? &s_system : nullptr;
  };
  g_scr_hooks.shipsys_on = [](const void*) -> uint8_t { return 255; };
  g_scr_hooks.widgets.status_gauge[0] = [](Widget* w) { return ui_widget_default_tick(w); };
  g_scr_hooks.widgets.status_toggle = [](Widget*) {};
  UiScreen screen{};
  g_current_screen = &screen;
  run("declare_resource f\nload_resource f \"f.fnt\" font\nset_widget_font f\n"
      "widget_system_panel top_left sp none ignored \"Engines\" 100 200\nyield\n");
  Widget* main = widget("sp");
  ASSERT_NE(main, nullptr);
  // Seven parts and the name itself, all in the screen's one list.
  EXPECT_EQ(count(screen), 8) << "the name, the switch and six read-outs";
  EXPECT_EQ(main->x, 100);
  EXPECT_EQ(main->w, 90);
  EXPECT_STREQ(static_cast<const char*>(main->text), "Engines");
  EXPECT_EQ(main->user, (intptr_t)&s_system);
  EXPECT_EQ(main->tick, g_scr_hooks.widgets.status_gauge[0]);
  // The parts follow main in the list, yet the last widget is main, so what works on the last
  // widget reaches the name and not a read-out.
  EXPECT_EQ(g_ui_last_widget, main);
  // Offsets from the name widget. The switch stands just past the name's width of 90. Below are
  // three columns, each with a tall part and a low one under it: 14 + 45 = 59, and the low one
  // starts at 61.
  const int16_t rects[7][4] = {{91, 1, 12, 12},  {2, 14, 49, 45},  {2, 61, 49, 12}, {54, 14, 23, 45},
                               {54, 61, 23, 12}, {80, 14, 23, 45}, {80, 61, 23, 12}};
  int i = 0;
  // A wrong count above does not end the test, so the bound keeps the index inside rects.
  for (Widget* w = main->next; w && i < 7; w = w->next, i++) {
    EXPECT_EQ(w->anchor, ANCHOR_WIDGET) << i;
    EXPECT_EQ(w->anchor_widget, main) << i;
    EXPECT_EQ(w->user, (intptr_t)&s_system) << i;
    EXPECT_TRUE(w->flags & WIDGET_GATED) << i;
    // Each part holds the address of the same variable, so one change to it reaches all seven.
    EXPECT_EQ(w->gate, &g_sysview_visible) << i;
    EXPECT_EQ(w->x, rects[i][0]) << i;
    EXPECT_EQ(w->y, rects[i][1]) << i;
    EXPECT_EQ(w->w, rects[i][2]) << i;
    EXPECT_EQ(w->h, rects[i][3]) << i;
  }
  Widget* sw = main->next;
  EXPECT_EQ(sw->paint, ui_paint_checkbox);
  EXPECT_EQ(sw->state, 255) << "the system's on/off byte";
  EXPECT_EQ(sw->on_select, g_scr_hooks.widgets.status_toggle);
  EXPECT_EQ(sw->next->font, entry("f")) << "the bars take the font";
  int numbers = 0;
  // Starts behind the first bar and passes over whatever is not a number.
  for (Widget* w = sw->next->next; w; w = w->next) {
    if (w->paint != ui_paint_number) continue;
    numbers++;
    EXPECT_EQ(w->font, entry("f")) << "the numbers print in it";
  }
  EXPECT_EQ(numbers, 3);
}

TEST_F(Widgets, TheTextBoxScrollsByLinesToWordStarts) {
  UiScreen screen{};
  g_current_screen = &screen;
  run("declare_resource f txt\nload_resource f \"f.fnt\" font\nload_resource txt \"t.txt\" data_file\n"
      "set_widget_font f\nwidget_text_box top_left box none txt 10 10 40 60\nyield\n");
  Widget* box = widget("box");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->paint, ui_paint_text_scroll);
  EXPECT_EQ(count(screen), 5);
  Widget* strip = box->next;
  Widget* close = strip->next;
  Widget* up = close->next;
  Widget* down = up->next;
  for (Widget* w : {strip, close, up, down}) EXPECT_EQ(w->parent, box);
  EXPECT_EQ(strip->x, 40 - SCR_TEXT_BOX_STRIP);
  EXPECT_EQ(strip->h, 60);
  EXPECT_EQ(close->state, 255);
  EXPECT_EQ(up->y, 16);
  EXPECT_EQ(down->y, 60 - SCR_TEXT_BOX_DOWN_Y);
  EXPECT_EQ(down->w, 12);
  // Each character is 3 + 1 pixels wide: a press moves 10 characters, then back to the
  // start of the word.
  down->on_select(down);
  // maximum holds the offset of the first character shown. The box is 40 wide, which is 10
  // characters of 4 pixels. From 0 a press reaches 10, inside "three", and goes back to 8.
  EXPECT_EQ(box->maximum, 8.0f);  // "three"
  down->on_select(down);
  // 8 + 10 = 18 is the space after "four", so the start found is 14.
  EXPECT_EQ(box->maximum, 14.0f);  // "four"
  up->on_select(up);
  // 14 - 10 = 4 is already the start of a word and stays.
  EXPECT_EQ(box->maximum, 4.0f);  // "two"
  up->on_select(up);
  // 4 - 10 would be -6; the offset is held at 0.
  EXPECT_EQ(box->maximum, 0.0f);
  close->on_select(close);
  // The press clears the close box at once, but the box itself closes only when the delay has run,
  // here at exactly its last tick.
  EXPECT_EQ(close->state, 0);
  g_time_ticks = SCR_TEXT_BOX_CLOSE_DELAY;
  EXPECT_EQ(ui_widget_default_tick(box), 0) << "the close box closes the box";
}

TEST_F(Widgets, ScreensAreSelectedSetUpAndSwitchedInScriptOrder) {
  fake_screens();
  // Widgets go to the screen selected at that moment, so the clones of menu's b land in "other".
  // Cloning reads "menu" without selecting it, and the log shows no entry for it.
  run("select_screen \"menu\"\n"
      "widget_screen_panel root\n"
      "widget_panel top_left b none 1 1 5 5\n"
      "widget_frame top_left bc b 1 1 2 2\n"
      "run_screen_setup \"menu\"\n"
      "select_screen \"other\"\n"
      "widget_panel top_left c none 0 0 5 5\n"
      "run_screen_setup \"other\"\n"
      "clone_screen_widget \"menu\" d b\n"
      "clone_screen_widget \"menu\" e b 30 0\n"
      "switch_screen \"menu\"\n"
      "yield\n");
  EXPECT_EQ(s_log, "select:menu setup:menu select:other setup:other switch:menu ");
  EXPECT_EQ(count(s_screens["menu"]), 3);
  EXPECT_EQ(s_screens["menu"].root, widget("root"));
  EXPECT_EQ(count(s_screens["other"]), 5) << "c and two copies of b with its child";
  Widget* d = widget("d");
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d, widget("b"));
  EXPECT_EQ(d->x, 1) << "x and y 0 keep the copy's position";
  EXPECT_EQ(d->next->parent, d) << "the child is copied under the copy";
  EXPECT_EQ(widget("e")->x, 30);
  // b stands at y 1. With an x of 30 given, the 0 is taken as a real y; only 0 for both keeps the
  // old position.
  EXPECT_EQ(widget("e")->y, 0);
  EXPECT_EQ(g_current_screen, &s_screens["menu"]);
  s_log.clear();
  s_flight_state = 3;
  run("shake_and_reswitch 120\nyield\n");
  EXPECT_EQ(s_log, "switch:flight_weapons ");
  EXPECT_EQ(g_ui_jitter_ticks, 120);
  // The fake switch ignores a name it does not know, so the change to the default screen is not
  // its doing.
  EXPECT_EQ(g_current_screen, &g_default_screen) << "no such screen: the manager keeps a list";
  s_flight_state = 0;
  // A shake of 0 ticks still switches. The log was not cleared, so it shows both switches.
  run("shake_and_reswitch 0\nyield\n");
  EXPECT_EQ(s_log, "switch:flight_weapons switch:flight_full ");
  // This global outlives the test and would shake the screens of later ones.
  g_ui_jitter_ticks = 0;
}

}  // namespace

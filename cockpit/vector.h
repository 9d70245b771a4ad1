// The vector display: flat line schematics. A tree of nodes, each showing an outline map
// (an object seen from above, scene/lwo.h) at a position of its own in a palette colour,
// drawn with 2D lines into the current view's colour target over an optional grid of
// degree lines. The ship-systems screen draws the craft's schematic with it: each ship
// system has a node, and the selected node blinks and carries the system's name in the
// stroke font. The view (centre and span in map units) moves toward a target one step per
// paint; a fit request sets the target to a node's size. Also the numbering of an
// outline's connected pieces, which the outline reader calls.
//
// Map units: x grows to the right, y grows down the screen; a node's position is added to
// every point of its outline. After outline_centre the piece boxes stay where they were,
// so a box is in map units of the whole schematic (the centred points plus the position).
#pragma once

#include <cstdint>

struct OutlineMap;
struct ScriptSymbol;
struct ShipSystem;
struct Widget;

enum VectorNodeFlags : uint32_t {
  VEC_NODE_DRAWN = 0x2,     // the outline was drawn in the last paint (recomputed at every paint)
  VEC_NODE_SHOWN = 0x4,     // the node and its subtree take part in drawing
  VEC_NODE_ANCHOR = 0x8,    // shape is a widget placed at the node's screen point
  VEC_NODE_OUTLINE = 0x10,  // shape is an outline drawn as lines
  VEC_NODE_OWN_MAP = 0x20,  // shape is an outline map the node read itself and frees with it
                            // (the random rock's); any other map is the resource table's
  VEC_NODE_START_UP = 0x40  // made by the start-up: it stays for the run, wherever a level moves it
};

struct VectorNode {
  uint32_t flags;     // VectorNodeFlags
  VectorNode* child;  // first child
  VectorNode* next;   // next sibling
  uint16_t filter;    // drawn only when these share a bit with g_vec_filter
  int16_t colour;     // palette index of the outline; -1 marks a widget anchor
  void* shape;        // the OutlineMap of an outline node, the Widget of an anchor node
  float x, y;         // position in map units
  ShipSystem* item;   // the system the node stands for (its name labels the selected node); null: none
};

// The work tables hold this many points and provisional piece numbers: larger outlines
// are refused by the numbering and never drawn.
constexpr int32_t VEC_WORK_SIZE = 200;

constexpr int16_t VEC_COLOUR_ANCHOR = -1;
constexpr int16_t VEC_COLOUR_MODE_COLOUR = 24;  // every outline while g_vec_colour_mode is 1
constexpr int16_t VEC_BLINK_STEP = 8;           // the selected node is this much darker half the time
constexpr int32_t VEC_BLINK_PERIOD = 100;       // ticks
constexpr float VEC_PIECE_FACTOR = 1.0f;        // Kp: a piece's size on screen is s x max(w, h) x Kp
constexpr int16_t VEC_PIECE_MIN_PIXELS = 6;     // a piece larger than this shows its node
constexpr int16_t VEC_SKIP_COLOUR = 0;          // Ks: an outline of this colour draws no lines
constexpr float VEC_LABEL_LIFT = 2.0f;          // Kl: map units between the label and its piece's top
constexpr float VEC_LABEL_SIZE_MIN = 2.0f;      // Kt: below this scale the label is size 2 and unseen
constexpr float VEC_LABEL_FADE = -3.0f;         // Kc: the label reaches its colour at Kt - Kc
constexpr float VEC_LABEL_SIZE_MAX = 24.0f;     // Km: and grows no larger than this
constexpr float VEC_GRID_DEGREES = 1.0f;        // Kd: degrees per map unit
constexpr float VEC_GRID_FIRST = -180.0f;       // A
constexpr float VEC_GRID_LAST = 180.0f;         // B
constexpr float VEC_GRID_STEP = 30.0f;          // G
constexpr int16_t VEC_GRID_COLOUR = 24;
constexpr float VEC_DRIFT_RATE = 0.25f;          // the part of the way to the target the view goes each paint
constexpr float VEC_DRIFT_SNAP = 0.01f;          // closer than this, it stands on the target
constexpr float VEC_DEFAULT_SPAN = 300.0f;       // initial span and target span
extern const char* const k_vec_default_outline;  // the outline of the node that keeps the root from being empty

// ---- State ---------------------------------------------------------------------------------
extern VectorNode g_vec_root;                                    // its child list holds the top-level nodes
extern VectorNode* g_vec_selected;                               // blinks and carries the label
extern uint16_t g_vec_filter;                                    // filter mask of the current screen
extern int16_t g_vec_colour_mode;                                // 1: every outline in colour 24
extern float g_vec_view_x, g_vec_view_y, g_vec_view_span;        // the map point at the view's centre; map units across
extern float g_vec_target_x, g_vec_target_y, g_vec_target_span;  // where the view heads
extern uint8_t g_vec_fit_pending;                                // 255 while a fit request waits
extern float g_vec_fit_x, g_vec_fit_y, g_vec_fit_span;

// ---- Nodes ---------------------------------------------------------------------------------
// A node at (0, 0): an anchor for colour -1 (flags shown, drawn, anchor), else an
// outline (shown, drawn, outline). Filter and item 0. Null when the heap is out.
VectorNode* vec_node_new(void* shape, int16_t colour);
// The node a script's shape variable holds; null when it holds none (a shape variable
// not yet made holds its own data cell; a name that is an object or render node name as
// well holds that instead).
VectorNode* vec_symbol_shape(const ScriptSymbol* symbol);
// The node becomes the parent's first child (the parent is returned) or is linked after
// the last sibling of the first child (null is returned).
VectorNode* vec_node_append_child(VectorNode* parent, VectorNode* node);
// Links added after the last sibling of node; returns added.
VectorNode* vec_node_append(VectorNode* node, VectorNode* added);
// True when other is the node itself or lies in its subtree.
bool vec_node_holds(const VectorNode* node, const VectorNode* other);
// Unlinks the node from the subtree below parent (from its own parent's child list there,
// its subtree going with it); true when it was found there.
bool vec_node_unlink(VectorNode* parent, VectorNode* node);
// Unlinks the node from wherever it is linked: the tree, or the subtree of a shape a
// script name holds (one not attached); true when it was found.
bool vec_node_detach(VectorNode* node);
// The script name lets go of its shape (it holds no shape after it). The shape goes with
// its subtree (as vec_keep_top_level's do) unless something else holds it: the tree, or
// another name, holding it or a shape it lies under.
void vec_let_go(ScriptSymbol* name);
// Keeps the first n top-level nodes and frees the rest with their subtrees (the selection,
// the systems' nodes and the script names holding them among them are cleared).
// Whenever nodes go with a subtree, a start-up node in it that lies under a node of a
// level is taken out first and put at the top of the tree: it is never freed with it.
void vec_keep_top_level(int32_t n);
int32_t vec_top_level_count();
// The start-up's end: every node there is now, in the tree and held by a script name
// outside it (with their subtrees), is marked VEC_NODE_START_UP.
void vec_mark_start_up();
// A level's end: every node of the tree that is no start-up node goes with its subtree,
// and so does one under a start-up shape a script name holds outside the tree. The
// start-up nodes stay where the level left them, but one under a node that goes goes to
// the top of the tree.
void vec_drop_level_nodes();
// Frees every node, anywhere in the tree or held by a script name outside it, that shows
// the map (with its subtree; the selection, the systems' nodes and the names holding
// them among them are cleared): the map is about to be freed.
void vec_drop_outline(const OutlineMap* map);
// Moves the outline's points so that their mean is (0, 0) and adds the mean to the
// node's position; a map without points leaves the node as it is.
void outline_centre(VectorNode* node);
// Numbers the connected pieces of the map's edges and fills the piece boxes; the piece
// count (also stored in the map), or -1 when the map is larger than the work tables
// (more than 200 points or 200 provisional numbers: the map keeps no pieces). Points no
// edge touches keep the number -1 and widen no box.
int16_t outline_number_edges(OutlineMap* map);

// ---- The view ------------------------------------------------------------------------------
// A view centred on (node x + dx, node y + dy), twice the node's largest piece across,
// taken up by the next vec_drift_step.
void vec_fit_view(VectorNode* node, float dx, float dy);
void vec_drift_step();
// The area of the piece of the node's outline that contains (x, y) (the last in piece
// order), 0 when none does or the outline has no pieces.
float vec_piece_area_at(const VectorNode* node, float x, float y);

// ---- Drawing (into g_view_colour_target, origin at the view's centre; g_clip_rect) ------------
void vec_draw_degree_grid(float x, float y, float span);
// Draws the node, its later siblings and their subtrees; colour non-zero replaces every
// outline's colour. reserved is handed down unchanged.
void vec_draw_tree(VectorNode* node, float x, float y, float span, int32_t reserved, int16_t colour);
// The paint procedure of a vector-display widget.
void vec_paint(Widget* view);

// ---- Random scenes ---------------------------------------------------------------------------
// Drawn from a generator state of the display's own, so that the game's sequence is left alone.
void vec_scene_random_rock();
OutlineMap* rock_outline_random(int16_t n);  // n squares on a random walk; not numbered
void vec_drift_random();
float rand_unit();

// Fills the hooks of the modules below that the vector display serves (the outline
// reader's numbering, the ship systems' node colours, the scripts' letting go of a
// declared name's shape).
void vec_register_hooks();

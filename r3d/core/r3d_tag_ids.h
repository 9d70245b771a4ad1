// The predefined tags of the 3D library: their ids, names and value types. This one
// header is shared by the library and its driver modules (the renderer, geometry,
// primitive and output-device modules), so both sides name every tag the same way.
//
// A tag's full name is its base name followed by the suffix of its value type (below);
// R3D_TAG_* are the ids. Ids 1 to 458 are reserved for predefined tags; tags created at
// run time get ids from 459 on. Several tags stand only as values of other tags (for
// example R3D_TAG_OFF, or the camera kinds) and carry no value of their own.
#pragma once

#include <cstdint>

// Tag value types: the meaning of the value word of a (tag, value) pair. Values are
// pointer-wide; the pointed-to vectors and matrices hold 4-byte elements.
enum R3dTagType : uint32_t {
  R3D_TT_NONE = 1,  // the tag alone carries the information
  R3D_TT_BOOL = 2,
  R3D_TT_INT = 3,  // a pointer-wide integer
  R3D_TT_TAG = 4,  // a tag id
  R3D_TT_I8 = 5,
  R3D_TT_U8 = 6,
  R3D_TT_I16 = 7,
  R3D_TT_U16 = 8,
  R3D_TT_I32 = 9,
  R3D_TT_U32 = 10,
  R3D_TT_FIXED = 11,   // 16.16 fixed point
  R3D_TT_FLOAT = 12,   // the float's 32 bits
  R3D_TT_ANGLE = 13,   // unsigned 16-bit fraction of a turn
  R3D_TT_COLOUR = 14,  // 0x00RRGGBB
  R3D_TT_OBJECT = 15,  // a driver object
  R3D_TT_V2I = 16,
  R3D_TT_V3I = 17,
  R3D_TT_V4I = 18,  // pointer to 2, 3, 4 int32
  R3D_TT_V2X = 19,
  R3D_TT_V3X = 20,
  R3D_TT_V4X = 21,  // pointer to 2, 3, 4 fixed
  R3D_TT_V2F = 22,
  R3D_TT_V3F = 23,
  R3D_TT_V4F = 24,  // pointer to 2, 3, 4 floats
  R3D_TT_M23X = 25,
  R3D_TT_M34X = 26,
  R3D_TT_M44X = 27,  // pointer to 6, 12, 16 fixed
  R3D_TT_M23F = 28,
  R3D_TT_M34F = 29,
  R3D_TT_M44F = 30,     // pointer to 6, 12, 16 floats
  R3D_TT_TEXT = 31,     // pointer to text
  R3D_TT_CTEXT = 32,    // pointer to text (the second kind)
  R3D_TT_OBJLIST = 33,  // pointer to a zero-ended list of driver objects
  R3D_TT_TAGLIST = 34,  // pointer to a zero-ended list of tag ids
  R3D_TT_INTLIST = 35,  // pointer to a zero-ended list of integers
  R3D_TT_TAGVAL = 355,  // pointer to a nested tag-value list
};

// The suffix of each value type (string literals, so that names are put together at
// compile time). Every suffix starts with its only underscore, so no suffix is the tail
// of another.
#define R3D_SFX_NONE "_T"
#define R3D_SFX_BOOL "_B"
#define R3D_SFX_INT "_I"
#define R3D_SFX_TAG "_TAG"
#define R3D_SFX_I8 "_I8"
#define R3D_SFX_U8 "_U8"
#define R3D_SFX_I16 "_I16"
#define R3D_SFX_U16 "_U16"
#define R3D_SFX_I32 "_I32"
#define R3D_SFX_U32 "_U32"
#define R3D_SFX_FIXED "_X"
#define R3D_SFX_FLOAT "_F"
#define R3D_SFX_ANGLE "_A"
#define R3D_SFX_COLOUR "_RGB"
#define R3D_SFX_OBJECT "_O"
#define R3D_SFX_V2I "_V2I"
#define R3D_SFX_V3I "_V3I"
#define R3D_SFX_V4I "_V4I"
#define R3D_SFX_V2X "_V2X"
#define R3D_SFX_V3X "_V3X"
#define R3D_SFX_V4X "_V4X"
#define R3D_SFX_V2F "_V2F"
#define R3D_SFX_V3F "_V3F"
#define R3D_SFX_V4F "_V4F"
#define R3D_SFX_M23X "_M23X"
#define R3D_SFX_M34X "_M34X"
#define R3D_SFX_M44X "_M44X"
#define R3D_SFX_M23F "_M23F"
#define R3D_SFX_M34F "_M34F"
#define R3D_SFX_M44F "_M44F"
#define R3D_SFX_TEXT "_STR"
#define R3D_SFX_CTEXT "_CSTR"
#define R3D_SFX_OBJLIST "_OL"
#define R3D_SFX_TAGLIST "_TL"
#define R3D_SFX_INTLIST "_IL"
#define R3D_SFX_TAGVAL "_TV"
// A second suffix for booleans (the suffix table's 37th entry).
#define R3D_SFX_BOOL_LONG "_BOOL"

// The predefined tags: X(enum name, id, base name, value type).
#define R3D_PREDEFINED_TAGS(X)                                        \
  /* values that stand for "off", "on" and the like */                \
  X(OFF, 1, "OFF", NONE)                                              \
  X(COLOUR, 14, "COLOUR", COLOUR)                                     \
  /* object classes */                                                \
  X(CLASS_PIXEL_BUFFER, 15, "CLASS_PIXEL_BUFFER", NONE)               \
  X(CLASS_PALETTE, 16, "CLASS_PALETTE", NONE)                         \
  X(CLASS_DEVICE, 37, "CLASS_DEVICE", NONE)                           \
  X(CLASS_OUTPUT_SERVICE, 39, "CLASS_OUTPUT_SERVICE", NONE)           \
  X(CLASS_MEMORY_PIXEL_BUFFER, 40, "CLASS_MEMORY_PIXEL_BUFFER", NONE) \
  X(CLASS_RENDERER_SERVICE, 42, "CLASS_RENDERER_SERVICE", NONE)       \
  X(CLASS_RENDERER, 43, "CLASS_RENDERER", NONE)                       \
  X(SHADE_UNLIT, 46, "SHADE_UNLIT", NONE)                             \
  X(CLASS_GEOMETRY_SERVICE, 49, "CLASS_GEOMETRY_SERVICE", NONE)       \
  X(CLASS_PRIMITIVE_SERVICE, 50, "CLASS_PRIMITIVE_SERVICE", NONE)     \
  X(CLASS_AUX_SERVICE, 51, "CLASS_AUX_SERVICE", NONE)                 \
  X(CLASS_OUTPUT_LOOKUP, 52, "CLASS_OUTPUT_LOOKUP", NONE)             \
  /* pixel buffers and their requests */                              \
  X(PALETTE, 68, "PALETTE", OBJECT)                                   \
  X(WIDTH, 69, "WIDTH", U32)                                          \
  X(HEIGHT, 72, "HEIGHT", U32)                                        \
  X(PIXEL_TYPE, 75, "PIXEL_TYPE", U32)                                \
  X(PIXEL_BITS, 76, "PIXEL_BITS", U32)                                \
  X(PURPOSE_DEPTH, 84, "PURPOSE_DEPTH", NONE)                         \
  X(OUTPUT_SERVICE, 88, "OUTPUT_SERVICE", OBJECT)                     \
  X(RELATED_OBJECT, 95, "RELATED_OBJECT", OBJECT)                     \
  X(PURPOSE, 99, "PURPOSE", TAG)                                      \
  X(PURPOSE_AUX_A, 100, "PURPOSE_AUX_A", NONE)                        \
  X(PURPOSE_COLOUR, 101, "PURPOSE_COLOUR", NONE)                      \
  X(PURPOSE_AUX_D, 102, "PURPOSE_AUX_D", NONE)                        \
  X(SERVICE, 108, "SERVICE", OBJECT)                                  \
  X(KEEP_SOURCE, 109, "KEEP_SOURCE", BOOL)                            \
  X(PREPARE_STORE, 110, "PREPARE_STORE", BOOL)                        \
  X(PREPARE_DYNAMIC, 111, "PREPARE_DYNAMIC", BOOL)                    \
  X(DESTINATION, 114, "DESTINATION", OBJECT)                          \
  /* renderer state parts */                                          \
  X(PART_FACES, 116, "PART_FACES", NONE)                              \
  X(PART_LIGHTING, 117, "PART_LIGHTING", NONE)                        \
  X(PART_MATRICES, 118, "PART_MATRICES", NONE)                        \
  X(PART_CALLBACKS, 119, "PART_CALLBACKS", NONE)                      \
  X(PART_LIGHTS, 120, "PART_LIGHTS", NONE)                            \
  X(PART_CLIP_PLANES, 121, "PART_CLIP_PLANES", NONE)                  \
  X(PART_SCREEN_RECT, 122, "PART_SCREEN_RECT", NONE)                  \
  X(PART_SORT, 123, "PART_SORT", NONE)                                \
  X(PART_SURFACE, 124, "PART_SURFACE", NONE)                          \
  X(PART_OUTPUT, 125, "PART_OUTPUT", NONE)                            \
  /* surface (material flags as the renderer gets them) */            \
  X(SURFACE_SMOOTH, 126, "SURFACE_SMOOTH", BOOL)                      \
  X(SURFACE_FLAG_20, 127, "SURFACE_FLAG_20", BOOL)                    \
  X(SURFACE_FLAG_40, 128, "SURFACE_FLAG_40", BOOL)                    \
  X(SURFACE_FLAG_4000_B, 129, "SURFACE_FLAG_4000_B", BOOL)            \
  X(SURFACE_FLAG_4000_A, 130, "SURFACE_FLAG_4000_A", BOOL)            \
  X(TRANSLUCENT, 133, "TRANSLUCENT", BOOL)                            \
  X(TRANSPARENT, 134, "TRANSPARENT", BOOL)                            \
  X(SURFACE_ALT, 138, "SURFACE_ALT", NONE)                            \
  X(INDEX_BASE, 139, "INDEX_BASE", U8)                                \
  X(INDEX_RANGE, 140, "INDEX_RANGE", U8)                              \
  X(SURFACE_SWITCH_A, 141, "SURFACE_SWITCH_A", TAG)                   \
  X(SURFACE_SWITCH_B, 145, "SURFACE_SWITCH_B", TAG)                   \
  X(ON, 147, "ON", NONE)                                              \
  X(SURFACE_SWITCH_C, 148, "SURFACE_SWITCH_C", TAG)                   \
  X(FOG, 149, "FOG", TAG)                                             \
  X(FOG_C, 150, "FOG_C", I32)                                         \
  X(FOG_A, 151, "FOG_A", I32)                                         \
  X(FOG_B, 153, "FOG_B", I32)                                         \
  X(COLOUR_MAP, 165, "COLOUR_MAP", OBJECT)                            \
  X(SHADE_TABLE, 166, "SHADE_TABLE", OBJECT)                          \
  X(BLEND_TABLE, 167, "BLEND_TABLE", OBJECT)                          \
  X(SCREEN_DOOR, 168, "SCREEN_DOOR", OBJECT)                          \
  X(USE_SHADE_TABLE, 171, "USE_SHADE_TABLE", NONE)                    \
  X(MODE, 172, "MODE", TAG)                                           \
  X(CULL_BACK, 173, "CULL_BACK", NONE)                                \
  X(CULL_NONE, 174, "CULL_NONE", NONE)                                \
  /* lighting */                                                      \
  X(LIGHT_SWITCH, 175, "LIGHT_SWITCH", TAG)                           \
  X(LIGHT_SWITCH_ON, 176, "LIGHT_SWITCH_ON", NONE)                    \
  X(LIGHT_SWITCH_OFF, 177, "LIGHT_SWITCH_OFF", NONE)                  \
  X(LIGHTING, 178, "LIGHTING", BOOL)                                  \
  X(LIGHTING_FLAG_2000, 179, "LIGHTING_FLAG_2000", BOOL)              \
  X(SHADE_MODEL, 180, "SHADE_MODEL", TAG)                             \
  X(SPECULAR_MODEL, 182, "SPECULAR_MODEL", TAG)                       \
  X(SPECULAR_A, 183, "SPECULAR_A", NONE)                              \
  X(SPECULAR_B, 184, "SPECULAR_B", NONE)                              \
  X(SPECULAR_NONE, 185, "SPECULAR_NONE", NONE)                        \
  X(OPACITY, 191, "OPACITY", FLOAT)                                   \
  X(KA, 193, "KA", FLOAT)                                             \
  X(KD, 195, "KD", FLOAT)                                             \
  X(KS, 197, "KS", FLOAT)                                             \
  X(POWER, 199, "POWER", FLOAT)                                       \
  X(MAP_TRANSFORM, 200, "MAP_TRANSFORM", M23F)                        \
  /* lights, primitives and clip planes */                            \
  X(LIGHT_DIRECTIONAL, 208, "LIGHT_DIRECTIONAL", NONE)                \
  X(POINT, 209, "POINT", NONE)                                        \
  X(LIGHT_CONE, 210, "LIGHT_CONE", NONE)                              \
  X(LIGHT_POSITION, 211, "LIGHT_POSITION", V3F)                       \
  X(LIGHT_DIRECTION, 213, "LIGHT_DIRECTION", V3F)                     \
  X(CONE_OUTER_COS, 216, "CONE_OUTER_COS", FLOAT)                     \
  X(CONE_INNER_COS, 218, "CONE_INNER_COS", FLOAT)                     \
  X(ATTEN_LINEAR, 220, "ATTEN_LINEAR", FLOAT)                         \
  X(ATTEN_CONSTANT, 222, "ATTEN_CONSTANT", FLOAT)                     \
  X(ATTEN_QUADRATIC, 224, "ATTEN_QUADRATIC", FLOAT)                   \
  X(CLIP_ON, 225, "CLIP_ON", NONE)                                    \
  X(CLIP_PLANE, 226, "CLIP_PLANE", V4F)                               \
  X(RECT_MIN, 230, "RECT_MIN", V2F)                                   \
  X(RECT_MAX, 233, "RECT_MAX", V2F)                                   \
  /* matrices and views */                                            \
  X(MODEL_TO_VIEW, 234, "MODEL_TO_VIEW", M34F)                        \
  X(MATRIX_KIND, 236, "MATRIX_KIND", TAG)                             \
  X(MATRIX_RIGID, 237, "MATRIX_RIGID", NONE)                          \
  X(VIEW_TO_SCREEN, 238, "VIEW_TO_SCREEN", M44F)                      \
  X(CAMERA_KIND, 240, "CAMERA_KIND", TAG)                             \
  X(CAMERA_PERSPECTIVE, 241, "CAMERA_PERSPECTIVE", NONE)              \
  X(CAMERA_PARALLEL, 242, "CAMERA_PARALLEL", NONE)                    \
  X(ENVIRONMENT_MATRIX, 243, "ENVIRONMENT_MATRIX", M34F)              \
  X(ENVIRONMENT, 245, "ENVIRONMENT", TAG)                             \
  X(ENVIRONMENT_NONE, 246, "ENVIRONMENT_NONE", NONE)                  \
  X(COLOUR_BUFFER, 249, "COLOUR_BUFFER", OBJECT)                      \
  X(DEPTH_BUFFER, 250, "DEPTH_BUFFER", OBJECT)                        \
  X(BOUNDS_CALLBACK, 255, "BOUNDS_CALLBACK", BOOL)                    \
  X(SORT_BUCKETS, 258, "SORT_BUCKETS", INT)                           \
  X(SORT_VALUES, 259, "SORT_VALUES", V2F)                             \
  X(PRIM_CALLBACK, 260, "PRIM_CALLBACK", INT)                         \
  X(PRIM_NODE, 261, "PRIM_NODE", INT)                                 \
  X(PRIM_MODEL, 262, "PRIM_MODEL", INT)                               \
  X(PRIM_MATERIAL, 263, "PRIM_MATERIAL", INT)                         \
  X(EDGES, 266, "EDGES", NONE)                                        \
  X(FACES, 267, "FACES", NONE)                                        \
  X(ON_SCREEN, 276, "ON_SCREEN", NONE)                                \
  X(OFF_SCREEN, 277, "OFF_SCREEN", NONE)                              \
  X(PURPOSE_AUX_B, 278, "PURPOSE_AUX_B", NONE)                        \
  X(SURFACE_MODE, 289, "SURFACE_MODE", TAG)                           \
  X(SURFACE_SWITCH_D, 298, "SURFACE_SWITCH_D", TAG)                   \
  X(SURFACE_SELECT_A, 305, "SURFACE_SELECT_A", TAG)                   \
  X(SELECT_NONE, 307, "SELECT_NONE", NONE)                            \
  X(SELECT_FIRST, 308, "SELECT_FIRST", NONE)                          \
  X(SELECT_SECOND, 309, "SELECT_SECOND", NONE)                        \
  X(SURFACE_SELECT_B, 310, "SURFACE_SELECT_B", TAG)                   \
  X(PURPOSE_AUX_C, 379, "PURPOSE_AUX_C", NONE)                        \
  X(SURFACE_MODE_VALUE_ON, 381, "SURFACE_MODE_VALUE_ON", NONE)        \
  X(SURFACE_MODE_VALUE, 382, "SURFACE_MODE_VALUE", INT)               \
  X(FOG_TABLE, 394, "FOG_TABLE", OBJECT)                              \
  /* the output device's window */                                    \
  X(WINDOW, 405, "WINDOW", INT)                                       \
  X(WINDOW_ATTACH, 406, "WINDOW_ATTACH", BOOL)                        \
  /* configuration sources and keys */                                \
  X(CONFIG_PROFILE, 417, "CONFIG_PROFILE", NONE)                      \
  X(CONFIG_REGISTRY, 418, "CONFIG_REGISTRY", NONE)                    \
  X(STARTUP_VALUE, 419, "STARTUP_VALUE", TEXT)                        \
  X(DRIVER_LIST, 420, "DRIVER_LIST", TEXT)                            \
  X(DEFAULT_DEVICE, 421, "DEFAULT_DEVICE", TEXT)                      \
  X(DRIVER_ALTERNATIVES, 422, "DRIVER_ALTERNATIVES", TEXT)            \
  X(SURFACE_FLAG_200000, 439, "SURFACE_FLAG_200000", BOOL)

// The ids of the predefined tags.
enum R3dTagId : uint32_t {
#define R3D_TAG_ENUM(name, id, base, type) R3D_TAG_##name = id,
  R3D_PREDEFINED_TAGS(R3D_TAG_ENUM)
#undef R3D_TAG_ENUM
};

// The largest id reserved for predefined tags, and the first id of created tags.
constexpr uint32_t R3D_TAG_LAST_PREDEFINED = 458;
constexpr uint32_t R3D_TAG_FIRST_CREATED = 459;

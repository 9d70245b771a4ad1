// The ASCII mesh loader: meshes from a plain text file of keyword lines become Models.
// A line belongs to the first keyword of the table that starts it; the rest of the line
// follows the keyword. The lines that matter:
//
//   name: hull one                           the name of the meshes that follow
//   mesh: vertices 4 faces 2                 a new mesh with its counts
//   vertex 0: 1.0 -2 0.5 uv 0.25 0.75        vertex number, x y z, optional u v
//   face 0: 0 1 2 edges 1 1 0                face number, vertex numbers a b c, then
//                                            the visibility of edges a-b, b-c, c-a
//   smooth: 1, 3                             smoothing groups of the last face
//   material: hull paint                     material of the last face
//
// Comments (#, //) and the other keywords of the table are passed over. Vertex and face
// lines must come in order (a line whose number is not the next one is ignored) and
// within the mesh's counts. A mesh has the faces its face lines give (at most its count);
// vertices without a line stay at the origin. The models are neither prepared nor registered.
#pragma once

#include <cstdint>

#include "r3d/scene/r3d_model.h"

// One keyword of the table: its text, length and line code.
struct AsciiKeyword {
  const char* text;
  uint16_t length;
  uint16_t code;
};

// Line codes 2 to 7 (the others are passed over).
enum : uint16_t {
  R3D_ASCII_NAME = 2,
  R3D_ASCII_MESH = 3,
  R3D_ASCII_VERTEX = 4,
  R3D_ASCII_FACE = 5,
  R3D_ASCII_SMOOTHING = 6,
  R3D_ASCII_MATERIAL = 7,
};

constexpr int32_t R3D_ASCII_KEYWORD_COUNT = 15;
extern const AsciiKeyword g_r3d_ascii_keywords[R3D_ASCII_KEYWORD_COUNT];
// The longest line read (longer lines keep their first 511 characters), the longest name
// kept, and the name of meshes before any name line (a name starting with the digit 0
// gives an unnamed model).
constexpr int32_t R3D_ASCII_LINE_MAX = 511;
constexpr int32_t R3D_ASCII_NAME_MAX = 64;
extern const char g_r3d_ascii_initial_name[];

// Reads every mesh of the file into out (at most max, in file order); the number of
// models made. 0 when the file cannot be opened (with a warning naming it). A damaged
// file (a mesh line without its counts, counts above 65535, a face naming a vertex
// beyond the count, a coordinate that is not a finite number) is a fatal report naming
// the file and line; when the handler returns no model is kept.
int32_t r3d_ascii_mesh_load(const char* file_name, Model** out, int32_t max);

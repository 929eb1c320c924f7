// VertexProgramGlsl.h -- "!!VP1.0" vertex programs as GLSL ES 3.00 vertex
// shaders, from the parse of platform/gles/VertexProgramParser.h.
//
// The shader's interface:
//   layout(location = N) in vec4 qx_vN;   v[N], declared for the v[] it reads;
//                                         NV aliases the conventional ones:
//                                         0 position, 2 normal, 3 colour,
//                                         4 secondary colour, 5 fog coordinate,
//                                         8 + u texture coordinate u
//   uniform vec4 qx_c[96];                c[0..95], tracked rows included
//                                         (trackedMatrixRows gives them)
//   gl_Position                           o[HPOS]
//   out vec4 qx_col0, qx_col1;            o[COL0], o[COL1], clamped to [0, 1]
//                                         as the desktop clamps vertex colours
//   out vec4 qx_tex0 .. qx_tex3;          o[TEX0..3]
//   out float qx_fog;                     o[FOGC].x, as written (no abs)
//   out float qx_psiz;                    o[PSIZ].x
//   gl_PointSize                          o[PSIZ].x when the program writes it,
//                                         else 1 (the GL default size)
// Every output is written; one the program leaves alone is (0,0,0,1), its
// x for the scalars. The NV rules are kept: temporaries start at 0, ARL
// floors, a relative read c[A0.x + n] outside c[0..95] is (0,0,0,0), RCP
// keeps the sign and RSQ takes |x| (both exact at 1, +-3.4e38 for the
// infinities of a zero), LOG takes |x| and gives the exact exponent and
// mantissa (a zero or denormal gives (-3.4e38, 1, -3.4e38, 1)), EXP gives
// 2^floor, the fraction and 2^x, LIT clamps its exponent to
// +-(128 - 1/256) and takes 0^0 as 1, colours are clamped as on the desktop.
// Programs writing o[BFC0], o[BFC1] or o[TEX4..7] (no ES counterpart) are
// refused. Pure text work: no GL calls here.
#pragma once

#include <string>

namespace gles {

struct GlslVertexProgram {
    bool ok = false;
    std::string source; // the whole shader, "#version 300 es" first
    std::string error;  // one line when !ok, "vp1.0: line N: what"
    bool writesPointSize = false;
};

GlslVertexProgram translateVertexProgram(const std::string& vp10Text);

// What a tracked matrix range c[n..n+3] holds: the rows of the GL matrix
// through one of glTrackMatrixNV's transforms.
enum class TrackTransform { Identity, Inverse, Transpose, InverseTranspose };

// Rows 0..3 of `matrix` (16 floats, column-major as GL keeps them) under
// `transform`, into rows[4 * i .. 4 * i + 3] = c[n + i]. A singular matrix
// has no inverse: its inverse rows are zero.
void trackedMatrixRows(TrackTransform transform, const float matrix[16], float rows[16]);

} // namespace gles

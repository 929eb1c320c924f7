// VertexProgramTranslator.h -- turns "!!VP1.0" vertex-program texts into
// "!!ARBvp1.0" texts with the same results.
//
// The NV language keeps rules that ARB leaves open, and the translation
// spells them out: temporaries start at (0,0,0,0) and outputs at (0,0,0,1);
// a relative read c[A0.x + n] outside c[0..95] gives (0,0,0,0); c[i] is the
// ARB program environment parameter i, except where a matrix is tracked into
// c[n..n+3], which then reads the rows of that GL matrix; v[i] reads the
// conventional attribute NV aliases it with (v[3] the colour, v[8] texture
// coordinate 0, ...). Pure text work: no GL calls here.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/gles/VertexProgramParser.h"

#include <array>
#include <string>
#include <vector>

namespace platform {

constexpr int kVpConstantCount = kVpParameterCount;

// One tracked matrix range c[4g..4g+3]: what glTrackMatrixNV set for it.
struct TrackedMatrix {
    GLenum matrix = GL_NONE;          // GL_NONE, GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE,
                                      // GL_MODELVIEW_PROJECTION_NV
    GLenum transform = GL_IDENTITY_NV; // GL_IDENTITY_NV, GL_INVERSE_NV, GL_TRANSPOSE_NV,
                                       // GL_INVERSE_TRANSPOSE_NV
    int textureUnit = 0;              // for GL_TEXTURE: the unit active when tracked

    bool operator==(const TrackedMatrix& o) const
    {
        return matrix == o.matrix && (matrix == GL_NONE ||
                                      (transform == o.transform && textureUnit == o.textureUnit));
    }
    bool operator!=(const TrackedMatrix& o) const { return !(*this == o); }
};
using TrackingTable = std::array<TrackedMatrix, kVpConstantCount / 4>;

// A translated program: the ARB instructions of its body (the part that does
// not depend on matrix tracking) and the errors found, one line each.
struct VertexProgramText {
    std::string body;
    std::vector<std::string> errors;
    bool ok() const { return errors.empty(); }
};

// Parses and translates a "!!VP1.0" text (which must start with that
// header) of `size` bytes; stops at the first error.
VertexProgramText translateVertexProgram(const char* text, size_t size);

// The whole "!!ARBvp1.0" program for a body under the given tracking.
std::string assembleVertexProgram(const std::string& body, const TrackingTable& tracking);

} // namespace platform

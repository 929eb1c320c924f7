// VsTextEffect.cpp -- text edges and grid as display lists, weighted camera passes.
#include "scenes/VsTextEffect.h"

#include "model/MathHelpers.h"
#include "model/Model3ds.h"
#include "registry/DemoResources.h"
#include "swf/swfScript.h"
#include "render/PictureScale.h"

#include <GL/gl.h>
#include <lib3ds/file.h>
#include <lib3ds/matrix.h>
#include <lib3ds/mesh.h>
#include <lib3ds/vector.h>

#include <cmath>
#include <cstdio>

namespace {

// Compiles the edges of two meshes and a square grid into display lists once, then replays them
// each frame for up to four cameras. The constructor reads the geometry, and render() moves the
// model, steps the current bar's animation and draws one weighted pass per camera. The bars,
// weights and level come from outside through public members, and a null bar or weight is skipped.
// Both words and grid are drawn wide, then thin, at the same alpha.
const char* const kCameraNames[4] = {"Camera01", "Camera02", "Camera03", "Camera04"};

// Every triangle edge of the mesh, in the mesh's own coordinates (the object
// node puts them back in place when drawing). A missing or unusable mesh
// leaves the list empty.
void compileEdges(Lib3dsFile* file, const char* name, DisplayListHolder& list)
{
    Lib3dsMesh* mesh = file ? lib3ds_file_mesh_by_name(file, name) : nullptr;
    Lib3dsMatrix toMesh;
    bool usable = mesh != nullptr;
    if (usable) {
        // lib3ds keeps mesh points already placed by the mesh matrix, so its inverse takes them
        // back. Without this, the node transform in render() would place them twice.
        lib3ds_matrix_copy(toMesh, mesh->matrix);
        usable = lib3ds_matrix_inv(toMesh);
        if (!usable)
            std::printf("vstext: the matrix of %s cannot be inverted, left out\n", name);
    }
    list.beginCompile();
    glBegin(GL_LINES);
    for (Lib3dsDword f = 0; usable && f < mesh->faces; ++f) {
        const Lib3dsWord* corner = mesh->faceL[f].points;
        // A damaged face may index past the point list; it is dropped and the rest of the mesh
        // still compiles.
        if (corner[0] >= mesh->points || corner[1] >= mesh->points || corner[2] >= mesh->points)
            continue;
        Lib3dsVector p[3];
        for (int k = 0; k < 3; ++k)
            lib3ds_vector_transform(p[k], toMesh, mesh->pointL[corner[k]].pos);
        for (int k = 0; k < 3; ++k) {
            glVertex3fv(p[k]);
            glVertex3fv(p[(k + 1) % 3]);
        }
    }
    glEnd();
    list.endCompile();
}

} // namespace

int barAnimationFor(long double beats)
{
    static const int cycle[4] = {0, 1, 0, 2};
    const long long bar = static_cast<long long>(std::floor(beats / 4));
    // The extra + 4 keeps the index valid before beat 0: beat -1 is bar -1, which gives index 3
    // and animation 2, as beat 13 does.
    return cycle[((bar % 4) + 4) % 4];
}

double barFrame(long double beats)
{
    // Beat 5.5 is 1.5 beats into its bar, so frame 24; from beat 0 on, the result stays below 64.
    return static_cast<double>(std::fmod(beats, 4.0L) * 16);
}

VsTextEffect::VsTextEffect(DemoResources* owner) : resources(owner)
{
    Lib3dsFile* file = owner->load3ds("vs.3ds");
    for (int i = 1; i <= 2; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Text0%d", i);
        compileEdges(file, name, textLists[i - 1]);
    }
    // The lists hold their own copies of the vertices by now, so the file can go.
    if (file)
        lib3ds_file_free(file);

    // 17 lines each way, 31.25 apart, in the z = 0 plane the words stand on.
    gridList.beginCompile();
    glBegin(GL_LINES);
    for (int i = 0; i <= 16; ++i) {
        const float a = mapRange(float(i), 0, 16, -250, 250);
        glVertex3f(-250, a, 0);
        glVertex3f(250, a, 0);
    }
    for (int i = 0; i <= 16; ++i) {
        const float a = mapRange(float(i), 0, 16, -250, 250);
        glVertex3f(a, -250, 0);
        glVertex3f(a, 250, 0);
    }
    glEnd();
    gridList.endCompile();

    vsModel = std::make_unique<Model3ds>("vs.3ds", owner);
}

VsTextEffect::~VsTextEffect() = default;

int VsTextEffect::render(float x)
{
    // Wraps every 10 units of level: 12.5 gives 125, hence frame 25.
    vsModel->evaluate(std::fmod(level * 10, 100.0f));
    vsModel->farPlane = 1800;

    // Stepped before the weights are read below, so the passes use this frame's values.
    if (swfScript* bar = bars[barAnimationFor(x)])
        bar->update(barFrame(x));

    for (int n = 0; n < 4; ++n) {
        const float weight = weights[n] ? *weights[n] : 0;
        // Written as a negation so that a NaN weight is skipped too.
        if (!(weight > 0))
            continue;
        vsModel->applyCamera(kCameraNames[n], 640, 480);
        const float a = weight * 0.125f;
        for (int i = 1; i <= 2; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "Text0%d", i);
            // The push and pop keep each word's node transform away from the next word and the
            // grid.
            glPushMatrix();
            vsModel->applyObjectNode(name);
            render::setLineWidth(4);
            glColor4f(1, 1, 1, a);
            textLists[i - 1].draw();
            render::setLineWidth(1);
            glColor4f(1, 1, 1, a);
            textLists[i - 1].draw();
            glPopMatrix();
        }
        render::setLineWidth(4);
        glColor4f(1, 1, 1, a);
        gridList.draw();
        render::setLineWidth(1);
        glColor4f(1, 1, 1, a);
        gridList.draw();
    }
    return 0;
}

void VsTextEffect::warmUp() const
{
    for (float width : {4.0f, 1.0f}) {
        render::setLineWidth(width);
        glColor4f(1, 1, 1, 0.125f);
        for (const DisplayListHolder& text : textLists)
            text.draw();
        gridList.draw();
    }
}

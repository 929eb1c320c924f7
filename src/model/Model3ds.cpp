// Model3ds.cpp -- 3DS cameras and object nodes applied to the GL matrices.
//
// Relies on lib3ds for evaluation, node lookup (exact, case-sensitive names)
// and its camera matrix, and on the data store for loading.
#include "model/Model3ds.h"

#include "resources/DataStore.h"

#include <lib3ds/file.h>
#include <lib3ds/matrix.h>
#include <lib3ds/node.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstring>

namespace {

Lib3dsNode* findNode(Lib3dsFile* file, const char* name, Lib3dsNodeTypes type)
{
    if (!file || !name)
        return nullptr;
    return lib3ds_file_node_by_name(file, name, type);
}

Vec3 toVec3(const float* v)
{
    return {v[0], v[1], v[2]};
}

// Both matrices start fresh; the Z-up file turns into GL's Y-up first.
void loadProjectionAndTurn(float fov, int width, int height, float nearPlane, float farPlane)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fov, double(width) / double(height), nearPlane, farPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(-90, 1, 0, 0);
}

} // namespace

namespace {

// Whether some camera node has its target node: every scene holds its
// Model3ds for the views of its cameras.
bool hasAimedCamera(Lib3dsFile* file, Lib3dsNode* list)
{
    for (Lib3dsNode* n = list; n; n = n->next)
        if ((n->type == LIB3DS_CAMERA_NODE && lib3ds_file_node_by_name(file, n->name, LIB3DS_TARGET_NODE)) ||
            hasAimedCamera(file, n->childs))
            return true;
    return false;
}

} // namespace

Model3ds::Model3ds(const char* path, DataStore* resources)
{
    file = resources ? resources->load3ds(path) : nullptr;
    if (!file) {
        std::printf("file %s not properly loaded\n", path);
        return;
    }
    // A file that reads well but holds no camera gives the scene no view.
    if (!hasAimedCamera(file, file->nodes)) {
        std::printf("3ds: \"%s\" holds no camera with a target, the scene's views stay empty\n", path);
        resources->noteUnreadable(path);
    }
}

Model3ds::~Model3ds()
{
    if (file)
        lib3ds_file_free(file);
}

void Model3ds::evaluate(float frame)
{
    if (file)
        lib3ds_file_eval(file, frame);
}

void Model3ds::applyCamera(const char* name, int width, int height)
{
    Lib3dsNode* cam = findNode(file, name, LIB3DS_CAMERA_NODE);
    Lib3dsNode* tgt = findNode(file, name, LIB3DS_TARGET_NODE);
    if (!cam || !tgt)
        return;
    loadProjectionAndTurn(cam->data.camera.fov, width, height, nearPlane, farPlane);
    Lib3dsMatrix view;
    lib3ds_matrix_camera(view, cam->data.camera.pos, tgt->data.target.pos,
                         cam->data.camera.roll);
    glMultMatrixf(&view[0][0]);
}

void Model3ds::applyCameraWithUp(const char* name, int width, int height)
{
    Lib3dsNode* cam = findNode(file, name, LIB3DS_CAMERA_NODE);
    Lib3dsNode* tgt = findNode(file, name, LIB3DS_TARGET_NODE);
    if (!cam || !tgt)
        return;
    loadProjectionAndTurn(cam->data.camera.fov, width, height, nearPlane, farPlane);
    Vec3 p = toVec3(cam->data.camera.pos);
    Vec3 f = vecNormalize(vecSub(toVec3(tgt->data.target.pos), p));
    Vec3 s = vecNormalize(vecCross(up, f));
    Vec3 u = vecNormalize(vecCross(s, f));
    // Rows S, F, U: after the Z-up turn F is the eye's -Z, U its +Y.
    Mat4 m;
    m.m[0] = s.x;
    m.m[4] = s.y;
    m.m[8] = s.z;
    m.m[12] = -vecDot(s, p);
    m.m[1] = f.x;
    m.m[5] = f.y;
    m.m[9] = f.z;
    m.m[13] = -vecDot(f, p);
    m.m[2] = u.x;
    m.m[6] = u.y;
    m.m[10] = u.z;
    m.m[14] = -vecDot(u, p);
    m.m[3] = m.m[7] = m.m[11] = 0.0f;
    m.m[15] = 1.0f;
    glMultMatrixf(m.m);
}

Vec3 Model3ds::cameraPosition(const char* name)
{
    Lib3dsNode* cam = findNode(file, name, LIB3DS_CAMERA_NODE);
    return cam ? toVec3(cam->data.camera.pos) : Vec3{0, 0, 0};
}

Mat4 Model3ds::cameraMatrix(const char* name)
{
    Mat4 result{};
    result.m[15] = 1.0f;
    Lib3dsNode* cam = findNode(file, name, LIB3DS_CAMERA_NODE);
    Lib3dsNode* tgt = findNode(file, name, LIB3DS_TARGET_NODE);
    if (!cam || !tgt)
        return result;
    Lib3dsMatrix view;
    lib3ds_matrix_camera(view, cam->data.camera.pos, tgt->data.target.pos,
                         cam->data.camera.roll);
    std::memcpy(result.m, &view[0][0], sizeof result.m);
    return result;
}

void Model3ds::applyObjectNode(const char* name)
{
    Lib3dsNode* node = findNode(file, name, LIB3DS_OBJECT_NODE);
    if (!node)
        return;
    glMultMatrixf(&node->matrix[0][0]);
    const float* pivot = node->data.object.pivot;
    glTranslatef(-pivot[0], -pivot[1], -pivot[2]);
}

void drawOverlayQuad(int width, int height)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, 0, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(float(width), 0);
    glVertex2f(float(width), float(height));
    glVertex2f(0, float(height));
    glEnd();
}

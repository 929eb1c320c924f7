// Matrix and quaternion helpers, checked against what GL itself builds.
#include "model/Mat4.h"
#include "model/Quat.h"
#include "support/GlContext.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

using testsupport::GlTest;

namespace {

// Not symmetric, not orthogonal, every element distinct.
const Mat4 kSample = {{1, 2, 3, 0, -4, 5, 6, 0, 7, -8, 9, 0, 10, 11, -12, 1}};

// The query names its stack, so it works in whatever matrix mode is current. GL returns the
// elements column by column, which puts the translation in elements 12 to 14.
Mat4 modelview()
{
    Mat4 m;
    glGetFloatv(GL_MODELVIEW_MATRIX, m.m);
    return m;
}

void expectMatNear(const Mat4& got, const Mat4& expected, float tolerance, const char* what)
{
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(got.m[k], expected.m[k], tolerance) << what << ", element " << k;
}

// Half the angle goes into the sine and cosine, as a unit quaternion needs. Dividing by the length
// inside s lets callers pass axes such as (1, 2, 3) without normalizing them; the axis must not be
// zero.
Quat axisAngle(float x, float y, float z, float angle)
{
    float length = std::sqrt(x * x + y * y + z * z), s = std::sin(angle / 2) / length;
    return {x * s, y * s, z * s, std::cos(angle / 2)};
}

} // namespace

// GL takes degrees and the helpers take radians, hence the division by 57.29578: 37 degrees become
// about 0.6458.
TEST_F(GlTest, MatrixHelpersMatchTheGlMatrixStack)
{
    // Each helper against the same operation done on the model-view stack.
    struct Case {
        const char* what;
        // Lambdas without captures convert to plain function pointers, so both sides of a case
        // reach the sample matrix as a constant at namespace scope.
        void (*gl)();
        Mat4 (*ours)();
    } cases[] = {
        {"matPostRotateX", [] { glRotatef(37.0f, 1, 0, 0); },
         [] { Mat4 m = kSample; matPostRotateX(m, 37.0f / 57.29578f); return m; }},
        {"matPostRotateX negative", [] { glRotatef(-200.0f, 1, 0, 0); },
         [] { Mat4 m = kSample; matPostRotateX(m, -200.0f / 57.29578f); return m; }},
        {"matPostRotateY", [] { glRotatef(123.0f, 0, 1, 0); },
         [] { Mat4 m = kSample; matPostRotateY(m, 123.0f / 57.29578f); return m; }},
        {"matTranslate", [] { glTranslatef(2, -3, 0.5f); },
         [] { Mat4 m = kSample; matTranslate(m, 2, -3, 0.5f); return m; }},
        {"matMultiply", [] { glMultMatrixf(kSample.m); },
         [] { return matMultiply(kSample, kSample); }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh sample, so no case sees the one before. GL multiplies on
        // the right of the loaded matrix, which is the order the helpers must reproduce.
        glLoadMatrixf(kSample.m);
        c.gl();
        expectMatNear(c.ours(), modelview(), 1e-4f, c.what);
    }

    // A pre-rotation is the product with the rotation on the left.
    Mat4 pre = kSample;
    matPreRotateX(pre, 0.8f);
    // Loading the rotation first and multiplying by the sample gives rotation times sample, the
    // reverse of the order in the loop above.
    glLoadMatrixf(matRotationX(0.8f).m);
    glMultMatrixf(kSample.m);
    expectMatNear(pre, modelview(), 1e-4f, "matPreRotateX");
}

TEST(Mat4, MultiplyMayAliasEitherInput)
{
    Mat4 a = kSample, b = matRotationY(0.3f);
    Mat4 expected = matMultiply(a, b);
    // The result overwrites the operand it was computed from. The tolerance of 0 below asks for
    // the same values as the product stored elsewhere, so an element overwritten before its last
    // use would show.
    a = matMultiply(a, b);
    expectMatNear(a, expected, 0, "aliased left");
    Mat4 c = matRotationY(0.3f);
    c = matMultiply(kSample, c);
    expectMatNear(c, expected, 0, "aliased right");
}

TEST(Mat4, LookAtTakesItsTranslationFromTheTarget)
{
    // The eye gives only the direction. In the second case the axes are the world's own, and the
    // target (0, 0, -1) gives the translation (0, 0, 1); the eye's distance of 5 does not appear.
    struct Case {
        Vec3 from, to, up;
        Vec3 translation;
    } cases[] = {
        {{0, 0, 5}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}},
        {{0, 0, 5}, {0, 0, -1}, {0, 1, 0}, {0, 0, 1}},
        {{3, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Mat4 m = matLookAt(c.from, c.to, c.up);
        EXPECT_NEAR(m.m[12], c.translation.x, 1e-6);
        EXPECT_NEAR(m.m[13], c.translation.y, 1e-6);
        EXPECT_NEAR(m.m[14], c.translation.z, 1e-6);
        // Elements 3, 7, 11 and 15 are the bottom row in column order; 0, 0, 0, 1 keeps the matrix
        // affine.
        EXPECT_EQ(m.m[3], 0);
        EXPECT_EQ(m.m[7], 0);
        EXPECT_EQ(m.m[11], 0);
        EXPECT_EQ(m.m[15], 1);
    }
    Mat4 identityView = matLookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
    expectMatNear(identityView, matIdentity(), 0, "straight down -z");

    // Degenerate input: from == to and up parallel to the view keep zeros.
    Mat4 same = matLookAt({1, 1, 1}, {1, 1, 1}, {0, 1, 0});
    // These nine elements are the rotation part. With no direction to look in they must be exactly
    // 0, where dividing by the zero length would give NaN.
    for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        EXPECT_EQ(same.m[k], 0) << k;
}

TEST_F(GlTest, LookAtRotationIsGluLookAts)
{
    Vec3 from{4, -2, 7}, to{-1, 3, 0.5f}, up{0.2f, 1, 0.1f};
    gluLookAt(from.x, from.y, from.z, to.x, to.y, to.z, up.x, up.y, up.z);
    Mat4 glu = modelview();
    Mat4 ours = matLookAt(from, to, up);
    // Only the rotation part is compared, because gluLookAt's translation comes from the eye and
    // this one from the target.
    for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        EXPECT_NEAR(ours.m[k], glu.m[k], 1e-5) << k;
    // With the target at the origin, translating by -from gives the usual view.
    glLoadIdentity();
    gluLookAt(from.x, from.y, from.z, 0, 0, 0, up.x, up.y, up.z);
    Mat4 view = matLookAt(from, {0, 0, 0}, up);
    // A target at the origin leaves no translation of its own, so this makes the product rotation
    // times translation by -from, which is how gluLookAt composes its matrix.
    matTranslate(view, -from.x, -from.y, -from.z);
    expectMatNear(view, modelview(), 1e-4f, "translated by -from");
}

TEST(Quat, MatrixRoundTripsGiveBackTheQuaternion)
{
    // At a half turn w is 0 and the matrix is symmetric, so x, y and z cannot be recovered from
    // differences across the diagonal. The half turns about x, y and z each make another component
    // the largest, and 270 degrees gives a negative w.
    struct Case {
        const char* what;
        Quat q;
    } cases[] = {
        {"identity", {0, 0, 0, 1}},
        {"small turn", axisAngle(1, 2, 3, 0.1f)},
        {"90 about z", axisAngle(0, 0, 1, 1.570795f)},
        {"150 oblique", axisAngle(-1, 0.5f, 2, 2.61799f)},
        {"180 about x", {1, 0, 0, 0}},
        {"180 about y", {0, 1, 0, 0}},
        {"180 about z", {0, 0, 1, 0}},
        {"180 oblique", axisAngle(1, 1, 0, 3.1415927f)},
        {"179 oblique", axisAngle(0.3f, -0.4f, 0.5f, 3.12414f)},
        {"270 about x", axisAngle(1, 0, 0, 4.712385f)},
    };
    for (const Case& c : cases) {
        Quat back = matrixToQuat(quatToMatrix(c.q));
        // For unit quaternions of the same rotation the dot product is close to 1 or -1, and its
        // sign tells which was returned. If (1, 0, 0, 0) comes back as (-1, 0, 0, 0), the dot is
        // -1 and the flip makes them comparable.
        float dot = back.x * c.q.x + back.y * c.q.y + back.z * c.q.z + back.w * c.q.w;
        float sign = dot < 0 ? -1.0f : 1.0f; // q and -q are the same rotation
        EXPECT_NEAR(back.x * sign, c.q.x, 1e-5) << c.what;
        EXPECT_NEAR(back.y * sign, c.q.y, 1e-5) << c.what;
        EXPECT_NEAR(back.z * sign, c.q.z, 1e-5) << c.what;
        EXPECT_NEAR(back.w * sign, c.q.w, 1e-5) << c.what;
    }
}

TEST_F(GlTest, QuaternionMatrixIsGlRotate)
{
    // glRotatef normalizes its axis just as axisAngle does, so both can take the same unnormalized
    // one.
    glRotatef(70, 1, -2, 0.5f);
    expectMatNear(quatToMatrix(axisAngle(1, -2, 0.5f, 70 / 57.29578f)), modelview(), 1e-5f,
                  "70 degrees oblique");
}

// Equal and opposite ends both make the sine of the angle between them 0, and the usual slerp
// weights divide by that sine, so these cases need results of their own. Equal ends give the same
// quaternion even for t = 2.
TEST(Quat, SlerpEndsMidpointsAndSpecialBranches)
{
    Quat a = axisAngle(0, 0, 1, 0), b = axisAngle(0, 0, 1, 1.570795f);
    struct Case {
        const char* what;
        Quat got, expected;
    } cases[] = {
        {"t = 0", quatSlerp(a, b, 0), a},
        {"t = 1", quatSlerp(a, b, 1), b},
        {"midpoint", quatSlerp(a, b, 0.5f), axisAngle(0, 0, 1, 0.7853975f)},
        {"same q", quatSlerp(b, b, 0.37f), b},
        {"same q, t > 1", quatSlerp(b, b, 2.0f), b},
        // Opposite quaternions turn through (-y, x, -w, z) of the first.
        {"opposite, t = 1", quatSlerp({0, 0, 0, 1}, {0, 0, 0, -1}, 1), {0, 0, -1, 0}},
        {"opposite, t = 0.5", quatSlerp({0, 0, 0, 1}, {0, 0, 0, -1}, 0.5f),
         {0, 0, -0.70710677f, 0.70710677f}},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.got.x, c.expected.x, 1e-6) << c.what;
        EXPECT_NEAR(c.got.y, c.expected.y, 1e-6) << c.what;
        EXPECT_NEAR(c.got.z, c.expected.z, 1e-6) << c.what;
        EXPECT_NEAR(c.got.w, c.expected.w, 1e-6) << c.what;
    }
    // No shortest-arc flip: slerp towards -b goes the long way round.
    Quat minusB{-b.x, -b.y, -b.z, -b.w};
    // The dot of a and -b is about -0.707, an angle of 135 degrees between them as 4D vectors.
    // Half of it is 67.5 degrees (1.178 radians), so w is about 0.383; flipping to the shorter arc
    // would give 0.924.
    Quat mid = quatSlerp(a, minusB, 0.5f);
    EXPECT_NEAR(mid.w, std::cos(1.178097f), 1e-5); // a 135 degree turn
}

// Scalar mappings, vector helpers and the program's random sequence.
#include "model/MathHelpers.h"
#include "model/Random.h"
#include "model/Vec3.h"

#include <gtest/gtest.h>

#include <set>

// Checks the scalar mappings, the random draws and the vector helpers, largely through tables of
// inputs with results worked out by hand. The labels in the failure messages tell which row went
// wrong. The random tests rely on a new sequence starting from a fixed state, so exact draws and
// exact counts can be expected on each run.
TEST(MathHelpers, MapRangeExtrapolatesWithoutClamping)
{
    // An x outside a to b goes on along the same line: 20 in 0 to 10 is twice the range, so 100 +
    // 2 * 100 = 300.
    struct Case {
        float x, a, b, c, d, expected;
    } cases[] = {
        {5, 0, 10, 100, 200, 150},
        {20, 0, 10, 100, 200, 300},
        {-10, 0, 10, 100, 200, 0},
        {4, 4, 16.5f, 0, 3.14159f, 0},
        {16.5f, 4, 16.5f, 0, 3.14159f, 3.14159f},
        {2, 0, 4, 1, -1, 0}, // falling target range
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(mapRange(c.x, c.a, c.b, c.c, c.d), c.expected) << "x = " << c.x;
}

TEST(MathHelpers, LerpAndBernsteinBasis)
{
    // The fraction comes first: 2 + 0.25 * (6 - 2) = 3. A fraction of 1.5 runs past the end to 8.
    EXPECT_FLOAT_EQ(lerp(0.25f, 2, 6), 3);
    EXPECT_FLOAT_EQ(lerp(1.5f, 2, 6), 8);
    // The cubic weights are 3, 3 or 1 times powers of t and 1 - t: for i = 1 and t = 0.25, 3 *
    // 0.25 * 0.75 * 0.75 = 27/64. An index outside 0 to 3 gives 0.
    struct Case {
        int i;
        float t, expected;
    } cases[] = {
        {0, 0.5f, 0.125f}, {1, 0.5f, 0.375f}, {2, 0.5f, 0.375f}, {3, 0.5f, 0.125f},
        {0, 0, 1},         {3, 1, 1},         {1, 0.25f, 27.0f / 64}, {2, 0.25f, 9.0f / 64},
        {4, 0.5f, 0},      {-1, 0.5f, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(bernstein3(c.i, c.t), c.expected) << "i = " << c.i << ", t = " << c.t;
    // The weights must sum to 1, or a blend of four equal points would move away from them.
    for (float t : {0.0f, 0.3f, 0.7f, 1.0f})
        EXPECT_NEAR(bernstein3(0, t) + bernstein3(1, t) + bernstein3(2, t) + bernstein3(3, t), 1,
                    1e-6);
}

TEST(Random, FreshSequenceStartsWithTheClassicDraws)
{
    RandomSequence sequence;
    // The order counts: one extra draw before the loop would shift the whole list.
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724};
    for (int value : expected)
        EXPECT_EQ(sequence.next(), value);
}

TEST(Random, DrawsStayInRangeAndNeverReachTheTop)
{
    RandomSequence sequence;
    float largest = -1;
    std::set<float> seen;
    for (int i = 0; i < 100000; ++i) {
        float value = sequence.inRange(0, 1);
        ASSERT_GE(value, 0.0f);
        ASSERT_LT(value, 1.0f);
        largest = std::max(largest, value);
        seen.insert(value);
    }
    // A largest value of 0.999 and 1000 distinct values show that the range is cut into steps of a
    // thousandth. With 100000 draws, about a hundred per step, each step turns up.
    EXPECT_FLOAT_EQ(largest, 0.999f);
    EXPECT_EQ(seen.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        int sign = sequence.sign();
        ASSERT_TRUE(sign == -1 || sign == 1);
        float value = randomInRange(-3, 5);
        ASSERT_GE(value, -3.0f);
        ASSERT_LT(value, 5.0f);
        ASSERT_LE(nextRandom(), 32767);
    }
}

TEST(Vec3, PackedLayoutAndHelpers)
{
    Vec3 points[2] = {{1, 2, 3}, {4, 5, 6}};
    const float* floats = &points[0].x;
    EXPECT_EQ(floats[3], 4.0f); // 12 bytes apart, ready for glVertexPointer

    Vec3 a = vecSet(1, 2, 3), b = vecSet(4, -5, 6);
    // vecAdd writes into its first argument, so it works on a copy; the table below still needs a
    // unchanged.
    Vec3 sum = a;
    vecAdd(sum, b);
    Vec3 copy;
    // The comparison shows that vecCopy returns its destination, and the call also fills copy,
    // which the table reads, so it has to come first.
    EXPECT_EQ(&vecCopy(copy, b), &copy);
    // The cross row is (2*6 - 3*-5, 3*4 - 1*6, 1*-5 - 2*4) = (27, 6, -13). A zero vector has no
    // direction and must normalize to zero, not NaN.
    struct Case {
        const char* what;
        Vec3 got, expected;
    } cases[] = {
        {"sub", vecSub(a, b), {-3, 7, -3}},
        {"add", sum, {5, -3, 9}},
        {"copy", copy, {4, -5, 6}},
        {"scale", vecScale(a, -2), {-2, -4, -6}},
        {"lerp", vecLerp(a, b, 0.5f), {2.5f, -1.5f, 4.5f}},
        {"cross", vecCross(a, b), {27, 6, -13}},
        {"cross xy", vecCross({1, 0, 0}, {0, 1, 0}), {0, 0, 1}},
        {"normalize", vecNormalize({3, 0, 4}), {0.6f, 0, 0.8f}},
        {"normalize zero", vecNormalize({0, 0, 0}), {0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(c.got.x, c.expected.x) << c.what;
        EXPECT_FLOAT_EQ(c.got.y, c.expected.y) << c.what;
        EXPECT_FLOAT_EQ(c.got.z, c.expected.z) << c.what;
    }
    EXPECT_FLOAT_EQ(vecDot(a, b), 12);
}

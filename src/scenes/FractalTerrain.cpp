// FractalTerrain.cpp -- midpoint displacement, the seam, cells and the lattice.
#include "scenes/FractalTerrain.h"

#include "model/MathHelpers.h"
#include "model/Random.h"
#include "platform/glext/SubmitFlush.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

// Builds a seamless height field once, in the constructor, and then serves it in two ways.
// Displacement fills the grid points, the seam step evens out the two short edges, and cells and
// display lists are derived from the finished points, so both must come after the seam. The height
// range is rebased here because displacement shifts the points but leaves the two range fields as
// measured. Afterwards drawing replays the lists, while height queries read the cell centres and
// need no GL.
FractalTerrain::FractalTerrain(DemoResources* resources) : resources(resources)
{
    displace();
    joinShortEdges();
    heightMax -= heightMin;
    heightMin = 0;
    buildCells();
    compileLattice();
}

void FractalTerrain::displace()
{
    const int across = cellsX + 1;
    points.assign(std::size_t(across) * (cellsZ + 1), Vec3{0, 0, 0});
    // Which points have their height yet (kept apart from the heights, so no
    // height value can pass for "not set").
    std::vector<char> isSet(points.size(), 0);
    for (int i = 0; i <= cellsZ; ++i)
        for (int j = 0; j <= cellsX; ++j)
            points[j + i * across] = vecSet(mapRange(float(j), 0, float(cellsX), xMin, xMax), -1,
                                             mapRange(float(i), 0, float(cellsZ), zMin, zMax));

    // A 5 x 5 set of seeds at height 8.
    for (int i = 0; i <= cellsZ; i += 32)
        for (int j = 0; j <= cellsX; j += 16) {
            points[j + i * across].y = 8;
            isSet[j + i * across] = 1;
        }

    heightMin = 1e10f;
    heightMax = -1e10f;
    int stepX = 64, stepZ = 128;
    // Both steps are halved before use, so the passes run at 32/64, 16/32, 8/16, 4/8, 2/4, 1/2 and
    // 1/1. The first two land on seeds alone and draw nothing. Z needs one pass more than x, hence
    // the guards that hold stepX at 1.
    do {
        if (stepX > 1)
            stepX /= 2;
        if (stepZ > 1)
            stepZ /= 2;
        for (int i = 0; i <= cellsZ; i += stepZ)
            for (int j = 0; j <= cellsX; j += stepX) {
                const int k = j + i * across;
                if (isSet[k])
                    continue;
                // The mean of the points of the previous, coarser pass around (j, i).
                float sum = 0;
                int count = 0;
                for (int dz = -stepZ; dz <= stepZ; dz += stepZ)
                    for (int dx = -stepX; dx <= stepX; dx += stepX) {
                        const int nj = j + dx, ni = i + dz;
                        if (nj < 0 || nj > cellsX || ni < 0 || ni > cellsZ)
                            continue;
                        // Accepts just the points of the grid twice as coarse. Without this test,
                        // points set earlier in the same pass would enter the mean and the result
                        // would lean on the visiting order. In the 8/16 pass, point (8, 16)
                        // averages the four seeds (0, 0), (16, 0), (0, 32) and (16, 32).
                        if (nj % (2 * stepX) != 0 || ni % (2 * stepZ) != 0)
                            continue;
                        const int n = nj + ni * across;
                        if (!isSet[n])
                            continue;
                        sum += points[n].y;
                        ++count;
                    }
                const float mean = count > 0 ? sum / float(count) : 0.0f;
                // The spread shrinks with the step, from ±2 at stepX 8 to ±0.25 at stepX 1, so
                // coarse passes shape hills and fine ones add roughness.
                const float y = mean + randomInRange(-stepX / 4.0f, stepX / 4.0f);
                points[k].y = y;
                isSet[k] = 1;
                heightMin = std::min(heightMin, y);
                heightMax = std::max(heightMax, y);
            }
    } while (stepX > 1 || stepZ > 1);

    // Moves the lowest drawn height to 0; heightMin itself must keep its value until this loop is
    // done.
    for (Vec3& p : points)
        p.y -= heightMin;
}

void FractalTerrain::joinShortEdges()
{
    const int across = cellsX + 1;
    for (int j = 0; j <= cellsX; ++j) {
        Vec3& first = points[j];
        Vec3& last = points[j + cellsZ * across];
        // Rows 0 and 128 take their mean, and the rows next to them move halfway towards it to
        // soften the step. With edge heights 4 and 8 the shared height is 6, and a neighbour at 9
        // becomes 7.5.
        const float e = (first.y + last.y) / 2;
        first.y = e;
        last.y = e;
        points[j + (cellsZ - 1) * across].y = (e + points[j + (cellsZ - 1) * across].y) / 2;
        points[j + 1 * across].y = (e + points[j + 1 * across].y) / 2;
    }
}

void FractalTerrain::buildCells()
{
    cells.assign(std::size_t(cellsX) * cellsZ, Cell{});
    for (int i = 0; i < cellsZ; ++i)
        for (int j = 0; j < cellsX; ++j) {
            const Vec3& p = point(j, i);
            const Vec3& right = point(j + 1, i);
            const Vec3& ahead = point(j, i + 1);
            const Vec3& diagonal = point(j + 1, i + 1);
            const Vec3 u = vecNormalize(vecSub(right, p));
            const Vec3 w = vecNormalize(vecSub(ahead, p));
            Cell& c = cells[j + i * cellsX];
            // Along z cross along x points to +y, so swapping the operands would turn the normals
            // downward. The diagonal corner has no part in the normal, though it does count in the
            // centre.
            c.normal = vecNormalize(vecCross(w, u));
            c.centre = vecSet((p.x + right.x + ahead.x + diagonal.x) / 4,
                              (p.y + right.y + ahead.y + diagonal.y) / 4,
                              (p.z + right.z + ahead.z + diagonal.z) / 4);
        }
}

void FractalTerrain::compileLattice()
{
    // Row 0 is left out: it coincides with row 128 of the copy before.
    for (int part = 0; part < kRowParts; ++part) {
        lattice[part].beginCompile();
        // With 128 rows in four parts, part 0 holds rows 1 to 32 and part 3 rows 97 to 128.
        for (int i = 1 + part * cellsZ / kRowParts; i <= (part + 1) * cellsZ / kRowParts; ++i) {
            glBegin(GL_LINE_STRIP);
            for (int j = 0; j <= cellsX; ++j)
                glVertex3fv(&point(j, i).x);
            glEnd();
        }
        lattice[part].endCompile();
    }
    const int columns = cellsX + 1;
    for (int part = 0; part < kColumnParts; ++part) {
        lattice[kRowParts + part].beginCompile();
        // Multiplying before dividing spreads the odd column without a gap or overlap: 65 columns
        // split into 0 to 31 and 32 to 64.
        for (int j = part * columns / kColumnParts; j < (part + 1) * columns / kColumnParts; ++j) {
            glBegin(GL_LINE_STRIP);
            for (int i = 0; i <= cellsZ; ++i)
                glVertex3fv(&point(j, i).x);
            glEnd();
        }
        lattice[kRowParts + part].endCompile();
    }
}

int FractalTerrain::render(float)
{
    glPushMatrix();
    for (int copy = 0; copy < 3; ++copy) {
        // The translation accumulates within the one pushed matrix, which puts the copies at 0,
        // 128 and 256.
        if (copy > 0)
            glTranslatef(0, 0, zMax - zMin);
        for (const DisplayListHolder& part : lattice) {
            part.draw();
            platform::flushIfDue();
        }
    }
    glPopMatrix();
    return 0;
}

float FractalTerrain::heightAt(float x, float z) const
{
    // fmod keeps the sign of its first operand, so z below zMin gives a negative row that the
    // clamp sends to row 0 instead of wrapping. For z = 70 it yields 6, and the next line turns
    // that into floor(-58) + 64 = row 6.
    const float zw = std::fmod(z - zMin, zMax - zMin);
    float i = std::floor((float(cellsZ) / (zMax - zMin)) * (zw + zMin)) + float(cellsZ / 2);
    // Adding half the cell count works because the extent is symmetric about 0: x = 3.2 gives
    // floor(6.4) + 32 = column 38.
    float j = std::floor((float(cellsX) / (xMax - xMin)) * x) + float(cellsX / 2);
    // Outside the defined range the border cells answer; the clamp happens on
    // the float so that no out-of-range value is converted to an int (NaN
    // fails both comparisons and lands on cell 0).
    i = i >= 0 ? std::min(i, float(cellsZ - 1)) : 0.0f;
    j = j >= 0 ? std::min(j, float(cellsX - 1)) : 0.0f;
    return cell(int(j), int(i)).centre.y;
}

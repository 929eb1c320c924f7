// FractalTerrain.h -- the landscape the bugs walk on: a midpoint-displacement
// height field of 64 x 128 cells, drawn as a white line lattice three times
// end to end.
//
// Construction draws one value of the program's random sequence for every
// grid point that is not a seed (8360 draws), in a fixed visiting order, and
// compiles the lattice into a display list, so it needs a current GL context.
// The two short edges are made equal, so copies laid 128 units apart along z
// join without a seam. The bugs scene owns the terrain; the credits scene
// reads its grid points to land its melting grid on it.
#pragma once

#include "model/Vec3.h"
#include "resources/DisplayListHolder.h"
#include "render/Effect.h"

#include <vector>

class DemoResources;

class FractalTerrain : public Effect {
public:
    explicit FractalTerrain(DemoResources* resources);

    // Draws the lattice three times, at z offsets 0, 128 and 256 (z from -64
    // to 320); colour, width and blending are the caller's. Returns 0.
    int render(float time) override;

    // Ground height under (x, z): the average height of the cell there, one
    // cell per 0.5 units across and per unit along, repeating every 128
    // units along z. Outside x in [-16, 16) or below z = -64 the border
    // cells answer.
    float heightAt(float x, float z) const;

    // One cell's record.
    struct Cell {
        Vec3 normal; // unit, upward for a flat grid
        Vec3 centre; // average of its four corner points
    };

    // Grid point (j, i), j = 0..cellsX across, i = 0..cellsZ along.
    const Vec3& point(int j, int i) const { return points[j + i * (cellsX + 1)]; }
    // Cell (j, i), j = 0..cellsX-1, i = 0..cellsZ-1.
    const Cell& cell(int j, int i) const { return cells[j + i * cellsX]; }

    DemoResources* resources;
    float xMin = -16, xMax = 16;   // extent across
    float heightMin = 0, heightMax = 0; // after construction 0 and the height range
    float zMin = -64, zMax = 64;   // extent along the walking direction
    int cellsX = 64, cellsZ = 128;
    std::vector<Vec3> points; // (cellsX + 1)·(cellsZ + 1); point (j, i) is j + i·(cellsX + 1)
    std::vector<Cell> cells;  // cellsX·cellsZ; cell (j, i) is j + i·cellsX
    // The lattice in parts, drawn in order (the rows in groups, then the
    // columns in groups), so the driver can be handed the drawing between
    // parts while the rest is submitted.
    static constexpr int kRowParts = 4, kColumnParts = 2;
    DisplayListHolder lattice[kRowParts + kColumnParts];

private:
    void displace();
    void joinShortEdges();
    void buildCells();
    void compileLattice();
};

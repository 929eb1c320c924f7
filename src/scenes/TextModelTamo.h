// TextModelTamo.h -- the "tamo.3ds" logo of the intro, with its bounding frame
// and the two floor extras: the frame flattening into a 320 x 320 square 150
// units in front, and the grid of lines that sweeps across that square.
#pragma once

#include "scenes/TextModel.h"

class TextModelTamo : public TextModel {
public:
    explicit TextModelTamo(DemoResources* resources);
    TextModelTamo(DemoResources* resources, Lib3dsFile* file); // file kept by the caller

    // The wireframe, then the box's frame flattened onto y = 0 (green at
    // alpha 0.125 once frameHighlight is set, else in the current colour).
    int render(float time) override;
    // The wireframe letters alone, in the current colour, as last deformed.
    void drawLetters() const { drawWireframe(); }

    // s in [0, 1): the frame growing, turning a quarter turn and settling
    // into the floor square; s >= 1: drawFloorGrid(s - 1).
    void drawFloorMorph(float s) const;
    // The floor square; g in [0, 1] sweeps in the 63 lines along z, g in
    // [1, 2] the 63 across.
    void drawFloorGrid(float g) const;

    int frameHighlight = 0; // set by the scene; colours the bounding frame

protected:
    // x in [0, 10): one cycle of all four key shapes per 10 units.
    float keyPosition(float x) const override;
};

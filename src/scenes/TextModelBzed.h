// TextModelBzed.h -- the "b-zed.3ds" logo: turned 20 degrees, two pushed key shapes.
#pragma once

#include "scenes/TextModel.h"

class TextModelBzed : public TextModel {
public:
    explicit TextModelBzed(DemoResources* resources);
    TextModelBzed(DemoResources* resources, Lib3dsFile* file); // file kept by the caller

    int render(float time) override;

protected:
    // x in key-shape units: one unit per key shape, a cycle every 4.
    float keyPosition(float x) const override { return x; }
};

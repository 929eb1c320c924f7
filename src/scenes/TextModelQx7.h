// TextModelQx7.h -- the "qx7.3ds" logo: turned 30 degrees, three pushed key shapes.
#pragma once

#include "scenes/TextModel.h"

class TextModelQx7 : public TextModel {
public:
    explicit TextModelQx7(DemoResources* resources);
    TextModelQx7(DemoResources* resources, Lib3dsFile* file); // file kept by the caller

    int render(float time) override;

protected:
    // x in key-shape units: one unit per key shape, a cycle every 4.
    float keyPosition(float x) const override { return x; }
};

// swfObject.cpp -- creating characters and applying place-command
// transforms to display objects.
#include "swf/swfObject.h"

namespace {

// A twip is a twentieth of a pixel, so 200 twips come out as 10 pixels.
const float twipsToPixels = 0.05f;

} // namespace

void swfObject::setBounds(const swfRect& bounds)
{
    // Differences in double: the ends of a 31-bit rectangle may be far apart.
    width = float((double(bounds.xMax) - bounds.xMin) * twipsToPixels);
    height = float((double(bounds.yMax) - bounds.yMin) * twipsToPixels);
    // The third entry of each bounds array is not written here and keeps its value.
    boundsMin[0] = bounds.xMin * twipsToPixels;
    boundsMin[1] = bounds.yMin * twipsToPixels;
    boundsMax[0] = bounds.xMax * twipsToPixels;
    boundsMax[1] = bounds.yMax * twipsToPixels;
}

void swfObject::applyMatrix(const swfMatrix& m)
{
    position[0] = m.translateX * twipsToPixels;
    position[1] = m.translateY * twipsToPixels;
    // Matrix terms are 16.16 fixed point: 65536 stands for 1.0, so a scaleX of 32768 halves x.
    const float a = m.scaleX / 65536.0f, b = m.rotateSkew0 / 65536.0f;
    const float c = m.rotateSkew1 / 65536.0f, d = m.scaleY / 65536.0f;
    for (int i = 0; i < 4; ++i) {
        const float x = corners[i][0], y = corners[i][1];
        transformedCorners[i][0] = a * x + c * y + position[0];
        transformedCorners[i][1] = b * x + d * y + position[1];
    }
}

void swfObject::applyColorTransform(const swfColorTransform& c)
{
    // Terms are 8.8 fixed point, 256 standing for 1.0: multiply 128 and add 64 turn a base of 0.5
    // into 0.25 + 0.25 = 0.5.
    color[0] = c.redMultiply / 256.0f * baseColor[0] + c.redAdd / 256.0f;
    color[1] = c.greenMultiply / 256.0f * baseColor[1] + c.greenAdd / 256.0f;
    color[2] = c.blueMultiply / 256.0f * baseColor[2] + c.blueAdd / 256.0f;
    color[3] = c.alphaMultiply / 256.0f * baseColor[3] + c.alphaAdd / 256.0f;
}

swfShape::swfShape(int shapeId, const swfRect& bounds, int minX, int minY, int maxX, int maxY)
{
    id = shapeId;
    kind = shape;
    setBounds(bounds);
    const float x0 = float(minX), y0 = float(minY), x1 = float(maxX), y1 = float(maxY);
    // The corners go round the box, so neighbouring entries share an edge.
    const float box[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int i = 0; i < 4; ++i) {
        // Both arrays start out equal, so a shape that never receives a matrix still has its
        // outline box in transformedCorners.
        corners[i][0] = transformedCorners[i][0] = box[i][0];
        corners[i][1] = transformedCorners[i][1] = box[i][1];
    }
    extentsMin[0] = minX * twipsToPixels;
    extentsMin[1] = minY * twipsToPixels;
    extentsMax[0] = maxX * twipsToPixels;
    extentsMax[1] = maxY * twipsToPixels;
}

// Only the matrix's translation is kept; scale and skew are dropped. The corners stay zero here,
// unlike a shape's.
swfText::swfText(int textId, const swfRect& bounds, const swfMatrix& matrix)
{
    id = textId;
    kind = text;
    setBounds(bounds);
    textTranslation[0] = matrix.translateX * twipsToPixels;
    textTranslation[1] = matrix.translateY * twipsToPixels;
}

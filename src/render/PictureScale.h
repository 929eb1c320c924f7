// PictureScale.h -- what the show measures in pixels, at the picture's size.
//
// The show is designed for a 640x480 picture: its projections, overlays and
// screen-space quads are written in those units and follow any viewport by
// themselves, but line widths, point sizes and the sizes of render targets
// and screen copies are pixel counts. Here they are scaled with the
// picture's height (platform::pictureSize()): 4 px at 480 lines is 9 px at
// 1080. At 640x480 every value passes unchanged, so that picture is drawn
// exactly as designed on either GL path. Needs the picture's size chosen
// (platform::setPictureSize) before anything is drawn.
#pragma once

namespace render {

// Picture pixels per design pixel: picture height / 480 (1 at 640x480).
float pictureScale();
// A length in design pixels as picture pixels.
float toPicturePixels(float designPixels);
// glLineWidth and glPointSize of a width given in design pixels.
void setLineWidth(float designPixels);
void setPointSize(float designPixels);
// The side of a square target that is designSide at 640x480, scaled like
// the picture (512 is 1152 at 1440x1080) and kept within the driver's
// texture and render-buffer limits. Needs a current context.
int scaledSide(int designSide);

} // namespace render

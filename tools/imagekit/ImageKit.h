// ImageKit.h -- the image toolkit the data generators author pictures with.
//
// Link `qx_imagekit` and include "ImageKit.h". The pieces:
//   Canvas.h     float RGBA canvas, Add/Over compositing, blur, layers, 8-bit bytes
//   Draw.h       strokes with glow (glowPen), polylines, filled polygons/rects/circles
//   Text.h       FreeType text with the DejaVu fonts (fontPath, Font)
//   ImageFile.h  PNG (grey, grey+alpha, RGB, RGBA, palette) and JPEG (baseline,
//                progressive, grey) encoders and file writers
//
// A glowing green line on black, written as a PNG:
//   imagekit::Canvas c(640, 480);
//   imagekit::line(c, {40, 40}, {600, 440}, imagekit::glowPen(imagekit::rgb8(60, 255, 120)));
//   imagekit::writePng("out.png", c, imagekit::PngFormat::Rgb);
// Glowing text: draw the text into a transparent layer, copy it, blur the
// copy, then addCanvas() the blurred copy and composite() the sharp one.
#pragma once

#include "Canvas.h"
#include "Draw.h"
#include "ImageFile.h"
#include "Text.h"

// GreyPicture.h -- a small grey copy of a picture, enough to tell moments of
// the show apart and cheap to compare by the thousand.
//
// Relies on FFmpeg's libswscale for the area-averaging reduction and the
// colour-to-grey conversion, whatever the pixel format of the source.
#pragma once

#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

constexpr int kGreyWidth = 160;  // pixels: a quarter of 640
constexpr int kGreyHeight = 120; // pixels: a quarter of 480
constexpr int kGreySize = kGreyWidth * kGreyHeight;

using GreyPicture = std::vector<uint8_t>; // kGreySize pixels, rows top to bottom

// Sum of absolute differences of two grey pictures (0 when equal).
long pictureDistance(const GreyPicture& a, const GreyPicture& b);

// Turns decoded frames of one size and format into grey pictures.
class GreyScaler {
public:
    GreyScaler() = default;
    ~GreyScaler();
    GreyScaler(const GreyScaler&) = delete;
    GreyScaler& operator=(const GreyScaler&) = delete;

    // False when the frame's format cannot be converted (said once by the caller).
    bool scale(const AVFrame* frame, GreyPicture& out);

private:
    SwsContext* context = nullptr; // made for the first frame, remade when the size changes
};

// GreyPicture.cpp -- reduction of decoded frames to small grey pictures, and
// their distance.
#include "GreyPicture.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>

long pictureDistance(const GreyPicture& a, const GreyPicture& b)
{
    // A plain loop the compiler vectorises; both pictures have kGreySize pixels.
    long sum = 0;
    const uint8_t* pa = a.data();
    const uint8_t* pb = b.data();
    for (int i = 0; i < kGreySize; ++i)
        sum += std::abs(int(pa[i]) - int(pb[i]));
    return sum;
}

GreyScaler::~GreyScaler()
{
    sws_freeContext(context);
}

bool GreyScaler::scale(const AVFrame* frame, GreyPicture& out)
{
    // Area averaging keeps a one-pixel line as a faint line instead of
    // dropping it, so thin line graphics still count.
    context = sws_getCachedContext(context, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                   kGreyWidth, kGreyHeight, AV_PIX_FMT_GRAY8, SWS_AREA, nullptr, nullptr, nullptr);
    if (!context)
        return false;
    out.assign(kGreySize, 0);
    uint8_t* planes[4] = {out.data(), nullptr, nullptr, nullptr};
    int strides[4] = {kGreyWidth, 0, 0, 0};
    return sws_scale(context, frame->data, frame->linesize, 0, frame->height, planes, strides) == kGreyHeight;
}

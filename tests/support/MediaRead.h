// MediaRead.h -- a media file read back whole with libavformat and libavcodec,
// for tests of the files the show and the frame tool write: the container,
// every stream with what its header declares, every frame decoded and
// counted, chosen pictures as RGB and the sound as samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct MediaStream {
    std::string kind;  // "video" or "audio"
    std::string codec; // FFmpeg's decoder name: "ffv1", "h264", "aac", "flac", "rawvideo"
    // Video.
    int width = 0, height = 0;
    double declaredFps = 0; // the rate the header gives
    long frames = 0;        // pictures decoded
    std::vector<std::vector<unsigned char>> pictures; // the wanted ones, RGB, top row first
    // Audio.
    int sampleRate = 0, channels = 0;
    long long samples = 0;      // per channel, decoded (encoder delay removed)
    std::vector<int16_t> sound; // interleaved, when asked for (16-bit kinds only)
    // Both: seconds from the first decoded frame's start to the last one's
    // end, and the length the container declares for the stream (what a
    // player plays: an encoder's padding left out).
    double duration = 0;
    double declaredDuration = 0;
};

struct MediaFile {
    bool readable = false;
    std::string error;
    std::string format; // the demuxer's name, "avi", "mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm"
    std::vector<MediaStream> streams;
    const MediaStream* first(const std::string& kind) const;
};

// Reads `path`; keeps the video pictures whose numbers are in `pictures`
// (counted from 0) and, when `keepSound`, the decoded samples.
MediaFile readMedia(const std::string& path, const std::vector<long>& pictures = {}, bool keepSound = false);

// Largest difference of one channel value, and the mean one, between two RGB
// pictures of the same size (an RGBA picture is compared on its RGB).
struct PictureDifference {
    int largest = 255;
    double mean = 255;
};
PictureDifference compareRgb(const std::vector<unsigned char>& rgb, const std::vector<unsigned char>& rgba);

} // namespace testsupport

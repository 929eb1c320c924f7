// MediaReader.h -- reads a video file whole: its pictures as small grey
// pictures with their time stamps, and its sound as mono samples with the
// time stamp of every packet.
//
// Relies on FFmpeg's libavformat and libavcodec. A recording made with
// wall-clock time stamps (syncmeter.sh) keeps them, so its pictures and its
// sound can be set against each other on the wall clock.
#pragma once

#include "GreyPicture.h"

#include <string>
#include <vector>

struct SoundPacket {
    long long firstSample; // index of its first sample in the file's sound
    int count;             // samples
    double time;           // seconds, as stamped in the file
};

struct MediaContent {
    std::vector<GreyPicture> pictures;
    std::vector<double> pictureTimes; // seconds, as stamped in the file
    std::vector<float> sound;         // mono (the channels' mean), full scale 1
    int soundRate = 0;                // samples per second; 0 without sound
    std::vector<SoundPacket> soundPackets;
};

// The stretch of a recording to read, in its own stamps' seconds (the wall
// clock for syncmeter.sh's recordings): one recording can hold a reference
// played through the chain and then the show, each read on its own.
struct StampSpan {
    double from = -1e300, to = 1e300;
    bool holds(double t) const { return t >= from && t <= to; }
};

// Reads the first video stream and, when `withSound`, the first audio
// stream, the frames stamped within `span`. False (with one line said) when
// the file cannot be read or holds no pictures there.
bool readMedia(const std::string& path, bool withSound, MediaContent& out, StampSpan span = {});

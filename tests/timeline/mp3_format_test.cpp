// MP3 files at sample rates the show does not play: the rate is read from
// the first frame, and the soundtrack's message names the file and the rate.
#include "timeline/Mp3Format.h"
#include "timeline/MusicStream.h"

#include <gtest/gtest.h>
#include <lame/lame.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Half a second of a tone, encoded by LAME at `rate` (constant bit rate).
std::vector<unsigned char> toneMp3(int rate, int kbps, bool id3)
{
    lame_t gf = lame_init();
    lame_set_in_samplerate(gf, rate);
    lame_set_out_samplerate(gf, rate);
    lame_set_num_channels(gf, 1);
    lame_set_mode(gf, MONO);
    lame_set_VBR(gf, vbr_off);
    lame_set_brate(gf, kbps);
    lame_set_write_id3tag_automatic(gf, id3 ? 1 : 0);
    if (lame_init_params(gf) < 0) {
        ADD_FAILURE() << "lame rejects " << rate << " Hz at " << kbps << " kbit/s";
        lame_close(gf);
        return {};
    }
    std::vector<short> pcm(size_t(rate / 2));
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = short(8000 * std::sin(double(i) * 0.05));
    std::vector<unsigned char> out(pcm.size() * 5 / 4 + 7200 + 16384);
    int got = lame_encode_buffer(gf, pcm.data(), pcm.data(), int(pcm.size()), out.data(), int(out.size()));
    int flushed = got >= 0 ? lame_encode_flush(gf, out.data() + got, int(out.size()) - got) : -1;
    lame_close(gf);
    EXPECT_GE(got, 0);
    EXPECT_GE(flushed, 0);
    out.resize(size_t(std::max(0, got) + std::max(0, flushed)));
    if (id3) {
        // An ID3v2 tag in front, as tagging programs add them: 20 bytes of frames.
        std::vector<unsigned char> tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
        tag.resize(30, 0);
        out.insert(out.begin(), tag.begin(), tag.end());
    }
    return out;
}

TEST(Mp3Format, SampleRateOfTheFirstFrame)
{
    struct Case {
        int rate, kbps;
        bool id3;
    };
    const Case cases[] = {{44100, 128, false}, {48000, 128, false}, {32000, 96, false},
                          {22050, 64, false},  {24000, 64, true},   {16000, 32, false},
                          {11025, 32, false},  {8000, 16, true}};
    for (const Case& c : cases) {
        const std::vector<unsigned char> mp3 = toneMp3(c.rate, c.kbps, c.id3);
        EXPECT_EQ(mp3SampleRate(mp3.data(), mp3.size()), c.rate) << c.rate;
    }
    const std::string text = "these are not the frames you are looking for\n";
    EXPECT_EQ(mp3SampleRate(reinterpret_cast<const unsigned char*>(text.data()), text.size()), 0);
    EXPECT_EQ(mp3SampleRate(nullptr, 0), 0);
    const unsigned char lone[] = {0xFF, 0xFB, 0x90, 0x00, 0x12, 0x34}; // a header with nothing after it
    EXPECT_EQ(mp3SampleRate(lone, sizeof lone), 44100);
}

// Random bytes hold a frame sync every couple of kilobytes; none of them,
// whatever the seed or the length, is taken for an MP3 at some rate.
TEST(Mp3Format, RandomBytesAreNoMp3)
{
    for (uint32_t seed : {1u, 7u, 12345u, 99991u, 2024u, 31337u}) {
        for (size_t size : {size_t(3000), size_t(20000), size_t(100000)}) {
            std::vector<unsigned char> noise(size);
            uint32_t x = seed;
            for (unsigned char& b : noise) {
                x = x * 1664525u + 1013904223u;
                b = static_cast<unsigned char>(x >> 24);
            }
            EXPECT_EQ(mp3SampleRate(noise.data(), noise.size()), 0) << "seed " << seed << ", " << size << " bytes";
        }
    }
}

// The show's soundtrack at 48 kHz or 8 kHz: one line naming the file and
// the rate it is at, and the show runs silently.
TEST(Mp3Format, TheSoundtrackSaysWhichRateItCannotPlay)
{
    for (int rate : {48000, 8000}) {
        const std::string path = testing::TempDir() + "quorvex-rate-" + std::to_string(getpid()) + "-" +
                                 std::to_string(rate) + ".mp3";
        const std::vector<unsigned char> mp3 = toneMp3(rate, rate == 8000 ? 16 : 128, false);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(mp3.data()), std::streamsize(mp3.size()));
        testing::internal::CaptureStdout();
        {
            MusicStream music(nullptr);
            music.open(path.c_str());
            EXPECT_FALSE(music.playing());
        }
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        std::remove(path.c_str());
        const std::string says = "music: " + path + " is an MP3 at " + std::to_string(rate) +
                                 " Hz, only 44100 Hz plays; the show runs silently\n";
        EXPECT_NE(out.find(says), std::string::npos) << out;
        EXPECT_EQ(out.find("not a playable MP3"), std::string::npos) << out;
    }
}

} // namespace

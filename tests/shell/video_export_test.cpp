// The frame tool's video export: two seconds from the plane scene's start,
// read back through FFmpeg -- the kinds of streams, their frame and sample
// counts and lengths, a picture against the frame tool's own, the sound
// against the soundtrack to the sample, the same bytes for the same
// arguments, and a file finished even when SIGTERM stops the export.
#include "platform/sdl/SoundStream.h"
#include "support/FrameRun.h"
#include "support/MediaRead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::compareRgb;
using testsupport::freshFolder;
using testsupport::MediaFile;
using testsupport::readMedia;
using testsupport::runFrameTool;

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The soundtrack as the show decodes it, from its first sample.
std::vector<int16_t> soundtrack()
{
    std::string mp3 = readAll(QX_BUILD_DIR "/quorvex.mp3");
    std::vector<int16_t> all;
    platform::SoundStream* s = platform::soundStreamOpen(mp3.data(), platform::kSoundLoadMemory, mp3.size());
    if (!s)
        return all;
    std::vector<int16_t> chunk(2 * 4096);
    for (int n; (n = platform::soundStreamRead(s, chunk.data(), 4096)) > 0;)
        all.insert(all.end(), chunk.begin(), chunk.begin() + 2 * n);
    platform::soundStreamClose(s);
    return all;
}

// Scene 1 starts after the intro's 32 beats at 130 per minute.
const double kPlaneStart = 32 * 60.0 / 130.0; // seconds on the timeline
const int kFps = 10;

TEST(VideoExport, TwoSecondsFromASceneInBothKindsPlayInStepWithTheSoundtrack)
{
    const std::string folder = freshFolder("video-export");
    // The frame tool's pictures of the same times, on the same step.
    auto pictures = runFrameTool("--scene 1 --step 0.1 --every 1 --until 15.8 --out " + folder);
    ASSERT_EQ(pictures.status, 0) << pictures.output;
    const auto atOne = testsupport::readPngFile(folder + "/15.769.png");
    ASSERT_EQ(atOne.width, 640);
    const std::vector<int16_t> music = soundtrack();
    ASSERT_GT(music.size(), 44100u * 20);

    struct Case {
        const char* name;
        const char* format, *video, *audio;
        int largestDifference; // of a colour value against the frame tool's picture
        double meanDifference; // (the frames next to it differ by 30 on average)
        int padding;           // samples the encoder may add to its last frame
    } cases[] = {
        {"show.mp4", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac", 255, 8.0, 1024},
        {"show.mkv", "matroska,webm", "ffv1", "flac", 0, 0.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        auto run = runFrameTool("--scene 1 --until 16.769 --fps 10 --video " + path);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("20 frames at 10 fps"), std::string::npos) << run.output;

        MediaFile file = readMedia(path, {kFps}, true);
        ASSERT_TRUE(file.readable) << file.error;
        EXPECT_EQ(file.format, c.format);
        const auto* video = file.first("video");
        const auto* audio = file.first("audio");
        ASSERT_TRUE(video && audio) << run.output;
        EXPECT_EQ(file.streams.size(), 2u);
        EXPECT_EQ(video->codec, c.video);
        EXPECT_EQ(audio->codec, c.audio);
        EXPECT_EQ(video->width, 640);
        EXPECT_EQ(video->height, 480);
        EXPECT_DOUBLE_EQ(video->declaredFps, kFps);
        EXPECT_EQ(video->frames, 2 * kFps);
        EXPECT_NEAR(video->duration, 2.0, 1e-6);
        EXPECT_EQ(audio->sampleRate, 44100);
        EXPECT_EQ(audio->channels, 2);
        // What a player plays of the sound: the container's length when it
        // gives one (it leaves the encoder's padding out).
        const double played = audio->declaredDuration > 0 ? audio->declaredDuration : audio->duration;
        EXPECT_NEAR(played, video->duration, 1.0 / kFps);
        EXPECT_GE(audio->samples, 2 * 44100);
        EXPECT_LE(audio->samples, 2 * 44100 + c.padding);

        // Frame 10 is one second into the scene.
        ASSERT_EQ(video->pictures.size(), 1u);
        auto difference = compareRgb(video->pictures[0], atOne.rgba);
        EXPECT_LE(difference.largest, c.largestDifference);
        EXPECT_LE(difference.mean, c.meanDifference);
    }

    // Lossless sound: the soundtrack's own samples from the scene's start on.
    MediaFile lossless = readMedia(folder + "/show.mkv", {}, true);
    const auto* audio = lossless.first("audio");
    ASSERT_TRUE(audio);
    ASSERT_EQ(audio->sound.size(), 2u * 2 * 44100);
    const size_t from = 2 * static_cast<size_t>(std::llround(static_cast<float>(kPlaneStart) * 44100.0));
    long mismatches = 0;
    for (size_t i = 0; i < audio->sound.size(); ++i)
        mismatches += audio->sound[i] != music[from + i];
    EXPECT_EQ(mismatches, 0);

    // The same arguments, the same bytes.
    const std::string again = folder + "/again.mp4";
    auto rerun = runFrameTool("--scene 1 --until 16.769 --fps 10 --video " + again);
    ASSERT_EQ(rerun.status, 0) << rerun.output;
    EXPECT_TRUE(readAll(again) == readAll(folder + "/show.mp4"));
}

// Stopped by SIGTERM mid-show, the export still finishes its file: it plays
// up to where it stopped, its sound as long as its pictures.
TEST(VideoExport, SigtermFinishesTheFileWhereItStopped)
{
    const std::string folder = freshFolder("video-stop");
    const std::string path = folder + "/stopped.mkv", log = folder + "/export.log";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::freopen(log.c_str(), "w", stdout);
        dup2(1, 2);
        if (chdir(QX_BUILD_DIR) == 0) {
            setenv("LP_NUM_THREADS", "4", 0);
            execl("./quorvex-frames", "quorvex-frames", "--fps", "10", "--video", path.c_str(), nullptr);
        }
        _exit(127);
    }
    // The first tenth of the show written (its progress line), then the signal.
    bool going = false;
    for (int i = 0; i < 1800 && !going; ++i) {
        going = readAll(log).find("10%") != std::string::npos;
        if (!going)
            usleep(100000);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(going) << readAll(log);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << readAll(log);

    MediaFile file = readMedia(path);
    ASSERT_TRUE(file.readable) << file.error;
    const auto* video = file.first("video");
    const auto* audio = file.first("audio");
    ASSERT_TRUE(video && audio);
    EXPECT_GE(video->frames, 200); // a tenth of the show at 10 frames a second
    EXPECT_NEAR(audio->duration, video->frames / 10.0, 0.1);
}

} // namespace

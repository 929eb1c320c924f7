// syncmeter_main.cpp -- how far the show's picture is from its sound as they
// reached the screen and the sound server, from a recording of both.
//
//   syncmeter --recording REC.mkv --reference REF.mp4 --soundtrack quorvex.mp3
//             --from SECONDS [--seconds S] [--fps N] [--window S]
//             [--calibration MS] [--show-log FILE] [--median-out FILE] [--trace FILE]
//             [--stamps-from T] [--stamps-to T] [--goal | --median-limit MS]
//
// REC is a recording of the screen and of the sound server's output with
// wall-clock stamps on both (syncmeter.sh makes it); REF the frame tool's
// export of the same show from the start scene on (`--video`, `--fps N`),
// so its frame n is show time FROM + n / N. Each grabbed picture is dated in
// show time against REF, the sound heard at that instant against the
// soundtrack's samples, and the difference (picture minus sound, in ms, less
// the recording chain's own CALIBRATION, and of what the grabber's rate does
// to a show faster than it, from the show's own log) is summed up per window of show
// time; each window's new pictures are also summed at one common offset (the
// whole-stretch offset), which dates scenes drawn partly at random. A reference played through the same chain, in step by construction,
// gives the calibration: its overall median, written to FILE by
// --median-out. --goal makes the exit status 1 when the goal is missed;
// status 3 says the measurement itself failed, 2 a bad argument.
#include "MediaReader.h"
#include "ShowRates.h"
#include "PictureDating.h"
#include "SoundDating.h"
#include "StretchOffset.h"
#include "Soundtrack.h"
#include "SyncReport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kUsage =
    "usage: syncmeter --recording REC --reference REF --soundtrack MP3 --from SECONDS [options]\n"
    "  REC          screen and sound recorded together with wall-clock stamps\n"
    "  REF          the frame tool's video export from the start scene on\n"
    "  MP3          the show's soundtrack\n"
    "  --from S     show time of the start scene (REF's first frame)\n"
    "  --seconds S  show seconds to measure from there (default 30)\n"
    "  --fps N      frames per second of REF (default 120)\n"
    "  --window S   seconds per row of the table (default 10)\n"
    "  --calibration MS  milliseconds the recording chain adds, taken off (default 0)\n"
    "  --show-log FILE  the show's output: its \"fps =\" lines say where it ran faster\n"
    "               than the grabber's 60, whose pictures read early by up to 8 ms\n"
    "  --stamps-from T, --stamps-to T  read only REC's pictures and sound stamped\n"
    "               within that stretch (seconds on its clock): one play in a recording of several\n"
    "  --median-out FILE write the whole run's median (ms, before calibration) there\n"
    "  --trace FILE write one line per grabbed picture: wall s, music s, show s or -, ms\n"
    "  --median-limit MS  exit status 1 when a window's median is beyond +-MS\n"
    "               (a bound looser than the goal, for the measure's own spread)\n"
    "  --goal       exit status 1 when the goal is missed: every window's median\n"
    "               (or, where too few are dated one by one, its whole-stretch offset)\n"
    "               within +-10 ms and 90 % of the pictures within +-20 ms\n";

bool readNumber(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(value);
}

// One line per grabbed picture, for plotting or a closer look.
bool writeTrace(const std::string& path, const std::vector<GrabbedPicture>& grabs)
{
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out)
        return false;
    // Undated pictures keep their best candidate and its sharpness, to see why.
    std::fprintf(out, "# wall_s music_s show_s picture_minus_sound_ms new_picture best_candidate_s sharpness\n");
    for (const GrabbedPicture& g : grabs) {
        if (!g.heard)
            std::fprintf(out, "%.6f - - - %d - -\n", g.wall, g.changed ? 1 : 0);
        else if (!g.dated)
            std::fprintf(out, "%.6f %.6f - - %d %.6f %.3f\n", g.wall, g.music, g.changed ? 1 : 0, g.candidate,
                         g.sharpness);
        else
            std::fprintf(out, "%.6f %.6f %.6f %.2f %d %.6f %.3f\n", g.wall, g.music, g.show,
                         (g.show - g.music) * 1000.0, g.changed ? 1 : 0, g.candidate, g.sharpness);
    }
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string recordingPath, referencePath, soundtrackPath, medianPath, tracePath, showLogPath;
    ReportSettings settings;
    double fps = 120.0;
    bool haveFrom = false, goal = false;
    double medianLimit = 0.0; // ms; 0: the goal itself
    StampSpan span;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", kUsage);
            return 0;
        }
        if (arg == "--goal") {
            goal = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::printf("syncmeter: %s wants a value (syncmeter --help)\n", arg.c_str());
            return 2;
        }
        const char* value = argv[++i];
        double number = 0.0;
        const bool isNumber = readNumber(value, number);
        if (arg == "--recording")
            recordingPath = value;
        else if (arg == "--reference")
            referencePath = value;
        else if (arg == "--soundtrack")
            soundtrackPath = value;
        else if (arg == "--median-out")
            medianPath = value;
        else if (arg == "--trace")
            tracePath = value;
        else if (arg == "--show-log")
            showLogPath = value;
        else if (arg == "--from" && isNumber && number >= 0)
            settings.from = number, haveFrom = true;
        else if (arg == "--seconds" && isNumber && number > 0)
            settings.seconds = number;
        else if (arg == "--fps" && isNumber && number > 0)
            fps = number;
        else if (arg == "--window" && isNumber && number > 0)
            settings.window = number;
        else if (arg == "--median-limit" && isNumber && number > 0)
            medianLimit = number, goal = true;
        else if (arg == "--stamps-from" && isNumber)
            span.from = number;
        else if (arg == "--stamps-to" && isNumber)
            span.to = number;
        else if (arg == "--calibration" && isNumber)
            settings.calibration = number;
        else {
            std::printf("syncmeter: cannot use %s %s (syncmeter --help)\n", arg.c_str(), value);
            return 2;
        }
    }
    if (recordingPath.empty() || referencePath.empty() || soundtrackPath.empty() || !haveFrom) {
        std::printf("syncmeter: --recording, --reference, --soundtrack and --from are needed (syncmeter --help)\n");
        return 2;
    }

    Soundtrack music;
    MediaContent recording, referenceVideo;
    if (!decodeSoundtrack(soundtrackPath, music) || !readMedia(recordingPath, true, recording, span)
        || !readMedia(referencePath, false, referenceVideo))
        return 3;
    SoundDating sound;
    if (!sound.match(recording, music, settings.from))
        return 3;
    std::printf("sound: %.1f s recorded, %d of %d blocks with sound found in the soundtrack (%.1f %%), %d jumps\n",
                double(recording.sound.size()) / recording.soundRate, sound.blocksMatched, sound.blocksHeard,
                sound.blocksHeard ? 100.0 * sound.blocksMatched / sound.blocksHeard : 0.0, sound.jumps);
    Reference reference{&referenceVideo, settings.from, fps};
    std::vector<GrabbedPicture> grabs = datePictures(recording, sound, reference);
    ShowRates rates; // none without the show's log: nothing taken back
    if (!showLogPath.empty()) {
        if (!rates.read(showLogPath, settings.from)) {
            std::printf("syncmeter: cannot read the show's log %s\n", showLogPath.c_str());
            return 3;
        }
        double most = 0.0;
        for (GrabbedPicture& g : grabs)
            if (g.dated) {
                const double early = rates.earlyByMs(g.show);
                g.show -= early * 0.001;
                most = early > most ? early : most;
            }
        std::printf("show: %zu \"fps =\" lines; pictures shown faster than 60 a second read early by up to %.1f ms, "
                    "taken back\n", rates.lines(), most);
    }
    int dated = 0;
    for (const GrabbedPicture& g : grabs)
        dated += g.dated ? 1 : 0;
    std::printf("pictures: %zu grabbed, %d dated against %zu reference pictures at 1/%g s\n", grabs.size(), dated,
                referenceVideo.pictures.size(), fps);

    double firstMusic = -1.0, lastMusic = -1.0;
    for (const GrabbedPicture& g : grabs)
        if (g.heard) {
            firstMusic = firstMusic < 0 ? g.music : firstMusic;
            lastMusic = g.music;
        }
    std::printf("music heard while pictures were grabbed: %.2f s to %.2f s of the show\n", firstMusic, lastMusic);
    if (!tracePath.empty() && !writeTrace(tracePath, grabs))
        std::printf("syncmeter: cannot write %s\n", tracePath.c_str());

    RunFigures figures = summarise(grabs, settings);
    // Each window's new pictures also summed at one common offset, which
    // holds where they cannot be dated one by one.
    // What the grabber's rate does to a fast show is taken back there too,
    // as the mean over the stretch's new pictures.
    auto addStretch = [&](WindowFigures& w) {
        w.stretch = stretchOffset(recording, grabs, reference, w.begin, w.end);
        double early = 0.0;
        int pictures = 0;
        for (const GrabbedPicture& g : grabs)
            if (g.heard && g.changed && g.music >= w.begin && g.music < w.end) {
                early += rates.earlyByMs(g.music);
                ++pictures;
            }
        w.stretch.ms -= settings.calibration + (pictures ? early / pictures : 0.0);
    };
    for (WindowFigures& w : figures.windows)
        addStretch(w);
    addStretch(figures.all);
    if (settings.calibration != 0.0)
        std::printf("calibration: %+.1f ms taken off every figure (the recording chain's own delay)\n",
                    settings.calibration);
    printTable(figures);
    printCuts(grabs, settings);
    if (!medianPath.empty()) {
        FILE* out = std::fopen(medianPath.c_str(), "w");
        if (!out || figures.all.dated == 0) {
            std::printf("syncmeter: no median to write to %s\n", medianPath.c_str());
            if (out)
                std::fclose(out);
            return 3;
        }
        std::fprintf(out, "%.2f\n", figures.all.median + settings.calibration);
        std::fclose(out);
    }
    if (!goal)
        return 0;
    std::string why;
    if (checkGoal(figures, why, medianLimit)) {
        std::printf("goal: met\n");
        return 0;
    }
    std::printf("goal: missed: %s\n", why.c_str());
    return 1;
}

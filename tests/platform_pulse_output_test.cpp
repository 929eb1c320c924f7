// The sound output on a real PulseAudio server: a daemon of the test's own
// (Debian's pulseaudio, a null sink, a private runtime folder, no user
// settings), started here and stopped at the end. Our stream's positions
// advance at the real rate, its latency as the server reports it is
// plausible, and the music heard (position less latency) keeps to the wall
// clock. Skips, saying why, where no daemon can start.
#include "platform/sdl/Clock.h"
#include "platform/sdl/SoundStream.h"
#include "support/TempFolder.h"
#include "support/ToneMp3.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kRate = 44100.0;

// A PulseAudio daemon of our own on a null sink; it runs as root too (it
// only warns). Everything it reads and writes is in its own folder.
class PrivatePulseServer {
public:
    PrivatePulseServer()
    {
        const std::string config = folder.file("server.pa");
        std::ofstream(config) << "load-module module-native-protocol-unix socket=" << socket()
                              << " auth-anonymous=1\n"
                              << "load-module module-null-sink sink_name=quiet rate=44100\n"
                              << "set-default-sink quiet\n";
        pid = fork();
        if (pid == 0) {
            for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH"})
                setenv(name, folder.path().c_str(), 1);
            const int log = open(folder.file("server.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (log >= 0) {
                dup2(log, 1);
                dup2(log, 2);
            }
            execlp("pulseaudio", "pulseaudio", "-n", "-F", config.c_str(), "--daemonize=no", "--exit-idle-time=-1",
                   "--use-pid-file=no", "--log-target=stderr", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0) {
            why = "cannot start a process";
            return;
        }
        // Up once its socket is there (ten seconds at most, on a busy machine).
        struct stat st;
        for (int i = 0; i < 1000 && stat(socket().c_str(), &st) != 0; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                why = WIFEXITED(status) && WEXITSTATUS(status) == 127
                          ? "there is no pulseaudio program"
                          : "pulseaudio ended at once: " + lastLogLine();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (stat(socket().c_str(), &st) != 0)
            why = "pulseaudio made no socket in 10 s";
    }
    ~PrivatePulseServer()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    bool running() const { return why.empty(); }
    // Ends the server at once, as a crash would.
    void killNow()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    std::string socket() const { return folder.file("native"); }
    std::string why;

private:
    std::string lastLogLine() const
    {
        std::ifstream in(folder.file("server.log"));
        std::string line, last;
        while (std::getline(in, line))
            if (!line.empty())
                last = line;
        return last;
    }

    testsupport::TempFolder folder{"pulse"};
    pid_t pid = -1;
};

// The client side: our program finds that server and no other.
struct PulseClient {
    explicit PulseClient(const PrivatePulseServer& server)
    {
        platform::soundClose();
        setenv("PULSE_SERVER", ("unix:" + server.socket()).c_str(), 1);
        setenv("PULSE_CLIENTCONFIG", "/dev/null", 1);
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    }
    ~PulseClient()
    {
        platform::soundClose();
        unsetenv("PULSE_SERVER");
        unsetenv("PULSE_CLIENTCONFIG");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
};

struct Sample {
    double wall;             // seconds, when it was taken
    platform::SoundHandover handover;
};

TEST(PulseOutput, OurStreamPlaysAtTheRealRateWithThePlausibleLatencyTheServerReports)
{
    PrivatePulseServer server;
    if (!server.running())
        GTEST_SKIP() << "no PulseAudio server of our own could start here: " << server.why;
    PulseClient client(server);
    // A longer buffer than the show's, so that a busy machine seldom lets
    // the server run dry.
    platform::soundSetBufferSize(200);
    testing::internal::CaptureStdout();
    const bool opened = platform::soundInit(44100, 4, 0);
    platform::soundSetBufferSize(40);
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(opened) << said;
    const platform::SoundOutputInfo output = platform::soundOutput();
    EXPECT_STREQ(output.name, "PulseAudio");
    EXPECT_TRUE(output.latencyReported);
    EXPECT_TRUE(output.keepsRealTime);

    const std::vector<uint8_t>& mp3 = testsupport::toneMp3();
    platform::SoundStream* stream = platform::soundStreamOpen(mp3.data(), platform::kSoundLoadMemory, mp3.size());
    ASSERT_NE(stream, nullptr);
    const int channel = platform::soundStreamPlay(platform::kSoundFreeChannel, stream, nullptr, true);
    ASSERT_GE(channel, 0);
    ASSERT_TRUE(platform::soundStreamSetTime(stream, 500));
    ASSERT_TRUE(platform::soundSetPaused(channel, true));
    platform::SoundHandover none;
    EXPECT_FALSE(platform::soundStreamLastHandover(stream, none)); // nothing handed while paused

    // A null sink may sleep up to two seconds before it takes the first
    // sound of a new stream (the show opens its output while it loads).
    platform::soundSetPaused(channel, false);
    for (int i = 0; i < 500 && !platform::soundStreamLastHandover(stream, none); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(platform::soundStreamLastHandover(stream, none)) << "no sound was taken in 5 s";
    std::vector<Sample> samples;
    const long dryBefore = platform::soundOutput().underflows;
    const double start = platform::counterSeconds(platform::performanceCounter());
    for (double now = start; now < start + 1.5; now = platform::counterSeconds(platform::performanceCounter())) {
        Sample s{now, {}};
        if (platform::soundStreamLastHandover(stream, s.handover))
            samples.push_back(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const long ranDry = platform::soundOutput().underflows - dryBefore;
    platform::soundClose();
    platform::soundStreamClose(stream);

    ASSERT_GE(samples.size(), 40u) << "the server asked for too little sound";
    // From where it was set, on and on.
    EXPECT_GT(samples.front().handover.samples, 22050);
    EXPECT_LE(samples.front().handover.samples, 22050 + 44100 / 10);
    for (size_t i = 1; i < samples.size(); ++i)
        EXPECT_GE(samples[i].handover.samples, samples[i - 1].handover.samples);
    // After the first quarter second (the server settling its latency): the
    // latency is more than a little and no more than a few buffers; the
    // music heard moves with the wall clock; the positions keep the real
    // rate -- unless the server ran dry (a machine too busy to feed it),
    // when sound really did stop.
    const Sample* settled = nullptr;
    if (ranDry > 0)
        std::printf("the server ran dry %ld times: the rate is not judged\n", ranDry);
    for (const Sample& s : samples) {
        if (s.wall < start + 0.25)
            continue;
        const double handedAt = platform::counterSeconds(s.handover.counter);
        EXPECT_GT(s.handover.latency, 0.010) << "at " << s.wall - start << " s";
        EXPECT_LT(s.handover.latency, 0.6) << "at " << s.wall - start << " s";
        const double heard = s.handover.samples / kRate - s.handover.latency + (s.wall - handedAt);
        if (!settled) {
            settled = &s;
            continue;
        }
        const double settledHeard = settled->handover.samples / kRate - settled->handover.latency +
                                    (settled->wall - platform::counterSeconds(settled->handover.counter));
        if (ranDry == 0) {
            EXPECT_NEAR(heard - settledHeard, s.wall - settled->wall, 0.015) << "at " << s.wall - start << " s";
        }
        // Sound is never heard before it was handed over.
        EXPECT_LE(heard, s.handover.samples / kRate + 1e-6);
    }
    ASSERT_NE(settled, nullptr);
    const Sample& last = samples.back();
    const double handed = (last.handover.samples - settled->handover.samples) / kRate;
    const double wall = platform::counterSeconds(last.handover.counter) - platform::counterSeconds(settled->handover.counter);
    if (ranDry == 0) {
        EXPECT_NEAR(handed, wall, 0.05 * wall + 0.03);
    }
    EXPECT_GT(handed, 0.5 * wall); // it plays on whatever the machine does
}

// A server that goes away while the sound plays: the output says it is lost
// (the show then says so once and plays on silently), and musicclock stops
// measuring, says so and fails -- before, both went on without a word and
// musicclock printed normal-looking figures with status 0.
TEST(PulseOutput, AServerThatGoesAwayIsSaid)
{
    {
        PrivatePulseServer server;
        if (!server.running())
            GTEST_SKIP() << "no PulseAudio server of our own could start here: " << server.why;
        PulseClient client(server);
        testing::internal::CaptureStdout();
        const bool opened = platform::soundInit(44100, 4, 0);
        const std::string said = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(opened) << said;
        const std::vector<uint8_t>& mp3 = testsupport::toneMp3();
        platform::SoundStream* stream = platform::soundStreamOpen(mp3.data(), platform::kSoundLoadMemory, mp3.size());
        ASSERT_NE(stream, nullptr);
        const int channel = platform::soundStreamPlay(platform::kSoundFreeChannel, stream, nullptr, false);
        ASSERT_GE(channel, 0);
        platform::SoundHandover handover;
        for (int i = 0; i < 500 && !platform::soundStreamLastHandover(stream, handover); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(platform::soundOutput().lost);
        server.killNow();
        for (int i = 0; i < 500 && !platform::soundOutput().lost; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(platform::soundOutput().lost);
        platform::soundClose();
        platform::soundStreamClose(stream);
    }

    PrivatePulseServer server;
    ASSERT_TRUE(server.running()) << server.why;
    const std::string log = testing::TempDir() + "musicclock-" + std::to_string(getpid()) + ".log";
    pid_t pid = fork();
    if (pid == 0) {
        setenv("PULSE_SERVER", ("unix:" + server.socket()).c_str(), 1);
        setenv("PULSE_CLIENTCONFIG", "/dev/null", 1);
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(out, 2);
        if (chdir(QX_BUILD_DIR) != 0)
            _exit(126);
        execl("./musicclock", "musicclock", "0", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    auto logText = [&] {
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Measuring: the first figures are out.
    for (int i = 0; i < 600 && logText().find("musicclock: the default time offset") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    server.killNow();
    int raw = 0;
    for (int i = 0; i < 600 && waitpid(pid, &raw, WNOHANG) != pid; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (waitpid(pid, &raw, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &raw, 0);
    }
    const std::string said = logText();
    unlink(log.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << said;
    EXPECT_NE(said.find("musicclock: the sound output (PulseAudio) went away at"), std::string::npos) << said;
}

} // namespace

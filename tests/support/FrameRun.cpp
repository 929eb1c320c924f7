// FrameRun.cpp -- the frame tool through popen, PNG files through libpng.
#include "support/FrameRun.h"

#include "support/TempFolder.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Runs the frame tool as a child process and turns PNG files into pictures that can be shrunk and
// compared. The arguments join the shell command unquoted, so any quoting is up to the caller. The
// pipe is read to its end before pclose collects the exit status; if popen fails, the status stays
// -1 and the output empty. A Picture holds four bytes per pixel in tightly packed rows, the layout
// that areaAverage and compare index directly.
FrameRun runFrameTool(const std::string& arguments)
{
    // Many runs share the machine during the tests: a few drawing threads
    // each, as the tool had by itself before it left the choice to llvmpipe.
    std::string command = "cd '" QX_BUILD_DIR "' && LP_NUM_THREADS=${LP_NUM_THREADS:-4} ./quorvex-frames " +
                          arguments + " 2>&1";
    FrameRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string freshFolder(const std::string& name)
{
    // Each test runs in a process of its own: the folders go when it ends,
    // pass or fail.
    static std::deque<std::unique_ptr<TempFolder>> folders;
    // A TempFolder can't be copied, so the deque owns each one through a pointer.
    folders.push_back(std::make_unique<TempFolder>(name));
    return folders.back()->path();
}

Picture readPngFile(const std::string& path)
{
    Picture picture;
    png_image image{};
    // libpng checks the version before it reads, and expects the rest of the structure to be
    // zeroed.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return picture;
    // Chosen after the header is read and before the buffer is sized: libpng converts the file's
    // own format to 8-bit RGBA, and PNG_IMAGE_SIZE depends on this choice.
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return picture;
    }
    // Filled in only once the pixels are read, so a failed read returns a 0x0 picture.
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgba = std::move(pixels);
    return picture;
}

Picture areaAverage(const Picture& full, int factor)
{
    Picture small;
    // Whole division drops leftover columns and rows: 641 wide by factor 2 gives 320, and the last
    // column is not read.
    small.width = full.width / factor;
    small.height = full.height / factor;
    small.rgba.resize(size_t(small.width) * small.height * 4);
    const int n = factor * factor;
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int dy = 0; dy < factor; ++dy)
                    for (int dx = 0; dx < factor; ++dx)
                        sum += full.rgba[(size_t(factor * y + dy) * full.width + factor * x + dx) * 4 + c];
                // Adding n / 2 rounds to nearest: with factor 2 and a sum of 10, (10 + 2) / 4
                // gives 3 where plain division gives 2.
                small.rgba[(size_t(y) * small.width + x) * 4 + c] = static_cast<unsigned char>((sum + n / 2) / n);
            }
    return small;
}

Agreement compare(const Picture& a, const Picture& b, int farLevels)
{
    Agreement result;
    // The size comes from a alone, so b must match it, and a must not be empty because this count
    // is a divisor below.
    const size_t pixels = size_t(a.width) * a.height;
    long long total = 0, far = 0;
    for (size_t p = 0; p < pixels; ++p) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(int(a.rgba[p * 4 + c]) - int(b.rgba[p * 4 + c]));
            total += d;
            worst = std::max(worst, d);
        }
        // A pixel counts once, by its worst colour channel, and only strictly above the limit.
        // Differences of 10, 0 and 2 with farLevels 8 add 12 to total and 1 to far; alpha is left
        // out.
        far += worst > farLevels;
    }
    result.meanLevels = double(total) / double(pixels * 3);
    result.farShare = double(far) / double(pixels);
    return result;
}

} // namespace testsupport

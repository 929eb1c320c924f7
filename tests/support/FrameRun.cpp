// FrameRun.cpp -- the frame tool through popen, PNG files through libpng.
#include "support/FrameRun.h"

#include "support/TempFolder.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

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
    folders.push_back(std::make_unique<TempFolder>(name));
    return folders.back()->path();
}

Picture readPngFile(const std::string& path)
{
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return picture;
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return picture;
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgba = std::move(pixels);
    return picture;
}

} // namespace testsupport

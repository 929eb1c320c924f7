// PngFile.cpp -- PNG writing through libpng's write structures.
//
// A picture is written whole or not at all: into a temporary file beside
// its name (".NAME.XXXXXX"), which is renamed over the name only once libpng
// has written all of it and the file is closed. A failure (a full disk, a
// file-size limit) removes the temporary file and leaves what the name held.
#include "platform/media/PngFile.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// libpng's errors end the write through its jump buffer; its own message
// (to standard error) is not printed, the caller says what failed.
void quietError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void quietWarning(png_structp, png_const_charp)
{
}

// Why the name cannot take a new picture, or empty when it can: a folder,
// a device or pipe, a symbolic link (replacing it would surprise whoever
// made it; it is not followed), or a file nobody may write.
std::string refusedName(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return "";
    if (S_ISLNK(info.st_mode))
        return "it is a symbolic link (not followed, not replaced)";
    if (S_ISDIR(info.st_mode))
        return "it is a folder";
    if (!S_ISREG(info.st_mode))
        return "it is not a regular file";
    if ((info.st_mode & 0222) == 0)
        return "it is read-only";
    return "";
}

// What open(..., 0666) would give under the process's umask (mkostemp
// makes its files 0600). Read once: reading it means setting it.
mode_t newFileMode()
{
    static const mode_t mode = [] {
        const mode_t mask = umask(0);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

} // namespace

bool writePng(const std::string& path, int width, int height, const unsigned char* rgba)
{
    if (width <= 0 || height <= 0 || !rgba) {
        std::printf("png: nothing to write to %s\n", path.c_str());
        return false;
    }
    if (const std::string why = refusedName(path); !why.empty()) {
        std::printf("png: cannot write %s: %s\n", path.c_str(), why.c_str());
        return false;
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temporary = folder + "." + base + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        std::printf("png: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    fchmod(fd, newFileMode());
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        std::printf("png: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    auto failed = [&](const char* what, int why) {
        ::unlink(temporary.c_str());
        if (why != 0)
            std::printf("png: cannot write %s: %s; %s is as it was\n", path.c_str(), std::strerror(why),
                        path.c_str());
        else
            std::printf("png: cannot write %s: %s; %s is as it was\n", path.c_str(), what, path.c_str());
        return false;
    };
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return failed("out of memory", 0);
    }
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(rgba + static_cast<size_t>(y) * width * 4);

    errno = 0;
    if (setjmp(png_jmpbuf(png))) {
        // A write that failed left its reason in errno.
        const int why = errno;
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return failed("libpng could not write it", why);
    }
    png_init_io(png, file);
    // Pictures are written often and read by tools: favour speed over size.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    errno = 0;
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    const int flushWhy = errno;
    const bool closed = std::fclose(file) == 0;
    const int closeWhy = errno;
    if (!flushed || !closed)
        return failed("the file could not be finished", !flushed ? flushWhy : closeWhy);
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        return failed("it could not be put in place", errno);
    return true;
}

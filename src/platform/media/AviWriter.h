// AviWriter.h -- the capture file: an AVI of equally spaced frames read back
// from the picture, at a nominal frame rate, written with FFmpeg's libraries.
//
// Frames come in as glReadPixels delivers them with GL_BGRA: width x height x
// 4 bytes, B, G, R, A, the bottom row first. Whatever the compressor, the
// file plays upright.
//
// There is no compressor dialog: `compressor` names the choice before open.
//   "ffv1"     FFV1, lossless (the default)
//   "utvideo"  Ut Video, lossless
//   "raw"      uncompressed 32-bit BGRA bitmaps, rows bottom-up (BI_RGB)
//   "none"     as a cancelled dialog: no stream, nothing is written
#pragma once

#include <memory>
#include <string>

namespace platform {

namespace media {
class Output;
struct Encoder;
}
class SerialWorker;

class AviWriter {
public:
    AviWriter();
    ~AviWriter(); // closes the file
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // The compressors on offer, as `compressor` names them, default first.
    static const char* const kCompressors[];
    std::string compressor = "ffv1";

    // Creates the file and its one video stream at `fps` frames per second.
    // False (with the reason in error()) when no stream was made: an unknown
    // or refused compressor, "none", or a file that cannot be written. Then
    // writeFrame does nothing and close has nothing to finish.
    bool open(const char* fileName, int fps, int width, int height);
    // Appends one frame at frameIndex and moves frameIndex on; nothing
    // without a stream. The frame is copied and compressed on a thread of
    // its own while the show goes on. False when an earlier frame could not
    // be written (the file is then given up, see abandon).
    bool writeFrame(const unsigned char* pixels);
    // Finishes the file (index and headers), checks that it reads back and
    // puts it in place under its name (platform/media/MediaOutput.h: until then it
    // is written under a temporary name, and a second writer of the same
    // name is refused at open). A closed writer is never written again:
    // writeFrame does nothing until the next open. False when finishing
    // failed, or no frame was written: then the name keeps what it held.
    bool close();
    // Gives the file up: nothing appears under its name.
    void abandon();

    bool hasStream() const { return encoder != nullptr; }
    // The name the file has while it is written: ".NAME.part" beside it.
    static std::string temporaryName(const std::string& fileName);
    const std::string& error() const { return reason; }

    int width = 0, height = 0;
    int frameIndex = 0; // position of the next frame

private:
    // On the worker thread: frame `index` into the file.
    bool writeRaw(const unsigned char* pixels, int index);
    bool writeFlipped(const unsigned char* pixels, int index);

    std::unique_ptr<media::Output> file;
    media::Encoder* encoder = nullptr;
    struct Scratch;
    std::unique_ptr<Scratch> scratch; // frames and the colour converter
    std::string reason;
    std::unique_ptr<SerialWorker> worker; // last: it ends (running what is queued) first
};

} // namespace platform

// DataStore.h -- reads the show's data files from the packed archive.
//
// The archive is a plain run of zlib streams; which bytes belong to which
// member comes from an ArchiveDirectory compiled into the program. Every
// member is read, inflated and handed out whole; nothing is cached. The
// typed loaders live next to the formats they decode:
//   loadRaw, unpackedSize              DataStore.cpp
//   loadPngTexture, loadJpeg*          DataStoreImages.cpp
//   load3ds                            DataStore3ds.cpp
//   loadSwf                            DataStoreSwf.cpp
//   compileVertexProgram               DataStorePrograms.cpp
#pragma once

#include "resources/ArchiveDirectory.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct Lib3dsFile;
class swfScript;

class DataStore {
public:
    // The show's own archive: "bzed.qx7" in the working directory, with the
    // built-in directory.
    DataStore();
    // Any archive with its own directory (tests, tools).
    DataStore(const std::string& archivePath, const ArchiveDirectory& directory);
    virtual ~DataStore();

    // A shared resource by name, created on first request (the registry).
    virtual void* get(const char* name) = 0;

    // The member's bytes followed by one NUL, or null. Caller deletes[] it.
    unsigned char* loadRaw(const char* name);
    // The member's unpacked size, or 0 when the name is not in the directory.
    int unpackedSize(const char* name);

    // Image members (decoding in resources/ImageDecoding.h). The texture
    // loaders upload into the texture bound to the target the image size
    // selects (textureTargetFor in resources/TextureHolder.h): the caller
    // binds first. Linear filters, no mipmaps; rows top first. True when
    // something was uploaded; on failure the bound texture is left as it was.
    bool loadJpegTexture(const char* name);           // internal format 3 (RGB)
    bool loadJpegTextureCompressed(const char* name); // DXT1, compressed by the driver (RGB without S3TC)
    // 0 with the image size (nothing decoded), or -1.
    int loadJpegSize(const char* name, int* width, int* height);
    // RGB triples, top row first, into `rgb`, which holds width × height × 3
    // bytes as loadJpegSize reports them; 0 or -1.
    int loadJpegPixels(const char* name, unsigned char* rgb);
    // `transforms` goes to png_read_png (callers pass 0). Grey, RGB and
    // RGBA upload as GL_LUMINANCE, GL_RGB and GL_RGBA.
    bool loadPngTexture(const char* name, int transforms);
    // The same for an image drawn at a fixed size (an overlay over the whole
    // picture, a texture addressed in texels): a member of another size is
    // refused before anything is uploaded, named with both sizes, and counted
    // unreadable. Its size would choose another texture target than the one
    // the caller bound, and the upload would land in whatever texture is
    // bound there.
    bool loadPngTexture(const char* name, int transforms, int width, int height);

    // A new 3DS scene (caller owns it; free with lib3ds_file_free), or null.
    Lib3dsFile* load3ds(const char* name);
    // A new animation player over the member (caller owns it).
    swfScript* loadSwf(const char* name);
    // Compiles the "!!VP1.0" member into the bound NV vertex program (the
    // caller generates and binds it). False, with the member named on
    // standard output and counted unreadable, when it does not compile; the
    // compiler's messages go to standard error, one a line.
    bool compileVertexProgram(const char* name);

    // Whether the archive file is there, opens and holds every member of the
    // directory; `why` says what is wrong when it does not.
    bool archiveReadable(std::string& why) const;
    // Members a loader asked for and could not read or decode, in the order
    // of their first failure, each once.
    const std::vector<std::string>& unreadableMembers() const { return *unreadable; }
    // Prints one line naming them ("data: 2 members could not be read: ...")
    // when there are any; returns how many.
    int reportUnreadableMembers() const;
    void noteUnreadable(const char* name);

protected:
    unsigned char* readMember(const char* name); // loadRaw without the note
    std::map<std::string, void*> resources; // the registry's cache
    std::string archivePath;                 // "bzed.qx7"
    const ArchiveDirectory* directory;
    // Shared with the animation players, which note their member when a
    // watch first finds its layer empty, maybe after the store has gone.
    std::shared_ptr<std::vector<std::string>> unreadable = std::make_shared<std::vector<std::string>>();
};

// Whether the show's own archive ("bzed.qx7" in the working folder) holds
// every member of the built-in directory; `why` says what is wrong.
bool showArchiveReadable(std::string& why);

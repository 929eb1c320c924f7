// DemoResources.h -- the registry of shared named resources, on top of the
// data store, so the one pointer every effect constructor receives reaches
// both the archive and the shared objects.
//
// get(name) creates each shared object on its first request and returns the
// same one afterwards: the pbuffer, the screen copies, the four rhythm
// animations with their shared watch blocks and "white" flag, the
// distortion effect and its animated map, the circle mask, the shadow light,
// one screen copy per "Capture…" name, and "Good". Unknown names give null;
// every name asked for is recorded in the cache. Creating GL objects needs
// the window's context current.
#pragma once

#include "resources/DataStore.h"

class DemoResources : public DataStore {
public:
    DemoResources(); // the show's archive
    DemoResources(const std::string& archivePath, const ArchiveDirectory& directory);
    ~DemoResources() override; // forgets the objects; they live as long as the process

    void* get(const char* name) override;

    int good = 0; // quality flag behind "Good": 1, or 0 with option g (set by the start-up)

private:
    void createRhythms();
    void createDistortion();
    void createCircleMask();
};

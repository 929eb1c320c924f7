// DemoResources.h -- the registry of shared named resources, on top of the
// data store, so the one pointer every effect constructor receives reaches
// both the archive and the shared objects.
//
// Each name yields the same object on every request. Names the registry does
// not know yield null; every name asked for is recorded in the cache.
#pragma once

#include "resources/DataStore.h"

class DemoResources : public DataStore {
public:
    using DataStore::DataStore;

    void* get(const char* name) override;

    int good = 1; // quality flag behind "Good": 1, or 0 with option g
};

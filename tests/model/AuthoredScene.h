// AuthoredScene.h -- scenes written by the authoring library inside a test
// and read back through the engine's data store.
#pragma once

#include "Scene3ds.h"
#include "support/TestArchive.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// The scene as .3ds bytes; fails the test when it cannot be written.
inline std::vector<unsigned char> authoredBytes(const author3ds::Scene& scene)
{
    std::vector<unsigned char> bytes;
    std::string error;
    EXPECT_TRUE(author3ds::writeBytes(scene, bytes, error)) << error;
    return bytes;
}

// An archive holding authored members, with a store reading it.
struct AuthoredArchive {
    explicit AuthoredArchive(const std::vector<packer::Member>& members)
        : archive(members), store(archive)
    {
    }
    TestArchive archive;
    TestStore store;
};

} // namespace testsupport

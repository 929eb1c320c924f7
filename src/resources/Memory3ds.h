// Memory3ds.h -- a 3DS file in memory into a lib3ds file object.
//
// What the data store's load3ds does with a member's bytes, for callers that
// hold the bytes themselves (the fuzzing target). The bytes are checked
// before lib3ds sees them (DataStore3ds.cpp says what is refused).
#pragma once

#include <cstddef>

struct Lib3dsFile;

// A new 3DS scene (free with lib3ds_file_free), or null after printing
// "error reading <name>".
Lib3dsFile* read3dsFromMemory(const unsigned char* bytes, size_t size, const char* name);

// The length of lib3ds's chunk indentation text, 0 between loads; for tests
// that a failed parse leaves nothing open.
int lib3dsOpenChunkText();

// Whole-file access to the game's data: every data file is looked up in the registered
// pack archives first, in registration order, and then on disk.
#pragma once

#include <cstdint>

// Paths are the game's own (CP932, "\" or "/" separators, relative to the current folder).
// Blocks are allocated with malloc; the caller frees them with FreeBuffer.

bool FileExists(const char* path);
// 0 when the file exists nowhere.
uint32_t GetFileSizeByName(const char* path);
// The file's bytes followed by two zero bytes, or null when it exists nowhere.
uint8_t* LoadWholeFile(const char* path);
// A zero-terminated text: the ".EX3" form in the packs, then on disk, then the plain name
// in the packs, then on disk; null when none exists.
char* LoadFileToMemory(const char* path);

// Whole-file access to the game's data: every data file is looked up in the registered
// pack archives first, in registration order, and then on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "FilePacFunc/DataFileReader.h"
#include "FilePacFunc/Ex3.h"
#include "FilePacFunc/FilePac.h"

// Paths are the game's own (CP932, "\" or "/" separators, relative to the current folder).
// Blocks are allocated with malloc; the caller frees them with FreeBuffer.

bool FileExists(const char* path);
// 0 when the file exists nowhere.
uint32_t GetFileSizeByName(const char* path);
// The file's bytes followed by two zero bytes, or null when it exists nowhere or cannot
// be read whole.
uint8_t* LoadWholeFile(const char* path);
// The same, with the number of bytes read (the two zero bytes not counted) in *size.
uint8_t* LoadWholeFile(const char* path, uint32_t* size);
// A zero-terminated text: the ".EX3" form in the packs, then on disk, then the plain name
// in the packs, then on disk; null when none exists. A ".EX3" form that is found but
// empty or damaged gives null; the plain name is then not tried.
char* LoadFileToMemory(const char* path);
// The same, with the text's length (the terminating zeros not counted) in *size.
char* LoadFileToMemory(const char* path, uint32_t* size);

// Replaces the file name's extension with ".EX3", or appends it when the file name has
// none (a "." in a folder name, as in ".\data\x", is no extension).
void SetEx3Extension(std::string* path);
// The part after the last backslash (the whole path when it has none), cut to fit.
bool GetFileNamePart(char* destination, size_t destination_size, const char* path);

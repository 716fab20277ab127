// ".EX3" compressed text files: a 72-byte header and byte-pair encoded blocks.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kEx3HeaderSize = 72;
constexpr uint32_t kEx3DecodedSizeOffset = 68;
// Decoded texts are data files of a few hundred kilobytes at most; a header that asks for
// more than this is taken as damaged rather than allocated.
constexpr uint32_t kEx3MaxDecodedSize = 256u * 1024 * 1024;
// Pending right halves of nested pairs. An acyclic table of 256 codes never needs more
// than 257, so running out means the table refers to itself.
constexpr size_t kEx3StackSize = 512;

// Decodes the blocks after the header (data, size bytes) into out (out_size bytes).
// Returns false for malformed data: a pair table that runs past 256 codes or a stack that
// overflows. Never writes more than out_size bytes nor reads more than size bytes; the
// bytes read past the end count as zero.
bool DecodeBytePairData(const uint8_t* data, size_t size, uint8_t* out, size_t out_size);

// Frees *out and gives it a new malloc'd block holding the decoded text followed by two
// zero bytes; returns the decoded size. 0 (and *out null) when the file is shorter than
// its header, the decoded size is 0 or too large, the data is malformed or memory runs out.
uint32_t DecodeEx3File(char** out, const uint8_t* file, size_t file_size);

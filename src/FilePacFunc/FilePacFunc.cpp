// Whole-file access through the packs and the disk, and the ".EX3" lookup order of texts.
#include "FilePacFunc/FilePacFunc.h"

#include <cstdlib>
#include <cstring>

#include "platform/sys/Charset.h"
#include "platform/sys/File.h"

namespace {

// The whole file into the reader's own buffer; null when it is short or cannot be read.
uint8_t* ReadWhole(DataFileReader* reader, uint32_t* size) {
  uint32_t total = FileReaderGetSize(reader);
  // After this call the bytes sit in a buffer the reader still holds; FileReaderTakeBuffer below
  // hands it over to the caller.
  if (!FileReaderRead(reader, nullptr, 0, 0)) return nullptr;
  // A short read counts as failure and leaves *size untouched, which is why the callers set it to
  // 0 beforehand.
  if (reader->bytes_read.load() != total) return nullptr;
  *size = total;
  return FileReaderTakeBuffer(reader);
}

bool OnDisk(const char* path) { return plat::FileExists(path) && !plat::IsDirectory(path); }

}  // namespace

bool FileExists(const char* path) {
  if (!path) return false;
  return FilePacExists(&GameFilePacs, path) || OnDisk(path);
}

uint32_t GetFileSizeByName(const char* path) {
  DataFileReader reader;
  // 0 is also the size of an existing empty file, so this result alone does not tell the two
  // apart; FileExists does.
  if (!FileReaderOpen(&reader, path)) return 0;
  return FileReaderGetSize(&reader);
}

uint8_t* LoadWholeFile(const char* path) {
  uint32_t size = 0;
  return LoadWholeFile(path, &size);
}

uint8_t* LoadWholeFile(const char* path, uint32_t* size) {
  *size = 0;
  DataFileReader reader;
  if (!FileReaderOpen(&reader, path)) return nullptr;
  return ReadWhole(&reader, size);
}

void SetEx3Extension(std::string* path) {
  size_t name = FindFileNamePart(*path);
  size_t dot = path->rfind('.');
  // The last "." counts only from the file name's start. In ".\data\x" the name starts at 7 and
  // the dot is at 0, so ".EX3" is appended; "a.txt" becomes "a.EX3".
  if (dot != std::string::npos && dot >= name) path->erase(dot);
  path->append(".EX3");
}

bool GetFileNamePart(char* destination, size_t destination_size, const char* path) {
  if (!destination || destination_size == 0) return false;
  std::string_view p(path ? path : "");
  size_t start = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    // The trail byte of a Shift-JIS pair can be 0x5C and must not be taken for a backslash. Unlike
    // FindFileNamePart, "/" does not split here.
    if (plat::IsSjisLeadByte(c) && i + 1 < p.size()) {
      ++i;
    } else if (c == '\\') {
      start = i + 1;
    }
  }
  std::string_view name = p.substr(start);
  // One byte is kept for the zero: "title.txt" into 8 bytes gives "title.t".
  size_t n = std::min(name.size(), destination_size - 1);
  std::memcpy(destination, name.data(), n);
  destination[n] = 0;
  return true;
}

char* LoadFileToMemory(const char* path) {
  uint32_t size = 0;
  return LoadFileToMemory(path, &size);
}

char* LoadFileToMemory(const char* path, uint32_t* size_out) {
  *size_out = 0;
  if (!path) return nullptr;
  std::string ex3 = path;
  SetEx3Extension(&ex3);
  DataFileReader reader;
  if (FileReaderOpen(&reader, ex3.c_str())) {
    uint32_t size = 0;
    uint8_t* raw = ReadWhole(&reader, &size);
    FileReaderClose(&reader);
    char* text = nullptr;
    // text stays null when the read failed or the file is empty. The raw block belongs to this
    // function by now and is freed either way; free accepts null.
    if (raw && size > 0) *size_out = DecodeEx3File(&text, raw, size);
    std::free(raw);
    return text;
  }
  if (!FileReaderOpen(&reader, path)) return nullptr;
  return reinterpret_cast<char*>(ReadWhole(&reader, size_out));
}

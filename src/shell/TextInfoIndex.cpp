// The word-list index.
#include "shell/TextInfoIndex.h"

#include <cstdlib>
#include <cstring>

#include "FilePacFunc/FilePacFunc.h"
#include "lib/TextScan.h"

namespace {

// "\\END\\" once read: each backslash is doubled in the file.
constexpr char kEndMarker[] = "\\\\END\\\\";

int32_t TextLength(const std::string& text) {
  return text.size() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(text.size());
}

}  // namespace

bool ParseTextInfoEntries(TextInfoIndex* index, const char* path) {
  if (!index) return false;
  index->offsets.clear();
  index->text.clear();
  index->ok = false;
  if (!path) return false;
  uint8_t* block = LoadWholeFile(path);
  if (!block) return false;
  // The block ends in zero bytes; the text ends at the first of them.
  index->text.assign(reinterpret_cast<const char*>(block));
  std::free(block);
  index->offsets.reserve(513);

  const char* text = index->text.c_str();
  int32_t length = TextLength(index->text);
  int32_t pos = 0;
  lib::ScanSkipBlanks(text, length, pos, 0);
  char entry[kTextInfoEntrySize];
  for (;;) {
    int32_t at = pos;
    int32_t next = lib::ScanQuotedString(text, length, pos, entry, sizeof entry, false);
    // Running out of text (-1 at a zero byte or 0x1A) before the marker fails as a syntax
    // error does: the scan cannot go on from there.
    if (next < 0) {
      index->offsets.clear();
      return false;
    }
    if (std::strcmp(entry, kEndMarker) == 0) break;
    index->offsets.push_back(static_cast<uint32_t>(at));
    pos = next;
    lib::ScanSkipBlanks(text, length, pos, 0);
  }
  index->ok = true;
  return true;
}

CTextInfoIndex::~CTextInfoIndex() { FreeTextInfoIndex(); }

bool CTextInfoIndex::LoadTextInfoIndex() {
  if (index_) return index_->ok;
  index_ = new TextInfoIndex;
  char path[kTextInfoPathSize] = {};
  GetPath(path, sizeof path);
  path[sizeof path - 1] = 0;
  return ParseTextInfoEntries(index_, path);
}

int32_t CTextInfoIndex::GetTextInfo(uint32_t n, char* out, size_t size) const {
  if (out && size) out[0] = 0;
  if (!index_ || !index_->ok || n >= index_->offsets.size()) return lib::kScanSyntaxError;
  return lib::ScanQuotedString(index_->text.c_str(), TextLength(index_->text),
                               static_cast<int32_t>(index_->offsets[n]), out, size, true);
}

uint32_t CTextInfoIndex::EntryCount() const {
  return index_ && index_->ok ? static_cast<uint32_t>(index_->offsets.size()) : 0;
}

void CTextInfoIndex::FreeTextInfoIndex() {
  delete index_;
  index_ = nullptr;
}

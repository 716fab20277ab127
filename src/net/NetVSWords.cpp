// The network versus word tables.
#include "net/NetVSWords.h"

#include <cstdio>
#include <cstring>

// Turns word numbers, counts and session end codes into text for the network screens. Words come
// from an indexed table loaded on demand. A word with a count is never handed to printf whole: its
// one integer conversion is checked, rebuilt and formatted alone.
CNetVSKillInfoTextInfo NetVSKillInfoTextInfo;

void CNetVSKillInfoTextInfo::GetPath(char* buffer, size_t size) {
  if (buffer && size) std::snprintf(buffer, size, "%s", kNetVSKillInfoWordPath);
}

// The buffer starts zeroed, so a table that cannot be loaded gives an empty string.
std::string GetWord(CTextInfoIndex& table, uint32_t n) {
  char out[kTextInfoEntrySize] = {};
  if (table.LoadTextInfoIndex()) table.GetTextInfo(n, out, sizeof out);
  return out;
}

namespace {

constexpr size_t kMaxWidthDigits = 3;

// One conversion at text[at] (just after its "%"): the length it spans and the printf
// form of it rebuilt from the checked parts; 0 when it is not an accepted conversion.
size_t ParseIntConversion(const std::string& text, size_t at, std::string* conversion) {
  size_t i = at;
  std::string flags;
  while (i < text.size() && std::strchr("-+ #0", text[i]) && text[i] != '\0') flags += text[i++];
  std::string width;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') width += text[i++];
  if (width.size() > kMaxWidthDigits) return 0;
  if (i < text.size() && text[i] == 'l') ++i;
  // strchr also finds the terminator, hence the extra zero test. Example: "05d" returns 3 and
  // rebuilds as "%05ld".
  if (i >= text.size() || !std::strchr("diu", text[i]) || text[i] == '\0') return 0;
  *conversion = "%" + flags + width + "l" + text[i];
  return i + 1 - at;
}

}  // namespace

// A word with a second or unaccepted conversion comes back unchanged; "%%" becomes "%".
std::string FormatCountWord(const std::string& word, int32_t count) {
  std::string out;
  int conversions = 0;
  for (size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '%') {
      out += word[i];
      continue;
    }
    if (i + 1 < word.size() && word[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::string conversion;
    const size_t n = ParseIntConversion(word, i + 1, &conversion);
    if (n == 0 || ++conversions > 1) return word;
    char field[kMaxWidthDigits * 4 + 32];
    if (conversion.back() == 'u') {
      // Going through uint32_t first makes -1 print as 4294967295 even where long has 64 bits.
      std::snprintf(field, sizeof field, conversion.c_str(), static_cast<unsigned long>(static_cast<uint32_t>(count)));
    } else {
      std::snprintf(field, sizeof field, conversion.c_str(), static_cast<long>(count));
    }
    out += field;
    // Lands on the conversion's last character; the loop's own increment steps past it.
    i += n;
  }
  return out;
}

// Either output pointer may be null. Codes outside 0 to 14 fall into category 4.
void GetCloseStatusCategory(uint32_t* category, uint32_t* status, uint32_t end_code) {
  if (status) *status = end_code;
  uint32_t c = 4;
  switch (end_code) {
    case 0: c = 0; break;
    case 1: case 2: case 3: case 9: case 13: c = 1; break;
    case 4: case 5: case 6: case 7: case 14: c = 2; break;
    case 8: case 10: case 11: case 12: c = 3; break;
    default: break;
  }
  if (category) *category = c;
}

// Finer than the categories: 3 and 13 share category 1 but have their own words.
uint32_t GetCloseStatusWord(uint32_t status) {
  switch (status) {
    case 1: case 2: case 9: return 70;
    case 3: return 69;
    case 4: case 5: case 6: case 7: case 14: return 72;
    case 8: case 10: case 11: return 73;
    case 12: return 74;
    case 13: return 71;
    default: return kWordNoStatus;
  }
}

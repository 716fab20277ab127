// The ini readers and the profile writer. Texts are Shift-JIS: every scan steps over
// double-byte characters whole, so a trail byte of 0x5B, 0x5C or 0x5D is never a bracket.
#include "Quillkit/IniFile.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "FilePacFunc/FilePacFunc.h"
#include "platform/sys/Charset.h"
#include "platform/sys/File.h"

namespace {

// The zero byte, CR, LF, "=" and "/" all lie below 0x40, so none of them can be taken for the
// second half of a character.
bool IsTrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// Bytes of the character at p: 2 for a double-byte character, 0 at the end of the text.
size_t CharLen(const char* p) {
  auto c = static_cast<unsigned char>(p[0]);
  if (c == 0) return 0;
  // A lead byte right before the terminator counts as one byte, because 0 is no trail byte; a scan
  // therefore cannot step over the end of the text.
  if (plat::IsSjisLeadByte(c) && IsTrailByte(static_cast<unsigned char>(p[1]))) return 2;
  return 1;
}

bool IsComment(const char* p) { return p[0] == '/' && p[1] == '/'; }

// The CR that ends the line, or the end of the text.
const char* LineEnd(const char* p) {
  while (*p && *p != '\r') p += CharLen(p);
  return p;
}

// The start of the following line, blank lines not skipped.
const char* LineAfter(const char* p) {
  p = LineEnd(p);
  if (*p == '\r') ++p;
  if (*p == '\n') ++p;
  return p;
}

const char* NextLine(const char* p) { return IniSkipBlankLines(LineAfter(p)); }

// Length of the key text of a line (before tab, "=", "//" or the line end, blanks cut).
size_t KeyLength(const char* line) {
  const char* p = line;
  size_t len = 0;
  while (*p && *p != '\r' && *p != '\t' && *p != '=' && !IsComment(p)) {
    size_t n = CharLen(p);
    bool blank = n == 1 && *p == ' ';
    p += n;
    if (!blank) len = static_cast<size_t>(p - line);
  }
  return len;
}

// The bracketed name of a "[" line: its length, or 0 when the line is no section line
// (no "]" before the line end, or an empty name).
size_t SectionNameLength(const char* line) {
  if (*line != '[') return 0;
  const char* p = line + 1;
  while (*p && *p != '\r') {
    size_t n = CharLen(p);
    // For "[ab]" the bracket is found at offset 3, giving 2. "[]" gives 0, the same answer as for
    // no section line.
    if (n == 1 && *p == ']') return static_cast<size_t>(p - line - 1);
    p += n;
  }
  return 0;
}

void CopyBounded(char* dst, size_t size, const char* src, size_t len) {
  // Without this test size - 1 would wrap round to a huge limit.
  if (size == 0) return;
  if (len > size - 1) len = size - 1;
  std::memcpy(dst, src, len);
  dst[len] = 0;
}

// Stops at the first byte that is no digit, so "12abc" gives 12 and a text without digits gives 0.
// Blanks are not skipped here; IniValuePointer has already done that.
int ParseIniInt(const char* p) {
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    // Capping after each digit keeps the next v * 10 far inside 64 bits. The cap lies beyond both
    // int limits, so the tests below still clamp correctly: "99999999999" stops at 4294967296 and
    // comes out as 2147483647.
    if (v > int64_t{1} << 32) v = int64_t{1} << 32;  // saturates below, as the C library does
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// As the C library reads a decimal number (locale-independent: the dialogs may set one).
float ParseIniFloat(const char* p) {
  const char* end = LineEnd(p);
  // from_chars takes a minus but no plus, so the plus is stepped over by hand. "+-1" must then be
  // refused here, or it would be read as -1.
  if (p < end && *p == '+') {
    ++p;
    if (p < end && *p == '-') return 0.0f;
  }
  double d = 0.0;
  auto r = std::from_chars(p, end, d, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves d untouched here; the C library gives HUGE_VAL or 0.
    d = 0.0;
  } else if (r.ec != std::errc()) {
    return 0.0f;
  }
  return static_cast<float>(d);
}

}  // namespace

const char* IniSkipBlankLines(const char* p) {
  // Each round takes at most one CR, LF, tab and blank, in that order, then a comment line if one
  // follows. The loop ends when a round moves nothing, so any mix of them is passed, indented
  // comments included.
  for (;;) {
    const char* start = p;
    if (*p == '\r') ++p;
    if (*p == '\n') ++p;
    if (*p == '\t') ++p;
    if (*p == ' ') ++p;
    if (IsComment(p)) p = LineAfter(p);
    if (p == start || *p == 0) return p;
  }
}

size_t IniFindDelimiter(const char* line, const char* delimiters) {
  const char* p = line;
  while (*p && *p != '\r') {
    // Tested before the delimiters, so in "a//=b" the answer is 1, the offset of the comment.
    // Callers must look at the byte found, as IniValuePointer does.
    if (IsComment(p)) return static_cast<size_t>(p - line);
    size_t n = CharLen(p);
    if (n == 1 && std::strchr(delimiters, *p)) return static_cast<size_t>(p - line);
    p += n;
  }
  return 0;
}

size_t IniValueLength(const char* value) {
  const char* p = value;
  size_t len = 0;
  while (*p && *p != '\r' && !IsComment(p)) {
    size_t n = CharLen(p);
    bool blank = n == 1 && (*p == ' ' || *p == '\t');
    p += n;
    if (!blank) len = static_cast<size_t>(p - value);
  }
  return len;
}

size_t IniCopyKeyName(char* key, size_t size, const char* line) {
  size_t len = KeyLength(line);
  CopyBounded(key, size, line, len);
  // The length is that of the uncut key, so a result of size or more tells the caller that the
  // copy was shortened.
  return len;
}

bool IniKeyEquals(const char* line, const char* name) {
  size_t n = std::strlen(name);
  // The first-byte test turns most lines away before KeyLength has to scan them.
  if (n == 0 || n > kIniKeyMax || line[0] != name[0]) return false;
  return KeyLength(line) == n && std::memcmp(line, name, n) == 0;
}

const char* IniValuePointer(const char* line) {
  // An "=" as the first byte also gives 0, so a line with an empty key has no value. "k=" does
  // have one: the pointer is then not null and stands on the line end.
  size_t d = IniFindDelimiter(line, "=");
  if (d == 0 || line[d] != '=') return nullptr;  // a comment before any "=" ends the line
  const char* p = line + d + 1;
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

const char* IniFindSectionText(const char* text, const char* name) {
  size_t n = std::strlen(name);
  for (const char* p = IniSkipBlankLines(text); *p; p = NextLine(p)) {
    // strncmp stops at a zero byte, so p[1 + n] is read only after n bytes have matched and lies
    // within the text. Names of any length can be found here, unlike in the index.
    if (p[0] == '[' && std::strncmp(p + 1, name, n) == 0 && p[1 + n] == ']') return p;
  }
  return nullptr;
}

// ---- readers ----

IniReaderBase::~IniReaderBase() { Delete(); }

bool IniReaderBase::Open(const char* path) {
  Clear();
  mode_ = 0;
  if (!path) return false;
  char* text = reinterpret_cast<char*>(LoadWholeFile(path));
  if (!text) return false;
  std::snprintf(path_, sizeof path_, "%s", path);
  // The object now owns the buffer, and Clear releases it with std::free.
  text_ = text;
  text_borrowed_ = false;
  IndexSections();
  return true;
}

bool IniReaderBase::OpenText(const char* text) {
  Clear();
  mode_ = 0;
  if (!text) return false;
  // Section positions are offsets into this text and the cursor points into it, so the caller must
  // not change it while the reader is in use.
  text_ = text;
  text_borrowed_ = true;
  IndexSections();
  return true;
}

void IniReaderBase::Clear() {
  if (text_ && !text_borrowed_) std::free(const_cast<char*>(text_));
  text_ = nullptr;
  text_borrowed_ = false;
  // Only the count is reset. The array and its capacity stay for the next text, while the pointers
  // below must go, since they point into the text just released.
  section_count_ = 0;
  current_name_[0] = 0;
  current_pos_ = nullptr;
  cursor_ = nullptr;
}

void IniReaderBase::Delete() {
  Clear();
  std::free(sections_);
  // Null pointer and zero capacity make a second Delete harmless, such as the destructor's after
  // an explicit call, and let AddSection start again from 16.
  sections_ = nullptr;
  section_capacity_ = 0;
}

const IniSectionEntry* IniReaderBase::SectionAt(uint32_t i) const {
  return i < section_count_ ? &sections_[i] : nullptr;
}

void IniReaderBase::SetCurrentSection(const char* name, const char* position) {
  // A name too long for the field is not kept at all: keeping the previous name with the
  // new position would answer a later select of the previous name with this section.
  if (std::strlen(name) < sizeof current_name_) {
    std::snprintf(current_name_, sizeof current_name_, "%s", name);
  } else {
    current_name_[0] = 0;
  }
  current_pos_ = position;
}

const IniSectionEntry* IniReaderBase::FindSectionInList(const char* name) const {
  // The first of several sections with one name wins, as it does in IniFindSectionText.
  for (uint32_t i = 0; i < section_count_; ++i) {
    if (std::strcmp(sections_[i].name, name) == 0) return &sections_[i];
  }
  return nullptr;
}

// Capacities run 16, 32, 64 with kDouble; with kTimes13 the step after 16 is 20, the fraction of
// 20.8 being dropped.
HRESULT IniReaderBase::AddSection(const IniSectionEntry& entry) {
  if (section_count_ == section_capacity_) {
    uint32_t cap;
    if (section_capacity_ == 0) {
      cap = 16;
    } else if (growth_ == Growth::kDouble) {
      cap = section_capacity_ * 2;
    } else {
      cap = static_cast<uint32_t>(static_cast<float>(section_capacity_) * 1.2999999523f);
    }
    if (cap <= section_capacity_ || cap > (1u << 26)) return E_OUTOFMEMORY;
    void* grown = std::realloc(sections_, sizeof(IniSectionEntry) * cap);
    if (!grown) return E_OUTOFMEMORY;
    // sections_ is overwritten only once realloc has succeeded, so after a failure the old entries
    // are still there and still owned.
    sections_ = static_cast<IniSectionEntry*>(grown);
    section_capacity_ = cap;
  }
  sections_[section_count_++] = entry;
  return S_OK;
}

void IniReaderBase::IndexSections() {
  for (const char* p = IniSkipBlankLines(text_); *p; p = NextLine(p)) {
    size_t n = SectionNameLength(p);
    // A longer name would not fit the entry. SelectSection still finds such a section through its
    // text search.
    if (n >= 1 && n <= kIniSectionNameMax) {
      IniSectionEntry e{};
      std::memcpy(e.name, p + 1, n);
      e.name[n] = 0;
      e.position = static_cast<uint32_t>(p - text_);
      if (AddSection(e) != S_OK) continue;  // dropped, as the list could not grow
    }
  }
}

const char* IniReaderBase::SelectSection(const char* name) {
  if (!name || !*name || !text_) return nullptr;
  // Selecting the current section again needs no search, but it puts the cursor back on the "["
  // line, so a NextKey walk starts over.
  if (current_pos_ && std::strcmp(name, current_name_) == 0) {
    cursor_ = current_pos_;
    return current_pos_;
  }
  const char* pos = nullptr;
  if (const IniSectionEntry* e = FindSectionInList(name)) {
    pos = text_ + e->position;
  } else {
    // Reached for names the index does not hold: too long, dropped when the list could not grow,
    // or absent from the text.
    pos = IniFindSectionText(text_, name);
  }
  if (!pos) return nullptr;
  SetCurrentSection(name, pos);
  cursor_ = pos;
  return pos;
}

// Goes through SelectSection, so a lookup in the middle of a NextKey walk moves the cursor back to
// a "[" line.
const char* IniReaderBase::FindValue(const char* section, const char* key) {
  const char* pos = SelectSection(section);
  if (!pos || !key) return pos;
  for (const char* line = NextLine(pos); *line && *line != '['; line = NextLine(line)) {
    // The first line with this key decides. If it has no "=", the result is null even when a later
    // line repeats the key with a value.
    if (IniKeyEquals(line, key)) return IniValuePointer(line);
  }
  return nullptr;
}

size_t IniReaderBase::GetValueString(const char* section, const char* key, char* buffer,
                                     size_t size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = 0;
  // A null key is refused here because FindValue would answer it with the "[" line, which is no
  // value.
  if (mode_ != 0 || !key) return 0;
  const char* v = FindValue(section, key);
  if (!v) return 0;
  size_t len = IniValueLength(v);
  CopyBounded(buffer, size, v, len);
  // The count leaves out the zero: "abcdef" into 4 bytes stores "abc" and returns 3.
  return len < size ? len : size - 1;
}

bool CIniFile::OpenForWrite(const char* path) {
  Clear();
  mode_ = 1;
  // Emptied before the checks, so WriteInt refuses to write after a failed call.
  path_[0] = 0;
  // A cut path would name another file.
  if (!path || !*path || std::strlen(path) >= sizeof path_) return false;
  std::snprintf(path_, sizeof path_, "%s", path);
  return true;
}

const char* CIniFile::SelectSectionAt(uint32_t i) {
  const IniSectionEntry* e = SectionAt(i);
  if (!e) return nullptr;
  const char* pos = text_ + e->position;
  // Reaches a later section of a repeated name, which a search by name would not. SelectSection
  // with that name then stays on this one while it is current.
  SetCurrentSection(e->name, pos);
  cursor_ = pos;
  return pos;
}

bool CIniFile::NextKey(char* key, size_t size) {
  if (key && size) key[0] = 0;
  if (!cursor_) return false;
  const char* line = NextLine(cursor_);
  // The cursor does not move at the end of a section, so it stays on the last key line and further
  // calls return false again.
  if (*line == 0 || *line == '[') return false;
  if (key) IniCopyKeyName(key, size, line);
  cursor_ = line;
  return true;
}

// Right after a select the cursor is on the "[" line, so NextKey must come first. def covers a
// missing cursor or "="; a value that is no number, as in "k=abc", gives 0.
int CIniFile::GetInt(int def) {
  if (mode_ != 0) return 0;
  const char* v = cursor_ ? IniValuePointer(cursor_) : nullptr;
  return v ? ParseIniInt(v) : def;
}

float CIniFile::GetFloat(float def) {
  if (mode_ != 0) return 0.0f;
  const char* v = cursor_ ? IniValuePointer(cursor_) : nullptr;
  return v ? ParseIniFloat(v) : def;
}

size_t CIniFile::GetString(char* buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = 0;
  if (mode_ != 0 || !cursor_) return 0;
  const char* v = IniValuePointer(cursor_);
  if (!v) return 0;
  size_t len = IniValueLength(v);
  CopyBounded(buffer, size, v, len);
  return len < size ? len : size - 1;
}

bool CIniFile::WriteInt(const char* section, const char* key, int value) {
  if (mode_ != 1 || !path_[0]) return false;
  char text[32];
  // The blank after "=" is skipped again by IniValuePointer when the value is read back.
  std::snprintf(text, sizeof text, " %d", value);
  return WriteProfileValue(section, key, text, path_);
}

// ---- profile writer ----

namespace {

bool HasLineEnd(const char* s) { return std::strchr(s, '\r') || std::strchr(s, '\n'); }

bool ValidSectionName(const char* s) {
  if (!s || !*s || HasLineEnd(s)) return false;
  // Steps by character, so a double-byte character ending in 0x5D is allowed. A real "]" would end
  // the name early on reading.
  for (const char* p = s; *p; p += CharLen(p)) {
    if (CharLen(p) == 1 && *p == ']') return false;
  }
  return true;
}

bool ValidKeyName(const char* s) {
  if (!s || !*s || HasLineEnd(s)) return false;
  size_t n = std::strlen(s);
  // A leading "[" would be read as a section line, a leading blank skipped by IniSkipBlankLines
  // and a trailing one cut by KeyLength.
  if (n > kIniKeyMax || s[0] == '[' || s[0] == ' ' || s[n - 1] == ' ') return false;
  // The reader must find the same key again.
  return KeyLength(s) == n;
}

// The edit of one profile write on the file's bytes; false when the names are unusable.
bool EditProfileText(std::string& text, const char* section, const char* key, const char* value) {
  if (!ValidSectionName(section) || !ValidKeyName(key)) return false;
  if (!value) value = "";
  if (std::strchr(value, '\r')) return false;
  // The reader stops at the first zero byte, so that is where the text ends for it too.
  const char* base = text.c_str();

  CIniFile ini;
  // The reader borrows the string's own buffer, so text must stay unchanged until the edit has
  // been worked out. The result is kept as offsets, since the replace may move the buffer.
  ini.OpenText(base);
  std::string line_text = std::string(key) + "=" + value;

  size_t at = 0, replaced = 0;
  std::string insert;
  if (const char* head = ini.SelectSection(section)) {
    // Where a new key would go: right after the last key line, ahead of any blank or comment lines
    // that close the section. In "[A]\r\nx=1\r\n\r\n[B]\r\n" it ends up as 10, so the empty line
    // still separates the new key from "[B]".
    const char* after = LineAfter(head);
    // True when the line runs into the end of the text without a CR; a line end must then be put
    // in before the new key.
    bool open_line = *LineEnd(head) != '\r';
    bool found = false;
    for (const char* line = NextLine(head); *line && *line != '['; line = NextLine(line)) {
      if (IniKeyEquals(line, key)) {
        at = static_cast<size_t>(line - base);
        // Stops short of the CR, so the line keeps its own ending, but a comment behind the old
        // value is replaced along with it.
        replaced = static_cast<size_t>(LineEnd(line) - line);
        insert = line_text;
        found = true;
        break;
      }
      after = LineAfter(line);
      open_line = *LineEnd(line) != '\r';
    }
    if (!found) {
      at = static_cast<size_t>(after - base);
      insert = (open_line ? "\r\n" : "") + line_text + "\r\n";
    }
  } else {
    at = std::strlen(base);
    // Only CR or CR LF counts as a line end, matching LineEnd. An empty text gets no line break in
    // front of the new section.
    bool ends_line = at > 0 && (base[at - 1] == '\r' || (at > 1 && base[at - 1] == '\n' && base[at - 2] == '\r'));
    insert = std::string(at > 0 && !ends_line ? "\r\n" : "") + "[" + section + "]\r\n" +
             line_text + "\r\n";
  }
  ini.Delete();
  text.replace(at, replaced, insert);
  return true;
}

// The file's bytes; false when it exists and cannot be read.
bool ReadProfileFile(const char* path, std::string* text, bool* existed) {
  // A file that does not exist counts as an empty text and a success, so the first write creates
  // it.
  text->clear();
  *existed = plat::FileExists(path);
  if (!*existed) return true;
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(path, bytes)) return false;
  text->assign(bytes.begin(), bytes.end());
  return true;
}

// The innermost live batch; each batch remembers the one before it in outer_. There is no lock
// around it.
ProfileWriteBatch* g_profile_batch = nullptr;

}  // namespace

bool WriteProfileValue(const char* section, const char* key, const char* value,
                       const char* path) {
  if (!path || !*path) return false;
  // Paths are compared byte for byte, so another spelling of the same file is not gathered. For a
  // gathered write, true means the text in memory was edited; whether it reached the disk is known
  // from Commit.
  if (ProfileWriteBatch* b = g_profile_batch; b && b->path_ == path) {
    if (!b->Load()) return false;
    return EditProfileText(b->text_, section, key, value);
  }
  std::string text;
  bool existed;
  if (!ReadProfileFile(path, &text, &existed)) return false;
  if (!EditProfileText(text, section, key, value)) return false;
  return plat::AtomicReplaceFile(path, text.data(), text.size());
}

// outer_ takes the old pointer before the body replaces it, so batches must end in the reverse
// order of their creation.
ProfileWriteBatch::ProfileWriteBatch(const char* path) : path_(path ? path : ""), outer_(g_profile_batch) {
  g_profile_batch = this;
}

ProfileWriteBatch::~ProfileWriteBatch() {
  // The result is dropped here; a caller that needs to know whether the save worked must call
  // Commit itself.
  Commit();
  g_profile_batch = outer_;
}

bool ProfileWriteBatch::Load() {
  // The file is read at the first write, so a batch without writes does not touch it. After a
  // failed read loaded_ stays false, and the next write tries again.
  if (!loaded_) {
    if (!ReadProfileFile(path_.c_str(), &on_disk_, &existed_)) return false;
    text_ = on_disk_;
    loaded_ = true;
  }
  return true;
}

bool ProfileWriteBatch::Commit() {
  if (!loaded_ || (existed_ && text_ == on_disk_)) return true;
  if (!plat::AtomicReplaceFile(path_, text_.data(), text_.size())) return false;
  // Updated only after a successful save: a failed Commit can be repeated, also by the destructor,
  // and a second one without new writes does nothing.
  on_disk_ = text_;
  existed_ = true;
  return true;
}

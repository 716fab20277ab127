// Pack archives: directory parsing with every field checked against the pack's real size,
// hashed lookup, scrambling, and the registration list.
#include "FilePacFunc/FilePac.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "lib/DataCursor.h"
#include "platform/sys/Charset.h"

// FileReaderOpen searches this list before it tries the disk.
FilePacList GameFilePacs;

namespace {

// One directory record as the directory holds it: a record cut short by the end of the
// directory reads as zeros past that end, and `present` says how many bytes were there.
struct DirRecord {
  // Folder and file records share this array, so a file record must not be longer than a folder
  // record.
  uint8_t bytes[kFilePacFolderRecordSize] = {};
  size_t present = 0;
  uint32_t Word(size_t at) const {
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
  }
};

// A start at or past the end of the directory gives an all-zero record with present 0.
DirRecord TakeRecord(const std::vector<uint8_t>& dir, uint64_t at, size_t size) {
  DirRecord r;
  if (at < dir.size()) {
    r.present = static_cast<size_t>(std::min<uint64_t>(size, dir.size() - at));
    std::memcpy(r.bytes, dir.data() + at, r.present);
  }
  return r;
}

// The name field at offset 12, unscrambled when the pack has a seed. Only a name that the
// directory holds up to its zero byte makes the entry findable.
void ReadName(const DirRecord& r, uint32_t seed, uint32_t step_word, uint32_t field_size,
              FilePacEntry* out) {
  constexpr size_t kNameAt = 12;
  const size_t held = r.present > kNameAt ? std::min<size_t>(r.present - kNameAt, field_size) : 0;
  uint8_t field[kFilePacFolderNameSize] = {};
  std::memcpy(field, r.bytes + kNameAt, held);
  if (seed != 0) {
    FilePacKey key;
    InitFilePacKey(&key, seed, static_cast<uint8_t>(step_word), field_size);
    // Only the held bytes are unscrambled. Running the key over the zeros behind a cut would turn
    // them into key bytes, and the search for the end of the name relies on real data.
    ScrambleFilePacBytes(&key, field, held);
  }
  const void* zero = std::memchr(field, 0, held);
  if (!zero) return;
  size_t len = static_cast<const uint8_t*>(zero) - field;
  out->name = LowerFilePacName(std::string_view(reinterpret_cast<const char*>(field), len));
  out->hash = HashFilePacName(out->name);
  out->readable = true;
}

// How many records of `record_size` bytes from `start` begin inside the directory: the
// ones after those are wholly missing, empty and never found, so they are not stored.
uint64_t RecordsBegun(uint64_t dir_size, uint64_t start, uint64_t record_size, uint64_t count) {
  // Rounds up so that a cut record still counts: 250 bytes with records of 100 hold 3. The result
  // also bounds the vectors by the real directory size, whatever count the header claims.
  if (start >= dir_size) return 0;
  return std::min<uint64_t>(count, (dir_size - start + record_size - 1) / record_size);
}

}  // namespace

void InitFilePacKey(FilePacKey* key, uint32_t seed, uint8_t step, uint32_t limit) {
  key->seed = seed;
  // A step of 0 would leave the key bytes the same for the whole run, so the fallback replaces it.
  key->step = step ? step : kFilePacFallbackStep;
  key->index = 0;
  for (int i = 0; i < 4; ++i) key->key[i] = static_cast<uint8_t>(seed >> (8 * i));
  key->position = 0;
  key->limit = limit;
}

void AdvanceFilePacKey(FilePacKey* key, uint32_t n) {
  // Key bytes only move while the position is below the limit, so an advance past the
  // limit stops there; done in closed form because a seek may go megabytes ahead.
  if (key->position >= key->limit) return;
  uint64_t from = key->position;
  uint64_t to = std::min<uint64_t>(from + n, key->limit);
  // Counts the positions below m that use key byte i, since position p uses byte p % 4. For m = 6
  // the four bytes are used 2, 2, 1 and 1 times.
  auto count_below = [](uint64_t m, int i) { return (m + 3 - i) / 4; };
  for (int i = 0; i < 4; ++i) {
    // Each use adds the step once and the key byte wraps at 256, so the low 8 bits of the number
    // of uses are enough. The result must equal what ScrambleFilePacBytes reaches byte by byte.
    uint64_t steps = count_below(to, i) - count_below(from, i);
    key->key[i] = static_cast<uint8_t>(key->key[i] + key->step * (steps & 0xFF));
  }
  key->position = static_cast<uint32_t>(to);
  key->index = static_cast<uint8_t>(to % 4);
}

// XOR undoes itself, so the same call scrambles and unscrambles. The key keeps its place between
// calls, and bytes from the limit on are left as they are.
void ScrambleFilePacBytes(FilePacKey* key, uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n && key->position < key->limit; ++i) {
    bytes[i] ^= key->key[key->index];
    key->key[key->index] = static_cast<uint8_t>(key->key[key->index] + key->step);
    key->index = (key->index + 1) & 3;
    ++key->position;
  }
}

// Changes only A to Z, independent of the locale. Stored and searched names both pass through
// here, so any change must apply to both.
std::string LowerFilePacName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

uint32_t HashFilePacName(std::string_view lowered) {
  uint32_t sum = 0;
  for (size_t i = 0; i < lowered.size(); ++i) {
    // Bytes count as signed, so 0x82 adds -126 times its index. The first character has index 0
    // and adds nothing: "ab" and "cb" both give 98, which is why the lookups compare names as
    // well.
    int32_t value = static_cast<signed char>(lowered[i]);
    sum += static_cast<uint32_t>(value) * static_cast<uint32_t>(i);
  }
  return sum;
}

void ResetFilePacHeader(FilePacHeader* h) {
  *h = FilePacHeader{};
  std::memcpy(h->magic, "FilePacHeaderA", 14);
  h->version = 1;
  h->seed = static_cast<uint32_t>(std::time(nullptr));
  h->content_scrambled = 1;
  h->content_step = kFilePacDefaultContentStep;
  h->prefix_length = kFilePacDefaultPrefixLength;
}

size_t FindFileNamePart(std::string_view path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    // The second byte of a Shift-JIS character can have the value of a backslash, so the pair is
    // stepped over whole and not taken for a separator.
    if (plat::IsSjisLeadByte(c) && i + 1 < path.size()) {
      ++i;
    } else if (c == '\\' || c == '/') {
      start = i + 1;
    }
  }
  return start;
}

std::string_view RemoveFileSpec(std::string_view path) {
  size_t name = FindFileNamePart(path);
  // Drops the separator too: "data/a.txt" gives "data". A bare file name gives an empty folder
  // name.
  return name == 0 ? std::string_view() : path.substr(0, name - 1);
}

CFilePac_File::CFilePac_File() {
  path.reserve(256);
  ResetFilePacHeader(&header);
}

CFilePac_File::~CFilePac_File() { CloseFilePac(this); }

// Clearing the vectors ends the life of every entry pointer the find functions returned. The lock
// is recursive because the functions that hold it call each other.
void CloseFilePac(CFilePac_File* pack) {
  std::lock_guard<std::recursive_mutex> guard(pack->lock);
  pack->current = -1;
  pack->position = 0;
  ResetFilePacHeader(&pack->header);
  pack->folders.clear();
  pack->files.clear();
  pack->path.clear();
  pack->last_file = -1;
  pack->last_folder = -1;
  pack->file.Close();
  pack->file_size = 0;
  pack->open = false;
}

bool OpenFilePac(CFilePac_File* pack, const char* path) {
  CloseFilePac(pack);
  if (!path) return false;
  std::lock_guard<std::recursive_mutex> guard(pack->lock);
  // The file, header and entries are built in locals and moved in at the end, so each early return
  // leaves the pack closed, as CloseFilePac left it.
  plat::FileHandle file;
  if (!file.Open(path, plat::FileHandle::Mode::kRead)) return false;
  int64_t real_size = file.Size();
  if (real_size < kFilePacHeaderSize) return false;
  uint64_t size = static_cast<uint64_t>(real_size);

  uint8_t head[kFilePacHeaderSize];
  if (file.ReadAt(head, sizeof head, 0) != kFilePacHeaderSize) return false;
  FilePacHeader h;
  DataCursor hc(head, sizeof head);
  hc.Bytes(reinterpret_cast<uint8_t*>(h.magic), 16);
  hc.U32(&h.version);
  hc.U32(&h.seed);
  hc.U32(&h.data_start);
  hc.U32(&h.reserved);
  hc.U32(&h.folder_count);
  hc.U32(&h.file_count);
  hc.U32(&h.content_scrambled);
  hc.U32(&h.content_step);
  hc.U32(&h.prefix_length);

  // The directory is read as far as the pack holds it; what it lacks reads as zero and
  // leaves those entries empty, so a short directory costs only the entries it cut.
  if (h.data_start < kFilePacHeaderSize) return false;
  // Cannot go below zero, as both values were checked against the header size above.
  const uint64_t dir_size = std::min<uint64_t>(h.data_start, size) - kFilePacHeaderSize;
  std::vector<uint8_t> dir(dir_size);
  if (dir_size && file.ReadAt(dir.data(), dir_size, kFilePacHeaderSize) != static_cast<int64_t>(dir_size))
    return false;

  // The file records start after the declared number of folder records, not the number stored, and
  // the product is taken in 64 bits so that a huge count cannot wrap.
  const uint64_t files_at = uint64_t(h.folder_count) * kFilePacFolderRecordSize;
  std::vector<FilePacEntry> folders(RecordsBegun(dir_size, 0, kFilePacFolderRecordSize, h.folder_count));
  std::vector<FilePacEntry> files(RecordsBegun(dir_size, files_at, kFilePacFileRecordSize, h.file_count));
  for (size_t i = 0; i < folders.size(); ++i) {
    FilePacEntry& f = folders[i];
    const DirRecord r = TakeRecord(dir, uint64_t(i) * kFilePacFolderRecordSize, kFilePacFolderRecordSize);
    f.index = r.Word(4);
    ReadName(r, h.seed, r.Word(8), kFilePacFolderNameSize, &f);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    FilePacEntry& f = files[i];
    const DirRecord r = TakeRecord(dir, files_at + uint64_t(i) * kFilePacFileRecordSize, kFilePacFileRecordSize);
    f.offset = r.Word(0);
    f.index = r.Word(4);
    f.size = r.Word(8);
    // The low byte of the file's size is the key step for its name: a size of 300 gives 44. A
    // folder record has a word of its own for this.
    ReadName(r, h.seed, f.size, kFilePacFileNameSize, &f);
    // Data that lies past the end of the pack makes this entry unreadable, not the pack.
    if (uint64_t(h.data_start) + f.offset + f.size > size) f.readable = false;
  }

  pack->header = h;
  pack->folders = std::move(folders);
  pack->files = std::move(files);
  pack->file = std::move(file);
  pack->file_size = size;
  pack->path = path;
  pack->open = true;
  return true;
}

const FilePacEntry* FindFilePacFolder(CFilePac_File* pack, std::string_view folder) {
  std::lock_guard<std::recursive_mutex> guard(pack->lock);
  std::string name = LowerFilePacName(folder);
  uint32_t hash = HashFilePacName(name);
  // Repeated lookups in one folder are answered from the last hit without a scan. The name is
  // still compared, as the remembered folder may be another one.
  if (pack->last_folder >= 0 && pack->last_folder < int64_t(pack->folders.size())) {
    const FilePacEntry& last = pack->folders[pack->last_folder];
    if (last.readable && last.hash == hash && last.name == name) return &last;
  }
  for (size_t i = 0; i < pack->folders.size(); ++i) {
    const FilePacEntry& f = pack->folders[i];
    if (f.readable && f.hash == hash && f.name == name) {
      pack->last_folder = static_cast<int64_t>(i);
      return &f;
    }
  }
  return nullptr;
}

const FilePacEntry* FindFilePacFile(CFilePac_File* pack, std::string_view file_name,
                                    uint32_t first) {
  std::lock_guard<std::recursive_mutex> guard(pack->lock);
  if (first >= pack->files.size()) return nullptr;
  std::string name = LowerFilePacName(file_name);
  uint32_t hash = HashFilePacName(name);
  // The files of a folder lie together and share one index value, so the value at the folder's
  // first file identifies its run.
  uint32_t run = pack->files[first].index;
  for (size_t i = first; i < pack->files.size(); ++i) {
    const FilePacEntry& f = pack->files[i];
    if (!f.readable || f.hash != hash) continue;
    // The first hash match outside the run ends the search, so a file of the same name in a later
    // folder is not returned.
    if (f.index != run) return nullptr;
    if (f.name == name) {
      pack->last_file = static_cast<int64_t>(i);
      return &f;
    }
  }
  return nullptr;
}

const FilePacEntry* FindFilePacEntry(CFilePac_File* pack, const char* path) {
  if (!path) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(pack->lock);
  if (!pack->open) return nullptr;
  std::string_view p(path);
  // A bare file name is looked up in a folder whose name is empty, so it is found only if the pack
  // has such a folder.
  const FilePacEntry* folder = FindFilePacFolder(pack, RemoveFileSpec(p));
  if (!folder) return nullptr;
  return FindFilePacFile(pack, p.substr(FindFileNamePart(p)), folder->index);
}

bool OpenFilePacEntry(CFilePac_File* pack, const char* path) {
  std::lock_guard<std::recursive_mutex> guard(pack->lock);
  const FilePacEntry* entry = FindFilePacEntry(pack, path);
  if (!entry) return false;
  // Kept as an index, which a reader compares with its own entry_index to tell whether the pack
  // still stands on its entry. A pack has one current entry, and opening another replaces it.
  pack->current = entry - pack->files.data();
  pack->position = 0;
  return true;
}

void CloseFilePacEntry(CFilePac_File* pack) {
  std::lock_guard<std::recursive_mutex> guard(pack->lock);
  pack->current = -1;
  pack->position = 0;
}

uint32_t ReadFilePacData(CFilePac_File* pack, const FilePacEntry& entry, uint32_t pos,
                         void* buffer, uint32_t size) {
  // A position at or past the end reads nothing, and no read runs into the next file.
  if (!pack->open || pos >= entry.size) return 0;
  // With 100 bytes in the entry and pos 90, a request for 50 becomes 10.
  uint32_t n = std::min(size, entry.size - pos);
  uint64_t at = uint64_t(pack->header.data_start) + entry.offset + pos;
  int64_t got = pack->file.ReadAt(buffer, n, static_cast<int64_t>(at));
  if (got <= 0) return 0;
  if (pack->header.content_scrambled) {
    // The key is built anew for each read and moved on to pos, so a read from the middle decodes
    // the same bytes as one from the start. Content past prefix_length is stored plain and passes
    // unchanged.
    FilePacKey key;
    InitFilePacKey(&key, pack->header.seed, static_cast<uint8_t>(pack->header.content_step),
                   pack->header.prefix_length);
    AdvanceFilePacKey(&key, pos);
    ScrambleFilePacBytes(&key, static_cast<uint8_t*>(buffer), static_cast<size_t>(got));
  }
  return static_cast<uint32_t>(got);
}

uint32_t ReadFilePacEntry(CFilePac_File* pack, void* buffer, uint32_t size) {
  std::lock_guard<std::recursive_mutex> guard(pack->lock);
  if (pack->current < 0 || !buffer) return 0;
  const FilePacEntry& entry = pack->files[pack->current];
  // 0 asks for the whole entry; ReadFilePacData then cuts it to what lies behind the position.
  if (size == 0) size = entry.size;
  uint32_t got = ReadFilePacData(pack, entry, pack->position, buffer, size);
  pack->position += got;
  return got;
}

bool SeekFilePacEntry(CFilePac_File* pack, int32_t offset, int32_t origin) {
  std::lock_guard<std::recursive_mutex> guard(pack->lock);
  if (pack->current < 0) return false;
  const FilePacEntry& entry = pack->files[pack->current];
  int64_t base = origin == 1 ? pack->position : origin == 2 ? entry.size : 0;
  // The sum is 64-bit, so it cannot wrap before the clamp. A position past the end is kept, and
  // the next read there returns 0.
  int64_t to = std::clamp<int64_t>(base + offset, 0, 0xFFFFFFFF);
  pack->position = static_cast<uint32_t>(to);
  return true;
}

FilePacList::~FilePacList() { CloseAllFilePacs(this); }

bool AddFilePac(FilePacList* list, const char* path) {
  auto* pack = new CFilePac_File;
  if (!OpenFilePac(pack, path)) {
    delete pack;
    return false;
  }
  // The list owns the pack from here on. A pack that failed to open never gets in, so the list
  // holds only packs that opened.
  list->items.push_back({pack, path});
  return true;
}

CFilePac_File* FindFileInPacks(FilePacList* list, const char* path) {
  for (FilePacListItem& item : list->items) {
    // Packs are tried in the order they were added and the first hit wins. The hit becomes that
    // pack's current entry, while packs without the file keep theirs.
    if (OpenFilePacEntry(item.pack, path)) return item.pack;
  }
  return nullptr;
}

bool FilePacExists(FilePacList* list, const char* path) {
  for (FilePacListItem& item : list->items) {
    // Unlike FindFileInPacks this leaves each pack's current entry and position alone.
    if (FindFilePacEntry(item.pack, path)) return true;
  }
  return false;
}

void CloseAllFilePacs(FilePacList* list) {
  // Deleting a pack closes it. Readers still open on one must be closed before this, since
  // FileReaderClose takes the pack's lock.
  for (FilePacListItem& item : list->items) delete item.pack;
  list->items.clear();
}

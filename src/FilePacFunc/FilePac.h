// Pack archives ("FilePacHeaderA"): one pack, its directory and lookup by the game's own
// path strings, reads of one packed file with content unscrambling, and the ordered list
// of registered packs in which every data file is looked up first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/File.h"

constexpr uint32_t kFilePacHeaderSize = 52;
constexpr uint32_t kFilePacFolderRecordSize = 268;
constexpr uint32_t kFilePacFileRecordSize = 44;
constexpr uint32_t kFilePacFolderNameSize = 256;
constexpr uint32_t kFilePacFileNameSize = 32;
// Used by every scrambling run whose stored step byte is 0, and as the content step of an
// empty header. Our pack writer uses the same value.
constexpr uint8_t kFilePacFallbackStep = 0x6B;
constexpr uint8_t kFilePacDefaultContentStep = kFilePacFallbackStep;
constexpr uint32_t kFilePacDefaultPrefixLength = 4096;

struct FilePacHeader {
  char magic[16] = {};
  uint32_t version = 0;
  uint32_t seed = 0;
  uint32_t data_start = 0;
  uint32_t reserved = 0;
  uint32_t folder_count = 0;
  uint32_t file_count = 0;
  uint32_t content_scrambled = 0;
  uint32_t content_step = 0;
  uint32_t prefix_length = 0;
};

// One directory entry, folder or file.
struct FilePacEntry {
  std::string name;   // lower-cased A-Z only
  uint32_t hash = 0;
  uint32_t index = 0;   // folder: first-file index; file: folder number
  uint32_t offset = 0;  // file: data offset from the data start
  uint32_t size = 0;    // file: size in bytes
  // False for a record the directory cut short, a name without its zero byte, or file
  // data past the pack's end: such an entry is never found.
  bool readable = false;
};

struct FilePacKey {
  uint32_t seed = 0;
  uint8_t step = 0;
  uint8_t index = 0;
  uint8_t key[4] = {};
  uint32_t position = 0;
  uint32_t limit = 0;
};

void InitFilePacKey(FilePacKey* key, uint32_t seed, uint8_t step, uint32_t limit);
void AdvanceFilePacKey(FilePacKey* key, uint32_t n);
// Scrambling and unscrambling are the same operation.
void ScrambleFilePacBytes(FilePacKey* key, uint8_t* bytes, size_t n);

// Pack lookup keys: "A"-"Z" become "a"-"z" byte by byte, trail bytes of Shift-JIS included.
std::string LowerFilePacName(std::string_view name);
uint32_t HashFilePacName(std::string_view lowered);
void ResetFilePacHeader(FilePacHeader* header);

class CFilePac_File {
 public:
  CFilePac_File();
  virtual ~CFilePac_File();
  CFilePac_File(const CFilePac_File&) = delete;
  CFilePac_File& operator=(const CFilePac_File&) = delete;

  bool open = false;
  std::string path;
  FilePacHeader header;
  std::vector<FilePacEntry> folders;
  std::vector<FilePacEntry> files;
  int64_t current = -1;        // index into files, -1 none
  uint32_t position = 0;       // inside the current entry
  int64_t last_file = -1;
  int64_t last_folder = -1;
  // Kept open from OpenFilePac to CloseFilePac; every read is positioned, so readers of
  // different entries of one pack do not move each other's place.
  plat::FileHandle file;
  uint64_t file_size = 0;
  // Guards the lookup caches and the current entry: the character data loader reads
  // while the main thread may look something up.
  std::recursive_mutex lock;
};

bool OpenFilePac(CFilePac_File* pack, const char* path);
void CloseFilePac(CFilePac_File* pack);
bool OpenFilePacEntry(CFilePac_File* pack, const char* path);
void CloseFilePacEntry(CFilePac_File* pack);
uint32_t ReadFilePacEntry(CFilePac_File* pack, void* buffer, uint32_t size);
bool SeekFilePacEntry(CFilePac_File* pack, int32_t offset, int32_t origin);
const FilePacEntry* FindFilePacEntry(CFilePac_File* pack, const char* path);
const FilePacEntry* FindFilePacFolder(CFilePac_File* pack, std::string_view folder);
const FilePacEntry* FindFilePacFile(CFilePac_File* pack, std::string_view name, uint32_t first);
// Reads bytes of one file of the pack at a position inside it, unscrambled; the count is
// bounded by the file's size. Used by every reader of a pack entry.
uint32_t ReadFilePacData(CFilePac_File* pack, const FilePacEntry& entry, uint32_t pos,
                         void* buffer, uint32_t size);

// The game's path split: the file name after the last "\" or "/", and the folder part
// before that separator ("" when there is none). Lead bytes of Shift-JIS pairs are
// stepped over, so a trail byte 0x5C is no separator.
size_t FindFileNamePart(std::string_view path);
std::string_view RemoveFileSpec(std::string_view path);

struct FilePacListItem {
  CFilePac_File* pack = nullptr;
  std::string path;
};

class FilePacList {
 public:
  FilePacList() = default;
  ~FilePacList();  // DestroyFilePacList: closes all packs
  FilePacList(const FilePacList&) = delete;
  FilePacList& operator=(const FilePacList&) = delete;
  std::vector<FilePacListItem> items;
};

bool AddFilePac(FilePacList* list, const char* path);
CFilePac_File* FindFileInPacks(FilePacList* list, const char* path);
bool FilePacExists(FilePacList* list, const char* path);
void CloseAllFilePacs(FilePacList* list);

// The program's one list: registration order is search order.
extern FilePacList GameFilePacs;

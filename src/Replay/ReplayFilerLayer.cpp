// The replay browser and its worker thread.
#include "Replay/ReplayFilerLayer.h"

#include <cstdio>
#include <cstring>

#include "Quillkit/GrpManager.h"
#include "Sound/soundproc.h"
#include "media/D3DXFontManage.h"
#include "media/SysFont.h"
#include "platform/sys/Charset.h"
#include "platform/sys/Clock.h"
#include "platform/sys/File.h"
#include "scenes/CharaList.h"

namespace {

// Draw passes these sizes as the source rectangles of the text textures, so MakeText and Draw must
// go on using the same constants.
constexpr int kRowTextureWidth = 512;
constexpr int kRowTextureHeight = 32;
constexpr int kInfoTextureWidth = 1024;
constexpr int kInfoTextureHeight = 128;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kPanelLineColour = 0xFFE6E6E6;

// Nulling the handle makes a second release do nothing, so the cleanup paths may overlap.
void ReleaseHandle(TextureHandle* t) {
  if (*t) ReleaseTextureObject(*t);
  *t = nullptr;
}

// Byte offsets of the "\\" separators, skipping the trail bytes of two-byte Shift-JIS
// characters (a trail byte may be 0x5C).
std::vector<size_t> SeparatorOffsets(const std::string& path) {
  // For the bytes 0x83 0x5C 0x5C the first 0x5C is a trail byte and is skipped; only offset 2 is
  // returned.
  std::vector<size_t> out;
  for (size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (plat::IsSjisLeadByte(c) && i + 1 < path.size())
      ++i;
    else if (c == '\\')
      out.push_back(i);
  }
  return out;
}

std::string ShownFolder(const std::string& path) {
  std::string out = path;
  // One byte replaces one byte, so the offsets found in the original path stay right for the copy.
  for (size_t at : SeparatorOffsets(path)) out[at] = '/';
  return out;
}

// Cuts at the last real separator: "a\b\c" becomes "a\b". A path without one gives an empty
// string.
std::string ParentFolder(const std::string& path) {
  const std::vector<size_t> at = SeparatorOffsets(path);
  return at.empty() ? std::string() : path.substr(0, at.back());
}

bool HasReplayExtension(const std::string& name) {
  // Only the last dot counts, so "x.rep.bak" is refused and "x.Rep" accepted. Only the letters a
  // to z are folded, without regard to the locale.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot);
  for (char& c : ext)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return ext == ".REP";
}

// The levels come straight from a file and may hold any value, hence the range test before
// indexing.
const char* LevelName(int32_t v, const char* const (&names)[5]) { return v >= 0 && v <= 4 ? names[v] : "N/A"; }

std::string PlayerText(const ReplayPlayerBlock& p) {
  std::string s = p.cpu ? "<CPU>" : "";
  return s + GetCharaDisplayName(p.character) + GetStyleLabel(p.style);
}

}  // namespace

// Entries own their row texture, so dropping one from a list is enough to release it.
ReplayFilerItem::~ReplayFilerItem() { ReleaseTexture(); }
void ReplayFilerItem::ReleaseTexture() { ReleaseHandle(&texture); }

ReplayPictureSlot::~ReplayPictureSlot() {
  for (auto& t : large) ReleaseHandle(&t);
  for (auto& t : small) ReleaseHandle(&t);
}

std::string GetCharaDisplayName(int32_t chara_id) {
  const CharaListEntry* e = GetCharaListEntry(chara_id);
  if (!e) return "";
  // The name is read up to the field's size at most, in case it fills the field without a NUL. A
  // listed character with an empty name gets a placeholder, while an unlisted id gives an empty
  // string.
  const size_t n = strnlen(e->Name, sizeof e->Name);
  return n ? std::string(e->Name, n) : std::string("不明なキャラクター");
}

const char* GetStyleLabel(int32_t style) {
  static const char* const kLabels[10] = {"[C]",           "[F]",           "[H]",           "??? Style No.3",
                                          "??? Style No.4", "??? Style No.5", "??? Style No.6", "??? Style No.7",
                                          "??? Style No.8", "[E]"};
  // The style number indexes the table directly, so the table's order and its ten entries must
  // match this range.
  return style >= 0 && style <= 9 ? kLabels[style] : "??? Style Error";
}

std::array<std::string, 4> FormatReplayInfoLines(const ReplayHeader& h) {
  static const char* const kDamage[5] = {"LOWEST", "LOW", "NORMAL", "HIGH", "HIGHEST"};
  static const char* const kTimer[5] = {"INFINITY", "SLOW", "NORMAL", "FAST", "FASTEST"};
  std::array<std::string, 4> lines;
  lines[0] = PlayerText(h.players[0]) + " VS " + PlayerText(h.players[1]);
  char buf[128];
  // Both formats take the same single number; 2 gives "2WINS BATTLE " and 1 gives "1WIN BATTLE ".
  std::snprintf(buf, sizeof buf, h.wins_needed == 1 ? "%dWIN BATTLE " : "%dWINS BATTLE ", h.wins_needed);
  lines[1] = buf;
  std::snprintf(buf, sizeof buf, "DAMAGE [%s]  TIMER [%s]", LevelName(h.damage_level, kDamage),
                LevelName(h.timer_speed, kTimer));
  lines[2] = buf;
  std::snprintf(buf, sizeof buf, "%d/%02d/%02d %02d:%02d:%02d", h.date[0], h.date[1], h.date[2], h.date[3], h.date[4],
                h.date[5]);
  lines[3] = buf;
  return lines;
}

CReplayFilerLayer::CReplayFilerLayer() = default;

// The worker uses the members, so Close has to join it before they are destroyed.
CReplayFilerLayer::~CReplayFilerLayer() { Close(); }

void CReplayFilerLayer::Start() {
  state = kReplayFilerListing;
  input_direction = input_action = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    pictures_.clear();
    // A slot's index is the character id, which is how PictureSlot and the worker address it.
    for (int i = 0; i < kReplayPictureSlotCount; ++i) pictures_.push_back(std::make_unique<ReplayPictureSlot>());
    font_ = std::make_unique<CD3DXFontManageEx>();
    font_->settings.device = g_pD3DDevice;
    CreateMenuFontDesc(&font_->settings.font);
    font_->settings.font.Height = 20;
    font_->settings.font.Weight = 400;
    font_->settings.font.Quality = 4;
    std::strncpy(font_->settings.font.FaceName, "MS UI Gothic", sizeof font_->settings.font.FaceName - 1);
    font_->Recreate();
    top_row_ = 0;
    depth_ = 0;
    // The stack holds one cursor per folder level, so its size is depth_ + 1. Update must change
    // both together.
    cursor_stack_.assign(1, 0);
    ReleaseInfoTexture();
  }
  ReleaseHandle(&background_);
  ReleaseHandle(&icons_);
  background_ = LoadTexture(".\\grp\\replay\\rep_BG");
  icons_ = LoadTexture(".\\grp\\replay\\rep_icon00");
  // The job and the run flag are set before the thread starts: WorkerLoop tests the flag at once
  // and would leave if it were still 0.
  job_ = kFilerJobRescan;
  run_flag_ = 1;
  if (!worker_.Start([this] { WorkerLoop(); })) run_flag_ = 0;
}

void CReplayFilerLayer::Close() {
  run_flag_ = 0;
  // Join comes before the lock. The worker takes lock_ on each turn, so waiting for it while
  // holding the lock could hang.
  worker_.Join();
  std::lock_guard<std::mutex> guard(lock_);
  DeleteAllEntries();
  font_.reset();
  ReleaseHandle(&folder_line_);
  ReleaseInfoTexture();
  ReleaseHandle(&background_);
  ReleaseHandle(&icons_);
  ReleaseAllPictures();
}

// ---- worker ----

void CReplayFilerLayer::WorkerLoop() {
  while (run_flag_.load()) {
    // Sleeping before the lock is taken gives the main thread a gap in which to get it.
    plat::SystemClock().Sleep(1);
    std::lock_guard<std::mutex> guard(lock_);
    switch (job_.load()) {
      // Turning Stop into Idle is the worker's answer to Update, which waits for it before it
      // clears the list.
      case kFilerJobStop:
        job_ = kFilerJobIdle;
        break;
      case kFilerJobRescan: {
        scan_result_ = ScanFolder();
        MakeFolderLine();
        // A stop request that came in meanwhile must survive.
        uint32_t expected = kFilerJobRescan;
        // The exchange happens only if the job is still Rescan; a plain store would overwrite a
        // Stop and leave Update waiting.
        job_.compare_exchange_strong(expected, kFilerJobService);
        break;
      }
      case kFilerJobService: {
        // One entry is taken per turn, so the lock is released between files and the list grows
        // while it is shown.
        SortInNextEntry();
        // Row textures are made just for the visible window; Draw releases those outside it.
        // top_row_ is raised to 0 first because a negative value would turn into a huge size_t.
        const size_t end = std::min(list_.size(), static_cast<size_t>(std::max(top_row_, 0)) + kReplayFilerVisibleRows);
        for (size_t i = static_cast<size_t>(std::max(top_row_, 0)); i < end && !Cancelled(); ++i)
          if (!list_[i]->texture) MakeEntryTexture(i);
        for (int id = 0; id < static_cast<int>(pictures_.size()) && !Cancelled(); ++id) {
          LoadCharaPictures(id, 0);
          LoadCharaPictures(id, 1);
          // Cleared whether or not the load worked. Draw sets the bits again while the entry is
          // selected, so a picture that failed to load is tried again.
          pictures_[static_cast<size_t>(id)]->request_bits = 0;
        }
        if (!Cancelled()) MakeInfoPanel();
        break;
      }
      default:
        break;
    }
  }
}

// Close clears run_flag_ without taking the lock, so the answer can change in the middle of a
// turn. The service loops ask between items to keep the wait in Join short.
bool CReplayFilerLayer::Cancelled() const {
  const uint32_t job = job_.load();
  return !run_flag_.load() || job == kFilerJobStop || job == kFilerJobIdle;
}

int CReplayFilerLayer::ScanFolder() {
  // The old entries go before the folder is tested, so a failed scan leaves an empty list.
  // MakeFolderLine turns -1 and -2 into a message next to the folder name.
  DeleteAllEntries();
  ReleaseHandle(&folder_line_);
  ReleaseInfoTexture();
  if (!plat::IsDirectory(folder)) return -1;
  std::vector<plat::FoundFile> found;
  if (!plat::FindFiles(folder + "\\*", &found)) return -2;
  // The search leaves ".." out; below the starting folder it leads back up.
  if (depth_ > 0) {
    // Queued before the folders found, and SortInNextEntry takes folders first, so the way up is
    // the top row.
    auto up = std::make_unique<ReplayFilerItem>();
    up->folder = 1;
    up->name = "..";
    up->path = folder + "\\..";
    pending_folders_.push_back(std::move(up));
  }
  // Folders and files are queued apart so that folders list first. Files are not opened here; that
  // is left to SortInNextEntry, one per turn.
  for (const plat::FoundFile& f : found) {
    auto item = std::make_unique<ReplayFilerItem>();
    item->folder = f.is_directory ? 1 : 0;
    item->name = f.name;
    item->path = folder + "\\" + f.name;
    (f.is_directory ? pending_folders_ : pending_files_).push_back(std::move(item));
  }
  return 1;
}

void CReplayFilerLayer::MakeFolderLine() {
  std::string text = ShownFolder(folder);
  if (scan_result_ == -1) text += " 「フォルダが存在しません」";
  if (scan_result_ == -2) text += " 「リプレイファイルが存在しません」";
  ReleaseHandle(&folder_line_);
  folder_line_ = MakeText(kRowTextureWidth, kRowTextureHeight, {{0, text}}, kWhite);
}

// Handles at most one pending entry per call. A file that is turned down uses up the call too, so
// the list may stay the same while the queue shrinks.
void CReplayFilerLayer::SortInNextEntry() {
  const size_t pending = pending_folders_.size() + pending_files_.size();
  // Room for everything pending is reserved at the first entry, so later additions need not
  // reallocate.
  if (list_.empty() && pending > 0) list_.reserve(pending);
  if (!pending_folders_.empty()) {
    list_.push_back(std::move(pending_folders_.front()));
    pending_folders_.erase(pending_folders_.begin());
    return;
  }
  if (pending_files_.empty()) return;
  std::unique_ptr<ReplayFilerItem> item = std::move(pending_files_.front());
  pending_files_.erase(pending_files_.begin());
  // The name test costs nothing and comes before the file is opened.
  if (!HasReplayExtension(item->name)) return;
  const int check = CheckReplayFile(item->path.c_str());
  // The result codes of CheckReplayFile are compared with the kFilerEntry constants directly, so
  // the two sets must stay equal. Replays of another version are listed; files that cannot be
  // opened or lack the magic are not.
  if (check != kFilerEntryValid && check != kFilerEntryOtherVersion) return;
  item->result = check;
  if (check == kFilerEntryValid) {
    item->header = std::make_unique<ReplayHeader>();
    if (!ReadReplayHeaderFromFile(item->path.c_str(), item->header.get())) {
      item->header.reset();
      // The file passed the check but its header could not be read, for instance because it is cut
      // short. It stays in the list as missing.
      item->result = kFilerEntryMissing;
    }
  }
  list_.push_back(std::move(item));
}

void CReplayFilerLayer::MakeEntryTexture(size_t row) {
  ReplayFilerItem& e = *list_[row];
  // The colour is baked into the texture. Code that changes an entry's result must also release
  // its texture, as Update does, or the row keeps the old colour.
  const uint32_t colour = e.result == kFilerEntryOtherVersion ? kReplayRowColourOtherVersion
                          : e.result == kFilerEntryMissing    ? kReplayRowColourMissing
                                                              : kWhite;
  e.texture = MakeText(kRowTextureWidth, kRowTextureHeight, {{1, e.IsParent() ? "一つ上のフォルダへ" : e.name}}, colour);
}

void CReplayFilerLayer::LoadCharaPictures(int32_t chara_id, int player) {
  ReplayPictureSlot* slot = PictureSlot(chara_id);
  // Bit 0 asks for the first player's pictures and bit 1 for the second's; Draw sets them for the
  // selected entry.
  if (!slot || !(slot->request_bits & (1u << player))) return;
  char name[96];
  const auto p = static_cast<size_t>(player);
  if (!slot->large[p]) {
    // Player 0 with character 7 gives ".\grp\replay\rep_cha\rip_cha1P_07". The player number in
    // the name counts from 1.
    std::snprintf(name, sizeof name, "%srip_cha%01dP_%02d", ".\\grp\\replay\\rep_cha\\", player + 1, chara_id);
    slot->large[p] = LoadTexture(name);
  }
  if (!slot->small[p]) {
    std::snprintf(name, sizeof name, "%srip_cha%01dP_s%02d", ".\\grp\\replay\\rep_cha_s\\", player + 1, chara_id);
    slot->small[p] = LoadTexture(name);
  }
}

void CReplayFilerLayer::MakeInfoPanel() {
  // An existing panel is never refreshed. Whoever moves the cursor or changes the selected entry's
  // result has to release it so that it is built anew.
  if (info_ || cursor_stack_.empty() || cursor_stack_.back() >= list_.size()) return;
  ReplayFilerItem& e = *list_[cursor_stack_.back()];
  std::vector<std::pair<int, std::string>> lines;
  // This must precede the tests below: a failed read changes the result to missing, and the same
  // call then shows that message.
  if (e.result == kFilerEntryValid && !e.header) {
    e.header = std::make_unique<ReplayHeader>();
    if (!ReadReplayHeaderFromFile(e.path.c_str(), e.header.get())) {
      e.header.reset();
      e.result = kFilerEntryMissing;
    }
  }
  if (e.result == kFilerEntryOtherVersion) {
    lines.emplace_back(0, "リプレイファイルのバージョンが違います");
  } else if (e.result == kFilerEntryMissing) {
    lines.emplace_back(0, e.IsParent() ? "親フォルダが存在しません、一度ファイルメニューを終了させてください"
                          : e.folder   ? "フォルダが存在しません"
                                       : "ファイルが存在しないか、不明なファイルです");
  } else if (e.result == kFilerEntryValid) {
    const auto text = FormatReplayInfoLines(*e.header);
    // Lines stand 20 pixels apart, the font height set in Start, so the four start at 0, 20, 40
    // and 60.
    for (size_t i = 0; i < text.size(); ++i) lines.emplace_back(static_cast<int>(20 * i), text[i]);
  }
  // A folder that has not been found missing gives no text and so no panel; IsSettled allows for
  // that.
  if (lines.empty()) return;
  info_ = MakeText(kInfoTextureWidth, kInfoTextureHeight, lines, kWhite);
}

TextureHandle CReplayFilerLayer::MakeText(int width, int height, const std::vector<std::pair<int, std::string>>& lines,
                                          uint32_t colour) {
  // A null result leaves the caller's handle empty, so the worker tries a row or panel again on a
  // later turn.
  if (!font_) return nullptr;
  TextureHandle t = CreateManagedTexture(width, height, kFmtA8R8G8B8);
  if (!t) return nullptr;
  font_->AttachTexture((*t)->texture);
  // A newly created texture has no defined contents, so it is cleared before the text goes on.
  font_->ClearTexture();
  BeginTextureText(font_.get());
  for (const auto& [y, text] : lines) font_->DrawText(0, 0, y, text.c_str(), colour);
  EndTextureText(font_.get());
  // The font is detached so that it does not go on pointing at a texture whose lifetime now
  // belongs to the caller.
  font_->AttachTexture(nullptr);
  return t;
}

// ---- shared helpers (lock held) ----

void CReplayFilerLayer::DeleteAllEntries() {
  pending_folders_.clear();
  pending_files_.clear();
  // The cursor stack is not touched and may point past the empty list, which is why its readers
  // compare it with list_.size().
  list_.clear();
}

void CReplayFilerLayer::ReleaseInfoTexture() { ReleaseHandle(&info_); }

// With the slots gone PictureSlot returns null for any id until Start fills them again.
void CReplayFilerLayer::ReleaseAllPictures() { pictures_.clear(); }

ReplayPictureSlot* CReplayFilerLayer::PictureSlot(int32_t chara_id) {
  // A header may name any id; only 0..99 have slots.
  if (chara_id < 0 || chara_id >= static_cast<int32_t>(pictures_.size())) return nullptr;
  return pictures_[static_cast<size_t>(chara_id)].get();
}

// ---- main thread ----

void CReplayFilerLayer::Update() {
  // Chosen and Cancelled last for one update; the next call sets the state back to listing.
  state = kReplayFilerListing;
  std::unique_lock<std::mutex> guard(lock_);
  // Signed 64-bit values let the cursor go below 0 before it is clamped, which unsigned arithmetic
  // would wrap.
  const auto n = static_cast<int64_t>(list_.size());
  if (cursor_stack_.empty()) cursor_stack_.assign(1, 0);
  const int64_t old_c = cursor_stack_.back();
  int64_t c = old_c;
  if (n > 0) {
    // Directions are numpad digits: 2 and 8 move one row, 4 and 6 a whole page. The cursor stops
    // at the ends of the list and does not wrap round.
    if (input_direction == 2) c += 1;
    if (input_direction == 8) c -= 1;
    if (input_direction == 4) c -= kReplayFilerVisibleRows;
    if (input_direction == 6) c += kReplayFilerVisibleRows;
    c = std::clamp<int64_t>(c, 0, n - 1);
    int64_t top = top_row_;
    // Scrolls just far enough to keep the cursor in view: from top row 0, a cursor at
    // kReplayFilerVisibleRows makes the top row 1.
    if (top > c) top = c;
    if (c - top >= kReplayFilerVisibleRows) top = c - (kReplayFilerVisibleRows - 1);
    if (top >= n - (kReplayFilerVisibleRows - 1)) top = n - (kReplayFilerVisibleRows - 1);
    if (top < 0) top = 0;
    top_row_ = static_cast<int32_t>(top);
    // Only a real move plays the sound and drops the panel, so pushing against the end of the list
    // is silent.
    if (c != old_c) {
      SeRequests[kSeMenuCursor] = 1;
      cursor_stack_.back() = static_cast<uint32_t>(c);
      ReleaseInfoTexture();
    }
  }
  if (input_action == 1 && n > 0) {
    ReplayFilerItem& e = *list_[static_cast<size_t>(c)];
    if (e.result != kFilerEntryOtherVersion) {
      // The disk may have changed since the scan, so the entry is checked again. The way up is
      // tested through ParentFolder because its own path ends in "..".
      const bool exists = e.folder ? plat::IsDirectory(e.IsParent() ? ParentFolder(folder) : e.path)
                                   : CheckReplayFile(e.path.c_str()) == kFilerEntryValid;
      if (!exists) {
        // Releasing the row and the panel makes the worker draw them again with the missing colour
        // and message.
        e.result = kFilerEntryMissing;
        e.ReleaseTexture();
        ReleaseInfoTexture();
      } else if (!e.folder) {
        state = kReplayFilerChosen;
      } else if (!e.IsParent() || depth_ > 0) {
        if (e.IsParent()) {
          folder = ParentFolder(folder);
          --depth_;
          // Popping brings back the cursor that the parent folder had when it was left.
          cursor_stack_.pop_back();
        } else {
          // e refers into list_, so its name has to be used before DeleteAllEntries destroys the
          // entry.
          folder = folder + "\\" + e.name;
          cursor_stack_.push_back(0);
          ++depth_;
        }
        top_row_ = 0;
        job_ = kFilerJobStop;
        // The worker needs the lock to turn Stop into Idle, so waiting with it held would never
        // end. The wait also ends if the worker is not running.
        guard.unlock();
        while (job_.load() != kFilerJobIdle && worker_.Running()) plat::SystemClock().Sleep(1);
        guard.lock();
        DeleteAllEntries();
        ReleaseInfoTexture();
        // Set last: an idle worker does nothing until it sees Rescan, so it cannot add entries
        // while the old list is being cleared.
        job_ = kFilerJobRescan;
      }
    }
  }
  if (input_action == 2) state = kReplayFilerCancelled;
}

// Returns 2 when the entry is already selected, 1 when the cursor moved and 0 when the name is not
// in the list. The match is exact, and entries still pending are not searched. The next Update
// scrolls the row into view.
int CReplayFilerLayer::SelectByName(const char* name) {
  std::lock_guard<std::mutex> guard(lock_);
  for (size_t i = 0; i < list_.size(); ++i) {
    if (list_[i]->name != name) continue;
    if (cursor_stack_.empty()) cursor_stack_.assign(1, 0);
    if (cursor_stack_.back() == i) return 2;
    cursor_stack_.back() = static_cast<uint32_t>(i);
    ReleaseInfoTexture();
    return 1;
  }
  return 0;
}

std::string CReplayFilerLayer::GetSelectedPath() {
  std::lock_guard<std::mutex> guard(lock_);
  if (cursor_stack_.empty() || cursor_stack_.back() >= list_.size()) return "";
  return list_[cursor_stack_.back()]->path;
}

size_t CReplayFilerLayer::EntryCount() {
  std::lock_guard<std::mutex> guard(lock_);
  return list_.size();
}
uint32_t CReplayFilerLayer::Cursor() {
  std::lock_guard<std::mutex> guard(lock_);
  return cursor_stack_.empty() ? 0 : cursor_stack_.back();
}
int32_t CReplayFilerLayer::TopRow() {
  std::lock_guard<std::mutex> guard(lock_);
  return top_row_;
}
int32_t CReplayFilerLayer::ScanResult() {
  std::lock_guard<std::mutex> guard(lock_);
  return scan_result_;
}
bool CReplayFilerLayer::EntryAt(size_t i, std::string* name, uint32_t* is_folder, int32_t* result) {
  std::lock_guard<std::mutex> guard(lock_);
  // On false the three outputs are left untouched.
  if (i >= list_.size()) return false;
  *name = list_[i]->name;
  *is_folder = list_[i]->folder;
  *result = list_[i]->result;
  return true;
}

bool CReplayFilerLayer::IsSettled() {
  std::lock_guard<std::mutex> guard(lock_);
  // Any other job, or an entry still queued, means the list can change.
  if (job_.load() != kFilerJobService || !pending_folders_.empty() || !pending_files_.empty()) return false;
  const size_t top = static_cast<size_t>(std::max(top_row_, 0));
  for (size_t i = top; i < list_.size() && i < top + kReplayFilerVisibleRows; ++i)
    if (!list_[i]->texture) return false;
  const uint32_t c = cursor_stack_.empty() ? 0 : cursor_stack_.back();
  if (c >= list_.size()) return true;
  const ReplayFilerItem& e = *list_[c];
  if (!info_ && e.result != 0) return false;  // a folder that exists has no panel
  if (e.result != kFilerEntryValid || !e.header) return true;
  const ReplayPictureSlot* first = PictureSlot(e.header->players[0].character);
  const ReplayPictureSlot* second = PictureSlot(e.header->players[1].character);
  // The first player uses picture index 0 and the second index 1; an id without a slot is not
  // waited for. The pictures are loaded on request from Draw, so this can stay false until Draw
  // has run for the selection.
  return (!first || (first->large[0] && first->small[0])) && (!second || (second->large[1] && second->small[1]));
}

void CReplayFilerLayer::Draw() {
  std::lock_guard<std::mutex> guard(lock_);
  const uint32_t bucket = draw_layer;
  const auto n = static_cast<int32_t>(list_.size());
  const uint32_t cursor = cursor_stack_.empty() ? 0 : cursor_stack_.back();
  // Within a bucket the command queued last is drawn first: what lies on top goes first.
  if (n > kReplayFilerVisibleRows) {
    // Adding n / 2 rounds to the nearest pixel on the 260-pixel track. With 40 entries and top row
    // 10 the offset is (2600 + 20) / 40 = 65, which puts the thumb at y 137.
    const int thumb_h = (kReplayFilerVisibleRows * 260 + n / 2) / n;
    const int thumb_y = 72 + (top_row_ * 260 + n / 2) / n;
    GrpDrawColorRect(nullptr, 610, thumb_y, 12, thumb_h, kPanelLineColour, kPanelLineColour, kPanelLineColour,
                     kPanelLineColour, bucket);
    GrpDrawColorRect(nullptr, 608, 70, 16, 264, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, bucket);
    GrpDrawColorRect(nullptr, 607, 69, 18, 266, kPanelLineColour, kPanelLineColour, kPanelLineColour,
                     kPanelLineColour, bucket);
  }
  FilterMode = 2;
  const ReplayFilerItem* selected = cursor < list_.size() ? list_[cursor].get() : nullptr;
  const ReplayHeader* sel_header =
      selected && selected->result == kFilerEntryValid && selected->header ? selected->header.get() : nullptr;
  ReplayPictureSlot* first = sel_header ? PictureSlot(sel_header->players[0].character) : nullptr;
  ReplayPictureSlot* second = sel_header ? PictureSlot(sel_header->players[1].character) : nullptr;
  // This only asks for the pictures; the worker loads them on a later turn, so drawing does not
  // wait for the disk.
  if (first) first->request_bits |= 1u;
  if (second) second->request_bits |= 2u;
  // The pair is shown once both have loaded. The two overlap from x 493 to 540, and the second
  // player's, queued first, lies on top.
  if (first && second && first->large[0] && second->large[1]) {
    GrpDrawTexQuad(nullptr, second->large[1], 493, 364, 128, 64, 0, 0, (*second->large[1])->width,
                   (*second->large[1])->height, kWhite, 0, bucket);
    GrpDrawTexQuad(nullptr, first->large[0], 412, 364, 128, 64, 0, 0, (*first->large[0])->width,
                   (*first->large[0])->height, kWhite, 0, bucket);
  }
  if (info_)
    GrpDrawTexQuad(nullptr, info_, 32, 364, 819, 128, 0, 0, kInfoTextureWidth, kInfoTextureHeight, kWhite, 0, bucket);
  FilterMode = 1;  // only the scaled textures are filtered
  DrawSysFontText(0, 32, "Information", 16, 337, 255, 255, 16, static_cast<int>(bucket));
  FilterMode = 2;
  GrpDrawColorRect(nullptr, 0, 351, 640, 1, kPanelLineColour, kPanelLineColour, kPanelLineColour, kPanelLineColour,
                   bucket);
  GrpDrawColorRect(nullptr, 0, 472, 640, 1, kPanelLineColour, kPanelLineColour, kPanelLineColour, kPanelLineColour,
                   bucket);
  // The half-clear backing is queued after the panel's contents and therefore lies behind them.
  GrpDrawColorRect(nullptr, 0, 348, 640, 128, 0xB4000000, 0xB4000000, 0xB4000000, 0xB4000000, bucket);

  for (int32_t i = 0; i < n; ++i) {
    ReplayFilerItem& e = *list_[static_cast<size_t>(i)];
    const int32_t k = i - top_row_;
    if (k < 0 || k >= kReplayFilerVisibleRows) {
      // Rows scrolled out of view give up their texture, which keeps the number alive near one
      // screenful; the worker makes them again on return.
      e.ReleaseTexture();
      continue;
    }
    const int y = 74 + 22 * k;
    if (&e == selected && first && second && first->small[0] && second->small[1]) {
      GrpDrawTexQuad(nullptr, second->small[1], 522, y, 40, 16, 0, 0, (*second->small[1])->width,
                     (*second->small[1])->height, kWhite, 0, bucket);
      GrpDrawTexQuad(nullptr, first->small[0], 504, y, 40, 16, 0, 0, (*first->small[0])->width,
                     (*first->small[0])->height, kWhite, 0, bucket);
    }
    if (e.texture)
      GrpDrawTexQuad(nullptr, e.texture, 84, y, 409, 32, 0, 0, kRowTextureWidth, kRowTextureHeight, kWhite, 0, bucket);
    if (icons_) {
      // The icon sheet has 32x24 cells: column 1 marks another version, and rows 0, 1 and 2 are
      // the way up, a folder and a file. A plain folder takes the cell at (0, 24).
      const int u = 32 * (e.result == kFilerEntryOtherVersion ? 1 : 0);
      const int v = 24 * (e.IsParent() ? 0 : e.folder ? 1 : 2);
      GrpDrawTexQuad(nullptr, icons_, 48, y - 4, 32, 24, u, v, 32, 24, kWhite, 0, bucket);
    }
    if (&e == selected)
      GrpDrawColorRect(nullptr, 0, y, 640, 18, 0xFF964040, 0x00964040, 0xFF964040, 0x00964040, bucket - 1);
  }
  if (folder_line_)
    GrpDrawTexQuad(nullptr, folder_line_, 64, 50, 409, 32, 0, 0, kRowTextureWidth, kRowTextureHeight, kWhite, 0,
                   bucket);
  FilterMode = 1;
  DrawSysFontText(0, 32, "REPLAY FILE SELECT", 16, 30, 255, 255, 16, static_cast<int>(bucket));
}

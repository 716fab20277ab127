// The replay menu's file browser: sub-folders and replay files of a folder, walked into and
// back, with who fought, the rules and the date of the highlighted replay. A worker thread
// lists, checks and renders one small step per millisecond while the menu is in use.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Quillkit/D3D_Tools.h"
#include "Replay/ReplayFile.h"
#include "platform/sys/Sync.h"

class CD3DXFontManageEx;

constexpr int kReplayFilerVisibleRows = 12;
constexpr int kReplayPictureSlotCount = 100;  // character ids 0..99
constexpr int kSeMenuCursor = 152;
constexpr uint32_t kReplayRowColourOtherVersion = 0xFFFF6464;
constexpr uint32_t kReplayRowColourMissing = 0xFF646464;
constexpr const char kReplayVSFolder[] = ".\\ReplayVS";

enum : uint32_t {
  kReplayFilerCreated = 1,
  kReplayFilerListing = 2,
  kReplayFilerChosen = 3,
  kReplayFilerCancelled = 4,
};
enum : uint32_t { kFilerJobStop = 0, kFilerJobIdle = 1, kFilerJobRescan = 2, kFilerJobService = 3 };
enum : int32_t { kFilerEntryValid = 1, kFilerEntryMissing = -1, kFilerEntryOtherVersion = -3 };

struct ReplayFilerItem {
  ReplayFilerItem() = default;
  ~ReplayFilerItem();
  ReplayFilerItem(const ReplayFilerItem&) = delete;
  ReplayFilerItem& operator=(const ReplayFilerItem&) = delete;
  void ReleaseTexture();
  bool IsParent() const { return folder && name == ".."; }

  uint32_t folder = 0;
  int32_t result = 0;  // 0 for folders until found missing
  std::string name;
  std::string path;
  std::unique_ptr<ReplayHeader> header;  // read on demand
  TextureHandle texture = nullptr;
};

struct ReplayPictureSlot {
  ReplayPictureSlot() = default;
  ~ReplayPictureSlot();
  ReplayPictureSlot(const ReplayPictureSlot&) = delete;
  ReplayPictureSlot& operator=(const ReplayPictureSlot&) = delete;

  uint32_t request_bits = 0;  // bit p: pictures of player p wanted
  std::array<TextureHandle, 2> large{};
  std::array<TextureHandle, 2> small{};
};

// The roster entry's Name; "不明なキャラクター" for an entry without one; "" for an id
// with no entry.
std::string GetCharaDisplayName(int32_t chara_id);
const char* GetStyleLabel(int32_t style);
// The information panel's lines for a valid replay's header (y 0, 20, 40, 60).
std::array<std::string, 4> FormatReplayInfoLines(const ReplayHeader& header);

class CReplayFilerLayer {
 public:
  CReplayFilerLayer();
  virtual ~CReplayFilerLayer();
  CReplayFilerLayer(const CReplayFilerLayer&) = delete;
  CReplayFilerLayer& operator=(const CReplayFilerLayer&) = delete;

  void Start();
  void Update();
  void Draw();
  // 2 when the cursor is already on the first entry of that name, 1 when it moved there,
  // 0 when no entry has that name.
  int SelectByName(const char* name);
  std::string GetSelectedPath();
  void Close();

  // Main-thread views for the scene and tests; they take the lock.
  size_t EntryCount();
  uint32_t Cursor();
  int32_t TopRow();
  int32_t ScanResult();
  // Name, folder flag and result of entry i; false past the end.
  bool EntryAt(size_t i, std::string* name, uint32_t* folder, int32_t* result);
  uint32_t Job() const { return job_.load(); }
  // Nothing left for the worker to make: every entry listed, the visible rows and the
  // information panel drawn, the selected replay's pictures loaded.
  bool IsSettled();
  TextureHandle Background() const { return background_; }

  uint32_t state = kReplayFilerCreated;
  uint32_t draw_layer = 10;  // a draw bucket, the cursor bar one lower
  std::string folder = kReplayVSFolder;
  uint32_t input_direction = 0;
  uint32_t input_action = 0;  // 0 none, 1 decide, 2 cancel

 private:
  // Worker side, each under lock_.
  void WorkerLoop();
  bool Cancelled() const;
  int ScanFolder();
  void MakeFolderLine();
  void SortInNextEntry();
  void MakeEntryTexture(size_t row);
  void LoadCharaPictures(int32_t chara_id, int player);
  void MakeInfoPanel();
  TextureHandle MakeText(int width, int height, const std::vector<std::pair<int, std::string>>& lines,
                         uint32_t colour);

  void DeleteAllEntries();
  void ReleaseInfoTexture();
  void ReleaseAllPictures();
  ReplayPictureSlot* PictureSlot(int32_t chara_id);
  void ChangeFolder(const ReplayFilerItem& entry);

  // Shared with the worker. Lock order: lock_, then the device lock (texture creation and
  // release take it inside). The job and run words are atomic so that a stop request is
  // seen without the lock and the main thread can wait for its answer with the lock free.
  std::mutex lock_;
  std::vector<std::unique_ptr<ReplayFilerItem>> pending_folders_;
  std::vector<std::unique_ptr<ReplayFilerItem>> pending_files_;
  std::vector<std::unique_ptr<ReplayFilerItem>> list_;
  TextureHandle folder_line_ = nullptr;
  TextureHandle info_ = nullptr;
  int32_t top_row_ = 0;
  int32_t depth_ = 0;
  std::vector<uint32_t> cursor_stack_;
  int32_t scan_result_ = 1;
  std::vector<std::unique_ptr<ReplayPictureSlot>> pictures_;
  std::unique_ptr<CD3DXFontManageEx> font_;
  std::atomic<uint32_t> run_flag_{0};
  std::atomic<uint32_t> job_{kFilerJobIdle};

  // Main thread only.
  TextureHandle background_ = nullptr;
  TextureHandle icons_ = nullptr;
  plat::Thread worker_;
};

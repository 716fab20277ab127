// Copy engine of the installer. Lock order: CopyLock is a leaf; it guards only the
// cancel flag and is never held while the windows are touched.
#include "installer/CopyEngine.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "installer/InstallFlow.h"
#include "lib/CFile.h"
#include "platform/desktop/TreeCopy.h"
#include "platform/setupui/SetupUi.h"
#include "platform/sys/Clock.h"
#include "platform/sys/File.h"

// Copies a folder tree on one worker thread while the caller polls for the end. ResetCopyTask
// makes the task record, StartCopyJob stores the two folders, and repeated CopyTaskStep calls open
// the progress window, start the worker, wait for it and close the window. The worker goes from
// InstallCopyThread to CopyRun, which measures the tree before CopyInstallFolder walks it. The two
// threads meet in the atomic counters, in CopyFailedFlag and in the cancel flag, which the worker
// looks at between entries and between chunks.
CopyTaskRecord* CopyTask = nullptr;
// A plain integer, so both threads go through CopyLock for it. ResetCopyTask writes it without the
// lock, but only after the worker has been joined.
int32_t CopyCancelFlag = 0;
std::atomic<uint64_t> CopyTotalBytes{0};
std::atomic<uint64_t> CopyDoneBytes{0};
plat::CriticalSection CopyLock;
std::atomic<int> CopyFailedFlag{0};
size_t CopyBufferLimit = SIZE_MAX;
std::atomic<size_t> LastCopyBufferSize{0};

namespace {

constexpr size_t kCopyBufferBytes = 0x4000000;  // 64 MiB
constexpr int kCopyBufferAttempts = 8;          // down to 512 KiB

// -1 is no possible percentage, so the first report after a reset gets through.
std::atomic<int32_t> LastPercent{-1};
CopyJob* RunningJob = nullptr;  // the worker's own job, touched only by the worker

std::string JoinEntry(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + name;
  return folder + "\\" + name;
}

// The destination of a source path: the destination folder and the part after the source.
std::string DestinationOf(const std::string& path) {
  // RunningJob must be set and the path must begin with its source folder. With the source
  // D:\data, the path D:\data\a\b.bin leaves \a\b.bin to be appended to the destination.
  return RunningJob->destinationFolder + path.substr(RunningJob->sourceFolder.size());
}

struct CopyBuffer {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};

// Starts at 64 MiB and halves on each failure. A size above CopyBufferLimit uses up an attempt
// without being tried. On false the buffer stays empty with size 0.
bool AllocateCopyBuffer(CopyBuffer& buffer) {
  size_t size = kCopyBufferBytes;
  for (int attempt = 0; attempt < kCopyBufferAttempts; ++attempt, size /= 2) {
    if (size > CopyBufferLimit) continue;
    buffer.data.reset(new (std::nothrow) uint8_t[size]);
    if (buffer.data) {
      buffer.size = size;
      LastCopyBufferSize = size;
      return true;
    }
  }
  return false;
}

bool CancelRequested() {
  std::lock_guard<plat::CriticalSection> lock(CopyLock);
  return CopyCancelFlag != 0;
}

// Runs on the worker. The new count is published before UpdateCopyProgress, which reads it back
// from CopyDoneBytes.
void AddCopied(uint64_t n) {
  RunningJob->copiedBytes += n;
  CopyDoneBytes = RunningJob->copiedBytes;
  UpdateCopyProgress();
}

// Plain reads, for a file that cannot be mapped (an empty one among them).
int CopyFilePlain(const std::string& path) {
  lib::CFile src;
  // The source is opened first, so an unreadable one leaves no empty file at the destination.
  if (!src.OpenRead(path.c_str())) return 0;
  std::string dst_path = DestinationOf(path);
  lib::CFile dst;
  if (!dst.OpenWrite(dst_path.c_str(), true)) return 0;
  // The file class answers 32-bit sizes; the size is taken whole.
  int64_t size = plat::FileSize(path);
  if (size < 0) return 0;
  // An empty file is copied by creating it.
  if (size == 0) return plat::CopyFileMode(path, dst_path) ? 1 : 0;
  CopyBuffer buffer;
  if (!AllocateCopyBuffer(buffer)) return 0;
  uint64_t left = static_cast<uint64_t>(size);
  while (left > 0) {
    if (CancelRequested()) return 0;
    size_t chunk = left < buffer.size ? static_cast<size_t>(left) : buffer.size;
    // A short read or write fails the file. The casts lose nothing, as a chunk is at most 64 MiB.
    if (src.Read(buffer.data.get(), static_cast<uint32_t>(chunk)) != static_cast<int32_t>(chunk)) return 0;
    if (dst.Write(buffer.data.get(), static_cast<uint32_t>(chunk)) != static_cast<int32_t>(chunk)) return 0;
    left -= chunk;
    AddCopied(chunk);
  }
  return plat::CopyFileMode(path, dst_path) ? 1 : 0;
}

// Copies through a mapped view, or by plain reads when mapping fails. It returns 0 for a cancel as
// well as for an error, and what was written so far stays, so the caller has to tell the two
// apart.
int CopyInstallFile(const std::string& path) {
  plat::MappedFile view;
  if (!view.Open(path)) return CopyFilePlain(path);
  std::string dst_path = DestinationOf(path);
  lib::CFile dst;
  if (!dst.OpenWrite(dst_path.c_str(), true)) return 0;
  CopyBuffer buffer;
  if (!AllocateCopyBuffer(buffer)) return 0;
  uint64_t done = 0;
  while (done < view.size()) {
    if (CancelRequested()) return 0;
    uint64_t left = view.size() - done;
    size_t chunk = left < buffer.size ? static_cast<size_t>(left) : buffer.size;
    std::copy(view.data() + done, view.data() + done + chunk, buffer.data.get());
    if (dst.Write(buffer.data.get(), static_cast<uint32_t>(chunk)) != static_cast<int32_t>(chunk)) return 0;
    done += chunk;
    AddCopied(chunk);
  }
  return plat::CopyFileMode(path, dst_path) ? 1 : 0;
}

// 1 when the walk went through (or stopped for a cancel), 0 when a folder could not be
// listed. Files and links that fail are counted in CopyFailedFlag and the walk goes on.
int CopyInstallFolder(const std::string& folder) {
  auto entries = plat::ListFolderEntries(folder);
  // Unlike a failed file, a folder that cannot be listed ends the whole walk, because each level
  // passes the 0 on.
  if (!entries) return 0;
  for (const plat::FolderEntry& e : *entries) {
    if (CancelRequested()) return 1;
    std::string path = JoinEntry(folder, e.name);
    switch (e.kind) {
      case plat::EntryKind::kFolder:
        if (!plat::CreateDirectory(DestinationOf(path))) CopyFailedFlag = 1;
        if (!CopyInstallFolder(path)) return 0;
        break;
      case plat::EntryKind::kFile:
        // A file broken off by a cancel is not counted as a failure.
        if (!CopyInstallFile(path) && !CancelRequested()) CopyFailedFlag = 1;
        break;
      case plat::EntryKind::kLink:
        // Links are copied as links: following one could pull in anything on the disk.
        if (!plat::CopySymlink(path, DestinationOf(path))) CopyFailedFlag = 1;
        break;
      case plat::EntryKind::kOther:
        break;  // sockets, devices and pipes are no part of an install
    }
  }
  return 1;
}

int CopyRun(CopyJob& job) {
  if (job.sourceFolder.empty() || job.destinationFolder.empty()) return 0;
  uint64_t total = 0;
  // Measured first, so that the progress has its total before the first byte is counted. Links are
  // in neither the total nor the copied bytes.
  if (!MeasureInstallFolder(job.sourceFolder, total)) return 0;
  job.totalBytes = total;
  CopyTotalBytes = total;
  job.copiedBytes = 0;
  // The helpers reach the job through this pointer, so it must be set before the walk and cleared
  // before the caller's job goes away.
  RunningJob = &job;
  int r = CopyInstallFolder(job.sourceFolder);
  RunningJob = nullptr;
  return r;
}

}  // namespace

void ResetCopyTask() {
  // The worker uses the task record and the counters, so it has to be joined before the record is
  // deleted and the counters are cleared.
  StopCopyTask();
  delete CopyTask;
  CopyTask = new CopyTaskRecord;
  CopyCancelFlag = 0;
  CopyTotalBytes = 0;
  CopyDoneBytes = 0;
  CopyFailedFlag = 0;
  LastPercent = -1;
}

// Does nothing without a started worker. Otherwise it blocks until the worker sees the cancel; the
// measuring pass does not look at the flag, so a join during it waits for that pass to end.
void StopCopyTask() {
  if (!CopyTask || !CopyTask->threadStarted) return;
  RequestCopyCancel();
  CopyTask->thread.Join();
  CopyTask->threadStarted = false;
}

// Adds to total without clearing it, which lets the recursion sum up; the first caller must pass
// 0.
int MeasureInstallFolder(const std::string& folder, uint64_t& total) {
  if (folder.empty()) {
    ShowOwnerlessBox("path_empty", "error");
    return 0;
  }
  auto entries = plat::ListFolderEntries(folder);
  if (!entries) return 0;
  for (const plat::FolderEntry& e : *entries) {
    if (e.kind == plat::EntryKind::kFolder) {
      if (!MeasureInstallFolder(JoinEntry(folder, e.name), total)) return 0;
    } else if (e.kind == plat::EntryKind::kFile) {
      total += e.size;
    }
  }
  return 1;
}

// Only stores the folders. It must come before the first CopyTaskStep, because the worker reads
// them once it runs.
void StartCopyJob(const std::string& source, const std::string& destination) {
  CopyTask->sourceFolder = source;
  CopyTask->destinationFolder = destination;
  // DestinationOf appends a tail that brings its own separator, so trailing ones are dropped here.
  // A lone separator is kept, as the path would otherwise become empty.
  while (CopyTask->destinationFolder.size() > 1 &&
         (CopyTask->destinationFolder.back() == '\\' || CopyTask->destinationFolder.back() == '/'))
    CopyTask->destinationFolder.pop_back();
}

int CopyTaskStep() {
  CopyTaskRecord& t = *CopyTask;
  switch (t.step) {
    case 1:
      // The window comes before the worker, whose progress reports are drawn in it.
      if (!OpenProgressWindow()) {
        CopyFailedFlag = 1;
        return 0;
      }
      t.threadStarted = t.thread.Start([&t] { t.exitCode = InstallCopyThread(); });
      // If the thread does not start, the steps still go through 3 and 4, so the progress window
      // gets closed.
      t.step = t.threadStarted ? 2 : 3;
      if (!t.threadStarted) CopyFailedFlag = 1;
      return 1;
    case 2:
      if (t.thread.Running()) {
        // The short sleep keeps the polling cheap, and returning 1 lets the caller handle its
        // messages in between.
        plat::Sleep(1);
        return 1;
      }
      t.step = 3;
      return 1;
    case 3:
      if (t.threadStarted) t.thread.Join();
      t.threadStarted = false;
      t.step = 4;
      return 1;
    default:
      CloseProgressWindow();
      return 0;
  }
}

int32_t IsCopyCancelled() {
  std::lock_guard<plat::CriticalSection> lock(CopyLock);
  return CopyCancelFlag;
}

void SetCopyCancel(int32_t value) {
  std::lock_guard<plat::CriticalSection> lock(CopyLock);
  CopyCancelFlag = value;
}

void RequestCopyCancel() { SetCopyCancel(1); }

int InstallCopyThread() {
  if (CopyTask->sourceFolder.empty() || CopyTask->destinationFolder.empty()) {
    CopyFailedFlag = 1;
    return 2;
  }
  CopyJob job;
  job.sourceFolder = CopyTask->sourceFolder;
  job.destinationFolder = CopyTask->destinationFolder;
  // Failures are reported through CopyFailedFlag and not through the exit code, which is 1 even
  // then.
  if (!CopyRun(job) && !IsCopyCancelled()) CopyFailedFlag = 1;
  return 1;
}

int32_t CopyPercent(uint64_t done, uint64_t total) {
  if (total == 0 || done >= total) return 100;
  // The product is taken in 128 bits so that it cannot overflow. The division rounds down: 999 of
  // 1000 gives 99, and 100 appears only once done reaches total.
  return static_cast<int32_t>(static_cast<unsigned __int128>(done) * 100 / total);
}

void UpdateCopyProgress() {
  int32_t percent = CopyPercent(CopyDoneBytes, CopyTotalBytes);
  // The window is touched only when the whole percentage changes, not for every chunk.
  if (percent == LastPercent) return;
  LastPercent = percent;
  char text[32];
  std::snprintf(text, sizeof text, "%d％", percent);
  UpdateProgressWindow(percent, text);
}

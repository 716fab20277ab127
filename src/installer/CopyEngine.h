// The installer's copy: the source folder tree measured and copied into the install
// folder on one worker thread, with progress in the progress window and a cancel.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sys/Sync.h"

struct CopyTaskRecord {
  plat::Thread thread;
  bool threadStarted = false;
  int32_t step = 1;  // 1 start, 2 running, 3 closing, 4 finishing
  std::string sourceFolder;
  std::string destinationFolder;
  std::atomic<int> exitCode{0};
};

struct CopyJob {
  std::string sourceFolder;
  std::string destinationFolder;
  uint64_t totalBytes = 0;
  uint64_t copiedBytes = 0;
};

extern CopyTaskRecord* CopyTask;
extern int32_t CopyCancelFlag;
extern std::atomic<uint64_t> CopyTotalBytes;
extern std::atomic<uint64_t> CopyDoneBytes;
extern plat::CriticalSection CopyLock;
// Set by the worker when anything of the tree could not be copied.
extern std::atomic<int> CopyFailedFlag;
// Tests: buffers larger than this cannot be had (SIZE_MAX: no limit); the size of the
// last buffer the copy used.
extern size_t CopyBufferLimit;
extern std::atomic<size_t> LastCopyBufferSize;

// A fresh task and cleared counters (program start).
void ResetCopyTask();
// Cancels a running worker and waits for it (program end, main window closed).
void StopCopyTask();

// 1 with the total in bytes, or 0.
int MeasureInstallFolder(const std::string& folder, uint64_t& total);
void StartCopyJob(const std::string& source, const std::string& destination);
// 1 while the copy goes on, 0 when it is over.
int CopyTaskStep();
int32_t IsCopyCancelled();
void SetCopyCancel(int32_t value);
void RequestCopyCancel();
// The worker's body; its exit code: 1 ran, 2 a folder was empty.
int InstallCopyThread();
void UpdateCopyProgress();
// Percent of done in total, 0-100; 100 for an empty total.
int32_t CopyPercent(uint64_t done, uint64_t total);

// The library's thread starter, which runs its owner's body on a new thread, and the
// counting semaphore that the network code and the locked log use as a lock.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/sys/Sync.h"

namespace lib {

// What a lib::CBeginThreadEx runs: the owner's body, whose result is the thread's exit
// code. The body must return before the owner (and its CBeginThreadEx) is destroyed.
class CThreadOwner {
 public:
  virtual ~CThreadOwner() = default;
  virtual uint32_t ThreadBody() = 0;
};

class CBeginThreadEx {
 public:
  CBeginThreadEx() = default;
  // Waits for a running thread to end.
  virtual ~CBeginThreadEx();
  CBeginThreadEx(const CBeginThreadEx&) = delete;
  CBeginThreadEx& operator=(const CBeginThreadEx&) = delete;

  // Waits for the thread this object started before (without limit), then runs
  // owner->ThreadBody() on a new thread; false when no thread could be started.
  bool Start(CThreadOwner* owner);
  bool HasThread() const { return started_; }
  // Waits without limit for the thread to end (nothing when none was started).
  void Join() { WaitAndClose(); }
  // The exit code of the last thread, valid once it has ended.
  uint32_t ExitCode() const { return *exit_code_; }

 private:
  void WaitAndClose();

  plat::Thread thread_;
  bool started_ = false;
  std::shared_ptr<uint32_t> exit_code_ = std::make_shared<uint32_t>(0);
};

// Runs the owner's body on the calling thread and gives its result (the thread entry).
uint32_t BeginThreadExEntry(CThreadOwner* owner);

class CSemaphore {
 public:
  CSemaphore() = default;
  // Close(): a holder is waited for.
  virtual ~CSemaphore();
  CSemaphore(const CSemaphore&) = delete;
  CSemaphore& operator=(const CSemaphore&) = delete;

  // Opens the semaphore of that name (shared by every holder of the name in the process),
  // creating it with the counts when it is new; a null or empty name makes a private one.
  // An open handle is closed first.
  bool Create(const char* name, int initial, int maximum);
  // -1 without a handle; 0 once acquired (the wait has no limit).
  int Wait();
  // Gives one count back; false without a handle or when the count is at its maximum.
  bool Release();
  // Takes the semaphore (waiting for a holder), forgets it, gives the count back and
  // closes it; nothing without a handle.
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }

 private:
  std::shared_ptr<plat::NamedSemaphore> handle_;
};

}  // namespace lib

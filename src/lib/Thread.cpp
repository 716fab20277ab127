// lib::CBeginThreadEx on plat::Thread, lib::CSemaphore on the layer's named semaphores.
#include "lib/Thread.h"

#include <system_error>

namespace lib {

// Runs an owner's body on a thread that can be started again, and wraps a shared semaphore handle
// as a lock. Starting, like destruction, first joins the earlier thread, so one object has one
// thread at a time; opening a semaphore likewise closes the old handle first.
uint32_t BeginThreadExEntry(CThreadOwner* owner) { return owner->ThreadBody(); }

CBeginThreadEx::~CBeginThreadEx() { WaitAndClose(); }

void CBeginThreadEx::WaitAndClose() {
  if (!started_) return;
  thread_.Join();
  started_ = false;
}

bool CBeginThreadEx::Start(CThreadOwner* owner) {
  WaitAndClose();
  if (!owner) return false;
  // The thread gets its own reference to the result, which ExitCode reads after the join.
  auto code = exit_code_;
  try {
    started_ = thread_.Start([owner, code] { *code = BeginThreadExEntry(owner); });
  } catch (const std::system_error&) {
    started_ = false;
  }
  return started_;
}

CSemaphore::~CSemaphore() { Close(); }

bool CSemaphore::Create(const char* name, int initial, int maximum) {
  Close();
  if (maximum < 1 || initial < 0 || initial > maximum) return false;
  if (name && *name) {
    handle_ = plat::NamedSemaphore::Open(name, initial, maximum);
  } else {
    handle_ = std::make_shared<plat::NamedSemaphore>(std::string(), initial, maximum);
  }
  return handle_ != nullptr;
}

int CSemaphore::Wait() {
  if (!handle_) return -1;
  return handle_->Wait(plat::kInfinite) ? 0 : -1;
}

bool CSemaphore::Release() { return handle_ && handle_->Release(); }

void CSemaphore::Close() {
  if (!handle_) return;
  // The handle is moved out before the wait, so IsOpen is already false while a holder is waited
  // for.
  std::shared_ptr<plat::NamedSemaphore> h = std::move(handle_);
  h->Wait(plat::kInfinite);
  h->Release();
}

}  // namespace lib

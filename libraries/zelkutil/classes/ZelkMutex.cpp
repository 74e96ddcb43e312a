// ZelkMutex.cpp - the named cross-process mutex: ZelkMutex forwards to its
// implementation, ZelkWinMutexImp, which holds one mutex of the port.
#include <zelkutil/ZelkMutex.h>

#include <new>

#include "platform/port_mutex.h"

namespace {

namespace port = zelk::port;

port::MutexHandle handleOf(void* h) { return static_cast<port::MutexHandle>(h); }

}  // namespace

ZelkMutexImp::ZelkMutexImp() : mbHeld(false) {}

ZelkMutexImp::~ZelkMutexImp() = default;

// ---------------------------------------------------------------------------
// ZelkWinMutexImp
// ---------------------------------------------------------------------------

ZelkWinMutexImp::ZelkWinMutexImp() : mHandle(nullptr) {}

ZelkWinMutexImp::~ZelkWinMutexImp() {
  if (mHandle != nullptr) {
    UnLock();
    Close();
    mbHeld = false;
  }
}

bool ZelkWinMutexImp::Open(const TStr& name) {
  if (mHandle != nullptr) Close();
  if (name.isEmpty()) return false;
  const char16_t* wide = name.toUtf16LE();
  if (wide == nullptr) return false;
  mHandle = port::createMutexW(nullptr, false, wide);
  return mHandle != nullptr;
}

bool ZelkWinMutexImp::Close() {
  if (mHandle == nullptr) return true;
  const bool closed = port::closeHandle(handleOf(mHandle));
  mHandle = nullptr;
  return closed;
}

bool ZelkWinMutexImp::Lock(int timeout) {
  if (mHandle == nullptr || timeout < -1) return false;
  const uint32_t wait = port::waitForSingleObject(
      handleOf(mHandle), timeout == -1 ? port::kInfinite : static_cast<uint32_t>(timeout));
  // An abandoned wait owns the mutex too; it must be released like any other.
  mbHeld = wait == port::kWaitObject0 || wait == port::kWaitAbandoned;
  return mbHeld;
}

bool ZelkWinMutexImp::UnLock() {
  if (mHandle == nullptr || !mbHeld) return true;
  if (port::releaseMutex(handleOf(mHandle))) mbHeld = false;
  return !mbHeld;
}

bool ZelkWinMutexImp::IsLocked() const { return mbHeld; }

// ---------------------------------------------------------------------------
// ZelkMutex
// ---------------------------------------------------------------------------

ZelkMutex::ZelkMutex() : mImp(new (std::nothrow) ZelkWinMutexImp) {}

ZelkMutex::~ZelkMutex() { delete mImp; }

bool ZelkMutex::Open(const TStr& name) { return mImp != nullptr && mImp->Open(name); }

bool ZelkMutex::Close() { return mImp == nullptr || mImp->Close(); }

bool ZelkMutex::Lock(int timeout) { return mImp != nullptr && mImp->Lock(timeout); }

bool ZelkMutex::UnLock() { return mImp == nullptr || mImp->UnLock(); }

bool ZelkMutex::IsLocked() const { return mImp != nullptr && mImp->IsLocked(); }

// TLock.cpp - the named hold counter over the lock record.
#include <zelkutil/TLock.h>

#include "process/lock.h"

namespace {

// The record for the name's UTF-8 form; none when that form cannot be made.
lock_t* recordFor(const TStr& name) {
  const char* utf8 = name.toUtf8();
  if (utf8 == nullptr && name.handle() != nullptr) return nullptr;  // memory ran out
  return lock_init(utf8, 0, 0);
}

}  // namespace

TLock::TLock(const TStr& name, bool flag1, bool flag2) : mLock(recordFor(name)) {}

TLock::~TLock() { lock_uninit(mLock); }

bool TLock::acquire(int32_t timeout) { return mLock != nullptr && lock_acquire(mLock, timeout) == 0; }

bool TLock::acquireIfAvailable() { return mLock != nullptr && lock_acquire_if_available(mLock) == 0; }

void TLock::release() { lock_release(mLock); }

void TLock::destroy() { lock_destroy(mLock); }

TStr TLock::name() {
  str_t* copy = lock_name(mLock);
  return copy != nullptr ? TStr(static_cast<void*>(copy)) : TStr();
}

bool TLock::isValid() { return mLock != nullptr && lock_is_valid(mLock) == 0; }

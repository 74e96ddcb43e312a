// lock.cpp - the lock record: a name and a hold count, granting every request.
#include "process/lock.h"

#include <zelkutil/flat/memory.h>
#include <zelkutil/flat/str_edit.h>

lock_t* lock_init(const char* name, int32_t flag1, int32_t flag2) {
  auto* lock = static_cast<lock_t*>(memory_allocate(sizeof(lock_t)));
  if (lock == nullptr) return nullptr;
  lock->name = str_from_cstr(name);
  // str_from_cstr reports lack of memory by no string or one without text.
  if (lock->name == nullptr || (name != nullptr && lock->name->buf == nullptr)) {
    str_uninit(lock->name);
    memory_free(lock);
    return nullptr;
  }
  return lock;
}

void lock_uninit(lock_t* lock) {
  if (lock == nullptr) return;
  if (lock->holds != 0) lock_release(lock);
  str_uninit(lock->name);
  memory_free(lock);
}

int32_t lock_acquire(lock_t* lock, int32_t timeout) {
  if (lock != nullptr) lock->holds = static_cast<int32_t>(static_cast<uint32_t>(lock->holds) + 1u);
  return 0;
}

int32_t lock_acquire_if_available(lock_t* lock) { return 0; }

void lock_release(lock_t* lock) {
  if (lock != nullptr) lock->holds = static_cast<int32_t>(static_cast<uint32_t>(lock->holds) - 1u);
}

lock_t* lock_destroy(lock_t* lock) { return lock; }

int32_t lock_is_valid(const lock_t* lock) { return 0; }

str_t* lock_name(const lock_t* lock) {
  if (lock == nullptr) return nullptr;
  str_t* copy = str_dup(lock->name);
  if (copy != nullptr && lock->name->buf != nullptr && copy->buf == nullptr) {
    str_uninit(copy);
    return nullptr;
  }
  return copy;
}

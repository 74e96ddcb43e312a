// lock.h - the lock record under TLock: a name and a hold count, local to the
// process. Acquiring never waits and never fails; it only counts. The
// cross-process lock of the library is ZelkMutex, which does not use this.
//
// Not exported; only TLock calls these.
#pragma once

#include <zelkutil/flat/str.h>

#include <cstdint>

struct lock_t {
  str_t* name;    // the name as str_from_cstr stores it (bytes of 0x80 and up are "?")
  int32_t holds;  // acquisitions minus releases; no floor
};

// A new record holding the name (null is taken as no text) and holds 0; the flags
// have no effect. Null when memory runs out.
lock_t* lock_init(const char* name, int32_t flag1, int32_t flag2);

// Undoes one outstanding hold, then frees the name and the record; null is ignored.
void lock_uninit(lock_t* lock);

// holds + 1; 0 (success) at once; the time-out is not used. 0 also for null,
// which changes nothing.
int32_t lock_acquire(lock_t* lock, int32_t timeout);

// 0 (success); holds unchanged.
int32_t lock_acquire_if_available(lock_t* lock);

// holds - 1 (also below zero); null is ignored.
void lock_release(lock_t* lock);

// The record itself; no other effect.
lock_t* lock_destroy(lock_t* lock);

// 0: valid.
int32_t lock_is_valid(const lock_t* lock);

// A new string, a copy of the name; null for a null record or when memory runs out.
str_t* lock_name(const lock_t* lock);

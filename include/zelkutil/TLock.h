/*
 * TLock.h - a named lock object that never blocks and excludes nobody: every
 * acquisition succeeds at once and the object only counts holds. Callers that
 * need exclusion between threads or processes use ZelkMutex (ZelkMutex.h).
 *
 * Threads. A TLock is used by one thread at a time; its count is a plain integer.
 */
#ifndef ZELKUTIL_TLOCK_H
#define ZELKUTIL_TLOCK_H

#include <stdint.h>
#include <zelkutil/TStr.h>
#include <zelkutil/zelk_export.h>

struct lock_t;

/** A process-local named hold counter. Not copyable. */
class ZELK_API TLock {
 public:
  /**
   * Makes a lock record for the name.
   *
   * @param name   the name; each UTF-8 byte of a character outside ASCII is
   *               stored as "?" ("Öl" becomes "??l")
   * @param flag1  no effect
   * @param flag2  no effect
   *
   * After a failure (memory ran out): the object has no record; isValid() is
   * false and acquisitions report false.
   */
  TLock(const TStr& name, bool flag1, bool flag2);
  /** Undoes one outstanding hold, then frees the record. */
  ~TLock();

  /**
   * Counts one hold; never waits.
   *
   * @param timeout  not used
   * @return true; false only for an object without record
   */
  bool acquire(int32_t timeout);
  /**
   * Succeeds without counting.
   *
   * @return true; false only for an object without record
   */
  bool acquireIfAvailable();
  /** Takes one hold off the count (also below zero). */
  void release();
  /** No effect. */
  void destroy();
  /**
   * The stored name.
   *
   * @return a new string: the name as stored (see the constructor); empty for
   *         an object without record or when memory ran out
   */
  TStr name();
  /**
   * Whether the object holds its record.
   *
   * @return true; false only when the constructor ran out of memory
   */
  bool isValid();

 private:
  TLock(const TLock&);
  TLock& operator=(const TLock&);

  lock_t* mLock; /**< the owned record; null when it could not be made */
};

#endif /* ZELKUTIL_TLOCK_H */

/**
 * @file
 * A named lock object that never blocks and excludes nobody.
 *
 * Every acquisition succeeds at once and the object only counts holds; two
 * objects of the same name, in one process or in several, know nothing of each
 * other. Callers that need exclusion between threads or processes use ZelkMutex
 * (zelkutil/ZelkMutex.h).
 *
 * Threads. A TLock is used by one thread at a time; its count is a plain
 * integer.
 *
 * Failures are reported by results only; nothing is logged or thrown.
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
   * Makes a lock record for the name, with no hold counted.
   *
   * @param name   the name; each UTF-8 byte of a character outside ASCII is
   *               stored as "?" ("Öl" becomes "??l")
   * @param flag1  no effect
   * @param flag2  no effect
   *
   * Ownership: the object keeps a copy of the name. `name` keeps a UTF-8 view
   * of its text (see zelkutil/TStr.h).
   * After a failure: when memory runs out the object has no record: isValid()
   * is false, acquisitions report false and name() is empty.
   */
  TLock(const TStr& name, bool flag1, bool flag2);

  /**
   * Frees the record, whatever holds it still counts.
   *
   * Ownership: nothing changes hands; no hold excludes anyone, so none is left
   * behind.
   * After a failure: cannot fail.
   */
  ~TLock();

  /**
   * Counts one hold; never waits.
   *
   * @param timeout  not used
   * @return true; false only for an object without record
   *
   * Ownership: nothing changes hands.
   * After a failure: with false nothing has changed.
   */
  bool acquire(int32_t timeout);

  /**
   * Succeeds without counting.
   *
   * @return true; false only for an object without record
   *
   * Ownership: nothing changes hands.
   * After a failure: with false nothing has changed.
   */
  bool acquireIfAvailable();

  /**
   * Takes one hold off the count (also below zero).
   *
   * Does nothing for an object without record.
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  void release();

  /**
   * No effect.
   *
   * Ownership: nothing changes hands; the record stays until the destructor.
   * After a failure: cannot fail.
   */
  void destroy();

  /**
   * The stored name.
   *
   * @return a new string: the name as stored (see the constructor); empty for
   *         an object without record or when memory ran out
   *
   * Ownership: the result is a new string, the caller's.
   * After a failure: when memory runs out the result is empty, as for an empty
   * name or an object without record; nothing tells the cases apart.
   */
  TStr name();

  /**
   * Whether the object holds its record.
   *
   * @return true; false only when the constructor ran out of memory
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  bool isValid();

 private:
  TLock(const TLock&);
  TLock& operator=(const TLock&);

  lock_t* mLock; /**< the owned record; null when it could not be made */
};

#endif /* ZELKUTIL_TLOCK_H */

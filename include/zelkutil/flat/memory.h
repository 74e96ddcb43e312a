/**
 * @file
 * Tracked memory.
 *
 * Every block the library creates or hands out comes from memory_allocate and
 * goes back through memory_free. The pair keeps a process-wide count of the
 * bytes outstanding (headers included), which memory_allocated reports; a
 * caller can measure what a structure costs by reading it before and after.
 *
 * A block from memory_allocate is released with memory_free, never with
 * `free()`; a block from `malloc()` must never reach memory_free.
 */
#ifndef ZELKUTIL_FLAT_MEMORY_H
#define ZELKUTIL_FLAT_MEMORY_H

#include <stdint.h>
#include <zelkutil/zelk_export.h>

ZELK_EXTERN_C_BEGIN

/** Size of the hidden header in front of every block, as counted by
 *  memory_allocated and returned by memory_free. */
#define MEMORY_HEADER_SIZE 4

/**
 * Allocates a new zero-filled block of `size` usable bytes.
 *
 * Raises memory_allocated() by `size` + MEMORY_HEADER_SIZE. The block is
 * aligned for any scalar type. memory_allocate(0) returns a valid, distinct
 * pointer to zero bytes.
 *
 * @param size  usable bytes, 0 or more
 * @return the block; null when the heap is exhausted, when `size` is negative
 *         or when `size` + MEMORY_HEADER_SIZE would not fit 32 bits
 *
 * Ownership: the caller releases the block with memory_free.
 * After a failure: the counter is unchanged.
 */
ZELK_API void* memory_allocate(int32_t size);

/**
 * Releases a block from memory_allocate.
 *
 * Lowers memory_allocated() by the block's total size. The pointer is no
 * longer valid afterwards.
 *
 * @param p  a block from memory_allocate, or null (nothing is done)
 * @return the block's total size (requested size + MEMORY_HEADER_SIZE); 0 for
 *         null
 *
 * Ownership: the block is freed.
 * After a failure: cannot fail; null is ignored.
 */
ZELK_API int32_t memory_free(void* p);

/**
 * Reports the bytes currently outstanding in blocks from memory_allocate,
 * headers included.
 *
 * The counter is updated atomically, so concurrent allocations from several
 * threads are all counted.
 *
 * @return the bytes outstanding
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail.
 */
ZELK_API int32_t memory_allocated(void);

ZELK_EXTERN_C_END

#endif /* ZELKUTIL_FLAT_MEMORY_H */

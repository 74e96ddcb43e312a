// fault.h - the test seam of tracked memory: making allocations fail on purpose.
//
// Every block of the library comes from memory_allocate, so failing the Nth call
// there reaches every out-of-memory path the library has. Internal: the shared
// library does not export these; tests reach them through the static archive.
// The seam is process-wide and meant for single-threaded tests.
#pragma once

#include <cstdint>

namespace zelk::memory_fault {

// failAllocation - from now on, calls 1 .. nth-1 of memory_allocate succeed and
// call `nth` returns null (as when the heap is exhausted); with `andAfter`, every
// later call fails too, until stop(). `nth` below 1 is the same as stop().
void failAllocation(int32_t nth, bool andAfter = false);

// stop - allocations succeed again (as far as the heap allows).
void stop();

// pause, resume - while paused, allocations neither fail nor count towards `nth`
// (for a test's own setup and checks); resume re-arms the seam only if it was
// armed at the pause.
void pause();
void resume();

// failures - how many calls the seam has failed since the last failAllocation.
int32_t failures();

}  // namespace zelk::memory_fault

// counter.h - the per-thread counters behind memory_allocated, as tests see them.
//
// Internal: the shared library does not export these; tests reach them through
// the static archive.
#pragma once

#include <cstdint>

namespace zelk::memory_counter {

// The number of per-thread records the library holds. A thread that starts while
// all are taken counts on one shared record with atomic adds instead.
constexpr int32_t kThreadRecords = 256;

// threadRecords - how many of the records threads hold now. A thread holds one
// from its first allocation or free until it ends.
int32_t threadRecords();

}  // namespace zelk::memory_counter

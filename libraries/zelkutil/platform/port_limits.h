// port_limits.h - limits of the Windows interfaces that more than one port
// service shares.
#pragma once

#include <cstdint>

namespace zelk::port {

// MAX_PATH: the units of a path or object name, terminator included, that the
// Windows calls accept (the buffer size SHGetFolderPathW fills; the longest
// mutex name).
inline constexpr int32_t kMaxPath = 260;

}  // namespace zelk::port

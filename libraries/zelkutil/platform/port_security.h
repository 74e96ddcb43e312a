// port_security.h - the two security services of the settings store:
// GetUserNameExW with NameUniqueId (the name of the current user that the lock
// of a settings file is made from) and SetNamedSecurityInfoW with the rule
// "every user of the machine may read and write this file".
//
// POSIX backend (security.cpp):
//   - the unique name is a GUID-shaped identifier in braces made from the
//     effective user id, "{7a656c6b-7573-6572-0000-0000000003e8}" for uid 1000:
//     the same text in every process of one user, another text for another
//     user. ZELK_PORT_UNIQUE_USER_NAME, when set, is the name instead (for
//     tests); set and empty, the call fails with kErrorNoneMapped.
//   - the all-users rule is mode 0666 on the file (read and write for owner,
//     group and others; no execute, no set-id bits), set with chmod, so the
//     umask plays no part and the owner stays. A file that has mode 0666
//     already is left alone: the rule holds, and a process of another user,
//     which may not change the mode of a file it does not own, succeeds.
#pragma once

#include <cstdint>

#include "platform/port_registry.h"

namespace zelk::port {

// Windows error codes that these calls report: kErrorSuccess, kErrorFileNotFound,
// kErrorNotEnoughMemory, kErrorInvalidParameter and kErrorMoreData as the registry
// calls define them (port_registry.h), and two more.
inline constexpr int32_t kErrorAccessDenied = 5;  // ERROR_ACCESS_DENIED
inline constexpr int32_t kErrorNoneMapped = 1332;  // ERROR_NONE_MAPPED

// EXTENDED_NAME_FORMAT's NameUniqueId, the only format the backend knows.
inline constexpr int kNameUniqueId = 6;

// The environment variable that replaces the unique user name (see above).
inline constexpr const char kUniqueUserNameVariable[] = "ZELK_PORT_UNIQUE_USER_NAME";

// getUserNameExW - GetUserNameExW(format, buffer, size).
//
// `*size` is the buffer's size in UTF-16 units. When the name and its
// terminator fit, they are written, `*size` becomes the name's length without
// the terminator and the result is true. Otherwise the result is false and
// `*error` tells why: kErrorMoreData when the buffer is too small (or null),
// with `*size` set to the units needed, terminator included, and the buffer
// untouched; kErrorInvalidParameter for another format or a null `size`;
// kErrorNoneMapped when the user has no such name. `error` may be null.
bool getUserNameExW(int format, char16_t* buffer, uint32_t* size, int32_t* error);

// setNamedSecurityInfoAllUsers - SetNamedSecurityInfoW(path, SE_FILE_OBJECT,
// DACL_SECURITY_INFORMATION, ...) with an explicit access list that lets every
// user read and write the file, and nobody change its permissions or owner.
//
// `path` is in drive form (port_files.h). Returns kErrorSuccess, or
// kErrorFileNotFound (the path names nothing), kErrorAccessDenied (the process
// may not change the file's permissions), kErrorNotEnoughMemory.
int32_t setNamedSecurityInfoAllUsers(const char16_t* path);

}  // namespace zelk::port

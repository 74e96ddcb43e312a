// security.cpp - the unique user name and the all-users rule on POSIX.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/port_files.h"
#include "platform/port_security.h"
#include "platform/posix/syscalls.h"

namespace zelk::port {

using posix::sys;

namespace {

// The unique name of the effective user, in UTF-8; false when there is none.
bool uniqueName(std::string& name) {
  if (const char* forced = std::getenv(kUniqueUserNameVariable)) {
    name = forced;
    return !name.empty();
  }
  char text[64];
  std::snprintf(text, sizeof text, "{7a656c6b-7573-6572-0000-%012llx}",
                static_cast<unsigned long long>(sys.geteuid()));
  name = text;
  return true;
}

}  // namespace

bool getUserNameExW(int format, char16_t* buffer, uint32_t* size, int32_t* error) {
  int32_t ignored = 0;
  int32_t& code = error != nullptr ? *error : ignored;
  if (size == nullptr || format != kNameUniqueId) {
    code = kErrorInvalidParameter;
    return false;
  }
  std::u16string wide;
  try {
    std::string name;
    if (!uniqueName(name)) {
      code = kErrorNoneMapped;
      return false;
    }
    wide = pathFromUtf8(name);
    if (wide.empty()) {
      code = kErrorNotEnoughMemory;
      return false;
    }
  } catch (const std::bad_alloc&) {
    code = kErrorNotEnoughMemory;
    return false;
  }
  const uint32_t needed = static_cast<uint32_t>(wide.size()) + 1;
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    code = kErrorMoreData;
    return false;
  }
  wide.copy(buffer, wide.size());
  buffer[wide.size()] = u'\0';
  *size = needed - 1;
  code = kErrorSuccess;
  return true;
}

int32_t setNamedSecurityInfoAllUsers(const char16_t* path) {
  std::string native;
  if (!nativePath(path, native)) return errno == ENOMEM ? kErrorNotEnoughMemory : kErrorFileNotFound;
  struct stat st {};
  if (sys.stat(native.c_str(), &st) != 0)
    return errno == ENOMEM ? kErrorNotEnoughMemory : kErrorFileNotFound;
  constexpr mode_t kAllReadWrite = 0666;
  if ((st.st_mode & 07777) == kAllReadWrite) return kErrorSuccess;
  if (sys.chmod(native.c_str(), kAllReadWrite) != 0)
    return errno == ENOENT || errno == ENOTDIR ? kErrorFileNotFound : kErrorAccessDenied;
  return kErrorSuccess;
}

}  // namespace zelk::port

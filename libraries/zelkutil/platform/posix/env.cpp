// env.cpp - the wide-character environment calls over the native (UTF-8)
// process environment.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/port_env.h"
#include "platform/port_files.h"

namespace zelk::port {
namespace {

// The native value of a UTF-16 name, or null (unset, or a name without native form).
const char* nativeValue(const char16_t* name) {
  std::string native;
  if (name == nullptr || !pathToUtf8(name, native) || native.empty()) return nullptr;
  return std::getenv(native.c_str());
}

}  // namespace

const char16_t* wgetenv(const char16_t* name) try {
  thread_local std::u16string value;
  const char* native = nativeValue(name);
  if (native == nullptr) return nullptr;
  value = pathFromUtf8(native);
  if (value.empty() && native[0] != '\0') return nullptr;  // memory ran out
  return value.c_str();
} catch (const std::bad_alloc&) {
  return nullptr;
}

int wgetenv_s(size_t* required, char16_t* buffer, size_t units, const char16_t* name) try {
  if (required == nullptr || name == nullptr || (buffer == nullptr && units > 0)) return EINVAL;
  *required = 0;
  if (buffer != nullptr && units > 0) buffer[0] = 0;
  const char* native = nativeValue(name);
  if (native == nullptr) return 0;
  const std::u16string value = pathFromUtf8(native);
  if (value.empty() && native[0] != '\0') return ENOMEM;
  *required = value.size() + 1;
  if (buffer == nullptr) return 0;
  if (units < value.size() + 1) return ERANGE;
  std::memcpy(buffer, value.c_str(), (value.size() + 1) * sizeof(char16_t));
  return 0;
} catch (const std::bad_alloc&) {
  return ENOMEM;
}

int wputenv_s(const char16_t* name, const char16_t* value) try {
  std::string nativeName, nativeText;
  if (name == nullptr || value == nullptr || !pathToUtf8(name, nativeName) ||
      !pathToUtf8(value, nativeText) || nativeName.empty() ||
      nativeName.find('=') != std::string::npos)
    return EINVAL;
  const int rc = nativeText.empty() ? ::unsetenv(nativeName.c_str())
                                    : ::setenv(nativeName.c_str(), nativeText.c_str(), 1);
  return rc == 0 ? 0 : errno;
} catch (const std::bad_alloc&) {
  return ENOMEM;
}

}  // namespace zelk::port

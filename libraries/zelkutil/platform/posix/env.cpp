// env.cpp - the wide-character environment calls over the native (UTF-8)
// process environment.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/port_env.h"
#include "platform/port_fileread.h"
#include "platform/port_files.h"

namespace zelk::port {
namespace {

bool hasUnpairedSurrogate(const char16_t* text) {
  for (const char16_t* p = text; *p; ++p) {
    if (*p >= 0xD800 && *p <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF)
      ++p;
    else if (*p >= 0xD800 && *p <= 0xDFFF)
      return true;
  }
  return false;
}

// The value of the UTF-16 `name` in UTF-16: 0 with `value` set and *set true,
// or 0 with *set false when it is not set (or `name` is null, empty or without
// native form); EILSEQ when the native value is not UTF-8, so that it has no
// exact UTF-16 form; ENOMEM when memory runs out. Only the first result leaves
// `value` meaningful.
int readValue(const char16_t* name, std::u16string& value, bool* set) {
  *set = false;
  value.clear();
  if (name == nullptr || name[0] == 0 || hasUnpairedSurrogate(name)) return 0;
  std::string nativeName;
  if (!pathToUtf8(name, nativeName)) return ENOMEM;  // the name has a native form
  const char* native = std::getenv(nativeName.c_str());
  if (native == nullptr) return 0;
  if (firstIllFormedUtf8(native) != std::string::npos) return EILSEQ;
  value = pathFromUtf8(native);
  if (value.empty() && native[0] != '\0') return ENOMEM;
  *set = true;
  return 0;
}

}  // namespace

const char16_t* wgetenv(const char16_t* name) try {
  thread_local std::u16string value;
  bool set = false;
  if (readValue(name, value, &set) != 0 || !set) return nullptr;
  return value.c_str();
} catch (const std::bad_alloc&) {
  return nullptr;
}

int wgetenv_s(size_t* required, char16_t* buffer, size_t units, const char16_t* name) try {
  if (required == nullptr || name == nullptr || (buffer == nullptr && units > 0)) return EINVAL;
  *required = 0;
  if (buffer != nullptr && units > 0) buffer[0] = 0;
  std::u16string value;
  bool set = false;
  const int rc = readValue(name, value, &set);
  if (rc != 0 || !set) return rc;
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

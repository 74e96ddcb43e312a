// text_bridge.cpp - TStr <-> standard strings for the product-environment module.
#include "environment/text_bridge.h"

#include <zelkutil/flat/str.h>

#include <new>

#include "platform/port_files.h"

namespace zelk::environment {

std::string_view textOf(const TStr& s) {
  const auto* str = static_cast<const str_t*>(s.handle());
  return str != nullptr && str->buf != nullptr ? std::string_view(str->buf) : std::string_view();
}

TStr noText() {
  void* none = nullptr;
  return TStr(none);
}

TStr toTStr(std::string_view text) {
  // str_from_utf8 takes the bytes unchanged (text of a legacy-encoded document
  // included); a NUL byte cannot be carried and never reaches here.
  str_t* s = nullptr;
  try {
    s = str_from_utf8(std::string(text).c_str());
  } catch (const std::bad_alloc&) {
  }
  if (s == nullptr) return noText();
  void* handle = s;
  TStr result(handle);
  if (result.length() != static_cast<int32_t>(text.size())) return noText();
  return result;
}

bool utf16ToUtf8(const char16_t* text, std::string& out) {
  try {
    return port::pathToUtf8(text, out);
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
}

bool utf8ToUtf16(std::string_view text, std::u16string& out) {
  try {
    out = port::pathFromUtf8(text);
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
  return !out.empty() || text.empty();
}

}  // namespace zelk::environment

// str_helpers.h - making strings from text and reading them out, for the tests
// of every family that takes or returns a str_t or a TStr.
//
// One notation throughout, so that a table row reads the same in every test:
// "<no object>" for a null str_t* (or a TStr without handle), "<null>" for a
// string in the null state, else the UTF-8 text itself.
#pragma once

#include <zelkutil/TStr.h>
#include <zelkutil/zelkutil.h>

#include <cstddef>
#include <string>
#include <utility>

namespace test {

// The readable form of a string: "<no object>", "<null>" or its text.
inline std::string show(const str_t* s) {
  if (s == nullptr) return "<no object>";
  return s->buf == nullptr ? "<null>" : std::string(s->buf);
}

// show() of a string returned to the test, which is then released.
inline std::string take(str_t* s) {
  std::string text = show(s);
  str_uninit(s);
  return text;
}

// Str lives in a namespace of its own so that argument-dependent lookup does not
// bring the readers of this header into a file that keeps a reader of its own
// under the same name (a display with escapes, say) for a class built on Str.
namespace owned {

// Owns one str_t for the length of a test and converts to str_t* for the flat
// functions. Made from UTF-8 text (a null text makes a string in the null
// state, as str_init does; so does Str(nullptr)) or adopting a str_t* that a
// function returned.
class Str {
 public:
  explicit Str(const char* text) : mS(text != nullptr ? str_from_utf8(text) : str_init()) {}
  explicit Str(std::nullptr_t) : mS(str_init()) {}
  explicit Str(const std::string& text) : Str(text.c_str()) {}
  explicit Str(str_t* adopted) : mS(adopted) {}
  Str(Str&& other) noexcept : mS(std::exchange(other.mS, nullptr)) {}
  Str& operator=(Str&& other) noexcept {
    std::swap(mS, other.mS);
    return *this;
  }
  Str(const Str&) = delete;
  Str& operator=(const Str&) = delete;
  ~Str() { str_uninit(mS); }

  str_t* get() const { return mS; }
  operator str_t*() const { return mS; }
  str_t* operator->() const { return mS; }
  // show() of the string.
  std::string text() const { return show(mS); }

 private:
  str_t* mS;
};

}  // namespace owned

using owned::Str;

// The readable form of a TStr (or TPath), in show()'s notation. Read through
// a copy, so that the string's own encoded view is left as it was.
inline std::string show(const TStr& s) {
  if (s.handle() == nullptr) return "<no object>";
  if (s.isNull()) return "<null>";
  const TStr copy(s);
  return copy.toUtf8();
}

// The text of a TStr as bytes, "" for a null one (which TStr counts as empty),
// read through a copy as show() does.
inline std::string bytes(const TStr& s) {
  const TStr copy(s);
  const char* text = copy.toUtf8();
  return text != nullptr ? std::string(text) : std::string();
}

}  // namespace test

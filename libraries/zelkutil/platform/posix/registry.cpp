// registry.cpp - registry values read from a file in the registry editor's
// export format (see port_registry.h for the accepted forms).
//
// Sections:
//   1. Text of the file: UTF-16LE with a mark, or UTF-8, into lines of UTF-8
//   2. Parsing the lines into keys and values
//   3. The registry calls
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/port_fileread.h"
#include "platform/port_files.h"
#include "platform/port_registry.h"

namespace {
// The order of the tables below; of internal linkage, so that the map code made
// for them stays inside the library.
struct NameLess {
  bool operator()(const std::string& a, const std::string& b) const { return a < b; }
};
// Values of a key by upper-cased name ("" is the default value): type, data.
using Values = std::map<std::string, std::pair<uint32_t, std::string>, NameLess>;
// Keys by upper-cased full name.
using Keys = std::map<std::string, Values, NameLess>;
}  // namespace

struct zelk::port::RegKeyRecord {
  Values values;
};

namespace zelk::port {
namespace {

constexpr size_t kRegistryFileLimit = 16u << 20;
constexpr const char kRootName[] = "HKEY_LOCAL_MACHINE";


std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// ---------------------------------------------------------------------------
// 1. Text of the file
// ---------------------------------------------------------------------------

// The file's text as UTF-8: UTF-16LE after the mark FF FE (an odd size or an
// unpaired surrogate is malformed), else UTF-8 with an optional mark.
bool fileText(const std::string& bytes, std::string& text) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    if (bytes.size() % 2 != 0) return false;
    std::u16string wide((bytes.size() - 2) / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i)
      wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                      static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
    if (wide.find(u'\0') != wide.npos) return false;
    text.clear();
    return wide.empty() || pathToUtf8(wide.c_str(), text);
  }
  std::string_view body(bytes);
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  if (firstIllFormedUtf8(body) != body.npos || body.find('\0') != body.npos) return false;
  text.assign(body);
  return true;
}

// ---------------------------------------------------------------------------
// 2. Parsing
// ---------------------------------------------------------------------------

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A quoted string at the start of `s` with its escapes \\ and \" undone;
// `s` is advanced past the closing quote.
bool quoted(std::string_view& s, std::string& out) {
  if (s.empty() || s.front() != '"') return false;
  out.clear();
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '\\') {
      if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) return false;
      out += s[++i];
    } else if (s[i] == '"') {
      s.remove_prefix(i + 1);
      return true;
    } else {
      out += s[i];
    }
  }
  return false;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "bb,bb,..." (possibly empty) into bytes.
bool hexList(std::string_view s, std::string& out) {
  out.clear();
  s = trim(s);
  if (s.empty()) return true;
  for (;;) {
    s = trim(s);
    if (s.size() < 2 || hexDigit(s[0]) < 0 || hexDigit(s[1]) < 0) return false;
    out += static_cast<char>(hexDigit(s[0]) << 4 | hexDigit(s[1]));
    s = trim(s.substr(2));
    if (s.empty()) return true;
    if (s.front() != ',') return false;
    s.remove_prefix(1);
  }
}

// The data after "=": type and bytes; `erase` for "-".
bool valueData(std::string_view s, uint32_t& type, std::string& data, bool& erase) {
  s = trim(s);
  erase = false;
  if (s == "-") {
    erase = true;
    return true;
  }
  if (!s.empty() && s.front() == '"') {
    std::string text;
    if (!quoted(s, text) || !trim(s).empty()) return false;
    const std::u16string wide = pathFromUtf8(text);
    if (wide.empty() && !text.empty()) return false;
    data.clear();
    for (char16_t u : wide) data += static_cast<char>(u & 0xFF), data += static_cast<char>(u >> 8);
    data.append(2, '\0');
    type = kRegSz;
    return true;
  }
  if (s.substr(0, 6) == "dword:") {
    s.remove_prefix(6);
    if (s.size() != 8) return false;
    uint32_t v = 0;
    for (char c : s) {
      if (hexDigit(c) < 0) return false;
      v = v << 4 | static_cast<uint32_t>(hexDigit(c));
    }
    data.assign({static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                 static_cast<char>(v >> 24)});
    type = kRegDword;
    return true;
  }
  if (s.substr(0, 4) == "hex:") {
    type = kRegBinary;
    return hexList(s.substr(4), data);
  }
  if (s.substr(0, 4) == "hex(") {
    const size_t close = s.find("):");
    if (close == s.npos || close == 4 || close > 12) return false;
    uint32_t v = 0;
    for (char c : s.substr(4, close - 4)) {
      if (hexDigit(c) < 0) return false;
      v = v << 4 | static_cast<uint32_t>(hexDigit(c));
    }
    type = v;
    return hexList(s.substr(close + 2), data);
  }
  return false;
}

// Whether `line` is a value line whose data is a hex list ("name"=hex... or
// @=hex...), the only data continued over lines.
bool isHexValue(std::string_view line) {
  line = trim(line);
  std::string name;
  if (!line.empty() && line.front() == '@')
    line.remove_prefix(1);
  else if (!quoted(line, name))
    return false;
  line = trim(line);
  return !line.empty() && line.front() == '=' && trim(line.substr(1)).substr(0, 3) == "hex";
}

// The logical lines of the text: line ends CR LF or LF; a hex list continued
// with a trailing "\" joins the next line (its leading blanks dropped).
std::vector<std::string> logicalLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  bool continuing = false;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == text.npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (continuing) line = trim(line);
    current.append(line);
    continuing = !current.empty() && current.back() == '\\' && isHexValue(current);
    if (continuing)
      current.pop_back();
    else
      lines.push_back(std::move(current)), current.clear();
    pos = end + 1;
  }
  if (continuing) lines.push_back(std::move(current));
  return lines;
}

bool parse(const std::string& text, Keys& keys) {
  const std::vector<std::string> lines = logicalLines(text);
  size_t i = 0;
  while (i < lines.size() && trim(lines[i]).empty()) ++i;
  if (i == lines.size()) return false;
  const std::string_view header = trim(lines[i]);
  if (header != "Windows Registry Editor Version 5.00" && header != "REGEDIT4") return false;
  Values* current = nullptr;
  bool inKey = false;
  for (++i; i < lines.size(); ++i) {
    std::string_view line = trim(lines[i]);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      if (line.back() != ']' || line.size() < 3) return false;
      std::string_view name = line.substr(1, line.size() - 2);
      inKey = true;
      current = nullptr;
      if (name.front() == '-') continue;  // a deletion: its values are ignored
      while (!name.empty() && name.back() == '\\') name.remove_suffix(1);
      current = &keys.emplace(upperAscii(name), Values()).first->second;
      continue;
    }
    if (!inKey) return false;
    std::string name;
    if (line.front() == '@') {
      line.remove_prefix(1);
    } else if (!quoted(line, name)) {
      return false;
    }
    line = trim(line);
    if (line.empty() || line.front() != '=') return false;
    uint32_t type = 0;
    std::string data;
    bool erase;
    if (!valueData(line.substr(1), type, data, erase)) return false;
    if (current != nullptr && !erase) {
      // A later value of the same name replaces the earlier one.
      std::pair<uint32_t, std::string> entry(type, std::move(data));
      const std::string upper = upperAscii(name);
      const auto found = current->find(upper);
      if (found != current->end())
        found->second = std::move(entry);
      else
        current->emplace(upper, std::move(entry));
    }
  }
  return true;
}

// The values of `subKey` under the root, from the file; false when anything is
// missing or malformed.
bool loadKey(const std::string& subKey, Values& values) {
  const char* file = std::getenv(kRegistryVariable);
  if (file == nullptr || file[0] == '\0') return false;
  std::string bytes, text;
  if (readRegularFile(file, kRegistryFileLimit, bytes) != FileReadResult::kOk) return false;
  if (!fileText(bytes, text)) return false;
  Keys keys;
  if (!parse(text, keys)) return false;
  std::string_view sub(subKey);
  while (!sub.empty() && sub.back() == '\\') sub.remove_suffix(1);
  const std::string full =
      upperAscii(sub.empty() ? std::string(kRootName) : std::string(kRootName) + "\\" + std::string(sub));
  const auto it = keys.find(full);
  if (it == keys.end()) return false;
  values = std::move(it->second);
  return true;
}

RegKeyRecord gLocalMachine;

}  // namespace

// ---------------------------------------------------------------------------
// 3. The registry calls
// ---------------------------------------------------------------------------

RegKey registryLocalMachine() { return &gLocalMachine; }

int32_t regOpenKeyExW(RegKey root, const char16_t* subKey, uint32_t, uint32_t, RegKey* result) {
  if (result != nullptr) *result = nullptr;
  if (subKey == nullptr || result == nullptr) return kErrorInvalidParameter;
  if (root != &gLocalMachine) return kErrorFileNotFound;
  try {
    std::string sub;
    if (!pathToUtf8(subKey, sub) && subKey[0] != 0) return kErrorFileNotFound;
    Values values;
    if (!loadKey(sub, values)) return kErrorFileNotFound;
    auto* key = new RegKeyRecord;
    key->values = std::move(values);
    *result = key;
    return kErrorSuccess;
  } catch (const std::bad_alloc&) {
    return kErrorNotEnoughMemory;
  }
}

int32_t regQueryValueExW(RegKey key, const char16_t* name, uint32_t*, uint32_t* type, uint8_t* data,
                         uint32_t* bytes) try {
  if (key == nullptr || key == &gLocalMachine) return kErrorInvalidHandle;
  if (data != nullptr && bytes == nullptr) return kErrorInvalidParameter;
  std::string native;
  if (name != nullptr && !pathToUtf8(name, native)) return kErrorFileNotFound;
  const auto it = key->values.find(upperAscii(native));
  if (it == key->values.end()) return kErrorFileNotFound;
  const std::string& value = it->second.second;
  if (type != nullptr) *type = it->second.first;
  if (bytes == nullptr) return kErrorSuccess;
  const uint32_t size = static_cast<uint32_t>(value.size());
  if (data != nullptr && *bytes < size) {
    *bytes = size;
    return kErrorMoreData;
  }
  if (data != nullptr) std::memcpy(data, value.data(), size);
  *bytes = size;
  return kErrorSuccess;
} catch (const std::bad_alloc&) {
  return kErrorNotEnoughMemory;
}

int32_t regCloseKey(RegKey key) {
  if (key == nullptr) return kErrorInvalidHandle;
  if (key != &gLocalMachine) delete key;
  return kErrorSuccess;
}

}  // namespace zelk::port

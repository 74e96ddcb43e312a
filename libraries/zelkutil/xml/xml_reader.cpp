// xml_reader.cpp - the checked path from a file to a TinyXML document.
#include "xml/xml_reader.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "platform/port_fileread.h"

namespace zelk::xml {
namespace {

int lineAt(const std::string& text, size_t offset) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + std::min(offset, text.size()), '\n'));
}

// CR LF and a lone CR become LF, in place. Bytes before the first CR stay
// where they are.
void normaliseLineEnds(std::string& text) {
  const size_t first = text.find('\r');
  if (first == std::string::npos) return;
  size_t out = first;
  for (size_t i = first; i < text.size(); ++i) {
    if (text[i] == '\r') {
      text[out++] = '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      text[out++] = text[i];
    }
  }
  text.resize(out);
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(x) == lower(y);
         });
}

// The encoding TinyXML would settle on for `text` (mark already removed).
TiXmlEncoding declaredEncoding(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t\n");
  if (start == text.npos || text.substr(start, 5) != "<?xml") return TIXML_ENCODING_UTF8;
  const size_t end = text.find('>', start);
  const std::string_view decl = text.substr(start, end == text.npos ? text.npos : end - start);
  const size_t at = decl.find("encoding");
  if (at == decl.npos) return TIXML_ENCODING_UTF8;
  size_t q = decl.find_first_of("\"'", at);
  if (q == decl.npos) return TIXML_ENCODING_UTF8;
  const size_t close = decl.find(decl[q], q + 1);
  const std::string_view name = decl.substr(q + 1, close == decl.npos ? decl.npos : close - q - 1);
  if (name.empty() || equalsNoCase(name, "UTF-8") || equalsNoCase(name, "UTF8"))
    return TIXML_ENCODING_UTF8;
  return TIXML_ENCODING_LEGACY;
}

// The offset where nesting first exceeds kMaxDepth, or npos. Counts the way
// TinyXML recurses: once per start tag that does not end in "/>", back once per
// end tag; comments, CDATA sections, declarations and "<!...>" items hold no
// elements. Quoted attribute values may hold ">" and "/". The count may exceed
// TinyXML's (a stray "<" in text counts), never fall short of it.
size_t tooDeep(std::string_view s) {
  int depth = 0;
  size_t i = 0;
  auto skipPast = [&](std::string_view end, size_t from) {
    const size_t at = s.find(end, from);
    return at == s.npos ? s.size() : at + end.size();
  };
  while ((i = s.find('<', i)) != s.npos) {
    const std::string_view rest = s.substr(i);
    if (rest.substr(0, 4) == "<!--") {
      i = skipPast("-->", i + 4);
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      i = skipPast("]]>", i + 9);
    } else if (rest.substr(0, 2) == "<?" || rest.substr(0, 2) == "<!") {
      i = skipPast(">", i + 2);
    } else if (rest.substr(0, 2) == "</") {
      if (depth > 0) --depth;
      i = skipPast(">", i + 2);
    } else {
      const size_t start = i;
      char quote = 0;
      size_t j = i + 1;
      for (; j < s.size(); ++j) {
        if (quote != 0) {
          if (s[j] == quote) quote = 0;
        } else if (s[j] == '"' || s[j] == '\'') {
          quote = s[j];
        } else if (s[j] == '>') {
          break;
        }
      }
      const bool empty = j < s.size() && s[j - 1] == '/';
      if (!empty && ++depth > kMaxDepth) return start;
      i = j < s.size() ? j + 1 : s.size();
    }
  }
  return s.npos;
}

ReadStatus fromPort(port::FileReadResult r) {
  switch (r) {
    case port::FileReadResult::kOk: return ReadStatus::kOk;
    case port::FileReadResult::kMissing: return ReadStatus::kMissing;
    case port::FileReadResult::kNotRegular: return ReadStatus::kNotRegular;
    case port::FileReadResult::kTooLarge: return ReadStatus::kTooLarge;
    case port::FileReadResult::kReadError: break;
  }
  return ReadStatus::kReadError;
}

}  // namespace

ReadOutcome parseText(std::string text, TiXmlDocument& doc) {
  doc.Clear();
  ReadOutcome outcome;
  outcome.status = ReadStatus::kNotWellFormed;
  if (text.empty()) return outcome;
  if (const size_t nul = text.find('\0'); nul != text.npos) {
    outcome.line = lineAt(text, nul);
    return outcome;
  }
  normaliseLineEnds(text);
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  const TiXmlEncoding encoding = declaredEncoding(text);
  if (encoding == TIXML_ENCODING_UTF8) {
    if (const size_t bad = port::firstIllFormedUtf8(text); bad != std::string_view::npos) {
      outcome.line = lineAt(text, bad);
      return outcome;
    }
  }
  if (const size_t deep = tooDeep(text); deep != std::string_view::npos) {
    outcome.line = lineAt(text, deep);
    return outcome;
  }
  const char* rest = nullptr;
  try {
    rest = doc.Parse(text.c_str(), nullptr, encoding);
  } catch (const std::bad_alloc&) {
    doc.Clear();
    outcome.status = ReadStatus::kReadError;
    return outcome;
  }
  if (doc.Error()) {
    outcome.line = doc.ErrorRow() > 0 ? doc.ErrorRow() : 0;
    doc.Clear();
    return outcome;
  }
  // TinyXML stops without an error at text it cannot place (top-level text, the
  // rest of a DOCTYPE's internal subset) and drops everything from there on; a
  // document that was not read to its end is refused. (It returns null when
  // the text ends right after the last node.)
  if (rest != nullptr) {
    const size_t at = static_cast<size_t>(rest - text.c_str());
    if (at <= text.size() && text.find_first_not_of(" \t\n", at) != std::string::npos) {
      outcome.line = lineAt(text, at);
      doc.Clear();
      return outcome;
    }
  }
  outcome.status = ReadStatus::kOk;
  return outcome;
}

ReadOutcome loadFile(const char16_t* path, TiXmlDocument& doc) {
  doc.Clear();
  std::string bytes;
  ReadOutcome outcome;
  outcome.status = fromPort(port::readRegularFileW(path, kMaxFileBytes, bytes));
  if (!outcome.ok()) return outcome;
  return parseText(std::move(bytes), doc);
}

const char* describe(ReadStatus status) {
  switch (status) {
    case ReadStatus::kOk: return "read";
    case ReadStatus::kMissing: return "missing";
    case ReadStatus::kNotRegular: return "not a regular file";
    case ReadStatus::kTooLarge: return "too large";
    case ReadStatus::kReadError: return "read error";
    case ReadStatus::kNotWellFormed: break;
  }
  return "not well-formed";
}

}  // namespace zelk::xml

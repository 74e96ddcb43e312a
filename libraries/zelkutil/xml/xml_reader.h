// xml_reader.h - the one way the library turns a file into a TinyXML document.
//
// TinyXML 1 is not safe on untrusted bytes: it reads past the end of its buffer
// when a UTF-8 lead byte stands just before the end, recurses once per nested
// element (a deep file overflows the stack), stops at a NUL byte (a document cut
// short that looks complete), and aborts when asked to load a directory. So the
// library reads files itself and hands TinyXML only text that has passed these
// checks, in this order:
//   1. a regular file (no directory, FIFO, socket or device; opened without
//      blocking) of at most kMaxFileBytes;
//   2. no NUL byte;
//   3. line ends normalised as TinyXML's own file loading does (CR LF and a lone
//      CR become LF);
//   4. the encoding decided as TinyXML decides it: a UTF-8 byte-order mark, or
//      an XML declaration without encoding or with "UTF-8" / "UTF8", mean UTF-8,
//      any other declared encoding means the legacy single-byte reading; UTF-8
//      text must be well-formed throughout, its last sequence complete;
//   5. at most kMaxDepth nested elements, counted before parsing;
//   6. TinyXML's Parse with that encoding, which must report no error and must
//      have read the text to its end (TinyXML stops quietly at text it cannot
//      place, such as text after the root or a DOCTYPE's internal subset, and
//      drops the rest).
// Text that fails a check is refused, never shortened. TinyXML resolves no
// entities but its five predefined ones and character references, and reads
// no DTD, so nothing outside the file is ever fetched.
//
// After a successful read, use only TinyXML's navigation and reading calls on
// the document (FirstChild, NextSibling, ToElement, Attribute, ...): the library
// calls nothing that asserts on a document it did not make.
#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <string>

namespace zelk::xml {

// The largest file the reader accepts, in bytes (16 MiB).
inline constexpr size_t kMaxFileBytes = size_t{16} << 20;
// The deepest nesting of elements the reader accepts.
inline constexpr int kMaxDepth = 256;

// Why a read failed.
enum class ReadStatus {
  kOk,
  kMissing,        // the path names nothing or cannot be opened
  kNotRegular,     // a directory, FIFO, socket or device
  kTooLarge,       // larger than kMaxFileBytes
  kReadError,      // a read failed or memory ran out
  kNotWellFormed,  // any of checks 2 to 6 failed
};

// The outcome of a read: the status and, for kNotWellFormed, the line (from 1)
// where the fault was found, or 0 when no line can be named.
struct ReadOutcome {
  ReadStatus status = ReadStatus::kOk;
  int line = 0;
  bool ok() const { return status == ReadStatus::kOk; }
};

// loadFile - reads the file at `path` (drive form, see port_files.h) into `doc`.
//
// `doc` is cleared first; after a failure it holds no nodes.
ReadOutcome loadFile(const char16_t* path, TiXmlDocument& doc);

// parseText - checks 2 to 6 on `text` (the bytes of a file) and parses it into
// `doc`; `doc` is cleared first and holds no nodes after a failure.
ReadOutcome parseText(std::string text, TiXmlDocument& doc);

// describe - a short English phrase for a status ("missing", "not a regular
// file", "too large", "read error", "not well-formed", "read").
const char* describe(ReadStatus status);

}  // namespace zelk::xml

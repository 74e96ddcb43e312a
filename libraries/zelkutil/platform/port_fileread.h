// port_fileread.h - reading a whole regular file into memory, for the readers
// of configuration files (the custom environment, settings files, the registry
// file of the port).
//
// Only a regular file is read: a directory, FIFO, socket or device is refused
// without blocking (the file is opened non-blocking, so a FIFO without writer
// does not hang the caller), and so is a file larger than the caller's limit.
// The bytes come back exactly as stored.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelk::port {

// The outcome of readRegularFile.
enum class FileReadResult {
  kOk,          // `out` holds the whole file
  kMissing,     // the path names nothing, or the file cannot be opened
  kNotRegular,  // a directory, FIFO, socket or device
  kTooLarge,    // more bytes than the limit
  kReadError,   // a read failed (I/O error) or memory ran out
};

// readRegularFile - the whole content of the regular file at native path
// `native` (UTF-8), at most `limit` bytes.
//
// Ownership: `out` is the caller's; it is replaced on success and left empty on
// any failure. A file that grows while it is read beyond `limit` is kTooLarge.
FileReadResult readRegularFile(const std::string& native, size_t limit, std::string& out);

// readRegularFileW - the same for a path in drive form (see port_files.h); a path
// that names nothing is kMissing.
FileReadResult readRegularFileW(const char16_t* path, size_t limit, std::string& out);

// firstIllFormedUtf8 - the offset of the first byte of `text` that is not part of
// strictly well-formed UTF-8 (no overlong forms, surrogates, values past
// U+10FFFF, or a sequence cut short by the end), or std::string_view::npos.
size_t firstIllFormedUtf8(std::string_view text);

}  // namespace zelk::port

// port_filewrite.h - replacing the whole content of a file without ever leaving
// it empty or cut short, and printing into memory through a C stream.
//
// The runtime's "wb" truncates a file before writing it: a process killed
// during the write, or a full disk, leaves an empty or cut file. replaceFileW
// writes the new content beside the file and puts it in place in one step:
//   1. a new file in the same directory (".NAME.PID.N.tmp", created exclusively,
//      permissions 0666 less the umask, as "wb" creates a file);
//   2. when the target exists, the new file takes its permission bits and, when
//      they differ from the process's, its owner and group;
//   3. the bytes are written and the new file is flushed to the device (fsync);
//   4. rename over the target, then fsync of the directory so that the rename
//      itself is durable.
// A failure at any step removes the new file and leaves the target as it was.
// A target that is a symbolic link is replaced at the file it points to.
//
// Where the process may write the target but not create a file beside it (a
// shared file in a directory of another user), or may not give the new file
// the target's owner, the content is written in place instead (the only way
// left, and the one that keeps the target's owner, group and permissions):
// the file is first extended to the new size (so a full disk is found before
// anything is overwritten, where the file system can reserve space), then
// written from its start, cut to the new size and flushed. A process killed
// during an in-place write leaves a mixed file; the outcome says which way was
// taken.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace zelk::port {

// How replaceFileW wrote the file.
enum class FileWriteMethod {
  kReplaced,  // a new file renamed over the target
  kInPlace,   // written into the target itself (see above)
};

// replaceFileW - makes `bytes` the whole content of the file at `path` (drive
// form, port_files.h); the file is created when missing (its directory must
// exist).
//
// Returns true with `*method` (may be null) set. Returns false with errno set
// when the content could not be written (ENOSPC, EACCES, EIO, ENOENT for a
// path that names nothing or a missing directory, EISDIR, ...); the target
// then holds its old content, except after a failed in-place write, which may
// leave it mixed.
bool replaceFileW(const char16_t* path, std::string_view bytes, FileWriteMethod* method);

// printToText - runs `print(stream, context)` on a C stream that writes into
// memory and hands what it wrote to `out`.
//
// Returns true when `print` returned true and every write reached memory; false
// (errno ENOMEM) when memory ran out; `out` is then empty.
bool printToText(bool (*print)(FILE* stream, void* context), void* context, std::string& out);

}  // namespace zelk::port

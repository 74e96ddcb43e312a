// zelk path - shows how the library sees a path: its localised text, its parts,
// its absolute form, what the file system says about it, and the native path
// the library reaches for it.
//
// The native path is not computed from the drive table here: the library is
// asked to open the file (path_fopen) or to enter directories (path_chdir),
// and the operating system then says which native file or directory that was
// (/proc/self/fd, getcwd), symbolic links resolved. For a path that is not a
// file it can open, the walk enters where the path starts (a drive's root, a
// drive's working directory, the root of C or the working directory) and then
// one component at a time, relative to the last, until one cannot be entered;
// the rest of the path is appended as written. Each step passes one component,
// so the walk costs time linear in the length of the path.
#include <zelkutil/TPath.h>
#include <zelkutil/zelkutil.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "commands.h"
#include "output.h"

namespace {

// The str_t of a path, for the path_ functions that TPath has no member for.
str_t* raw(const TStr& s) { return static_cast<str_t*>(s.handle()); }

// The UTF-8 bytes of a string as they are stored; empty for a string without
// handle or text.
std::string_view textOf(const TStr& s) {
  const str_t* t = raw(s);
  return t != nullptr && t->buf != nullptr ? std::string_view(t->buf) : std::string_view();
}

std::string_view orNone(std::string_view text, std::string_view none = "(none)") {
  return text.empty() ? none : text;
}

const char* yesNo(bool value) { return value ? "yes" : "no"; }

void field(const char* name, std::string_view value) {
  tool::print("%-15s%s\n", name, tool::shown(value).c_str());
}

// The working directory of the process, kept open so that the walk can come
// back to it whatever its name.
class SavedDirectory {
 public:
  SavedDirectory() : mFd(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
  ~SavedDirectory() {
    if (mFd >= 0) close(mFd);
  }
  SavedDirectory(const SavedDirectory&) = delete;
  SavedDirectory& operator=(const SavedDirectory&) = delete;
  bool ok() const { return mFd >= 0; }
  bool restore() const { return fchdir(mFd) == 0; }

 private:
  int mFd;
};

// The native working directory, or "" when it cannot be read.
std::string nativeCwd() {
  char* cwd = getcwd(nullptr, 0);
  std::string native = cwd != nullptr ? cwd : "";
  std::free(cwd);
  return native;
}

// Whether the library enters `dir` (text in drive form).
bool enter(std::string_view dir) {
  const TPath probe(std::string(dir).c_str());
  return path_chdir(raw(probe)) == 1;
}

// The native file that the library opens for `file`, or "".
std::string openedFile(const TPath& file) {
  FILE* f = path_fopen(raw(file), "r");
  if (f == nullptr) return "";
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(f));
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = readlink(link, target.data(), target.size());
    if (n < 0) {
      target.clear();
      break;
    }
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      break;
    }
    target.resize(2 * target.size());
  }
  std::fclose(f);
  return target;
}

// Where a localised path starts: the length of the part that the walk enters
// first ("X:\" a drive's root, "X:" its working directory, "\" the root of C;
// 0 for a relative path, which starts from the working directory).
size_t startLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && path[2] == '\\' ? 3 : 2;
  return path[0] == '\\' ? 1 : 0;
}

// Finds the native path that the library reaches for the localised `path`
// into `native` ("" when the path names nothing here: an unmapped drive, a
// network or device path such as "\\server\share" or "\\?\...", an empty
// path). Returns false only when the working directory could not be restored.
bool nativeOf(const TPath& path, std::string& native) {
  native.clear();
  const std::string_view text = textOf(path);
  if (text.empty() || (text.size() >= 2 && text[0] == '\\' && text[1] == '\\')) return true;
  if (path.isFile()) {
    native = openedFile(path);
    if (!native.empty()) return true;
  }
  const SavedDirectory home;
  if (!home.ok()) return true;
  const size_t start = startLength(text);
  if (start > 0 && !enter(text.substr(0, start))) return home.restore();
  // Each component is entered as ".\NAME", so that a name such as "D:" is
  // taken as a directory here, not as a drive.
  size_t rest = start;
  for (size_t end; rest <= text.size(); rest = end + 1) {
    end = std::min(text.find('\\', rest), text.size());
    const std::string_view name = text.substr(rest, end - rest);
    if (!name.empty() && !enter(".\\" + std::string(name))) break;
  }
  native = nativeCwd();
  if (!home.restore()) return false;
  if (native.empty()) return true;
  for (size_t end; rest < text.size(); rest = end + 1) {
    end = std::min(text.find('\\', rest), text.size());
    if (end == rest) continue;
    if (native.back() != '/') native += '/';
    native.append(text.substr(rest, end - rest));
  }
  return true;
}

// Prints the block for one path. Returns 0, or 1 after reporting a failure.
int info(const char* given) {
  TPath path(given);
  if (path.handle() == nullptr) return tool::fail("out of memory");
  path_localise(raw(path));
  const TPath absolute = path.absPath();
  const bool exists = path_exists(raw(path)) != 0;
  const char* kind = !exists ? "none" : path.isDir() ? "directory" : path.isFile() ? "file" : "other";
  std::string native;
  if (!nativeOf(path, native))
    return tool::fail("cannot return to the working directory: %s", std::strerror(errno));
  field("path:", textOf(path));
  field("directory:", orNone(textOf(path.dirName())));
  field("base name:", textOf(path.baseName()));
  field("extension:", orNone(textOf(path.extension())));
  field("absolute:", yesNo(path_is_absolute(raw(path))));
  field("absolute form:", orNone(textOf(absolute), "(unknown)"));
  field("exists:", yesNo(exists));
  field("kind:", kind);
  field("size:", std::to_string(path.size()));
  field("readable:", yesNo(path.isReadable()));
  field("writable:", yesNo(path.isWritable()));
  field("native:", orNone(native));
  return 0;
}

}  // namespace

void pathHelp() {
  tool::write(
      "Shows how the zelkutil library sees each PATH, a path in drive form such as\n"
      "C:\\dir\\file.txt, \\dir (drive C), dir\\file (relative) or D:/data (quote it\n"
      "for the shell). One block of lines per PATH, blank lines between blocks:\n"
      "\n"
      "  path:          the path localised: every \"/\" made a \"\\\"\n"
      "  directory:     everything before the last component, or (none)\n"
      "  base name:     the last component\n"
      "  extension:     the extension of the last component, or (none)\n"
      "  absolute:      yes when the path starts with a drive (C:...)\n"
      "  absolute form: the path joined onto the working directory (no . or ..\n"
      "                 resolved)\n"
      "  exists:        yes or no\n"
      "  kind:          file, directory, other (a device or pipe) or none\n"
      "  size:          bytes (0 for a directory; 2147483647 for 2 GiB and more)\n"
      "  readable:      yes when this process may read it\n"
      "  writable:      yes when this process may write it\n"
      "  native:        the native path the library reaches, symbolic links\n"
      "                 resolved; below the deepest directory it can enter the\n"
      "                 rest of the path is appended as written; (none) when the\n"
      "                 path names nothing here (an unmapped drive, a network\n"
      "                 path, empty)\n"
      "\n"
      "A value holding a control character (a line feed, say) or a byte that is\n"
      "not part of well-formed UTF-8, or starting with a double quote, is printed\n"
      "in double quotes with C escapes (\\n, \\r, \\t, \\\", \\\\, and \\xHH for any\n"
      "other such byte), so that every field stays on its line. A PATH named\n"
      "--help or -h follows a \"--\".\n"
      "\n"
      "Drive C is the native root; other drive letters map to directories through\n"
      "ZELK_PORT_DRIVES, e.g. ZELK_PORT_DRIVES='D=/srv/data;E=/mnt/x'.\n"
      "Exit status: 0 when every PATH was shown, 1 when memory ran out or the\n"
      "output could not be written, 2 for a usage error.\n");
}

int pathRun(int argc, char** argv) {
  if (argc < 1) return tool::usageError("no subcommand given");
  if (std::strcmp(argv[0], "info") != 0) return tool::usageError("unknown subcommand", argv[0]);
  int first = 1;
  if (first < argc && !std::strcmp(argv[first], "--")) ++first;
  if (first == argc) return tool::usageError("no PATH given");
  for (int i = first; i < argc && !tool::outputFailed(); ++i) {
    if (i > first) tool::write("\n");
    if (const int code = info(argv[i])) return code;
  }
  return 0;
}

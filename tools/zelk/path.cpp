// zelk path - shows how the library sees a path: its localised text, its parts,
// its absolute form, what the file system says about it, and the native path
// the library reaches for it.
//
// The native path is not computed from the drive table here: the library is
// asked to open the file (path_fopen) or to enter the directory (path_chdir),
// and the operating system then says which native file or directory that was
// (/proc/self/fd, getcwd). For a missing path the deepest existing directory
// is found that way and the rest of the path is appended as written. So the
// line shows what the library really reaches, with symbolic links resolved.
#include <zelkutil/zelkutil.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"

namespace {

const char kUsage[] =
    "usage: zelk path info PATH...\n"
    "\n"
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
    "                 resolved; below the deepest existing directory the rest of\n"
    "                 the path is appended as written; (none) when the path names\n"
    "                 nothing here (an unmapped drive, a network path, empty)\n"
    "\n"
    "Drive C is the native root; other drive letters map to directories through\n"
    "ZELK_PORT_DRIVES, e.g. ZELK_PORT_DRIVES='D=/srv/data;E=/mnt/x'.\n"
    "Exit status: 0 when every PATH was shown, 1 when memory ran out, 2 for a\n"
    "usage error.\n";

// A str_t owned by this scope.
class Str {
 public:
  explicit Str(str_t* s) : mS(s) {}
  ~Str() { str_uninit(mS); }
  Str(const Str&) = delete;
  Str& operator=(const Str&) = delete;
  str_t* get() const { return mS; }
  // The text, or `none` for a missing, null or empty string.
  std::string text(const char* none = "(none)") const {
    return mS != nullptr && mS->buf != nullptr && mS->buf[0] != '\0' ? mS->buf : none;
  }

 private:
  str_t* mS;
};

Str copyOf(const str_t* s) { return Str(str_dup(s)); }

const char* yesNo(int32_t value) { return value ? "yes" : "no"; }

std::string nativeCwd() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

// The native directory that the library enters for `dir`, or "".
std::string enteredDirectory(const str_t* dir, const std::string& home) {
  Str probe = copyOf(dir);
  if (!path_chdir(probe.get())) return "";
  std::string native = nativeCwd();
  if (chdir(home.c_str()) != 0) native.clear();
  return native;
}

// The native file that the library opens for `file`, or "".
std::string openedFile(const str_t* file) {
  Str probe = copyOf(file);
  FILE* f = path_fopen(probe.get(), "r");
  if (f == nullptr) return "";
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(f));
  char target[PATH_MAX];
  const ssize_t n = readlink(link, target, sizeof target - 1);
  std::fclose(f);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
}

// Appends components to a native directory, "/" between, skipping empty ones.
std::string appended(std::string native, const std::vector<std::string>& innermostFirst) {
  for (auto it = innermostFirst.rbegin(); it != innermostFirst.rend(); ++it) {
    if (it->empty()) continue;
    if (native.back() != '/') native += '/';
    native += *it;
  }
  return native;
}

// The native path that the library reaches for the localised `path`: the file
// itself when it can be opened, else the deepest directory the library can
// enter followed by the rest as written. The outermost component decides what
// a path without any enterable directory starts from, as the port resolves it:
// a drive ("C:x" from the drive's working directory or root), the root of C
// ("\dir") or the working directory (relative). A network or device path
// ("\\server\share", "\\?\...") names nothing here.
std::string nativeOf(const str_t* path) {
  if (str_len(path) >= 2 && path->buf[0] == '\\' && path->buf[1] == '\\') return "";
  if (path_is_file(copyOf(path).get())) {
    const std::string opened = openedFile(path);
    if (!opened.empty()) return opened;
  }
  const std::string home = nativeCwd();
  if (home.empty()) return "";
  Str rest = copyOf(path);
  std::vector<std::string> below;  // components under the directory, innermost first
  while (!str_empty(rest.get())) {
    // A drive left over from 'C:\a' is its root; given alone, 'C:' is the drive's
    // working directory, as for the library.
    Str dir = copyOf(rest.get());
    if (!below.empty() && str_len(dir.get()) == 2 && str_at(dir.get(), 1) == ':') {
      Str root(str_from_utf8("\\"));
      path_push(dir.get(), root.get());
    }
    const std::string entered = enteredDirectory(dir.get(), home);
    if (!entered.empty()) return appended(entered, below);
    Str last(path_pop(rest.get()));
    below.push_back(last.text(""));
  }
  if (below.empty()) return "";
  std::string& first = below.back();
  std::string base;
  if (first.size() >= 2 && first[1] == ':') {
    Str drive(str_from_utf8(first.substr(0, 2).c_str()));
    base = enteredDirectory(drive.get(), home);
    first.erase(0, 2);
  } else if (first[0] == '\\') {
    Str root(str_from_utf8("\\"));
    base = enteredDirectory(root.get(), home);
    first.erase(0, 1);
  } else {
    base = home;
  }
  return base.empty() ? "" : appended(base, below);
}

void field(const char* name, const std::string& value) {
  std::printf("%-15s%s\n", name, value.c_str());
}

// Prints the block for one path; false when memory ran out.
bool info(const char* given) {
  Str path(str_from_utf8(given));
  if (path.get() == nullptr) return false;
  path_localise(path.get());
  Str absolute(path_absolute(path.get()));
  const int32_t exists = path_exists(path.get());
  const char* kind = !exists                     ? "none"
                     : path_is_dir(path.get())   ? "directory"
                     : path_is_file(path.get())  ? "file"
                                                 : "other";
  field("path:", path.text(""));
  field("directory:", Str(path_dirname(path.get())).text());
  field("base name:", Str(path_basename(path.get())).text(""));
  field("extension:", Str(path_ext(path.get())).text());
  field("absolute:", yesNo(path_is_absolute(path.get())));
  field("absolute form:", absolute.text("(unknown)"));
  field("exists:", yesNo(exists));
  field("kind:", kind);
  field("size:", std::to_string(path_size(path.get())));
  field("readable:", yesNo(path_is_readable(path.get())));
  field("writable:", yesNo(path_is_writable(path.get())));
  const std::string native = nativeOf(path.get());
  field("native:", native.empty() ? "(none)" : native);
  return true;
}

}  // namespace

void zelkPathUsage() { std::fputs(kUsage, stdout); }

int zelkPath(int argc, char** argv) {
  if (argc < 1 || std::strcmp(argv[0], "info") != 0) {
    std::fprintf(stderr, argc < 1 ? "zelk path: no subcommand\n" : "zelk path: unknown subcommand '%s'\n",
                 argc < 1 ? "" : argv[0]);
    std::fputs("usage: zelk path info PATH...\n'zelk path --help' describes it.\n", stderr);
    return 2;
  }
  if (argc < 2) {
    std::fputs("zelk path info: no PATH given\nusage: zelk path info PATH...\n", stderr);
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    if (i > 1) std::fputc('\n', stdout);
    if (!info(argv[i])) {
      std::fputs("zelk path: out of memory\n", stderr);
      return 1;
    }
  }
  return 0;
}

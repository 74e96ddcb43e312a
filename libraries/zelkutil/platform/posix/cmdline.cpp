// cmdline.cpp - POSIX backend of port_cmdline.h: the command line built from
// /proc/self/cmdline, and the Windows splitting and quoting rules.
#include "platform/port_cmdline.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <new>

#include <unistd.h>

#include "platform/port_files.h"
#include "platform/posix/syscalls.h"

namespace zelk::port {
namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The process's arguments as /proc/self/cmdline holds them (each ended by a NUL).
std::vector<std::string> readOwnArguments() {
  std::vector<std::string> args;
  const int fd = posix::sys.open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return args;
  std::string all;
  char chunk[4096];
  for (;;) {
    const ssize_t n = posix::sys.read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    all.append(chunk, static_cast<size_t>(n));
  }
  posix::sys.close(fd);
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, start, end - start);
    start = end + 1;
  }
  return args;
}

std::u16string ownExecutable() {
  std::string link(PATH_MAX, '\0');
  const ssize_t n = posix::sys.readlink("/proc/self/exe", link.data(), link.size());
  if (n <= 0) return std::u16string();
  link.resize(static_cast<size_t>(n));
  return driveFormPath(link);
}

// Reads the program name from `p`, by its own rules; returns where it ended.
const char16_t* splitProgramName(const char16_t* p, std::u16string& name) {
  if (*p == u'"') {
    for (++p; *p && *p != u'"'; ++p) name.push_back(*p);
    return *p ? p + 1 : p;
  }
  for (; *p && !isBlank(*p); ++p) name.push_back(*p);
  return p;
}

// Reads one later argument starting at a non-blank `p`; returns where it ended.
const char16_t* splitArgument(const char16_t* p, std::u16string& arg) {
  bool quoted = false;
  while (*p && (quoted || !isBlank(*p))) {
    if (*p == u'\\') {
      size_t slashes = 0;
      while (*p == u'\\') ++slashes, ++p;
      if (*p != u'"') {
        arg.append(slashes, u'\\');  // not before a quote: literal
        continue;
      }
      arg.append(slashes / 2, u'\\');
      if (slashes % 2) {
        arg.push_back(u'"');  // escaped quote
        ++p;
        continue;
      }
    }
    if (*p == u'"') {
      if (quoted && p[1] == u'"') {
        arg.push_back(u'"');
        quoted = false;
        p += 2;
      } else {
        quoted = !quoted;
        ++p;
      }
      continue;
    }
    arg.push_back(*p++);
  }
  return p;
}

void appendProgramName(std::u16string& line, const std::u16string& name) {
  const bool hasQuote = name.find(u'"') != std::u16string::npos;
  if (!hasQuote) {
    line.append(u"\"").append(name).append(u"\"");
    return;
  }
  if (name.front() != u'"' && name.find_first_of(u" \t") == std::u16string::npos) {
    line.append(name);
    return;
  }
  line.push_back(u'"');
  for (char16_t c : name)
    if (c != u'"') line.push_back(c);
  line.push_back(u'"');
}

void appendQuotedArgument(std::u16string& line, const std::u16string& arg) {
  line.push_back(u'"');
  size_t slashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++slashes;
      continue;
    }
    line.append(c == u'"' ? 2 * slashes + 1 : slashes, u'\\');
    line.push_back(c);
    slashes = 0;
  }
  line.append(2 * slashes, u'\\');
  line.push_back(u'"');
}

std::u16string buildOwnCommandLine() {
  try {
    const std::vector<std::string> args = readOwnArguments();
    std::vector<std::u16string> wide;
    for (size_t i = 0; i < args.size(); ++i)
      wide.push_back(i == 0 ? driveFormPath(args[0]) : pathFromUtf8(args[i]));
    return buildCommandLine(wide);
  } catch (const std::bad_alloc&) {
    return std::u16string();
  }
}

}  // namespace

const char16_t* getCommandLineW() {
  static const std::u16string line = buildOwnCommandLine();
  return line.c_str();
}

std::vector<std::u16string> commandLineToArgvW(const char16_t* commandLine) {
  std::vector<std::u16string> argv;
  if (!commandLine) return argv;
  try {
    if (!*commandLine) {
      argv.push_back(ownExecutable());
      return argv;
    }
    const char16_t* p = splitProgramName(commandLine, argv.emplace_back());
    for (;;) {
      while (isBlank(*p)) ++p;
      if (!*p) break;
      p = splitArgument(p, argv.emplace_back());
    }
    return argv;
  } catch (const std::bad_alloc&) {
    return std::vector<std::u16string>();
  }
}

std::u16string buildCommandLine(const std::vector<std::u16string>& argv) {
  std::u16string line;
  try {
    for (size_t i = 0; i < argv.size(); ++i) {
      if (i == 0) {
        appendProgramName(line, argv[0]);
      } else {
        line.push_back(u' ');
        appendQuotedArgument(line, argv[i]);
      }
    }
    return line;
  } catch (const std::bad_alloc&) {
    return std::u16string();
  }
}

}  // namespace zelk::port

// zelk run - launches a program through TProcess, relays this process's
// standard input to it and its output (standard output and error, which share
// one pipe) to this process's standard output, and exits with its status.
// `zelk run --split TEXT` shows how TProcess splits an argument string.
#include <zelkutil/TProcess.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands.h"
#include "output.h"

namespace {

const char kHelp[] =
    "Launches PROGRAM as the library launches children (TProcess): its standard\n"
    "input and output are pipes, its standard error shares the output pipe.\n"
    "zelk copies its own standard input to the child until end of file and the\n"
    "child's output to its own standard output, and exits with the child's\n"
    "status (128 + N when signal N ended it).\n"
    "\n"
    "PROGRAM is a path in drive form (C:\\usr\\bin\\sort, D:\\tools\\x) or a native\n"
    "path (/usr/bin/sort); a bare name (sort) is looked up along PATH. The child\n"
    "sees the command line the library builds: the program's file name, then\n"
    "ARGS, each quoted so that it arrives unchanged. ZELK_USE_SQUISH, when set,\n"
    "puts a wrapper program in front, as it does for every TProcess.\n"
    "\n"
    "--split TEXT prints the tokens of TEXT as TProcess::splitArgumentString\n"
    "splits them (blanks and tabs separate; \"...\" and '...' quote), one a line.\n"
    "\n"
    "Arguments after PROGRAM, --help among them, go to the program.\n"
    "\n"
    "Exit status: the child's; 127 when it could not be launched; 1 when its\n"
    "output could not be written (and the child ended with 0); 2 for a usage\n"
    "error.\n";

// The program in drive form: native paths get drive C (the native root) and
// backslashes; a bare name is looked up along PATH.
std::string driveForm(const std::string& program) {
  std::string path = program;
  if (path.find('/') == std::string::npos && path.find('\\') == std::string::npos) {
    const char* search = std::getenv("PATH");
    std::string dirs = search != nullptr ? search : "";
    for (size_t start = 0; start <= dirs.size();) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      const std::string candidate =
          (end > start ? dirs.substr(start, end - start) : std::string(".")) + "/" + program;
      if (access(candidate.c_str(), X_OK) == 0) {
        path = candidate;
        break;
      }
      start = end + 1;
    }
  }
  if (!path.empty() && path[0] == '/') path = "C:" + path;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// One argument quoted by the Windows rules: backslashes before a quote (or the
// closing quote) are doubled, and each quote becomes \".
std::string quoted(const char* arg) {
  std::string out = "\"";
  size_t backslashes = 0;
  for (const char* p = arg;; ++p) {
    if (*p == '\\') {
      ++backslashes;
      continue;
    }
    if (*p == '"' || *p == '\0') backslashes *= 2;
    out.append(backslashes, '\\');
    backslashes = 0;
    if (*p == '\0') break;
    if (*p == '"') out += '\\';
    out += *p;
  }
  return out + "\"";
}

// The descriptor a TProcess handle carries (on POSIX the handle is its number).
int descriptorOf(void* handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }

// Copies standard input to `in` and `out` to standard output until the child's
// output ends. Input is read only while the last piece was written, so a child
// that does not read never blocks its own output.
void relay(int in, int out) {
  if (fcntl(in, F_SETFL, fcntl(in, F_GETFL) | O_NONBLOCK) != 0) {
    close(in);
    in = -1;
  }
  char inBuf[65536], outBuf[65536];
  size_t pending = 0, offset = 0;
  bool inputOpen = true;
  for (;;) {
    pollfd fds[2] = {{out, POLLIN, 0}, {-1, 0, 0}};
    if (in >= 0) fds[1] = pending > 0 ? pollfd{in, POLLOUT, 0} : pollfd{inputOpen ? 0 : -1, POLLIN, 0};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents != 0) {
      const ssize_t n = read(out, outBuf, sizeof outBuf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      // Each piece goes on at once, so that the relay keeps the child's pace;
      // once our output fails the relay ends (finish() reports it).
      tool::write(std::string_view(outBuf, static_cast<size_t>(n)));
      tool::flush();
      if (tool::outputFailed()) break;
    }
    if (in < 0 || fds[1].revents == 0) continue;
    if (pending == 0) {
      const ssize_t n = read(0, inBuf, sizeof inBuf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {  // end of our input: the child sees end of file
        inputOpen = false;
        close(in);
        in = -1;
        continue;
      }
      pending = static_cast<size_t>(n);
      offset = 0;
    } else {
      const ssize_t n = write(in, inBuf + offset, pending);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n < 0) {  // the child closed its input
        close(in);
        in = -1;
        continue;
      }
      offset += static_cast<size_t>(n);
      pending -= static_cast<size_t>(n);
    }
  }
  if (in >= 0) close(in);
  close(out);
}

}  // namespace

// Launches argv[0] with the rest as its arguments and relays its standard
// streams; returns its exit status (127 when it could not be launched). Shared
// by zelk lock.
int zelkRunCommand(int argc, char** argv) {
  std::string arguments;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) arguments += ' ';
    arguments += quoted(argv[i]);
  }
  TProcess child(driveForm(argv[0]).c_str(), arguments.c_str());
  if (child.execute(false, false) != -1) {
    tool::fail("cannot launch %s", tool::shown(argv[0]).c_str());
    return 127;
  }
  // Only now: a child inherits ignored signals, and must get SIGPIPE as usual.
  signal(SIGPIPE, SIG_IGN);
  relay(descriptorOf(child.toDescriptor("stdin")), descriptorOf(child.fromDescriptor("stdout")));
  // zelk makes no further launch or process query, so the library collects
  // nothing behind its back: the exit status is collected here.
  int status = 0;
  pid_t r;
  do {
    r = waitpid(child.pid(), &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return 127;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int runRun(int argc, char** argv) {
  if (argc >= 1 && !std::strcmp(argv[0], "--split")) {
    if (argc != 2) return tool::usageError("--split takes one TEXT");
    const TStr tokens = TProcess::splitArgumentString(argv[1]);
    std::string text = tokens.isEmpty() ? "" : tokens.toUtf8();
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\r', start);
      if (end == std::string::npos) end = text.size();
      tool::print("%s\n", tool::shown(text.substr(start, end - start)).c_str());
      start = end + 1;
    }
    return 0;
  }
  if (argc >= 1 && !std::strcmp(argv[0], "--")) {
    --argc;
    ++argv;
  }
  if (argc < 1) return tool::usageError("missing PROGRAM");
  return zelkRunCommand(argc, argv);
}

void runHelp() { tool::write(kHelp); }

// Launching real children through TProcess: the command line the child sees, its
// standard handles, the descriptors it receives, status and collection, and
// launches that fail.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <zelkutil/TProcess.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "child.h"
#include "platform/port_files.h"
#include "process/process.h"
#include "syscall_fault.h"

namespace {

std::vector<std::string> argsOf(const std::string& arguments) {
  Child child(arguments);
  EXPECT_TRUE(child.launched());
  return splitNul(child.output());
}

std::string baseName() {
  const std::string path = ZELK_PROCESS_CHILD;
  return path.substr(path.rfind('/') + 1);
}

TEST(Launch, CommandLineIsTheFileNameAndTheArguments) {
  struct Case {
    std::string arguments;
    std::vector<std::string> argv;  // after argv[0]
  };
  const Case cases[] = {
      {"args -x 1", {"args", "-x", "1"}},
      {"args \"a b\" c", {"args", "a b", "c"}},
      {"args a\\\\\\\"b \"\"", {"args", "a\\\"b", ""}},  // the Windows backslash rules
      {"args  grün\tтекст", {"args", "grün", "текст"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected{baseName()};
    expected.insert(expected.end(), c.argv.begin(), c.argv.end());
    EXPECT_EQ(argsOf(c.arguments), expected) << c.arguments;
  }
  // Empty arguments: the command line is the file name alone.
  EXPECT_EQ(argsOf(""), std::vector<std::string>{baseName()});
}

TEST(Launch, WrapperVariablePutsItsProgramInFront) {
  setenv("ZELK_USE_SQUISH", childProgram().c_str(), 1);
  TProcess wrapped("C:\\app\\tool.exe", "-v");
  TProcess noArguments("C:\\app\\tool.exe", "");
  unsetenv("ZELK_USE_SQUISH");
  ASSERT_EQ(wrapped.execute(false, false), -1);
  close(fdOf(wrapped.toDescriptor("stdin")));
  const int out = fdOf(wrapped.fromDescriptor("stdout"));
  EXPECT_EQ(splitNul(readToEnd(out)),
            (std::vector<std::string>{baseName(), "C:\\app\\tool.exe", "-v"}));
  close(out);
  ASSERT_EQ(noArguments.execute(false, false), -1);
  close(fdOf(noArguments.toDescriptor("stdin")));
  const int out2 = fdOf(noArguments.fromDescriptor("stdout"));
  EXPECT_EQ(splitNul(readToEnd(out2)), (std::vector<std::string>{baseName(), "C:\\app\\tool.exe"}));
  close(out2);
}

TEST(Launch, EmptyWrapperVariableStillWraps) {
  setenv("ZELK_USE_SQUISH", "", 1);
  TProcess p("C:\\a\\b.exe", "");
  unsetenv("ZELK_USE_SQUISH");
  // The program is now empty and names nothing: the launch fails cleanly.
  const size_t before = openDescriptors().size();
  EXPECT_EQ(p.execute(false, false), -5);
  EXPECT_EQ(openDescriptors().size(), before);
}

TEST(Launch, PipesCarryInputOutputAndErrorToEndOfFile) {
  Child echo("echo");
  ASSERT_TRUE(echo.launched());
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + "\n";  // beyond a pipe buffer
  std::thread writer([&] {
    writeAll(echo.in(), big);
    echo.closeInput();
  });
  EXPECT_EQ(echo.output(), big);
  writer.join();

  Child err("stderr oops");
  ASSERT_TRUE(err.launched());
  EXPECT_EQ(err.output(), "oops");  // standard error shares the output pipe
}

TEST(Launch, TableHoldsExactlyStdinThenStdout) {
  TProcess p(childProgram().c_str(), "exit 0");
  ASSERT_EQ(p.mapDescriptor(reinterpret_cast<void*>(100), reinterpret_cast<void*>(101), true, "mine"), 0);
  ASSERT_EQ(p.execute(false, false), -1);
  EXPECT_EQ(p.fromDescriptor("mine"), reinterpret_cast<void*>(-1));
  void* in = p.toDescriptor("stdin");
  void* out = p.fromDescriptor("stdout");
  EXPECT_EQ(p.fromDescriptor("stdin"), in);
  EXPECT_NE(in, reinterpret_cast<void*>(-1));
  EXPECT_NE(out, reinterpret_cast<void*>(-1));
  // The parent's ends: write end of the input pipe, read end of the output pipe.
  EXPECT_EQ(fcntl(fdOf(in), F_GETFL) & O_ACCMODE, O_WRONLY);
  EXPECT_EQ(fcntl(fdOf(out), F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(readToEnd(fdOf(out)), "");
  close(fdOf(in));
  close(fdOf(out));
}

TEST(Launch, ChildReceivesOnlyItsThreeStandardDescriptors) {
  // One descriptor without close-on-exec, as a careless host opens them.
  const int leaky = open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 3);
  Child child("fds");
  ASSERT_TRUE(child.launched());
  EXPECT_EQ(child.output(), "0\n1\n2\n");
  close(leaky);
}

TEST(Launch, ParentKeepsOnlyItsEndsAndNoZombieStays) {
  collectEndedChildren();
  const std::vector<int> before = openDescriptors();
  int32_t pid = 0;
  {
    Child child("sleep 100");
    ASSERT_TRUE(child.launched());
    pid = child.pid();
    EXPECT_GT(pid, 0);
    // "stdin", "stdout" and the pidfd through which the child is collected.
    EXPECT_EQ(openDescriptors().size(), before.size() + 3);
    EXPECT_EQ(child.process().status(), 0);                  // running
    EXPECT_EQ(child.output(), "");                           // end of file once it exits
    EXPECT_TRUE(child.gone());
  }
  // Collected: not even a zombie is left.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_EQ(openDescriptors(), before);
}

TEST(Launch, ChildrenAreCollectedAtTheNextLaunch) {
  std::vector<int32_t> pids;
  for (int i = 0; i < 5; ++i) {
    Child c("exit 7");
    ASSERT_TRUE(c.launched());
    c.output();
    pids.push_back(c.pid());
  }
  usleep(100000);
  Child last("exit 0");  // collects the ended ones
  last.output();
  for (int32_t pid : pids) {
    errno = 0;
    EXPECT_EQ(kill(pid, 0), -1) << pid;
    EXPECT_EQ(errno, ESRCH) << pid;
  }
}

TEST(Launch, HostCollectingItsOwnChildrenStillWorks) {
  Child c("exit 3");
  ASSERT_TRUE(c.launched());
  c.output();
  int status = 0;
  // The host takes the exit itself; the port then simply forgets the child.
  ASSERT_EQ(waitpid(c.pid(), &status, 0), c.pid());
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(c.process().status(), -6);
}

TEST(Launch, StatusOfAnEndedChildCopiedByPid) {
  int32_t pid;
  {
    Child c("exit 0");
    ASSERT_TRUE(c.launched());
    c.output();
    ASSERT_TRUE(c.gone());
    pid = c.pid();
  }
  TProcess copy(pid);
  EXPECT_EQ(copy.status(), -6);
  EXPECT_EQ(copy.wait(), -1);
}

TEST(Launch, FailuresLeaveRecordAndDescriptorsAsTheyWere) {
  const std::string missing = childProgram() + "-missing";
  const std::string directory = "C:\\tmp";
  const std::string unmapped = "Q:\\bin\\tool";
  for (const std::string& program : {missing, directory, unmapped}) {
    TProcess p(program.c_str(), "a b");
    p.mapDescriptor(reinterpret_cast<void*>(5), reinterpret_cast<void*>(6), false, "kept");
    const size_t before = openDescriptors().size();
    EXPECT_EQ(p.execute(false, false), -5) << program;
    EXPECT_EQ(p.pid(), 0);
    EXPECT_EQ(p.fromDescriptor("kept"), reinterpret_cast<void*>(5));
    EXPECT_EQ(p.fromDescriptor("stdout"), reinterpret_cast<void*>(-1));
    EXPECT_EQ(openDescriptors().size(), before) << program;
  }
}

TEST(Launch, RelaunchReplacesPidAndTable) {
  TProcess p(childProgram().c_str(), "exit 0");
  ASSERT_EQ(p.execute(false, false), -1);
  const int32_t first = p.pid();
  const int in1 = fdOf(p.toDescriptor("stdin")), out1 = fdOf(p.fromDescriptor("stdout"));
  ASSERT_EQ(p.execute(false, false), -1);
  EXPECT_NE(p.pid(), first);
  const int in2 = fdOf(p.toDescriptor("stdin")), out2 = fdOf(p.fromDescriptor("stdout"));
  EXPECT_NE(in1, in2);
  EXPECT_NE(out1, out2);
  // The earlier ends stay open: they are the caller's.
  EXPECT_EQ(fcntl(in1, F_GETFD) >= 0 && fcntl(out1, F_GETFD) >= 0, true);
  for (int fd : {in1, out1, in2, out2}) close(fd);
}

// A failing system call at each step of a launch: reported as -5, nothing left open.
template <auto Entry>
void expectCleanFailure(int error, int pass) {
  TProcess p(childProgram().c_str(), "exit 0");
  collectEndedChildren();
  const std::vector<int> before = openDescriptors();
  {
    SyscallFault<Entry> fault(error, pass);
    EXPECT_EQ(p.execute(false, false), -5);
    EXPECT_GT(fault.calls(), 0);
  }
  EXPECT_EQ(p.pid(), 0);
  EXPECT_EQ(openDescriptors(), before);
}

TEST(Launch, SystemCallFailures) {
  expectCleanFailure<&SyscallTable::pipe2>(EMFILE, 0);  // the output pipe
  expectCleanFailure<&SyscallTable::pipe2>(EMFILE, 1);  // the input pipe
  expectCleanFailure<&SyscallTable::fcntl>(EMFILE, 2);  // copying a standard handle
  expectCleanFailure<&SyscallTable::posix_spawn>(EAGAIN, 0);
}

TEST(Launch, NoPidfdFallsBackToCollectingById) {
  int32_t pid;
  {
    SyscallFault<&SyscallTable::pidfd_open> noPidfd(EMFILE);
    Child c("exit 0");
    ASSERT_TRUE(c.launched());
    c.output();
    EXPECT_TRUE(c.gone());
    pid = c.pid();
  }
  EXPECT_EQ(kill(pid, 0), -1);
}

// Fails the first call with EINTR, then passes every call to the real one.
int sInterrupted = 0;
int interruptedWaitid(idtype_t type, id_t id, siginfo_t* info, int options) {
  if (sInterrupted++ == 0) {
    errno = EINTR;
    return -1;
  }
  return zelk::port::posix::kRealSyscalls.waitid(type, id, info, options);
}

TEST(Launch, InterruptedCollectionIsRetried) {
  Child c("exit 0");
  ASSERT_TRUE(c.launched());
  c.output();
  usleep(50000);
  sInterrupted = 0;
  zelk::port::posix::sys.waitid = &interruptedWaitid;
  const int32_t status = c.process().status();
  zelk::port::posix::sys.waitid = zelk::port::posix::kRealSyscalls.waitid;
  EXPECT_GE(sInterrupted, 2);
  EXPECT_EQ(status, -6);
}

// The port's handles and calls directly, with the arguments the records never pass.
TEST(PortProcess, ArgumentChecks) {
  namespace port = zelk::port;
  port::ProcessInformation info{};
  port::StartupInfoW startup{};
  startup.dwFlags = port::kStartfUseStdHandles;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = port::handleFromDescriptor(987);
  const std::u16string app = u"C:" + port::pathFromUtf8(ZELK_PROCESS_CHILD);
  std::u16string line = u"child exit 0";
  errno = 0;
  EXPECT_FALSE(port::createProcessW(app.c_str(), line.data(), nullptr, nullptr, true, 0, nullptr,
                                    nullptr, &startup, &info));
  EXPECT_EQ(errno, EBADF);  // a standard handle that is not open
  EXPECT_FALSE(port::createProcessW(nullptr, line.data(), nullptr, nullptr, true, 0, nullptr,
                                    nullptr, nullptr, &info));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_FALSE(port::createProcessW(app.c_str(), line.data(), nullptr, nullptr, true, 0, nullptr,
                                    u"C:\\", nullptr, &info));
  EXPECT_EQ(errno, EINVAL);
  std::u16string surrogate = u"child \xD800";
  EXPECT_FALSE(port::createProcessW(app.c_str(), surrogate.data(), nullptr, nullptr, true, 0,
                                    nullptr, nullptr, nullptr, &info));
  EXPECT_EQ(errno, EINVAL);

  port::Handle r = nullptr, w = nullptr;
  EXPECT_FALSE(port::createPipe(nullptr, &w, nullptr, 0));
  int descriptor = 0;
  const port::SecurityAttributes withDescriptor{12, &descriptor, 1};
  EXPECT_FALSE(port::createPipe(&r, &w, &withDescriptor, 0));
  ASSERT_TRUE(port::createPipe(&r, &w, nullptr, 0));
  EXPECT_TRUE(fcntl(port::descriptorFromHandle(r), F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(port::setHandleInformation(r, port::kHandleFlagInherit, 0));
  EXPECT_FALSE(port::setHandleInformation(r, 0x2, 0));
  EXPECT_TRUE(port::closeHandle(r));
  EXPECT_TRUE(port::closeHandle(w));
  EXPECT_FALSE(port::closeHandle(r));  // closed before
  EXPECT_FALSE(port::closeHandle(port::invalidHandleValue()));
  EXPECT_FALSE(port::setHandleInformation(port::invalidHandleValue(), 1, 0));

  EXPECT_EQ(port::openProcess(0, false, 0), port::ProcessHandle{});
  EXPECT_EQ(port::openProcess(0, false, 0x80000000u), port::ProcessHandle{});
  EXPECT_EQ(errno, EINVAL);
  EXPECT_FALSE(port::closeHandle(port::ProcessHandle{}));
}

}  // namespace

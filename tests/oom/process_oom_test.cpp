// The process and lock records and their classes with each allocation failing:
// a failure is reported (no record, -5, a null string), never a launch or a
// result that lost part of its text.
#include <unistd.h>
#include <zelkutil/TLock.h>
#include <zelkutil/TProcess.h>
#include <zelkutil/ZelkMutex.h>

#include <cstdlib>
#include <string>

#include "oom.h"
#include "platform/port_mutex.h"
#include "platform/port_process.h"
#include "process/lock.h"
#include "process/process.h"

namespace {

std::string childPath() {
  std::string path = std::string("C:") + ZELK_PROCESS_CHILD;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::string readAll(void* handle) {
  const int fd = zelk::port::descriptorFromHandle(handle);
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fd);
  return out;
}

TEST(ProcessOutOfMemory, RecordsAndTable) {
  everyAllocationFails([](const Oom& oom) {
    str_t *program, *arguments;
    {
      OomPause pause;
      program = str_from_utf8("C:\\bin\\tool");
      arguments = str_from_utf8("-x 1");
    }
    process_t* p = process_init(program, arguments);
    if (p == nullptr) {
      EXPECT_TRUE(oom.hit());
    } else {
      EXPECT_STREQ(p->program->buf, "C:\\bin\\tool");
      EXPECT_STREQ(p->arguments->buf, "-x 1");
      const int32_t mapped = process_map_descriptor(p, nullptr, nullptr, 1, "name");
      if (mapped == -5) {
        EXPECT_TRUE(oom.hit());
        EXPECT_EQ(p->descriptors, nullptr);
      } else {
        EXPECT_EQ(mapped, 0);
        EXPECT_STREQ(p->descriptors->name, "name");
      }
      process_uninit(p);
    }
    process_t* q = process_from_pid(5);
    EXPECT_TRUE(q != nullptr || oom.hit());
    process_uninit(q);
    str_uninit(program);
    str_uninit(arguments);
  });
}

TEST(ProcessOutOfMemory, SplitArguments) {
  everyAllocationFails([](const Oom& oom) {
    str_t* text;
    {
      OomPause pause;
      text = str_from_utf8("a \"b c\" 'd e' fgh");
    }
    str_t* tokens = process_split_arguments(text);
    if (tokens == nullptr) {
      EXPECT_TRUE(oom.hit());
    } else {
      EXPECT_STREQ(tokens->buf, "a\rb c\rd e\rfgh");
    }
    str_uninit(tokens);
    str_uninit(text);
  });
}

TEST(ProcessOutOfMemory, LaunchIsWholeOrNotAtAll) {
  everyAllocationFails([](const Oom& oom) {
    TStr program, arguments;
    {
      OomPause pause;
      program = TStr(childPath().c_str());
      arguments = TStr("args x 'y z'");
    }
    TProcess p(program, arguments);
    const int32_t rc = p.execute(false, false);
    if (rc != -1) {
      EXPECT_TRUE(oom.hit());
      EXPECT_TRUE(rc == -5 || rc == -3) << rc;
      EXPECT_EQ(p.fromDescriptor("stdout"), zelk::port::invalidHandleValue());
      return;
    }
    OomPause pause;
    close(zelk::port::descriptorFromHandle(p.toDescriptor("stdin")));
    const std::string out = readAll(p.fromDescriptor("stdout"));
    const std::string base = childPath().substr(childPath().rfind('\\') + 1);
    EXPECT_EQ(out, base + std::string("\0args\0x\0'y\0z'\0", 14));
  });
}

TEST(ProcessOutOfMemory, WrapperRule) {
  setenv("ZELK_USE_SQUISH", "C:\\wrap", 1);
  everyAllocationFails([](const Oom& oom) {
    TStr program, arguments;
    {
      OomPause pause;
      program = TStr("C:\\app\\tool.exe");
      arguments = TStr("-v");
    }
    TProcess p(program, arguments);
    // Without a record the launch reports -3; with one it fails only because
    // the wrapper does not exist, never by launching a shortened command.
    const int32_t rc = p.execute(false, false);
    EXPECT_EQ(rc, oom.hit() && p.pid() == -1 ? -3 : -5);
  });
  unsetenv("ZELK_USE_SQUISH");
}

TEST(ProcessOutOfMemory, Locks) {
  everyAllocationFails([](const Oom& oom) {
    lock_t* lock = lock_init("name", 0, 0);
    if (lock == nullptr) {
      EXPECT_TRUE(oom.hit());
      return;
    }
    str_t* name = lock_name(lock);
    if (name == nullptr) {
      EXPECT_TRUE(oom.hit());
    } else {
      EXPECT_STREQ(name->buf, "name");
    }
    str_uninit(name);
    lock_uninit(lock);
  });
  everyAllocationFails([](const Oom& oom) {
    TStr given;
    {
      OomPause pause;
      given = TStr("name");
    }
    TLock lock(given, false, false);
    if (!lock.isValid()) {
      EXPECT_TRUE(oom.hit());
      EXPECT_FALSE(lock.acquire(0));
      return;
    }
    EXPECT_TRUE(lock.acquire(0));
    const TStr name = lock.name();
    if (name.isEmpty()) {
      EXPECT_TRUE(oom.hit());
    } else {
      OomPause pause;
      EXPECT_STREQ(name.toUtf8(), "name");
    }
    lock.release();
  });
}

TEST(ProcessOutOfMemory, ZelkMutexOpen) {
  setenv("ZELK_PORT_MUTEX_PREFIX", ("zelkoom." + std::to_string(getpid())).c_str(), 1);
  const std::string name = "oom-" + std::to_string(getpid());
  everyAllocationFails([&](const Oom& oom) {
    TStr n;
    {
      OomPause pause;
      n = TStr(name.c_str());
    }
    ZelkMutex m;
    if (!m.Open(n)) {
      EXPECT_TRUE(oom.hit());
      return;
    }
    EXPECT_TRUE(m.Lock(0));
    EXPECT_TRUE(m.UnLock());
  });
  // Objects are never removed by the library; the test removes its own.
  const std::u16string wide(name.begin(), name.end());
  unlink(("/dev/shm" + zelk::port::mutexObjectName(wide.c_str())).c_str());
  unsetenv("ZELK_PORT_MUTEX_PREFIX");
}

}  // namespace

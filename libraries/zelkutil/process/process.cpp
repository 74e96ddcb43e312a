// process.cpp - the process record: launching a child on two pipes, the
// descriptor table, the process query and the argument splitter.
//
// Sections:
//   1. Records
//   2. Launching
//   3. The descriptor table
//   4. Splitting an argument string
#include "process/process.h"

#include <zelkutil/flat/memory.h>
#include <zelkutil/flat/path.h>
#include <zelkutil/flat/str_edit.h>

#include <cstring>

#include "platform/port_process.h"

namespace {

namespace port = zelk::port;

// A copy of `s`, or null for null; `ok` false when memory ran out (str_dup then
// leaves a string without text, or none).
str_t* copyOf(const str_t* s, bool& ok) {
  if (s == nullptr) return nullptr;
  str_t* copy = str_dup(s);
  if (copy == nullptr || (s->buf != nullptr && copy->buf == nullptr)) {
    str_uninit(copy);
    ok = false;
    return nullptr;
  }
  return copy;
}

process_descriptor_t* newEntry() {
  return static_cast<process_descriptor_t*>(memory_allocate(sizeof(process_descriptor_t)));
}

void freeEntries(process_descriptor_t* entry) {
  while (entry != nullptr) {
    process_descriptor_t* next = entry->next;
    memory_free(entry);
    entry = next;
  }
}

void closeBoth(port::Handle a, port::Handle b) {
  port::closeHandle(a);
  port::closeHandle(b);
}

}  // namespace

// ---------------------------------------------------------------------------
// 1. Records
// ---------------------------------------------------------------------------

process_t* process_init(const str_t* program, const str_t* arguments) {
  auto* p = static_cast<process_t*>(memory_allocate(sizeof(process_t)));
  if (p == nullptr) return nullptr;
  bool ok = true;
  p->program = copyOf(program, ok);
  p->arguments = copyOf(arguments, ok);
  if (!ok) {
    process_uninit(p);
    return nullptr;
  }
  return p;
}

process_t* process_from_pid(int32_t pid) {
  auto* p = static_cast<process_t*>(memory_allocate(sizeof(process_t)));
  if (p != nullptr) p->pid = pid;
  return p;
}

void process_uninit(process_t* process) {
  if (process == nullptr) return;
  str_uninit(process->program);
  str_uninit(process->arguments);
  freeEntries(process->descriptors);
  memory_free(process);
}

int32_t process_pid(const process_t* process) { return process != nullptr ? process->pid : -1; }

// ---------------------------------------------------------------------------
// 2. Launching
// ---------------------------------------------------------------------------
namespace {

// The command line: the program's file name (the text after its last
// backslash, or all of it), then a blank and the arguments when there are any.
// Null when memory runs out.
str_t* commandLineOf(const process_t* process) {
  str_t* copy = str_dup(process->program);
  if (copy == nullptr || copy->buf == nullptr) {
    str_uninit(copy);
    return nullptr;
  }
  str_t* line = path_pop(copy);
  str_uninit(copy);
  if (line == nullptr) return nullptr;
  if (!str_empty(process->arguments)) {
    str_t* blank = str_from_utf8(" ");
    const bool pushed = blank != nullptr && blank->buf != nullptr &&
                        str_push(line, process->arguments, blank) != 0;
    str_uninit(blank);
    if (!pushed) {
      str_uninit(line);
      return nullptr;
    }
  }
  return line;
}

// The launch proper, once the texts and the table entries exist. On success
// fills in the pipe ends the parent keeps and returns the child's pid; 0 on
// failure, with every handle it made closed.
int32_t launch(const char16_t* application, char16_t* commandLine, port::Handle* inWrite,
               port::Handle* outRead) {
  // Inheritable, as the child must receive its ends; the port passes only the
  // three standard handles in any case.
  const port::SecurityAttributes attributes{12, nullptr, 1};
  port::Handle outR = nullptr, outW = nullptr, inR = nullptr, inW = nullptr;
  if (!port::createPipe(&outR, &outW, &attributes, 0)) return 0;
  port::setHandleInformation(outR, port::kHandleFlagInherit, 0);
  if (!port::createPipe(&inR, &inW, &attributes, 0)) {
    closeBoth(outR, outW);
    return 0;
  }
  port::setHandleInformation(inW, port::kHandleFlagInherit, 0);

  port::StartupInfoW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = port::kStartfUseStdHandles;
  startup.hStdInput = inR;
  startup.hStdOutput = outW;
  startup.hStdError = outW;
  port::ProcessInformation info{};
  const bool started = port::createProcessW(application, commandLine, nullptr, nullptr, true,
                                            port::kCreateNoWindow, nullptr, nullptr, &startup,
                                            &info);
  // The child holds its own copies now; the parent keeps only its ends.
  closeBoth(inR, outW);
  if (!started) {
    closeBoth(inW, outR);
    return 0;
  }
  port::closeHandle(info.hProcess);
  port::closeHandle(info.hThread);
  *inWrite = inW;
  *outRead = outR;
  return static_cast<int32_t>(info.dwProcessId);
}

void fillEntry(process_descriptor_t* entry, void* local, int32_t direction, const char* name) {
  entry->local = local;
  entry->remote = port::invalidHandleValue();
  entry->direction = direction;
  std::strncpy(entry->name, name, sizeof entry->name - 1);
}

}  // namespace

int32_t process_execute(process_t* process, bool flag1, bool flag2) {
  if (process == nullptr) return kProcessNoRecord;
  if (process->program == nullptr) return kProcessLaunchFailed;
  auto* application = reinterpret_cast<char16_t*>(str_utf16le_alloc(process->program));
  str_t* line = commandLineOf(process);
  auto* commandLine = reinterpret_cast<char16_t*>(str_utf16le_alloc(line));
  str_uninit(line);
  // Both entries are made before the launch, so a child once started is always
  // recorded.
  process_descriptor_t* in = newEntry();
  process_descriptor_t* out = newEntry();
  int32_t pid = 0;
  port::Handle inWrite = nullptr, outRead = nullptr;
  if (application != nullptr && commandLine != nullptr && in != nullptr && out != nullptr)
    pid = launch(application, commandLine, &inWrite, &outRead);
  memory_free(application);
  memory_free(commandLine);
  if (pid == 0) {
    memory_free(in);
    memory_free(out);
    return kProcessLaunchFailed;
  }
  process->pid = pid;
  process_clear_descriptors(process);
  fillEntry(in, inWrite, 0, "stdin");
  fillEntry(out, outRead, 1, "stdout");
  in->next = out;
  process->descriptors = in;
  return kProcessLaunched;
}

int32_t process_status(const process_t* process) {
  if (process == nullptr) return kProcessNoRecord;
  const port::ProcessHandle handle =
      port::openProcess(0, false, static_cast<uint32_t>(process->pid));
  if (handle == port::ProcessHandle{}) return kProcessNoSuchProcess;
  port::closeHandle(handle);
  return kProcessOk;
}

int32_t process_wait(const process_t* process) {
  return process == nullptr ? kProcessNoRecord : kProcessLaunched;
}

// ---------------------------------------------------------------------------
// 3. The descriptor table
// ---------------------------------------------------------------------------

int32_t process_map_descriptor(process_t* process, void* local, void* remote, int32_t direction,
                               const char* name) {
  if (process == nullptr) return kProcessNoRecord;
  process_descriptor_t** tail = &process->descriptors;
  for (process_descriptor_t* e = process->descriptors; e != nullptr; e = e->next) {
    if (e->local == local && e->remote == remote) {
      e->direction = direction;
      return kProcessOk;
    }
    tail = &e->next;
  }
  process_descriptor_t* entry = newEntry();
  if (entry == nullptr) return kProcessLaunchFailed;
  entry->local = local;
  entry->remote = remote;
  entry->direction = direction;
  if (name != nullptr) std::strncpy(entry->name, name, sizeof entry->name - 1);
  *tail = entry;
  return kProcessOk;
}

int32_t process_local_descriptor(const process_t* process, const char* name, void** out) {
  if (process == nullptr || name == nullptr || out == nullptr) return 0;
  for (const process_descriptor_t* e = process->descriptors; e != nullptr; e = e->next) {
    if (std::strncmp(e->name, name, sizeof e->name) == 0) {
      *out = e->local;
      return 1;
    }
  }
  return 0;
}

void process_clear_descriptors(process_t* process) {
  if (process == nullptr) return;
  freeEntries(process->descriptors);
  process->descriptors = nullptr;
}

// ---------------------------------------------------------------------------
// 4. Splitting an argument string
// ---------------------------------------------------------------------------
namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t'; }

// Appends the `len` bytes at `text` to `result` as one token; true when done
// (also for an empty token, which adds nothing).
bool pushToken(str_t* result, str_t* token, const str_t* joiner, const char* text, int32_t len) {
  if (len == 0) return true;
  // Room for the terminator too (str_buffer keeps a capacity of exactly n).
  char* buf = str_buffer(token, len + 1);
  if (buf == nullptr || token->capacity <= len) return false;
  std::memcpy(buf, text, static_cast<size_t>(len));
  buf[len] = '\0';
  return str_push(result, token, joiner) != 0;
}

}  // namespace

str_t* process_split_arguments(const str_t* text) {
  str_t* result = str_init();
  if (result == nullptr) return nullptr;
  const int32_t len = str_len(text);
  if (len == 0) return result;
  str_t* token = str_init();
  str_t* joiner = str_from_utf8("\r");
  bool ok = token != nullptr && joiner != nullptr && joiner->buf != nullptr;
  const char* s = text->buf;
  for (int32_t i = 0; ok && i < len;) {
    if (isSeparator(s[i])) {
      ++i;
      continue;
    }
    int32_t start = i, end;
    if (s[i] == '"' || s[i] == '\'') {
      const char quote = s[i];
      start = ++i;
      while (i < len && s[i] != quote) ++i;
      end = i;
      if (i < len) ++i;  // the closing quote
    } else {
      while (i < len && !isSeparator(s[i])) ++i;
      end = i;
    }
    ok = pushToken(result, token, joiner, s + start, end - start);
  }
  str_uninit(token);
  str_uninit(joiner);
  if (!ok) {
    str_uninit(result);
    return nullptr;
  }
  return result;
}

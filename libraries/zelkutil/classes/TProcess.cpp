// TProcess.cpp - child processes over the process record, with the wrapper rule
// of ZELK_USE_SQUISH.
#include <zelkutil/TProcess.h>

#include <zelkutil/flat/memory.h>
#include <zelkutil/flat/str_edit.h>

#include <cstdlib>

#include "platform/port_process.h"
#include "process/process.h"

namespace {

constexpr char kWrapperVariable[] = "ZELK_USE_SQUISH";

const str_t* textOf(const TStr& s) { return static_cast<const str_t*>(s.handle()); }

// Appends `text` to `s`; false when memory ran out. Every text appended here
// leaves `s` non-empty, so a length of 0 is the failure.
bool append(str_t* s, const str_t* text) { return str_cat(s, text) > 0; }

bool appendUtf8(str_t* s, const char* text) {
  str_t* t = str_from_utf8(text);
  const bool ok = t != nullptr && t->buf != nullptr && append(s, t);
  str_uninit(t);
  return ok;
}

// The record for `program` and `arguments` with the wrapper in front:
// program = the wrapper, arguments = "<program>" <arguments>.
process_t* wrappedRecord(const char* wrapper, const str_t* program, const str_t* arguments) {
  str_t* wrapperText = str_from_utf8(wrapper);
  str_t* args = str_from_utf8("\"");
  process_t* record = nullptr;
  const bool ok = wrapperText != nullptr && wrapperText->buf != nullptr && args != nullptr &&
                  args->buf != nullptr && (str_empty(program) || append(args, program)) &&
                  appendUtf8(args, "\" ") && (str_empty(arguments) || append(args, arguments));
  if (ok) record = process_init(wrapperText, args);
  str_uninit(wrapperText);
  str_uninit(args);
  return record;
}

process_t* copyOfPid(const process_t* other) {
  return other != nullptr ? process_from_pid(process_pid(other)) : nullptr;
}

}  // namespace

TProcess::TProcess(const TStr& program, const TStr& arguments) : mProcess(nullptr) {
  const char* wrapper = std::getenv(kWrapperVariable);
  mProcess = wrapper != nullptr ? wrappedRecord(wrapper, textOf(program), textOf(arguments))
                                : process_init(textOf(program), textOf(arguments));
}

TProcess::TProcess(int pid) : mProcess(process_from_pid(pid)) {}

TProcess::TProcess() : mProcess(nullptr) {}

TProcess::TProcess(const TProcess& other) : mProcess(copyOfPid(other.mProcess)) {}

TProcess::~TProcess() { process_uninit(mProcess); }

TProcess& TProcess::operator=(const TProcess& other) {
  const bool hasRecord = other.mProcess != nullptr;
  const int32_t pid = process_pid(other.mProcess);
  process_uninit(mProcess);
  mProcess = hasRecord ? process_from_pid(pid) : nullptr;
  return *this;
}

int32_t TProcess::execute(bool flag1, bool flag2) { return process_execute(mProcess, flag1, flag2); }

int32_t TProcess::status() { return process_status(mProcess); }

int32_t TProcess::wait() { return process_wait(mProcess); }

int32_t TProcess::pid() const { return process_pid(mProcess); }

int32_t TProcess::mapDescriptor(void* local, void* remote, bool direction, const TStr& name) {
  if (mProcess == nullptr) return kProcessNoRecord;
  char* cname = nullptr;
  if (!name.isEmpty()) {
    cname = name.cstr_alloc();
    if (cname == nullptr) return kProcessLaunchFailed;
  }
  const int32_t rc = process_map_descriptor(mProcess, local, remote, direction ? 1 : 0, cname);
  memory_free(cname);
  return rc;
}

void* TProcess::fromDescriptor(const TStr& name) {
  void* handle = zelk::port::invalidHandleValue();
  const char* utf8 = name.toUtf8();
  if (utf8 == nullptr) {
    if (name.handle() != nullptr) return handle;  // memory ran out: no name to look for
    utf8 = "";
  }
  process_local_descriptor(mProcess, utf8, &handle);
  return handle;
}

void* TProcess::toDescriptor(const TStr& name) { return fromDescriptor(name); }

TStr TProcess::splitArgumentString(const TStr& text) {
  str_t* tokens = process_split_arguments(textOf(text));
  return tokens != nullptr ? TStr(static_cast<void*>(tokens)) : TStr();
}

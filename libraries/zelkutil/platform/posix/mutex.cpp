// mutex.cpp - POSIX backend of port_mutex.h: named mutexes in POSIX shared
// memory.
//
// Sections:
//   1. Names: checking, the namespace, the object name
//   2. The shared object and its creation
//   3. The mappings of this process
//   4. createMutexW, waitForSingleObject, releaseMutex, closeHandle
//
// One object per name holds a process-shared, robust, recursive pthread mutex
// and the name. Opening takes an advisory lock (flock) on the object for the time
// of the check: the first opener finds it empty, sizes it, initialises the mutex
// and marks it ready; later openers find it ready. An opener that dies while it
// initialises releases the flock with its death, and the next opener initialises
// again (no one can have used a mutex that was never marked ready).
#include "platform/port_mutex.h"

#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/posix/syscalls.h"

namespace zelk::port {

using posix::sys;

// ---------------------------------------------------------------------------
// 1. Names
// ---------------------------------------------------------------------------
namespace {

constexpr char16_t kGlobalPrefix[] = u"Global\\";
constexpr char16_t kLocalPrefix[] = u"Local\\";

bool startsWith(const char16_t* text, const char16_t* prefix) {
  for (; *prefix != u'\0'; ++text, ++prefix)
    if (*text != *prefix) return false;
  return true;
}

// A name split into its namespace and the rest, which is what the object keeps.
struct MutexName {
  bool global = false;
  std::u16string rest;
};

// The parts of `name`; false for a name that createMutexW refuses.
bool parseName(const char16_t* name, MutexName& parsed) {
  if (name == nullptr) return false;
  size_t length = 0;
  while (name[length] != u'\0') {
    if (++length > static_cast<size_t>(kMaxPath)) return false;
  }
  const char16_t* rest = name;
  if (startsWith(name, kGlobalPrefix)) {
    parsed.global = true;
    rest += std::char_traits<char16_t>::length(kGlobalPrefix);
  } else if (startsWith(name, kLocalPrefix)) {
    rest += std::char_traits<char16_t>::length(kLocalPrefix);
  }
  if (*rest == u'\0') return false;
  for (const char16_t* p = rest; *p != u'\0'; ++p)
    if (*p == u'\\') return false;
  parsed.rest.assign(rest);
  return true;
}

// The prefix of object names in force: the variable's value when it is well
// formed, else the default.
std::string objectPrefix() {
  const char* value = std::getenv(kMutexPrefixVariable);
  if (value == nullptr) return kDefaultMutexPrefix;
  const size_t length = std::strlen(value);
  if (length == 0 || length > 64) return kDefaultMutexPrefix;
  for (const char* p = value; *p != '\0'; ++p) {
    const char c = *p;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return kDefaultMutexPrefix;
  }
  return value;
}

// 64-bit FNV-1a over the UTF-16 units, low byte first.
uint64_t hashName(const std::u16string& text) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (char16_t unit : text) {
    h = (h ^ (unit & 0xFFu)) * 0x100000001b3ull;
    h = (h ^ (unit >> 8)) * 0x100000001b3ull;
  }
  return h;
}

// Decimal digits of `value` (std::to_string would leave a template's static
// table among the shared library's exported symbols).
std::string decimal(unsigned long value) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return std::string(std::make_reverse_iterator(digits + n), std::make_reverse_iterator(digits));
}

std::string objectNameOf(const MutexName& name) {
  static const char kHex[] = "0123456789abcdef";
  std::string object = "/" + objectPrefix();
  object += name.global ? ".G." : ".L" + decimal(geteuid()) + ".";
  const uint64_t h = hashName(name.rest);
  for (int shift = 60; shift >= 0; shift -= 4) object += kHex[(h >> shift) & 0xF];
  return object;
}

// ---------------------------------------------------------------------------
// 2. The shared object
// ---------------------------------------------------------------------------

// "ZMTX": the object is initialised and ready.
constexpr uint32_t kReady = 0x5A4D5458u;

// The build's layout: processes whose pthread_mutex_t or pointers differ in size
// (a 32-bit and a 64-bit build) cannot share the object.
constexpr uint32_t kLayout =
    static_cast<uint32_t>(sizeof(pthread_mutex_t)) | (static_cast<uint32_t>(sizeof(void*)) << 16);

struct SharedMutex {
  uint32_t ready;   // kReady once initialised; written last
  uint32_t layout;  // kLayout of the creating build
  uint32_t nameUnits;
  char16_t name[kMaxPath + 1];  // the name after its namespace prefix
  pthread_mutex_t mutex;
};

int initialiseMutex(pthread_mutex_t* mutex) {
  pthread_mutexattr_t attributes;
  int rc = pthread_mutexattr_init(&attributes);
  if (rc != 0) return rc;
  rc = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  if (rc == 0) rc = pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  if (rc == 0) rc = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  if (rc == 0) rc = pthread_mutex_init(mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  return rc;
}

bool sameName(const SharedMutex* shared, const std::u16string& rest) {
  return shared->nameUnits == rest.size() &&
         std::memcmp(shared->name, rest.data(), rest.size() * sizeof(char16_t)) == 0;
}

// Checks, or first initialises, the object open at `fd` and maps it. Call with
// the object's flock held. Null with errno set on failure.
SharedMutex* mapObject(int fd, const MutexName& name) {
  struct stat st;
  if (sys.fstat(fd, &st) != 0) return nullptr;
  if (st.st_uid != geteuid()) {
    errno = EACCES;
    return nullptr;
  }
  const bool fresh = st.st_size == 0;
  if (!fresh && st.st_size != static_cast<off_t>(sizeof(SharedMutex))) {
    errno = EPROTO;
    return nullptr;
  }
  if (fresh && sys.ftruncate(fd, sizeof(SharedMutex)) != 0) return nullptr;
  void* at = sys.mmap(nullptr, sizeof(SharedMutex), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (at == MAP_FAILED || at == nullptr) return nullptr;
  auto* shared = static_cast<SharedMutex*>(at);
  int error = 0;
  const uint32_t ready = __atomic_load_n(&shared->ready, __ATOMIC_ACQUIRE);
  if (ready != kReady) {
    // New, or left half made by an opener that died: nobody can be using it.
    shared->layout = kLayout;
    shared->nameUnits = static_cast<uint32_t>(name.rest.size());
    std::memcpy(shared->name, name.rest.data(), name.rest.size() * sizeof(char16_t));
    shared->name[name.rest.size()] = u'\0';
    error = initialiseMutex(&shared->mutex);
    if (error == 0) __atomic_store_n(&shared->ready, kReady, __ATOMIC_RELEASE);
  } else if (shared->layout != kLayout) {
    error = EPROTO;
  } else if (!sameName(shared, name.rest)) {
    error = EEXIST;  // another name with the same hash: refused, never shared
  }
  if (error != 0) {
    sys.munmap(at, sizeof(SharedMutex));
    errno = error;
    return nullptr;
  }
  return shared;
}

// Opens (creating when needed) and maps the object called `object`.
SharedMutex* openObject(const std::string& object, const MutexName& name) {
  int fd;
  do {
    fd = sys.shm_open(object.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  int rc;
  do {
    rc = sys.flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  SharedMutex* shared = nullptr;
  if (rc == 0) {
    shared = mapObject(fd, name);
    const int saved = errno;
    // Unlocked explicitly: the mapping keeps the open file alive, and with it
    // the flock, after the descriptor is closed.
    sys.flock(fd, LOCK_UN);
    errno = saved;
  }
  const int saved = errno;
  sys.close(fd);
  errno = saved;
  return shared;
}

// ---------------------------------------------------------------------------
// 3. The mappings of this process
//
// One mapping per object, shared by every handle of this process and never
// removed: a thread may own the mutex after its handles are closed, and the
// system finds an owner's robust mutexes through their addresses when the owner
// ends. The cost is one page of address space per name for the life of the
// process. The set of open handles lets closeHandle refuse a handle twice.
// ---------------------------------------------------------------------------

// Made once and never destroyed, so that handles stay usable while other
// static objects are destroyed at exit.
struct Mappings {
  std::mutex lock;
  std::unordered_map<std::string, SharedMutex*> byObject;  // guarded by lock
  std::unordered_set<NamedMutex*> openHandles;             // guarded by lock
};

Mappings& mappings() {
  static Mappings* const all = new Mappings;
  return *all;
}

}  // namespace

struct NamedMutex {
  SharedMutex* shared;
};

// ---------------------------------------------------------------------------
// 4. The calls
// ---------------------------------------------------------------------------

std::string mutexObjectName(const char16_t* name) {
  try {
    MutexName parsed;
    return parseName(name, parsed) ? objectNameOf(parsed) : std::string();
  } catch (const std::bad_alloc&) {
    return std::string();
  }
}

MutexHandle createMutexW(const SecurityAttributes* attributes, bool initialOwner,
                         const char16_t* name) {
  if ((attributes != nullptr && attributes->lpSecurityDescriptor != nullptr) || initialOwner) {
    errno = EINVAL;
    return nullptr;
  }
  try {
    MutexName parsed;
    if (!parseName(name, parsed)) {
      errno = EINVAL;
      return nullptr;
    }
    const std::string object = objectNameOf(parsed);
    Mappings& all = mappings();
    const std::lock_guard<std::mutex> guard(all.lock);
    auto found = all.byObject.find(object);
    SharedMutex* shared = nullptr;
    if (found != all.byObject.end()) {
      shared = found->second;
      if (!sameName(shared, parsed.rest)) {
        errno = EEXIST;
        return nullptr;
      }
    } else {
      shared = openObject(object, parsed);
      if (shared == nullptr) return nullptr;
      try {
        all.byObject.emplace(object, shared);
      } catch (const std::bad_alloc&) {
        sys.munmap(shared, sizeof(SharedMutex));
        throw;
      }
    }
    auto* handle = new NamedMutex{shared};
    try {
      all.openHandles.insert(handle);
    } catch (const std::bad_alloc&) {
      delete handle;
      throw;
    }
    return handle;
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return nullptr;
  }
}

namespace {

// The result of a lock call: acquired, acquired from a dead owner (made
// consistent at once), timed out, or failed.
uint32_t waitResult(pthread_mutex_t* mutex, int rc) {
  switch (rc) {
    case 0:
      return kWaitObject0;
    case EOWNERDEAD:
      if (pthread_mutex_consistent(mutex) == 0) return kWaitAbandoned;
      pthread_mutex_unlock(mutex);
      errno = ENOTRECOVERABLE;
      return kWaitFailed;
    case EBUSY:
    case ETIMEDOUT:
      return kWaitTimeout;
    default:
      errno = rc;
      return kWaitFailed;
  }
}

}  // namespace

uint32_t waitForSingleObject(MutexHandle mutex, uint32_t milliseconds) {
  if (mutex == nullptr) {
    errno = EINVAL;
    return kWaitFailed;
  }
  pthread_mutex_t* m = &mutex->shared->mutex;
  if (milliseconds == kInfinite) return waitResult(m, pthread_mutex_lock(m));
  if (milliseconds == 0) return waitResult(m, pthread_mutex_trylock(m));
  struct timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return waitResult(m, pthread_mutex_clocklock(m, CLOCK_MONOTONIC, &deadline));
}

bool releaseMutex(MutexHandle mutex) {
  if (mutex == nullptr) {
    errno = EINVAL;
    return false;
  }
  const int rc = pthread_mutex_unlock(&mutex->shared->mutex);
  if (rc != 0) {
    errno = rc;
    return false;
  }
  return true;
}

bool closeHandle(MutexHandle mutex) {
  Mappings& all = mappings();
  const std::lock_guard<std::mutex> guard(all.lock);
  if (mutex == nullptr || all.openHandles.erase(mutex) == 0) {
    errno = EBADF;
    return false;
  }
  delete mutex;
  return true;
}

}  // namespace zelk::port

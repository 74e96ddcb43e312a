// settings_lock.cpp - the lock name of a settings file and its scope guard.
#include "settings/settings_lock.h"

#include <zelkutil/ZelkMutex.h>

#include <new>
#include <vector>

#include "environment/text_bridge.h"
#include "platform/port_files.h"
#include "platform/port_security.h"

namespace zelk::settings {
namespace {

// The current user's unique name in UTF-8; "" when the system has none.
// False when memory ran out.
bool uniqueUserName(std::string& out) {
  out.clear();
  std::vector<char16_t> buffer(100);
  uint32_t size = static_cast<uint32_t>(buffer.size());
  int32_t error = port::kErrorSuccess;
  bool ok = port::getUserNameExW(port::kNameUniqueId, buffer.data(), &size, &error);
  if (!ok && error == port::kErrorMoreData) {
    buffer.resize(size);
    ok = port::getUserNameExW(port::kNameUniqueId, buffer.data(), &size, &error);
  }
  if (!ok) return error != port::kErrorNotEnoughMemory;
  return port::pathToUtf8(buffer.data(), out) || buffer[0] == u'\0';
}

}  // namespace

bool lockNameText(std::string_view path, std::string& name) try {
  name.clear();
  size_t start = path.find_last_of("\\/");
  start = start == std::string_view::npos ? 0 : start + 1;
  if (start == 0 && path.size() >= 2 && path[1] == ':') start = 2;
  const std::string_view base = path.substr(start);
  if (base.empty()) return true;
  std::string user;
  if (!uniqueUserName(user)) return false;
  if (user.empty()) return true;
  name = user;
  name += base;
  return true;
} catch (const std::bad_alloc&) {
  name.clear();
  return false;
}

ZelkMutexGuard::ZelkMutexGuard(std::string_view name) {
  if (name.empty()) return;
  const TStr text = environment::toTStr(name);
  if (!text.isEmpty()) mMutex = new (std::nothrow) ZelkMutex();
  if (mMutex == nullptr) {
    mFailed = true;
    return;
  }
  if (mMutex->Open(text)) mMutex->Lock(-1);
}

ZelkMutexGuard::~ZelkMutexGuard() {
  if (mMutex == nullptr) return;
  if (mMutex->IsLocked()) mMutex->UnLock();
  delete mMutex;
}

bool ZelkMutexGuard::locked() const { return mMutex != nullptr && mMutex->IsLocked(); }

}  // namespace zelk::settings

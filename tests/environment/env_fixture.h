// env_fixture.h - scratch directories, environment variables restored after a
// test, and a fresh copy of the library's environment singletons.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "environment/environment_state.h"

// Sets and unsets environment variables; puts every one it touched back.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv() {
    for (const auto& [name, old] : mSaved) {
      if (old)
        ::setenv(name.c_str(), old->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void set(const std::string& name, const std::string& value) {
    save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    save(name);
    ::unsetenv(name.c_str());
  }

 private:
  void save(const std::string& name) {
    if (mSaved.count(name) != 0) return;
    const char* old = ::getenv(name.c_str());
    mSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> mSaved;
};

// A scratch directory below /tmp, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/zelk_env_XXXXXX";
    const char* made = mkdtemp(pattern);
    mRoot = std::filesystem::canonical(made ? made : "/nonexistent").string();
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(mRoot, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The native path of `name` below the root.
  std::string native(const std::string& name = "") const {
    return name.empty() ? mRoot : mRoot + "/" + name;
  }
  // The same path in drive form (C:\tmp\zelk_env_XXXXXX\name).
  std::string drive(const std::string& name = "") const {
    std::string text = "C:" + native(name);
    for (char& c : text)
      if (c == '/') c = '\\';
    return text;
  }
  // Writes `bytes` to `name`; returns its native path.
  std::string write(const std::string& name, const std::string& bytes) const {
    const std::string path = native(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

 private:
  std::string mRoot;
};

// The environment variables every test of this suite controls, cleared.
inline void clearEnvironmentVariables(ScopedEnv& env) {
  for (const char* name :
       {"VELTRANE_ZELK_THINCLIENT_ENV", "VELTRANE_ZELK_CUSTOM_ENV", "ZELK_PORT_REGISTRY",
        "ZELK_PORT_COMMON_FILES", "ZELK_PORT_COMMON_APPDATA", "ZELK_PORT_LOCAL_APPDATA",
        "ZELK_PORT_NO_KNOWN_FOLDER_PATH", "LC_ALL", "LC_MESSAGES", "LANG"})
    env.unset(name);
}

// The variables above cleared, and the port's common-files, all-users and
// per-user data folders set to "common", "data" and "local" below `dir`.
inline void useScratchFolders(ScopedEnv& env, const ScratchDir& dir) {
  clearEnvironmentVariables(env);
  env.set("ZELK_PORT_COMMON_FILES", dir.native("common"));
  env.set("ZELK_PORT_COMMON_APPDATA", dir.native("data"));
  env.set("ZELK_PORT_LOCAL_APPDATA", dir.native("local"));
}

// Rebuilds the library's custom-environment and locale singletons, as a new
// process would find them: the custom environment file is read again on first
// use. Tracked memory of the old instances is released and the new ones' is
// made before the test's own counting starts again at the caller.
inline void freshEnvironmentStatics() {
  zelk::environment::finiEnvironmentStatics();
  zelk::environment::initEnvironmentStatics();
}

// A custom environment document with one Windows platform holding `keys`
// (ID -> STRING text).
inline std::string customEnvDocument(const std::map<std::string, std::string>& keys) {
  std::string doc = "<?xml version=\"1.0\"?>\n<ZELKCUSTOMENV>\n  <PLATFORM OS=\"Windows\">\n";
  for (const auto& [id, value] : keys)
    doc += "    <KEY ID=\"" + id + "\"><STRING>" + value + "</STRING></KEY>\n";
  return doc + "  </PLATFORM>\n</ZELKCUSTOMENV>\n";
}

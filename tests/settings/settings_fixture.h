// settings_fixture.h - a scratch directory for settings files, a mutex prefix
// of the test's own, and short ways to read and write files and stores.
#pragma once

#include <gtest/gtest.h>
#include <zelkutil/ZelkSettings.h>
#include <zelkutil/flat/str.h>

#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "../environment/env_fixture.h"

// The standard first line of every settings file the store writes.
inline const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n";

// A document of the given body lines between the declaration and the root.
inline std::string settingsFile(const std::string& body) {
  return kDecl + "<ZelkSettings>\n" + body + "</ZelkSettings>\n";
}

class SettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    mPrefix = "zelksettings." + std::to_string(getpid());
    env.set("ZELK_PORT_MUTEX_PREFIX", mPrefix);
    env.unset("ZELK_PORT_UNIQUE_USER_NAME");
  }
  void TearDown() override {
    glob_t found{};
    if (glob(("/dev/shm/" + mPrefix + ".*").c_str(), 0, nullptr, &found) == 0) {
      for (size_t i = 0; i < found.gl_pathc; ++i) unlink(found.gl_pathv[i]);
    }
    globfree(&found);
  }

  // Native and drive-form paths of a file in the scratch directory.
  std::string native(const std::string& name) const { return dir.native(name); }
  TPath path(const std::string& name) const { return TPath(dir.drive(name).c_str()); }

  std::string read(const std::string& name) const {
    std::ifstream in(native(name), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  void write(const std::string& name, const std::string& bytes) const { dir.write(name, bytes); }
  bool exists(const std::string& name) const {
    struct stat st {};
    return ::stat(native(name).c_str(), &st) == 0;
  }
  mode_t modeOf(const std::string& name) const {
    struct stat st {};
    return ::stat(native(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  ScopedEnv env;
  ScratchDir dir;

 private:
  std::string mPrefix;
};

// The UTF-8 text of a TStr ("" for a null or empty one).
inline std::string textOf(const TStr& s) {
  const auto* str = static_cast<const str_t*>(s.handle());
  return str != nullptr && str->buf != nullptr ? std::string(str->buf) : std::string();
}

// What getSection gives, as standard strings.
inline std::map<std::string, std::string> sectionOf(ZelkSettings& s, const char* section) {
  std::map<TStr, TStr> out;
  std::map<std::string, std::string> result;
  if (!s.getSection(section, out)) result["<failed>"] = "";
  for (const auto& [k, v] : out) result[textOf(k)] = textOf(v);
  return result;
}

// getData as a standard string; "<none>" when it returns false.
inline std::string valueOf(ZelkSettings& s, const char* section, const char* name) {
  TStr v;
  if (!s.getData(section, name, v)) return "<none>";
  return textOf(v);
}

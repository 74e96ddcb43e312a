// temp_drives.h - a scratch area on the real file system for the path tests:
// a temporary directory reached on drive C (C:\tmp\zelk_paths_XXXXXX\c) and a
// second one mapped to drive D through ZELK_PORT_DRIVES (D:\ is ...\d).
//
// The constructor saves the working directory and the drive table; the
// destructor puts both back and removes everything below the scratch root.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

class TempDrives {
 public:
  TempDrives() {
    char pattern[] = "/tmp/zelk_paths_XXXXXX";
    const char* made = mkdtemp(pattern);
    // Resolved, so that the working directory (which the OS reports resolved)
    // reads back in the same drive form.
    mRoot = std::filesystem::canonical(made ? made : "/nonexistent").string();
    std::filesystem::create_directories(mRoot + "/c");
    std::filesystem::create_directories(mRoot + "/d");
    mCwd = std::filesystem::current_path().string();
    if (const char* old = std::getenv("ZELK_PORT_DRIVES")) mOldDrives = old;
    setenv("ZELK_PORT_DRIVES", ("D=" + mRoot + "/d").c_str(), 1);
  }
  ~TempDrives() {
    if (chdir(mCwd.c_str()) != 0) std::abort();
    if (mOldDrives) {
      setenv("ZELK_PORT_DRIVES", mOldDrives->c_str(), 1);
    } else {
      unsetenv("ZELK_PORT_DRIVES");
    }
    std::error_code ignored;
    std::filesystem::remove_all(mRoot, ignored);
  }
  TempDrives(const TempDrives&) = delete;
  TempDrives& operator=(const TempDrives&) = delete;

  // Native paths of the two areas, with `rel` ("a/b") below them.
  std::string nativeC(const std::string& rel = "") const { return join(mRoot + "/c", rel); }
  std::string nativeD(const std::string& rel = "") const { return join(mRoot + "/d", rel); }

  // The same places in drive form: C:\tmp\zelk_paths_XXXXXX\c\a\b and D:\a\b.
  std::string c(const std::string& rel = "") const { return driveForm("C:" + nativeC(rel)); }
  std::string d(const std::string& rel = "") const {
    return rel.empty() ? "D:\\" : driveForm("D:/" + rel);
  }

  // Makes a file (and its directories) with the given bytes.
  static void write(const std::string& native, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(native).parent_path());
    std::ofstream(native, std::ios::binary) << bytes;
  }
  static bool isDir(const std::string& native) { return std::filesystem::is_directory(native); }
  static bool exists(const std::string& native) { return std::filesystem::exists(native); }

 private:
  static std::string join(const std::string& base, const std::string& rel) {
    return rel.empty() ? base : base + "/" + rel;
  }
  static std::string driveForm(std::string text) {
    for (char& ch : text) {
      if (ch == '/') ch = '\\';
    }
    return text;
  }

  std::string mRoot;
  std::string mCwd;
  std::optional<std::string> mOldDrives;
};

// The path functions with each allocation failing in turn: taking paths apart
// and joining them, the working directory, and the file system calls.
#include "oom.h"
#include "temp_drives.h"

#include <unistd.h>

#include <cstdio>
#include <string>

// Paths here are in drive form already: the parts functions localise their
// argument, and the checks compare it before and after.
TEST(PathOutOfMemory, PartsAreWholeOrNull) {
  for (const char* p : {"C:\\a\\b\\f.txt", "C:\\dir\\archive.tar.gz", "file", "C:\\dir.d\\file", ".profile",
                        "name.", "C:\\", ""}) {
    const Str path(p);
    wholeOrNull(std::string("path_ext ") + p, [&] { return path_ext(path); }, {path});
    wholeOrNull(std::string("path_basename ") + p, [&] { return path_basename(path); }, {path});
    wholeOrNull(std::string("path_dirname ") + p, [&] { return path_dirname(path); }, {path});
  }
  const Str null(nullptr);
  wholeOrNull("path_ext of a null-state path", [&] { return path_ext(null); }, {null});
  wholeOrNull("path_dirname of a null-state path", [&] { return path_dirname(null); }, {null});
  wholeOrNull("path_ext of a null pointer", [] { return path_ext(nullptr); });
}

TEST(PathOutOfMemory, JoiningAndSplittingChangeThePathWholeOrNotAtAll) {
  const Str sub("sub"), lead("\\x"), empty("");
  for (const char* p : {"C:\\a\\b", "C:\\a\\", "b", "", static_cast<const char*>(nullptr)}) {
    const std::string of = std::string(" of ") + (p ? p : "<null>");
    takesWholeOrNothing("path_pop" + of, [&] { return Str(p); }, [](str_t* s) { return path_pop(s); });
    takesWholeOrNothing("path_shift" + of, [&] { return Str(p); }, [](str_t* s) { return path_shift(s); });
    for (const Str* c : {&sub, &lead, &empty}) {
      inPlace<bool>("path_push" + of, [&] { return Str(p); }, [&](str_t* s) { return path_push(s, *c) != 0; }, false);
      inPlace<bool>("path_unshift" + of, [&] { return Str(p); }, [&](str_t* s) { return path_unshift(s, *c) != 0; },
                    false);
    }
  }
}

TEST(PathOutOfMemory, WorkingDirectoryAndAbsolutePaths) {
  TempDrives drives;
  ASSERT_EQ(chdir(drives.nativeC().c_str()), 0);
  wholeOrNull("path_cwd", [] { return path_cwd(); });
  for (const char* p : {"sub\\f.txt", "C:\\abs\\f", "", "\\rooted"}) {
    const Str path(p);
    wholeOrNull(std::string("path_absolute ") + p, [&] { return path_absolute(path); }, {path});
  }
  const Str there(drives.c());
  valueOrFailure<int32_t>("path_chdir", [&] { return path_chdir(there); }, 0);
}

// The queries have no failure value of their own: when memory runs out they
// answer as for a path that names nothing (0), else as without the seam.
TEST(PathOutOfMemory, QueriesAnswerAsWithoutTheSeamOrAsForNothing) {
  TempDrives drives;
  TempDrives::write(drives.nativeC("f.txt"), "hello");
  const Str file(drives.c("f.txt")), dir(drives.c()), drive("D:\\");
  for (const Str* p : {&file, &dir, &drive}) {
    const std::string name = p->state().text;
    valueOrFailure<int32_t>("path_exists " + name, [&] { return path_exists(*p); }, 0);
    valueOrFailure<int32_t>("path_is_file " + name, [&] { return path_is_file(*p); }, 0);
    valueOrFailure<int32_t>("path_is_dir " + name, [&] { return path_is_dir(*p); }, 0);
    valueOrFailure<int32_t>("path_size " + name, [&] { return path_size(*p); }, 0);
    valueOrFailure<int32_t>("path_is_readable " + name, [&] { return path_is_readable(*p); }, 0);
    valueOrFailure<int32_t>("path_is_writable " + name, [&] { return path_is_writable(*p); }, 0);
  }
}

// The changes happen, or fail as their results say and leave the disk as it was.
TEST(PathOutOfMemory, ChangesHappenOrFailAsReported) {
  TempDrives drives;
  const Str newDir(drives.c("new")), file(drives.c("g.txt"));
  everyAllocationFails([&](const Oom& oom) {
    const int32_t made = path_mkdir(newDir, 0755);
    EXPECT_EQ(made == 1, TempDrives::isDir(drives.nativeC("new"))) << "path_mkdir with " << oom;
    if (!oom.hit()) EXPECT_EQ(made, 1) << "path_mkdir with " << oom;
    if (made == 1) {
      const int32_t removed = path_rmdir(newDir);
      EXPECT_EQ(removed == 0, !TempDrives::isDir(drives.nativeC("new"))) << "path_rmdir with " << oom;
    }
    if (TempDrives::isDir(drives.nativeC("new"))) rmdir(drives.nativeC("new").c_str());

    TempDrives::write(drives.nativeC("g.txt"), "x");
    const int32_t unlinked = path_unlink(file);
    EXPECT_EQ(unlinked == 0, !TempDrives::exists(drives.nativeC("g.txt"))) << "path_unlink with " << oom;
    if (!oom.hit()) EXPECT_EQ(unlinked, 0) << "path_unlink with " << oom;

    TempDrives::write(drives.nativeC("g.txt"), "x");
    FILE* f = path_fopen(file, "rb");
    if (!oom.hit()) EXPECT_NE(f, nullptr) << "path_fopen with " << oom;
    if (f != nullptr) {
      EXPECT_EQ(std::fgetc(f), 'x') << "path_fopen with " << oom;
      std::fclose(f);
    }
  });
}

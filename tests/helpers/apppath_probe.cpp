// apppath_probe - prints TPath::appPath() as UTF-8 on a line, then, when given a
// directory in drive form, changes to it and prints TPath::appPath() again.
// The TPath tests start it with the argument 0 they want to try.
#include <zelkutil/TPath.h>
#include <zelkutil/zelkutil.h>

#include <cstdio>

int main(int argc, char** argv) {
  std::printf("%s\n", TPath::appPath().toUtf8());
  if (argc > 1) {
    TPath dir(argv[1]);
    if (!path_chdir(static_cast<str_t*>(static_cast<void*>(dir)))) return 3;
    std::printf("%s\n", TPath::appPath().toUtf8());
  }
  return 0;
}

// settings_child - a process that saves into one settings file again and again,
// for the settings suite's tests of several processes and of a killed saver.
//
//   settings_child keys FILE ID ROUNDS
//     ROUNDS times: a new store opens FILE, sets "P<ID>/k<round>" to "v<round>"
//     and saves; exits 1 at the first failure, 0 after the last round.
//   settings_child churn FILE KEYS
//     forever: opens FILE, sets KEYS values of section "Big" to the round's
//     number and saves; after each completed save writes the round's number
//     and a line feed to standard output.
#include <zelkutil/ZelkSettings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc == 5 && !std::strcmp(argv[1], "keys")) {
    const TPath file(argv[2]);
    const std::string section = std::string("P") + argv[3];
    const int rounds = std::atoi(argv[4]);
    for (int round = 0; round < rounds; ++round) {
      ZelkSettings s;
      const std::string key = "k" + std::to_string(round);
      const std::string value = "v" + std::to_string(round);
      if (!s.open(file) || !s.setData(section.c_str(), key.c_str(), value.c_str()) || !s.save(file)) {
        std::fprintf(stderr, "round %d failed\n", round);
        return 1;
      }
    }
    return 0;
  }
  if (argc == 4 && !std::strcmp(argv[1], "churn")) {
    const TPath file(argv[2]);
    const int keys = std::atoi(argv[3]);
    for (long round = 1;; ++round) {
      ZelkSettings s;
      if (!s.open(file)) return 1;
      const std::string value = std::to_string(round);
      for (int k = 0; k < keys; ++k)
        s.setData("Big", ("key" + std::to_string(k)).c_str(), value.c_str());
      if (!s.save(file)) return 1;
      std::printf("%ld\n", round);
      std::fflush(stdout);
    }
  }
  std::fputs("usage: settings_child keys FILE ID ROUNDS | churn FILE KEYS\n", stderr);
  return 2;
}

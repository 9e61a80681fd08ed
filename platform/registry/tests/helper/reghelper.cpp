// Changes the registry store from a second process for the store's tests.
//
//   ox_registry_helper string ROOT PATH NAME TEXT     write a string value
//   ox_registry_helper int ROOT PATH NAME NUMBER      write an integer value
//   ox_registry_helper fill ROOT PATH PREFIX COUNT    write PREFIX0 .. PREFIX<COUNT-1> = 0 .. COUNT-1
//   ox_registry_helper churn ROOT PATH NAME COUNT LEN write NAME COUNT times, each time a text of
//                                                    LEN equal letters (a, b, c, ... in turn)
//   ox_registry_helper read ROOT PATH NAME           write the text of a string value (and a line
//                                                    end) to standard output; changes nothing
//   ox_registry_helper hold ROOT                     take the lock of ROOT's store as a writer
//                                                    does, write "held" and a line end to
//                                                    standard output and wait until killed
//
// ROOT is a root name such as HKEY_CURRENT_USER. Exit code 0 on success, 1 with the message on
// standard error when the registry raised, 2 for a bad command line.
#include "Registry.h"
#include "RegistryStore.h"


#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

int main(int argc, char **argv) {
  if (argc == 3 && std::string(argv[1]) == "hold") {
    // A change that never ends holds the lock as every writer does.
    reg::StoreFor(reg::StoreFolder(), reg::RootKeyByName(argv[2])).Modify([](reg::RegKey &) {
      std::printf("held\n");
      std::fflush(stdout);
      for (;;) ::pause();
      return false;
    });
    return 1;
  }
  if (argc == 5 && std::string(argv[1]) == "read") {
    try {
      reg::TRegistry r(reg::KEY_READ);
      r.SetRootKey(reg::RootKeyByName(argv[2]));
      if (!r.OpenKeyReadOnly(argv[3])) return 1;
      std::printf("%s\n", r.ReadString(argv[4]).c_str());
      return 0;
    } catch (const reg::ERegistryException &e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
  }
  if (argc != 6 && argc != 7) return 2;
  const std::string cmd = argv[1];
  const reg::HKEY root = reg::RootKeyByName(argv[2]);
  try {
    reg::TRegistry r;
    r.SetRootKey(root);
    if (!r.OpenKey(argv[3], true)) {
      std::fprintf(stderr, "cannot open %s\n", argv[3]);
      return 1;
    }
    if (cmd == "string" && argc == 6) {
      r.WriteString(argv[4], argv[5]);
    } else if (cmd == "int" && argc == 6) {
      r.WriteInteger(argv[4], std::atoi(argv[5]));
    } else if (cmd == "fill" && argc == 6) {
      const int count = std::atoi(argv[5]);
      for (int i = 0; i < count; ++i) r.WriteInteger(std::string(argv[4]) + std::to_string(i), i);
    } else if (cmd == "churn" && argc == 7) {
      const int count = std::atoi(argv[5]);
      const int len = std::atoi(argv[6]);
      for (int i = 0; i < count; ++i) r.WriteString(argv[4], std::string(len, static_cast<char>('a' + i % 26)));
    } else {
      return 2;
    }
  } catch (const reg::ERegistryException &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

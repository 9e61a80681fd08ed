// libFuzzer harness of the registry-script import: the input is a script applied to the
// registry (a store folder of the fuzzer's own). Keys and values the script cannot name (a
// script loses every blank, so names with a blank are out of its reach) keep their values in
// every root, and every store file stays readable without a damaged line.
#include "outil.h"

#include "Registry.h"
#include "RegistryStore.h"

#include "FuzzRequire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {
const reg::HKEY kRoots[] = {reg::HKEY_CURRENT_USER, reg::HKEY_LOCAL_MACHINE, reg::HKEY_CLASSES_ROOT, reg::HKEY_USERS,
                            reg::HKEY_CURRENT_CONFIG};

void Plant() {
  for (reg::HKEY root : kRoots) {
    reg::TRegistry r;
    r.SetRootKey(root);
    Require(r.OpenKey("\\SOFTWARE\\Orvexia Keep", true));
    r.WriteString("Inst Dir", "/opt/orvexia " + reg::RootKeyName(root));
  }
}

void Check() {
  for (reg::HKEY root : kRoots) {
    reg::TRegistry r;
    r.SetRootKey(root);
    Require(r.OpenKey("\\SOFTWARE\\Orvexia Keep", false));
    Require(r.ReadString("Inst Dir") == "/opt/orvexia " + reg::RootKeyName(root));
    std::ifstream in(r.StoreFile(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    reg::RegKey tree;
    std::string damaged;
    Require(reg::ParseStoreText(text.str(), tree, damaged) && damaged.empty());
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  static const bool planted = (Plant(), true);
  (void)planted;
  const std::string script = ".fuzz-script.reg";
  std::ofstream(script, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data),
                                                                  static_cast<std::streamsize>(size));
  TStringsVector log;
  try {
    ImportRegistryScript(script, log);
  } catch (const reg::ERegistryException &) {
    // A value the registry refuses ends the import; nothing else may change.
  }
  Check();
  return 0;
}

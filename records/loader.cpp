// SPDX-License-Identifier: MIT
#include "records/loader.h"

#include <dlfcn.h>

#include <optional>
#include <string>

#include "core/installation.h"
#include "records/text.h"

namespace records {

// Finds the records module in one of two folders, loads it and asks its entry function for the
// table of functions. load() does the search and load_module() keeps its outcome, good or bad, for
// the rest of the run.
extern const char kModuleDirFromBinDir[];

namespace {

struct Loaded {
  const Module* module = nullptr;
  Failure failure;
};

Loaded load() {
  const std::optional<std::string> bin_dir = drill::executable_directory();
  if (!bin_dir) return {nullptr, {"記録の部品が見つかりません", "the program's folder is unknown"}};
  const std::string candidates[] = {
      *bin_dir + '/' + kModuleDirFromBinDir + '/' + kModuleFile,
      *bin_dir + '/' + kModuleFile,
  };
  std::string why;
  for (const std::string& path : candidates) {
    // RTLD_NOW makes an unresolved symbol fail here, where the next candidate can still be tried,
    // and not in the middle of a save.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      // Where the package puts it tells most.
      if (why.empty()) why = dlerror();
      continue;
    }
    const auto entry = reinterpret_cast<decltype(&mokisaru_records_module)>(dlsym(handle, kModuleEntry));
    // The handle is left open on success, since the returned pointer leads into the loaded
    // library.
    if (const Module* module = entry ? entry(kModuleInterface) : nullptr) return {module, {}};
    why = path + ": built for another version of the program";
    dlclose(handle);
  }
  return {nullptr, {"記録の部品を読み込めません", printable_ascii(why)}};
}

}  // namespace

const Module* load_module(Failure& failure) {
  // A failure is remembered too: later calls report it again without another search.
  static const Loaded loaded = load();
  failure = loaded.failure;
  return loaded.module;
}

}  // namespace records

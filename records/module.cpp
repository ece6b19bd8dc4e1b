// SPDX-License-Identifier: MIT
// The records module's entry: the store and the report, behind the
// interface the program loads. Nothing thrown here crosses into the program.

#include <new>

#include "records/module.h"
#include "records/report/report.h"
#include "records/writer/store.h"

namespace records {

namespace {

std::unique_ptr<Store> open_store(const std::string& path, bool own_folder,
                                  const std::optional<std::string>& pupil) {
  try {
    return std::make_unique<SqliteStore>(path, own_folder, pupil);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int report(const ReportRequest& request, std::FILE* out, std::FILE* err) {
  try {
    return write_report(request, out, err);
  } catch (const std::bad_alloc&) {
    std::fputs("mokisaru: out of memory\n", err);
    return 1;
  }
}

constexpr Module kModule{open_store, report};

}  // namespace

}  // namespace records

extern "C" __attribute__((visibility("default"))) const records::Module* mokisaru_records_module(
    int interface) {
  return interface == records::kModuleInterface ? &records::kModule : nullptr;
}

// SPDX-License-Identifier: MIT
#pragma once
// The report as the bytes write_report writes, each stream caught whole.

#include <stdio.h>

#include <cstdlib>
#include <string>

#include "records/report/report.h"

namespace records::testing {

// Runs write_report() on two in-memory streams and returns its status with the bytes of each.
struct Written {
  int status = 0;
  std::string out, err;
};

inline Written report_on(const ReportRequest& request) {
  char* out_bytes = nullptr;
  char* err_bytes = nullptr;
  std::size_t out_size = 0, err_size = 0;
  FILE* out = open_memstream(&out_bytes, &out_size);
  FILE* err = open_memstream(&err_bytes, &err_size);
  Written written;
  written.status = write_report(request, out, err);
  // The buffer pointers and sizes are only sure to be current after a flush or close, so both
  // streams are closed before the copies, and the buffers freed last.
  std::fclose(out);
  std::fclose(err);
  written.out.assign(out_bytes, out_size);
  written.err.assign(err_bytes, err_size);
  std::free(out_bytes);
  std::free(err_bytes);
  return written;
}

}  // namespace records::testing

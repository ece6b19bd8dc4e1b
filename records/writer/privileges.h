// SPDX-License-Identifier: MIT
#pragma once
// The helper's accounts. Installed set-user-ID to an account of its own, it
// starts with the caller as its real user and its own as the effective
// one: it takes who the caller is first, then keeps one of the two for
// good, so that neither a caller's signal nor a file of the caller's naming
// reaches what the other may do.

#include <sys/types.h>

#include <string>
#include <vector>

#include "records/report/failure.h"

namespace records::writer {

struct Caller {
  uid_t uid = 0;  // the real user
  gid_t gid = 0;
  uid_t helper_uid = 0;  // the effective user the helper was started as
  std::vector<gid_t> groups;
  std::string account;  // the real user's login name
};

// Before anything else: the standard descriptors open (a file opened later
// never becomes the standard error), the environment emptied, a pipe's or
// a size limit's signal turned into a failed write.
void clean_start();

Caller caller();

// All three user IDs the helper's own: the caller may no longer signal,
// stop or trace it. Signals the caller's terminal sends are ignored too.
bool become_helper(const Caller& caller);
// All three user IDs the caller's, for a file the caller names: the helper
// may then do no more than the caller.
bool become_caller(const Caller& caller);

// Why become_helper or become_caller returned false.
Failure account_switch_failure();

// Root, or a member of `group`.
bool may_see_everyone(const Caller& caller, gid_t group);

}  // namespace records::writer

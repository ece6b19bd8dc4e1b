// SPDX-License-Identifier: MIT
#include "records/writer/privileges.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

namespace records::writer {

namespace {

// open takes the lowest free descriptor, and the loop climbs from 0, so each gap is filled with
// its own number: with 0 open and 1 closed, open returns 1. Any other result, a failed open
// included, ends the process.
void keep_standard_descriptors_open() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd) std::abort();
  }
}

std::string login_name_of(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  // A missing entry also returns 0, with found left null, so both are tested; an error, such as an
  // entry too big for the buffer, gives "uid 1000" for user 1000.
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
  return "uid " + std::to_string(uid);
}

std::vector<gid_t> supplementary_groups() {
  const int count = getgroups(0, nullptr);
  std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0);
  // A size of 0 would only count again, so an empty list skips the call. A failure leaves no
  // groups, which can only narrow what may_see_everyone grants.
  const int got = groups.empty() ? 0 : getgroups(count, groups.data());
  groups.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return groups;
}

}  // namespace

void clean_start() {
  keep_standard_descriptors_open();
  clearenv();
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

// Must run before become_helper or become_caller: each makes the real and effective users the
// same, and the other one could no longer be read here.
Caller caller() { return {getuid(), getgid(), geteuid(), supplementary_groups(), login_name_of(getuid())}; }

bool become_helper(const Caller& caller) {
  // A pupil's Ctrl+C, Ctrl+Z or hang-up reaches the terminal's process
  // group whatever its accounts: none may stop a write half done.
  for (const int signal : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP}) std::signal(signal, SIG_IGN);
  const uid_t helper = caller.helper_uid;
  if (setresuid(helper, helper, helper) != 0) return false;
  uid_t real = 0, effective = 0, saved = 0;
  return getresuid(&real, &effective, &saved) == 0 && real == helper && effective == helper &&
         saved == helper;
}

bool become_caller(const Caller& caller) {
  // The saved ID has to go too, or the process could switch back to the helper's account later.
  if (setresuid(caller.uid, caller.uid, caller.uid) != 0) return false;
  uid_t real = 0, effective = 0, saved = 0;
  return getresuid(&real, &effective, &saved) == 0 && real == caller.uid && effective == caller.uid &&
         saved == caller.uid;
}

Failure account_switch_failure() { return {"アカウントを切りかえられません", "cannot switch accounts"}; }

bool may_see_everyone(const Caller& caller, gid_t group) {
  // The primary group is compared by itself because getgroups need not list it.
  return caller.uid == 0 || caller.gid == group ||
         std::find(caller.groups.begin(), caller.groups.end(), group) != caller.groups.end();
}

}  // namespace records::writer

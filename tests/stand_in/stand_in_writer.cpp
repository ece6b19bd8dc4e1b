// SPDX-License-Identifier: MIT
// A stand-in for the records' writer, for the drill's tests: it reads its
// standard input to the end (unless asked for a report) and leaves in
// $STAND_IN_LOG/<pid>.round what it was given, then does what its
// environment asks.
//
//   STAND_IN_LOG     the folder for the reports (nothing is written without it)
//   STAND_IN_SAY     a line to write on the status pipe (fd 3)
//   STAND_IN_SLEEP   seconds to sleep before ending
//   STAND_IN_EXIT    its exit status
//   STAND_IN_EARLY   end at once, reading nothing (with STAND_IN_EXIT)
//
// The report: one line per argument ("arg ..."), "session-leader 0|1",
// "fds ..." (the descriptors it holds), a blank line, then the bytes read.

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string open_descriptors() {
  std::string fds;
  DIR* folder = opendir("/proc/self/fd");
  const int own = folder ? dirfd(folder) : -1;
  while (const dirent* entry = folder ? readdir(folder) : nullptr) {
    if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) continue;
    fds += std::string(fds.empty() ? "" : " ") + entry->d_name;
  }
  if (folder) closedir(folder);
  return fds;
}

std::string read_all(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(got));
  return bytes;
}

// Written whole under a temporary name first, so that a test never reads
// half a report.
void report(const std::string& folder, const std::string& text) {
  const std::string path = folder + '/' + std::to_string(getpid()) + ".round";
  const std::string part = path + ".part";
  if (FILE* file = std::fopen(part.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    std::rename(part.c_str(), path.c_str());
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  const int status = std::atoi(environment("STAND_IN_EXIT").c_str());
  if (!environment("STAND_IN_EARLY").empty()) return status;
  std::string text;
  for (int i = 1; i < argc; ++i) text += std::string("arg ") + argv[i] + '\n';
  text += std::string("session-leader ") + (getsid(0) == getpid() ? "1" : "0") + '\n';
  text += "fds " + open_descriptors() + "\n\n";
  if (argc < 2 || std::string(argv[1]) != "report") text += read_all(0);
  if (const std::string folder = environment("STAND_IN_LOG"); !folder.empty()) report(folder, text);
  if (const std::string line = environment("STAND_IN_SAY") + '\n'; line.size() > 1) {
    (void)!write(3, line.data(), line.size());
  }
  if (const int seconds = std::atoi(environment("STAND_IN_SLEEP").c_str()))
    sleep(static_cast<unsigned>(seconds));
  return status;
}

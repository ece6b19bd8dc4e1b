// SPDX-License-Identifier: MIT
#pragma once
// The server's command line and configuration file.

#include <cstddef>
#include <string>
#include <vector>

namespace web {

struct Options {
  bool demo = false;
  std::string bind = "127.0.0.1";
  unsigned short port = 8080;
  std::vector<std::string> origins;  // empty: the loopback ones of the port bound
  bool secure_cookies = false;
  std::string roster_file, records_file, config_file;
  std::string program;                 // the drill; empty: the one installed beside the server
  std::size_t max_children = 60;       // drills running in the class at once
  std::size_t max_per_address = 60;    // connections from one address; 0: no bound
  std::size_t max_connections = 2000;  // connections in all
  unsigned grace_seconds = 90;
};

// The configuration file's secrets: `class-code = ...` and
// `teacher-secret = ...` lines, '#' comments and blank lines skipped.
struct Secrets {
  std::string class_code, teacher_secret;
  std::string error;  // empty when both were found
};
Secrets parse_secrets(std::string_view text);

// Reads the command line; on a usage error or --help, prints and exits.
Options read_command_line(int argc, char** argv);

}  // namespace web

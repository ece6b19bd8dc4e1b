// SPDX-License-Identifier: MIT
// mokisaru-web: serves the drill to a class's browsers, one drill in a pty
// per child (see server.h).

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <boost/asio/signal_set.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "web/server/options.h"
#include "web/server/server.h"
#include "web/server/text.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr std::size_t kMaxFileBytes = 1024 * 1024;

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "mokisaru-web: " << message << "\n";
  std::exit(1);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path + ": cannot be read");
  std::string text(kMaxFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxFileBytes) fail(path + ": larger than 1 MiB");
  return text;
}

// The drill: beside the server (the build folder), or where the package
// installs it, found from the server's own place.
std::string installed_program() {
  const std::filesystem::path here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  for (const auto& candidate : {here / "mokisaru", here / MOKISARU_PROGRAM_FROM_SERVER})
    if (access(candidate.c_str(), X_OK) == 0) return candidate.lexically_normal();
  fail("the drill (mokisaru) is not installed beside mokisaru-web; name it with --program");
}

// The demo's records, in a folder of its own that goes when the server
// ends.
std::filesystem::path demo_folder() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mokisaru-web-demo-XXXXXX";
  if (!mkdtemp(pattern.data())) fail("no folder for the demo's records");
  return pattern;
}

web::ClassSetup class_setup(const web::Options& options) {
  web::ClassSetup setup;
  setup.program = options.program.empty() ? installed_program() : options.program;
  if (options.demo) {
    setup.names = {"たろう", "はなこ", "ゆうと", "さくら"};
    return setup;
  }
  const web::Roster roster = web::parse_roster(read_file(options.roster_file));
  if (!roster.error.empty()) fail(options.roster_file + ": " + roster.error);
  setup.names = roster.names;
  const web::Secrets secrets = web::parse_secrets(read_file(options.config_file));
  if (!secrets.error.empty()) fail(options.config_file + ": " + secrets.error);
  setup.class_code = secrets.class_code;
  setup.teacher_secret = secrets.teacher_secret;
  setup.records = options.records_file;
  return setup;
}

}  // namespace

int main(int argc, char** argv) {
  const web::Options options = web::read_command_line(argc, argv);
  web::ClassSetup setup = class_setup(options);
  std::filesystem::path demo_records;
  if (options.demo) {
    demo_records = demo_folder();
    setup.records = demo_records / "records.sqlite";
  }
  // A tablet gone mid-write is an error of that write, not the server's end.
  signal(SIGPIPE, SIG_IGN);
  // Each child takes a socket and a pty: as many descriptors as the system
  // allows, not the 1024 a login shell starts with.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  asio::io_context io(1);
  tcp::acceptor acceptor(io);
  try {
    const tcp::endpoint endpoint(asio::ip::make_address(options.bind), options.port);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
  } catch (const std::exception& e) {
    fail(options.bind + " port " + std::to_string(options.port) + ": " + e.what());
  }
  const tcp::endpoint bound = acceptor.local_endpoint();
  const std::string host =
      bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string();
  const std::string port = std::to_string(bound.port());
  setup.origins = options.origins;
  if (setup.origins.empty()) setup.origins = {"http://127.0.0.1:" + port, "http://localhost:" + port};

  web::Server server(io, acceptor, options, std::move(setup));
  asio::signal_set stop_signals(io, SIGINT, SIGTERM);
  stop_signals.async_wait([&](boost::system::error_code ec, int) {
    if (!ec) server.stop();
  });
  server.start();
  std::cout << "http://" << host << ":" << port << "/" << std::endl;
  io.run();
  if (!demo_records.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(demo_records, ignored);
  }
  return 0;
}

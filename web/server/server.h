// SPDX-License-Identifier: MIT
#pragma once
// The class's server: its pages, one WebSocket and one drill in a pty per
// child, and the teacher's page, all on one io_context.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <string>
#include <vector>

#include "web/server/options.h"

namespace web {

struct ClassSetup {
  std::vector<std::string> names;
  std::string class_code, teacher_secret;  // both empty for the demo, which asks for neither
  std::string records, program;
  std::vector<std::string> origins;  // exact Origin values a drill's socket may come from
};

class Server {
 public:
  Server(boost::asio::io_context& io, boost::asio::ip::tcp::acceptor& acceptor, const Options& options,
         ClassSetup setup);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  void start();
  // Stops taking connections, hangs up every drill and lets the io_context
  // run out once their processes have gone.
  void stop();

  class State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace web

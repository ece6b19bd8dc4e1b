// SPDX-License-Identifier: MIT
#include "web/server/server.h"

#include <signal.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <time.h>

#include <array>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <variant>

#include "web/server/assets.h"
#include "web/server/pages.h"
#include "web/server/spawn.h"
#include "web/server/text.h"

namespace web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using namespace std::chrono_literals;

namespace {

// Runs a class's drills in pseudo-terminals and serves them to browsers over HTTP and WebSocket on
// one asio context. State accepts connections for HttpSession, which answers requests through
// State::respond() until an upgrade passes State::admit(); stream and Slot then move to a
// WsSession, which relays bytes to and from a Drill. State holds the drills, while a Drill points
// back to State and to its socket only weakly. Reaper tells whoever started a process that it has
// exited. Nothing here takes a lock, so handlers must not run concurrently.
constexpr unsigned short kRows = 25, kColumns = 80;
constexpr std::size_t kMaxInputMessage = 4096;
// A message over the cap is still read whole up to here, so that the
// socket closes by the handshake, its 1009 seen by the page; what a
// connection cut with unread bytes would lose to a reset.
constexpr std::size_t kReadLimit = 64 * 1024;
// A socket's queue beyond which its drill's output waits, and below which
// it flows again: a slow tablet slows its own drill, no one else's.
constexpr std::size_t kHighWater = 64 * 1024, kLowWater = 16 * 1024;
constexpr std::size_t kHeaderLimit = 8 * 1024, kBodyLimit = 4 * 1024;
constexpr auto kRequestTime = 10s;  // for a request's header and body, or an idle keep-alive
// No frame for half of this, and a ping goes; none for all of it, and the
// socket is given up.
constexpr auto kIdleTime = 50s;
constexpr auto kKillAfterHangUp = 5s;
constexpr auto kAcceptPause = 100ms;
constexpr auto kReportTime = 20s;
constexpr std::size_t kMaxReportBytes = 4 * 1024 * 1024;
constexpr auto kCookieLife = std::chrono::hours(12);
constexpr std::size_t kMaxCookieSessions = 10000;
constexpr char kClassCookie[] = "mokisaru_class", kTeacherCookie[] = "mokisaru_teacher";

using Request = http::request<http::string_body>;
using Page = http::response<http::string_body>;
using AssetReply = http::response<http::span_body<const char>>;
using Reply = std::variant<Page, AssetReply>;
using Respond = std::function<void(Reply)>;

// 16 bytes give 32 hex digits, high half first: 0xa7 becomes "a7". These tokens admit a browser or
// resume a drill, so a failed or short read throws; going on would leave zero bytes in them.
std::string random_token() {
  std::array<unsigned char, 16> bytes{};
  if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("no random bytes");
  std::string token;
  for (const unsigned char b : bytes) {
    token += "0123456789abcdef"[b >> 4];
    token += "0123456789abcdef"[b & 15];
  }
  return token;
}

std::string local_time(const char* format, std::chrono::system_clock::time_point when) {
  const time_t t = std::chrono::system_clock::to_time_t(when);
  tm parts{};
  localtime_r(&t, &parts);
  char text[32];
  return std::string(text, strftime(text, sizeof text, format, &parts));
}

// For the server's own pages; the files from assets() get their headers in respond(). The policy
// allows inline style, as these pages carry their style sheet in the head, and no script. no-store
// keeps rosters and reports out of caches.
Page page(http::status status, std::string html, unsigned version) {
  Page reply{status, version};
  reply.set(http::field::content_type, "text/html; charset=utf-8");
  reply.set(http::field::cache_control, "no-store");
  reply.set("Content-Security-Policy",
            "default-src 'none'; style-src 'unsafe-inline'; connect-src 'self'; form-action 'self'; "
            "frame-ancestors 'none'");
  reply.set("X-Content-Type-Options", "nosniff");
  reply.set("Referrer-Policy", "no-referrer");
  reply.body() = std::move(html);
  reply.prepare_payload();
  return reply;
}

// A 303 makes the browser fetch the target with GET even after a POST, so reloading the next page
// does not send the form again. The cookie is a whole Set-Cookie value, as State::cookie() builds
// it.
Page redirect(std::string_view to, unsigned version, std::string_view cookie = {}) {
  Page reply{http::status::see_other, version};
  reply.set(http::field::location, to);
  reply.set(http::field::cache_control, "no-store");
  if (!cookie.empty()) reply.set(http::field::set_cookie, cookie);
  reply.prepare_payload();
  return reply;
}

// The asset's validator: its bytes' FNV-1a hash.
std::string entity_tag(const Asset& asset) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : asset.bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char text[24];
  std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(hash));
  return text;
}

// A name that carries its version ("xterm-6.0.0.js", "/6.0.0/") is never
// changed in place and may be kept for long; any other is checked again
// each time.
bool versioned(std::string_view path) {
  const auto digit = [&](std::size_t i) {
    return i < path.size() && std::isdigit(static_cast<unsigned char>(path[i]));
  };
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '-' && path[i] != '@' && path[i] != '/') continue;
    // In "xterm-6.0.0.js" the '-' is followed by a 6, a dot and a 0, so it counts. "font-2.woff"
    // has no digit after its dot and does not.
    std::size_t j = i + 1;
    while (digit(j)) ++j;
    if (j > i + 1 && j < path.size() && path[j] == '.' && digit(j + 1)) return true;
  }
  return false;
}

bool accepts_gzip(const Request& request) {
  const std::string_view accepted = request[http::field::accept_encoding];
  return accepted.find("gzip") != std::string_view::npos;
}

// A query string's value; none when the target has no such field.
std::optional<std::string> query_field(std::string_view target, std::string_view key) {
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  return form_value(target.substr(question + 1), key);
}

std::string_view path_of(std::string_view target) { return target.substr(0, target.find('?')); }

// Issued cookie values, each kept for a school day.
class Sessions {
 public:
  // In a full table the expired entries go first. If that frees nothing, one entry goes, whichever
  // the hash table has in front, and its browser has to enter the code again. So the table never
  // grows past kMaxCookieSessions.
  std::string issue() {
    const auto now = std::chrono::steady_clock::now();
    if (ids_.size() >= kMaxCookieSessions)
      std::erase_if(ids_, [&](const auto& id) { return id.second < now; });
    if (ids_.size() >= kMaxCookieSessions) ids_.erase(ids_.begin());
    std::string id = random_token();
    ids_[id] = now + kCookieLife;
    return id;
  }
  // An expired entry stays in the table until issue() needs room, so being found is not enough and
  // the time is compared as well.
  bool valid(std::optional<std::string_view> id) const {
    if (!id) return false;
    const auto found = ids_.find(std::string(*id));
    return found != ids_.end() && found->second > std::chrono::steady_clock::now();
  }

 private:
  std::unordered_map<std::string, std::chrono::steady_clock::time_point> ids_;
};

// Children's processes, reaped on SIGCHLD, each waited for by whoever
// started it.
class Reaper {
 public:
  explicit Reaper(asio::io_context& io) : signals_(io, SIGCHLD) { wait(); }
  // Has to follow the spawn within the same handler: reap() passes over an exit that nobody has
  // registered for, and the callback would then never run.
  void watch(pid_t pid, std::function<void()> gone) { waiting_[pid] = std::move(gone); }
  bool alive(pid_t pid) const { return waiting_.contains(pid); }
  // Counts drills and report runs alike.
  std::size_t count() const { return waiting_.size(); }
  void stop() { signals_.cancel(); }

 private:
  void wait() {
    signals_.async_wait([this](error_code ec, int) {
      if (ec) return;
      reap();
      wait();
    });
  }
  void reap() {
    int status = 0;
    // Several exits may arrive as one SIGCHLD, so this collects until waitpid has no more. It
    // takes any child of the process, so other code must not wait for a pid itself.
    for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
      const auto found = waiting_.find(pid);
      if (found == waiting_.end()) continue;
      // Out of the table before the call: the callback may lead to stop_when_all_gone(), which
      // must not find this process still counted.
      auto gone = std::move(found->second);
      waiting_.erase(found);
      gone();
    }
  }

  asio::signal_set signals_;
  std::unordered_map<pid_t, std::function<void()>> waiting_;
};

}  // namespace

class WsSession;
class Drill;

class Server::State : public std::enable_shared_from_this<Server::State> {
 public:
  // Members are initialised in the order of their declaration: setup has to stand before drills,
  // whose size comes from it, as class_setup is moved from by then. The context and the acceptor
  // are held by reference and must outlive the State.
  State(asio::io_context& context, tcp::acceptor& listener, const Options& given, ClassSetup class_setup)
      : io(context),
        acceptor(listener),
        options(given),
        setup(std::move(class_setup)),
        drills(setup.names.size()),
        reaper(context) {}

  // A connection counted against the caps for as long as it lives.
  class Slot {
   public:
    Slot(std::shared_ptr<State> state, asio::ip::address address)
        : state_(std::move(state)), address_(address) {
      ++state_->connections;
      ++state_->per_address[address_];
    }
    ~Slot() {
      // Moved from: the count went along to the other Slot, which takes it back.
      if (!state_) return;
      --state_->connections;
      if (--state_->per_address[address_] == 0) state_->per_address.erase(address_);
    }
    // Moving lets one count follow a connection from HttpSession to WsSession, with no gap in
    // which another could take the place. A copy would count down twice for one count up.
    Slot(Slot&& other) noexcept = default;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

   private:
    std::shared_ptr<State> state_;
    asio::ip::address address_;
  };

  void accept();
  // Asked while the new connection is not yet counted: at a limit of 2 with 2 alive, the third is
  // refused. Zero lifts the bound per address, but as the total it refuses everyone.
  bool over_caps(const asio::ip::address& address) const {
    const auto found = per_address.find(address);
    return connections >= options.max_connections ||
           (options.max_per_address != 0 && found != per_address.end() &&
            found->second >= options.max_per_address);
  }
  void respond(const Request& request, Respond respond);
  // Either the drill a socket is to play (new or resumed), or the page that
  // refuses it.
  struct Admission {
    std::shared_ptr<Drill> drill;
    bool resumed = false;
    std::optional<Page> refusal;
  };
  Admission admit(const Request& request);
  std::optional<Page> refusal_for_new_drill(std::size_t child, unsigned version) const;
  std::shared_ptr<Drill> start_drill(std::size_t child);
  void drill_gone(const Drill& drill);
  void hang_up(std::shared_ptr<Drill> drill);  // by value: callers pass the table's own
  void run_report(std::vector<std::string> arguments, std::function<void(std::string)> done);
  void teacher_view(unsigned version, Respond respond);
  void stop();
  void stop_when_all_gone();

  bool joined(const Request& request) const {
    return setup.class_code.empty() ||
           class_sessions.valid(cookie_value(request[http::field::cookie], kClassCookie));
  }
  bool teacher(const Request& request) const {
    return setup.teacher_secret.empty() ||
           teacher_sessions.valid(cookie_value(request[http::field::cookie], kTeacherCookie));
  }
  // With no Expires or Max-Age the browser drops the cookie at the end of its own session, while
  // Sessions stops accepting it after kCookieLife. The value goes in unescaped, which suits the
  // hex digits of random_token().
  std::string cookie(std::string_view name, std::string_view value) const {
    return std::string(name) + "=" + std::string(value) + "; HttpOnly; SameSite=Strict; Path=/" +
           (options.secure_cookies ? "; Secure" : "");
  }
  // A drill kept without a page counts too, as its process still runs. One that was hung up has
  // left the table already, even if its process is still ending.
  std::size_t drills_running() const {
    return static_cast<std::size_t>(
        std::count_if(drills.begin(), drills.end(), [](const auto& d) { return d; }));
  }

  asio::io_context& io;
  tcp::acceptor& acceptor;
  const Options options;
  const ClassSetup setup;
  std::vector<std::shared_ptr<Drill>> drills;  // by child; null where none runs
  Reaper reaper;
  Sessions class_sessions, teacher_sessions;
  std::size_t connections = 0;
  std::map<asio::ip::address, std::size_t> per_address;
  asio::steady_timer accept_pause{io};
  bool stopping = false;
};

using State = Server::State;

// One child's drill: the program in its pty, and the socket (if any) it
// plays to.
class Drill : public std::enable_shared_from_this<Drill> {
 public:
  Drill(const std::shared_ptr<State>& state, std::size_t index, Spawned spawned)
      : child(index),
        pid(spawned.pid),
        token(random_token()),
        state_(state),
        master_(state->io, spawned.fd),
        grace_(state->io) {}

  void attach(const std::shared_ptr<WsSession>& session);
  void detach(const WsSession* session);
  void output_drained() { read_output(); }
  // Writes a message's bytes to the drill; `done` once they are taken.
  void write_input(asio::const_buffer bytes, std::function<void(error_code)> done) {
    // On an ended drill the callback runs at once, within this call. Otherwise the bytes must stay
    // in place until it runs: WsSession leaves them in its buffer and reads no further message
    // meanwhile, so its writes never overlap.
    if (ended_) return done(asio::error::operation_aborted);
    asio::async_write(master_, bytes,
                      [self = shared_from_this(), done](error_code ec, std::size_t) { done(ec); });
  }
  // As a closed terminal: the drill reads an end and gets SIGHUP.
  void hang_up() {
    // Set before the close, which fails a read still pending: output_ended() then knows that the
    // end came from here and does not hang up again.
    ended_ = true;
    grace_.cancel();
    error_code ignored;
    master_.close(ignored);
  }
  std::shared_ptr<WsSession> session() const { return attached_.lock(); }
  bool ended() const { return ended_; }

  const std::size_t child;
  const pid_t pid;
  const std::string token;
  std::chrono::system_clock::time_point attached_since;

  // Kept for a page that is to come (back); ended if none does in time.
  void start_grace() {
    grace_.expires_after(std::chrono::seconds(state_.lock()->options.grace_seconds));
    // Used for a fresh drill as well as after a page has left. The handler holds the drill weakly,
    // so a waiting timer does not keep it alive.
    grace_.async_wait([weak = weak_from_this()](error_code ec) {
      const auto self = weak.lock();
      // A wait that had run out as the page came back is no expiry.
      if (ec || !self || self->ended_ || self->session()) return;
      if (const auto state = self->state_.lock()) state->hang_up(self);
    });
  }

 private:
  void read_output();
  void output_ended();

  std::weak_ptr<State> state_;
  asio::posix::stream_descriptor master_;
  asio::steady_timer grace_;
  std::weak_ptr<WsSession> attached_;
  std::array<char, 4096> output_{};
  // reading_ allows one read at a time into output_. ended_ is never cleared once set, and bars
  // reads, writes and a new grace time.
  bool reading_ = false, ended_ = false;
};

// A drill's WebSocket: output down as binary frames through a bounded
// queue, input up one message at a time.
class WsSession : public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(beast::tcp_stream stream, State::Slot slot) : ws_(std::move(stream)), slot_(std::move(slot)) {}

  void start(Request request, State::Admission admission) {
    request_ = std::move(request);
    // The stream comes with the deadline HttpSession set for the request, which would cut the
    // drill off in mid-play. The WebSocket layer keeps time itself with the options below.
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = kRequestTime;
    timeouts.idle_timeout = kIdleTime;
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.read_message_max(kReadLimit);
    ws_.async_accept(request_, [self = shared_from_this(), admission](error_code ec) {
      // A fresh drill whose handshake failed is left to the grace time that start_drill() gave it.
      if (ec || admission.drill->ended()) return;
      self->play(admission);
    });
  }

  // Messages leave in the order of the calls, one write at a time. A send during a write only
  // queues, and the handler of that write goes on with it.
  void send(std::string bytes, bool text) {
    queued_ += bytes.size();
    out_.push_back({std::move(bytes), text});
    if (!writing_) write_next();
  }
  std::size_t queued() const { return queued_; }
  // The drill has ended: the page is told, then the socket closes.
  void drill_ended() {
    if (closing_) return;
    send(ended_message(), true);
    close_when_sent();
  }
  // Another socket resumed this one's drill.
  void taken_over() { close_when_sent(); }

 private:
  struct Message {
    std::string bytes;
    bool text;
  };

  void play(const State::Admission& admission) {
    // The order matters. The old socket is told while the drill still names it, and the hello is
    // queued before attach() lets output follow. attach() then replaces the old socket, so that
    // its later detach() finds another session and changes nothing.
    drill_ = admission.drill;
    if (const auto previous = drill_->session()) previous->taken_over();
    send(hello_message(drill_->token, kColumns, kRows), true);
    drill_->attach(shared_from_this());
    // The drill repaints whole, its terminal modes first, for a page that
    // has none of its screen.
    if (admission.resumed) kill(drill_->pid, SIGWINCH);
    read_input();
  }

  void read_input() {
    // A message is read, written to the drill and cleared before the next read. A drill that
    // leaves its input unread thus holds its page back and does not fill memory here.
    ws_.async_read(in_, [self = shared_from_this()](error_code ec, std::size_t) {
      if (ec) return self->gone();
      if (self->in_.size() > kMaxInputMessage) {
        self->close_code_ = websocket::close_code::too_big;
        return self->close_when_sent();
      }
      if (!self->ws_.got_binary()) {  // the page sends nothing else
        self->in_.clear();
        return self->read_input();
      }
      self->drill_->write_input(self->in_.data(), [self](error_code write_error) {
        self->in_.clear();
        if (write_error) return;
        self->read_input();
      });
    });
  }

  void write_next() {
    // An empty queue with closing_ set is the one way to close(), so what was queued before goes
    // out ahead of the close frame.
    if (out_.empty()) {
      if (closing_) close();
      return;
    }
    writing_ = true;
    ws_.text(out_.front().text);
    // The buffer only refers to the front message, which therefore stays in the queue until the
    // write is done; push_back() on a deque does not move it.
    ws_.async_write(asio::buffer(out_.front().bytes),
                    [self = shared_from_this()](error_code ec, std::size_t) {
                      self->writing_ = false;
                      if (ec) return self->gone();
                      self->queued_ -= self->out_.front().bytes.size();
                      self->out_.pop_front();
                      if (self->drill_ && self->queued_ < kLowWater) self->drill_->output_drained();
                      self->write_next();
                    });
  }

  void close_when_sent() {
    if (closing_) return;
    closing_ = true;
    // With a write under way its handler gets to write_next() by itself; with none, nothing else
    // would.
    if (!writing_) write_next();
  }
  void close() {
    ws_.async_close(close_code_, [self = shared_from_this()](error_code) { self->gone(); });
  }
  void gone() {
    // The read, the write and the close can each end here. Resetting drill_ makes every call after
    // the first do nothing.
    if (drill_) drill_->detach(this);
    drill_.reset();
  }

  websocket::stream<beast::tcp_stream> ws_;
  State::Slot slot_;
  Request request_;  // the upgrade's, until it is answered
  std::shared_ptr<Drill> drill_;
  beast::flat_buffer in_;
  std::deque<Message> out_;
  std::size_t queued_ = 0;
  bool writing_ = false, closing_ = false;
  websocket::close_code close_code_ = websocket::close_code::normal;
};

void Drill::attach(const std::shared_ptr<WsSession>& session) {
  // Stops the grace time and takes up reading that had stopped for want of a socket. A read still
  // pending from the previous page goes on, and its bytes go to the new session.
  grace_.cancel();
  attached_ = session;
  attached_since = std::chrono::system_clock::now();
  read_output();
}

void Drill::detach(const WsSession* session) {
  // After a takeover the old socket reports its end late; it must not start the grace time while
  // the new page plays.
  if (attached_.lock().get() != session || ended_) return;
  attached_.reset();
  start_grace();
}

// Output is read only while a socket takes it: with none, or one whose
// queue is full, the drill waits at its terminal as at a slow one.
void Drill::read_output() {
  const auto session = attached_.lock();
  // With 65535 bytes queued, one more read of up to 4096 is started, so the queue may reach 69631;
  // from 65536 on, reading stops. output_drained() starts it again once fewer than 16384 are left.
  if (reading_ || ended_ || !session || session->queued() >= kHighWater) return;
  reading_ = true;
  master_.async_read_some(asio::buffer(output_), [self = shared_from_this()](error_code ec, std::size_t n) {
    self->reading_ = false;
    if (ec) return self->output_ended();
    // With no socket left this chunk is dropped; play() asks for a repaint when a page resumes.
    if (const auto to = self->attached_.lock()) to->send(std::string(self->output_.data(), n), false);
    self->read_output();
  });
}

void Drill::output_ended() {
  // Tells the two ways here apart. If the program ended by itself, State::hang_up() still has to
  // free the child's place and close the master; if that call came first, it is done already.
  const bool hung_up = ended_;
  if (const auto state = state_.lock()) {
    if (!hung_up) state->hang_up(shared_from_this());
  }
  if (const auto session = attached_.lock()) session->drill_ended();
}

// --- connections ------------------------------------------------------------

// One HTTP connection: requests one after the other, each bounded in size
// and time, until one asks for a drill's socket.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(std::shared_ptr<State> state, tcp::socket socket, State::Slot slot)
      : state_(std::move(state)), stream_(std::move(socket)), slot_(std::move(slot)) {}

  void read() {
    // A parser takes one message, so each request gets a new one. buffer_ stays, as it may already
    // hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(kBodyLimit);
    stream_.expires_after(kRequestTime);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](error_code ec, std::size_t) { self->on_read(ec); });
  }

 private:
  void on_read(error_code ec) {
    if (ec == http::error::header_limit) return refuse(http::status::request_header_fields_too_large);
    if (ec == http::error::body_limit) return refuse(http::status::payload_too_large);
    if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
        ec == asio::error::operation_aborted)
      return shut_down();
    if (ec) return refuse(http::status::bad_request);
    Request request = parser_->release();
    if (websocket::is_upgrade(request)) return upgrade(std::move(request));
    // respond() may answer long after this function has returned, as it does for a report. The
    // request is a local here, so what is put off must not refer to it.
    state_->respond(request, [self = shared_from_this(), keep_alive = request.keep_alive()](Reply reply) {
      self->write(std::move(reply), keep_alive);
    });
  }

  void upgrade(Request request) {
    State::Admission admission = state_->admit(request);
    if (admission.refusal) return write(std::move(*admission.refusal), false);
    // After these moves the HttpSession has no stream and an empty Slot. No new handler holds it,
    // so it goes once the current one returns.
    std::make_shared<WsSession>(std::move(stream_), std::move(slot_))
        ->start(std::move(request), std::move(admission));
  }

  void refuse(http::status status) {
    // The version is a fixed 11, as no whole request was parsed, and the connection is not kept:
    // where the next request would begin is unknown.
    write(page(status, notice_page("もきさる", std::string(http::obsolete_reason(status))), 11), false);
  }

  void write(Reply reply, bool keep_alive) {
    std::visit(
        [&](auto& response) {
          response.keep_alive(keep_alive);
          using Response = std::decay_t<decltype(response)>;
          // async_write() only refers to the message, so it moves to the heap and the handler
          // holds it until the write is done.
          auto held = std::make_shared<Response>(std::move(response));
          http::async_write(stream_, *held,
                            [self = shared_from_this(), held, keep_alive](error_code ec, std::size_t) {
                              if (ec || !keep_alive) return self->shut_down();
                              self->read();
                            });
        },
        reply);
  }

  void shut_down() {
    error_code ignored;
    // Ends the sending side only; the socket closes when the last handler lets go of this session.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  std::shared_ptr<State> state_;
  beast::tcp_stream stream_;
  State::Slot slot_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

void State::accept() {
  acceptor.async_accept([self = shared_from_this()](error_code ec, tcp::socket socket) {
    if (self->stopping) return;
    if (!ec) {
      error_code no_peer;
      const asio::ip::address address = socket.remote_endpoint(no_peer).address();
      if (no_peer) {
        // gone already
      } else if (self->over_caps(address)) {
        // Refused at once, with a page that says why; the socket's buffer
        // is empty, so the short write does not block.
        Page full =
            page(http::status::service_unavailable,
                 notice_page("いまは いっぱいです", "すこし まってから、もういちど ひらいてね。"), 11);
        full.keep_alive(false);
        error_code ignored;
        socket.non_blocking(true, ignored);
        http::write(socket, full, ignored);
      } else {
        std::make_shared<HttpSession>(self, std::move(socket), Slot(self, address))->read();
      }
    } else if (ec != asio::error::operation_aborted) {
      // Out of descriptors or memory: the queue waits a moment rather than
      // being asked again at once, and again, at full speed.
      self->accept_pause.expires_after(kAcceptPause);
      // The error is ignored on purpose: when stop() cancels the pause, this calls accept() on the
      // closed acceptor, and that handler sees stopping and returns.
      self->accept_pause.async_wait([self](error_code) { self->accept(); });
      return;
    }
    self->accept();
  });
}

// --- the pages --------------------------------------------------------------

void State::respond(const Request& request, Respond respond) {
  const unsigned version = request.version();
  const std::string_view target = request.target();
  const std::string_view path = path_of(target);
  const bool get = request.method() == http::verb::get;
  const bool post = request.method() == http::verb::post;
  // Refers to locals of this call, so it is only for answers given at once. Those that wait for a
  // report capture respond and version by value.
  const auto html = [&](http::status status, std::string body) {
    respond(page(status, std::move(body), version));
  };

  if (path == "/" && get) {
    if (joined(request)) return respond(redirect("/class", version));
    return html(http::status::ok, entry_page({}));
  }
  if (path == "/join" && post) {
    const auto code = form_value(request.body(), "code");
    // A missing field is refused like a wrong code. With no class code set, any post passes and
    // gets a cookie.
    if (!setup.class_code.empty() && (!code || !same_secret(*code, setup.class_code)))
      return html(http::status::forbidden, entry_page("コードが ちがいます。もういちど いれてね。"));
    return respond(redirect("/class", version, cookie(kClassCookie, class_sessions.issue())));
  }
  if (path == "/class" && get) {
    if (!joined(request)) return respond(redirect("/", version));
    return html(http::status::ok, roster_page(setup.names));
  }
  if (path == "/teacher" && get) {
    if (!teacher(request)) return html(http::status::ok, teacher_login_page({}));
    return teacher_view(version, respond);
  }
  if (path == "/teacher" && post) {
    const auto secret = form_value(request.body(), "secret");
    if (!setup.teacher_secret.empty() && (!secret || !same_secret(*secret, setup.teacher_secret)))
      return html(http::status::forbidden, teacher_login_page("ちがいます。"));
    return respond(redirect("/teacher", version, cookie(kTeacherCookie, teacher_sessions.issue())));
  }
  if (path == "/teacher/report.csv" && get) {
    if (!teacher(request)) return respond(redirect("/teacher", version));
    return run_report({"--csv"}, [respond, version](std::string csv) {
      Page reply{http::status::ok, version};
      reply.set(http::field::content_type, "text/csv; charset=utf-8");
      reply.set(http::field::content_disposition, "attachment; filename=\"mokisaru.csv\"");
      reply.set(http::field::cache_control, "no-store");
      reply.body() = std::move(csv);
      reply.prepare_payload();
      respond(std::move(reply));
    });
  }

  // The page's files: the drill's page at /play for a child of the roster,
  // the rest below /assets/ by their exact address in the list.
  if (path == "/play" && get) {
    if (!joined(request)) return respond(redirect("/", version));
    const auto child_field = query_field(target, "child");
    const auto child = child_field ? child_index(*child_field, setup.names.size()) : std::nullopt;
    if (!child) return html(http::status::not_found, notice_page("なまえが ありません", {}));
    // What the socket would be refused for is said by a page of its own.
    if (auto refusal = refusal_for_new_drill(*child, version)) return respond(std::move(*refusal));
  }
  const auto assets_list = assets();
  // The path is only compared with the entries of the list, so no file is opened by a name taken
  // from a request.
  const auto asset = std::find_if(assets_list.begin(), assets_list.end(), [&](const Asset& a) {
    return a.path == path && (path == "/play" || path.starts_with("/assets/"));
  });
  if (asset == assets_list.end() || !get)
    return html(get || post ? http::status::not_found : http::status::method_not_allowed,
                notice_page("ページが ありません", {}));

  const std::string tag = entity_tag(*asset);
  // Fonts and the like are compressed already: gzip only where it helps.
  const bool gzip = accepts_gzip(request) && asset->gzipped.size() < asset->bytes.size();
  const std::string_view bytes = gzip ? asset->gzipped : asset->bytes;
  AssetReply reply{request[http::field::if_none_match] == tag ? http::status::not_modified : http::status::ok,
                   version};
  reply.set(http::field::content_type, asset->type);
  reply.set(http::field::etag, tag);
  reply.set(http::field::vary, "Accept-Encoding");
  reply.set("X-Content-Type-Options", "nosniff");
  reply.set(http::field::cache_control,
            versioned(asset->path) ? "public, max-age=31536000, immutable" : "no-cache");
  if (gzip) reply.set(http::field::content_encoding, "gzip");
  // A 304 has no body, and prepare_payload() would throw if one were set. The span owns nothing,
  // so the asset's bytes must outlive the write.
  if (reply.result() == http::status::ok)
    reply.body() = http::span_body<const char>::value_type(bytes.data(), bytes.size());
  reply.prepare_payload();
  respond(std::move(reply));
}

// --- drills -----------------------------------------------------------------

State::Admission State::admit(const Request& request) {
  const unsigned version = request.version();
  const auto refuse = [&](http::status status, std::string_view title, std::string_view text) {
    Admission refused;
    refused.refusal = page(status, notice_page(title, text), version);
    return refused;
  };
  // A browser lets a page of any site open a WebSocket, so the origin is compared with the list
  // here, before the cookie and the child.
  const std::string_view origin = request[http::field::origin];
  if (path_of(request.target()) != "/ws" ||
      std::find(setup.origins.begin(), setup.origins.end(), origin) == setup.origins.end())
    return refuse(http::status::forbidden, "ひらけません", "このページからは つながりません。");
  if (!joined(request))
    return refuse(http::status::forbidden, "ひらけません", "クラスの コードを いれてね。");
  const auto child_field = query_field(request.target(), "child");
  const auto child = child_field ? child_index(*child_field, setup.names.size()) : std::nullopt;
  if (!child) return refuse(http::status::not_found, "なまえが ありません", {});

  const std::shared_ptr<Drill> drill = drills[*child];
  const auto token = query_field(request.target(), "resume");
  // Resuming comes before the refusals: a page may come back while its old socket still looks
  // connected, and would be turned away as a second player. The token tells it apart.
  if (drill && token && same_secret(*token, drill->token)) return {drill, true, std::nullopt};
  // Asked before the kept drill is ended, so that a refused request leaves it running.
  if (auto refusal = refusal_for_new_drill(*child, version)) return {nullptr, false, std::move(refusal)};
  // A drill kept for a page that starts afresh instead is ended.
  if (drill) hang_up(drill);
  const auto started = start_drill(*child);
  if (!started) return refuse(http::status::internal_server_error, "はじめられません", {});
  return {started, false, std::nullopt};
}

// Why a fresh drill for the child cannot start now: another page plays
// it, or the class runs all the drills it may.
std::optional<Page> State::refusal_for_new_drill(std::size_t child, unsigned version) const {
  const std::shared_ptr<Drill>& drill = drills[child];
  if (drill && drill->session())
    return page(http::status::conflict,
                notice_page("もう ひらいています", "ほかの がめんで あそんでいます。"), version);
  // A child's own kept drill exempts it from the cap, since admit() ends that one and the new one
  // takes its place. With 60 of 60 running, this child can start afresh, but a child without a
  // drill cannot.
  if (!drill && drills_running() >= options.max_children)
    return page(http::status::service_unavailable,
                notice_page("いまは いっぱいです", "すこし まってから、もういちど ひらいてね。"), version);
  return std::nullopt;
}

std::shared_ptr<Drill> State::start_drill(std::size_t child) {
  const std::vector<std::string> argv = {setup.program, "--name=" + setup.names[child],
                                         "--records=" + setup.records};
  const auto spawned = spawn_in_pty(argv, {"TERM=xterm-256color", "LANG=C.UTF-8"}, kRows, kColumns);
  if (!spawned) return nullptr;
  auto drill = std::make_shared<Drill>(shared_from_this(), child, *spawned);
  // An exit alone does not clear the table; the end of the output does, through output_ended().
  // This callback acts only while stopping, when the last exit lets the context stop.
  reaper.watch(drill->pid, [self = shared_from_this()] {
    if (self->stopping) self->stop_when_all_gone();
  });
  // Kept for the page that is about to take it, as for one that left.
  drill->start_grace();
  drills[child] = drill;
  return drill;
}

void State::hang_up(std::shared_ptr<Drill> drill) {
  // Cleared only while it still holds this drill, so that hanging up an old one cannot drop its
  // successor.
  if (drills[drill->child] == drill) drills[drill->child].reset();
  drill->hang_up();
  // One that does not end as a closed terminal asks is ended for it.
  auto timer = std::make_shared<asio::steady_timer>(io, kKillAfterHangUp);
  // The handler holds the timer, which would otherwise be cancelled as this function returns.
  // alive() is asked because the pid may have been reaped meanwhile and given to another process.
  timer->async_wait([self = shared_from_this(), timer, pid = drill->pid](error_code) {
    if (self->reaper.alive(pid)) kill(pid, SIGKILL);
  });
}

// --- the teacher's page -------------------------------------------------------

void State::run_report(std::vector<std::string> arguments, std::function<void(std::string)> done) {
  std::vector<std::string> argv = {setup.program, "--report"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  argv.push_back("--records=" + setup.records);
  const auto spawned = spawn_with_output(argv, {"LANG=C.UTF-8"});
  // Here done runs within the call, with an empty text.
  if (!spawned) return done({});
  // Shared by the read loop, the exit callback and the time limit. The end of the output and the
  // exit may come in either order, and finish_when_both() calls done on the second of them.
  struct Run {
    Run(asio::io_context& io, int fd) : out(io, fd), limit(io) {}
    asio::posix::stream_descriptor out;
    asio::steady_timer limit;
    std::array<char, 4096> buffer{};
    std::string text;
    bool read_all = false, exited = false;
    std::function<void(std::string)> done;
    void finish_when_both() {
      if (!read_all || !exited) return;
      limit.cancel();
      done(std::move(text));
    }
  };
  const auto run = std::make_shared<Run>(io, spawned->fd);
  run->done = std::move(done);
  const pid_t pid = spawned->pid;
  reaper.watch(pid, [run] {
    run->exited = true;
    run->finish_when_both();
  });
  run->limit.expires_after(kReportTime);
  run->limit.async_wait([run, pid](error_code ec) {
    // The kill brings on the end of the output and the exit, so the run still finishes the usual
    // way, with what was read by then.
    if (!ec && !run->exited) kill(pid, SIGKILL);
  });
  // The loop calls itself through a shared pointer that it also holds. Clearing the function at
  // the end breaks that cycle; otherwise the Run and its descriptor would never be freed. The
  // handler has copies of its own and can go on afterwards.
  const auto read = std::make_shared<std::function<void()>>();
  *read = [run, read, pid] {
    run->out.async_read_some(asio::buffer(run->buffer), [run, read, pid](error_code ec, std::size_t n) {
      // A chunk that would pass the cap is not appended: the program is killed, and the caller
      // gets the text up to there.
      if (!ec && run->text.size() + n <= kMaxReportBytes) {
        run->text.append(run->buffer.data(), n);
        return (*read)();
      }
      if (!ec) kill(pid, SIGKILL);  // more than any class's report
      run->read_all = true;
      *read = nullptr;
      run->finish_when_both();
    });
  };
  (*read)();
}

void State::teacher_view(unsigned version, Respond respond) {
  const std::string today = local_time("%Y-%m-%d", std::chrono::system_clock::now());
  // The reports run one after the other, today's rounds as CSV and then the full text. The drills
  // are looked at only after both, so the page shows who is connected at the time of the answer,
  // not of the request.
  run_report({"--csv", "--since=" + today}, [self = shared_from_this(), version, respond](std::string csv) {
    self->run_report({}, [self, version, respond, counts = rounds_per_pupil(csv)](std::string report) {
      std::vector<LiveChild> children;
      for (std::size_t i = 0; i < self->setup.names.size(); ++i) {
        LiveChild child{self->setup.names[i]};
        if (const auto& drill = self->drills[i]) {
          if (drill->session())
            child.connected_since = local_time("%H:%M", drill->attached_since);
          else
            child.kept = true;
        }
        // A child without a line in the CSV keeps 0 and is listed as not having played today. A
        // line for '=A, apostrophe included, counts for the child named =A.
        for (const RoundCount& count : counts)
          // The CSV leads a name that a spreadsheet would take for a
          // formula with an apostrophe.
          if (count.pupil == child.name ||
              (count.pupil.starts_with('\'') && count.pupil.substr(1) == child.name))
            child.rounds_today = count.rounds;
        children.push_back(std::move(child));
      }
      respond(page(http::status::ok, teacher_page(children, report), version));
    });
  });
}

// --- stopping -----------------------------------------------------------------

void State::stop() {
  // Set first, because the handlers that the steps below set off look at it: the aborted accept
  // returns, and a reaped drill calls stop_when_all_gone().
  stopping = true;
  error_code ignored;
  acceptor.close(ignored);
  accept_pause.cancel();
  for (auto& drill : drills)
    if (drill) hang_up(drill);
  // With no process left, no exit will come to make this call.
  stop_when_all_gone();
}

void State::stop_when_all_gone() {
  // The context has to run on until then: SIGCHLD and the timer that kills a drill which ignores
  // the hang-up are both served by it.
  if (reaper.count() != 0) return;
  reaper.stop();
  io.stop();
}

Server::Server(asio::io_context& io, tcp::acceptor& acceptor, const Options& options, ClassSetup setup)
    : state_(std::make_shared<State>(io, acceptor, options, std::move(setup))) {}

// Lets go of one hold only; pending handlers keep the State alive until the context drops them.
Server::~Server() = default;

void Server::start() { state_->accept(); }

void Server::stop() { state_->stop(); }

}  // namespace web

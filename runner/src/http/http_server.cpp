#include "http/http_server.h"

// Sections: request/answer conversion and limit answers; the handling loop; connections
// (Session); accepting (Core); the socket-less path.

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace zanli::runner {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

using BeastRequest = http::request<http::string_body>;
using BeastResponse = http::response<http::string_body>;

// How much of a refused request is read and thrown away before closing, so that the client
// sees the answer instead of a connection reset.
constexpr std::size_t LINGER_BYTES = 256 * 1024;
constexpr std::chrono::seconds LINGER_TIME{2};
constexpr std::chrono::milliseconds ACCEPT_RETRY{100};
// Beast holds a chunk's size line with its extensions, and the trailer fields after the last
// chunk, whole in the read buffer before it parses them, and applies neither the header nor the
// body limit to them. The buffer is therefore capped: a request head plus this much room for what
// arrives after it. Past the cap the read fails with buffer_overflow, answered 431.
constexpr std::size_t READ_BUFFER_MARGIN = 4 * 1024;
// At the connection cap, a connection that has waited this long without a whole request head is
// idle or trickling: it is closed to make room. A real client sends its head at once.
constexpr std::chrono::milliseconds IDLE_GRACE{500};
// The same for a body from which no byte came for this long; a weak Wi-Fi may pause a moment.
constexpr std::chrono::milliseconds BODY_STALL_GRACE{2'000};
constexpr std::string_view BUSY_ANSWER =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: "
    "23\r\nConnection: close\r\n\r\n503 Service Unavailable";

HttpRequest to_http_request(BeastRequest&& beast_request) {
  HttpRequest request;
  request.method = std::string(beast_request.method_string());
  request.target = std::string(beast_request.target());
  for (const auto& field : beast_request) {
    request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  request.body = std::move(beast_request.body());
  return request;
}

BeastResponse to_beast_response(HttpResponse&& answer, unsigned version, bool keep_alive,
                                bool head_only) {
  BeastResponse response;
  response.version(version);
  response.result(static_cast<unsigned>(answer.status));
  for (auto& [name, value] : answer.headers) response.insert(name, value);
  const std::size_t length = answer.body.size();
  response.body() = std::move(answer.body);
  response.keep_alive(keep_alive);
  if (answer.status == 204 || answer.status == 304 || answer.status < 200) {
    response.body().clear();
  } else {
    response.content_length(length);
  }
  // A HEAD answer announces the length of the body it does not send.
  if (head_only) response.body().clear();
  return response;
}

// The answer to a request that broke a limit or could not be parsed; nothing when the
// connection simply ended or timed out, which needs no answer.
std::optional<HttpResponse> refusal_for(const beast::error_code& error) {
  if (error == http::error::end_of_stream || error == http::error::partial_message ||
      error == net::error::eof || error == net::error::operation_aborted ||
      error == beast::error::timeout || error == net::error::connection_reset ||
      error == net::error::broken_pipe) {
    return std::nullopt;
  }
  if (error == http::error::header_limit || error == http::error::buffer_overflow) {
    return text_response(431, "431 Request Header Fields Too Large");
  }
  if (error == http::error::body_limit) return text_response(413, "413 Payload Too Large");
  if (error.category() == http::make_error_code(http::error::bad_target).category()) {
    return text_response(400, "400 Bad Request");
  }
  return std::nullopt;
}

void configure(http::request_parser<http::string_body>& parser, const ServerLimits& limits) {
  parser.header_limit(static_cast<std::uint32_t>(limits.max_header_bytes));
  parser.body_limit(limits.max_body_bytes);
}

bool body_too_large(const http::request_parser<http::string_body>& parser,
                    const ServerLimits& limits) {
  const auto length = parser.content_length();
  return length && *length > limits.max_body_bytes;
}

}  // namespace

// ---- The handling loop ----

void RequestQueue::push(PendingRequest pending) {
  {
    std::lock_guard guard(mutex_);
    waiting_.push_back(std::move(pending));
  }
  ready_.notify_one();
}

PendingRequest RequestQueue::pop() {
  std::unique_lock guard(mutex_);
  ready_.wait(guard, [this] { return !waiting_.empty(); });
  PendingRequest next = std::move(waiting_.front());
  waiting_.pop_front();
  return next;
}

HttpResponse answer_safely(const RequestHandler& handler, const HttpRequest& request) {
  try {
    return handler(request);
  } catch (const std::exception&) {
    return text_response(500, "500 Internal Server Error");
  }
}

void serve_requests(RequestQueue& queue, const RequestDispatcher& dispatch) {
  while (true) {
    try {
      dispatch(queue.pop());
    } catch (const std::exception&) {
      // Out of memory or threads while handing a request on: that request is lost, not the
      // daemon.
    }
  }
}

// ---- Connections ----

namespace {
class Session;
}  // namespace
// A connection the server may close to make room: one waiting too long for a request head, or
// for the next bytes of its body.
struct Evictable {
  virtual ~Evictable() = default;
  virtual bool evict_if_idle(std::chrono::steady_clock::time_point now) = 0;
  virtual const net::ip::address& address() const = 0;
};

struct HttpServer::Core : std::enable_shared_from_this<HttpServer::Core> {
  Core(int listening_fd, RequestQueue& request_queue, ServerLimits server_limits,
       QuickAnswerer quick_answerer)
      : acceptor(io),
        retry_timer(io),
        eviction_timer(io),
        queue(request_queue),
        limits(server_limits),
        quick(std::move(quick_answerer)) {
    acceptor.assign(tcp::v4(), listening_fd);
  }

  void accept();
  void session_ended(const net::ip::address& address);
  // From the handling thread: queues the answer for the I/O thread. Answers that pile up while
  // the I/O thread is busy go over in one hand-off, which keeps thread wake-ups per request low.
  void deliver(std::shared_ptr<Session> session, HttpResponse answer);
  void write_delivered();
  // Closes idle connections (of one address only, when given); true when any was closed.
  bool evict_idle(const net::ip::address* only = nullptr);
  void retry_eviction();
  // Past the per-address cap even after eviction: answers 503 and closes at once.
  static void refuse_busy(tcp::socket& socket);

  net::io_context io{1};
  // Keeps the I/O thread running while it has nothing to wait for: at the connection cap, with
  // every connection waiting for its answer, there is no pending operation at all.
  net::executor_work_guard<net::io_context::executor_type> keep_running{io.get_executor()};
  tcp::acceptor acceptor;
  net::steady_timer retry_timer;
  net::steady_timer eviction_timer;
  RequestQueue& queue;
  ServerLimits limits;
  QuickAnswerer quick;
  std::size_t open_connections = 0;  // touched on the I/O thread only
  bool paused = false;
  std::mutex delivered_mutex;
  std::vector<std::pair<std::shared_ptr<Session>, HttpResponse>> delivered;
  std::deque<std::weak_ptr<Evictable>> connections;     // in accept order; I/O thread only
  std::map<net::ip::address, std::size_t> per_address;  // open connections; I/O thread only
  std::thread thread;
};

namespace {

class Session : public Evictable, public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, net::ip::address address, std::shared_ptr<HttpServer::Core> core)
      : stream_(std::move(socket)),
        address_(std::move(address)),
        core_(std::move(core)),
        buffer_(core_->limits.max_header_bytes + READ_BUFFER_MARGIN) {}
  ~Session() { core_->session_ended(address_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void start() { read_header(); }

  bool evict_if_idle(std::chrono::steady_clock::time_point now) override {
    const bool idle_head = waiting_since_ && now - *waiting_since_ >= IDLE_GRACE;
    const bool stalled_body = body_progress_at_ && now - *body_progress_at_ >= BODY_STALL_GRACE;
    if (!idle_head && !stalled_body) return false;
    waiting_since_.reset();
    body_progress_at_.reset();
    beast::error_code ignored;
    stream_.socket().close(ignored);  // the pending read ends and the session with it
    return true;
  }

  const net::ip::address& address() const override { return address_; }

 private:
  const ServerLimits& limits() const { return core_->limits; }

  void read_header() {
    waiting_since_ = std::chrono::steady_clock::now();
    parser_.emplace();
    configure(*parser_, limits());
    stream_.expires_after(limits().header_timeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code error, std::size_t) {
                              self->on_header(error);
                            });
  }

  void on_header(const beast::error_code& error) {
    waiting_since_.reset();
    if (error) return refuse(error);
    if (body_too_large(*parser_, limits())) return refuse(http::error::body_limit);
    if (!parser_->is_done()) stream_.expires_after(limits().body_timeout);
    const auto expect = parser_->get()[http::field::expect];
    if (beast::iequals(expect, "100-continue") && !parser_->is_done()) {
      static constexpr std::string_view CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";
      net::async_write(stream_, net::buffer(CONTINUE.data(), CONTINUE.size()),
                       [self = shared_from_this()](beast::error_code write_error, std::size_t) {
                         if (write_error) return;
                         self->read_body();
                       });
      return;
    }
    read_body();
  }

  // Piece by piece, so that a body from which nothing comes can be told from one on its way.
  void read_body() {
    if (parser_->is_done()) return on_request({});
    body_progress_at_ = std::chrono::steady_clock::now();
    http::async_read_some(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code error, std::size_t) {
                            if (error) return self->on_request(error);
                            self->read_body();
                          });
  }

  void on_request(const beast::error_code& error) {
    body_progress_at_.reset();
    if (error) return refuse(error);
    stream_.expires_never();
    BeastRequest& request = parser_->get();
    version_ = request.version();
    keep_alive_ = request.keep_alive();
    head_only_ = request.method() == http::verb::head;
    HttpRequest whole = to_http_request(std::move(request));
    if (auto prepared = quick_answer(whole)) return write_prepared(std::move(prepared));
    core_->queue.push({std::move(whole), [self = shared_from_this()](HttpResponse answer) {
                         self->core_->deliver(self, std::move(answer));
                       }});
  }

  SharedAnswer quick_answer(const HttpRequest& request) {
    if (!core_->quick) return nullptr;
    try {
      return core_->quick(request);
    } catch (const std::exception&) {
      return nullptr;  // the handling thread answers it, or answers 500
    }
  }

  // The common case goes out as prepared; any other form of the answer is built as usual.
  void write_prepared(SharedAnswer prepared) {
    if (version_ != 11 || !keep_alive_ || head_only_) {
      HttpResponse copy = prepared->response;
      return write(std::move(copy));
    }
    prepared_ = std::move(prepared);
    stream_.expires_after(limits().write_timeout);
    net::async_write(stream_, net::buffer(prepared_->keep_alive_bytes),
                     [self = shared_from_this()](beast::error_code error, std::size_t) {
                       self->prepared_.reset();
                       self->on_written(error);
                     });
  }

 public:
  void write(HttpResponse&& answer) {
    response_ = to_beast_response(std::move(answer), version_, keep_alive_, head_only_);
    stream_.expires_after(limits().write_timeout);
    http::async_write(stream_, *response_,
                      [self = shared_from_this()](beast::error_code error, std::size_t) {
                        self->on_written(error);
                      });
  }

 private:
  void on_written(const beast::error_code& error) {
    response_.reset();
    if (error) return;  // the client has gone
    if (keep_alive_) return read_header();
    linger();
  }

  // A request that could not be taken: answer it when that makes sense, then close.
  void refuse(const beast::error_code& error) {
    auto refusal = refusal_for(error);
    if (!refusal) return;
    keep_alive_ = false;
    head_only_ = false;
    version_ = 11;
    write(std::move(*refusal));
  }

  // Closes our side and reads whatever the client still sends for a moment, so that unread
  // bytes do not make the kernel reset the connection before the client read the answer.
  void linger() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(LINGER_TIME);
    drain();
  }

  void drain() {
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(4096),
                            [self = shared_from_this()](beast::error_code error, std::size_t n) {
                              self->drained_ += n;
                              if (error || self->drained_ > LINGER_BYTES) return;
                              self->drain();
                            });
  }

  beast::tcp_stream stream_;
  net::ip::address address_;
  std::shared_ptr<HttpServer::Core> core_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<BeastResponse> response_;
  SharedAnswer prepared_;  // kept alive while it is written
  unsigned version_ = 11;
  bool keep_alive_ = false;
  bool head_only_ = false;
  std::optional<std::chrono::steady_clock::time_point> waiting_since_;     // reading a head
  std::optional<std::chrono::steady_clock::time_point> body_progress_at_;  // reading a body
  std::size_t drained_ = 0;
};

}  // namespace

void HttpServer::Core::deliver(std::shared_ptr<Session> session, HttpResponse answer) {
  bool first = false;
  {
    std::lock_guard guard(delivered_mutex);
    first = delivered.empty();
    delivered.emplace_back(std::move(session), std::move(answer));
  }
  if (first) net::post(io, [self = shared_from_this()] { self->write_delivered(); });
}

void HttpServer::Core::write_delivered() {
  std::vector<std::pair<std::shared_ptr<Session>, HttpResponse>> ready;
  {
    std::lock_guard guard(delivered_mutex);
    ready.swap(delivered);
  }
  for (auto& [session, answer] : ready) session->write(std::move(answer));
}

// ---- Accepting ----

void HttpServer::Core::accept() {
  acceptor.async_accept([self = shared_from_this()](beast::error_code error, tcp::socket socket) {
    if (error) {
      // Out of descriptors or similar: try again shortly instead of spinning.
      self->retry_timer.expires_after(ACCEPT_RETRY);
      self->retry_timer.async_wait([self](beast::error_code) { self->accept(); });
      return;
    }
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    const net::ip::address address = socket.remote_endpoint(ignored).address();
    // One client (or one machine) cannot hold every connection: at its cap its own idle ones
    // make room, and without any it is turned away.
    if (self->per_address[address] >= self->limits.max_connections_per_address &&
        !self->evict_idle(&address)) {
      refuse_busy(socket);
      return self->accept();
    }
    ++self->per_address[address];
    ++self->open_connections;
    auto session = std::make_shared<Session>(std::move(socket), address, self);
    self->connections.push_back(session);
    session->start();
    // At the cap, idle and trickling connections make room for newcomers, so that they
    // cannot lock everyone else out; without any, accepting waits for a connection to end.
    if (self->open_connections >= self->limits.max_connections && !self->evict_idle()) {
      self->paused = true;
      self->retry_eviction();
      return;
    }
    self->accept();
  });
}

bool HttpServer::Core::evict_idle(const net::ip::address* only) {
  std::erase_if(connections, [](const std::weak_ptr<Evictable>& weak) { return weak.expired(); });
  const auto now = std::chrono::steady_clock::now();
  bool evicted = false;
  for (auto& weak : connections) {
    auto connection = weak.lock();
    if (!connection || (only != nullptr && connection->address() != *only)) continue;
    evicted = connection->evict_if_idle(now) || evicted;
  }
  return evicted;
}

void HttpServer::Core::refuse_busy(tcp::socket& socket) {
  beast::error_code ignored;
  socket.non_blocking(true, ignored);
  // What the client already sent is read first: closing with unread bytes would reset the
  // connection before the client could read the answer.
  std::array<char, 4096> scratch;
  for (int i = 0; i < 16 && socket.read_some(net::buffer(scratch), ignored) > 0; ++i) {
  }
  socket.write_some(net::buffer(BUSY_ANSWER.data(), BUSY_ANSWER.size()), ignored);
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  socket.close(ignored);
}

// While accepting is paused, connections may turn idle: look again every grace period.
void HttpServer::Core::retry_eviction() {
  eviction_timer.expires_after(IDLE_GRACE);
  eviction_timer.async_wait([self = shared_from_this()](beast::error_code error) {
    if (error || !self->paused) return;
    if (!self->evict_idle()) self->retry_eviction();
  });
}

void HttpServer::Core::session_ended(const net::ip::address& address) {
  // A session can end on the handling thread; the count belongs to the I/O thread.
  net::post(io, [self = shared_from_this(), address] {
    if (auto it = self->per_address.find(address); it != self->per_address.end()) {
      if (--it->second == 0) self->per_address.erase(it);
    }
    --self->open_connections;
    if (self->paused && self->open_connections < self->limits.max_connections) {
      self->paused = false;
      self->accept();
    }
  });
}

HttpServer::HttpServer(int listening_fd, RequestQueue& queue, ServerLimits limits,
                       QuickAnswerer quick)
    : core_(std::make_shared<Core>(listening_fd, queue, limits, std::move(quick))) {
  core_->accept();
  core_->thread = std::thread([core = core_.get()] {
    while (!core->io.stopped()) {
      try {
        core->io.run();
      } catch (const std::exception&) {
        // One connection's failure (out of memory, say) must not stop all the others.
      }
    }
  });
}

HttpServer::~HttpServer() {
  core_->io.stop();
  if (core_->thread.joinable()) core_->thread.join();
}

SharedAnswer prepare_answer(HttpResponse response) {
  auto prepared = std::make_shared<PreparedAnswer>();
  prepared->response = response;
  std::ostringstream out;
  out << to_beast_response(std::move(response), 11, true, false);
  prepared->keep_alive_bytes = std::move(out).str();
  return prepared;
}

// ---- Without a socket ----

std::string answer_raw_request(std::string_view bytes, const RequestHandler& handler,
                               const ServerLimits& limits) {
  http::request_parser<http::string_body> parser;
  configure(parser, limits);
  parser.eager(true);
  beast::error_code error;
  std::string_view rest = bytes;
  while (!parser.is_done()) {
    const std::size_t used = parser.put(net::buffer(rest.data(), rest.size()), error);
    rest.remove_prefix(used);
    if (error == http::error::need_more) {
      // The parser takes a head only whole: nothing used means the bytes end too early.
      if (rest.empty() || used == 0) return {};
      error = {};
      continue;
    }
    if (error) break;
    if (parser.is_header_done() && body_too_large(parser, limits)) {
      error = http::error::body_limit;
      break;
    }
    if (used == 0 && !parser.is_done()) return {};
  }

  std::optional<HttpResponse> answer;
  unsigned version = 11;
  bool keep_alive = false;
  bool head_only = false;
  if (error) {
    answer = refusal_for(error);
    if (!answer) return {};
  } else {
    BeastRequest request = parser.release();
    version = request.version();
    keep_alive = request.keep_alive();
    head_only = request.method() == http::verb::head;
    answer = answer_safely(handler, to_http_request(std::move(request)));
  }
  BeastResponse response = to_beast_response(std::move(*answer), version, keep_alive, head_only);
  std::ostringstream out;
  out << response;
  return out.str();
}

}  // namespace zanli::runner

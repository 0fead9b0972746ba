/*
 * Answers each HTTP request with the same fixed JSON body through Boost.Beast, in asynchronous
 * callbacks run by a few loop threads. The accept loop starts a Session on each accepted socket
 * and waits for the next one; the session then alternates between reading and answering until an
 * error or the end of keep-alive. Pending callbacks own their session, while sessions refer to the
 * server's body without copying it, so that string must outlive them.
 */
#include "BareBeastServer.h"

#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <pthread.h>
#include <sched.h>

#include <memory>

namespace quorvel::bench {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const std::string& body) : stream_(std::move(socket)), body_(body) {}

  void read() {
    request_ = {};
    http::async_read(stream_, buffer_, request_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->answer(ec); });
  }

 private:
  void answer(beast::error_code ec) {
    if (ec) return close();
    auto response = std::make_shared<http::response<http::string_body>>(http::status::ok, request_.version());
    response->set(http::field::content_type, "application/json; charset=utf-8");
    response->keep_alive(request_.keep_alive());
    response->body() = body_;
    response->prepare_payload();
    // The write only refers to the response, so the callback holds it, along with the session,
    // until the write ends.
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response](beast::error_code written, std::size_t) {
                        if (written || !response->keep_alive()) return self->close();
                        self->read();
                      });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  beast::tcp_stream stream_;
  const std::string& body_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
};

}  // namespace

BareBeastServer::BareBeastServer(std::string body, int threads, const std::vector<int>& cores)
    : body_(std::move(body)), io_(threads), acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
  port_ = acceptor_.local_endpoint().port();
  // Queued before the threads start, because io_.run() returns as soon as it has no work.
  accept();
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const int core : cores) CPU_SET(core, &set);
  for (int i = 0; i < threads; ++i) {
    threads_.emplace_back([this] { io_.run(); });
    if (!cores.empty()) pthread_setaffinity_np(threads_.back().native_handle(), sizeof(set), &set);
  }
}

BareBeastServer::~BareBeastServer() {
  // Without this, join() would wait on the accept that is still pending.
  io_.stop();
  for (auto& thread : threads_) thread.join();
}

void BareBeastServer::accept() {
  // A strand per socket keeps one session's callbacks from running on two threads at once.
  acceptor_.async_accept(asio::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
    if (!ec) std::make_shared<Session>(std::move(socket), body_)->read();
    if (ec != asio::error::operation_aborted) accept();
  });
}

}  // namespace quorvel::bench

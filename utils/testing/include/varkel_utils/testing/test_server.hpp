#pragma once
// A small HTTP/1.1 server on the loopback interface, run on its own thread by the test
// that owns it. Every request gets its own connection ("Connection: close"); the routes
// say what each path answers, including the broken answers a fetch must survive.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace varkel_utils::net::testing {

struct Reply {
  enum class Kind {
    Complete,      // status, headers, body
    Drop,          // the connection closed without a byte of answer
    Partial,       // a head announcing the body, then half of it
    HugeLength,    // a head announcing `length` bytes, then the connection closed
    Flood,         // a 200 head without a length, then bytes until the client leaves
  };
  Kind kind = Kind::Complete;
  int status = 200;
  std::string body{};
  std::vector<std::pair<std::string, std::string>> headers{};
  std::uint64_t length = 0;
};

// A request as it arrived: its path (query included) and its header lines.
struct Seen {
  std::string target;
  std::vector<std::string> headers;
};

class TestServer {
 public:
  // `route` answers each request by its target (path and query).
  explicit TestServer(std::function<Reply(const std::string& target)> route);
  ~TestServer();

  // "http://127.0.0.1:<port>"
  [[nodiscard]] std::string origin() const;
  [[nodiscard]] std::uint16_t port() const { return port_; }
  // Requests received so far.
  [[nodiscard]] int hits() const { return hits_.load(); }
  [[nodiscard]] std::vector<Seen> seen() const;

 private:
  void serve();
  void answer(boost::asio::ip::tcp::socket& socket);

  std::function<Reply(const std::string&)> route_;
  boost::asio::io_context context_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::atomic<int> hits_ = 0;
  std::atomic<bool> stopping_ = false;
  mutable std::mutex mutex_;
  std::vector<Seen> seen_;
  std::thread thread_;
};

}  // namespace varkel_utils::net::testing

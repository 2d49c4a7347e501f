#include <varkel_utils/testing/test_server.hpp>

#include <algorithm>
#include <istream>

#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

namespace varkel_utils::net::testing {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

std::string head(int status, const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string text = fmt::format("HTTP/1.1 {} Status\r\nConnection: close\r\n", status);
  for (const auto& [name, value] : headers) text += fmt::format("{}: {}\r\n", name, value);
  return text + "\r\n";
}

}  // namespace

TestServer::TestServer(std::function<Reply(const std::string&)> route)
    : route_(std::move(route)), acceptor_(context_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
  port_ = acceptor_.local_endpoint().port();
  thread_ = std::thread([this] { serve(); });
}

TestServer::~TestServer() {
  stopping_ = true;
  // Wakes the blocking accept.
  boost::system::error_code ignored;
  tcp::socket poke(context_);
  poke.connect(acceptor_.local_endpoint(), ignored);
  thread_.join();
}

std::string TestServer::origin() const { return fmt::format("http://127.0.0.1:{}", port_); }

std::vector<Seen> TestServer::seen() const {
  const std::lock_guard lock(mutex_);
  return seen_;
}

void TestServer::serve() {
  for (;;) {
    tcp::socket socket(context_);
    boost::system::error_code error;
    acceptor_.accept(socket, error);
    if (stopping_) return;
    if (!error) answer(socket);
  }
}

void TestServer::answer(tcp::socket& socket) {
  boost::system::error_code error;
  asio::streambuf buffer;
  asio::read_until(socket, buffer, "\r\n\r\n", error);
  if (error) return;
  std::istream in(&buffer);
  Seen request;
  std::string line;
  std::getline(in, line);
  const std::size_t first = line.find(' ');
  request.target = line.substr(first + 1, line.find(' ', first + 1) - first - 1);
  while (std::getline(in, line) && line != "\r") request.headers.push_back(line.substr(0, line.size() - 1));
  {
    const std::lock_guard lock(mutex_);
    seen_.push_back(request);
  }
  ++hits_;

  Reply reply = route_(request.target);
  switch (reply.kind) {
    case Reply::Kind::Complete:
      reply.headers.emplace_back("Content-Length", std::to_string(reply.body.size()));
      asio::write(socket, asio::buffer(head(reply.status, reply.headers) + reply.body), error);
      break;
    case Reply::Kind::Drop:
      break;
    case Reply::Kind::Partial:
      reply.headers.emplace_back("Content-Length", std::to_string(reply.body.size()));
      asio::write(socket, asio::buffer(head(reply.status, reply.headers) + reply.body.substr(0, reply.body.size() / 2)),
                  error);
      break;
    case Reply::Kind::HugeLength:
      reply.headers.emplace_back("Content-Length", std::to_string(reply.length));
      asio::write(socket, asio::buffer(head(reply.status, reply.headers)), error);
      break;
    case Reply::Kind::Flood: {
      asio::write(socket, asio::buffer(head(200, reply.headers)), error);
      const std::string block(1 << 20, 'x');
      while (!error) asio::write(socket, asio::buffer(block), error);
      break;
    }
  }
  socket.shutdown(tcp::socket::shutdown_both, error);
}

}  // namespace varkel_utils::net::testing

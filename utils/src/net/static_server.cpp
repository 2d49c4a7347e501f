/*
 * Serves the files of one folder over HTTP on the loopback interface, one connection at a time.
 * start() checks the folder, and the constructor then listens and runs serve() on a thread of its
 * own. For a connection, answer() reads one request head, has file_for() turn the target into a
 * real path under the root, sends one reply and closes. The destructor sets stopping_, wakes the
 * waiting accept and joins the thread.
 */
#include <varkel_utils/net/static_server.hpp>

#include <algorithm>
#include <istream>

#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include <varkel_base/file.hpp>

namespace varkel_utils::net::static_server {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// A request head larger than this is not a request of ours.
constexpr std::size_t kMaxHeadBytes = 16 * 1024;
// 256 MiB, the limit given to read_all(), because a file is held in memory whole while it is sent.
constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;

// Decodes once only: "%2F" becomes 2 * 16 + 15 = 47, a slash, while "%2541" becomes "%41" and
// stays so. The result may hold slashes or NULs, so callers have to check it after decoding, not
// before.
std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // A "%" needs two more characters, so fewer than 3 left means the sequence is cut short.
    if (text.size() - i < 3) return std::nullopt;
    unsigned value = 0;
    for (std::size_t k = 1; k <= 2; ++k) {
      const char c = text[i + k];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    out.push_back(static_cast<char>(value));
    i += 2;
  }
  return out;
}

std::string_view content_type(const std::filesystem::path& file) {
  const std::string extension = file.extension().string();
  if (extension == ".json") return "application/json";
  if (extension == ".js") return "text/javascript; charset=utf-8";
  if (extension == ".png") return "image/png";
  return "application/octet-stream";
}

std::string head(int status, std::string_view reason, std::string_view type, std::size_t length) {
  return fmt::format("HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n", status,
                     reason, type, length);
}

}  // namespace

std::string message(const ServerError& error) {
  switch (error.kind) {
    case ServerError::Kind::NoFolder: return fmt::format("Asset root is not a folder: {}", error.detail);
    case ServerError::Kind::Listen: return fmt::format("Cannot listen on the loopback interface: {}", error.detail);
  }
  return "Static server error";
}

// Returns the canonical path of the file for a request target, or nothing if the target is
// malformed, does not exist or leads out of the root. It does not test that the path is a regular
// file.
std::optional<std::filesystem::path> file_for(const std::filesystem::path& root, std::string_view target) {
  target = target.substr(0, target.find_first_of("?#"));
  if (!target.starts_with('/')) return std::nullopt;
  const auto path = percent_decoded(target.substr(1));
  if (!path || path->find('\0') != std::string::npos || path->find('\\') != std::string::npos) return std::nullopt;
  std::filesystem::path file = root;
  std::string_view rest = *path;
  while (true) {
    const auto slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    // The path is already decoded, so "%2e%2e" is caught here just like "..". Refusing empty
    // segments also turns down "/", doubled slashes and a trailing slash.
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    file /= std::string(segment);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  // A link inside the root may not lead out of it.
  std::error_code error;
  // Fails for a file that does not exist and leaves `real` empty. The next call resets `error`, so
  // that case is caught by the comparison below, where an empty path cannot begin with the root.
  const auto real = std::filesystem::canonical(file, error);
  const auto real_root = std::filesystem::canonical(root, error);
  if (error) return std::nullopt;
  // Compares whole path elements, not characters: with the root /srv/a, /srv/a/x passes and
  // /srv/ab/x does not.
  const auto [root_end, ignored] = std::mismatch(real_root.begin(), real_root.end(), real.begin(), real.end());
  if (root_end != real_root.end()) return std::nullopt;
  return real;
}

std::expected<std::unique_ptr<StaticServer>, ServerError> StaticServer::start(std::filesystem::path root) {
  std::error_code error;
  if (!std::filesystem::is_directory(root, error)) {
    return std::unexpected(ServerError{ServerError::Kind::NoFolder, root.string()});
  }
  // The constructor opens the acceptor, which throws when it cannot listen; the exception becomes
  // an error value here.
  try {
    return std::unique_ptr<StaticServer>(new StaticServer(std::move(root)));
  } catch (const boost::system::system_error& failure) {
    return std::unexpected(ServerError{ServerError::Kind::Listen, failure.code().message()});
  }
}

StaticServer::StaticServer(std::filesystem::path root)
    : root_(std::move(root)), acceptor_(context_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
  // Port 0 lets the system choose a free port, so the real one has to be read back.
  port_ = acceptor_.local_endpoint().port();
  // Started last, when the acceptor and the port that the thread and its users rely on are ready.
  thread_ = std::thread([this] { serve(); });
}

StaticServer::~StaticServer() {
  // Set before the connection is made: the other way round, serve() could take the connection,
  // still see false and wait in accept again.
  stopping_ = true;
  // The accept that waits is ended by a connection of our own.
  boost::system::error_code ignored;
  tcp::socket poke(context_);
  poke.connect(acceptor_.local_endpoint(), ignored);
  thread_.join();
}

std::string StaticServer::origin() const { return fmt::format("http://127.0.0.1:{}", port_); }

void StaticServer::serve() {
  while (!stopping_) {
    tcp::socket socket(context_);
    boost::system::error_code error;
    acceptor_.accept(socket, error);
    // Tested again after the wait, since the connection just taken may be the destructor's own.
    if (stopping_) return;
    if (!error) answer(socket);
  }
}

void StaticServer::answer(tcp::socket& socket) const {
  boost::system::error_code error;
  asio::streambuf buffer(kMaxHeadBytes);
  // Also fails when the buffer is full before the blank line is found; the connection is then
  // closed without a reply.
  asio::read_until(socket, buffer, "\r\n\r\n", error);
  if (error) return;
  std::istream in(&buffer);
  std::string method, target;
  in >> method >> target;
  std::string reply;
  if (method != "GET") {
    reply = head(405, "Method Not Allowed", "text/plain", 0);
  } else if (const auto file = file_for(root_, target)) {
    auto bytes = varkel_base::file::read_all(*file, kMaxFileBytes);
    if (bytes) {
      reply = head(200, "OK", content_type(*file), bytes->size());
      reply.append(bytes->begin(), bytes->end());
    }
  }
  // Still empty if file_for() refused the target or the file could not be read, and both look the
  // same to the client. An empty file does not end up here, as its reply already holds a head.
  if (reply.empty()) reply = head(404, "Not Found", "text/plain", 0);
  asio::write(socket, asio::buffer(reply), error);
  socket.shutdown(tcp::socket::shutdown_both, error);
}

}  // namespace varkel_utils::net::static_server

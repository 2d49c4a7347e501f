#pragma once
// A static-file server over one folder on the loopback interface, on a thread of its own:
// the asset root that tests and offline renders take the service's asset files from. GET
// only; a request never reaches outside the folder.
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace varkel_utils::net::static_server {

struct ServerError {
  enum class Kind : std::uint8_t { NoFolder, Listen };
  Kind kind = Kind::NoFolder;
  std::string detail;
  friend bool operator==(const ServerError&, const ServerError&) = default;
};

// "Asset root is not a folder: {}", "Cannot listen on the loopback interface: {}".
[[nodiscard]] std::string message(const ServerError& error);

// The file a request target names under the root: the path percent-decoded, the query
// dropped; none for a target with an empty, "." or ".." segment, a NUL or a backslash, or
// one whose file (links followed) lies outside the root.
[[nodiscard]] std::optional<std::filesystem::path> file_for(const std::filesystem::path& root,
                                                            std::string_view target);

class StaticServer {
 public:
  [[nodiscard]] static std::expected<std::unique_ptr<StaticServer>, ServerError> start(std::filesystem::path root);
  ~StaticServer();
  StaticServer(const StaticServer&) = delete;
  StaticServer& operator=(const StaticServer&) = delete;

  // "http://127.0.0.1:<port>"
  [[nodiscard]] std::string origin() const;

 private:
  explicit StaticServer(std::filesystem::path root);
  void serve();
  void answer(boost::asio::ip::tcp::socket& socket) const;

  std::filesystem::path root_;
  boost::asio::io_context context_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
};

}  // namespace varkel_utils::net::static_server

#include <varkel_utils/net/static_server.hpp>

#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <varkel_base/file.hpp>
#include <varkel_utils/net/fetch.hpp>
#include <varkel_utils/testing/served_assets.hpp>

namespace varkel_utils::net::static_server {
namespace {

namespace fs = std::filesystem;

class StaticFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root / "assets" / "fonts");
    fs::create_directories(outside);
    write(root / "assets" / "fonts" / "fonts.json", "{}");
    write(outside / "secret", "no");
    fs::create_symlink(outside / "secret", root / "assets" / "link");
  }
  void TearDown() override {
    fs::remove_all(root);
    fs::remove_all(outside);
  }
  static void write(const fs::path& path, std::string_view text) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    ASSERT_TRUE(varkel_base::file::write_atomically(path, bytes, fs::perms::owner_read | fs::perms::owner_write));
  }
  fs::path root = fs::temp_directory_path() / fmt::format("varkel_static_{}", getpid());
  fs::path outside = fs::temp_directory_path() / fmt::format("varkel_static_out_{}", getpid());
};

TEST_F(StaticFiles, RequestTargetsStayInsideTheRoot) {
  const fs::path fonts = fs::canonical(root / "assets" / "fonts" / "fonts.json");
  EXPECT_EQ(file_for(root, "/assets/fonts/fonts.json"), fonts);
  EXPECT_EQ(file_for(root, "/assets/fonts/fonts%2Ejson?v=1"), fonts);
  for (const char* target : {"/assets/../assets/fonts/fonts.json", "/assets/%2e%2e/assets/fonts/fonts.json",
                             "/assets//fonts/fonts.json", "/assets/./fonts/fonts.json", "assets/fonts/fonts.json",
                             "/assets/link", "/assets/fonts/nothing", "/assets/fonts%5cfonts.json", "/%00", "/%4"}) {
    EXPECT_EQ(file_for(root, target), std::nullopt) << target;
  }
}

TEST_F(StaticFiles, ServesGetAndRefusesOtherMethods) {
  varkel_utils::testing::ServedAssets served(root);
  auto found = varkel_utils::testing::run_task(fetch::fetch_bytes_uncached("/assets/fonts/fonts.json"));
  ASSERT_TRUE(found) << fetch::message(found.error());
  EXPECT_EQ(std::string(found->begin(), found->end()), "{}");
  auto missing = varkel_utils::testing::run_task(fetch::fetch_bytes_uncached("/assets/link"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, fetch::FetchError::Kind::Http);

  boost::asio::io_context context;
  boost::asio::ip::tcp::socket socket(context);
  const auto port = static_cast<std::uint16_t>(std::stoi(served.origin().substr(served.origin().rfind(':') + 1)));
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  boost::asio::write(socket, boost::asio::buffer(std::string("POST /assets/fonts/fonts.json HTTP/1.1\r\n\r\n")));
  std::string answer;
  boost::system::error_code ended;
  boost::asio::read(socket, boost::asio::dynamic_buffer(answer), ended);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 405")) << answer;
}

TEST(StaticServer, RootMustBeAFolder) {
  auto server = StaticServer::start("/nonexistent/varkel");
  ASSERT_FALSE(server);
  EXPECT_EQ(message(server.error()), "Asset root is not a folder: /nonexistent/varkel");
}

}  // namespace
}  // namespace varkel_utils::net::static_server

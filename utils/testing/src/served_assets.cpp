#include <varkel_utils/testing/served_assets.hpp>

#include <unistd.h>

#include <atomic>

#include <fmt/format.h>

#include <varkel_utils/net/asset_cache.hpp>

namespace varkel_utils::testing {

ServedAssets::ServedAssets(const std::filesystem::path& root) {
  auto server = net::static_server::StaticServer::start(root);
  if (!server) throw std::runtime_error(net::static_server::message(server.error()));
  server_ = std::move(*server);
  static std::atomic<int> serial = 0;
  cache_ = std::filesystem::temp_directory_path() / fmt::format("varkel_assets_{}_{}", getpid(), serial++);
  std::filesystem::remove_all(cache_);
  net::asset_cache::set_asset_base(server_->origin());
  net::asset_cache::set_cache_dir(cache_);
}

ServedAssets::~ServedAssets() {
  net::asset_cache::set_cache_dir(std::nullopt);
  net::asset_cache::set_asset_base("");
  std::error_code ignored;
  std::filesystem::remove_all(cache_, ignored);
}

}  // namespace varkel_utils::testing

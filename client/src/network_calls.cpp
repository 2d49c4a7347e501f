/*
 * Carries out one user request per call: build a client from the address and token, await the
 * operation, and for exports and downloads write the bytes to disk. The calls share no state, and
 * those that need a client make their own. Arguments are taken by value, so that the coroutine's
 * frame owns them across each suspension, where a reference could outlive the caller's data.
 * Failures go back inside the Outcome, except in the thumbnail and avatar calls, which turn them
 * into an empty result.
 */
#include <varkel_client/network_calls.hpp>

#include <fmt/format.h>

#include <varkel_client/sharing.hpp>
#include <varkel_utils/net/asset_cache.hpp>
#include <varkel_utils/net/fetch.hpp>

namespace varkel_client::network {

boost::asio::awaitable<Outcome<account::ColorPreferences>> fetch_prefs(std::string api_base,
                                                                      std::optional<std::string> token) {
  auto client = BoardClient::create(api_base, std::move(token));
  if (!client) co_return std::unexpected(client.error());
  co_return co_await account::get_color_preferences(*client);
}

boost::asio::awaitable<Outcome<std::string>> create_project(std::string api_base, std::optional<std::string> token,
                                                           std::string name) {
  auto client = BoardClient::create(api_base, std::move(token));
  if (!client) co_return std::unexpected(client.error());
  co_return co_await account::create_project(*client, std::move(name));
}

// The caller can get three results: the saved preferences, an empty optional when the typed text
// is no color, or the error of the request that failed. The recent colors are sent back as loaded;
// only the custom list changes.
boost::asio::awaitable<Outcome<std::optional<account::ColorPreferences>>> remember_custom_color(
    std::string api_base, std::optional<std::string> token, std::optional<account::ColorPreferences> loaded,
    std::string typed) {
  const auto color = account::normalize_hex(typed);
  // Tested before the client is made, so text that does not normalize costs no request and counts
  // as a success with nothing saved.
  if (!color) co_return std::nullopt;
  auto client = BoardClient::create(api_base, std::move(token));
  if (!client) co_return std::unexpected(client.error());
  // A save sends both lists together. Without loaded preferences they must be fetched first, or
  // empty lists would be sent in place of the user's own.
  if (!loaded) {
    auto fetched = co_await account::get_color_preferences(*client);
    if (!fetched) co_return std::unexpected(fetched.error());
    loaded = std::move(*fetched);
  }
  account::ColorPreferences prefs{loaded->recent, account::with_custom_color(loaded->custom, *color)};
  auto saved = co_await account::save_color_preferences(*client, prefs);
  if (!saved) co_return std::unexpected(saved.error());
  // These are the very preferences that were sent, so the caller can pass them as loaded next time
  // and skip the fetch.
  co_return std::optional(std::move(prefs));
}

boost::asio::awaitable<Outcome<std::string>> export_image_and_write(std::string api_base, std::optional<std::string> token,
                                                                   std::string board_id, exports::ImageFormat format,
                                                                   std::optional<std::uint32_t> max_px,
                                                                   std::filesystem::path destination) {
  auto client = BoardClient::create(api_base, std::move(token));
  if (!client) {
    // The kind stays as it was and only the text gains a prefix, so a caller that branches on the
    // kind is not affected while the message names the failed step.
    co_return std::unexpected(ClientError{client.error().kind, fmt::format("client init failed: {}", client.error().text)});
  }
  auto bytes = co_await exports::export_board_image(*client, std::move(board_id), format, max_px);
  if (!bytes) {
    ClientError error = std::move(bytes.error());
    error.text = fmt::format("export failed: {}", error.text);
    co_return std::unexpected(std::move(error));
  }
  // An error from the write goes back unchanged, without a prefix. On success the caller gets the
  // destination path as text.
  if (auto written = exports::write_file(destination, *bytes); !written) co_return std::unexpected(written.error());
  co_return destination.string();
}

boost::asio::awaitable<Outcome<void>> export_backup_and_write(std::string api_base, std::optional<std::string> token,
                                                             std::string board_id, std::filesystem::path destination) {
  auto client = BoardClient::create(api_base, std::move(token));
  if (!client) co_return std::unexpected(client.error());
  auto bytes = co_await exports::export_board(*client, std::move(board_id));
  if (!bytes) co_return std::unexpected(bytes.error());
  co_return exports::write_file(destination, *bytes);
}

boost::asio::awaitable<Outcome<void>> fetch_and_write(std::string api_base, std::optional<std::string> token,
                                                     std::string board_id, std::string object_key, std::string stored_url,
                                                     std::filesystem::path destination) {
  // With no object key a client is not needed, and the blank ClientError is mere filler that is
  // not read below. A client that could not be built does not end the call either: both cases
  // reach the resolver as a null pointer.
  auto client = object_key.empty() ? Outcome<BoardClient>(std::unexpected(ClientError{}))
                                   : BoardClient::create(api_base, std::move(token));
  const std::string address = co_await exports::resolve_media_address(client ? &*client : nullptr, std::move(board_id),
                                                                      std::move(object_key), std::move(stored_url));
  // Stops here with an input error, so that no fetch is tried on an empty address.
  if (address.empty()) co_return std::unexpected(ClientError{ClientError::Kind::Input, "download: nothing to fetch"});
  auto bytes = co_await varkel_utils::net::fetch::fetch_bytes(address);
  if (!bytes) {
    co_return std::unexpected(ClientError{ClientError::Kind::Transport,
                                          fmt::format("download fetch failed: {}", varkel_utils::net::fetch::message(bytes.error()))});
  }
  co_return exports::write_file(destination, *bytes);
}

boost::asio::awaitable<Outcome<void>> submit_support_report(std::string api_base, std::optional<std::string> token,
                                                           exports::SupportReport report) {
  auto client = BoardClient::create(api_base, std::move(token));
  if (!client) co_return std::unexpected(client.error());
  co_return co_await exports::submit_support_report(*client, std::move(report));
}

// A failed fetch gives empty bytes, which the caller cannot tell from an empty body.
boost::asio::awaitable<request::Bytes> fetch_thumb(std::string url) {
  auto bytes = co_await varkel_utils::net::fetch::fetch_bytes_uncached(varkel_utils::net::asset_cache::resolve_asset_url(url));
  if (!bytes) co_return request::Bytes{};
  co_return std::move(*bytes);
}

// An empty map can mean a client that was not built, a member list that failed to load, or members
// without avatars; the caller sees no difference.
boost::asio::awaitable<std::map<std::string, std::string>> fetch_board_member_avatars(std::string api_base,
                                                                                     std::optional<std::string> token,
                                                                                     std::string board_id) {
  auto client = BoardClient::create(api_base, std::move(token));
  if (!client) co_return std::map<std::string, std::string>{};
  const auto members = co_await sharing::list_board_members(*client, std::move(board_id));
  if (!members) co_return std::map<std::string, std::string>{};
  co_return sharing::member_avatars(*members);
}

}  // namespace varkel_client::network

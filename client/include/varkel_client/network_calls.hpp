#pragma once
// The one-shot tasks of the account, export and download calls: each takes owned inputs,
// builds its own client and yields the payload of its one message.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <varkel_client/account.hpp>
#include <varkel_client/exports.hpp>

namespace varkel_client::network {

// The lists as the service holds them; a failure is reported so that nothing is saved over
// lists that were never read.
[[nodiscard]] boost::asio::awaitable<Outcome<account::ColorPreferences>> fetch_prefs(std::string api_base,
                                                                                    std::optional<std::string> token);

// POST /projects with the name; the new project's id. A client that cannot be made fails with
// its own text before anything is sent.
[[nodiscard]] boost::asio::awaitable<Outcome<std::string>> create_project(std::string api_base,
                                                                         std::optional<std::string> token,
                                                                         std::string name);

// The typed colour remembered first in the custom list and both lists saved. `loaded` are the
// lists of the last successful load; without them the lists are loaded first, and a failed
// load saves nothing. None (and nothing sent) when the text is no six-digit colour.
[[nodiscard]] boost::asio::awaitable<Outcome<std::optional<account::ColorPreferences>>> remember_custom_color(
    std::string api_base, std::optional<std::string> token, std::optional<account::ColorPreferences> loaded,
    std::string typed);

// The picture written to the destination; the path written as text.
[[nodiscard]] boost::asio::awaitable<Outcome<std::string>> export_image_and_write(
    std::string api_base, std::optional<std::string> token, std::string board_id, exports::ImageFormat format,
    std::optional<std::uint32_t> max_px, std::filesystem::path destination);

// The backup written to the destination.
[[nodiscard]] boost::asio::awaitable<Outcome<void>> export_backup_and_write(std::string api_base,
                                                                           std::optional<std::string> token,
                                                                           std::string board_id,
                                                                           std::filesystem::path destination);

// The stored file fetched and written; "download fetch failed: ..." or "write failed: ...".
// Nothing to fetch (no key, no stored URL) fails with "download: nothing to fetch".
[[nodiscard]] boost::asio::awaitable<Outcome<void>> fetch_and_write(std::string api_base, std::optional<std::string> token,
                                                                   std::string board_id, std::string object_key,
                                                                   std::string stored_url,
                                                                   std::filesystem::path destination);

[[nodiscard]] boost::asio::awaitable<Outcome<void>> submit_support_report(std::string api_base,
                                                                         std::optional<std::string> token,
                                                                         exports::SupportReport report);

// A picture by address (a board's preview, an avatar): resolved against the asset base and
// fetched uncached without a token; empty bytes for any failure. Runs on a local task set.
[[nodiscard]] boost::asio::awaitable<request::Bytes> fetch_thumb(std::string url);

// User id to picture address of the board's members; empty when the list fails.
[[nodiscard]] boost::asio::awaitable<std::map<std::string, std::string>> fetch_board_member_avatars(
    std::string api_base, std::optional<std::string> token, std::string board_id);

}  // namespace varkel_client::network

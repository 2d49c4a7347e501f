#pragma once
// Support reports, board exports and backups, and the files of media elements. Every file
// written here is written whole beside its destination and renamed over it, so a failed
// write leaves the user's earlier file as it was.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_client/board_client.hpp>

namespace varkel_client::exports {

// A report as the application hands it over: the three texts already trimmed.
struct SupportReport {
  std::string what_did_you_do;
  std::string expected;
  std::string actual;
  bool include_board_link = false;
  std::optional<std::string> board_url;
  std::string context_json;
  std::vector<std::filesystem::path> attachments;
};
inline constexpr std::size_t kMaxAttachments = 5;

// What the technical context is built from.
struct ContextInputs {
  std::string api_base;
  std::optional<std::string> board_id;
  std::optional<std::string> board_title;
  std::optional<std::string> user_id;
  std::optional<std::string> email;
  std::optional<std::string> display_name;
  std::int64_t zoom = 100;
  std::int64_t collected_at_unix = 0;
};
// The context as compact JSON, the keys of every object in byte order.
[[nodiscard]] std::string support_context(const ContextInputs& inputs);

// "<asset base without trailing />/board/<id>".
[[nodiscard]] std::string board_address(std::string_view asset_base, std::string_view board_id);

// The first kMaxAttachments paths are read; an unreadable one is logged and left out.
[[nodiscard]] boost::asio::awaitable<Outcome<void>> submit_support_report(BoardClient& client, SupportReport report);

// The export formats and their file extensions; a size limit only for the raster ones.
enum class ImageFormat : std::uint8_t { Png, Jpeg, Svg, Pdf };
[[nodiscard]] std::optional<ImageFormat> parse_format(std::string_view name);
[[nodiscard]] std::string_view format_name(ImageFormat format);
[[nodiscard]] std::string_view format_extension(ImageFormat format);

[[nodiscard]] boost::asio::awaitable<Outcome<request::Bytes>> export_board_image(BoardClient& client, std::string board_id,
                                                                                ImageFormat format,
                                                                                std::optional<std::uint32_t> max_px);
// The board's backup, in the form the board import takes back.
[[nodiscard]] boost::asio::awaitable<Outcome<request::Bytes>> export_board(BoardClient& client, std::string board_id);

// Written to a temporary beside the path and renamed over it: "write failed: ...".
[[nodiscard]] Outcome<void> write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The address of a stored file: the presigned one for a key, else the stored URL (also when
// the presign fails).
[[nodiscard]] boost::asio::awaitable<std::string> resolve_media_address(BoardClient* client, std::string board_id,
                                                                        std::string object_key, std::string stored_url);

// The key to download for an element: a PDF's source document when it has one.
[[nodiscard]] std::string download_key(std::string_view kind, std::string_view object_key,
                                       std::string_view source_object_key);

}  // namespace varkel_client::exports

/*
 * Sends support reports, fetches board exports and writes their bytes to disk, with small helpers
 * for names and addresses. A report is first turned into a multipart form held in memory, then
 * sent and judged by its HTTP status. Image exports take their format names from one function,
 * which also serves parsing and file extensions, so the three agree. Failures come back as
 * ClientError, except in resolving a media address, which falls back to the stored URL.
 */
#include <varkel_client/exports.hpp>

#include <algorithm>

#include <fmt/format.h>

#include <varkel_base/file.hpp>
#include <varkel_base/log.hpp>
#include <varkel_base/utf8.hpp>
#include <varkel_client/board_data.hpp>

#include "labelled_call.hpp"

namespace varkel_client::exports {

namespace {

// Returns a view into the caller's text, so it is valid for as long as that text is. Text made up
// of blanks alone comes back empty.
std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Keeps an absent value visible as null, so the key is present in the JSON either way.
Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// Copies the text into a buffer owned by the part, so the form does not depend on the report or on
// a temporary view.
std::shared_ptr<const request::Bytes> bytes_of(std::string_view text) {
  return std::make_shared<const request::Bytes>(text.begin(), text.end());
}

// The form, built outside the coroutine (GCC 12 misreads a frame that builds it).
request::Request report_form(std::string url, const SupportReport& report) {
  std::vector<request::Part> parts;
  const auto text = [&](std::string name, std::string_view value) { parts.push_back({std::move(name), bytes_of(value)}); };
  text("source", "desktop");
  text("what_did_you_do", report.what_did_you_do);
  text("expected", report.expected);
  text("actual", report.actual);
  text("include_board_link", report.include_board_link ? "true" : "false");
  text("context_json", report.context_json);
  // The link needs both the user's consent flag and a URL that is not blank. A board_url of two
  // spaces is trimmed to nothing and the field is left out.
  if (report.include_board_link && report.board_url) {
    if (const std::string_view url = trimmed(*report.board_url); !url.empty()) text("board_url", url);
  }
  // Attachments past the limit are left out without an error. The limit counts positions in the
  // list, so a file skipped below still uses up its place.
  const auto count = std::min(report.attachments.size(), kMaxAttachments);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& path = report.attachments[i];
    const std::string name = path.filename().string();
    // A path ending in a slash has no file name, and a name that is not UTF-8 could not be sent as
    // text. Such entries are skipped.
    if (name.empty() || !varkel_base::utf8::is_valid(name)) continue;
    auto bytes = varkel_base::file::read_all(path);
    // An unreadable file costs the report that one attachment, not the whole submission.
    if (!bytes) {
      varkel_base::log::logger("varkel::network")->warn("support attachment read failed: {}", message(bytes.error()));
      continue;
    }
    // Every file uses the same field name, so the service receives them as a repeated field told
    // apart by file name.
    parts.push_back({"attachments", std::make_shared<const request::Bytes>(std::move(*bytes)), name});
  }
  request::Request post = bare_request("POST", std::move(url));
  post.body = std::move(parts);
  return post;
}

}  // namespace

// Builds the diagnostic context as JSON text. A collection time before the epoch is raised to 0,
// so -5 is written as 0.
std::string support_context(const ContextInputs& in) {
  Json context = {
      {"source", "desktop"},
      {"collectedAtUnix", std::max<std::int64_t>(in.collected_at_unix, 0)},
      {"app", {{"name", "Varkel"}, {"version", "0.1.13"}}},
      {"runtime",
       {{"boardId", text_or_null(in.board_id)},
        {"boardTitle", text_or_null(in.board_title)},
        {"userId", text_or_null(in.user_id)},
        {"email", text_or_null(in.email)},
        {"displayName", text_or_null(in.display_name)},
        {"zoom", in.zoom}}},
      {"desktop", {{"os", "linux"}, {"arch", "x86_64"}, {"family", "unix"}}},
      {"apiBase", in.api_base},
  };
  // The JSON objects keep their keys in byte order.
  return varkel_base::json::dump(context);
}

std::string board_address(std::string_view asset_base, std::string_view board_id) {
  while (asset_base.ends_with('/')) asset_base.remove_suffix(1);
  // With trailing slashes removed, a base ending in "//" and the id "b1" end in "/board/b1", with
  // a single slash at the join.
  return fmt::format("{}/board/{}", asset_base, board_id);
}

boost::asio::awaitable<Outcome<void>> submit_support_report(BoardClient& client, SupportReport report) {
  request::Request post = report_form(client.url({"support", "reports"}), report);
  const auto response = co_await send_labelled(client, std::move(post), "support report request");
  if (!response) co_return std::unexpected(response.error());
  // The reply body is ignored on success; it is read below to explain a refusal.
  if (response->success()) co_return Outcome<void>{};
  const std::string body = body_text(*response);
  // The body is added after ": " when there is one, so an empty reply does not leave a dangling
  // colon.
  co_return std::unexpected(ClientError{ClientError::Kind::Status,
                                        fmt::format("support report failed: HTTP {}{}", request::status_text(response->status),
                                                    body.empty() ? std::string() : ": " + body),
                                        response->status});
}

// Compares with format_name, so the match is exact: "jpeg" is accepted, while "jpg" and "PNG" give
// nullopt.
std::optional<ImageFormat> parse_format(std::string_view name) {
  for (const ImageFormat format : {ImageFormat::Png, ImageFormat::Jpeg, ImageFormat::Svg, ImageFormat::Pdf}) {
    if (format_name(format) == name) return format;
  }
  return std::nullopt;
}

std::string_view format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png:
      return "png";
    case ImageFormat::Jpeg:
      return "jpeg";
    case ImageFormat::Svg:
      return "svg";
    // Leaves the switch for the final return, which gives the function a result on every path.
    case ImageFormat::Pdf:
      break;
  }
  return "pdf";
}

// Differs from the name for JPEG alone: the query says "jpeg", the file ends in "jpg".
std::string_view format_extension(ImageFormat format) { return format == ImageFormat::Jpeg ? "jpg" : format_name(format); }

boost::asio::awaitable<Outcome<request::Bytes>> export_board_image(BoardClient& client, std::string board_id,
                                                                  ImageFormat format, std::optional<std::uint32_t> max_px) {
  std::string query = fmt::format("format={}", format_name(format));
  // A pixel limit applies to the raster formats. Jpeg with 800 gives "format=jpeg&max_px=800"; Svg
  // with 800 gives just "format=svg".
  if (max_px && (format == ImageFormat::Png || format == ImageFormat::Jpeg)) query += fmt::format("&max_px={}", *max_px);
  request::Request get{.url = client.url({"boards", board_id, "export", "image"}, query)};
  auto response = co_await send_labelled(client, std::move(get), "export request");
  if (!response) co_return std::unexpected(response.error());
  if (!response->success()) {
    co_return std::unexpected(ClientError{
        ClientError::Kind::Status,
        fmt::format("export failed: HTTP {} {}", request::status_text(response->status), body_text(*response)),
        response->status});
  }
  // The explicit move matters: body is a member of response, so without it the whole export would
  // be copied.
  co_return std::move(response->body);
}

boost::asio::awaitable<Outcome<request::Bytes>> export_board(BoardClient& client, std::string board_id) {
  request::Request get{.url = client.url({"boards", board_id, "export"})};
  const Labels labels{"export", "export"};
  auto response = co_await call_labelled(client, std::move(get), labels);
  if (!response) co_return std::unexpected(response.error());
  co_return std::move(response->body);
}

Outcome<void> write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  using std::filesystem::perms;
  // The permissions amount to mode 0644: the owner may write, everyone may read.
  const auto written = varkel_base::file::write_atomically(
      path, bytes, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
  if (!written) {
    return std::unexpected(ClientError{ClientError::Kind::Input, fmt::format("write failed: {}", written.error().message())});
  }
  return {};
}

// Returns a plain string because it has an answer for each case: an empty key, a null client or a
// failed presign all yield stored_url. The client, when given, must outlive the await.
boost::asio::awaitable<std::string> resolve_media_address(BoardClient* client, std::string board_id, std::string object_key,
                                                          std::string stored_url) {
  if (object_key.empty() || client == nullptr) co_return stored_url;
  auto presigned = co_await board_data::presign(*client, std::move(board_id), std::move(object_key));
  co_return presigned ? std::move(*presigned) : stored_url;
}

// For a PDF the source object is preferred. Kind "pdf" with keys "a" and "b" gives "b"; another
// kind, or an empty source key, gives "a".
std::string download_key(std::string_view kind, std::string_view object_key, std::string_view source_object_key) {
  return std::string(kind == "pdf" && !source_object_key.empty() ? source_object_key : object_key);
}

}  // namespace varkel_client::exports

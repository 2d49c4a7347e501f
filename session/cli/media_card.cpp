/*
 * Builds the JSON options describing an uploaded media file on a board. It merges the url and key
 * from the stored upload answer with locally probed facts, then for video adds a card size and,
 * where the probe yielded a poster, uploads that as a second file. Probe warnings and a failed
 * poster upload go to stderr.
 */
#include "media_card.hpp"

#include <iostream>
#include <memory>

#include <fmt/format.h>

#include <varkel_base/json.hpp>
#include <varkel_client/board_data.hpp>
#include <varkel_session/media_probe.hpp>

namespace varkel_session::media_card {
namespace {

using varkel_base::json::Json;
namespace probe = varkel_session::media_probe;

// A missing key or a non-string value such as null becomes an empty string, so callers cannot tell
// these cases apart.
std::string text_of(const Json& answer, const char* key) {
  const auto found = answer.find(key);
  return found != answer.end() && found->is_string() ? found->get<std::string>() : std::string();
}

void warn(const std::string& text) { std::cerr << "varkel-session: warning: " << text << '\n'; }

}  // namespace

// The by-value parameters live in the coroutine frame across the upload; client is a reference and
// must outlive the awaitable.
boost::asio::awaitable<Json> tool_options(varkel_client::BoardClient& client, std::string board_id,
                                          std::filesystem::path file, bool video, Json stored) {
  probe::MediaProbe facts = probe::probe_media(file, video);
  for (const std::string& warning : facts.warnings) warn(warning);
  Json options{{"url", text_of(stored, "url")},
               {"object_key", text_of(stored, "object_key")},
               {"filename", file.filename().string()},
               {"duration", facts.duration}};
  if (!video) co_return options;
  const probe::PictureSize card = probe::card_size(facts.size);
  options["width"] = card.width;
  options["height"] = card.height;
  if (facts.poster_png.empty()) co_return options;
  varkel_client::board_data::Upload poster{"images", "image", "poster.png", "image/png",
                                           std::make_shared<const varkel_client::request::Bytes>(
                                               std::move(facts.poster_png))};
  // Last use of board_id and poster, both moved from here.
  const auto answer = co_await varkel_client::board_data::upload_media(client, std::move(board_id), std::move(poster), {});
  // The poster is optional: on failure the options go back without either poster key.
  if (!answer) {
    warn(fmt::format("no poster: its upload failed: {}", varkel_client::message(answer.error())));
    co_return options;
  }
  options["poster_url"] = text_of(*answer, "url");
  options["poster_object_key"] = text_of(*answer, "object_key");
  co_return options;
}

}  // namespace varkel_session::media_card

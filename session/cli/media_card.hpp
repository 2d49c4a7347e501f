#pragma once
// What `upload BOARD video|audio FILE` prints: the options of the kind's tool, so that the
// file can be placed as a card. A video's duration, size and poster come from the media
// probe; its poster is uploaded as a picture of its own.
#include <filesystem>
#include <string>

#include <boost/asio/awaitable.hpp>

#include <varkel_base/json.hpp>
#include <varkel_client/board_client.hpp>

namespace varkel_session::media_card {

// {"url","object_key","poster_url","poster_object_key","filename","duration","width","height"}
// for a video (no poster keys without a poster), {"url","object_key","filename","duration"}
// for audio. `stored` is the service's answer to the file's upload. Each warning of the probe
// goes to standard error; none fails the command.
[[nodiscard]] boost::asio::awaitable<varkel_base::json::Json> tool_options(varkel_client::BoardClient& client,
                                                                         std::string board_id,
                                                                         std::filesystem::path file, bool video,
                                                                         varkel_base::json::Json stored);

}  // namespace varkel_session::media_card

#pragma once
// add-media BOARD KIND FILE: the board session's upload of a file as the file dialog starts
// it, without a window: its progress, then the completion the board would place.
#include <optional>
#include <string>
#include <vector>

namespace varkel_session::add_media {

// Prints "progress N%" lines, then the completion as one JSON line {"kind", "record"}; a
// failed upload prints its banner and exits 1.
int add_media(const std::string& api, const std::optional<std::string>& token, const std::vector<std::string>& args);

}  // namespace varkel_session::add_media

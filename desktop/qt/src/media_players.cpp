#include <varkel_desktop_qt/media_players.hpp>

namespace varkel_desktop_qt {

MediaPlayers::MediaPlayers(const varkel_base::clock::Clock& clock, std::filesystem::path cache_dir)
    : video_(decoders_, outputs_, clock), audio_(decoders_, outputs_, clock, std::move(cache_dir)) {}

}  // namespace varkel_desktop_qt

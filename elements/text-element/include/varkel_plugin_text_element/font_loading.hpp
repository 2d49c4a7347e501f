#pragma once
// Fonts reach a board in the background: one task reads the catalogue and loads the default
// font's faces, and every frame the faces that text needs become batches of loads. Tasks run
// on the board's local task set and hand their atlases over through shared cells; the frame
// build installs what arrived, releases the entities that waited for it and reports the fonts
// still loading as "font_status".
#include <cstdint>
#include <expected>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_text_element/font_config.hpp>
#include <varkel_plugin_text_element/font_manager.hpp>
#include <varkel_plugin_text_element/sdf_text.hpp>

namespace varkel_plugin_text_element::font_loading {

using font_config::FontConfig;
using font_config::FontKey;
using font_config::FontKeyHash;
using font_config::FontVariant;
using font_manager::FontManager;
using varkel_core::entity::EntityId;

// One face of one font; equal and hashed as its key.
using FontRequest = FontKey;

// The host event and its payload member.
inline constexpr std::string_view kFontStatusEvent = "font_status";
// While fonts load, the status is repeated every this many world updates.
inline constexpr std::uint32_t kFontStatusRepeat = 20;

// Failure texts a load records for a face it cannot fetch.
inline constexpr std::string_view kNotInCatalogue = "Font not in catalogue";
inline constexpr std::string_view kNoCatalogue = "Font catalogue unavailable";

// Why the catalogue gave no fonts.
struct ConfigError {
  enum class Kind : std::uint8_t {
    Fetch,       // the fetcher's failure; tried again later
    Refused,     // the fetcher refuses the catalogue's address; never tried again
    Utf8Decode,  // the bytes are not UTF-8
    Parse,       // the JSON is not a catalogue
  };
  Kind kind = Kind::Fetch;
  std::string detail;
  friend bool operator==(const ConfigError&, const ConfigError&) = default;
};

// The fetcher's text, "Font config UTF-8 decode error: {}" or "Font config parse error: {}".
[[nodiscard]] std::string message(const ConfigError& error);

// What a failed fetch asks to fetch again: the catalogue, or one atlas of one face.
struct RetryTarget {
  enum class Kind : std::uint8_t { Catalogue, Sdf, Vector };
  Kind kind = Kind::Catalogue;
  FontKey key;  // empty for the catalogue
  friend bool operator==(const RetryTarget&, const RetryTarget&) = default;
};

struct RetryTargetHash {
  [[nodiscard]] std::size_t operator()(const RetryTarget& target) const noexcept;
};

// Pauses before a failed fetch is tried again: 2 s, doubling with each failure in a row, at
// most 60 s. The face stays failed meanwhile, so that its text is drawn with another face
// and nothing waits for it.
inline constexpr double kFirstRetryMs = 2'000.0;
inline constexpr double kLongestRetryMs = 60'000.0;
[[nodiscard]] double retry_pause_ms(std::uint32_t failures_in_a_row);

// What the tasks tell the frame build besides the atlases themselves.
struct LoadSignals {
  // Raised after each stored atlas; lowered by the frame build once it made their GPU data.
  bool fonts_updated = false;
  // Fetches that failed since the frame build last scheduled their next attempt.
  std::vector<RetryTarget> failed_fetches;
  // The atlas folders whose failure was named.
  std::unordered_set<std::string> named_failures;
};

using SharedFontManager = std::shared_ptr<FontManager>;
using SharedSignals = std::shared_ptr<LoadSignals>;

// "{base}/fonts.json", fetched past the disk cache.
[[nodiscard]] boost::asio::awaitable<std::expected<FontConfig, ConfigError>> load_font_config(std::string base_url);

// Whether a load is the first attempt, whose failure is named at warning level, or a retry
// of one that failed already, which stays quiet.
enum class Attempt : std::uint8_t { First, Retry };

// The catalogue, then the default font's faces, all fetched at once and started in this
// order: every signed-distance atlas (regular, bold, italic, bold italic as declared), then
// every vector atlas. The
// manager is replaced by one holding the catalogue. A failed catalogue fails every face
// marked loading and every one asked for later.
[[nodiscard]] boost::asio::awaitable<void> load_catalogue_and_default_font(SharedFontManager manager,
                                                                          SharedSignals signals,
                                                                          Attempt attempt = Attempt::First);

// The default font read ahead for the whole process (at sign-in, before the first board): the
// catalogue and both atlases of each of its faces, through the disk cache, on whichever thread
// drives the current local task set. True when every one arrived; a board whose font base
// resolves to the same address then starts its loading from a copy of them, so that its text
// is drawn with its first frame. A failure drops what an earlier read-ahead kept and is left
// for the boards' own loading to name.
[[nodiscard]] boost::asio::awaitable<bool> preload_default_font();

// One batch: the signed-distance atlases of `sdf` and the vector atlases of `vector`, all
// fetched at once and started in that order.
[[nodiscard]] boost::asio::awaitable<void> load_batch(std::vector<FontRequest> sdf, std::vector<FontRequest> vector,
                                                      SharedFontManager manager, SharedSignals signals,
                                                      Attempt attempt = Attempt::First);

// The board world's handle of the manager the text plugin fills: other subsystems measure
// with it and ask it for fonts.
struct FontManagerResource {
  SharedFontManager manager;
};

// Inserts (or replaces) the world's handle of `manager`.
void share_with_world(varkel_core::world::VoskWorld& world, const SharedFontManager& manager);

// Gives the signed-distance face of `key` the size correction its runs are measured with,
// once both of the key's atlases are loaded (or its outlines failed, when a sibling face
// lends its proportions) and the renderer has the face. True when it changed.
bool update_sdf_corrections(sdf_text::Tables& tables, const FontManager& manager, const FontKey& key);

// The face whose atlases a request is drawn with: an undeclared variant is drawn regular.
[[nodiscard]] FontVariant drawn_face(const FontManager& manager, const FontRequest& request);
// Whether the request, or the face it is drawn with, failed on either atlas.
[[nodiscard]] bool has_failed(const FontManager& manager, const FontRequest& request);
// Whether text of the request is drawn now: its face is ready, or it failed (or its font is
// unknown) and the renderers draw it with the nearest face that loaded.
[[nodiscard]] bool is_drawable(const FontManager& manager, const FontRequest& request);

// The loading state a text plugin keeps for its board.
struct FontLoading {
  SharedFontManager font_manager = std::make_shared<FontManager>();
  SharedSignals signals = std::make_shared<LoadSignals>();
  std::vector<FontRequest> sdf_requests;
  std::vector<FontRequest> vector_requests;
  // Every face text of the board has used; never shrinks.
  std::unordered_set<FontRequest, FontKeyHash> requested_fonts;
  font_manager::KeyMap<std::set<EntityId>> font_waiters;
  std::vector<std::string> last_font_status;
  std::uint32_t font_status_counter = 0;
  struct Retry {
    std::uint32_t failures = 0;  // in a row
    double due_ms = 0.0;
    bool in_flight = false;
  };
  std::unordered_map<RetryTarget, Retry, RetryTargetHash> retries;

  // Takes the default font read ahead for the process when it is there, else spawns the
  // catalogue task on the current local task set.
  void spawn_default_font_loading();
  // Turns the manager's full-font requests into face requests and starts their loads.
  void process_font_requests();
  // Starts one task for the requested faces not yet loaded, loading or failed.
  void spawn_font_loading_tasks();
  // Schedules the next attempt of every fetch that failed, forgets what loaded meanwhile,
  // and starts the attempts whose pause is over.
  void retry_failed_fetches(double now_ms);

  // The faces the runs prepared this frame use, as (entity, face); returns the entities that
  // must wait, which are queued under their face. Also asks for faces whose catalogue
  // arrived after they were first asked for, the regular face of an undeclared variant, and
  // once every face in use is ready, the remaining faces of the fonts in use.
  std::vector<EntityId> request_fonts(std::span<const std::pair<EntityId, FontRequest>> runs);

  // Appends the entities whose face became ready or failed (drawn then with another face),
  // with their parents.
  void flush_ready_fonts(const varkel_core::world::VoskWorld& world, std::vector<EntityId>& out);

  // The font ids still loading, sorted and distinct: faces in use that are neither ready nor
  // failed, and every face marked loading.
  [[nodiscard]] std::vector<std::string> loading_fonts() const;
  // Ready counts, over the faces in use (else those of every run of the world): a face is
  // settled once ready or failed, so that a failed atlas does not hold the board back.
  struct Readiness {
    std::uint32_t settled = 0;
    std::uint32_t total = 0;
  };
  [[nodiscard]] Readiness readiness(const varkel_core::world::VoskWorld& world) const;
  [[nodiscard]] bool is_ready(const varkel_core::world::VoskWorld& world) const;
  // The catalogue or loads are running, requested, waited for or waiting to be installed; a
  // failed fetch waits to be scheduled, or its next attempt is due.
  [[nodiscard]] bool requires_continuous_update(double now_ms) const;

  // Raises "font_status" {"loadingFonts": [...]} when the list changed, and every 20th update
  // while it is not empty.
  void emit_font_status(varkel_core::world::VoskWorld& world);
};

}  // namespace varkel_plugin_text_element::font_loading

/*
 * Fetches the font catalogue and two atlases for each face into a shared FontManager while the
 * board goes on running. request_fonts records which faces the texts use and spawns tasks for
 * those without a mark, flush_ready_fonts releases the entities that waited, and
 * retry_failed_fetches starts failed fetches again after a growing pause. The tasks report back
 * through the states in the manager and through LoadSignals. Newly requested faces are marked as
 * loading before their task is spawned, which keeps a later call from fetching them twice.
 */
#include <varkel_plugin_text_element/font_loading.hpp>

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <mutex>
#include <optional>
#include <string_view>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <varkel_base/log.hpp>
#include <varkel_base/utf8.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_plugin_text_element/components.hpp>
#include <varkel_plugin_text_element/font_loader.hpp>
#include <varkel_utils/net/asset_cache.hpp>
#include <varkel_utils/net/fetch.hpp>
#include <varkel_utils/net/local_tasks.hpp>

namespace varkel_plugin_text_element::font_loading {
namespace {

namespace fetch = varkel_utils::net::fetch;
using font_manager::CatalogueState;
using font_manager::Loading;

const std::string kTarget = "varkel_plugin_text_element::font_loading";


// Picks which of the manager's two sets of states a helper reads or writes, so that loading,
// failing and retrying are written once for both atlases.
enum class Atlas : std::uint8_t { Sdf, Vector };

// Regular, then every declared face; regular alone for a font the catalogue lacks.
std::vector<FontVariant> faces_of(const FontManager& manager, std::string_view font_id) {
  std::vector<FontVariant> faces{FontVariant::Regular};
  // Skipping the first entry relies on kVariants starting with Regular; with another order Regular
  // could be listed twice and the face in front would be missed.
  for (const FontVariant variant : std::span(font_config::kVariants).subspan(1)) {
    if (manager.has_variant(font_id, variant)) faces.push_back(variant);
  }
  return faces;
}

// A face can be loaded, loading, failed or none of these. The last state is what
// spawn_font_loading_tasks looks for: nobody has asked for the atlas yet.
bool is_loaded(const FontManager& m, Atlas atlas, const FontRequest& r) {
  return atlas == Atlas::Sdf ? m.is_sdf_loaded(r.font_id, r.variant) : m.is_vector_loaded(r.font_id, r.variant);
}
bool is_loading(const FontManager& m, Atlas atlas, const FontRequest& r) {
  return atlas == Atlas::Sdf ? m.is_sdf_loading(r.font_id, r.variant) : m.is_vector_loading(r.font_id, r.variant);
}
bool is_failed(const FontManager& m, Atlas atlas, const FontRequest& r) {
  return atlas == Atlas::Sdf ? m.is_sdf_failed(r.font_id, r.variant) : m.is_vector_failed(r.font_id, r.variant);
}
void mark_failed(FontManager& m, Atlas atlas, const FontRequest& r, std::string message) {
  if (atlas == Atlas::Sdf) {
    m.mark_sdf_failed(r.font_id, r.variant, std::move(message));
  } else {
    m.mark_vector_failed(r.font_id, r.variant, std::move(message));
  }
}

// Keeps the order of first insertion, which is the order in which load_faces starts the loads.
void add_unique(std::vector<FontRequest>& list, const FontRequest& request) {
  if (std::ranges::find(list, request) == list.end()) list.push_back(request);
}

RetryTarget::Kind retry_kind(Atlas atlas) {
  return atlas == Atlas::Sdf ? RetryTarget::Kind::Sdf : RetryTarget::Kind::Vector;
}

std::string_view atlas_name(Atlas atlas) { return atlas == Atlas::Sdf ? "signed-distance" : "vector"; }

// The face without a file to fetch: before the catalogue arrives it stays marked, since the
// arriving catalogue replaces the marks; afterwards it fails, so that nothing waits for it.
void mark_without_url(FontManager& m, Atlas atlas, const FontRequest& r) {
  switch (m.catalogue) {
    case CatalogueState::NotStarted:
    case CatalogueState::Pending: return;
    case CatalogueState::Arrived: mark_failed(m, atlas, r, fmt::format("{}: {}", kNotInCatalogue, r.font_id)); return;
    case CatalogueState::Failed: mark_failed(m, atlas, r, std::string(kNoCatalogue)); return;
  }
}

// A failed face is settled: its text is drawn with another face. The first failure is named
// once; a fetch that failed is tried again later.
void record_failure(FontManager& m, LoadSignals& signals, Atlas atlas, const FontRequest& r, const std::string& url,
                    const font_loader::LoadError& error, Attempt attempt) {
  mark_failed(m, atlas, r, error.message);
  // An undeclared face is fetched from the regular face's folder: one folder, one warning.
  if (attempt == Attempt::First && signals.named_failures.insert(url).second) {
    varkel_base::log::logger(kTarget)->warn("Font {} {} {} atlas failed, its text is drawn with another face: {}",
                                            r.font_id, font_config::debug_name(r.variant), atlas_name(atlas),
                                            error.message);
  }
  // Refused and Parse errors are not queued, so such a face stays failed until an arriving
  // catalogue replaces the marks.
  if (error.kind == font_loader::LoadError::Kind::Fetch) signals.failed_fetches.push_back({retry_kind(atlas), r});
}

// One face's atlas. The manager is looked at again once it has arrived, since the catalogue
// may have replaced it meanwhile.
boost::asio::awaitable<void> load_face(Atlas atlas, FontRequest r, SharedFontManager manager, SharedSignals signals,
                                       Attempt attempt) {
  // The address is held as a string of its own, and the parameters are taken by value, because the
  // coroutine is suspended during the download: a reference into the manager could dangle when the
  // catalogue is replaced.
  const std::optional<std::string> url = atlas == Atlas::Sdf ? manager->get_sdf_url(r.font_id, r.variant)
                                                             : manager->get_vector_url(r.font_id, r.variant);
  if (!url) {
    mark_without_url(*manager, atlas, r);
    co_return;
  }
  if (atlas == Atlas::Sdf) {
    auto loaded = co_await font_loader::load_sdf_atlas(*url);
    if (!loaded) {
      record_failure(*manager, *signals, atlas, r, *url, loaded.error(), attempt);
      co_return;
    }
    manager->store_sdf(r.font_id, r.variant, std::move(*loaded));
  } else {
    auto loaded = co_await font_loader::load_vector_atlas(*url);
    if (!loaded) {
      record_failure(*manager, *signals, atlas, r, *url, loaded.error(), attempt);
      co_return;
    }
    manager->store_vector(r.font_id, r.variant, std::move(*loaded));
  }
  // Raised only once an atlas is stored. A failure shows through the manager's failed mark
  // instead, which has_failed reads.
  signals->fonts_updated = true;
}

// Every face at once, started in the order given: a fetch resumes only when the board's
// thread drives its tasks, once a frame, so atlases fetched in turn cost frames each.
boost::asio::awaitable<void> load_faces(Atlas atlas, std::vector<FontRequest> requests, SharedFontManager manager,
                                        SharedSignals signals, Attempt attempt) {
  const auto executor = co_await boost::asio::this_coro::executor;
  using Load = decltype(boost::asio::co_spawn(executor, load_face(atlas, {}, manager, signals, attempt),
                                              boost::asio::deferred));
  std::vector<Load> loads;
  for (FontRequest& r : requests) {
    loads.push_back(
        boost::asio::co_spawn(executor, load_face(atlas, std::move(r), manager, signals, attempt), boost::asio::deferred));
  }
  // Happens when load_batch gets faces for one atlas only, as in a retry of a single file.
  if (loads.empty()) co_return;
  // wait_for_all lets the other loads run on when one ends. The group's results are dropped, since
  // load_face records each outcome in the manager.
  co_await boost::asio::experimental::make_parallel_group(std::move(loads))
      .async_wait(boost::asio::experimental::wait_for_all(), boost::asio::use_awaitable);
}

// The default font read ahead, with the address its base resolved to: written by the preload
// on a thread of its own, copied by the boards on the interface thread.
struct Preloaded {
  // Compared with the resolved base of a board before the fonts are handed to it, so fonts read
  // from one base do not reach a board that uses another.
  std::string base_address;
  FontManager fonts;
};
// Guards the pointer, not the fonts: the Preloaded behind it is const, and a board that holds a
// copy of the pointer keeps it alive when a newer preload takes its place.
std::mutex preloaded_lock;
std::shared_ptr<const Preloaded> preloaded;

std::shared_ptr<const Preloaded> preloaded_fonts() {
  const std::lock_guard lock(preloaded_lock);
  return preloaded;
}

// The catalogue arrived and every face of its default font has both atlases.
bool default_font_whole(const FontManager& m) {
  // A failed atlas counts as missing here, unlike in is_drawable, so a read-ahead with a failed
  // face is not handed out.
  const std::string& font_id = m.config.default_font;
  return m.catalogue == CatalogueState::Arrived && std::ranges::all_of(faces_of(m, font_id), [&](FontVariant v) {
           return m.is_sdf_loaded(font_id, v) && m.is_vector_loaded(font_id, v);
         });
}

}  // namespace

// Fetch and Refused carry text already worded by fetch::message. The other kinds carry a bare
// detail and get their prefix here, which is why load_font_config passes on the parser's detail
// and not its full message.
std::string message(const ConfigError& error) {
  switch (error.kind) {
    case ConfigError::Kind::Fetch:
    case ConfigError::Kind::Refused: return error.detail;
    case ConfigError::Kind::Utf8Decode: return fmt::format("Font config UTF-8 decode error: {}", error.detail);
    case ConfigError::Kind::Parse: return font_config::message(font_config::ParseError{error.detail});
  }
  return error.detail;
}

std::size_t RetryTargetHash::operator()(const RetryTarget& target) const noexcept {
  // The factor 4 leaves room for kind values 0 to 3, so the signed-distance and the vector target
  // of one face hash apart.
  return font_config::FontKeyHash{}(target.key) * 4 + static_cast<std::size_t>(target.kind);
}

// Doubles from kFirstRetryMs: one failure waits that long, two wait twice, four wait eight times
// as long, up to kLongestRetryMs. The loop ends at the cap, so a large count neither costs steps
// nor overflows. Zero gives the same pause as one.
double retry_pause_ms(std::uint32_t failures_in_a_row) {
  double pause = kFirstRetryMs;
  for (std::uint32_t n = 1; n < failures_in_a_row && pause < kLongestRetryMs; ++n) pause *= 2.0;
  return std::min(pause, kLongestRetryMs);
}

boost::asio::awaitable<std::expected<FontConfig, ConfigError>> load_font_config(std::string base_url) {
  const std::string url = fmt::format("{}/fonts.json", base_url);
  varkel_base::log::logger(kTarget)->info("Loading font config: {}", url);
  // Fetched as bytes and checked for UTF-8 below, which gives bad encoding an error kind of its
  // own with the byte position.
  auto bytes = co_await fetch::fetch_bytes_uncached(url);
  if (!bytes) {
    // Whatever is not Refused becomes Fetch, the one kind for which the catalogue is put up for a
    // retry.
    const auto kind =
        bytes.error().kind == fetch::FetchError::Kind::Refused ? ConfigError::Kind::Refused : ConfigError::Kind::Fetch;
    co_return std::unexpected(ConfigError{kind, fetch::message(bytes.error())});
  }
  // A view into `bytes`, which must stay alive until the parser has returned.
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (const auto invalid = varkel_base::utf8::first_invalid(text)) {
    co_return std::unexpected(
        ConfigError{ConfigError::Kind::Utf8Decode, fmt::format("invalid UTF-8 at byte {}", *invalid)});
  }
  auto config = font_config::parse_font_config(text);
  if (!config) co_return std::unexpected(ConfigError{ConfigError::Kind::Parse, std::move(config.error().detail)});
  co_return std::move(*config);
}

boost::asio::awaitable<void> load_catalogue_and_default_font(SharedFontManager manager, SharedSignals signals,
                                                            Attempt attempt) {
  // Copied because the manager is overwritten below, which would lose the address.
  const std::string base_url = manager->base_url;
  auto config = co_await load_font_config(base_url);
  if (!config) {
    if (attempt == Attempt::First) {
      varkel_base::log::logger(kTarget)->warn("Font config failed, no text is drawn until it loads: {}",
                                              message(config.error()));
    }
    manager->catalogue = CatalogueState::Failed;
    // Faces marked before the catalogue was known are settled as failed, so that no text waits for
    // them. Other states are kept, so an atlas that is already loaded stays usable.
    for (auto* states : {&manager->sdf_loading, &manager->vector_loading}) {
      for (auto& [key, state] : *states) {
        if (std::holds_alternative<Loading>(state)) state = font_manager::Failed{std::string(kNoCatalogue)};
      }
    }
    // The empty target has to stand for the catalogue, so this relies on the default kind of
    // RetryTarget.
    if (config.error().kind == ConfigError::Kind::Fetch) signals->failed_fetches.push_back({});
    co_return;
  }
  *manager = FontManager{};
  // Assigning through the pointer keeps the one object that the world, the tasks and FontLoading
  // share. Atlases, marks and queued ids from before are gone; request_fonts asks again for the
  // faces in use.
  manager->config = std::move(*config);
  manager->base_url = base_url;
  manager->catalogue = CatalogueState::Arrived;

  const std::string font_id = manager->config.default_font;
  std::vector<FontRequest> faces;
  for (const FontVariant variant : faces_of(*manager, font_id)) faces.push_back({font_id, variant});
  // Marked before the first suspension, so that a request_fonts call made during the download does
  // not fetch the same faces again.
  for (const FontRequest& face : faces) {
    manager->mark_sdf_loading(face.font_id, face.variant);
    manager->mark_vector_loading(face.font_id, face.variant);
  }
  co_await load_batch(faces, faces, manager, signals, Attempt::First);
}

boost::asio::awaitable<bool> preload_default_font() {
  auto manager = std::make_shared<FontManager>();
  // Quiet: a board that finds no preloaded font loads it itself and names what fails.
  co_await load_catalogue_and_default_font(manager, std::make_shared<LoadSignals>(), Attempt::Retry);
  // The latest read-ahead decides: fonts read for an earlier sign-in are not kept past a
  // failed one.
  std::shared_ptr<const Preloaded> ready;
  if (default_font_whole(*manager)) {
    varkel_base::log::logger(kTarget)->info("Default font {} read ahead", manager->config.default_font);
    // The members of a braced list are initialised from left to right, so base_url is read before
    // the manager is moved from. Swapping them would resolve a moved-from string.
    ready = std::make_shared<const Preloaded>(
        Preloaded{varkel_utils::net::asset_cache::resolve_asset_url(manager->base_url), std::move(*manager)});
  }
  // Has to be read before `ready` is moved away below, after which it is null.
  const bool whole = ready != nullptr;
  // Taken after the last co_await, so the lock is not held across a suspension.
  const std::lock_guard lock(preloaded_lock);
  preloaded = std::move(ready);
  co_return whole;
}

boost::asio::awaitable<void> load_batch(std::vector<FontRequest> sdf, std::vector<FontRequest> vector,
                                        SharedFontManager manager, SharedSignals signals, Attempt attempt) {
  // Both atlases of every face at once, the signed-distance ones started first.
  using namespace boost::asio::experimental::awaitable_operators;
  // With && an exception on one side cancels the other. A failed download comes back as a
  // LoadError value instead, so it leaves the remaining faces running.
  co_await (load_faces(Atlas::Sdf, std::move(sdf), manager, signals, attempt) &&
            load_faces(Atlas::Vector, std::move(vector), manager, signals, attempt));
}

// The resource holds the same shared manager the tasks write to, so atlases that arrive later are
// seen without inserting it again.
void share_with_world(varkel_core::world::VoskWorld& world, const SharedFontManager& manager) {
  world.insert_resource(FontManagerResource{manager});
}

// Returns true only if a stored correction changed. The update is put off while the vector atlas
// is neither loaded nor failed, so it has to be called again once that face settles.
bool update_sdf_corrections(sdf_text::Tables& tables, const FontManager& manager, const FontKey& key) {
  if (!manager.is_sdf_loaded(key.font_id, key.variant)) return false;
  if (!manager.is_vector_loaded(key.font_id, key.variant) && !manager.is_vector_failed(key.font_id, key.variant)) {
    return false;
  }
  const auto face = tables.faces().find(key);
  if (face == tables.faces().end()) return false;
  // The measurement's own correction, so that bounds and glyphs agree.
  const float correction = manager.size_correction_of(key.font_id, key.variant);
  // Exact comparison is enough, since the stored value is a plain copy of what the manager
  // returned earlier.
  if (face->second.size_correction == correction) return false;
  face->second.size_correction = correction;
  return true;
}

// If a font declares Regular and Italic, a request for Bold gives Regular and one for Italic gives
// Italic.
FontVariant drawn_face(const FontManager& manager, const FontRequest& request) {
  return manager.has_variant(request.font_id, request.variant) ? request.variant : FontVariant::Regular;
}

bool has_failed(const FontManager& manager, const FontRequest& request) {
  // For an undeclared Bold this is the regular face, whose failure settles the request too. For a
  // declared face both entries are the same and the second check changes nothing.
  const FontRequest face{request.font_id, drawn_face(manager, request)};
  return std::ranges::any_of(std::array{request, face}, [&](const FontRequest& r) {
    return is_failed(manager, Atlas::Sdf, r) || is_failed(manager, Atlas::Vector, r);
  });
}

// Means settled rather than loaded: one failed atlas is enough, even while the other is still on
// its way. Without the second half a text whose face failed would wait for good.
bool is_drawable(const FontManager& manager, const FontRequest& request) {
  return manager.is_variant_ready_with_vector(request.font_id, request.variant) || has_failed(manager, request);
}

void FontLoading::spawn_default_font_loading() {
  if (const auto ready = preloaded_fonts();
      ready && ready->base_address == varkel_utils::net::asset_cache::resolve_asset_url(font_manager->base_url)) {
    *font_manager = ready->fonts;
    signals->fonts_updated = true;
    return;
  }
  // Set before the task is spawned, so that requires_continuous_update already asks for frames
  // while the catalogue is on its way.
  font_manager->catalogue = CatalogueState::Pending;
  varkel_utils::net::local_tasks::spawn_local_task(load_catalogue_and_default_font(font_manager, signals));
}

// Works in three steps whose order matters: new failures are entered with their due time, entries
// that are no longer failed are dropped, and what is due is started. now_ms must come from the
// same clock as the one given to requires_continuous_update, since both compare it with due_ms.
void FontLoading::retry_failed_fetches(double now_ms) {
  // The exchange empties the list, so each failure is counted once.
  for (const RetryTarget& target : std::exchange(signals->failed_fetches, {})) {
    Retry& retry = retries[target];
    // The entry outlives the retry it started, so the count grows from one failed try to the next:
    // a face that fails at 1000 is due at 1000 plus the first pause, and after its next failure it
    // waits twice as long.
    ++retry.failures;
    retry.in_flight = false;
    retry.due_ms = now_ms + retry_pause_ms(retry.failures);
  }
  const FontManager& m = *font_manager;
  // Only what is still failed is fetched again: a face may have loaded meanwhile, and an
  // arriving catalogue replaces every mark.
  std::erase_if(retries, [&](const auto& entry) {
    const RetryTarget& target = entry.first;
    // Dropping an entry also forgets its count, so a later failure of the same target begins with
    // the shortest pause again.
    switch (target.kind) {
      case RetryTarget::Kind::Catalogue: return m.catalogue != CatalogueState::Failed;
      case RetryTarget::Kind::Sdf: return !is_failed(m, Atlas::Sdf, target.key);
      case RetryTarget::Kind::Vector: return !is_failed(m, Atlas::Vector, target.key);
    }
    return true;
  });
  std::vector<FontRequest> sdf;
  std::vector<FontRequest> vector;
  for (auto& [target, retry] : retries) {
    if (retry.in_flight || now_ms < retry.due_ms) continue;
    // Set before the task is spawned, since the face stays marked as failed during a retry and
    // this flag alone keeps the next call from starting another.
    retry.in_flight = true;
    switch (target.kind) {
      case RetryTarget::Kind::Catalogue:
        varkel_utils::net::local_tasks::spawn_local_task(
            load_catalogue_and_default_font(font_manager, signals, Attempt::Retry));
        break;
      case RetryTarget::Kind::Sdf: sdf.push_back(target.key); break;
      case RetryTarget::Kind::Vector: vector.push_back(target.key); break;
    }
  }
  if (sdf.empty() && vector.empty()) return;
  varkel_utils::net::local_tasks::spawn_local_task(
      load_batch(std::move(sdf), std::move(vector), font_manager, signals, Attempt::Retry));
}

void FontLoading::process_font_requests() {
  std::vector<std::string> queue = std::exchange(font_manager->load_queue, {});
  if (queue.empty()) return;
  for (const std::string& font_id : queue) {
    // An id the catalogue does not list is dropped without a failure mark.
    if (font_manager->config.get_font(font_id) == nullptr) continue;
    for (const FontVariant variant : faces_of(*font_manager, font_id)) {
      add_unique(sdf_requests, {font_id, variant});
      add_unique(vector_requests, {font_id, variant});
    }
  }
  // Started right away, because the next request_fonts call overwrites both lists.
  spawn_font_loading_tasks();
}

void FontLoading::spawn_font_loading_tasks() {
  const FontManager& m = *font_manager;
  // Failed faces are left out on purpose: they belong to retry_failed_fetches, which keeps the
  // pauses.
  const auto pending = [&](Atlas atlas, const std::vector<FontRequest>& requests) {
    std::vector<FontRequest> out;
    for (const FontRequest& r : requests) {
      if (!is_loaded(m, atlas, r) && !is_loading(m, atlas, r) && !is_failed(m, atlas, r)) out.push_back(r);
    }
    return out;
  };
  std::vector<FontRequest> sdf = pending(Atlas::Sdf, sdf_requests);
  std::vector<FontRequest> vector = pending(Atlas::Vector, vector_requests);
  if (sdf.empty() && vector.empty()) return;
  // The marks must be set before the lists are moved into the task, and before the next call,
  // which would otherwise find the faces unmarked and load them again.
  for (const FontRequest& r : sdf) font_manager->mark_sdf_loading(r.font_id, r.variant);
  for (const FontRequest& r : vector) font_manager->mark_vector_loading(r.font_id, r.variant);
  varkel_utils::net::local_tasks::spawn_local_task(
      load_batch(std::move(sdf), std::move(vector), font_manager, signals));
}

// Returns the entities whose face is not settled yet and keeps them in font_waiters, from where
// flush_ready_fonts releases them later.
std::vector<EntityId> FontLoading::request_fonts(std::span<const std::pair<EntityId, FontRequest>> runs) {
  const FontManager& m = *font_manager;
  std::vector<EntityId> waiting;
  for (const auto& [entity, request] : runs) {
    // Recorded even if the face is drawable already, since the faces in use also decide what is
    // loaded ahead and what readiness counts.
    requested_fonts.insert(request);
    if (!is_drawable(m, request)) {
      font_waiters[request].insert(entity);
      waiting.push_back(entity);
    }
  }

  // Every face in use, in a stable order, is asked for until it loads or fails: also those
  // asked for before the catalogue arrived, whose marks its arrival dropped.
  std::vector<FontRequest> in_use(requested_fonts.begin(), requested_fonts.end());
  // Sorting also puts the faces of one font side by side, which the list of ids below relies on
  // when it compares with its last entry only.
  std::ranges::sort(in_use, [](const FontRequest& a, const FontRequest& b) {
    return std::pair(std::string_view(a.font_id), a.variant) < std::pair(std::string_view(b.font_id), b.variant);
  });
  std::vector<FontRequest> sdf_needed;
  std::vector<FontRequest> vector_needed;
  // Leaves out loaded faces only; those loading or failed are filtered when the tasks are spawned.
  const auto need = [&](const FontRequest& r) {
    if (!is_loaded(m, Atlas::Sdf, r)) add_unique(sdf_needed, r);
    if (!is_loaded(m, Atlas::Vector, r)) add_unique(vector_needed, r);
  };
  for (const FontRequest& r : in_use) {
    need(r);
    // An undeclared face is drawn with the regular one, which nobody else may ask for.
    if (m.config.get_font(r.font_id) != nullptr && drawn_face(m, r) != r.variant) need({r.font_id, FontVariant::Regular});
  }

  // Once all faces in use are settled, the other declared faces of the same fonts are loaded
  // ahead. If the texts use only Regular of a font that also declares Bold, Bold is fetched as
  // soon as Regular is drawable. The first test is needed because all_of is true for an empty
  // list.
  const bool all_ready = !in_use.empty() && std::ranges::all_of(in_use, [&](const FontRequest& r) {
    return is_drawable(m, r);
  });
  if (all_ready) {
    // The views point into the strings of in_use, which must not change while they are read.
    std::vector<std::string_view> ids;
    for (const FontRequest& r : in_use) {
      if (ids.empty() || ids.back() != r.font_id) ids.push_back(r.font_id);
    }
    for (const std::string_view id : ids) {
      for (const FontVariant variant : faces_of(m, id)) {
        const FontRequest r{std::string(id), variant};
        if (requested_fonts.contains(r)) continue;
        if (!is_loaded(m, Atlas::Sdf, r) && !is_failed(m, Atlas::Sdf, r)) add_unique(sdf_needed, r);
        if (!is_loaded(m, Atlas::Vector, r) && !is_failed(m, Atlas::Vector, r)) add_unique(vector_needed, r);
      }
    }
  }
  // Replaces the lists of the previous call, so faces that have loaded since drop out.
  sdf_requests = std::move(sdf_needed);
  vector_requests = std::move(vector_needed);
  spawn_font_loading_tasks();
  return waiting;
}

// Adds to `out` without clearing it. An entity may occur more than once, for example a parent of
// several waiting runs.
void FontLoading::flush_ready_fonts(const varkel_core::world::VoskWorld& world, std::vector<EntityId>& out) {
  if (font_waiters.empty()) return;
  const FontManager& m = *font_manager;
  // The predicate hands out the waiters of an entry and has it erased in the same step, so one
  // wait is reported once.
  std::erase_if(font_waiters, [&](const auto& entry) {
    if (!is_drawable(m, entry.first)) return false;
    for (const EntityId entity : entry.second) {
      out.push_back(entity);
      if (const auto* parent = world.get<varkel_core::components::Parent>(entity)) out.push_back(parent->entity);
    }
    return true;
  });
}

std::vector<std::string> FontLoading::loading_fonts() const {
  const FontManager& m = *font_manager;
  std::vector<std::string> out;
  for (const FontRequest& r : requested_fonts) {
    if (!is_drawable(m, r)) out.push_back(r.font_id);
  }
  // Adds faces that no text has requested, such as those loaded ahead or the default font.
  for (const auto* states : {&m.sdf_loading, &m.vector_loading}) {
    for (const auto& [key, state] : *states) {
      if (std::holds_alternative<Loading>(state)) out.push_back(key.font_id);
    }
  }
  // unique removes neighbours only, so the sort has to come first. It also makes the result
  // independent of the order of the maps, which emit_font_status needs to compare two lists.
  std::ranges::sort(out);
  out.erase(std::ranges::unique(out).begin(), out.end());
  return out;
}

FontLoading::Readiness FontLoading::readiness(const varkel_core::world::VoskWorld& world) const {
  const FontManager& m = *font_manager;
  std::vector<FontRequest> faces(requested_fonts.begin(), requested_fonts.end());
  // Before the first request the faces are taken from the texts in the world, so a board whose
  // texts have not been requested yet does not pass as ready.
  if (faces.empty()) {
    world.each<components::TextContent>(
        [&](EntityId, const components::TextContent& run) { add_unique(faces, run.font_key()); });
  }
  Readiness out;
  out.total = static_cast<std::uint32_t>(faces.size());
  // With three faces of which two are loaded or failed, this gives settled 2 of total 3.
  for (const FontRequest& r : faces) {
    if (is_drawable(m, r)) ++out.settled;
  }
  return out;
}

// A world without text gives 0 of 0 and is ready.
bool FontLoading::is_ready(const varkel_core::world::VoskWorld& world) const {
  const Readiness r = readiness(world);
  return r.settled == r.total;
}

// True while a coming frame has something to do: a download to drive, a request to start, a signal
// to pick up or a waiter to release.
bool FontLoading::requires_continuous_update(double now_ms) const {
  const FontManager& m = *font_manager;
  const auto unstarted = [&](Atlas atlas, const std::vector<FontRequest>& requests) {
    return std::ranges::any_of(requests, [&](const FontRequest& r) {
      return !is_loaded(m, atlas, r) && !is_loading(m, atlas, r) && !is_failed(m, atlas, r);
    });
  };
  // A retry still in its pause does not count, so the board may rest until then; the caller has to
  // ask again once due_ms has passed.
  const bool retry_due = std::ranges::any_of(
      retries, [&](const auto& entry) { return !entry.second.in_flight && now_ms >= entry.second.due_ms; });
  return m.catalogue == CatalogueState::Pending || m.is_any_loading() || !m.load_queue.empty() ||
         unstarted(Atlas::Sdf, sdf_requests) || unstarted(Atlas::Vector, vector_requests) || signals->fonts_updated ||
         !font_waiters.empty() || !signals->failed_fetches.empty() || retry_due;
}

void FontLoading::emit_font_status(varkel_core::world::VoskWorld& world) {
  std::vector<std::string> loading = loading_fonts();
  ++font_status_counter;
  // A changed list is sent at once. An unchanged one is repeated on calls whose counter is a
  // multiple of kFontStatusRepeat, but only while fonts are loading; an empty list is sent once.
  if (loading == last_font_status && (loading.empty() || font_status_counter % kFontStatusRepeat != 0)) return;
  // Copied before the list is moved into the event below.
  last_font_status = loading;
  varkel_core::ui_event::raise(
      world, {std::string(kFontStatusEvent), varkel_base::json::Json{{"loadingFonts", std::move(loading)}}});
}

}  // namespace varkel_plugin_text_element::font_loading

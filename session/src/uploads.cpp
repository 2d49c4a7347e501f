/*
 * Uploads a chosen file to the board's service and turns the answer into a change on the board.
 * The start functions check the board and the request, copy what the task needs and post it to the
 * board's runtime. There a run function reads the file, waits for the upload and pushes a
 * completion, or sets an error text in UploadState. apply_completions later drains the queue and
 * changes the host, so the upload tasks themselves leave the host alone. UploadState carries the
 * running count, percentage and latest error between the two sides, and must outlive the posted
 * tasks.
 */
#include <varkel_session/uploads.hpp>

#include <algorithm>
#include <cctype>
#include <memory>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>
#include <stb/stb_image.h>
#include <utf8proc.h>

#include <varkel_base/file.hpp>
#include <varkel_base/utf8.hpp>
#include <varkel_base/log.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_client/board_data.hpp>
#include <varkel_editor/host/id_translation.hpp>
#include <varkel_editor/host/selection_state.hpp>
#include <varkel_session/snapshot_cache.hpp>

namespace varkel_session::uploads {
namespace {

constexpr const char* kLogTarget = "varkel::board::upload";

std::string lower(std::string_view text) {
  // Full Unicode lower-casing, so that an error in any script is read alike.
  utf8proc_uint8_t* folded = nullptr;
  const auto length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                   static_cast<utf8proc_ssize_t>(text.size()), &folded, UTF8PROC_CASEFOLD);
  // A negative length is utf8proc's error code, for example for invalid UTF-8. The fallback then
  // folds byte by byte, which is still enough to find the ASCII phrases searched for below.
  if (length < 0) {
    std::string ascii(text);
    std::ranges::transform(ascii, ascii.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ascii;
  }
  // The length must be passed because the result may hold zero bytes. The buffer comes from malloc
  // inside utf8proc, so it is copied first and then released with free.
  std::string out(reinterpret_cast<const char*>(folded), static_cast<std::size_t>(length));
  std::free(folded);
  return out;
}

// Gives an empty string when the answer is no object, lacks the key or holds another type there,
// so a record can be built from an incomplete answer without an exception.
std::string text_of(const Json& answer, const char* key) {
  const auto found = answer.is_object() ? answer.find(key) : answer.end();
  return found != answer.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The name ends up in JSON text, which has to be UTF-8, so a name with other bytes is replaced by
// the fallback. A path ending in a separator has an empty file name and takes the fallback too.
std::string file_name_of(const std::filesystem::path& path, std::string_view fallback) {
  std::string name = path.filename().string();
  return !name.empty() && varkel_base::utf8::is_valid(name) ? name : std::string(fallback);
}

}  // namespace

// The result points into the host's descriptors, or is null without a host. Callers that hand the
// kind to a task copy it, since the task may run after the descriptors have changed.
const UploadKind* upload_kind(const board_load::BoardHost& board, std::string_view kind) {
  return board.host ? board.host->descriptors.uploads().upload_kind(kind) : nullptr;
}

// A kind that has a picture update changes existing cards instead of spawning something, so it
// yields null here and must go through start_flip_card_image_upload.
const UploadKind* media_kind(const varkel_core::upload_handling::UploadHandlings& uploads, std::string_view kind) {
  return uploads.picture_update(kind) == nullptr ? uploads.upload_kind(kind) : nullptr;
}

// Both sides of the comparison are lower case, so "413 Payload Too Large" and "File too large"
// both give the kind's own size message. Other errors give the general text; the callers log the
// original wording.
std::string friendly_upload_error(const UploadKind& kind, std::string_view error) {
  const std::string said = lower(error);
  if (said.find("413") != std::string::npos || said.find("too large") != std::string::npos) {
    return std::string(kind.size_message);
  }
  return std::string(kUploadFailed);
}

std::uint32_t progress_pct(std::uint64_t sent, std::uint64_t total) {
  if (total == 0) return 0;
  // Clamping keeps the result at 100 or below even if more is reported sent than the total.
  // Division rounds down: 199 of 200 gives 99, so 100 appears only once everything is sent.
  return static_cast<std::uint32_t>(std::min(sent, total) * 100 / total);
}

void UploadState::set_error(std::string text, double now_ms) {
  const std::lock_guard lock(mutex_);
  // A new error replaces the one before it and starts its own display time. The stored number is a
  // deadline, so now_ms here and in error() must come from the same clock.
  error_ = std::pair{std::move(text), now_ms + kErrorShownMs};
}

std::optional<std::string> UploadState::error(double now_ms) {
  const std::lock_guard lock(mutex_);
  // The text is returned by copy, as another thread may replace it once the lock is released. At
  // the deadline itself it has already expired, and that read clears it.
  if (error_ && now_ms < error_->second) return error_->first;
  error_.reset();
  return std::nullopt;
}

// Counts an upload for as long as this object lives. The percentage is a single value for the
// whole state, so it restarts at 0 here rather than showing where the previous upload ended.
UploadState::Running::Running(UploadState& state) : state_(state) {
  state_.active_.fetch_add(1);
  state_.pct_.store(0);
}

UploadState::Running::~Running() { state_.active_.fetch_sub(1); }

UploadState& upload_state() {
  // One state serves the whole process. A function-local static is initialised once even with
  // several threads calling, and it stays alive until program exit, so tasks may hold a reference
  // to it.
  static UploadState state;
  return state;
}

std::optional<std::string> stored_url(const Json& answer) {
  if (!answer.is_object()) return std::nullopt;
  const auto presigned = answer.find("presigned_url");
  const auto plain = answer.find("url");
  // A presigned_url that is a string wins over url; one that is missing or null lets url be used.
  // With {"presigned_url": null, "url": "a"} the result is "a". An empty chosen string counts as
  // no address.
  const Json* chosen = presigned != answer.end() && presigned->is_string() ? &*presigned
                       : plain != answer.end() && plain->is_string()       ? &*plain
                                                                           : nullptr;
  if (chosen == nullptr || chosen->get_ref<const std::string&>().empty()) return std::nullopt;
  return chosen->get<std::string>();
}

std::optional<PictureSize> picture_size(std::span<const std::uint8_t> bytes) {
  int width = 0;
  int height = 0;
  int channels = 0;
  // stb_image takes the length as an int, so the size is checked before the cast. It reads only
  // the picture's header, so no pixels are decoded to learn the dimensions.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX) ||
      stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels) == 0 ||
      width <= 0 || height <= 0) {
    return std::nullopt;
  }
  return PictureSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

Json image_record(const std::string& url, const Json& answer, const std::string& filename,
                  const std::optional<PictureSize>& size) {
  // A picture whose format stb_image can't read is still placed, as if it measured 400 by 300. The
  // natural size goes through fit_to_max with a limit of 800.
  const PictureSize natural = size.value_or(PictureSize{400, 300});
  const auto [w, h] = snapshot_cache::fit_to_max(natural.width, natural.height, 800);
  return Json{{"url", url},   {"object_key", text_of(answer, "object_key")}, {"filename", filename},
              {"width", w},   {"height", h},                                {"spawn", true}};
}

Json audio_record(const std::string& url, const Json& answer, const std::string& filename, double duration) {
  return Json{{"url", url},
              {"object_key", text_of(answer, "object_key")},
              {"filename", filename},
              {"duration", duration},
              {"spawn", true}};
}

// Without a poster the record keeps 320 by 180 and a duration of 0, even if a duration was passed
// in. With one, its size replaces those defaults after going through fit_to_max with a limit of
// 480.
Json video_record(const std::string& url, const Json& answer, const std::string& filename,
                  const std::optional<Poster>& poster, double duration) {
  Json record{{"url", url},
              {"object_key", text_of(answer, "object_key")},
              {"filename", filename},
              {"poster_url", poster ? poster->url : std::string()},
              {"poster_object_key", poster ? poster->object_key : std::string()},
              {"width", 320},
              {"height", 180},
              {"duration", poster ? duration : 0.0},
              {"spawn", true}};
  if (poster) {
    const auto [w, h] = snapshot_cache::fit_to_max(poster->size.width, poster->size.height, 480);
    record["width"] = w;
    record["height"] = h;
  }
  return record;
}

// The keys fileName and sizeBytes differ in style from the filename key of the other records.
// Whatever reads the record looks keys up by exact spelling, so they can't be unified here alone.
Json file_record(const std::string& url, const Json& answer, const std::string& filename, std::uint64_t size_bytes) {
  return Json{{"url", url},
              {"object_key", text_of(answer, "object_key")},
              {"fileName", filename},
              {"sizeBytes", size_bytes},
              {"spawn", true}};
}

namespace {

using varkel_client::BoardClient;
namespace board_data = varkel_client::board_data;

template <class T>
T await_on(boost::asio::any_io_executor executor, boost::asio::awaitable<T> task) {
  // Blocks the calling thread until the coroutine ends, and get() rethrows an exception that
  // escaped it. The caller must not be running on the executor's only thread, or the coroutine
  // could never proceed.
  return boost::asio::co_spawn(executor, std::move(task), boost::asio::use_future).get();
}

// The poster uploaded as a picture of its own; none (and a warning) when it cannot be.
std::optional<Poster> upload_poster(BoardClient& client, boost::asio::thread_pool& pool, const std::string& board_id,
                                    std::vector<std::uint8_t> png) {
  // The size has to be read before the bytes are moved into the upload below. Bytes that yield no
  // PNG size end the attempt here, before anything is sent.
  const auto size = media_probe::png_size(png);
  if (!size) return std::nullopt;
  board_data::Upload upload{"images", "image", "poster.png", "image/png",
                            std::make_shared<const varkel_client::request::Bytes>(std::move(png))};
  // The empty callback keeps the poster's progress out of the percentage, which therefore stays
  // where the video's own upload left it.
  const auto answer = await_on(pool.get_executor(), board_data::upload_media(client, board_id, std::move(upload), {}));
  const auto log = varkel_base::log::logger(kLogTarget);
  if (!answer) {
    log->warn("video poster upload failed: {}", varkel_client::message(answer.error()));
    return std::nullopt;
  }
  // An answer without an address still gives a Poster with an empty url, so the video keeps the
  // poster's proportions and its duration.
  return Poster{stored_url(*answer).value_or(""), text_of(*answer, "object_key"), {size->width, size->height}};
}

}  // namespace

// Runs on the board's runtime and blocks there until the upload is over. Each failure before the
// final push sets an error text and returns, so a failed upload queues no completion. A failed
// poster is the exception: it is only logged, and the video is still placed.
void run_media_upload(const UploadRequest& request, UploadState& state, CompletionQueue& queue,
                      const varkel_base::clock::Clock& clock) {
  const auto log = varkel_base::log::logger(kLogTarget);
  const UploadKind& kind = request.upload;
  const auto read_failed = [&](const varkel_base::file::FileError& error) {
    log->warn("media read failed: {}", varkel_base::file::message(error));
    state.set_error(std::string(kUploadFailed), clock.now_ms());
  };
  board_data::Upload upload{std::string(kind.segment), std::string(kind.part), file_name_of(request.path, "file"),
                            std::string(content_type(kind, request.path)), nullptr};
  // A picture is read whole for its size; anything else goes out from the file as it is sent
  // (a video of a gigabyte is never held in memory).
  std::optional<PictureSize> picture;
  if (request.kind == "image") {
    auto bytes = varkel_base::file::read_all(request.path, kMaxUploadBytes);
    if (!bytes) return read_failed(bytes.error());
    // Measured before the bytes are moved into the upload. A picture that can't be measured is
    // uploaded all the same, and image_record supplies a size.
    picture = picture_size(*bytes);
    upload.bytes = std::make_shared<const varkel_client::request::Bytes>(std::move(*bytes));
  } else {
    auto file = varkel_base::file::open_capped(request.path, kMaxUploadBytes);
    if (!file) return read_failed(file.error());
    upload.file = std::make_shared<const varkel_base::file::ReadableFile>(std::move(*file));
  }
  // Exactly one of file and bytes is set by now. Size and name are taken here because the upload
  // is moved away when it is sent, while the records still need both.
  const std::uint64_t size_bytes = upload.file ? upload.file->size() : upload.bytes->size();
  const std::string filename = upload.file_name;
  auto client = BoardClient::create(request.rest.api_base, request.rest.token);
  if (!client) {
    log->warn("media client build failed: {}", varkel_client::message(client.error()));
    state.set_error(std::string(kUploadFailed), clock.now_ms());
    return;
  }
  // Declared after the client, so it is destroyed first: its destructor joins the thread before
  // the client that thread works with goes away.
  boost::asio::thread_pool pool(1);
  // The callback refers to locals and parameters of this function, which holds because await_on
  // doesn't return before the coroutine has ended.
  const auto answer = await_on(pool.get_executor(),
                               board_data::upload_media(*client, request.rest.board_id, std::move(upload),
                                                        [&](std::uint64_t sent, std::uint64_t total) {
                                                          state.report(sent, total);
                                                          if (request.on_progress) {
                                                            request.on_progress(progress_pct(sent, total));
                                                          }
                                                        }));
  if (!answer) {
    const std::string said = varkel_client::message(answer.error());
    log->warn("media upload failed: {}", said);
    state.set_error(friendly_upload_error(kind, said), clock.now_ms());
    return;
  }
  // A kind with its own placed function builds its record from the raw answer, and returns before
  // the address check below, so its answer needs no url or presigned_url.
  if (request.placed != nullptr) {
    auto record = request.placed({*answer, request.rest.api_base, request.placement});
    if (!record) {
      log->warn("{}: {}", request.kind, varkel_core::upload_handling::message(record.error()));
      state.set_error(std::string(kUploadFailed), clock.now_ms());
      return;
    }
    queue.push(Spawn{request.kind, std::move(*record)});
    return;
  }
  const auto url = stored_url(*answer);
  if (!url) {
    log->warn("media upload returned no url");
    state.set_error(std::string(kUploadFailed), clock.now_ms());
    return;
  }
  Json record;
  if (request.kind == "video") {
    // Probed only after the video is stored, so a refused upload costs no poster extraction. The
    // probe reads the local file and not the uploaded copy.
    media_probe::MediaProbe probe = media_probe::probe_media(request.path, true);
    for (const std::string& warning : probe.warnings) log->warn("video poster extraction failed: {}", warning);
    std::optional<Poster> poster;
    if (!probe.poster_png.empty()) poster = upload_poster(*client, pool, request.rest.board_id, std::move(probe.poster_png));
    record = video_record(*url, *answer, filename, poster, probe.duration);
  } else {
    if (request.kind == "image") record = image_record(*url, *answer, filename, picture);
    // The length of a sound, as the player will find it.
    if (request.kind == "audio") record = audio_record(*url, *answer, filename, media_probe::probe_media(request.path, false).duration);
    if (request.kind == "file") record = file_record(*url, *answer, filename, size_bytes);
    log->info("media {} uploaded → spawning (url_len={})", request.kind, url->size());
  }
  queue.push(Spawn{request.kind, std::move(record)});
}

void run_flip_card_upload(const FlipCardRequest& request, UploadState& state, CompletionQueue& queue,
                          const varkel_base::clock::Clock& clock) {
  const auto log = varkel_base::log::logger(kLogTarget);
  const auto failed = [&](std::string_view banner) { state.set_error(std::string(banner), clock.now_ms()); };
  // Without an update function there would be nothing to build the record with.
  // start_flip_card_image_upload has already refused and logged that case, so this return sets no
  // error.
  if (request.update == nullptr) return;
  auto bytes = varkel_base::file::read_all(request.path, kMaxUploadBytes);
  if (!bytes) {
    log->warn("flip-card image read failed: {}", varkel_base::file::message(bytes.error()));
    return failed(kFlipCardImageNotRead);
  }
  // Unlike a spawned image, a card picture has no substitute size: unreadable dimensions end the
  // upload before anything is sent. The size is taken here because the bytes are moved out further
  // down.
  const auto size = picture_size(*bytes);
  if (!size) {
    log->warn("flip-card image dimensions failed: {}", request.path.string());
    return failed(kFlipCardImageUnreadable);
  }
  auto client = BoardClient::create(request.rest.api_base, request.rest.token);
  if (!client) {
    log->warn("flip-card image client build failed: {}", varkel_client::message(client.error()));
    return failed(kFlipCardImageFailed);
  }
  const std::string filename = file_name_of(request.path, "image");
  boost::asio::thread_pool pool(1);
  board_data::Upload upload{std::string(request.upload.segment), std::string(request.upload.part), filename,
                            std::string(content_type(request.upload, request.path)),
                            std::make_shared<const varkel_client::request::Bytes>(std::move(*bytes))};
  const auto answer = await_on(pool.get_executor(),
                               board_data::upload_media(*client, request.rest.board_id, std::move(upload),
                                                        [&](std::uint64_t sent, std::uint64_t total) {
                                                          state.report(sent, total);
                                                        }));
  if (!answer) {
    const std::string said = varkel_client::message(answer.error());
    log->warn("flip-card image upload failed: {}", said);
    return failed(friendly_upload_error(request.upload, said));
  }
  const auto url = stored_url(*answer);
  if (!url) {
    log->warn("flip-card image upload returned no url");
    return failed(kFlipCardImageFailed);
  }
  // Carries the ids chosen at the start, not entities, because cards may be deleted while the
  // upload runs. They are resolved when the completion is applied.
  queue.push(FlipCardImage{std::string(kFlipCard), request.ids,
                           request.update({*url, text_of(*answer, "object_key"), filename, size->width,
                                           size->height, request.mode})});
}

namespace {

// The upload's board can take it: a service board with its queue, runtime and clock.
bool uploads_to_service(const board_load::BoardHost& board) {
  return board.rest && board.upload_queue && board.runtime && board.clock;
}

// Counted as running before the task is queued, so that the screen shows it at once; the
// count falls when the task ends or is dropped with the board's runtime.
template <class Work>
void post_counted(board_load::BoardHost& board, UploadState& state, Work work) {
  // Held through a shared pointer so that copying or moving the handler doesn't count the upload
  // twice: the count rises once here and falls when the last holder lets go.
  auto running = std::make_shared<UploadState::Running>(state);
  boost::asio::post(*board.runtime, [work = std::move(work), running = std::move(running)]() mutable {
    work();
    // Lowers the count as soon as the work returns, without waiting for the handler to be
    // destroyed. If the work throws, destroying the handler does it instead.
    running.reset();
  });
}

}  // namespace

// Asks only whether the board can upload at all. The kind merely selects the warning, so callers
// still have to look the kind up in the descriptors.
bool accepts_uploads(const board_load::BoardHost* board, std::string_view kind) {
  if (board != nullptr && uploads_to_service(*board)) return true;
  varkel_base::log::logger(kLogTarget)
      ->warn(kind == kFlipCard ? "flip-card image upload skipped: no REST connection"
                                           : "media upload skipped: no REST connection (open a server board)");
  return false;
}

// True means the task was queued, not that the picture arrived; later failures show up through the
// state. An empty selection returns false without a warning.
bool start_flip_card_image_upload(board_load::BoardHost& board, FlipCardRequest request, UploadState& state) {
  if (!accepts_uploads(&board, kFlipCard)) return false;
  if (request.ids.empty()) return false;
  // Overwrites whatever the caller put in these fields, so update, rest and upload always come
  // from the board that takes the upload.
  request.update = board.host ? board.host->descriptors.uploads().picture_update(kFlipCard) : nullptr;
  const UploadKind* upload = upload_kind(board, kFlipCard);
  if (request.update == nullptr || upload == nullptr) {
    varkel_base::log::logger(kLogTarget)->warn("flip-card image upload skipped: the board has no flip cards");
    return false;
  }
  request.rest = *board.rest;
  request.upload = *upload;
  // The request is moved in and the queue pointer copied, while state and clock are held by
  // reference and have to outlive the task.
  post_counted(board, state, [request = std::move(request), queue = board.upload_queue, &state, &clock = *board.clock] {
    run_flip_card_upload(request, state, *queue, clock);
  });
  return true;
}

bool start_media_upload(board_load::BoardHost& board, std::string_view kind, const std::filesystem::path& path,
                        UploadState& state) {
  if (!accepts_uploads(&board, kind)) return false;
  const UploadKind* upload = board.host ? media_kind(board.host->descriptors.uploads(), kind) : nullptr;
  if (upload == nullptr) return false;
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  // Refuses an oversized file at once, before a task is posted; a file of exactly kMaxUploadBytes
  // passes. If the size can't be read the upload still starts, and the task reports the failure
  // when it opens the file.
  if (!error && size > kMaxUploadBytes) {
    state.set_error(std::string(upload->size_message), board.clock->now_ms());
    return false;
  }
  varkel_core::Vec2 centre{0.0f, 0.0f};
  // The camera's centre is taken when the upload starts, so moving the view while the file is
  // being sent doesn't change the position handed on.
  if (board.host) centre = {board.host->camera_rig.camera.centre_x, board.host->camera_rig.camera.centre_y};
  UploadRequest request{std::string(kind), *upload, path, *board.rest, centre, {},
                        board.host ? board.host->descriptors.uploads().placed_record(kind) : nullptr};
  post_counted(board, state, [request = std::move(request), queue = board.upload_queue, &state, &clock = *board.clock] {
    run_media_upload(request, state, *queue, clock);
  });
  return true;
}

bool apply_completions(board_load::BoardHost& board) {
  // Checked before take_all, because taking empties the queue: without a host the completions stay
  // queued for a later call.
  if (!board.upload_queue || !board.host) return false;
  // The lock is released once the batch is taken, so uploads can push while it is applied. What
  // they add waits for the next call.
  std::vector<UploadCompletion> completions = board.upload_queue->take_all();
  for (UploadCompletion& completion : completions) {
    if (auto* spawn = std::get_if<Spawn>(&completion)) {
      board.host->set_tool(spawn->kind, spawn->record);
      continue;
    }
    // The cards selected when the file was chosen; those deleted since take nothing.
    const auto& picture = std::get<FlipCardImage>(completion);
    std::vector<varkel_core::entity::EntityId> cards;
    for (const std::uint64_t id : picture.ids) {
      // Ids are looked up in the world as it is now. If ids 4, 7 and 9 were chosen and 7 has since
      // gone, the picture goes to the other two.
      if (const auto entity = varkel_editor::host::id_translation::local_of_wire(board.host->world, id)) {
        cards.push_back(*entity);
      }
    }
    if (!cards.empty()) {
      (void)varkel_editor::host::selection_state::update_selection(*board.host, picture.kind, cards, picture.record);
    }
  }
  // Tells whether anything was taken from the queue, so it is true even when every card of a
  // picture has been deleted and nothing changed.
  return !completions.empty();
}

}  // namespace varkel_session::uploads

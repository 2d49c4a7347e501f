#pragma once
// Adding files to a board: the kinds a user can upload as the board's kinds describe them
// (their dialog, the service's path and part, the content type), the process-wide upload
// state the board screen shows (uploads running, the last percentage, a short-lived error
// banner), the records that turn an upload into an element, and the upload task, which runs
// on the board's runtime and hands its completion to the board's queue.
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/upload_handling.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/media_probe.hpp>
#include <varkel_session/upload_completion.hpp>

namespace varkel_session::uploads {

using varkel_base::json::Json;
using upload_completion::CompletionQueue;
using upload_completion::FlipCardImage;
using upload_completion::Spawn;
using upload_completion::UploadCompletion;

// The service's largest upload: a larger file is refused before anything is read or sent.
inline constexpr std::uint64_t kMaxUploadBytes = std::uint64_t{1} << 30;
inline constexpr double kErrorShownMs = 6000.0;
inline constexpr std::string_view kUploadFailed = "Не удалось загрузить файл";

using varkel_core::upload_handling::UploadKind;

// The kind's uploads as the board's kinds describe them; none when no kind of the board
// uploads files of that kind.
[[nodiscard]] const UploadKind* upload_kind(const board_load::BoardHost& board, std::string_view kind);
// A kind whose files become elements of their own: not a picture for elements already chosen.
[[nodiscard]] const UploadKind* media_kind(const varkel_core::upload_handling::UploadHandlings& uploads,
                                           std::string_view kind);
// A flip card's picture, which its kind describes as its own upload.
inline constexpr std::string_view kFlipCard = "flip-card";
// A card's picture not uploaded, its file not read, or its size not decoded from it.
inline constexpr std::string_view kFlipCardImageFailed = "Не удалось загрузить изображение";
inline constexpr std::string_view kFlipCardImageNotRead = "Не удалось прочитать изображение";
inline constexpr std::string_view kFlipCardImageUnreadable = "Не удалось распознать изображение";

// The kind's size message when the error says the file was too large (413, "too large"),
// else "Не удалось загрузить файл".
[[nodiscard]] std::string friendly_upload_error(const UploadKind& kind, std::string_view error);
// min(sent, total) × 100 / total; 0 for nothing to send.
[[nodiscard]] std::uint32_t progress_pct(std::uint64_t sent, std::uint64_t total);

// The process-wide upload state: every board's uploads count here.
class UploadState {
 public:
  [[nodiscard]] std::uint64_t active() const { return active_.load(); }
  [[nodiscard]] std::uint32_t pct() const { return pct_.load(); }
  void report(std::uint64_t sent, std::uint64_t total) { pct_.store(progress_pct(sent, total)); }
  // Shown until now_ms + 6000; a newer error replaces it and starts the period again.
  void set_error(std::string text, double now_ms);
  // The text while it is shown; the first call after its period clears it.
  [[nodiscard]] std::optional<std::string> error(double now_ms);

  // Held by each upload task from before its file is read until it ends in any way.
  class Running {
   public:
    explicit Running(UploadState& state);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    UploadState& state_;
  };

 private:
  std::atomic<std::uint64_t> active_{0};
  std::atomic<std::uint32_t> pct_{0};
  std::mutex mutex_;
  std::optional<std::pair<std::string, double>> error_;
};

[[nodiscard]] UploadState& upload_state();

// The stored file's address: "presigned_url", else "url"; none when that is no string or
// empty (an empty "presigned_url" does not fall back).
[[nodiscard]] std::optional<std::string> stored_url(const Json& answer);

struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
// The picture's size from its header; none when the bytes are no picture.
[[nodiscard]] std::optional<PictureSize> picture_size(std::span<const std::uint8_t> bytes);

// The element records, each with "spawn": true.
[[nodiscard]] Json image_record(const std::string& url, const Json& answer, const std::string& filename,
                                const std::optional<PictureSize>& size);
[[nodiscard]] Json audio_record(const std::string& url, const Json& answer, const std::string& filename,
                                double duration);
struct Poster {
  std::string url;
  std::string object_key;
  PictureSize size;  // of the picture; the card is fitted within 480
};
[[nodiscard]] Json video_record(const std::string& url, const Json& answer, const std::string& filename,
                                const std::optional<Poster>& poster, double duration);
[[nodiscard]] Json file_record(const std::string& url, const Json& answer, const std::string& filename,
                               std::uint64_t size_bytes);
// One upload: the file at `path` of the kind, to the board of `rest`. Reports progress to
// `state`; its completion goes to `queue`, its failure to the state's banner. Blocks for as
// long as it takes.
struct UploadRequest {
  std::string kind;
  // How the kind's files are sent, as the board's kind says.
  UploadKind upload;
  std::filesystem::path path;
  board_load::RestInfo rest;
  // Where the element goes when its kind places the record itself.
  varkel_core::Vec2 placement;
  // Told each percentage as the file's bytes go out.
  std::function<void(std::uint32_t)> on_progress;
  // The record of the stored file, when the kind of the board's registry that takes it makes
  // its own (a PDF's first page).
  varkel_core::upload_handling::PlacedRecord placed = nullptr;
};
void run_media_upload(const UploadRequest& request, UploadState& state, CompletionQueue& queue,
                      const varkel_base::clock::Clock& clock);

// The user-interface side: checks the board, the kind and the file's size, counts the upload
// as running and starts the task on the board's runtime, with the record its kind makes. False (and a log line or the size
// banner) when nothing was started.
bool start_media_upload(board_load::BoardHost& board, std::string_view kind, const std::filesystem::path& path,
                        UploadState& state = upload_state());

// A picture for the flip cards of `ids`, shown as `mode` ("cover" or "split"), made into
// their update by `update`, the flip card kind's answer of the board's registry. Blocks for
// as long as it takes; a failure sets the banner.
struct FlipCardRequest {
  std::vector<std::uint64_t> ids;
  std::string mode;
  std::filesystem::path path;
  board_load::RestInfo rest;
  varkel_core::upload_handling::PictureUpdate update = nullptr;
  UploadKind upload{};
};
void run_flip_card_upload(const FlipCardRequest& request, UploadState& state, CompletionQueue& queue,
                          const varkel_base::clock::Clock& clock);
// Whether the board (none: no board) is a service board that takes uploads; when not, the
// warning of the kind ("flip-card" or a media kind) is logged.
bool accepts_uploads(const board_load::BoardHost* board, std::string_view kind);
// As start_media_upload, for a flip card's picture: false (and a log line or a banner) when
// nothing was started, also when no kind of the board shows it.
bool start_flip_card_image_upload(board_load::BoardHost& board, FlipCardRequest request,
                                  UploadState& state = upload_state());

// The board's completions, in arrival order, handed to its host: each record to its kind's
// tool (an element kind not built into the board is logged by the host and places nothing),
// each flip-card picture to the cards of its ids that still live.
// Whether there were any.
bool apply_completions(board_load::BoardHost& board);

}  // namespace varkel_session::uploads

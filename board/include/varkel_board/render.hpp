#pragma once
// `varkel-board render`: a board's document file drawn on the GPU and written as a PNG.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <varkel_base/context.hpp>
#include <varkel_base/json.hpp>
#include <varkel_base/file.hpp>
#include <varkel_editor/host/render_host.hpp>
#include <varkel_utils/net/local_tasks.hpp>

namespace varkel_board::render {

// Larger images are refused before anything is drawn.
inline constexpr std::uint32_t kMaxSide = 8192;
// A document larger than this is refused before it is read.
inline constexpr std::uintmax_t kMaxDocumentBytes = varkel_base::file::kDefaultMaxBytes;

struct RenderOptions {
  std::filesystem::path document;  // a version-1 update, as the service stores it
  std::filesystem::path out;
  std::uint32_t width = 1280;
  std::uint32_t height = 720;
  // The folder holding "assets/...", served on the loopback interface as the asset base;
  // or the base URL of a service's assets (which wins when both are given); with neither,
  // fonts and icons cannot load and what needs them is not drawn.
  std::optional<std::filesystem::path> assets;
  std::optional<std::string> asset_base;
  // How long frames are drawn while plugins wait for assets before the image is taken as it is.
  double settle_ms = 30000.0;
  // The board's clock stands at this time (milliseconds) for the whole run, so that an
  // animated picture shows the frame of that moment; none: a steady clock.
  std::optional<double> clock_ms;
  // Plugin configurations set before the first frame, in order (a voting session, say).
  std::vector<std::pair<std::string, varkel_base::json::Json>> plugin_configs;
};

// Where the time of one run went: reading and projecting the document, building the world
// and the host (load); building and drawing the frames and reading the image back
// (frame); encoding and writing the PNG (encode).
struct RenderTimes {
  double load_ms = 0.0;
  double frame_ms = 0.0;
  double encode_ms = 0.0;
};

// Entities of the document that the image does not show, counted by one reason:
// "unknown component type shape-element.geometry", "unreadable entity (...)", "unreadable
// component shape-element.fill (...)" with why it cannot be read, the world's refusal, or
// the limit that kept part of it out of the image (a plugin's omissions).
struct LeftOut {
  std::string reason;
  std::size_t entities = 0;
  std::vector<std::string> named;  // the keys of the first kNamedLeftOut of them
  friend bool operator==(const LeftOut&, const LeftOut&) = default;
};
inline constexpr std::size_t kNamedLeftOut = 3;

// Content too large for the image even at the smallest zoom, of which the image shows the
// start at `zoom`.
struct Cropped {
  float content_width = 0.0f;
  float content_height = 0.0f;
  float zoom = 0.0f;
  friend bool operator==(const Cropped&, const Cropped&) = default;
};

// A drawn board: where the time went and what the image leaves out.
struct RenderReport {
  RenderTimes times;
  std::vector<LeftOut> left_out;  // by reason, in order of the reason's text
  bool waiting_content = false;   // the document holds content whose earlier updates are missing
  bool unsettled = false;         // assets were still loading when the time was up
  double settle_ms = 0.0;         // the time allowed
  std::optional<Cropped> cropped;
};

// What a user is told of a report, one line each: "left out 3 entities: 2 with unknown
// component type shape-element.geometry (entities 7, 9), 1 with unreadable entity (...)
// (entity 8)", naming at most kNamedLeftOut entities a reason, "the document holds content
// waiting for updates it does not have; that content is not drawn", "assets were still loading
// after 30 s; the image shows what had arrived", and "the content (400 x 380000 units) does not
// fit the image even at the smallest zoom (0.02); the image shows its top-left part at zoom
// 2.88 and leaves the rest out". None when the image shows the whole document.
[[nodiscard]] std::vector<std::string> notes(const RenderReport& report);

// Why no image was written.
struct RenderError {
  enum class Kind : std::uint8_t {
    ImageSize,      // a side of 0 or above kMaxSide
    Read,           // detail: the file reader's error
    NotAnUpdate,    // the bytes are no version-1 update
    Unprojectable,  // detail: the document model's error
    NoGpu,          // detail: the GPU's error
    Readback,       // detail: the GPU's error
    GpuErrors,      // detail: how many the device reported
    Encode,         // detail: the GPU's error
    Write,          // detail: the system's reason
    Assets,         // detail: the asset server's error
  };
  Kind kind = Kind::Read;
  std::string detail;
  friend bool operator==(const RenderError&, const RenderError&) = default;
};

// "cannot serve the assets: ..." when the asset folder cannot be served;
// "the image size must be between 1 and 8192 on each side", "not a valid document update",
// "no GPU: ...", "cannot read the frame: ...", "the GPU reported 3 errors while drawing
// (logged)", "cannot encode the image: ...", "cannot write the image: ...", or the cause's
// own text for Read and Unprojectable.
[[nodiscard]] std::string message(const RenderError& error);

// A render error with the board file (and what was being done with it) as context:
// "while reading board doc.bin: not a valid document update".
using RenderFailure = varkel_base::Context<RenderError>;

[[nodiscard]] std::expected<RenderReport, RenderFailure> run(const RenderOptions& options);

// A board already loaded elsewhere, drawn as `run` draws a document: on a GPU context of its
// own on the shared device, with `tasks` (the board's local task set) driven between frames,
// framed on its content once its plugins settle, and written to `options.out`; the document,
// asset and settle options other than `settle_ms` are not used. True when the plugins
// settled in time.
[[nodiscard]] std::expected<bool, RenderError> draw_host(varkel_editor::host::RenderHost& host,
                                                         varkel_utils::net::local_tasks::LocalTaskSet& tasks,
                                                         const RenderOptions& options);

}  // namespace varkel_board::render

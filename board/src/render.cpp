#include <varkel_board/render.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <thread>
#include <cmath>
#include <future>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <crdt/doc.hpp>
#include <varkel_base/clock.hpp>
#include <varkel_base/file.hpp>
#include <varkel_base/log.hpp>
#include <varkel_base/try.hpp>
#include <varkel_board/load.hpp>
#include <varkel_core/board_asset_urls.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/viewport.hpp>
#include <varkel_core/yrs_map/canonical_rollback.hpp>
#include <varkel_core/yrs_map/model_error.hpp>
#include <varkel_core/yrs_map/projection.hpp>
#include <varkel_gpu/gpu.hpp>
#include <varkel_gpu/image.hpp>
#include <varkel_gpu/readback.hpp>
#include <varkel_renderer/gpu_context.hpp>
#include <varkel_utils/net/asset_cache.hpp>
#include <varkel_utils/net/local_tasks.hpp>
#include <varkel_utils/net/static_server.hpp>

namespace varkel_board::render {

namespace {

constexpr const char* kTarget = "varkel_board::render";

std::unexpected<RenderError> fail(RenderError::Kind kind, std::string detail = {}) {
  return std::unexpected(RenderError{kind, std::move(detail)});
}

// Counts entities by reason, so that a board of ten thousand elements of a kind not drawn
// yet gives one line, not ten thousand; the first few of each are named.
class LeftOutTally {
 public:
  void add(std::string reason, std::string entity) {
    LeftOut& left_out = by_reason_.try_emplace(reason, LeftOut{reason, 0, {}}).first->second;
    ++left_out.entities;
    if (left_out.named.size() < kNamedLeftOut) left_out.named.push_back(std::move(entity));
  }
  [[nodiscard]] std::vector<LeftOut> take() const {
    std::vector<LeftOut> out;
    for (const auto& [reason, left_out] : by_reason_) out.push_back(left_out);
    return out;
  }

 private:
  std::map<std::string, LeftOut> by_reason_;
};

// The board's spawn commands, made while the host is built.
struct Projected {
  std::vector<varkel_core::world_command::WorldCommand> commands;
  // Keyed assets are found as a board load finds them: by the URLs other records pair
  // with their keys.
  varkel_core::board_asset_urls::UrlMap asset_urls;
  LeftOutTally left_out;
  bool waiting_content = false;
};

std::expected<Projected, RenderError> read_projection(const crdt::Doc& doc) {
  auto projected = varkel_core::yrs_map::projection::doc_to_entities_skipping(doc);
  if (!projected) return fail(RenderError::Kind::Unprojectable, varkel_core::yrs_map::message(projected.error()));
  varkel_core::board_asset_urls::UrlMap asset_urls;
  for (const auto& entity : projected->entities) {
    for (const auto& record : entity.components) varkel_core::board_asset_urls::collect_asset_urls(record, asset_urls);
  }
  Projected out{varkel_core::yrs_map::canonical_rollback::commands_from_entities(std::move(projected->entities)),
                std::move(asset_urls), {}, false};
  for (const auto& unreadable : projected->unreadable) {
    const std::string why = varkel_core::yrs_map::message(unreadable.error);
    out.left_out.add(unreadable.component_type ? fmt::format("unreadable component {} ({})", *unreadable.component_type, why)
                                               : fmt::format("unreadable entity ({})", why),
                     unreadable.entity_key);
  }
  if (const auto txn = doc.read()) out.waiting_content = txn->has_pending();
  return out;
}

using Projecting = std::promise<std::expected<Projected, RenderError>>;

// The board needs only the commands: they are handed over before the document is freed,
// which for a large board takes a while of its own.
void project(const std::filesystem::path& path, Projecting& projecting) {
  const auto bytes = varkel_base::file::read_all(path, kMaxDocumentBytes);
  if (!bytes) return projecting.set_value(fail(RenderError::Kind::Read, varkel_base::file::message(bytes.error())));
  // Only read: the client id is never used.
  crdt::Doc doc(1);
  if (!doc.apply_update(*bytes)) return projecting.set_value(fail(RenderError::Kind::NotAnUpdate));
  projecting.set_value(read_projection(doc));
}

std::string reason(const load::SpawnFailure& failure) {
  const auto* component = std::get_if<varkel_core::component_registry::ComponentError>(&failure.error.cause);
  if (component != nullptr && component->kind == varkel_core::component_registry::ComponentError::Kind::UnknownType) {
    return fmt::format("unknown component type {}", component->text);
  }
  return load::describe(failure);
}

// Whether every plugin has what it waits for and none asks for further frames but to
// animate: an animation asks for ever, while the picture it shows has long arrived.
bool settled(const varkel_editor::host::RenderHost& host) {
  if (host.runtime->has_pending() || host.runtime->full_rebuild_countdown() != 0) return false;
  return std::ranges::all_of(host.runtime->plugins(), [&](const auto& plugin) {
    const bool only_animating = !plugin->continuous_entities().empty();
    return plugin->is_ready(host.world) && plugin->assets_settled(host.world) &&
           (!plugin->requires_continuous_update() || only_animating);
  });
}

// Frames are drawn, and the board's tasks driven between them, until the plugins settle or
// the deadline passes; false when it passed. Each frame is waited for before the next is
// queued: a GPU slower than the loop would otherwise pile up frames that the readback
// waits for long after the deadline.
bool draw_until_settled(const varkel_gpu::Gpu& gpu, varkel_utils::net::local_tasks::LocalTaskSet& tasks,
                        varkel_editor::host::RenderHost& host, const varkel_gpu::Texture& target,
                        const RenderOptions& options, std::chrono::steady_clock::time_point deadline) {
  while (true) {
    (void)tasks.poll();
    (void)host.render_to_texture(target, options.width, options.height);
    (void)gpu.wait_for_submitted_work();
    if (settled(host)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Fetches wait on the network: give them a moment instead of drawing the same frame.
    if (tasks.poll() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The frames of the loaded board, read back; the host is framed on its content once its
// plugins have settled, so that the content bounds include text measured with its fonts.
// What the image leaves out of a frame drawn to the end of its time.
struct Shortfall {
  bool unsettled = false;
  std::optional<Cropped> cropped;
};

std::expected<varkel_gpu::TexelImage, RenderError> draw(const varkel_gpu::Gpu& gpu,
                                                        varkel_utils::net::local_tasks::LocalTaskSet& tasks,
                                                        varkel_editor::host::RenderHost& host,
                                                        const varkel_gpu::Texture& target, const RenderOptions& options,
                                                        Shortfall& shortfall) {
  const auto limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double, std::milli>(options.settle_ms));
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool done = draw_until_settled(gpu, tasks, host, target, options, deadline);
  if (const auto framing = load::content_framing(host)) {
    if (!framing->whole) shortfall.cropped = Cropped{framing->content_width, framing->content_height, framing->view.zoom};
    load::set_view(host, framing->view);
    // The new zoom may switch text to other glyphs; once late, one frame is all it gets.
    done = draw_until_settled(gpu, tasks, host, target, options,
                              done ? std::chrono::steady_clock::now() + limit : deadline) &&
           done;
  }
  shortfall.unsettled = !done;
  auto texels = varkel_gpu::read_texture(gpu, target);
  if (!texels) return fail(RenderError::Kind::Readback, varkel_gpu::to_string(texels.error()));
  if (const auto errors = gpu.take_errors(); !errors.empty()) {
    return fail(RenderError::Kind::GpuErrors, std::to_string(errors.total()));
  }
  return std::move(*texels);
}

// The image as a PNG file that readers never see half written.
std::expected<void, RenderError> write(varkel_gpu::TexelImage texels, const std::filesystem::path& out) {
  // The target stores colours sRGB-encoded; the file holds what the window shows.
  varkel_gpu::decode_srgb(texels.bytes);
  const varkel_gpu::RgbaImage image{texels.width, texels.height, std::move(texels.bytes)};
  const auto png = varkel_gpu::encode_png(image);
  if (!png) return fail(RenderError::Kind::Encode, varkel_gpu::to_string(png.error()));
  constexpr auto kReadable = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                             std::filesystem::perms::group_read | std::filesystem::perms::others_read;
  if (auto written = varkel_base::file::write_atomically(out, *png, kReadable); !written) {
    return fail(RenderError::Kind::Write, written.error().message());
  }
  return {};
}

double since_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

std::string message(const RenderError& error) {
  switch (error.kind) {
    case RenderError::Kind::ImageSize:
      return fmt::format("the image size must be between 1 and {} on each side", kMaxSide);
    case RenderError::Kind::NotAnUpdate: return "not a valid document update";
    case RenderError::Kind::NoGpu: return fmt::format("no GPU: {}", error.detail);
    case RenderError::Kind::Readback: return fmt::format("cannot read the frame: {}", error.detail);
    case RenderError::Kind::GpuErrors: return fmt::format("the GPU reported {} errors while drawing (logged)", error.detail);
    case RenderError::Kind::Encode: return fmt::format("cannot encode the image: {}", error.detail);
    case RenderError::Kind::Write: return fmt::format("cannot write the image: {}", error.detail);
    case RenderError::Kind::Assets: return fmt::format("cannot serve the assets: {}", error.detail);
    case RenderError::Kind::Read:
    case RenderError::Kind::Unprojectable: return error.detail;
  }
  return error.detail;
}

std::vector<std::string> notes(const RenderReport& report) {
  std::vector<std::string> out;
  if (!report.left_out.empty()) {
    std::size_t total = 0;
    std::vector<std::string> parts;
    for (const auto& [reason, entities, named] : report.left_out) {
      total += entities;
      parts.push_back(fmt::format("{} with {} ({} {}{})", entities, reason, named.size() == 1 ? "entity" : "entities",
                                  fmt::join(named, ", "), entities > named.size() ? ", ..." : ""));
    }
    out.push_back(fmt::format("left out {} {}: {}", total, total == 1 ? "entity" : "entities", fmt::join(parts, ", ")));
  }
  if (report.waiting_content) {
    out.emplace_back("the document holds content waiting for updates it does not have; that content is not drawn");
  }
  if (report.unsettled) {
    out.push_back(fmt::format("assets were still loading after {:.0f} s; the image shows what had arrived",
                              report.settle_ms / 1000.0));
  }
  if (const auto& cropped = report.cropped) {
    out.push_back(fmt::format("the content ({:.0f} x {:.0f} units) does not fit the image even at the smallest zoom "
                              "({}); the image shows its top-left part at zoom {:.3g} and leaves the rest out",
                              cropped->content_width, cropped->content_height, varkel_core::viewport::kMinZoom,
                              cropped->zoom));
  }
  return out;
}

std::expected<RenderReport, RenderFailure> run(const RenderOptions& options) {
  using varkel_base::with_context;
  if (options.width == 0 || options.height == 0 || options.width > kMaxSide || options.height > kMaxSide) {
    return fail(RenderError::Kind::ImageSize);
  }
  const std::string board = options.document.string();
  RenderReport report;
  RenderTimes& times = report.times;
  const auto started = std::chrono::steady_clock::now();
  // The document is read while the host and its pipelines are built; a document that
  // cannot be read is still the error reported first.
  Projecting promise;
  auto projection = promise.get_future();
  const std::jthread reader([&options, promise = std::move(promise)]() mutable { project(options.document, promise); });
  const auto document_error = [&]() -> std::optional<RenderFailure> {
    auto projected = projection.get();
    if (projected) return std::nullopt;
    return with_context("while reading board {}", board)(std::move(projected.error()));
  };
  auto shared = varkel_gpu::shared_gpu();
  if (!shared) {
    if (auto error = document_error()) return std::unexpected(std::move(*error));
    return fail(RenderError::Kind::NoGpu, varkel_gpu::to_string(shared.error()));
  }
  const varkel_gpu::Gpu& gpu = **shared;

  // Fonts and icons come from the asset base, the local folder served for this run unless a
  // service's base is given.
  std::unique_ptr<varkel_utils::net::static_server::StaticServer> server;
  if (options.asset_base) {
    varkel_utils::net::asset_cache::set_asset_base(*options.asset_base);
  } else if (options.assets) {
    auto started_server = varkel_utils::net::static_server::StaticServer::start(*options.assets);
    if (!started_server) {
      if (auto error = document_error()) return std::unexpected(std::move(*error));
      return fail(RenderError::Kind::Assets, varkel_utils::net::static_server::message(started_server.error()));
    }
    server = std::move(*started_server);
    varkel_utils::net::asset_cache::set_asset_base(server->origin());
  }
  report.settle_ms = options.settle_ms;

  // The board's local task set: the tasks its plugins spawn (asset fetches) advance before
  // each frame, as a board session drives them.
  varkel_utils::net::local_tasks::LocalTaskSet tasks;
  const auto entered = tasks.enter();
  auto context = varkel_renderer::gpu::GpuContext::for_board(gpu);
  context.resize(options.width, options.height);
  const varkel_base::clock::SteadyClock steady;
  const varkel_base::clock::ManualClock standing(options.clock_ms.value_or(0.0));
  const varkel_base::clock::Clock& clock = options.clock_ms ? static_cast<const varkel_base::clock::Clock&>(standing) : steady;
  auto host = load::open_host(std::move(context), clock);
  auto projected = VARKEL_TRY_WITH(projection.get(), with_context("while reading board {}", board));
  report.waiting_content = projected.waiting_content;
  const auto refused = load::fill_board(*host, std::move(projected.commands), {});
  for (const auto& failure : refused) projected.left_out.add(reason(failure), std::to_string(failure.id));
  host->world.insert_resource(varkel_core::board_asset_urls::BoardAssetUrls{std::move(projected.asset_urls)});
  host->resize(options.width, options.height, options.width, options.height, 1.0f);
  // Animations are drawn still at their first frame, as in a hidden tab: a picture that keeps
  // moving would never settle; on a standing clock they show the frame of its moment. A
  // configuration given on the command line may say otherwise.
  host->set_plugin_config("animation", options.clock_ms ? varkel_base::json::Json{{"followClock", true}}
                                                        : varkel_base::json::Json{{"tabVisible", false}});
  for (const auto& [name, config] : options.plugin_configs) host->set_plugin_config(name, config);
  const auto target = varkel_gpu::create_texture_2d(gpu.device(), {.label = "board_render_target",
                                                                   .width = options.width,
                                                                   .height = options.height,
                                                                   .format = WGPUTextureFormat_RGBA8UnormSrgb,
                                                                   .usage = WGPUTextureUsage_RenderAttachment |
                                                                            WGPUTextureUsage_CopySrc});
  times.load_ms = since_ms(started);
  varkel_base::log::perf(kTarget, "render.load", times.load_ms);

  const auto drawn = std::chrono::steady_clock::now();
  Shortfall shortfall;
  auto texels = VARKEL_TRY_WITH(draw(gpu, tasks, *host, target, options, shortfall),
                                with_context("while drawing board {}", board));
  report.unsettled = shortfall.unsettled;
  report.cropped = shortfall.cropped;
  // What the plugins' limits kept out of the frame counts as what the document could not give.
  for (const auto& plugin : host->runtime->plugins()) {
    for (const auto& omission : plugin->omissions(host->world)) {
      const auto synced = host->world.synced_of(omission.entity);
      projected.left_out.add(omission.reason, std::to_string(synced ? synced->value : omission.entity.to_bits()));
    }
  }
  report.left_out = projected.left_out.take();
  times.frame_ms = since_ms(drawn);
  varkel_base::log::perf(kTarget, "render.frame", times.frame_ms);

  const auto encoding = std::chrono::steady_clock::now();
  VARKEL_TRY_WITH(write(std::move(texels), options.out), with_context("while writing {}", options.out.string()));
  times.encode_ms = since_ms(encoding);
  varkel_base::log::perf(kTarget, "render.encode", times.encode_ms);
  return report;
}

std::expected<bool, RenderError> draw_host(varkel_editor::host::RenderHost& host,
                                           varkel_utils::net::local_tasks::LocalTaskSet& tasks,
                                           const RenderOptions& options) {
  if (options.width == 0 || options.height == 0 || options.width > kMaxSide || options.height > kMaxSide) {
    return fail(RenderError::Kind::ImageSize);
  }
  auto shared = varkel_gpu::shared_gpu();
  if (!shared) return fail(RenderError::Kind::NoGpu, varkel_gpu::to_string(shared.error()));
  const varkel_gpu::Gpu& gpu = **shared;
  auto context = varkel_renderer::gpu::GpuContext::for_board(gpu);
  context.resize(options.width, options.height);
  host.set_gpu_context(std::move(context));
  host.resize(options.width, options.height, options.width, options.height, 1.0f);
  const auto target = varkel_gpu::create_texture_2d(gpu.device(), {.label = "board_host_target",
                                                                   .width = options.width,
                                                                   .height = options.height,
                                                                   .format = WGPUTextureFormat_RGBA8UnormSrgb,
                                                                   .usage = WGPUTextureUsage_RenderAttachment |
                                                                            WGPUTextureUsage_CopySrc});
  Shortfall shortfall;
  auto texels = VARKEL_TRY(draw(gpu, tasks, host, target, options, shortfall));
  VARKEL_TRY(write(std::move(texels), options.out));
  return !shortfall.unsettled;
}

}  // namespace varkel_board::render

#include <varkel_board/render.hpp>

#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include <crdt/doc.hpp>
#include <varkel_base/clock.hpp>
#include <varkel_base/file.hpp>
#include <varkel_base/log.hpp>
#include <varkel_base/try.hpp>
#include <varkel_board/load.hpp>
#include <varkel_core/yrs_map/model_error.hpp>
#include <varkel_core/yrs_map/projection.hpp>
#include <varkel_gpu/gpu.hpp>
#include <varkel_gpu/image.hpp>
#include <varkel_gpu/readback.hpp>
#include <varkel_renderer/gpu_context.hpp>
#include <varkel_utils/net/local_tasks.hpp>

namespace varkel_board::render {

namespace {

// A document larger than this is refused before it is read.
constexpr std::uintmax_t kMaxDocumentBytes = 256u << 20;
// Larger images are refused before anything is drawn.
constexpr std::uint32_t kMaxSide = 8192;
constexpr const char* kTarget = "varkel_board::render";

std::expected<std::vector<std::uint8_t>, std::string> read_document(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return std::unexpected(fmt::format("cannot read {}: {}", path.string(), error.message()));
  if (size > kMaxDocumentBytes) {
    return std::unexpected(fmt::format("{} is {} bytes, more than the {} a document may have", path.string(), size,
                                       kMaxDocumentBytes));
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(fmt::format("cannot read {}", path.string()));
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::expected<varkel_base::json::Json, std::string> project(const std::filesystem::path& path) {
  const auto bytes = VARKEL_TRY(read_document(path));
  // Only read: the client id is never used.
  crdt::Doc doc(1);
  if (!doc.apply_update(bytes)) return std::unexpected(fmt::format("{} is not a valid document update", path.string()));
  auto projected = varkel_core::yrs_map::projection::doc_to_snapshot_skipping(doc);
  if (!projected) return std::unexpected(varkel_core::yrs_map::message(projected.error()));
  return std::move(projected->snapshot);
}

double since_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

std::expected<RenderTimes, std::string> run(const RenderOptions& options) {
  if (options.width == 0 || options.height == 0 || options.width > kMaxSide || options.height > kMaxSide) {
    return std::unexpected(fmt::format("the image size must be between 1 and {} on each side", kMaxSide));
  }
  RenderTimes times;
  const auto started = std::chrono::steady_clock::now();
  const auto snapshot = VARKEL_TRY(project(options.document));
  auto shared = varkel_gpu::shared_gpu();
  if (!shared) return std::unexpected(fmt::format("no GPU: {}", varkel_gpu::to_string(shared.error())));
  const varkel_gpu::Gpu& gpu = **shared;

  // The board's local task set: the tasks its plugins spawn (asset fetches) advance before
  // each frame, as a board session drives them.
  varkel_utils::net::local_tasks::LocalTaskSet tasks;
  const auto entered = tasks.enter();
  auto context = varkel_renderer::gpu::GpuContext::for_board(gpu);
  context.resize(options.width, options.height);
  const varkel_base::clock::SteadyClock clock;
  auto host = load::load_board(snapshot, {}, std::move(context), clock);
  host->resize(options.width, options.height, options.width, options.height, 1.0f);
  const auto target = varkel_gpu::create_texture_2d(gpu.device(), {.label = "board_render_target",
                                                                   .width = options.width,
                                                                   .height = options.height,
                                                                   .format = WGPUTextureFormat_RGBA8UnormSrgb,
                                                                   .usage = WGPUTextureUsage_RenderAttachment |
                                                                            WGPUTextureUsage_CopySrc});
  times.load_ms = since_ms(started);
  varkel_base::log::perf(kTarget, "render.load", times.load_ms);

  // The first frame builds the plugins' entity sets that the content bounds come from.
  const auto drawn = std::chrono::steady_clock::now();
  (void)tasks.poll();
  (void)host->render_to_texture(target, options.width, options.height);
  if (const auto view = load::content_view(*host)) {
    load::set_view(*host, *view);
    (void)tasks.poll();
    (void)host->render_to_texture(target, options.width, options.height);
  }
  auto texels = varkel_gpu::read_texture(gpu, target);
  if (!texels) return std::unexpected(fmt::format("cannot read the frame: {}", varkel_gpu::to_string(texels.error())));
  if (const auto errors = gpu.take_errors(); !errors.empty()) {
    return std::unexpected(fmt::format("the GPU reported {} errors while drawing (logged)", errors.total()));
  }
  times.frame_ms = since_ms(drawn);
  varkel_base::log::perf(kTarget, "render.frame", times.frame_ms);

  const auto encoding = std::chrono::steady_clock::now();
  const varkel_gpu::RgbaImage image{texels->width, texels->height, std::move(texels->bytes)};
  const auto png = varkel_gpu::encode_png(image);
  if (!png) return std::unexpected(fmt::format("cannot encode the image: {}", varkel_gpu::to_string(png.error())));
  constexpr auto kReadable = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                             std::filesystem::perms::group_read | std::filesystem::perms::others_read;
  if (auto written = varkel_base::file::write_atomically(options.out, *png, kReadable); !written) {
    return std::unexpected(fmt::format("cannot write {}: {}", options.out.string(), written.error().message()));
  }
  times.encode_ms = since_ms(encoding);
  varkel_base::log::perf(kTarget, "render.encode", times.encode_ms);
  return times;
}

}  // namespace varkel_board::render

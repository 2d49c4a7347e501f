#pragma once
// The GPU objects every render plugin receives, and the back-end kind they draw on.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <varkel_gpu/gpu.hpp>

namespace varkel_renderer::gpu {

// How plugins keep per-element arrays on the GPU: storage buffers, or data textures where
// shaders cannot read storage buffers.
enum class Backend : std::uint8_t { WebGPU, WebGL2 };

// "WebGPU" or "WebGL2".
[[nodiscard]] std::string_view to_string(Backend backend);

enum class PresentMode : std::uint8_t { Fifo, FifoRelaxed, Immediate, Mailbox };
enum class AlphaMode : std::uint8_t { Auto, Opaque, Premultiplied, Unpremultiplied, Inherit };

struct SurfaceConfiguration {
  WGPUTextureUsage usage = WGPUTextureUsage_RenderAttachment;
  WGPUTextureFormat format = WGPUTextureFormat_RGBA8UnormSrgb;
  std::uint32_t width = 1280;
  std::uint32_t height = 720;
  PresentMode present_mode = PresentMode::Fifo;
  std::uint32_t desired_maximum_frame_latency = 2;
  AlphaMode alpha_mode = AlphaMode::Auto;
  std::vector<WGPUTextureFormat> view_formats;
};

enum class SurfaceTextureStatus : std::uint8_t {
  SuccessOptimal,
  SuccessSuboptimal,
  Timeout,
  Outdated,
  Lost,
  Error,
};

// The status's debug text, such as "Timeout".
[[nodiscard]] std::string_view to_string(SurfaceTextureStatus status);

struct SurfaceTexture {
  varkel_gpu::Texture texture;
  SurfaceTextureStatus status = SurfaceTextureStatus::Error;
};

// A window surface that frames are presented to. The board draws offscreen and has none;
// a windowed host supplies its own.
class Surface {
 public:
  virtual ~Surface() = default;
  virtual void configure(const varkel_gpu::Device& device, const SurfaceConfiguration& config) = 0;
  [[nodiscard]] virtual SurfaceTexture current_texture() = 0;
  virtual void present() = 0;
};

struct GpuContext {
  std::shared_ptr<Surface> surface;  // none for the board
  // The GPU the handles below belong to: its error scopes, limits and lost flag.
  std::shared_ptr<const varkel_gpu::Gpu> gpu;
  varkel_gpu::Instance instance;
  varkel_gpu::Adapter adapter;
  varkel_gpu::Device device;
  varkel_gpu::Queue queue;
  SurfaceConfiguration config;
  std::uint32_t sample_count = 1;
  Backend backend = Backend::WebGPU;
  // What plugins size their buffers by: the device's limits (tests lower them).
  varkel_gpu::DeviceLimits limits;

  // The board's context on the shared GPU: no surface, RGBA8 sRGB render attachment,
  // 1280 x 720, one sample, storage-buffer back end, the device's limits.
  [[nodiscard]] static GpuContext for_board(const varkel_gpu::Gpu& gpu);

  // Takes the new size unless a side is 0, and reconfigures the surface when there is one.
  void resize(std::uint32_t width, std::uint32_t height);
};

}  // namespace varkel_renderer::gpu

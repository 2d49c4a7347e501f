/*
 * Gathers the handles of an opened GPU into one context, keeps the surface size in step with the
 * window, and names backend and surface states as text.
 */
#include <varkel_renderer/gpu_context.hpp>

namespace varkel_renderer::gpu {

std::string_view to_string(Backend backend) {
  switch (backend) {
    case Backend::WebGPU: return "WebGPU";
    case Backend::WebGL2: return "WebGL2";
  }
  // Reached only by a value outside the enumerators.
  return "WebGPU";
}

std::string_view to_string(SurfaceTextureStatus status) {
  switch (status) {
    case SurfaceTextureStatus::SuccessOptimal: return "SuccessOptimal";
    case SurfaceTextureStatus::SuccessSuboptimal: return "SuccessSuboptimal";
    case SurfaceTextureStatus::Timeout: return "Timeout";
    case SurfaceTextureStatus::Outdated: return "Outdated";
    case SurfaceTextureStatus::Lost: return "Lost";
    case SurfaceTextureStatus::Error: return "Error";
  }
  return "Error";
}

// Shares ownership of gpu, which must already be held by a shared_ptr or shared_from_this throws.
// The surface and its config are not set here.
GpuContext GpuContext::for_board(const varkel_gpu::Gpu& gpu) {
  GpuContext context;
  context.gpu = gpu.shared_from_this();
  context.instance = gpu.instance();
  context.adapter = gpu.adapter();
  context.device = gpu.device();
  context.queue = gpu.queue();
  context.limits = gpu.limits();
  return context;
}

void GpuContext::resize(std::uint32_t width, std::uint32_t height) {
  // A surface can't be configured with a zero side, so the last usable size stays in force.
  if (width == 0 || height == 0) return;
  config.width = width;
  config.height = height;
  // Without a surface the size is still recorded in config.
  if (surface) surface->configure(device, config);
}

}  // namespace varkel_renderer::gpu

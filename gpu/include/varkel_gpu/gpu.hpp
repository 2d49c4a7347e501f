#pragma once
// The process's GPU: one instance, adapter, device and queue, shared by every board.
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <varkel_gpu/error.hpp>
#include <varkel_gpu/handle.hpp>

namespace varkel_gpu {

struct AdapterInfo {
  std::string vendor;
  std::string architecture;
  std::string device;  // "llvmpipe (...)" on Mesa's software Vulkan
  std::string description;
  WGPUBackendType backend = WGPUBackendType_Undefined;
};

// The limits of a device that the project sizes things by.
struct DeviceLimits {
  std::uint32_t max_texture_dimension_2d = 0;
  std::uint64_t max_buffer_size = 0;

  friend bool operator==(const DeviceLimits&, const DeviceLimits&) = default;
};

// A device's limits; all zero when the device cannot answer (it is lost or not a device).
[[nodiscard]] DeviceLimits query_limits(const Device& device);

// One distinct error and how often it was reported.
struct ErrorCount {
  GpuError error;
  std::uint64_t count = 0;
};

// The errors a device reported outside any scope since they were last taken: each distinct
// error once, in order of first report, with its count. An error that repeats every frame
// keeps one entry, and past kMaxListed distinct errors further ones are only counted.
struct ErrorTally {
  static constexpr std::size_t kMaxListed = 16;
  std::vector<ErrorCount> errors;
  std::uint64_t unlisted = 0;  // reports of errors beyond the listed ones

  [[nodiscard]] bool empty() const { return errors.empty() && unlisted == 0; }
  [[nodiscard]] std::uint64_t total() const;
};

class Gpu : public std::enable_shared_from_this<Gpu> {
 public:
  // Requests a Vulkan adapter and a device on it. No display is needed.
  [[nodiscard]] static std::expected<std::shared_ptr<Gpu>, GpuError> create();
  Gpu(const Gpu&) = delete;
  Gpu& operator=(const Gpu&) = delete;
  // Destroys the device: every object made on it stops working.
  ~Gpu();

  [[nodiscard]] const Instance& instance() const { return instance_; }
  [[nodiscard]] const Adapter& adapter() const { return adapter_; }
  [[nodiscard]] const Device& device() const { return device_; }
  [[nodiscard]] const Queue& queue() const { return queue_; }
  [[nodiscard]] const AdapterInfo& adapter_info() const { return adapter_info_; }
  [[nodiscard]] const DeviceLimits& limits() const { return limits_; }

  // Whether the device was lost (by the driver, or destroyed by someone else). Objects made
  // on it no longer work: their owners drop them and rebuild on a new shared GPU.
  [[nodiscard]] bool lost() const;

  // Blocks until the future completes, its callback having run; the thread sleeps in the
  // driver meanwhile. Futures of a lost device complete with an error status. No: the
  // instance refused the wait (a future it does not know), and the callback has not run.
  [[nodiscard]] bool wait(WGPUFuture future) const;
  // Whether the future has completed (its callback then ran), without waiting.
  [[nodiscard]] bool poll(WGPUFuture future) const;
  // Blocks until the GPU has done all work submitted so far. A loop that submits frames
  // faster than the GPU draws them waits here, so that no backlog outlives its deadline.
  // False when the wait was refused or the device is lost.
  [[nodiscard]] bool wait_for_submitted_work() const;

  // Runs `make` inside validation, out-of-memory and internal error scopes: its result, or
  // the first error the device reported while it ran (logged).
  template <class Make>
  [[nodiscard]] auto scoped(Make&& make) const -> std::expected<std::invoke_result_t<Make>, GpuError> {
    push_error_scopes();
    auto result = std::forward<Make>(make)();
    if (auto error = pop_error_scopes()) return std::unexpected(std::move(*error));
    return result;
  }

  // The errors reported outside any scope since the last call, which starts a new tally;
  // the frame loop takes them once per frame. An error is logged the first time it is
  // reported; when it has repeated, one more line gives its count.
  [[nodiscard]] ErrorTally take_errors() const;

  // Keeps the pipeline alive as long as the device. Compiling a pipeline is the costliest
  // thing a renderer makes, and the device gives an identical request the pipeline it
  // compiled before only while that one is alive: kept, a board opened later (another tab,
  // a reload) draws without compiling again. Identical requests share one entry.
  void keep(const RenderPipeline& pipeline) const;

 private:
  struct Reports;
  Gpu();
  void push_error_scopes() const;
  [[nodiscard]] std::optional<GpuError> pop_error_scopes() const;

  // Declared first so that it outlives the device whose callbacks write to it.
  std::unique_ptr<Reports> reports_;
  Instance instance_;
  Adapter adapter_;
  AdapterInfo adapter_info_;
  Device device_;
  Queue queue_;
  DeviceLimits limits_;
  // Declared after the device so that they are released before it.
  mutable std::mutex kept_mutex_;
  mutable std::vector<RenderPipeline> kept_pipelines_;
};

// The process-wide GPU, created on first use; the same error on every call when that
// failed. Once its device is lost, the next call makes a new one. Safe to call from any
// thread.
[[nodiscard]] std::expected<std::shared_ptr<Gpu>, GpuError> shared_gpu();

// Compiles WGSL text; a syntax or validation error comes back with the compiler's message.
[[nodiscard]] std::expected<ShaderModule, GpuError> create_shader_module(const Gpu& gpu,
                                                                         std::string_view label,
                                                                         std::string_view wgsl);
// A 2D texture of one mip level. Made without an error scope: a refusal reaches the
// device's error reporting, as for the other objects of a frame.
struct TextureOptions {
  std::string_view label;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  WGPUTextureFormat format = WGPUTextureFormat_RGBA8Unorm;
  WGPUTextureUsage usage = WGPUTextureUsage_None;
  std::uint32_t sample_count = 1;
};
[[nodiscard]] Texture create_texture_2d(const Device& device, const TextureOptions& options);

// A sampler for 2D textures without mip levels: both filters `filter`, every axis `address`.
struct SamplerOptions {
  std::string_view label;
  WGPUFilterMode filter = WGPUFilterMode_Linear;
  WGPUAddressMode address = WGPUAddressMode_ClampToEdge;
};
[[nodiscard]] std::expected<Sampler, GpuError> create_sampler(const Gpu& gpu, const SamplerOptions& options);

[[nodiscard]] std::expected<RenderPipeline, GpuError> create_render_pipeline(
    const Gpu& gpu, const WGPURenderPipelineDescriptor& descriptor);

// Submits one command buffer on the queue.
void submit(const Gpu& gpu, const CommandBuffer& commands);

}  // namespace varkel_gpu

#pragma once
// The process's GPU: one instance, adapter, device and queue, shared by every board.
#include <expected>
#include <functional>
#include <memory>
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

class Gpu {
 public:
  // Requests a Vulkan adapter and a device on it. No display is needed.
  [[nodiscard]] static std::expected<std::unique_ptr<Gpu>, GpuError> create();
  Gpu(const Gpu&) = delete;
  Gpu& operator=(const Gpu&) = delete;
  // Destroys the device: every object made on it stops working.
  ~Gpu();

  [[nodiscard]] const Instance& instance() const { return instance_; }
  [[nodiscard]] const Adapter& adapter() const { return adapter_; }
  [[nodiscard]] const Device& device() const { return device_; }
  [[nodiscard]] const Queue& queue() const { return queue_; }
  [[nodiscard]] const AdapterInfo& adapter_info() const { return adapter_info_; }

  // Services the instance's callbacks until `done` answers yes. Every asynchronous call of
  // this layer completes (or is cancelled, when the device is lost) while this runs.
  void wait_until(const std::function<bool()>& done) const;

  // Runs `make` inside validation, out-of-memory and internal error scopes: its result, or
  // the first error the device reported while it ran (logged).
  template <class Make>
  [[nodiscard]] auto scoped(Make&& make) -> std::expected<std::invoke_result_t<Make>, GpuError> {
    push_error_scopes();
    auto result = std::forward<Make>(make)();
    if (auto error = pop_error_scopes()) return std::unexpected(std::move(*error));
    return result;
  }

  // The errors the device reported outside any scope since the last call; each was logged
  // when it happened.
  [[nodiscard]] std::vector<GpuError> take_errors();

 private:
  struct Reports;
  Gpu();
  void push_error_scopes();
  [[nodiscard]] std::optional<GpuError> pop_error_scopes();

  // Declared first so that it outlives the device whose callbacks write to it.
  std::unique_ptr<Reports> reports_;
  Instance instance_;
  Adapter adapter_;
  AdapterInfo adapter_info_;
  Device device_;
  Queue queue_;
};

// The process-wide GPU, created on first use; the same error on every call when that
// failed. Safe to call from any thread.
[[nodiscard]] std::expected<Gpu*, GpuError> shared_gpu();

// Compiles WGSL text; a syntax or validation error comes back with the compiler's message.
[[nodiscard]] std::expected<ShaderModule, GpuError> create_shader_module(Gpu& gpu,
                                                                         std::string_view label,
                                                                         std::string_view wgsl);
[[nodiscard]] std::expected<RenderPipeline, GpuError> create_render_pipeline(
    Gpu& gpu, const WGPURenderPipelineDescriptor& descriptor);

// Submits one command buffer on the queue.
void submit(const Gpu& gpu, const CommandBuffer& commands);

}  // namespace varkel_gpu

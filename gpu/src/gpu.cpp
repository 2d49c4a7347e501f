#include <varkel_gpu/gpu.hpp>

#include <array>
#include <mutex>
#include <optional>
#include <thread>

#include <varkel_base/log.hpp>

namespace varkel_gpu {
namespace {

const std::string kTarget = "varkel_gpu";

}  // namespace

// What the device reports through its callbacks, possibly from Dawn's own threads.
struct Gpu::Reports {
  std::mutex mutex;
  std::vector<GpuError> errors;

  static void on_error(const WGPUDevice*, WGPUErrorType type, WGPUStringView message,
                       void* self, void*) {
    GpuError error{kind_of(type), text_of(message)};
    varkel_base::log::logger(kTarget)->error("{}", to_string(error));
    auto& reports = *static_cast<Reports*>(self);
    const std::scoped_lock lock(reports.mutex);
    reports.errors.push_back(std::move(error));
  }

  // Later calls on a lost device do nothing; scoped calls and readbacks report the loss.
  static void on_lost(const WGPUDevice*, WGPUDeviceLostReason reason, WGPUStringView message,
                      void*, void*) {
    // Our own teardown loses the device on purpose.
    if (reason == WGPUDeviceLostReason_Destroyed || reason == WGPUDeviceLostReason_CallbackCancelled)
      return;
    varkel_base::log::logger(kTarget)->error("{}", to_string({GpuErrorKind::DeviceLost, text_of(message)}));
  }
};

Gpu::Gpu() : reports_(std::make_unique<Reports>()) {}

Gpu::~Gpu() {
  // Destroyed, not just released: objects still held elsewhere must not keep it alive past
  // the reports its callbacks write to.
  if (device_) wgpuDeviceDestroy(device_.get());
  queue_.reset();
  device_.reset();
  adapter_.reset();
  instance_.reset();
}

void Gpu::wait_until(const std::function<bool()>& done) const {
  while (!done()) {
    // Also ticks the instance's devices, which completes their mapping and scope callbacks.
    wgpuInstanceProcessEvents(instance_.get());
    if (!done()) std::this_thread::yield();
  }
}

std::expected<std::unique_ptr<Gpu>, GpuError> Gpu::create() {
  std::unique_ptr<Gpu> gpu(new Gpu());
  gpu->instance_ = Instance::adopt(wgpuCreateInstance(nullptr));
  if (!gpu->instance_) return std::unexpected(GpuError{GpuErrorKind::AdapterUnavailable, "no instance"});

  struct AdapterRequest {
    bool done = false;
    WGPUAdapter adapter = nullptr;
    std::string message;
  } adapter_request;
  const WGPURequestAdapterOptions options{
      .nextInChain = nullptr,
      .featureLevel = WGPUFeatureLevel_Core,
      .powerPreference = WGPUPowerPreference_Undefined,
      .forceFallbackAdapter = 0,
      .backendType = WGPUBackendType_Vulkan,
      .compatibleSurface = nullptr,
  };
  wgpuInstanceRequestAdapter(
      gpu->instance_.get(), &options,
      WGPURequestAdapterCallbackInfo{
          .nextInChain = nullptr,
          .mode = WGPUCallbackMode_AllowProcessEvents,
          .callback =
              [](WGPURequestAdapterStatus status, WGPUAdapter adapter, WGPUStringView message,
                 void* request, void*) {
                auto& r = *static_cast<AdapterRequest*>(request);
                if (status == WGPURequestAdapterStatus_Success) r.adapter = adapter;
                r.message = text_of(message);
                r.done = true;
              },
          .userdata1 = &adapter_request,
          .userdata2 = nullptr,
      });
  gpu->wait_until([&] { return adapter_request.done; });
  if (adapter_request.adapter == nullptr) {
    GpuError error{GpuErrorKind::AdapterUnavailable, adapter_request.message};
    varkel_base::log::logger(kTarget)->error("{}", to_string(error));
    return std::unexpected(std::move(error));
  }
  gpu->adapter_ = Adapter::adopt(adapter_request.adapter);

  WGPUAdapterInfo info{};
  if (wgpuAdapterGetInfo(gpu->adapter_.get(), &info) == WGPUStatus_Success) {
    gpu->adapter_info_ = AdapterInfo{text_of(info.vendor), text_of(info.architecture),
                                     text_of(info.device), text_of(info.description),
                                     info.backendType};
    wgpuAdapterInfoFreeMembers(info);
  }

  struct DeviceRequest {
    bool done = false;
    WGPUDevice device = nullptr;
    std::string message;
  } device_request;
  const WGPUDeviceDescriptor descriptor{
      .nextInChain = nullptr,
      .label = string_view("varkel_device"),
      .requiredFeatureCount = 0,
      .requiredFeatures = nullptr,
      .requiredLimits = nullptr,
      .defaultQueue = {.nextInChain = nullptr, .label = string_view("varkel_queue")},
      .deviceLostCallbackInfo = {.nextInChain = nullptr,
                                 .mode = WGPUCallbackMode_AllowSpontaneous,
                                 .callback = &Reports::on_lost,
                                 .userdata1 = gpu->reports_.get(),
                                 .userdata2 = nullptr},
      .uncapturedErrorCallbackInfo = {.nextInChain = nullptr,
                                      .callback = &Reports::on_error,
                                      .userdata1 = gpu->reports_.get(),
                                      .userdata2 = nullptr},
  };
  wgpuAdapterRequestDevice(
      gpu->adapter_.get(), &descriptor,
      WGPURequestDeviceCallbackInfo{
          .nextInChain = nullptr,
          .mode = WGPUCallbackMode_AllowProcessEvents,
          .callback =
              [](WGPURequestDeviceStatus status, WGPUDevice device, WGPUStringView message,
                 void* request, void*) {
                auto& r = *static_cast<DeviceRequest*>(request);
                if (status == WGPURequestDeviceStatus_Success) r.device = device;
                r.message = text_of(message);
                r.done = true;
              },
          .userdata1 = &device_request,
          .userdata2 = nullptr,
      });
  gpu->wait_until([&] { return device_request.done; });
  if (device_request.device == nullptr) {
    GpuError error{GpuErrorKind::DeviceRequestFailed, device_request.message};
    varkel_base::log::logger(kTarget)->error("{}", to_string(error));
    return std::unexpected(std::move(error));
  }
  gpu->device_ = Device::adopt(device_request.device);
  gpu->queue_ = Queue::adopt(wgpuDeviceGetQueue(gpu->device_.get()));
  varkel_base::log::logger(kTarget)->debug("GPU adapter: {} ({})", gpu->adapter_info_.device,
                                           gpu->adapter_info_.description);
  return gpu;
}

std::vector<GpuError> Gpu::take_errors() {
  const std::scoped_lock lock(reports_->mutex);
  return std::exchange(reports_->errors, {});
}

namespace {
constexpr std::array kScopeFilters{WGPUErrorFilter_Validation, WGPUErrorFilter_OutOfMemory,
                                   WGPUErrorFilter_Internal};
}

void Gpu::push_error_scopes() {
  for (const WGPUErrorFilter filter : kScopeFilters) wgpuDevicePushErrorScope(device_.get(), filter);
}

std::optional<GpuError> Gpu::pop_error_scopes() {
  struct Popped {
    int remaining = kScopeFilters.size();
    std::optional<GpuError> first;  // the innermost scope reports first
  } popped;
  for (std::size_t i = 0; i < kScopeFilters.size(); ++i) {
    wgpuDevicePopErrorScope(
        device_.get(),
        WGPUPopErrorScopeCallbackInfo{
            .nextInChain = nullptr,
            .mode = WGPUCallbackMode_AllowProcessEvents,
            .callback =
                [](WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView message,
                   void* state, void*) {
                  auto& p = *static_cast<Popped*>(state);
                  --p.remaining;
                  if (p.first) return;
                  if (status == WGPUPopErrorScopeStatus_Success && type != WGPUErrorType_NoError)
                    p.first = GpuError{kind_of(type), text_of(message)};
                  else if (status != WGPUPopErrorScopeStatus_Success)
                    p.first = GpuError{GpuErrorKind::DeviceLost, text_of(message)};
                },
            .userdata1 = &popped,
            .userdata2 = nullptr,
        });
  }
  wait_until([&] { return popped.remaining == 0; });
  if (popped.first) varkel_base::log::logger(kTarget)->error("{}", to_string(*popped.first));
  return popped.first;
}

std::expected<Gpu*, GpuError> shared_gpu() {
  static const auto gpu = Gpu::create();
  if (!gpu) return std::unexpected(gpu.error());
  return gpu->get();
}

std::expected<ShaderModule, GpuError> create_shader_module(Gpu& gpu, std::string_view label,
                                                           std::string_view wgsl) {
  const WGPUShaderSourceWGSL source{
      .chain = {.next = nullptr, .sType = WGPUSType_ShaderSourceWGSL},
      .code = string_view(wgsl),
  };
  const WGPUShaderModuleDescriptor descriptor{
      .nextInChain = &source.chain,
      .label = string_view(label),
  };
  auto module = gpu.scoped(
      [&] { return ShaderModule::adopt(wgpuDeviceCreateShaderModule(gpu.device().get(), &descriptor)); });
  if (!module && module.error().kind == GpuErrorKind::Validation)
    return std::unexpected(GpuError{GpuErrorKind::ShaderCompilation, module.error().detail});
  return module;
}

std::expected<RenderPipeline, GpuError> create_render_pipeline(
    Gpu& gpu, const WGPURenderPipelineDescriptor& descriptor) {
  return gpu.scoped([&] {
    return RenderPipeline::adopt(wgpuDeviceCreateRenderPipeline(gpu.device().get(), &descriptor));
  });
}

void submit(const Gpu& gpu, const CommandBuffer& commands) {
  const WGPUCommandBuffer raw = commands.get();
  wgpuQueueSubmit(gpu.queue().get(), 1, &raw);
}

}  // namespace varkel_gpu

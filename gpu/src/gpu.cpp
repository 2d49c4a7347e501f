/*
 * Brings up a WebGPU device in the order instance, adapter, device, queue, and creates shaders,
 * textures, samplers and pipelines on it. Asynchronous calls are made synchronous by waiting on
 * their futures, with results written to locals of the waiting function. Errors take two paths:
 * those caught by an error scope are returned to the caller, and uncaptured ones are tallied in
 * Reports until take_errors collects them. Reports is shared with device callbacks, so a mutex
 * guards its tally and an atomic its loss flag. shared_gpu hands out one device for the process
 * and replaces it once it is lost.
 */
#include <varkel_gpu/gpu.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include <varkel_base/log.hpp>

namespace varkel_gpu {
namespace {

const std::string kTarget = "varkel_gpu";

// Distinct errors remembered for logging; past this many, new ones are logged each time.
constexpr std::size_t kMaxRemembered = 64;

}  // namespace

// unlisted counts the reports that found the list full, so the sum also covers errors whose text
// was dropped.
std::uint64_t ErrorTally::total() const {
  std::uint64_t sum = unlisted;
  for (const ErrorCount& entry : errors) sum += entry.count;
  return sum;
}

DeviceLimits query_limits(const Device& device) {
  WGPULimits limits{};
  // A null device or a failed query gives default-constructed limits instead of an error.
  if (!device || wgpuDeviceGetLimits(device.get(), &limits) != WGPUStatus_Success) return {};
  return DeviceLimits{limits.maxTextureDimension2D, limits.maxBufferSize, limits.maxStorageBufferBindingSize};
}

namespace {

// The defaults are far below what the adapter offers for buffers (256 MiB on a 4 GiB
// adapter): a board's text or geometry can outgrow them. Everything else stays at its
// default so that the device behaves alike on every adapter.
WGPULimits required_limits(const Adapter& adapter) {
  WGPULimits required;
  // Every field of all ones is every limit's "undefined", which asks for its default.
  std::memset(&required, 0xFF, sizeof(required));
  // The fill above also set this pointer to all ones, which would be followed as an extension
  // chain.
  required.nextInChain = nullptr;
  WGPULimits offered{};
  // If the adapter can't be queried, the device is requested with default limits throughout.
  if (wgpuAdapterGetLimits(adapter.get(), &offered) != WGPUStatus_Success) return required;
  required.maxBufferSize = offered.maxBufferSize;
  required.maxStorageBufferBindingSize = offered.maxStorageBufferBindingSize;
  return required;
}

}  // namespace

// What the device reports through its callbacks, possibly from Dawn's own threads.
struct Gpu::Reports {
  // Kept for the life of the Reports, unlike tally, which take() empties. count_logged makes sure
  // the repeat count is logged once per error text.
  struct Seen {
    std::uint64_t reports = 0;
    bool count_logged = false;
  };

  // Atomic because a callback sets it while Gpu::lost reads it without the mutex.
  std::atomic<bool> lost{false};
  std::mutex mutex;
  ErrorTally tally;
  std::map<std::string, Seen, std::less<>> seen;  // by the error's text

  // Logs an error text the first time it comes and counts it silently after that, so an error
  // raised on each frame doesn't flood the log. Separately it adds the report to the tally, whose
  // entries are matched by the whole error rather than by its text.
  void add(GpuError error) {
    const std::string text = to_string(error);
    const std::scoped_lock lock(mutex);
    if (auto found = seen.find(text); found != seen.end()) {
      ++found->second.reports;
    } else {
      varkel_base::log::logger(kTarget)->error("{}", text);
      // Starts at 1 because this report counts as well.
      if (seen.size() < kMaxRemembered) seen.emplace(text, Seen{1, false});
    }
    for (ErrorCount& entry : tally.errors) {
      if (entry.error == error) {
        ++entry.count;
        return;
      }
    }
    // Bounds the tally's memory: once the list is full, a new error is counted but its text is not
    // kept.
    if (tally.errors.size() < ErrorTally::kMaxListed)
      tally.errors.push_back({std::move(error), 1});
    else
      ++tally.unlisted;
  }

  // Hands over the errors since the last call and leaves an empty tally. On the way it logs how
  // often repeated errors have come.
  ErrorTally take() {
    const std::scoped_lock lock(mutex);
    for (const ErrorCount& entry : tally.errors) {
      auto found = seen.find(to_string(entry.error));
      // An error reported once is already in the log. One reported 5 times gets a single extra
      // line saying 5, and later repeats show up in the tally alone. Errors that were not
      // remembered have no entry in seen.
      if (found == seen.end() || found->second.reports < 2 || found->second.count_logged) continue;
      found->second.count_logged = true;
      varkel_base::log::logger(kTarget)->error("{} (reported {} times so far; not logged again)",
                                               found->first, found->second.reports);
    }
    return std::exchange(tally, {});
  }

  // self is the Reports passed as userdata1 when the device was requested.
  static void on_error(const WGPUDevice*, WGPUErrorType type, WGPUStringView message,
                       void* self, void*) {
    static_cast<Reports*>(self)->add(GpuError{kind_of(type), text_of(message)});
  }

  // Later calls on a lost device do nothing; scoped calls and readbacks report the loss.
  static void on_lost(const WGPUDevice*, WGPUDeviceLostReason reason, WGPUStringView message,
                      void* self, void*) {
    // Set before the reason is looked at, so deliberate destruction marks the device lost too,
    // just without a log line.
    static_cast<Reports*>(self)->lost = true;
    // Our own teardown loses the device on purpose.
    if (reason == WGPUDeviceLostReason_Destroyed || reason == WGPUDeviceLostReason_CallbackCancelled)
      return;
    varkel_base::log::logger(kTarget)->error("{}", to_string({GpuErrorKind::DeviceLost, text_of(message)}));
  }
};

// Reports lives on the heap so that the raw pointer given to the device callbacks stays valid
// wherever the Gpu object is.
Gpu::Gpu() : reports_(std::make_unique<Reports>()) {}

Gpu::~Gpu() {
  // Destroyed, not just released: objects still held elsewhere must not keep it alive past
  // the reports its callbacks write to.
  if (device_) wgpuDeviceDestroy(device_.get());
  // Handles are released in the reverse of the order in which create() obtained them.
  queue_.reset();
  device_.reset();
  adapter_.reset();
  instance_.reset();
}

bool Gpu::lost() const { return reports_->lost; }

// Blocks until the future completes. The callbacks use WaitAnyOnly mode, so they run inside
// wgpuInstanceWaitAny and their results are in place once this returns true. On false the callback
// may not have run, which is why callers preset their results to a failure value.
bool Gpu::wait(WGPUFuture future) const {
  WGPUFutureWaitInfo info{future, 0};
  // A timeout is no failure, so the loop just waits again.
  while (info.completed == 0) {
    const WGPUWaitStatus status = wgpuInstanceWaitAny(instance_.get(), 1, &info, UINT64_MAX);
    if (status != WGPUWaitStatus_Success && status != WGPUWaitStatus_TimedOut) return false;
  }
  return true;
}

bool Gpu::wait_for_submitted_work() const {
  // Stays at Error if the callback never runs, so the function then returns false.
  WGPUQueueWorkDoneStatus status = WGPUQueueWorkDoneStatus_Error;
  const bool waited = wait(wgpuQueueOnSubmittedWorkDone(
      queue_.get(), WGPUQueueWorkDoneCallbackInfo{
                        .nextInChain = nullptr,
                        .mode = WGPUCallbackMode_WaitAnyOnly,
                        .callback =
                            [](WGPUQueueWorkDoneStatus done, WGPUStringView, void* out, void*) {
                              *static_cast<WGPUQueueWorkDoneStatus*>(out) = done;
                            },
                        .userdata1 = &status,
                        .userdata2 = nullptr,
                    }));
  return waited && status == WGPUQueueWorkDoneStatus_Success;
}

// Like wait, but a timeout of 0 makes it return at once. A finished future has its callback run
// here.
bool Gpu::poll(WGPUFuture future) const {
  WGPUFutureWaitInfo info{future, 0};
  wgpuInstanceWaitAny(instance_.get(), 1, &info, 0);
  return info.completed != 0;
}

// An early return drops the half-built Gpu, whose destructor therefore has to cope with a null
// device.
std::expected<std::shared_ptr<Gpu>, GpuError> Gpu::create() {
  std::shared_ptr<Gpu> gpu(new Gpu());
  // Waiting on a future with a timeout lets the thread sleep in the driver.
  const WGPUInstanceDescriptor instance_descriptor{
      .nextInChain = nullptr,
      .capabilities = {.nextInChain = nullptr, .timedWaitAnyEnable = 1, .timedWaitAnyMaxCount = 0},
  };
  gpu->instance_ = Instance::adopt(wgpuCreateInstance(&instance_descriptor));
  if (!gpu->instance_) return std::unexpected(GpuError{GpuErrorKind::AdapterUnavailable, "no instance"});

  struct AdapterRequest {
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
  (void)gpu->wait(wgpuInstanceRequestAdapter(
      gpu->instance_.get(), &options,
      WGPURequestAdapterCallbackInfo{
          .nextInChain = nullptr,
          .mode = WGPUCallbackMode_WaitAnyOnly,
          .callback =
              [](WGPURequestAdapterStatus status, WGPUAdapter adapter, WGPUStringView message,
                 void* request, void*) {
                // The request struct is a local of create(), which is still waiting when this
                // runs. On failure the adapter stays null and the message says why.
                auto& r = *static_cast<AdapterRequest*>(request);
                if (status == WGPURequestAdapterStatus_Success) r.adapter = adapter;
                r.message = text_of(message);
              },
          .userdata1 = &adapter_request,
          .userdata2 = nullptr,
      }));
  // Covers a failed wait as well as a refused request, which is why the result of wait is ignored.
  if (adapter_request.adapter == nullptr) {
    GpuError error{GpuErrorKind::AdapterUnavailable, adapter_request.message};
    varkel_base::log::logger(kTarget)->error("{}", to_string(error));
    return std::unexpected(std::move(error));
  }
  gpu->adapter_ = Adapter::adopt(adapter_request.adapter);

  WGPUAdapterInfo info{};
  // The info serves for display and logging, so a failed query doesn't stop creation.
  if (wgpuAdapterGetInfo(gpu->adapter_.get(), &info) == WGPUStatus_Success) {
    gpu->adapter_info_ = AdapterInfo{text_of(info.vendor), text_of(info.architecture),
                                     text_of(info.device), text_of(info.description),
                                     info.backendType};
    // The strings belong to WebGPU and must be freed after text_of has read them.
    wgpuAdapterInfoFreeMembers(info);
  }

  struct DeviceRequest {
    WGPUDevice device = nullptr;
    std::string message;
  } device_request;
  const WGPULimits limits = required_limits(gpu->adapter_);
  const WGPUDeviceDescriptor descriptor{
      .nextInChain = nullptr,
      .label = string_view("varkel_device"),
      .requiredFeatureCount = 0,
      .requiredFeatures = nullptr,
      .requiredLimits = &limits,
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
  (void)gpu->wait(wgpuAdapterRequestDevice(
      gpu->adapter_.get(), &descriptor,
      WGPURequestDeviceCallbackInfo{
          .nextInChain = nullptr,
          .mode = WGPUCallbackMode_WaitAnyOnly,
          .callback =
              [](WGPURequestDeviceStatus status, WGPUDevice device, WGPUStringView message,
                 void* request, void*) {
                auto& r = *static_cast<DeviceRequest*>(request);
                if (status == WGPURequestDeviceStatus_Success) r.device = device;
                r.message = text_of(message);
              },
          .userdata1 = &device_request,
          .userdata2 = nullptr,
      }));
  if (device_request.device == nullptr) {
    GpuError error{GpuErrorKind::DeviceRequestFailed, device_request.message};
    varkel_base::log::logger(kTarget)->error("{}", to_string(error));
    return std::unexpected(std::move(error));
  }
  gpu->device_ = Device::adopt(device_request.device);
  gpu->queue_ = Queue::adopt(wgpuDeviceGetQueue(gpu->device_.get()));
  // Read back from the device, since the limits granted are the ones later calls must respect.
  // GrowableBuffer::reserve checks against them.
  gpu->limits_ = query_limits(gpu->device_);
  varkel_base::log::logger(kTarget)->debug("GPU adapter: {} ({})", gpu->adapter_info_.device,
                                           gpu->adapter_info_.description);
  return gpu;
}

ErrorTally Gpu::take_errors() const { return reports_->take(); }

namespace {
constexpr std::array kScopeFilters{WGPUErrorFilter_Validation, WGPUErrorFilter_OutOfMemory,
                                   WGPUErrorFilter_Internal};
}

// Must be paired with pop_error_scopes. Errors caught by these scopes don't reach
// Reports::on_error, so they are missing from take_errors.
void Gpu::push_error_scopes() const {
  for (const WGPUErrorFilter filter : kScopeFilters) wgpuDevicePushErrorScope(device_.get(), filter);
}

std::optional<GpuError> Gpu::pop_error_scopes() const {
  std::optional<GpuError> first;  // the innermost scope reports first
  // Pops as many scopes as were pushed even after an error is found, or the device's scope stack
  // would be left unbalanced. The order is the reverse of the pushes: internal, out of memory,
  // validation.
  for (std::size_t i = 0; i < kScopeFilters.size(); ++i) {
    (void)wait(wgpuDevicePopErrorScope(
        device_.get(),
        WGPUPopErrorScopeCallbackInfo{
            .nextInChain = nullptr,
            .mode = WGPUCallbackMode_WaitAnyOnly,
            .callback =
                [](WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView message,
                   void* state, void*) {
                  auto& found = *static_cast<std::optional<GpuError>*>(state);
                  // Keeps the error from the scope popped earliest when several scopes caught one.
                  if (found) return;
                  // A pop that itself fails is reported as DeviceLost, so a caller doesn't take it
                  // for success.
                  if (status == WGPUPopErrorScopeStatus_Success && type != WGPUErrorType_NoError)
                    found = GpuError{kind_of(type), text_of(message)};
                  else if (status != WGPUPopErrorScopeStatus_Success)
                    found = GpuError{GpuErrorKind::DeviceLost, text_of(message)};
                },
            .userdata1 = &first,
            .userdata2 = nullptr,
        }));
  }
  // Scoped errors bypass Reports::add, so they are logged here.
  if (first) varkel_base::log::logger(kTarget)->error("{}", to_string(*first));
  return first;
}

// Holds on to a pipeline beyond its creator's use of it. The search keeps a handle that is already
// listed from being added twice, and the mutex allows calls from several threads.
void Gpu::keep(const RenderPipeline& pipeline) const {
  const std::scoped_lock lock(kept_mutex_);
  if (std::ranges::find(kept_pipelines_, pipeline) == kept_pipelines_.end()) kept_pipelines_.push_back(pipeline);
}

// Creates the device on the first call and returns the same one afterwards. A failure is
// remembered too: later calls get the same error without a new attempt. The mutex is held during
// creation, so threads arriving together don't build two devices.
std::expected<std::shared_ptr<Gpu>, GpuError> shared_gpu() {
  static std::mutex mutex;
  static std::optional<std::expected<std::shared_ptr<Gpu>, GpuError>> current;
  const std::scoped_lock lock(mutex);
  if (!current || (*current && (**current)->lost())) {
    // Drops this function's reference to a lost Gpu. Callers still holding the old pointer keep
    // that object and must call again to get the new one.
    current = Gpu::create();
    // The device goes before exit runs the destructors of the driver's own libraries, which
    // it loaded after this function's statics were made: a software driver's compiler would
    // otherwise be torn down under its still running threads.
    static const bool released_at_exit = [] {
      std::atexit([] {
        const std::scoped_lock lock(mutex);
        // Lets queued work finish before the device may go.
        if (current && *current) (void)(**current)->wait_for_submitted_work();
        // Releases this reference only; a shared_ptr held elsewhere still keeps the Gpu alive.
        current.reset();
      });
      return true;
    }();
    (void)released_at_exit;
  }
  return *current;
}

std::expected<ShaderModule, GpuError> create_shader_module(const Gpu& gpu, std::string_view label,
                                                           std::string_view wgsl) {
  // WGSL text is passed as a chained struct, so source must outlive the creation call below, as it
  // does as a local.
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
  // Validation errors raised while creating a module are renamed so that callers can tell a bad
  // shader from other misuse. Other kinds pass through unchanged.
  if (!module && module.error().kind == GpuErrorKind::Validation)
    return std::unexpected(GpuError{GpuErrorKind::ShaderCompilation, module.error().detail});
  return module;
}

// Opens no error scope, unlike the creators below. An invalid size or format is reported to a
// scope the caller has open, or else to the uncaptured error callback.
Texture create_texture_2d(const Device& device, const TextureOptions& options) {
  const WGPUTextureDescriptor descriptor{
      .nextInChain = nullptr,
      .label = string_view(options.label),
      .usage = options.usage,
      .dimension = WGPUTextureDimension_2D,
      .size = {options.width, options.height, 1},
      .format = options.format,
      .mipLevelCount = 1,
      .sampleCount = options.sample_count,
      .viewFormatCount = 0,
      .viewFormats = nullptr,
  };
  return Texture::adopt(wgpuDeviceCreateTexture(device.get(), &descriptor));
}

// One address mode serves all three axes and one filter both magnification and minification.
std::expected<Sampler, GpuError> create_sampler(const Gpu& gpu, const SamplerOptions& options) {
  const WGPUSamplerDescriptor descriptor{
      .nextInChain = nullptr,
      .label = string_view(options.label),
      .addressModeU = options.address,
      .addressModeV = options.address,
      .addressModeW = options.address,
      .magFilter = options.filter,
      .minFilter = options.filter,
      .mipmapFilter = WGPUMipmapFilterMode_Nearest,
      .lodMinClamp = 0.0f,
      .lodMaxClamp = 32.0f,
      .compare = WGPUCompareFunction_Undefined,
      .maxAnisotropy = 1,
  };
  return gpu.scoped([&] { return Sampler::adopt(wgpuDeviceCreateSampler(gpu.device().get(), &descriptor)); });
}

std::expected<RenderPipeline, GpuError> create_render_pipeline(
    const Gpu& gpu, const WGPURenderPipelineDescriptor& descriptor) {
  auto pipeline = gpu.scoped([&] {
    return RenderPipeline::adopt(wgpuDeviceCreateRenderPipeline(gpu.device().get(), &descriptor));
  });
  // A failed creation has nothing to keep, so its error goes straight to the caller.
  if (pipeline) gpu.keep(*pipeline);
  return pipeline;
}

// Returns without waiting for the GPU; wait_for_submitted_work does that. No scope is opened here,
// so outside a caller's scope errors end up in the tally.
void submit(const Gpu& gpu, const CommandBuffer& commands) {
  const WGPUCommandBuffer raw = commands.get();
  wgpuQueueSubmit(gpu.queue().get(), 1, &raw);
}

}  // namespace varkel_gpu

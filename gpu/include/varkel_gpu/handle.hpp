#pragma once
// Owning handles over the API's reference-counted objects: a copy takes a reference, the
// destructor drops one. A default-constructed handle holds nothing.
#include <string>
#include <string_view>
#include <utility>

#include <varkel_gpu/webgpu_api.hpp>

namespace varkel_gpu {

template <class Raw, void (*AddRef)(Raw), void (*Release)(Raw)>
class Handle {
 public:
  Handle() = default;
  // Takes over the reference the caller holds (what a create call returns).
  [[nodiscard]] static Handle adopt(Raw raw) {
    Handle handle;
    handle.raw_ = raw;
    return handle;
  }

  Handle(const Handle& other) : raw_(other.raw_) {
    if (raw_ != nullptr) AddRef(raw_);
  }
  Handle(Handle&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
  Handle& operator=(const Handle& other) {
    if (this != &other) *this = Handle(other);
    return *this;
  }
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      raw_ = std::exchange(other.raw_, nullptr);
    }
    return *this;
  }
  ~Handle() { reset(); }

  void reset() {
    if (raw_ != nullptr) Release(std::exchange(raw_, nullptr));
  }
  [[nodiscard]] Raw get() const { return raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  friend bool operator==(const Handle& a, const Handle& b) { return a.raw_ == b.raw_; }

 private:
  Raw raw_ = nullptr;
};

using Instance = Handle<WGPUInstance, wgpuInstanceAddRef, wgpuInstanceRelease>;
using Adapter = Handle<WGPUAdapter, wgpuAdapterAddRef, wgpuAdapterRelease>;
using Device = Handle<WGPUDevice, wgpuDeviceAddRef, wgpuDeviceRelease>;
using Queue = Handle<WGPUQueue, wgpuQueueAddRef, wgpuQueueRelease>;
using Buffer = Handle<WGPUBuffer, wgpuBufferAddRef, wgpuBufferRelease>;
using Texture = Handle<WGPUTexture, wgpuTextureAddRef, wgpuTextureRelease>;
using TextureView = Handle<WGPUTextureView, wgpuTextureViewAddRef, wgpuTextureViewRelease>;
using Sampler = Handle<WGPUSampler, wgpuSamplerAddRef, wgpuSamplerRelease>;
using ShaderModule = Handle<WGPUShaderModule, wgpuShaderModuleAddRef, wgpuShaderModuleRelease>;
using BindGroupLayout =
    Handle<WGPUBindGroupLayout, wgpuBindGroupLayoutAddRef, wgpuBindGroupLayoutRelease>;
using BindGroup = Handle<WGPUBindGroup, wgpuBindGroupAddRef, wgpuBindGroupRelease>;
using PipelineLayout =
    Handle<WGPUPipelineLayout, wgpuPipelineLayoutAddRef, wgpuPipelineLayoutRelease>;
using RenderPipeline =
    Handle<WGPURenderPipeline, wgpuRenderPipelineAddRef, wgpuRenderPipelineRelease>;
using CommandEncoder =
    Handle<WGPUCommandEncoder, wgpuCommandEncoderAddRef, wgpuCommandEncoderRelease>;
using CommandBuffer =
    Handle<WGPUCommandBuffer, wgpuCommandBufferAddRef, wgpuCommandBufferRelease>;
using RenderPassEncoder =
    Handle<WGPURenderPassEncoder, wgpuRenderPassEncoderAddRef, wgpuRenderPassEncoderRelease>;

// A label or WGSL text as the API takes it (not NUL-terminated: the length is given).
[[nodiscard]] inline WGPUStringView string_view(std::string_view text) {
  return WGPUStringView{text.data(), text.size()};
}
// A message the API hands to a callback, as owned text.
[[nodiscard]] inline std::string text_of(WGPUStringView view) {
  if (view.data == nullptr) return {};
  if (view.length == WGPU_STRLEN) return std::string(view.data);
  return std::string(view.data, view.length);
}

}  // namespace varkel_gpu

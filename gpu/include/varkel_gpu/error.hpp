#pragma once
// Failures reported by the GPU layer: a fixed kind and the driver's own words.
#include <string>
#include <string_view>

#include <varkel_gpu/webgpu_api.hpp>

namespace varkel_gpu {

enum class GpuErrorKind {
  AdapterUnavailable,
  DeviceRequestFailed,
  DeviceLost,
  Validation,
  OutOfMemory,
  Internal,
  ShaderCompilation,
  MapFailed,
  UnsupportedFormat,
  TooLarge,
  ReadbackRingFull,
  ImageDecode,
};

struct GpuError {
  GpuErrorKind kind = GpuErrorKind::Internal;
  // What the driver said (Dawn's message, which for WGSL carries the compiler's report).
  std::string detail;

  friend bool operator==(const GpuError&, const GpuError&) = default;
};

// The fixed English text of a kind, such as "WGSL shader failed to compile".
[[nodiscard]] std::string_view message(GpuErrorKind kind);
// "<fixed text>: <detail>", or the fixed text alone when there is no detail.
[[nodiscard]] std::string to_string(const GpuError& error);

// The kind of an error the device reported through a scope or its error callback.
[[nodiscard]] GpuErrorKind kind_of(WGPUErrorType type);

}  // namespace varkel_gpu

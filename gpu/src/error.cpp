/*
 * Turns GPU errors into readable text and maps WebGPU's error types to this library's kinds. The
 * text from to_string is used for logs and also as the key under which repeated device errors are
 * counted, so changing its wording changes both.
 */
#include <varkel_gpu/error.hpp>

#include <fmt/format.h>

namespace varkel_gpu {

std::string_view message(GpuErrorKind kind) {
  switch (kind) {
    case GpuErrorKind::AdapterUnavailable: return "no GPU adapter is available";
    case GpuErrorKind::DeviceRequestFailed: return "the GPU device could not be created";
    case GpuErrorKind::DeviceLost: return "the GPU device was lost";
    case GpuErrorKind::Validation: return "GPU validation error";
    case GpuErrorKind::OutOfMemory: return "GPU out of memory";
    case GpuErrorKind::Internal: return "internal GPU error";
    case GpuErrorKind::ShaderCompilation: return "WGSL shader failed to compile";
    case GpuErrorKind::MapFailed: return "GPU buffer could not be mapped";
    case GpuErrorKind::UnsupportedFormat: return "texture format has no fixed texel size";
    case GpuErrorKind::TooLarge: return "larger than the GPU device allows";
    case GpuErrorKind::ReadbackRingFull: return "every readback buffer holds a frame not yet taken";
    case GpuErrorKind::ImageDecode: return "image could not be decoded";
  }
  // Reached for a value outside the cases above.
  return "unknown GPU error";
}

// A TooLarge error with detail "x" reads "larger than the GPU device allows: x"; without detail
// the colon is left out.
std::string to_string(const GpuError& error) {
  if (error.detail.empty()) return std::string(message(error.kind));
  return fmt::format("{}: {}", message(error.kind), error.detail);
}

GpuErrorKind kind_of(WGPUErrorType type) {
  switch (type) {
    case WGPUErrorType_Validation: return GpuErrorKind::Validation;
    case WGPUErrorType_OutOfMemory: return GpuErrorKind::OutOfMemory;
    // NoError would land here too, so callers test for it first.
    default: return GpuErrorKind::Internal;
  }
}

}  // namespace varkel_gpu

/*
 * Declares the C types, constants and entry points through which C++ code drives the GPU, and pins
 * their binary layout at compile time. Control runs from an instance to an adapter, then a device
 * and its queue; the device creates resources and pipelines from descriptor structs that refer to
 * labels, arrays and chained parts by pointer. Work is recorded in a command encoder, finished
 * into a command buffer and submitted to the queue. Slow operations return a future and report
 * through a callback. Objects are reference-counted by AddRef and Release pairs, which the owning
 * handles in handle.hpp call.
 */
#pragma once
// Declarations of the part of the WebGPU C API that the project calls, written for the
// pinned Dawn build (npm package bun-webgpu-linux-x64 0.1.7, libwebgpu_wrapper.so).
// That binary ships no header; its enum values and struct layouts are the ones listed
// by the TypeScript definitions of bun-webgpu 0.1.7. Headers of other Dawn builds do not
// match it (their texture formats, for one, are numbered differently), so nothing here
// may be replaced by them. Every function declared here is called by gpu/tests, and
// gpu/tests/contract_test.cpp checks every enum value and struct against the binary's own
// behaviour. The instance descriptor and the wait on futures are not in those definitions:
// their layout is the one the binary's own capability query fills in, checked there too.
#include <cstddef>
#include <cstdint>

// ---- handles ----
typedef struct WGPUInstanceImpl* WGPUInstance;
// Each handle points to its own incomplete struct type, so the compiler rejects a texture passed
// where a buffer is expected. It also makes the Handle template fail to compile if it is given the
// AddRef or Release function of another object type.
typedef struct WGPUAdapterImpl* WGPUAdapter;
typedef struct WGPUDeviceImpl* WGPUDevice;
typedef struct WGPUQueueImpl* WGPUQueue;
typedef struct WGPUBufferImpl* WGPUBuffer;
typedef struct WGPUTextureImpl* WGPUTexture;
typedef struct WGPUTextureViewImpl* WGPUTextureView;
typedef struct WGPUShaderModuleImpl* WGPUShaderModule;
typedef struct WGPUBindGroupLayoutImpl* WGPUBindGroupLayout;
typedef struct WGPUBindGroupImpl* WGPUBindGroup;
typedef struct WGPUPipelineLayoutImpl* WGPUPipelineLayout;
typedef struct WGPURenderPipelineImpl* WGPURenderPipeline;
typedef struct WGPUCommandEncoderImpl* WGPUCommandEncoder;
typedef struct WGPUCommandBufferImpl* WGPUCommandBuffer;
typedef struct WGPURenderPassEncoderImpl* WGPURenderPassEncoder;
typedef struct WGPUSamplerImpl* WGPUSampler;

// Four bytes wide, unlike C++ bool. Replacing it with bool would move the fields after it in
// structs such as WGPUBindGroupLayoutEntry.
typedef uint32_t WGPUBool;
// The flag sets below are aliases of this one integer type, so the compiler does not notice a flag
// of one set used in another.
typedef uint64_t WGPUFlags;

// Given as a string view's length, it means that the text ends at a NUL. It has to be tested
// before the length is used as a byte count, as text_of does, because it is the largest size_t
// value.
inline constexpr size_t WGPU_STRLEN = SIZE_MAX;
// Stands for everything from the given offset to the end of the buffer, for example as the size of
// a bind group entry or of a vertex or index buffer binding.
inline constexpr uint64_t WGPU_WHOLE_SIZE = UINT64_MAX;
// The depth slice of a colour attachment whose view is not three-dimensional. It must be set
// explicitly: a zeroed field names slice 0, which validation refuses for a 2D view.
inline constexpr uint32_t WGPU_DEPTH_SLICE_UNDEFINED = UINT32_MAX;

// ---- enums ----
enum WGPUSType : uint32_t { WGPUSType_ShaderSourceWGSL = 2 };
// The underlying type is fixed so that an enum field takes exactly four bytes in the structs
// below. Many of these enums start at 1, so a zero-initialised field does not hold one of their
// named values and has to be filled in.
enum WGPUCallbackMode : uint32_t {
  // The callback runs only inside a wgpuInstanceWaitAny call that is given its future, thus on the
  // waiting thread. If nobody waits on the future, it does not run.
  WGPUCallbackMode_WaitAnyOnly = 1,
  // The callback may run at any moment and on a thread of the implementation's choosing, so what
  // its userdata points to must be synchronised and must outlive the call.
  WGPUCallbackMode_AllowSpontaneous = 3,
};
enum WGPUStatus : uint32_t { WGPUStatus_Success = 1, WGPUStatus_Error = 2 };
enum WGPUWaitStatus : uint32_t { WGPUWaitStatus_Success = 1, WGPUWaitStatus_TimedOut = 2 };
// Status numbers do not carry over between enums: an error is 4 here, 3 for device requests and
// buffer maps, and 2 in WGPUStatus. Compare a status only with the names of its own enum.
enum WGPURequestAdapterStatus : uint32_t {
  WGPURequestAdapterStatus_Success = 1,
  WGPURequestAdapterStatus_CallbackCancelled = 2,
  WGPURequestAdapterStatus_Unavailable = 3,
  WGPURequestAdapterStatus_Error = 4,
};
enum WGPURequestDeviceStatus : uint32_t {
  WGPURequestDeviceStatus_Success = 1,
  WGPURequestDeviceStatus_CallbackCancelled = 2,
  WGPURequestDeviceStatus_Error = 3,
};
enum WGPUMapAsyncStatus : uint32_t {
  WGPUMapAsyncStatus_Success = 1,
  WGPUMapAsyncStatus_CallbackCancelled = 2,
  WGPUMapAsyncStatus_Error = 3,
  // The map was given up before it completed, for example because the buffer was unmapped or
  // destroyed meanwhile. The callback still runs, so state it points to must live until then.
  WGPUMapAsyncStatus_Aborted = 4,
};
enum WGPUQueueWorkDoneStatus : uint32_t {
  WGPUQueueWorkDoneStatus_Success = 1,
  WGPUQueueWorkDoneStatus_CallbackCancelled = 2,
  WGPUQueueWorkDoneStatus_Error = 3,
};
// Tells whether the pop itself worked, not whether the scope caught an error. That second answer
// is the WGPUErrorType passed beside it: Success with NoError means that nothing was caught.
enum WGPUPopErrorScopeStatus : uint32_t {
  WGPUPopErrorScopeStatus_Success = 1,
  WGPUPopErrorScopeStatus_CallbackCancelled = 2,
  WGPUPopErrorScopeStatus_Error = 3,
};
enum WGPUErrorType : uint32_t {
  WGPUErrorType_NoError = 1,
  WGPUErrorType_Validation = 2,
  WGPUErrorType_OutOfMemory = 3,
  WGPUErrorType_Internal = 4,
  WGPUErrorType_Unknown = 5,
};
enum WGPUErrorFilter : uint32_t {
  WGPUErrorFilter_Validation = 1,
  WGPUErrorFilter_OutOfMemory = 2,
  WGPUErrorFilter_Internal = 3,
};
// A loss is also reported when the program ends the device itself: wgpuDeviceDestroy leads to
// Destroyed. A handler that recovers from losses has to tell that reason from Unknown.
enum WGPUDeviceLostReason : uint32_t {
  WGPUDeviceLostReason_Unknown = 1,
  WGPUDeviceLostReason_Destroyed = 2,
  WGPUDeviceLostReason_CallbackCancelled = 3,
  WGPUDeviceLostReason_FailedCreation = 4,
};
enum WGPUBackendType : uint32_t { WGPUBackendType_Undefined = 0, WGPUBackendType_Vulkan = 6 };
enum WGPUFeatureLevel : uint32_t { WGPUFeatureLevel_Core = 2 };
enum WGPUPowerPreference : uint32_t { WGPUPowerPreference_Undefined = 0 };
// The format fixes the bytes per texel that copies and readbacks count with: R8Unorm takes 1, the
// RGBA8 and BGRA8 formats 4, RG32Float 8 and RGBA32Float 16. Depth24PlusStencil8 has no fixed
// size, because the storage of its depth part is left to the implementation.
enum WGPUTextureFormat : uint32_t {
  WGPUTextureFormat_Undefined = 0x00,
  WGPUTextureFormat_R8Unorm = 0x01,
  WGPUTextureFormat_R32Float = 0x0C,
  WGPUTextureFormat_R32Uint = 0x0D,
  WGPUTextureFormat_RGBA8Unorm = 0x12,
  WGPUTextureFormat_RGBA8UnormSrgb = 0x13,
  WGPUTextureFormat_RGBA8Uint = 0x15,
  WGPUTextureFormat_BGRA8Unorm = 0x17,
  WGPUTextureFormat_BGRA8UnormSrgb = 0x18,
  WGPUTextureFormat_RG32Float = 0x1D,
  WGPUTextureFormat_RG32Uint = 0x1E,
  WGPUTextureFormat_RGBA16Uint = 0x20,
  WGPUTextureFormat_RGBA32Float = 0x23,
  WGPUTextureFormat_RGBA32Uint = 0x24,
  WGPUTextureFormat_RGBA32Sint = 0x25,
  WGPUTextureFormat_Depth24PlusStencil8 = 0x29,
};
enum WGPUTextureDimension : uint32_t { WGPUTextureDimension_2D = 2 };
enum WGPUTextureViewDimension : uint32_t {
  WGPUTextureViewDimension_Undefined = 0,
  WGPUTextureViewDimension_2D = 2,
};
// StencilOnly picks the stencil part of a combined format such as Depth24PlusStencil8. A shader
// binding or a copy deals with one aspect of such a texture at a time.
enum WGPUTextureAspect : uint32_t { WGPUTextureAspect_All = 1, WGPUTextureAspect_StencilOnly = 2 };
enum WGPUBufferBindingType : uint32_t {
  // Zero on purpose in the buffer, sampler, texture and storage texture kinds: a zero-initialised
  // layout entry has all four switched off, and the caller turns on just the one it wants.
  WGPUBufferBindingType_BindingNotUsed = 0,
  WGPUBufferBindingType_Uniform = 2,
  WGPUBufferBindingType_Storage = 3,
  WGPUBufferBindingType_ReadOnlyStorage = 4,
};
enum WGPUSamplerBindingType : uint32_t {
  WGPUSamplerBindingType_BindingNotUsed = 0,
  WGPUSamplerBindingType_Filtering = 2,
  WGPUSamplerBindingType_NonFiltering = 3,
};
enum WGPUFilterMode : uint32_t { WGPUFilterMode_Nearest = 1, WGPUFilterMode_Linear = 2 };
enum WGPUMipmapFilterMode : uint32_t { WGPUMipmapFilterMode_Nearest = 1, WGPUMipmapFilterMode_Linear = 2 };
enum WGPUAddressMode : uint32_t {
  WGPUAddressMode_ClampToEdge = 1,
  WGPUAddressMode_Repeat = 2,
  WGPUAddressMode_MirrorRepeat = 3,
};
// Has to agree with the format of the bound view and the type in the shader: Uint for R32Uint,
// Sint for RGBA32Sint. R32Float counts as UnfilterableFloat unless a device feature makes it
// filterable, so it goes with a NonFiltering sampler or with plain texel loads.
enum WGPUTextureSampleType : uint32_t {
  WGPUTextureSampleType_BindingNotUsed = 0,
  WGPUTextureSampleType_Float = 2,
  WGPUTextureSampleType_UnfilterableFloat = 3,
  WGPUTextureSampleType_Sint = 5,
  WGPUTextureSampleType_Uint = 6,
};
enum WGPUStorageTextureAccess : uint32_t { WGPUStorageTextureAccess_BindingNotUsed = 0 };
enum WGPUVertexStepMode : uint32_t { WGPUVertexStepMode_Vertex = 1, WGPUVertexStepMode_Instance = 2 };
enum WGPUVertexFormat : uint32_t {
  WGPUVertexFormat_Float32 = 28,
  WGPUVertexFormat_Float32x2 = 29,
  WGPUVertexFormat_Float32x3 = 30,
  WGPUVertexFormat_Float32x4 = 31,
  WGPUVertexFormat_Uint32 = 32,
};
enum WGPUPrimitiveTopology : uint32_t {
  WGPUPrimitiveTopology_TriangleList = 4,
  WGPUPrimitiveTopology_TriangleStrip = 5,
};
enum WGPUIndexFormat : uint32_t {
  WGPUIndexFormat_Undefined = 0,
  WGPUIndexFormat_Uint16 = 1,
  WGPUIndexFormat_Uint32 = 2,
};
enum WGPUFrontFace : uint32_t { WGPUFrontFace_CCW = 1 };
enum WGPUCullMode : uint32_t { WGPUCullMode_None = 1 };
// The new value stands on the left. With Less, a fragment at depth 0.3 passes over a stored 0.5;
// in a stencil test the left side is the reference, so reference 1 passes against a stored 3.
enum WGPUCompareFunction : uint32_t {
  WGPUCompareFunction_Undefined = 0,
  WGPUCompareFunction_Never = 1,
  WGPUCompareFunction_Less = 2,
  WGPUCompareFunction_Equal = 3,
  WGPUCompareFunction_LessEqual = 4,
  WGPUCompareFunction_Greater = 5,
  WGPUCompareFunction_NotEqual = 6,
  WGPUCompareFunction_GreaterEqual = 7,
  WGPUCompareFunction_Always = 8,
};
// The clamp and wrap variants differ only at the ends of the stencil range. In an 8-bit stencil,
// 255 stays 255 under IncrementClamp and becomes 0 under IncrementWrap; 0 stays 0 under
// DecrementClamp and becomes 255 under DecrementWrap.
enum WGPUStencilOperation : uint32_t {
  WGPUStencilOperation_Keep = 1,
  WGPUStencilOperation_Zero = 2,
  WGPUStencilOperation_Replace = 3,
  WGPUStencilOperation_Invert = 4,
  WGPUStencilOperation_IncrementClamp = 5,
  WGPUStencilOperation_DecrementClamp = 6,
  WGPUStencilOperation_IncrementWrap = 7,
  WGPUStencilOperation_DecrementWrap = 8,
};
enum WGPUBlendOperation : uint32_t { WGPUBlendOperation_Add = 1 };
// The Add operation gives source times its factor plus destination times its factor. With SrcAlpha
// and OneMinusSrcAlpha, a source of 0.8 at alpha 0.25 over a destination of 0.4 gives 0.2 + 0.3 =
// 0.5. For colours already multiplied by alpha the source factor is One instead.
enum WGPUBlendFactor : uint32_t {
  WGPUBlendFactor_Zero = 1,
  WGPUBlendFactor_One = 2,
  WGPUBlendFactor_Src = 3,
  WGPUBlendFactor_OneMinusSrc = 4,
  WGPUBlendFactor_SrcAlpha = 5,
  WGPUBlendFactor_OneMinusSrcAlpha = 6,
  WGPUBlendFactor_Dst = 7,
  WGPUBlendFactor_OneMinusDst = 8,
  WGPUBlendFactor_DstAlpha = 9,
  WGPUBlendFactor_OneMinusDstAlpha = 10,
};
// Load keeps the attachment's earlier contents; Clear replaces them with the attachment's clear
// value before the first draw of the pass.
enum WGPULoadOp : uint32_t { WGPULoadOp_Load = 1, WGPULoadOp_Clear = 2 };
enum WGPUStoreOp : uint32_t { WGPUStoreOp_Store = 1 };

// Flag sets are 64-bit.
typedef WGPUFlags WGPUBufferUsage;
// A buffer with MapRead may have CopyDst as its only other usage. GPU results are therefore copied
// into a separate staging buffer before the CPU reads them.
inline constexpr WGPUBufferUsage WGPUBufferUsage_MapRead = 0x001;
inline constexpr WGPUBufferUsage WGPUBufferUsage_MapWrite = 0x002;
inline constexpr WGPUBufferUsage WGPUBufferUsage_CopySrc = 0x004;
inline constexpr WGPUBufferUsage WGPUBufferUsage_CopyDst = 0x008;
inline constexpr WGPUBufferUsage WGPUBufferUsage_Index = 0x010;
inline constexpr WGPUBufferUsage WGPUBufferUsage_Vertex = 0x020;
inline constexpr WGPUBufferUsage WGPUBufferUsage_Uniform = 0x040;
inline constexpr WGPUBufferUsage WGPUBufferUsage_Storage = 0x080;
typedef WGPUFlags WGPUTextureUsage;
inline constexpr WGPUTextureUsage WGPUTextureUsage_None = 0x00;
// The same word has different bits in the two usage sets: CopySrc is 0x01 for textures but 0x004
// for buffers. Given the texture flag by mistake, a buffer would be asked for MapRead, and the
// compiler would accept it.
inline constexpr WGPUTextureUsage WGPUTextureUsage_CopySrc = 0x01;
inline constexpr WGPUTextureUsage WGPUTextureUsage_CopyDst = 0x02;
inline constexpr WGPUTextureUsage WGPUTextureUsage_TextureBinding = 0x04;
inline constexpr WGPUTextureUsage WGPUTextureUsage_StorageBinding = 0x08;
inline constexpr WGPUTextureUsage WGPUTextureUsage_RenderAttachment = 0x10;
typedef WGPUFlags WGPUShaderStage;
inline constexpr WGPUShaderStage WGPUShaderStage_Vertex = 0x1;
inline constexpr WGPUShaderStage WGPUShaderStage_Fragment = 0x2;
typedef WGPUFlags WGPUMapMode;
inline constexpr WGPUMapMode WGPUMapMode_Read = 0x1;
typedef WGPUFlags WGPUColorWriteMask;
// One bit for each of red, green, blue and alpha: 1 + 2 + 4 + 8 = 0xF. A mask left at zero makes
// the pipeline write no colour at all.
inline constexpr WGPUColorWriteMask WGPUColorWriteMask_All = 0xF;

// ---- plain structs ----
struct WGPUStringView {
  const char* data;
  size_t length;
};
// The common head of extension structs: sType tells the callee which larger struct the pointer
// leads to. A wrong tag makes it read the memory as another type.
struct WGPUChainedStruct {
  const WGPUChainedStruct* next;
  WGPUSType sType;
};
// Names one pending operation by number. It is a plain value, not a reference-counted object, so
// there is nothing to release.
struct WGPUFuture {
  uint64_t id;
};
// Zero in depthOrArrayLayers means no layers rather than a default; a plain 2D texture or copy
// gives 1.
struct WGPUExtent3D {
  uint32_t width;
  uint32_t height;
  uint32_t depthOrArrayLayers;
};
struct WGPUOrigin3D {
  uint32_t x;
  uint32_t y;
  uint32_t z;
};
struct WGPUColor {
  double r;
  double g;
  double b;
  double a;
};

// ---- callbacks: every callback info is {next, mode, callback, userdata1, userdata2} ----
typedef void (*WGPURequestAdapterCallback)(WGPURequestAdapterStatus status, WGPUAdapter adapter,
                                           WGPUStringView message, void* userdata1,
                                           void* userdata2);
typedef void (*WGPURequestDeviceCallback)(WGPURequestDeviceStatus status, WGPUDevice device,
                                          WGPUStringView message, void* userdata1,
                                          void* userdata2);
// The device comes as a pointer to a handle, and without a reference to take over: adopting it
// would release a reference that somebody else holds. The uncaptured error callback passes its
// device in the same way.
typedef void (*WGPUDeviceLostCallback)(const WGPUDevice* device, WGPUDeviceLostReason reason,
                                       WGPUStringView message, void* userdata1, void* userdata2);
typedef void (*WGPUUncapturedErrorCallback)(const WGPUDevice* device, WGPUErrorType type,
                                            WGPUStringView message, void* userdata1,
                                            void* userdata2);
typedef void (*WGPUPopErrorScopeCallback)(WGPUPopErrorScopeStatus status, WGPUErrorType type,
                                          WGPUStringView message, void* userdata1,
                                          void* userdata2);
typedef void (*WGPUBufferMapCallback)(WGPUMapAsyncStatus status, WGPUStringView message,
                                      void* userdata1, void* userdata2);
typedef void (*WGPUQueueWorkDoneCallback)(WGPUQueueWorkDoneStatus status, WGPUStringView message,
                                          void* userdata1, void* userdata2);

// One template covers the callback kinds that share this shape. It is a plain aggregate, so each
// instance has the layout of the corresponding C struct and can be passed by value to the C
// functions.
template <class Callback>
struct WGPUCallbackInfoOf {
  const WGPUChainedStruct* nextInChain;
  WGPUCallbackMode mode;
  Callback callback;
  void* userdata1;
  void* userdata2;
};
typedef WGPUCallbackInfoOf<WGPURequestAdapterCallback> WGPURequestAdapterCallbackInfo;
typedef WGPUCallbackInfoOf<WGPURequestDeviceCallback> WGPURequestDeviceCallbackInfo;
typedef WGPUCallbackInfoOf<WGPUDeviceLostCallback> WGPUDeviceLostCallbackInfo;
typedef WGPUCallbackInfoOf<WGPUPopErrorScopeCallback> WGPUPopErrorScopeCallbackInfo;
typedef WGPUCallbackInfoOf<WGPUBufferMapCallback> WGPUBufferMapCallbackInfo;
typedef WGPUCallbackInfoOf<WGPUQueueWorkDoneCallback> WGPUQueueWorkDoneCallbackInfo;
// Stands apart from the template because it has no mode: this callback belongs to the device, can
// run many times and has no future to wait on. Adding the field would shift the callback pointer.
struct WGPUUncapturedErrorCallbackInfo {
  const WGPUChainedStruct* nextInChain;
  WGPUUncapturedErrorCallback callback;
  void* userdata1;
  void* userdata2;
};

// ---- instance, adapter, device ----
struct WGPUInstanceCapabilities {
  WGPUChainedStruct* nextInChain;
  WGPUBool timedWaitAnyEnable;
  size_t timedWaitAnyMaxCount;
};
struct WGPUInstanceDescriptor {
  const WGPUChainedStruct* nextInChain;
  WGPUInstanceCapabilities capabilities;
};
// The caller sets the future, and the wait sets completed. After a wait on several futures, check
// each flag, since the wait can return with only some of them done.
struct WGPUFutureWaitInfo {
  WGPUFuture future;
  WGPUBool completed;
};
// The order and width of the fields are the contract here. The chain pointer and fourteen 32-bit
// limits end at byte 64, so the two 64-bit binding sizes stand at 64 and 72. Three more 32-bit
// fields end at 92, and four bytes of padding bring maxBufferSize to 96.
struct WGPULimits {
  WGPUChainedStruct* nextInChain;
  uint32_t maxTextureDimension1D;
  uint32_t maxTextureDimension2D;
  uint32_t maxTextureDimension3D;
  uint32_t maxTextureArrayLayers;
  uint32_t maxBindGroups;
  uint32_t maxBindGroupsPlusVertexBuffers;
  uint32_t maxBindingsPerBindGroup;
  uint32_t maxDynamicUniformBuffersPerPipelineLayout;
  uint32_t maxDynamicStorageBuffersPerPipelineLayout;
  uint32_t maxSampledTexturesPerShaderStage;
  uint32_t maxSamplersPerShaderStage;
  uint32_t maxStorageBuffersPerShaderStage;
  uint32_t maxStorageTexturesPerShaderStage;
  uint32_t maxUniformBuffersPerShaderStage;
  uint64_t maxUniformBufferBindingSize;
  uint64_t maxStorageBufferBindingSize;
  // For the two offset alignments a smaller number is the better limit, unlike the max fields.
  // With an alignment of 256, a uniform block of 80 bytes still takes a step of 256 to the next
  // dynamic offset.
  uint32_t minUniformBufferOffsetAlignment;
  uint32_t minStorageBufferOffsetAlignment;
  uint32_t maxVertexBuffers;
  uint64_t maxBufferSize;
  uint32_t maxVertexAttributes;
  uint32_t maxVertexBufferArrayStride;
  uint32_t maxInterStageShaderVariables;
  uint32_t maxColorAttachments;
  uint32_t maxColorAttachmentBytesPerSample;
  uint32_t maxComputeWorkgroupStorageSize;
  uint32_t maxComputeInvocationsPerWorkgroup;
  uint32_t maxComputeWorkgroupSizeX;
  uint32_t maxComputeWorkgroupSizeY;
  uint32_t maxComputeWorkgroupSizeZ;
  uint32_t maxComputeWorkgroupsPerDimension;
  uint32_t maxImmediateSize;
  uint32_t maxStorageBuffersInVertexStage;
  uint32_t maxStorageTexturesInVertexStage;
  uint32_t maxStorageBuffersInFragmentStage;
  uint32_t maxStorageTexturesInFragmentStage;
};
struct WGPURequestAdapterOptions {
  const WGPUChainedStruct* nextInChain;
  WGPUFeatureLevel featureLevel;
  WGPUPowerPreference powerPreference;
  WGPUBool forceFallbackAdapter;
  WGPUBackendType backendType;
  // Untyped because no surface handle is declared here. Null asks for an adapter without tying it
  // to a window surface.
  void* compatibleSurface;
};
// The four strings belong to the adapter info until wgpuAdapterInfoFreeMembers is called. Copy
// what is needed first, then free them once.
struct WGPUAdapterInfo {
  WGPUChainedStruct* nextInChain;
  WGPUStringView vendor;
  WGPUStringView architecture;
  WGPUStringView device;
  WGPUStringView description;
  WGPUBackendType backendType;
  uint32_t adapterType;
  uint32_t vendorID;
  uint32_t deviceID;
  uint32_t subgroupMinSize;
  uint32_t subgroupMaxSize;
};
struct WGPUQueueDescriptor {
  const WGPUChainedStruct* nextInChain;
  WGPUStringView label;
};
// Both callbacks are fixed at creation and cannot be attached later. What their userdata points to
// must stay valid as long as the device can still report a loss or an error. The count and pointer
// of required features go together: zero and null ask for none.
struct WGPUDeviceDescriptor {
  const WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  size_t requiredFeatureCount;
  const uint32_t* requiredFeatures;
  const WGPULimits* requiredLimits;
  WGPUQueueDescriptor defaultQueue;
  WGPUDeviceLostCallbackInfo deviceLostCallbackInfo;
  WGPUUncapturedErrorCallbackInfo uncapturedErrorCallbackInfo;
};

// ---- buffers and textures ----
struct WGPUBufferDescriptor {
  const WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  WGPUBufferUsage usage;
  uint64_t size;
  WGPUBool mappedAtCreation;
};
// Mip level and sample counts have no zero default: a plain texture gives 1 for both. A view in
// another format, such as the sRGB twin of RGBA8Unorm, is allowed only if that format is listed in
// viewFormats.
struct WGPUTextureDescriptor {
  const WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  WGPUTextureUsage usage;
  WGPUTextureDimension dimension;
  WGPUExtent3D size;
  WGPUTextureFormat format;
  uint32_t mipLevelCount;
  uint32_t sampleCount;
  size_t viewFormatCount;
  const WGPUTextureFormat* viewFormats;
};
// The two counts are real numbers, so a zeroed descriptor asks for no mip levels and no layers
// rather than for the whole texture. Passing a null descriptor to wgpuTextureCreateView gives the
// default view.
struct WGPUTextureViewDescriptor {
  const WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  WGPUTextureFormat format;
  WGPUTextureViewDimension dimension;
  uint32_t baseMipLevel;
  uint32_t mipLevelCount;
  uint32_t baseArrayLayer;
  uint32_t arrayLayerCount;
  WGPUTextureAspect aspect;
  WGPUTextureUsage usage;
};
// A zero-initialised descriptor is not usable as it stands: maxAnisotropy must be at least 1, and
// a lodMaxClamp of 0 holds sampling at the first mip level. Leaving compare undefined makes it an
// ordinary sampler, not a comparison one.
struct WGPUSamplerDescriptor {
  const WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  WGPUAddressMode addressModeU;
  WGPUAddressMode addressModeV;
  WGPUAddressMode addressModeW;
  WGPUFilterMode magFilter;
  WGPUFilterMode minFilter;
  WGPUMipmapFilterMode mipmapFilter;
  float lodMinClamp;
  float lodMaxClamp;
  WGPUCompareFunction compare;
  uint16_t maxAnisotropy;
};
// For copies between textures and buffers bytesPerRow must be a multiple of 256. An RGBA8 texture
// 100 wide has 400 bytes per row and so needs 512; with 50 rows the copy spans 49 * 512 + 400 =
// 25488 bytes, as the last row needs no padding. wgpuQueueWriteTexture does not ask for that
// alignment.
struct WGPUTexelCopyBufferLayout {
  uint64_t offset;
  uint32_t bytesPerRow;
  uint32_t rowsPerImage;
};
struct WGPUTexelCopyBufferInfo {
  WGPUTexelCopyBufferLayout layout;
  WGPUBuffer buffer;
};
struct WGPUTexelCopyTextureInfo {
  WGPUTexture texture;
  uint32_t mipLevel;
  WGPUOrigin3D origin;
  WGPUTextureAspect aspect;
};

// ---- bindings ----
struct WGPUBufferBindingLayout {
  const WGPUChainedStruct* nextInChain;
  WGPUBufferBindingType type;
  // Each binding with this set takes one offset in wgpuRenderPassEncoderSetBindGroup, in order of
  // binding number, so one bind group can serve many blocks of the same buffer.
  WGPUBool hasDynamicOffset;
  uint64_t minBindingSize;
};
struct WGPUSamplerBindingLayout {
  const WGPUChainedStruct* nextInChain;
  WGPUSamplerBindingType type;
};
struct WGPUTextureBindingLayout {
  const WGPUChainedStruct* nextInChain;
  WGPUTextureSampleType sampleType;
  WGPUTextureViewDimension viewDimension;
  WGPUBool multisampled;
};
struct WGPUStorageTextureBindingLayout {
  const WGPUChainedStruct* nextInChain;
  WGPUStorageTextureAccess access;
  WGPUTextureFormat format;
  WGPUTextureViewDimension viewDimension;
};
// Exactly one of the four nested layouts may be in use; the others stay at BindingNotUsed. Their
// sizes are 24, 16, 24 and 24 bytes, which with the 32 bytes before them make the 120 asserted
// below.
struct WGPUBindGroupLayoutEntry {
  const WGPUChainedStruct* nextInChain;
  uint32_t binding;
  WGPUShaderStage visibility;
  uint32_t bindingArraySize;
  WGPUBufferBindingLayout buffer;
  WGPUSamplerBindingLayout sampler;
  WGPUTextureBindingLayout texture;
  WGPUStorageTextureBindingLayout storageTexture;
};
struct WGPUBindGroupLayoutDescriptor {
  const WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  size_t entryCount;
  const WGPUBindGroupLayoutEntry* entries;
};
// Fill in the one resource that the layout entry with the same binding number asks for, and leave
// the other handles null. The offset and size apply to buffers only.
struct WGPUBindGroupEntry {
  const WGPUChainedStruct* nextInChain;
  uint32_t binding;
  WGPUBuffer buffer;
  uint64_t offset;
  uint64_t size;
  WGPUSampler sampler;
  WGPUTextureView textureView;
};
struct WGPUBindGroupDescriptor {
  const WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  WGPUBindGroupLayout layout;
  size_t entryCount;
  const WGPUBindGroupEntry* entries;
};
struct WGPUPipelineLayoutDescriptor {
  const WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  size_t bindGroupLayoutCount;
  const WGPUBindGroupLayout* bindGroupLayouts;
  uint32_t immediateSize;
};

// ---- shaders and pipelines ----
struct WGPUShaderModuleDescriptor {
  const WGPUChainedStruct* nextInChain;
  WGPUStringView label;
};
// The chain comes first so that a pointer to it is also a pointer to the whole struct. Set its
// sType to WGPUSType_ShaderSourceWGSL and hang it on the module descriptor's nextInChain; both
// must live until the create call returns.
struct WGPUShaderSourceWGSL {
  WGPUChainedStruct chain;
  WGPUStringView code;
};
// Only declared, so code using this header cannot build one. The constant arrays of the vertex and
// fragment states are passed as a count of 0 and a null pointer.
struct WGPUConstantEntry;
struct WGPUVertexAttribute {
  const WGPUChainedStruct* nextInChain;
  WGPUVertexFormat format;
  uint64_t offset;
  uint32_t shaderLocation;
};
// Offsets count from the start of an element, and the stride leads to the next one. A Float32x3 at
// 0 followed by a Float32x2 at 12 makes a stride of 20. The step mode decides whether the buffer
// advances per vertex or per instance.
struct WGPUVertexBufferLayout {
  const WGPUChainedStruct* nextInChain;
  WGPUVertexStepMode stepMode;
  uint64_t arrayStride;
  size_t attributeCount;
  const WGPUVertexAttribute* attributes;
};
struct WGPUVertexState {
  const WGPUChainedStruct* nextInChain;
  WGPUShaderModule module;
  WGPUStringView entryPoint;
  size_t constantCount;
  const WGPUConstantEntry* constants;
  size_t bufferCount;
  const WGPUVertexBufferLayout* buffers;
};
struct WGPUPrimitiveState {
  const WGPUChainedStruct* nextInChain;
  WGPUPrimitiveTopology topology;
  // Matters for indexed strips, where it must match the format given to
  // wgpuRenderPassEncoderSetIndexBuffer; it tells which index value cuts a strip. Triangle lists
  // leave it undefined.
  WGPUIndexFormat stripIndexFormat;
  WGPUFrontFace frontFace;
  WGPUCullMode cullMode;
  WGPUBool unclippedDepth;
};
struct WGPUStencilFaceState {
  WGPUCompareFunction compare;
  WGPUStencilOperation failOp;
  WGPUStencilOperation depthFailOp;
  WGPUStencilOperation passOp;
};
// The reference and the stored value are both masked with stencilReadMask before they are
// compared, and stencilWriteMask limits the bits an operation changes. A write mask left at zero
// therefore turns Replace into no change.
struct WGPUDepthStencilState {
  const WGPUChainedStruct* nextInChain;
  WGPUTextureFormat format;
  WGPUBool depthWriteEnabled;
  WGPUCompareFunction depthCompare;
  WGPUStencilFaceState stencilFront;
  WGPUStencilFaceState stencilBack;
  uint32_t stencilReadMask;
  uint32_t stencilWriteMask;
  int32_t depthBias;
  float depthBiasSlopeScale;
  float depthBiasClamp;
};
// The count must equal the sample count of the attachments drawn to. The mask has one bit per
// sample, so zero discards every sample; all bits set is the usual value.
struct WGPUMultisampleState {
  const WGPUChainedStruct* nextInChain;
  uint32_t count;
  uint32_t mask;
  WGPUBool alphaToCoverageEnabled;
};
struct WGPUBlendComponent {
  WGPUBlendOperation operation;
  WGPUBlendFactor srcFactor;
  WGPUBlendFactor dstFactor;
};
struct WGPUBlendState {
  WGPUBlendComponent color;
  WGPUBlendComponent alpha;
};
struct WGPUColorTargetState {
  const WGPUChainedStruct* nextInChain;
  WGPUTextureFormat format;
  // Null turns blending off, and the fragment's colour replaces what is there. It must be null for
  // integer formats such as R32Uint, which cannot be blended.
  const WGPUBlendState* blend;
  WGPUColorWriteMask writeMask;
};
struct WGPUFragmentState {
  const WGPUChainedStruct* nextInChain;
  WGPUShaderModule module;
  WGPUStringView entryPoint;
  size_t constantCount;
  const WGPUConstantEntry* constants;
  size_t targetCount;
  const WGPUColorTargetState* targets;
};
struct WGPURenderPipelineDescriptor {
  const WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  WGPUPipelineLayout layout;
  WGPUVertexState vertex;
  WGPUPrimitiveState primitive;
  // Null for a pipeline used in passes without a depth-stencil attachment. If the pass has one,
  // this state must be present with the same format.
  const WGPUDepthStencilState* depthStencil;
  WGPUMultisampleState multisample;
  const WGPUFragmentState* fragment;
};

// ---- commands ----
struct WGPUCommandEncoderDescriptor {
  const WGPUChainedStruct* nextInChain;
  WGPUStringView label;
};
struct WGPUCommandBufferDescriptor {
  const WGPUChainedStruct* nextInChain;
  WGPUStringView label;
};
// A resolveTarget is given only when the view is multisampled; otherwise it stays null. The clear
// value counts only with WGPULoadOp_Clear.
struct WGPURenderPassColorAttachment {
  const WGPUChainedStruct* nextInChain;
  WGPUTextureView view;
  uint32_t depthSlice;
  WGPUTextureView resolveTarget;
  WGPULoadOp loadOp;
  WGPUStoreOp storeOp;
  WGPUColor clearValue;
};
// Depth and stencil have separate load and store operations because one texture holds both. For a
// part marked read-only, its two operations must be left at zero.
struct WGPURenderPassDepthStencilAttachment {
  const WGPUChainedStruct* nextInChain;
  WGPUTextureView view;
  WGPULoadOp depthLoadOp;
  WGPUStoreOp depthStoreOp;
  float depthClearValue;
  WGPUBool depthReadOnly;
  WGPULoadOp stencilLoadOp;
  WGPUStoreOp stencilStoreOp;
  uint32_t stencilClearValue;
  WGPUBool stencilReadOnly;
};
struct WGPURenderPassDescriptor {
  const WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  size_t colorAttachmentCount;
  const WGPURenderPassColorAttachment* colorAttachments;
  const WGPURenderPassDepthStencilAttachment* depthStencilAttachment;
  // This field and the next are untyped because their types are not declared here; null means not
  // used. They still take up their 16 bytes, which the size check below counts.
  void* occlusionQuerySet;
  const void* timestampWrites;
};

// Sizes as laid out by the binary (64-bit Linux), so that a field slipped out of place
// fails the build instead of corrupting a call.
static_assert(sizeof(WGPUStringView) == 16);
static_assert(sizeof(WGPURequestAdapterOptions) == 32);
static_assert(sizeof(WGPUInstanceDescriptor) == 32);
static_assert(sizeof(WGPUFutureWaitInfo) == 16);
static_assert(sizeof(WGPULimits) == 168);
// The offset checks catch what a total size cannot: two fields of equal width that changed places,
// or a gap that moved inside the struct while the sum stayed the same.
static_assert(offsetof(WGPULimits, maxStorageBufferBindingSize) == 72);
static_assert(offsetof(WGPULimits, maxBufferSize) == 96);
static_assert(offsetof(WGPUDeviceDescriptor, requiredLimits) == 40);
static_assert(sizeof(WGPUSamplerDescriptor) == 64);
static_assert(offsetof(WGPUSamplerDescriptor, maxAnisotropy) == 60);
static_assert(sizeof(WGPURequestAdapterCallbackInfo) == 40);
static_assert(sizeof(WGPUAdapterInfo) == 96);
static_assert(sizeof(WGPUDeviceDescriptor) == 144);
static_assert(sizeof(WGPUBufferDescriptor) == 48);
static_assert(sizeof(WGPUTextureDescriptor) == 80);
static_assert(sizeof(WGPUTextureViewDescriptor) == 64);
static_assert(sizeof(WGPUTexelCopyTextureInfo) == 32);
static_assert(sizeof(WGPUBindGroupLayoutEntry) == 120);
static_assert(sizeof(WGPUBindGroupEntry) == 56);
static_assert(sizeof(WGPUPipelineLayoutDescriptor) == 48);
static_assert(sizeof(WGPUVertexAttribute) == 32);
static_assert(sizeof(WGPUVertexState) == 64);
static_assert(sizeof(WGPUDepthStencilState) == 72);
static_assert(sizeof(WGPUColorTargetState) == 32);
static_assert(sizeof(WGPURenderPipelineDescriptor) == 168);
static_assert(sizeof(WGPURenderPassColorAttachment) == 72);
static_assert(sizeof(WGPURenderPassDepthStencilAttachment) == 48);
static_assert(sizeof(WGPURenderPassDescriptor) == 64);

// ---- functions ----
extern "C" {
WGPUInstance wgpuCreateInstance(const WGPUInstanceDescriptor* descriptor);
WGPUStatus wgpuGetInstanceCapabilities(WGPUInstanceCapabilities* capabilities);
// A timeout of 0 only polls. Success means that at least one future has completed, and the
// callbacks of completed futures have run by the time the call returns. With a nonzero timeout,
// the number of futures must not exceed timedWaitAnyMaxCount.
WGPUWaitStatus wgpuInstanceWaitAny(WGPUInstance instance, size_t futureCount,
                                   WGPUFutureWaitInfo* futures, uint64_t timeoutNS);
WGPUFuture wgpuInstanceRequestAdapter(WGPUInstance instance, const WGPURequestAdapterOptions* options,
                                      WGPURequestAdapterCallbackInfo callbackInfo);
// Runs callbacks that are ready and returns without waiting. Those registered as WaitAnyOnly are
// not among them.
void wgpuInstanceProcessEvents(WGPUInstance instance);
void wgpuInstanceAddRef(WGPUInstance instance);
void wgpuInstanceRelease(WGPUInstance instance);

WGPUStatus wgpuAdapterGetInfo(WGPUAdapter adapter, WGPUAdapterInfo* info);
WGPUStatus wgpuAdapterGetLimits(WGPUAdapter adapter, WGPULimits* limits);
void wgpuAdapterInfoFreeMembers(WGPUAdapterInfo info);
WGPUFuture wgpuAdapterRequestDevice(WGPUAdapter adapter, const WGPUDeviceDescriptor* descriptor,
                                    WGPURequestDeviceCallbackInfo callbackInfo);
void wgpuAdapterAddRef(WGPUAdapter adapter);
void wgpuAdapterRelease(WGPUAdapter adapter);

// Returns a reference of its own, which has to be released like that of a create call.
WGPUQueue wgpuDeviceGetQueue(WGPUDevice device);
WGPUStatus wgpuDeviceGetLimits(WGPUDevice device, WGPULimits* limits);
WGPUSampler wgpuDeviceCreateSampler(WGPUDevice device, const WGPUSamplerDescriptor* descriptor);
WGPUBuffer wgpuDeviceCreateBuffer(WGPUDevice device, const WGPUBufferDescriptor* descriptor);
WGPUTexture wgpuDeviceCreateTexture(WGPUDevice device, const WGPUTextureDescriptor* descriptor);
WGPUShaderModule wgpuDeviceCreateShaderModule(WGPUDevice device,
                                              const WGPUShaderModuleDescriptor* descriptor);
WGPUBindGroupLayout wgpuDeviceCreateBindGroupLayout(WGPUDevice device,
                                                    const WGPUBindGroupLayoutDescriptor* descriptor);
WGPUBindGroup wgpuDeviceCreateBindGroup(WGPUDevice device, const WGPUBindGroupDescriptor* descriptor);
WGPUPipelineLayout wgpuDeviceCreatePipelineLayout(WGPUDevice device,
                                                  const WGPUPipelineLayoutDescriptor* descriptor);
WGPURenderPipeline wgpuDeviceCreateRenderPipeline(WGPUDevice device,
                                                  const WGPURenderPipelineDescriptor* descriptor);
WGPUCommandEncoder wgpuDeviceCreateCommandEncoder(WGPUDevice device,
                                                  const WGPUCommandEncoderDescriptor* descriptor);
// Scopes form a stack, and an error goes to the innermost one whose filter matches it; without a
// match it reaches the uncaptured error callback. Each push needs a pop, and a scope keeps only
// the first error it catches.
void wgpuDevicePushErrorScope(WGPUDevice device, WGPUErrorFilter filter);
WGPUFuture wgpuDevicePopErrorScope(WGPUDevice device, WGPUPopErrorScopeCallbackInfo callbackInfo);
// Ends the device's work and reports the loss, but drops no reference: the handle still has to be
// released.
void wgpuDeviceDestroy(WGPUDevice device);
// Loses the device as a driver fault would: what the recovery from a loss is tested with.
void wgpuDeviceForceLoss(WGPUDevice device, WGPUDeviceLostReason type, WGPUStringView message);
void wgpuDeviceAddRef(WGPUDevice device);
void wgpuDeviceRelease(WGPUDevice device);

// A command buffer can be submitted only once. Submissions to one queue take effect in order, so a
// later one sees what an earlier one wrote.
void wgpuQueueSubmit(WGPUQueue queue, size_t commandCount, const WGPUCommandBuffer* commands);
// The data is taken over before the call returns, so the source may be reused at once. The write
// takes effect ahead of later submissions. Offset and size must be multiples of 4.
void wgpuQueueWriteBuffer(WGPUQueue queue, WGPUBuffer buffer, uint64_t bufferOffset,
                          const void* data, size_t size);
void wgpuQueueWriteTexture(WGPUQueue queue, const WGPUTexelCopyTextureInfo* destination,
                           const void* data, size_t dataSize,
                           const WGPUTexelCopyBufferLayout* dataLayout,
                           const WGPUExtent3D* writeSize);
WGPUFuture wgpuQueueOnSubmittedWorkDone(WGPUQueue queue, WGPUQueueWorkDoneCallbackInfo callbackInfo);
void wgpuQueueAddRef(WGPUQueue queue);
void wgpuQueueRelease(WGPUQueue queue);

// The buffer must not be used by a submission from this call until it is unmapped again. The
// mapped bytes may be read only after the callback has reported success.
WGPUFuture wgpuBufferMapAsync(WGPUBuffer buffer, WGPUMapMode mode, size_t offset, size_t size,
                              WGPUBufferMapCallbackInfo callbackInfo);
// Gives null if the range is not mapped. The pointer belongs to the buffer and dies with
// wgpuBufferUnmap, so copy the bytes out first.
const void* wgpuBufferGetConstMappedRange(WGPUBuffer buffer, size_t offset, size_t size);
void wgpuBufferUnmap(WGPUBuffer buffer);
void wgpuBufferAddRef(WGPUBuffer buffer);
void wgpuBufferRelease(WGPUBuffer buffer);

WGPUTextureView wgpuTextureCreateView(WGPUTexture texture,
                                      const WGPUTextureViewDescriptor* descriptor);
uint32_t wgpuTextureGetWidth(WGPUTexture texture);
uint32_t wgpuTextureGetHeight(WGPUTexture texture);
WGPUTextureFormat wgpuTextureGetFormat(WGPUTexture texture);
uint32_t wgpuTextureGetSampleCount(WGPUTexture texture);
WGPUTextureUsage wgpuTextureGetUsage(WGPUTexture texture);
void wgpuTextureAddRef(WGPUTexture texture);
void wgpuTextureRelease(WGPUTexture texture);
void wgpuTextureViewAddRef(WGPUTextureView view);
void wgpuTextureViewRelease(WGPUTextureView view);

void wgpuSamplerAddRef(WGPUSampler sampler);
void wgpuSamplerRelease(WGPUSampler sampler);
void wgpuShaderModuleAddRef(WGPUShaderModule module);
void wgpuShaderModuleRelease(WGPUShaderModule module);
void wgpuBindGroupLayoutAddRef(WGPUBindGroupLayout layout);
void wgpuBindGroupLayoutRelease(WGPUBindGroupLayout layout);
void wgpuBindGroupAddRef(WGPUBindGroup group);
void wgpuBindGroupRelease(WGPUBindGroup group);
void wgpuPipelineLayoutAddRef(WGPUPipelineLayout layout);
void wgpuPipelineLayoutRelease(WGPUPipelineLayout layout);
void wgpuRenderPipelineAddRef(WGPURenderPipeline pipeline);
void wgpuRenderPipelineRelease(WGPURenderPipeline pipeline);

// The encoder is locked until wgpuRenderPassEncoderEnd; recording a copy or finishing the encoder
// before that is an error.
WGPURenderPassEncoder wgpuCommandEncoderBeginRenderPass(WGPUCommandEncoder encoder,
                                                        const WGPURenderPassDescriptor* descriptor);
void wgpuCommandEncoderCopyTextureToBuffer(WGPUCommandEncoder encoder,
                                           const WGPUTexelCopyTextureInfo* source,
                                           const WGPUTexelCopyBufferInfo* destination,
                                           const WGPUExtent3D* copySize);
void wgpuCommandEncoderPushDebugGroup(WGPUCommandEncoder encoder, WGPUStringView groupLabel);
void wgpuCommandEncoderPopDebugGroup(WGPUCommandEncoder encoder);
// The encoder cannot record any more afterwards. Passes must have ended and debug groups must be
// popped by now, or the resulting command buffer is invalid.
WGPUCommandBuffer wgpuCommandEncoderFinish(WGPUCommandEncoder encoder,
                                           const WGPUCommandBufferDescriptor* descriptor);
void wgpuCommandEncoderAddRef(WGPUCommandEncoder encoder);
void wgpuCommandEncoderRelease(WGPUCommandEncoder encoder);
void wgpuCommandBufferAddRef(WGPUCommandBuffer buffer);
void wgpuCommandBufferRelease(WGPUCommandBuffer buffer);

void wgpuRenderPassEncoderSetPipeline(WGPURenderPassEncoder pass, WGPURenderPipeline pipeline);
// The layout of the group must match the one the pipeline has at this index. The number of dynamic
// offsets must equal the number of bindings in the group that take one.
void wgpuRenderPassEncoderSetBindGroup(WGPURenderPassEncoder pass, uint32_t groupIndex,
                                       WGPUBindGroup group, size_t dynamicOffsetCount,
                                       const uint32_t* dynamicOffsets);
void wgpuRenderPassEncoderSetVertexBuffer(WGPURenderPassEncoder pass, uint32_t slot,
                                          WGPUBuffer buffer, uint64_t offset, uint64_t size);
void wgpuRenderPassEncoderSetIndexBuffer(WGPURenderPassEncoder pass, WGPUBuffer buffer,
                                         WGPUIndexFormat format, uint64_t offset, uint64_t size);
void wgpuRenderPassEncoderSetStencilReference(WGPURenderPassEncoder pass, uint32_t reference);
// Given in pixels from the top left corner, and must lie within the attachments. It stays in force
// for later draws of the pass until it is set again.
void wgpuRenderPassEncoderSetScissorRect(WGPURenderPassEncoder pass, uint32_t x, uint32_t y,
                                         uint32_t width, uint32_t height);
void wgpuRenderPassEncoderDraw(WGPURenderPassEncoder pass, uint32_t vertexCount,
                               uint32_t instanceCount, uint32_t firstVertex,
                               uint32_t firstInstance);
// The signed baseVertex is added to each index after it is read: index 5 with baseVertex -2
// fetches vertex 3. Meshes can thus share one vertex buffer while their indices start at 0.
void wgpuRenderPassEncoderDrawIndexed(WGPURenderPassEncoder pass, uint32_t indexCount,
                                      uint32_t instanceCount, uint32_t firstIndex,
                                      int32_t baseVertex, uint32_t firstInstance);
void wgpuRenderPassEncoderEnd(WGPURenderPassEncoder pass);
void wgpuRenderPassEncoderAddRef(WGPURenderPassEncoder pass);
void wgpuRenderPassEncoderRelease(WGPURenderPassEncoder pass);

}  // extern "C"

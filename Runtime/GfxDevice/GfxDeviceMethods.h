// The graphics device's virtual methods that are not commands of the threaded device (getters,
// queries, methods the client answers or forwards itself, ...), declared once, in the style of the
// command list (GfxDeviceCommands.h). From these lists come the base classes' declarations
// (GfxDevice.h) and every backend's override declarations (GfxDeviceOverrides.h).
//
// X(name, base, ret, params)
//   name      the method.
//   base      the base class's body: Pure (= 0: every backend defines it), Empty (does nothing),
//             Zero (answers 0, false or null), Body (defined in the base class's .cpp files).
//   ret, params  the return type and the parameter list, with `const` after it for a const method.
#pragma once

// clang-format off

// GfxDevice's methods, by subject.
#define GFX_DEVICE_METHODS(X) \
    /* -- Device and render state */ \
    X(BeforePluginRender, Body, void, ()) \
    X(AfterPluginRender, Body, void, ()) \
    X(QueryGraphicsCapsFlag, Zero, bool, ()) \
    /* Stores the value in the graphics capabilities (deviceValue). */ \
    X(SetGraphicsCapsValue, Body, void, (int value)) \
    /* How many frames the CPU may run ahead of the GPU. */ \
    X(SetMaxBufferedFrames, Body, void, (int frames)) \
    /* How many parallel jobs a render loop may split objectCount objects into. */ \
    X(GetRenderJobCount, Body, int, (int objectCount) const) \
    /* The fewest objects a render loop gives one job. */ \
    X(GetMinRenderJobSize, Body, int, () const) \
    /* A device option; the client asks the real device on the calling thread. */ \
    X(QueryDeviceOption, Zero, int, ()) \
    X(QueryDeviceLimit, Body, int, () const) \
    X(SetGlobalStencilRefBits, Body, void, (int bits)) \
    X(GetSRGBWrite, Pure, bool, ()) \
    X(GetWireframe, Pure, bool, () const) \
    /* -- Transforms */ \
    /* SetWorldMatrixAndType also sets the odd-negative-scale state from bit 2 of the type. */ \
    X(SetWorldMatrixAndType, Body, void, (const Matrix4x4f& matrix, uint32_t transformType)) \
    X(GetStereoMatrix, Body, void, (StereoscopicEye eye, int kind, Matrix4x4f& outMatrix) const) \
    /* Two rectangles, left eye first. */ \
    X(SetStereoScissorRects, Body, void, (const RectInt* rects)) \
    X(RegisterStereoConstantBuffers, Empty, void, \
        (const char* leftName, const char* rightName, const char* monoName, int size)) \
    /* Brings the world-view matrix up to date. */ \
    X(UpdateTransformParams, Body, GfxTransformParams, ()) \
    X(GetWorldMatrix, Body, const Matrix4x4f&, () const) \
    X(GetViewMatrix, Body, const Matrix4x4f&, () const) \
    /* The projection as last passed to SetProjectionMatrix. */ \
    X(GetProjectionMatrix, Body, const Matrix4x4f&, () const) \
    /* The projection adapted to the device's clip space, as shaders see it. */ \
    X(GetDeviceProjectionMatrix, Body, const Matrix4x4f&, () const) \
    /* Adapts a projection to the device's clip space: depth to 0..w (w..0 with reversed depth) */ \
    /* unless the OpenGL depth range is kept, and a vertical flip when asked. */ \
    X(CalculateDeviceProjectionMatrix, Body, void, (Matrix4x4f& matrix, bool keepsGLDepthRange, bool flipY) const) \
    X(GetViewport, Pure, RectInt, () const) \
    X(GetRenderViewport, Body, RectInt, () const) \
    X(IsScissorEnabled, Pure, bool, () const) \
    X(GetScissorRect, Pure, RectInt, () const) \
    /* -- Textures, shader properties and GPU programs */ \
    X(SetSamplers, Empty, void, (ShaderType stage, int count, const GfxSamplerParam* samplers)) \
    X(IsShaderActive, Pure, bool, (ShaderType stage) const) \
    /* One temporary block per constant buffer, 16-aligned, for the caller (or its jobs) to fill. */ \
    X(AllocateConstantBufferScratch, Body, void, (void** outBlocks, const uint32_t* sizes, int count)) \
    /* -- Buffers */ \
    X(CreateBuffer, Pure, GfxBuffer*, (const GfxBufferDesc& desc)) \
    /* A buffer of the given size and usage through the ordinary creation path; *outScratch is cleared. */ \
    X(CreateTransientBuffer, Body, GfxBuffer*, (void** outScratch, uint64_t size, uint32_t target, uint32_t usage)) \
    /* Runs the object's own operation with the two values and answers its result (null object: null). */ \
    X(InvokeObjectOperation, Body, void*, (GfxDeviceObject* object, void* valueA, void* valueB)) \
    X(BeginBufferWriteWhole, Body, void*, (GfxBuffer* buffer)) \
    X(BeginBufferWrite, Pure, void*, (GfxBuffer* buffer, size_t offset, size_t size)) \
    /* -- Draws and device jobs */ \
    X(GetVertexDeclaration, Zero, VertexDeclaration*, (const VertexChannelsInfo& channels)) \
    /* A buffer of at least vertexCount default vertices of the kind (0: 20 bytes, 1: 28 bytes), grown */ \
    /* to the next power of two when too small. */ \
    X(GetScratchVertexBuffer, Body, GfxBuffer*, (int kind, uint32_t vertexCount)) \
    /* Gives each record a temporary block, uploaded into its compute buffer when the handle is synced. */ \
    X(ScheduleGeometryJobs, Body, void, \
        (JobFunc job, void (*fenceCallback)(const JobFence& fence), const GeometryJobComputeData* records, \
            int count)) \
    /* Waits for geometry jobs 0 to count - 1. */ \
    X(SyncAsyncJobCount, Body, void, (int count)) \
    X(GetDeviceValue, Zero, void*, ()) \
    X(GetAndApplyDeviceValue, Body, void*, ()) \
    X(SkinOnGPU, Body, void, (const GPUSkinningInfo& info)) \
    X(ApplyBlendShapesOnGPU, Body, void, (const BlendShapeInfo& info)) \
    /* The buffer for geometry made on the CPU while drawing, created on first use. */ \
    X(GetDynamicVBO, Body, DynamicVBO&, ()) \
    /* -- Render surfaces and targets */ \
    /* A color surface without a mip limit. */ \
    X(CreateRenderColorSurfaceUnclamped, Body, RenderSurfaceHandle, \
        (TextureID textureID, int width, int height, int samples, int depth, int dimension, uint32_t creationFlags, \
            uint32_t surfaceFlags)) \
    /* Allocates the record, creates its resource (a failure sets kSurfaceCreateFailed and still */ \
    /* returns the surface) and registers it with the dynamic-resolution scaler when it follows it. */ \
    X(CreateRenderColorSurface, Body, RenderSurfaceHandle, \
        (TextureID textureID, int width, int height, int samples, int depth, int mipLimit, int dimension, \
            uint32_t creationFlags, uint32_t surfaceFlags)) \
    X(CreateRenderDepthSurface, Body, RenderSurfaceHandle, \
        (TextureID textureID, int width, int height, int samples, int depth, int dimension, uint32_t creationFlags, \
            uint32_t surfaceFlags)) \
    /* Destroys the surface's resource and record and clears the handle; back buffers are kept. */ \
    X(DestroyRenderSurface, Body, void, (RenderSurfaceHandle& surface)) \
    X(ForgetActiveRenderTargetContents, Empty, void, ()) \
    X(ForgetRenderSurfaceContents, Empty, void, (RenderSurfaceHandle surface)) \
    /* A pass that draws on without clearing: the threaded client resets the active surfaces' state. */ \
    X(ResetActiveSurfaceFlags, Empty, void, ()) \
    X(GetActiveRenderColorSurface, Pure, RenderSurfaceHandle, (int index) const) \
    X(GetActiveRenderDepthSurface, Pure, RenderSurfaceHandle, () const) \
    X(GetActiveRenderTargetCount, Pure, int, () const) \
    X(GetActiveRenderTargets, Body, int, (RenderSurfaceHandle* outColors, RenderSurfaceHandle* outDepth) const) \
    /* Size and kind of active colour surface 0 (0 and false without one). */ \
    X(GetActiveRenderTargetWidth, Body, int, () const) \
    X(GetActiveRenderTargetHeight, Body, int, () const) \
    X(IsActiveRenderTargetBackBuffer, Body, bool, () const) \
    X(GetBackBufferColorSurface, Body, RenderSurfaceHandle, ()) \
    X(GetBackBufferDepthSurface, Body, RenderSurfaceHandle, ()) \
    X(UpdateFrameTimingInfo, Empty, void, (void* info)) \
    X(GetRenderSurfaceSize, Pure, size_t, (bool isColor) const) \
    /* The threaded client records it as the command SurfaceOperation137. */ \
    X(ScaleRenderSurface, Empty, void, (RenderSurfaceBase* surface, float scaleX, float scaleY)) \
    X(BindRenderSurfaceTextureID, Empty, void, (RenderSurfaceBase* surface, TextureID previousID)) \
    X(SetRenderSurfaceFlags, Empty, void, (RenderSurfaceBase* surface, uint32_t flags)) \
    /* -- Texture ids and textures */ \
    X(CreateTextureID, Body, TextureID, ()) \
    X(PrepareSurfaceDescription, Empty, void, (RenderSurfaceBase* surface)) \
    /* Frees the id; 0 is ignored. */ \
    X(FreeTextureID, Body, void, (TextureID id)) \
    /* The object registered under newID replaces the one under oldID, whose old object is deleted */ \
    /* under newID, which is then freed. */ \
    X(UpdateExternalTexture, Body, void, (const void* texture, TextureID oldID, TextureID newID)) \
    /* Staged 2D uploads: bit 0 of the answer, the id has a texture; bit 8, the device takes them. */ \
    X(GetUploadInfo, Zero, uint32_t, (TextureID id)) \
    X(CreateUploadJob, Zero, TextureUploadJob*, \
        (TextureID id, int dimension, const void* data, int width, int height, int format, int mipCount, \
            uint32_t uploadFlags)) \
    X(CreateJobTexture, Body, bool, (TextureUploadJob* job, void** outTexture)) \
    X(UploadJobData, Empty, void, (TextureUploadJob* job)) \
    X(ReleaseUploadToken, Empty, void, (void* token)) \
    X(FinishUploadJob, Empty, void, (TextureUploadJob* job)) \
    /* Creation of 2D textures off the device thread. The answer's bytes: {create on a job thread, */ \
    /* needs a separate copy}; the base device cannot, and clears them. */ \
    X(AsyncTextureCreateSupported, Body, bool, \
        (TextureID id, int dimension, int width, int height, int format, uint8_t outAnswer[2])) \
    /* The device's texture object, or null; kept data stays the caller's until its copy ended. */ \
    X(AsyncTextureCreate, Zero, void*, \
        (TextureID id, int dimension, const void* data, int width, int height, int format, int mipCount, \
            uint32_t uploadFlags, int usageMode)) \
    /* Begins copying the kept data into a texture created off the thread; false with a null handle */ \
    /* when it cannot. */ \
    X(AsyncTextureCopyBegin, Body, bool, (void* texture, AsyncTextureCopyHandle** outHandle)) \
    /* Performs the copy, on a job or inline; the handle's fence tells when it is done. */ \
    X(AsyncTextureCopy, Empty, void, (void* texture, AsyncTextureCopyHandle* handle)) \
    X(AsyncTextureCopyEnd, Empty, void, (AsyncTextureCopyHandle* handle)) \
    /* On the device thread: registers the created texture under its texture ID. */ \
    X(AsyncTextureFinish, Empty, void, (void* texture)) \
    /* -- Frames and threads */ \
    X(IsDeviceReady, Pure, bool, () const) \
    X(FlushCommands, Empty, void, ()) \
    /* Calls the callback once with phase 1; the caller already is the device's thread. The threaded */ \
    /* client records it as the command ExecuteDeviceCallback. */ \
    X(InvokeDeviceCallback, Body, void, (GfxDeviceCallback callback)) \
    X(PresentFrameWithParam, Body, void, (int param)) \
    X(IsValidState, Body, bool, ()) \
    /* The same answer without what asking IsValidState does to the device's state: for checks in */ \
    /* the middle of a frame. */ \
    X(CanRenderInFrame, Body, bool, ()) \
    /* Whether the calling thread has the device's context to render with (true without one). */ \
    X(IsContextCurrent, Body, bool, () const) \
    X(HasCPUFencePassed, Body, bool, (uint32_t fence)) \
    X(WaitOnCPUFence, Empty, void, (uint32_t fence)) \
    X(BeginDirectDeviceAccess, Empty, void, ()) \
    X(EndDirectDeviceAccess, Empty, void, ()) \
    /* -- Reading back and grabbing pixels */ \
    /* The threaded client records it as the command ReadbackImageRect. */ \
    X(ReadbackImageNative, Pure, bool, (int x, int y, int width, int height, uint8_t* rgbaPixels)) \
    X(BeforeDrawCall, Pure, void, ()) \
    X(AfterDrawCall, Empty, void, ()) \
    X(UpdateStereoConstants, Empty, void, ()) \
    /* -- Statistics */ \
    X(GetGlobalDepthBias, Body, void, (float& outBias, float& outSlopeBias) const) \
    /* -- Names, native objects and plug-ins */ \
    X(GetNativeDevicePointer, Zero, void*, ()) \
    X(GetNativeTexturePointer, Zero, void*, (TextureID id)) \
    /* The native texture attached as colour 0 of the framebuffer bound on the current context; null when none. */ \
    X(GetBoundColorAttachmentTexture, Zero, void*, ()) \
    X(GetNativeBufferPointer, Zero, void*, (GfxBuffer* buffer)) \
    X(InvokePluginCallback, Body, void, (GfxPluginCallback callback, void* data)) \
    X(CreateBufferID, Body, uint32_t, ()) \
    X(FreeBufferID, Empty, void, (uint32_t id)) \
    /* -- Compute and readback */ \
    X(HasRandomWriteTargets, Zero, bool, () const) \
    X(SetComputeUniform, Empty, void, (ComputeProgram* program, int parameter, const void* data, size_t size)) \
    X(SetComputeTextures, Zero, bool, (const ComputeTextureBindings& bindings)) \
    /* -- Stereo, VR and device state */ \
    /* Passes the event to the VR device when one exists, where the device's work runs (ForwardVREvent). */ \
    X(SendVRDeviceEvent, Body, void, (int code, intptr_t argument)) \
    X(QueryDeviceFlag, Body, bool, ()) \
    X(GetDeviceGeneration, Zero, int, ()) \
    X(SaveDeviceState, Body, void, (GfxDeviceState& outState) const) \
    X(RestoreDeviceState, Body, void, (const GfxDeviceState& state)) \
    X(CopyDeviceStateFrom, Body, void, (const GfxDevice& other)) \
    X(OnThreadOwnershipChanged, Empty, void, (Thread::ThreadID thread)) \
    /* Only the threaded client has one; logs and answers null. */ \
    X(GetPreparedThreadedDeviceClient, Body, GfxDevice*, ()) \
    X(GetDefaultFrameSyncPoint, Body, int, () const) \
    X(CreateRenderSurfaceWrapper, Zero, RenderSurfaceBase*, ()) \
    X(InitRenderSurfaceWrapper, Body, void, (RenderSurfaceBase** wrapper, RenderSurfaceBase* realSurface, int value)) \
    X(DestroyRenderSurfaceWrapper, Body, void, (RenderSurfaceBase** wrapper)) \
    X(HasFrameFenceCompleted, Body, bool, (uint64_t fenceValue)) \
    X(ReleaseGPUFence, Empty, void, (uint64_t fenceValue))

// GfxThreadableDevice's own methods: the devices that can run on the render thread.
#define GFX_THREADABLE_DEVICE_METHODS(X) \
    /* Called once with 0 right after the device is made. */ \
    X(OnCreated, Empty, void, (int value)) \
    X(SetShadersThreadable, Empty, void, \
        (GpuProgram* const* programs, const GpuProgramParameters* const* parameters, \
            const uint8_t* const* parameterData)) \
    /* Changes with every call that binds programs, writes their values or forgets the device's */ \
    /* state; 0 when the device does not track it. */ \
    X(GetShaderBindingGeneration, Zero, uint64_t, () const) \
    /* SetShadersThreadable again with the programs, parameters and values of the call that left the */ \
    /* device at `generation`. While the device is still there, the values it holds are kept and only */ \
    /* what may have changed outside them (textures, buffers, the program to bind) is applied. */ \
    X(SetShadersUnchanged, Body, void, \
        (GpuProgram* const* programs, const GpuProgramParameters* const* parameters, \
            const uint8_t* const* parameterData, uint64_t generation)) \
    X(BeginBufferWriteThreadable, Zero, void*, (GfxBuffer* buffer, size_t offset, size_t size)) \
    X(EndBufferWriteThreadable, Empty, void, (GfxBuffer* buffer, size_t bytesWritten))

// clang-format on

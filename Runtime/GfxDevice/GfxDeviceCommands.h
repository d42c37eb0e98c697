// Every command of the graphics device, declared once, with the device method behind it. From this
// list come the base class's declarations of those methods (GfxDevice.h), every backend's override
// declarations (GfxDeviceOverrides.h), the threaded client's declarations and
// the methods it forwards or records (threaded/GfxDeviceClient*.{h,cpp}), the command ids and payload
// table (threaded/GfxCommands.h), and the render thread's replay and family dispatch. The device's
// methods that are not commands (getters, queries, ...) are listed in GfxDeviceMethods.h, in the same
// style.
//
// X(id, name, payload, family, kind, base, ret, params, args)
//   id, name  the command id (kGfxCmd_<name>) and the device method of that name.
//   payload   the stream items after the id, as GfxCommands.h describes them; nullptr when variable.
//   family    the worker's handler group: State, Shader, Draw, Resource, Surface, Texture, Frame,
//             Buffer, Plugin, Compute or Readback.
//   kind      how the threaded client and the render thread handle the command:
//             Record: the client's method forwards the call, or records the arguments by type; the
//                     worker reads them back by the method's parameter types and calls it.
//             RecordSubmit: as Record, and the client publishes the stream after recording.
//             RecordBase: as Record, after the client ran the base class's body (its own copy of the
//                     state, on the recording thread).
//             RecordThreaded: as RecordSubmit, but forwarded only when the client is not threaded
//                     (recorded also while the caller holds the device).
//             Replay: the client's method is written by hand (it keeps state of its own first) and
//                     records the arguments by type; the worker replays them as for Record.
//             Direct: the client's method calls the real device on the calling thread while the
//                     render thread is held; nothing is recorded.
//             Custom: both ends are written by hand (handles, data blocks, readbacks, waits, ...).
//             Inherit: the client keeps the base class's body, run on the recording thread; nothing
//                     is recorded.
//             Stream: no device method of this name; the id is the stream's own (written by the
//                     client or another method, noted at the row) or unused.
//   base      the base class's body: Pure (= 0: every backend defines it), Empty (does nothing),
//             Zero (answers 0, false or null), Body (defined in the base class's .cpp files),
//             Threadable (pure; GfxThreadableDevice defines it for the threadable devices), None
//             (Stream rows: no method).
//   ret, params  the return type and the parameter list, with `const` after it for a const method.
//   args      the parameter names in order, as the forwarding call passes them.
//
// Arguments by type (GfxCommandArgs.h): bools, integers and enums as 4-byte words, floats as
// floats, pointers as 8-byte values, any other value as a record of its size.
//
// Adding a command: a row with the next free id (kGfxCommandLast in GfxCommands.h follows it), then
// the client and worker code its kind asks for (docs/threaded-graphics.md).
#pragma once

// clang-format off
#define GFX_DEVICE_COMMANDS(X) \
    /* Forgets cached state so that the next draw applies everything again. */ \
    X(10001, InvalidateState, "", State, Replay, Body, void, (), ()) \
    /* The device's setting int, which a threaded client copies from its real device at attach time. */ \
    X(10002, SetDeviceSetting, "u", State, Custom, Body, void, (int value), (value)) \
    X(10003, Clear, "r28", Draw, Custom, Pure, void, \
        (uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil), \
        (clearFlags, color, depth, stencil)) \
    X(10004, SetBackfaceMode, "u", State, Replay, Pure, void, (bool backface), (backface)) \
    X(10005, SetForceCullMode, "u", State, Replay, Pure, void, (int cullMode), (cullMode)) \
    /* The vertical flip used when rendering into textures. */ \
    X(10006, SetInvertProjectionMatrix, "u", State, Replay, Body, void, (bool enable), (enable)) \
    X(10007, CallDeviceHook, "", State, Record, Empty, void, (), ()) \
    X(10008, CreateBlendState, "p", State, Custom, Pure, DeviceBlendState*, (const GfxBlendState& state), (state)) \
    X(10009, CreateDepthState, "p", State, Custom, Pure, DeviceDepthState*, (const GfxDepthState& state), (state)) \
    X(10010, CreateStencilState, "p", State, Custom, Pure, DeviceStencilState*, (const GfxStencilState& state), \
        (state)) \
    X(10011, CreateRasterState, "p", State, Custom, Pure, DeviceRasterState*, (const GfxRasterState& state), (state)) \
    X(10012, SetBlendState, "p", State, Custom, Pure, void, (const DeviceBlendState* state), (state)) \
    X(10013, SetDepthState, "p", State, Custom, Pure, void, (const DeviceDepthState* state), (state)) \
    X(10014, SetStencilState, "p u", State, Custom, Pure, void, (const DeviceStencilState* state, int stencilRef), \
        (state, stencilRef)) \
    X(10015, SetRasterState, "p", State, Custom, Pure, void, (const DeviceRasterState* state), (state)) \
    X(10016, SetSRGBWrite, "u", State, Replay, Pure, void, (bool enable), (enable)) \
    X(10017, SetWorldMatrix, "r64", State, RecordBase, Body, void, (const Matrix4x4f& matrix), (matrix)) \
    /* Also stores the inverse view and the view-projection, and resets the world matrix. */ \
    X(10018, SetViewMatrix, "r64", State, RecordBase, Body, void, (const Matrix4x4f& matrix), (matrix)) \
    /* Stores the device-adjusted projection; the view-projection waits for the next update. */ \
    X(10019, SetProjectionMatrix, "r64", State, RecordBase, Body, void, (const Matrix4x4f& matrix), (matrix)) \
    X(10020, UpdateViewProjectionMatrix, "", State, RecordBase, Body, void, (), ()) \
    X(10021, SetStereoMatrix, "u u r64", State, RecordBase, Body, void, \
        (StereoscopicEye eye, int kind, const Matrix4x4f& matrix), (eye, kind, matrix)) \
    X(10022, UpdateStereoViewProjectionMatrix, "u", State, RecordBase, Body, void, (StereoscopicEye eye), (eye)) \
    X(10023, SetStereoActiveEye, "u", State, Replay, Body, void, (int eyeMask), (eyeMask)) \
    X(10024, PushStereoState, "", State, Record, Body, void, (), ()) \
    X(10025, PopStereoState, "", State, Record, Body, void, (), ()) \
    X(10026, SetOddNegativeScale, "b", State, Record, Pure, void, (bool oddNegativeScale), (oddNegativeScale)) \
    X(10027, SetViewport, "r16", State, Replay, Pure, void, (const RectInt& rect), (rect)) \
    X(10028, SetStereoViewport, "u r16", State, RecordBase, Body, void, (StereoscopicEye eye, const RectInt& rect), \
        (eye, rect)) \
    /* Two vectors of the real device's stereo support; the client keeps no copy. */ \
    X(10029, SetStereoParamBlock, "r32", State, Record, Empty, void, (const GfxStereoParamBlock& block), (block)) \
    X(10030, SetScissorRect, "r16", State, Replay, Pure, void, (const RectInt& rect), (rect)) \
    X(10031, DisableScissor, "", State, Replay, Pure, void, (), ()) \
    X(10032, SetTextures, nullptr, Shader, Custom, Pure, void, \
        (ShaderType stage, int count, const GfxTextureParam* textures), (stage, count, textures)) \
    /* Binds count buffers to the stage's buffer slots. */ \
    X(10033, SetStageBuffers, nullptr, Shader, Custom, Empty, void, \
        (ShaderType stage, int count, GfxBuffer* const* buffers), (stage, count, buffers)) \
    X(10034, SetTextureParams, "u r40", Shader, Custom, Pure, void, \
        (TextureID texture, const GfxTextureParams& params), (texture, params)) \
    X(10035, SetShaderPropertiesCopied, nullptr, Shader, Custom, Pure, void, (const ShaderPropertySheet& properties), \
        (properties)) \
    /* A sheet kept alive by its reference count travels as a pointer with a reference of its own. */ \
    X(10036, SetShaderPropertiesShared, "p", Shader, Custom, Body, void, (const ShaderPropertySheet& properties), \
        (properties)) \
    X(10037, SetShadersMainThread, nullptr, Shader, Custom, Threadable, void, \
        (const GpuProgramStageBinding* stages, const ShaderPropertySheet* localProperties, \
            const ShaderPropertySheet* globalProperties), (stages, localProperties, globalProperties)) \
    X(10038, DestroyGpuProgramParameters, "p", Shader, Replay, Pure, void, (GpuProgramParameters* parameters), \
        (parameters)) \
    X(10039, UpdateConstantBuffer, nullptr, Shader, Custom, Empty, void, \
        (ConstantBufferHandle buffer, const void* data, size_t size), (buffer, data, size)) \
    X(10040, BindConstantBuffers, nullptr, Shader, Custom, Empty, void, \
        (const ConstantBufferHandle* buffers, const uint64_t* bindEntries, int count, uint32_t flags), \
        (buffers, bindEntries, count, flags)) \
    /* Waits for the fence (and clears it), uploads every block and frees it. */ \
    X(10041, UpdateAndFreeConstantBuffers, nullptr, Shader, Custom, Body, void, \
        (JobFence& fence, const ConstantBufferHandle* buffers, void** blocks, const uint32_t* sizes, int count), \
        (fence, buffers, blocks, sizes, count)) \
    /* The real device's stereo set-up; the client keeps no copy. */ \
    X(10042, SetStereoSetup, "R24", Shader, Custom, Empty, void, (const GfxStereoSetup& setup), (setup)) \
    /* Runs the render jobs a frame left pending. */ \
    X(10043, ProcessRenderJobs, "u", Draw, RecordThreaded, Empty, void, (int pendingJobs), (pendingJobs)) \
    /* Waits for and clears every queued device-job fence. */ \
    X(10044, SyncAllAsyncJobs, "", Draw, Inherit, Body, void, (), ()) \
    /* Waits for the geometry job of the handle; the handle becomes -1. */ \
    X(10045, SyncAsyncJob, "u", Draw, Custom, Body, void, (int32_t& jobHandle), (jobHandle)) \
    /* Draws the last chunk released into the device's dynamic VBO with the declaration. */ \
    X(10046, DrawDynamicPrimitives, "R24", Draw, Custom, Body, void, (const DynamicPrimitivesDraw& draw), (draw)) \
    /* Syncs the job that fills the chunks, then draws the ranges (relative to the chunks); bit 1 of the */ \
    /* flags adds the default-value stream. */ \
    X(10047, DrawDynamicGeometry, nullptr, Draw, Custom, Body, void, \
        (const DynamicGeometryChunk& vertexChunk, uint32_t vertexStride, const DynamicGeometryChunk& indexChunk, \
            const VertexChannelsInfo& layout, int32_t jobHandle, const DrawBuffersRange* ranges, int rangeCount, \
            uint32_t drawFlags), \
        (vertexChunk, vertexStride, indexChunk, layout, jobHandle, ranges, rangeCount, drawFlags)) \
    /* Maps each record's vertex and index ranges and schedules `job` with its output record. */ \
    X(10048, AddBatchRenderingJobs, nullptr, Draw, Custom, Body, void, \
        (JobFunc job, const GeometryJobBufferWrite* records, int count), (job, records, count)) \
    /* Maps the job's chunks and schedules it under its geometry-job handle. */ \
    X(10049, ScheduleAsyncJob, "R104", Draw, Custom, Body, void, (const AsyncGeometryJob& job), (job)) \
    /* Opens one chunk of the dynamic buffer for up to maxVertices and maxIndices (quads: 4 a quad). */ \
    X(10051, BeginDynamicBatching, "R88", Draw, Custom, Body, void, \
        (int valueA, int valueB, uint32_t vertexStride, const VertexChannelsInfo& layout, uint64_t maxVertices, \
            uint64_t maxIndices, int topology), \
        (valueA, valueB, vertexStride, layout, maxVertices, maxIndices, topology)) \
    /* Transforms one mesh into the open chunk. `vertices` points at the mesh's first vertex (of the */ \
    /* channel layout's stride); the indices count from firstVertex. */ \
    X(10052, DynamicBatchMesh, "R160", Draw, Custom, Body, void, \
        (const Matrix4x4f& transform, const uint8_t* vertices, uint32_t firstVertex, uint32_t vertexCount, \
            const uint16_t* indices, uint32_t indexCount, const VertexChannelsInfo& channels, uint32_t sourceStride, \
            uint32_t transformFlags), \
        (transform, vertices, firstVertex, vertexCount, indices, indexCount, channels, sourceStride, transformFlags)) \
    /* Draws the chunk in world space and counts the batch. */ \
    X(10053, EndDynamicBatching, "u", Draw, Custom, Body, void, (uint32_t transformType), (transformType)) \
    X(10054, RecordSetPassCall, "", Draw, RecordBase, Body, void, (), ()) \
    X(10055, ReleaseSharedMeshData, "p", Resource, Custom, Body, void, (SharedMeshData* data), (data)) \
    X(10056, ReleaseSharedTextureData, "p", Resource, Custom, Body, void, (SharedTextureData* data), (data)) \
    /* Drops one reference; the last one destroys the object. */ \
    X(10057, ReleaseSharedObject, "p", Resource, Custom, Body, void, (ThreadSharedObject* object), (object)) \
    X(10058, DeviceOperation100, "p", Resource, RecordThreaded, Empty, void, (void* value), (value)) \
    X(10059, DeviceOperation102, "p", Resource, RecordThreaded, Empty, void, (void* value), (value)) \
    X(10060, DeviceOperation103, "p p", Resource, RecordThreaded, Empty, void, (void* valueA, void* valueB), \
        (valueA, valueB)) \
    X(10061, DeviceOperation104, nullptr, Resource, Custom, Empty, void, \
        (void* const* list, int count, void* valueP, void* valueQ, int valueA, int valueB, void* valueR, int valueC), \
        (list, count, valueP, valueQ, valueA, valueB, valueR, valueC)) \
    /* Waits for the job data's fence, uploads its bone matrices into the buffer and drops the data. */ \
    X(10062, UpdateSkinBuffer, "p p", Resource, Custom, Body, void, (GfxBuffer* buffer, SkinJobData* data), \
        (buffer, data)) \
    X(10063, CreateColorSurfaceResource, "R56", Surface, Custom, Pure, bool, \
        (RenderSurfaceBase* surface, uint32_t flags), (surface, flags)) \
    X(10064, CreateDepthSurfaceResource, "R56", Surface, Custom, Pure, bool, \
        (RenderSurfaceBase* surface, uint32_t flags), (surface, flags)) \
    X(10065, SurfaceOperation133, "p b", Surface, Custom, Empty, void, (RenderSurfaceBase* surface, bool value), \
        (surface, value)) \
    X(10066, SurfaceOperation134, "p b", Surface, Custom, Empty, void, (RenderSurfaceBase* surface, bool value), \
        (surface, value)) \
    X(10067, SurfaceOperation135, "p u u b f", Surface, Custom, Empty, void, \
        (RenderSurfaceBase* surface, int a, int b, bool c, float f), (surface, a, b, c, f)) \
    X(10068, SurfaceOperation136, "p b u u b f", Surface, Custom, Empty, void, \
        (RenderSurfaceBase* surface, bool a, int b, int c, bool d, float f), (surface, a, b, c, d, f)) \
    /* Written by ScaleRenderSurface. */ \
    X(10069, SurfaceOperation137, "p f f", Surface, Stream, None, void, (), ()) \
    /* The surface's description reaches its real record first. */ \
    X(10070, SurfaceOperation140, "p u", Surface, Custom, Empty, void, (RenderSurfaceBase* surface, int value), \
        (surface, value)) \
    X(10071, DestroyRenderSurfaceResource, "p", Surface, Custom, Pure, void, (RenderSurfaceBase* surface), (surface)) \
    X(10072, DeviceOperation127, "p", Surface, Custom, Empty, void, (void* value), (value)) \
    X(10073, DiscardContents, "p", Surface, Custom, Pure, void, (RenderSurfaceHandle& surface), (surface)) \
    X(10074, SetRenderTargets, "R112", Surface, Custom, Pure, void, (const GfxRenderTargetSetup& setup), (setup)) \
    X(10075, ResolveColorSurface, "p p", Surface, Custom, Pure, void, \
        (RenderSurfaceHandle source, RenderSurfaceHandle destination), (source, destination)) \
    X(10076, ResolveDepthIntoTexture, "R16", Surface, Custom, Empty, void, \
        (RenderSurfaceHandle source, RenderSurfaceHandle destination), (source, destination)) \
    /* Copies the records into the device's back-buffer records and marks them as back buffers. */ \
    X(10077, SetBackBufferColorDepthSurface, "p p p p", Surface, Custom, Body, void, \
        (RenderSurfaceBase* color, RenderSurfaceBase* depth), (color, depth)) \
    X(10078, SurfaceOperation141, "R16", Surface, Custom, Empty, void, (RenderSurfaceBase* surface, int value), \
        (surface, value)) \
    X(10079, GenerateRenderTextureMips, "p", Surface, Custom, Empty, void, (RenderSurfaceBase* surface), (surface)) \
    /* Stores the native object under the id in the texture-id map (null unregisters). */ \
    X(10080, RegisterNativeTexture, "R24", Texture, Custom, Body, void, \
        (TextureID id, void* nativeTexture, int dimension), (id, nativeTexture, dimension)) \
    X(10081, UnregisterNativeTexture, "u", Texture, RecordSubmit, Body, void, (TextureID id), (id)) \
    X(10082, UploadTexture2D, nullptr, Texture, Custom, Pure, void, \
        (TextureID id, int dimension, const uint8_t* data, size_t dataSize, int width, int height, int format, \
            int mipCount, uint32_t uploadFlags), \
        (id, dimension, data, dataSize, width, height, format, mipCount, uploadFlags)) \
    X(10083, UploadTextureSubData2D, nullptr, Texture, Custom, Pure, void, \
        (TextureID id, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y, int width, int height, \
            int format, uint32_t uploadFlags), \
        (id, data, dataSize, mipLevel, x, y, width, height, format, uploadFlags)) \
    X(10084, UploadTextureCube, nullptr, Texture, Custom, Pure, void, \
        (TextureID id, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size, int format, int mipCount, \
            uint32_t uploadFlags), (id, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags)) \
    X(10085, UploadTexture3D, nullptr, Texture, Custom, Pure, void, \
        (TextureID id, const uint8_t* data, size_t dataSize, int width, int height, int depth, int format, \
            int mipCount, uint32_t uploadFlags), \
        (id, data, dataSize, width, height, depth, format, mipCount, uploadFlags)) \
    X(10086, UploadTexture2DArray, nullptr, Texture, Custom, Empty, void, \
        (TextureID id, const uint8_t* data, size_t elementSize, int width, int height, int elementCount, int format, \
            int mipCount, uint32_t uploadFlags), \
        (id, data, elementSize, width, height, elementCount, format, mipCount, uploadFlags)) \
    X(10087, UploadTextureCubeArray, nullptr, Texture, Custom, Empty, void, \
        (TextureID id, const uint8_t* data, size_t faceDataSize, int size, int cubeCount, int format, int mipCount, \
            uint32_t uploadFlags), (id, data, faceDataSize, size, cubeCount, format, mipCount, uploadFlags)) \
    X(10088, DeleteTexture, "u", Texture, Replay, Pure, void, (TextureID id), (id)) \
    X(10089, CreateSparseTexture, "R32", Texture, Custom, Body, SparseTextureInfo, \
        (TextureID id, int width, int height, int format, int mipCount), (id, width, height, format, mipCount)) \
    X(10090, UploadSparseTextureTile, nullptr, Texture, Custom, Empty, void, \
        (TextureID id, int tileX, int tileY, int mip, const uint8_t* data, int dataSize, int rowPitch), \
        (id, tileX, tileY, mip, data, dataSize, rowPitch)) \
    X(10091, CopyTexture, "r8", Texture, Custom, Empty, void, (TextureID source, TextureID destination), \
        (source, destination)) \
    X(10092, CopyTextureElement, "r32", Texture, Custom, Empty, void, \
        (TextureID source, int sourceElement, int sourceMip, TextureID destination, int destinationElement, \
            int destinationMip), (source, sourceElement, sourceMip, destination, destinationElement, destinationMip)) \
    X(10093, CopyTextureRegion, "r68", Texture, Custom, Empty, void, \
        (TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width, int height, \
            TextureID destination, int destinationElement, int destinationMip, int destinationX, int destinationY), \
        (source, sourceElement, sourceMip, sourceX, sourceY, width, height, destination, destinationElement, \
            destinationMip, destinationX, destinationY)) \
    /* Hands the commands issued so far to the GPU. */ \
    X(10094, SubmitCommands, "", Frame, RecordSubmit, Empty, void, (), ()) \
    X(10095, BeginFrame, "", Frame, Replay, Pure, void, (), ()) \
    X(10096, EndFrame, "", Frame, Replay, Pure, void, (), ()) \
    /* Written by InvokeDeviceCallback. */ \
    X(10097, ExecuteDeviceCallback, nullptr, Frame, Stream, None, void, (), ()) \
    X(10098, PresentFrame, "r12", Frame, Custom, Pure, void, (), ()) \
    /* Calls every frame callback twice in a row, with phase 0 and then 1, in registration order. */ \
    X(10099, ExecuteFrameCallbacks, nullptr, Frame, Custom, Body, void, (), ()) \
    X(10100, HandleInvalidState, "p", Frame, Custom, Body, bool, (), ()) \
    X(10101, ReleaseThreadOwnership, "", Frame, Custom, Empty, void, (), ()) \
    X(10102, AcquireThreadOwnership, "", Frame, Custom, Pure, void, (), ()) \
    /* A CPU fence of a threaded device; a direct device has none (0) and every fence has passed. */ \
    X(10103, InsertCPUFence, "", Frame, Custom, Zero, uint32_t, (), ()) \
    X(10104, ImmediateVertex, "f f f", Draw, RecordSubmit, Body, void, (float x, float y, float z), (x, y, z)) \
    X(10105, ImmediateNormal, "f f f", Draw, Record, Body, void, (float x, float y, float z), (x, y, z)) \
    X(10106, ImmediateColor, "f f f f", Draw, Record, Body, void, (float r, float g, float b, float a), (r, g, b, a)) \
    X(10107, ImmediateTexCoordAll, "f f f", Draw, Record, Body, void, (float x, float y, float z), (x, y, z)) \
    X(10108, ImmediateTexCoord, "u f f f", Draw, Record, Body, void, (int unit, float x, float y, float z), \
        (unit, x, y, z)) \
    X(10109, ImmediateBegin, "u u", Draw, RecordSubmit, Body, void, (int primitiveType, uint32_t shaderChannelMask), \
        (primitiveType, shaderChannelMask)) \
    X(10110, ImmediateEnd, "", Draw, Replay, Body, void, (), ()) \
    /* Written by ReadbackImageNative. */ \
    X(10111, ReadbackImageRect, "R32", Readback, Stream, None, void, (), ()) \
    X(10112, ReadbackImage, "R40", Readback, Custom, Pure, bool, \
        (ImageReference& image, int x, int y, int width, int height, int destX, int destY), \
        (image, x, y, width, height, destX, destY)) \
    X(10113, GrabIntoRenderTexture, "R32", Surface, Custom, Pure, void, \
        (RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height), \
        (color, depth, x, y, width, height)) \
    X(10114, RecreateBackBuffer, "p p p", Surface, Custom, Empty, void, \
        (void* view, RenderSurfaceHandle& color, RenderSurfaceHandle& depth), (view, color, depth)) \
    X(10115, ResetFrameStats, "", Frame, RecordBase, Body, void, (), ()) \
    X(10116, BeginFrameStats, "", Frame, Custom, Body, void, (), ()) \
    X(10117, EndFrameStats, "", Frame, Custom, Body, void, (), ()) \
    X(10118, SaveFrameStats, "", Frame, RecordBase, Body, void, (), ()) \
    X(10119, RestoreFrameStats, "", Frame, RecordBase, Body, void, (), ()) \
    /* The client takes the render thread's last copy of its statistics; the render thread copies them anew. */ \
    X(10120, SynchronizeFrameStats, "", Frame, Custom, Empty, void, (), ()) \
    X(10121, SetGlobalDepthBias, "f f", State, RecordBase, Body, void, (float bias, float slopeBias), (bias, slopeBias)) \
    X(10122, SetWireframe, "u", State, Replay, Pure, void, (bool wireframe), (wireframe)) \
    /* The render thread stops. */ \
    X(10123, Quit, "", Frame, Stream, None, void, (), ()) \
    X(10124, UpdateBuffer, nullptr, Buffer, Custom, Pure, void, \
        (GfxBuffer* buffer, const void* data, uint32_t flags), (buffer, data, flags)) \
    X(10125, DeleteBuffer, "p", Buffer, Replay, Pure, void, (GfxBuffer* buffer), (buffer)) \
    X(10126, UpdateBufferReallocate, nullptr, Buffer, Custom, Pure, void, \
        (GfxBuffer* buffer, const void* data, uint32_t flags), (buffer, data, flags)) \
    X(10127, EndBufferWrite, nullptr, Buffer, Custom, Pure, void, (GfxBuffer* buffer, size_t bytesWritten), \
        (buffer, bytesWritten)) \
    /* Maps [begin, end) and copies each range to its offset from begin. Bit 0 of the flags: the ranges */ \
    /* and their data stay valid until the device has run the call (a threaded client passes them by reference). */ \
    X(10128, UpdateBufferRanges, nullptr, Buffer, Custom, Body, void, \
        (GfxBuffer* buffer, const GfxBufferRange* ranges, int count, size_t begin, size_t end, uint32_t flags), \
        (buffer, ranges, count, begin, end, flags)) \
    /* Draws an 80-byte batch record (Metal: MetalDrawBatch.h); what it points at stays valid until */ \
    /* the render thread has drawn it. */ \
    X(10129, DrawBatchedInstances, "R80", Draw, Custom, Empty, void, (const void* batch), (batch)) \
    X(10131, DrawBuffers, nullptr, Draw, Custom, Empty, void, \
        (GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int streamCount, \
            const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl), \
        (indexBuffer, vertexBuffers, strides, streamCount, ranges, rangeCount, vertexDecl)) \
    X(10132, DrawBuffersIndirect, nullptr, Draw, Custom, Empty, void, \
        (GfxBuffer* indexBuffer, int topology, GfxBuffer* const* vertexBuffers, const uint32_t* strides, \
            int streamCount, GfxBuffer* argsBuffer, uint32_t argsOffset, VertexDeclaration* vertexDecl), \
        (indexBuffer, topology, vertexBuffers, strides, streamCount, argsBuffer, argsOffset, vertexDecl)) \
    /* Written by ThreadedDynamicVBO. */ \
    X(10133, DynamicVBOReleaseChunk, nullptr, Draw, Stream, None, void, (), ()) \
    /* Written by ThreadedDynamicVBO. */ \
    X(10134, DynamicVBODrawChunk, "p", Draw, Stream, None, void, (), ()) \
    /* Written by ThreadedDynamicVBO. */ \
    X(10135, DynamicVBORecycleChunks, "", Draw, Stream, None, void, (), ()) \
    /* Written by the client's CallDisplayList. */ \
    X(10136, CallDisplayList, nullptr, Frame, Stream, None, void, (), ()) \
    /* Ends a display list. */ \
    X(10137, EndDisplayList, "", Frame, Stream, None, void, (), ()) \
    /* A zeroed record of GetRenderSurfaceSize bytes, 16-aligned, with one sample. */ \
    X(10145, AllocRenderSurface, "p b", Surface, Custom, Body, RenderSurfaceBase*, (bool isColor), (isColor)) \
    X(10146, CopyRenderSurfaceDesc, "p p", Surface, Custom, Body, void, \
        (RenderSurfaceBase* destination, const RenderSurfaceBase* source), (destination, source)) \
    X(10147, DeallocRenderSurface, "p", Surface, Custom, Body, void, (RenderSurfaceBase* surface), (surface)) \
    /* Makes the calling thread the one that drives the device (OpenGL ES: its context becomes */ \
    /* current there); UnbindFromCurrentThread lets the calling thread go of it. */ \
    X(10148, BindToCurrentThread, "", Frame, Custom, Empty, void, (), ()) \
    X(10149, UnbindFromCurrentThread, "", Frame, Custom, Empty, void, (), ()) \
    X(10150, BeginProfileEvent, "p", Plugin, Record, Empty, void, (const ProfilerMarker* marker), (marker)) \
    X(10151, EndProfileEvent, "p", Plugin, Record, Empty, void, (const ProfilerMarker* marker), (marker)) \
    /* Hands the event to every registered native plug-in. */ \
    X(10160, IssuePluginEvent, "u", Plugin, RecordSubmit, Body, void, (int eventId), (eventId)) \
    X(10161, IssuePluginCustomTextureUpdate, "p R48", Plugin, Custom, Body, void, \
        (GfxPluginEventCallback callback, void* updateParams), (callback, updateParams)) \
    X(10162, InsertCustomMarker, "p R32", Plugin, Custom, Body, void, (GfxPluginEventCallback callback, void* data), \
        (callback, data)) \
    X(10163, InsertCustomMarkerCallback, nullptr, Plugin, Custom, Body, void, \
        (GfxPluginEventCallback callback, int eventId, void* data, size_t dataSize), \
        (callback, eventId, data, dataSize)) \
    /* Hands the event to the one callback (null: nothing). */ \
    X(10164, IssuePluginEventWithCallback, "p u", Plugin, RecordSubmit, Body, void, \
        (GfxPluginRenderEventCallback callback, int eventId), (callback, eventId)) \
    X(10165, SetComputeBufferData, nullptr, Compute, Custom, Empty, void, \
        (GfxBuffer* buffer, const void* data, size_t size, size_t offset), (buffer, data, size, offset)) \
    X(10166, GetComputeBufferData, "p p p p", Compute, Custom, Empty, void, \
        (GfxBuffer* buffer, void* destination, size_t size, size_t offset), (buffer, destination, size, offset)) \
    X(10167, SetComputeBufferCounterValue, "p u", Compute, Record, Empty, void, (GfxBuffer* buffer, uint32_t value), \
        (buffer, value)) \
    X(10168, CopyComputeBufferCount, "p p u", Compute, Record, Empty, void, \
        (GfxBuffer* source, GfxBuffer* destination, uint32_t offset), (source, destination, offset)) \
    X(10169, CopyBuffer, "p p", Buffer, Record, Body, void, (GfxBuffer* source, GfxBuffer* destination), \
        (source, destination)) \
    X(10170, CreateAsyncReadbackData, "p", Readback, Custom, Body, GfxAsyncReadbackData*, (), ()) \
    X(10171, DeleteAsyncReadbackData, "p", Readback, Custom, Body, void, (GfxAsyncReadbackData*& data), (data)) \
    X(10172, SubmitAsyncReadback, "p R56 u", Readback, Custom, Body, void, \
        (GfxAsyncReadbackData* data, const AsyncReadbackDesc& request), (data, request)) \
    X(10173, UpdateAsyncReadback, "p b u", Readback, Custom, Empty, void, (GfxAsyncReadbackData* data, bool wait), \
        (data, wait)) \
    X(10174, SetRandomWriteTargetTexture, "u u", Compute, Custom, Empty, void, (int index, TextureID id), \
        (index, id)) \
    X(10175, SetRandomWriteTargetBuffer, "u u", Compute, Custom, Empty, void, (int index, uint32_t bufferID), \
        (index, bufferID)) \
    X(10176, ClearRandomWriteTargets, "", Compute, Custom, Empty, void, (), ()) \
    X(10177, CreateComputeProgram, nullptr, Compute, Custom, Zero, ComputeProgram*, \
        (const uint8_t* code, size_t size, const char* name), (code, size, name)) \
    X(10178, DestroyComputeProgram, "p", Compute, Custom, Empty, void, (ComputeProgram*& program), (program)) \
    /* Fills what the device learns of a program it made: its loose uniforms and, for devices that */ \
    /* reflect programs, its constant buffers. The threaded client waits for the render thread. */ \
    X(10179, ResolveComputeProgramResources, "R40", Compute, Custom, Empty, void, \
        (ComputeProgram* program, ComputeProgramReflection& reflection), (program, reflection)) \
    /* At most 16 buffers per call (kMaxComputeConstantBuffers). */ \
    X(10180, CreateComputeConstantBuffers, nullptr, Compute, Custom, Empty, void, \
        (int count, const uint32_t* sizes, ConstantBufferHandle* out), (count, sizes, out)) \
    X(10181, DestroyComputeConstantBuffers, nullptr, Compute, Custom, Empty, void, \
        (int count, ConstantBufferHandle* buffers), (count, buffers)) \
    /* Binds count buffers and fills them from data: per buffer its offset and size in data and its */ \
    /* bind index (-1: not bound). */ \
    X(10182, SetComputeConstantBuffers, nullptr, Compute, Custom, Empty, void, \
        (int count, const ConstantBufferHandle* buffers, int flags, size_t dataSize, const void* data, \
            const int32_t* offsets, const int32_t* sizes, const int32_t* bindIndices), \
        (count, buffers, flags, dataSize, data, offsets, sizes, bindIndices)) \
    X(10183, SetComputeProgram, "p", Compute, Custom, Empty, void, (ComputeProgram* program), (program)) \
    X(10184, SetComputeResources, nullptr, Compute, Custom, Empty, void, (const ComputeBufferBindings& bindings), \
        (bindings)) \
    X(10185, DispatchComputeProgram, "p u u u", Compute, Custom, Empty, void, \
        (ComputeProgram* program, uint32_t x, uint32_t y, uint32_t z), (program, x, y, z)) \
    X(10186, DispatchComputeProgramIndirect, "p u u", Compute, Custom, Empty, void, \
        (ComputeProgram* program, uint32_t bufferID, uint32_t offset), (program, bufferID, offset)) \
    X(10187, DrawProcedural, "u u u", Draw, RecordSubmit, Empty, void, \
        (int topology, uint32_t vertexCount, uint32_t instanceCount), (topology, vertexCount, instanceCount)) \
    X(10188, DrawProceduralIndirect, "u u u", Draw, RecordSubmit, Empty, void, \
        (int topology, uint32_t bufferID, uint32_t argsOffset), (topology, bufferID, argsOffset)) \
    X(10189, DrawProceduralIndexed, "u p u u u", Draw, RecordSubmit, Empty, void, \
        (int topology, GfxBuffer* indexBuffer, uint32_t indexCount, uint32_t instanceCount, uint32_t baseVertex), \
        (topology, indexBuffer, indexCount, instanceCount, baseVertex)) \
    X(10190, DrawProceduralIndexedIndirect, "u p u u", Draw, RecordSubmit, Empty, void, \
        (int topology, GfxBuffer* indexBuffer, uint32_t bufferID, uint32_t argsOffset), \
        (topology, indexBuffer, bufferID, argsOffset)) \
    /* Destroys the program; a null program is ignored. */ \
    X(10192, DestroyGpuProgram, "p", Shader, Replay, Body, void, (GpuProgram* program), (program)) \
    X(10193, SetStereoTarget, "u", State, Record, Empty, void, (StereoscopicEye eye), (eye)) \
    X(10194, ResetStereoTarget, "u", State, Record, Empty, void, (int value), (value)) \
    X(10195, SetSinglePassStereo, "u", State, Replay, Body, void, (int mode), (mode)) \
    /* Hands the event to the VR device's render-thread entry when one is installed. */ \
    X(10196, ForwardVREvent, "r8", Plugin, RecordSubmit, Body, void, (int eventId, int argument), \
        (eventId, argument)) \
    /* By default a pass runs as a series of render-target changes: each subpass gets computed load */ \
    /* and store actions, its framebuffer inputs are bound as global textures, and attachments that */ \
    /* resolve are resolved when the pass ends. */ \
    /* The threaded client runs that on its side unless the device has native passes. */ \
    X(10197, BeginRenderPass, nullptr, Surface, Custom, Body, void, (const RenderPassSetup& setup), (setup)) \
    X(10198, NextSubPass, "", Surface, Custom, Body, void, (), ()) \
    X(10199, EndRenderPass, "", Surface, Custom, Body, void, (), ()) \
    /* Waits for the fence (keeping it), then sets up and runs each job on this device. */ \
    X(10200, ExecuteRenderJobs, nullptr, Draw, Inherit, Body, void, \
        (int count, GfxRenderJobSetupFunction setup, GfxRenderJob* const* jobs, void* userData, JobFence& fence), \
        (count, setup, jobs, userData, fence)) \
    /* Runs a nested stream. */ \
    X(10201, CallStream, "p", Frame, Stream, None, void, (), ()) \
    /* Ends a nested stream. */ \
    X(10202, ReturnFromStream, "", Frame, Stream, None, void, (), ()) \
    /* Asks the GPU program factory for a program made from the compiled data. */ \
    X(10203, CreateGpuProgram, "", Shader, Custom, Body, GpuProgram*, \
        (int32_t programType, const dynamic_array<uint8_t>& programData, GpuProgramCreateRecord& record), \
        (programType, programData, record)) \
    X(10204, SetTextureName, nullptr, Plugin, Custom, Empty, void, (TextureID id, const char* name), (id, name)) \
    X(10205, SetRenderSurfaceName, nullptr, Plugin, Custom, Empty, void, \
        (RenderSurfaceBase* surface, const char* name), (surface, name)) \
    X(10206, SetBufferName, nullptr, Plugin, Custom, Empty, void, (GfxBuffer* buffer, const char* name), \
        (buffer, name)) \
    X(10207, SetGpuProgramName, nullptr, Plugin, Custom, Empty, void, (GpuProgram* program, const char* name), \
        (program, name)) \
    X(10208, SelectDisplay, "u p p", Surface, Custom, Zero, bool, \
        (int display, RenderSurfaceHandle& color, RenderSurfaceHandle& depth), (display, color, depth)) \
    X(10209, UploadTextureStreamingData, "u r8", Texture, RecordSubmit, Empty, void, \
        (int count, const StreamingTextureUploadRequest& request), (count, request)) \
    /* Updates the asynchronous uploads until the handle's is complete. */ \
    X(10210, UploadAsyncTextureData, "R16 r8", Texture, Custom, Body, void, \
        (const AsyncUploadHandle& handle, const AsyncUploadSettings& settings), (handle, settings)) \
    X(10211, SetCommandQueueType, "u", Frame, Record, Empty, void, (int type), (type)) \
    X(10212, SetFrameFenceBase, "p u u", Frame, Custom, Empty, void, (GPUFence* fence), (fence)) \
    X(10213, WaitOnGPUFence, "p u", Frame, Custom, Empty, void, (GPUFence* fence, int stage), (fence, stage)) \
    X(10214, SetUserPointer, "r8", Frame, Custom, Body, void, (const uint64_t* value), (value)) \
    /* The asynchronous upload manager's time-sliced update, run where the device's work runs. */ \
    X(10215, AsyncResourceUpload, "f r8", Frame, RecordSubmit, Body, void, \
        (float timeSliceMs, const AsyncUploadSettings& settings), (timeSliceMs, settings)) \
    /* Quad-buffer stereo: draw into the eye's own back buffer (0 left, any other right). */ \
    X(10216, SelectStereoBackBuffer, "u", State, Record, Empty, void, (int eye), (eye)) \
    /* The VR device finished drawing the eye. */ \
    X(10217, StereoEyeEnded, "u", State, Record, Empty, void, (int eye), (eye)) \
    /* Only the stencil reference; the stencil state set last stays. */ \
    X(10218, SetStencilRef, "u", State, Record, Pure, void, (int stencilRef), (stencilRef))

// clang-format on

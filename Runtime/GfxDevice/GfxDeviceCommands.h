// Every command of the graphics device, declared once. From this list come the threaded device's
// command ids and payload table (threaded/GfxCommands.h), the recording client's methods and the
// render thread's replay of the commands whose arguments travel as they are, and the family that
// picks the render thread's handler of the rest.
//
// X(id, name, payload, family, kind, params, args)
//   payload  the stream items after the id, as GfxCommands.h describes them; nullptr when variable.
//   family   the worker's handler group: State, Shader, Draw, Resource, Surface, Texture, Frame,
//            Buffer, Plugin, Compute or Readback.
//   kind     Record: the client's method forwards the call, or records the arguments by type; the
//                    worker reads them back by the device method's parameter types and calls it.
//            RecordSubmit: as Record, and the client publishes the stream after recording.
//            Replay: the client's method is written by hand (it keeps state of its own first) and
//                    records the arguments by type; the worker replays them as for Record.
//            Direct: the client's method calls the real device on the calling thread while the
//                    render thread is held; nothing is recorded.
//            Custom: both ends are written by hand (handles, data blocks, readbacks, waits, ...).
//   params, args  the method's parameter and argument lists (Record and Direct kinds; "()"
//            otherwise).
//
// Arguments by type (GfxCommandArgs.h): bools, integers and enums as 4-byte words, floats as
// floats, pointers as 8-byte values, any other value as a record of its size.
#pragma once

// clang-format off
#define GFX_DEVICE_COMMANDS(X) \
    X(10001, InvalidateState, "", State, Replay, (), ()) \
    X(10002, SetDeviceSetting, "u", State, Custom, (), ()) \
    X(10003, Clear, "r28", Draw, Custom, (), ()) \
    X(10004, SetBackfaceMode, "u", State, Replay, (), ()) \
    X(10005, SetForceCullMode, "u", State, Replay, (), ()) \
    X(10006, SetInvertProjectionMatrix, "u", State, Replay, (), ()) \
    X(10007, CallDeviceHook, "", State, Record, (), ()) \
    X(10008, CreateBlendState, "p", State, Custom, (), ()) \
    X(10009, CreateDepthState, "p", State, Custom, (), ()) \
    X(10010, CreateStencilState, "p", State, Custom, (), ()) \
    X(10011, CreateRasterState, "p", State, Custom, (), ()) \
    X(10012, SetBlendState, "p", State, Custom, (), ()) \
    X(10013, SetDepthState, "p", State, Custom, (), ()) \
    X(10014, SetStencilState, "p u", State, Custom, (), ()) \
    X(10015, SetRasterState, "p", State, Custom, (), ()) \
    X(10016, SetSRGBWrite, "u", State, Replay, (), ()) \
    X(10017, SetWorldMatrix, "r64", State, Replay, (), ()) \
    X(10018, SetViewMatrix, "r64", State, Replay, (), ()) \
    X(10019, SetProjectionMatrix, "r64", State, Replay, (), ()) \
    X(10020, UpdateViewProjectionMatrix, "", State, Replay, (), ()) \
    X(10021, SetStereoMatrix, "u u r64", State, Replay, (), ()) \
    X(10022, UpdateStereoViewProjectionMatrix, "u", State, Replay, (), ()) \
    X(10023, SetStereoActiveEye, "u", State, Replay, (), ()) \
    X(10024, PushStereoState, "", State, Record, (), ()) \
    X(10025, PopStereoState, "", State, Record, (), ()) \
    X(10026, SetOddNegativeScale, "b", State, Record, (bool oddNegativeScale), (oddNegativeScale)) \
    X(10027, SetViewport, "r16", State, Replay, (), ()) \
    X(10028, SetStereoViewport, "u r16", State, Replay, (), ()) \
    X(10029, SetStereoParamBlock, "r32", State, Custom, (), ()) \
    X(10030, SetScissorRect, "r16", State, Replay, (), ()) \
    X(10031, DisableScissor, "", State, Replay, (), ()) \
    X(10032, SetTextures, nullptr, Shader, Custom, (), ()) \
    X(10033, SetStageBuffers, nullptr, Shader, Custom, (), ()) \
    X(10034, SetTextureParams, "u r40", Shader, Custom, (), ()) \
    X(10035, SetShaderPropertiesCopied, nullptr, Shader, Custom, (), ()) \
    X(10036, SetShaderPropertiesShared, "p", Shader, Custom, (), ()) \
    X(10037, SetShadersMainThread, nullptr, Shader, Custom, (), ()) \
    X(10038, DestroyGpuProgramParameters, "p", Shader, RecordSubmit, (GpuProgramParameters* parameters), (parameters)) \
    X(10039, UpdateConstantBuffer, nullptr, Shader, Custom, (), ()) \
    X(10040, BindConstantBuffers, nullptr, Shader, Custom, (), ()) \
    X(10041, UpdateAndFreeConstantBuffers, nullptr, Shader, Custom, (), ()) \
    X(10042, SetStereoSetup, "R24", Shader, Custom, (), ()) \
    X(10043, ProcessRenderJobs, "u", Draw, Custom, (), ()) \
    X(10044, SyncAllAsyncJobs, "", Draw, Custom, (), ()) \
    X(10045, SyncAsyncJob, "u", Draw, Custom, (), ()) \
    X(10046, DrawDynamicPrimitives, "R24", Draw, Custom, (), ()) \
    X(10047, DrawDynamicGeometry, nullptr, Draw, Custom, (), ()) \
    X(10048, AddBatchRenderingJobs, nullptr, Draw, Custom, (), ()) \
    X(10049, ScheduleAsyncJob, "R112", Draw, Custom, (), ()) \
    X(10051, BeginDynamicBatching, "R88", Draw, Custom, (), ()) \
    X(10052, DynamicBatchMesh, "R160", Draw, Custom, (), ()) \
    X(10053, EndDynamicBatching, "u", Draw, Custom, (), ()) \
    X(10054, RecordSetPassCall, "", Draw, Replay, (), ()) \
    X(10055, ReleaseSharedMeshData, "p", Resource, Custom, (), ()) \
    X(10056, ReleaseSharedTextureData, "p", Resource, Custom, (), ()) \
    X(10057, ReleaseSharedObject, "p", Resource, Custom, (), ()) \
    X(10058, DeviceOperation100, "p", Resource, Replay, (), ()) \
    X(10059, DeviceOperation102, "p", Resource, Replay, (), ()) \
    X(10060, DeviceOperation103, "p p", Resource, Replay, (), ()) \
    X(10061, DeviceOperation104, nullptr, Resource, Custom, (), ()) \
    X(10062, UpdateSkinBuffer, "p p", Resource, Custom, (), ()) \
    X(10063, CreateColorSurfaceResource, "R56", Surface, Custom, (), ()) \
    X(10064, CreateDepthSurfaceResource, "R56", Surface, Custom, (), ()) \
    X(10065, SurfaceOperation133, "p b", Surface, Custom, (), ()) \
    X(10066, SurfaceOperation134, "p b", Surface, Custom, (), ()) \
    X(10067, SurfaceOperation135, "p u u b f", Surface, Custom, (), ()) \
    X(10068, SurfaceOperation136, "p b u u b f", Surface, Custom, (), ()) \
    X(10069, SurfaceOperation137, "p f f", Surface, Custom, (), ()) \
    X(10070, SurfaceOperation140, "p u", Surface, Custom, (), ()) \
    X(10071, DestroyRenderSurfaceResource, "p", Surface, Custom, (), ()) \
    X(10072, DeviceOperation127, "p", Surface, Custom, (), ()) \
    X(10073, DiscardContents, "p", Surface, Custom, (), ()) \
    X(10074, SetRenderTargets, "R112", Surface, Custom, (), ()) \
    X(10075, ResolveColorSurface, "p p", Surface, Custom, (), ()) \
    X(10076, ResolveDepthIntoTexture, "R16", Surface, Custom, (), ()) \
    X(10077, SetBackBufferColorDepthSurface, "p p p p", Surface, Custom, (), ()) \
    X(10078, SurfaceOperation141, "R16", Surface, Custom, (), ()) \
    X(10079, GenerateRenderTextureMips, "p", Surface, Custom, (), ()) \
    X(10080, RegisterNativeTexture, "R24", Texture, Custom, (), ()) \
    X(10081, UnregisterNativeTexture, "u", Texture, RecordSubmit, (TextureID id), (id)) \
    X(10082, UploadTexture2D, nullptr, Texture, Custom, (), ()) \
    X(10083, UploadTextureSubData2D, nullptr, Texture, Custom, (), ()) \
    X(10084, UploadTextureCube, nullptr, Texture, Custom, (), ()) \
    X(10085, UploadTexture3D, nullptr, Texture, Custom, (), ()) \
    X(10086, UploadTexture2DArray, nullptr, Texture, Custom, (), ()) \
    X(10087, UploadTextureCubeArray, nullptr, Texture, Custom, (), ()) \
    X(10088, DeleteTexture, "u", Texture, Replay, (), ()) \
    X(10089, CreateSparseTexture, "R32", Texture, Custom, (), ()) \
    X(10090, UploadSparseTextureTile, nullptr, Texture, Custom, (), ()) \
    X(10091, CopyTexture, "r8", Texture, Custom, (), ()) \
    X(10092, CopyTextureElement, "r32", Texture, Custom, (), ()) \
    X(10093, CopyTextureRegion, "r68", Texture, Custom, (), ()) \
    X(10094, SubmitCommands, "", Frame, Custom, (), ()) \
    X(10095, BeginFrame, "", Frame, Replay, (), ()) \
    X(10096, EndFrame, "", Frame, Replay, (), ()) \
    X(10097, ExecuteDeviceCallback, nullptr, Frame, Custom, (), ()) \
    X(10098, PresentFrame, "r12", Frame, Custom, (), ()) \
    X(10099, ExecuteFrameCallbacks, nullptr, Frame, Custom, (), ()) \
    X(10100, HandleInvalidState, "p", Frame, Custom, (), ()) \
    X(10101, ReleaseThreadOwnership, "", Frame, Custom, (), ()) \
    X(10102, AcquireThreadOwnership, "", Frame, Custom, (), ()) \
    X(10103, InsertCPUFence, "", Frame, Custom, (), ()) \
    X(10104, ImmediateVertex, "r12", Draw, Custom, (), ()) \
    X(10105, ImmediateNormal, "r12", Draw, Custom, (), ()) \
    X(10106, ImmediateColor, "r16", Draw, Custom, (), ()) \
    X(10107, ImmediateTexCoordAll, "r12", Draw, Custom, (), ()) \
    X(10108, ImmediateTexCoord, "r16", Draw, Custom, (), ()) \
    X(10109, ImmediateBegin, "r8", Draw, Custom, (), ()) \
    X(10110, ImmediateEnd, "", Draw, Custom, (), ()) \
    X(10111, ReadbackImageRect, "R32", Readback, Custom, (), ()) \
    X(10112, ReadbackImage, "R40", Readback, Custom, (), ()) \
    X(10113, GrabIntoRenderTexture, "R32", Surface, Custom, (), ()) \
    X(10114, RecreateBackBuffer, "p p p", Surface, Custom, (), ()) \
    X(10115, ResetFrameStats, "", Frame, Replay, (), ()) \
    X(10116, BeginFrameStats, "", Frame, Custom, (), ()) \
    X(10117, EndFrameStats, "", Frame, Replay, (), ()) \
    X(10118, SaveFrameStats, "", Frame, Record, (), ()) \
    X(10119, RestoreFrameStats, "", Frame, Record, (), ()) \
    X(10120, SynchronizeFrameStats, "", Frame, Custom, (), ()) \
    X(10121, SetGlobalDepthBias, "f f", State, Replay, (), ()) \
    X(10122, SetWireframe, "u", State, Replay, (), ()) \
    X(10123, Quit, "", Frame, Custom, (), ()) \
    X(10124, UpdateBuffer, nullptr, Buffer, Custom, (), ()) \
    X(10125, DeleteBuffer, "p", Buffer, Replay, (), ()) \
    X(10126, UpdateBufferReallocate, nullptr, Buffer, Custom, (), ()) \
    X(10127, EndBufferWrite, nullptr, Buffer, Custom, (), ()) \
    X(10128, UpdateBufferRanges, nullptr, Buffer, Custom, (), ()) \
    X(10129, DrawBufferBatch, "R80", Draw, Custom, (), ()) \
    X(10131, DrawBuffers, nullptr, Draw, Custom, (), ()) \
    X(10132, DrawBuffersIndirect, nullptr, Draw, Custom, (), ()) \
    X(10133, DynamicVBOReleaseChunk, nullptr, Draw, Custom, (), ()) \
    X(10134, DynamicVBODrawChunk, "p", Draw, Custom, (), ()) \
    X(10135, DynamicVBORecycleChunks, "", Draw, Custom, (), ()) \
    X(10136, CallDisplayList, nullptr, Frame, Custom, (), ()) \
    X(10137, EndDisplayList, "", Frame, Custom, (), ()) \
    X(10145, AllocRenderSurface, "p b", Surface, Custom, (), ()) \
    X(10146, CopyRenderSurfaceDesc, "p p", Surface, Custom, (), ()) \
    X(10147, DeallocRenderSurface, "p", Surface, Custom, (), ()) \
    X(10148, BindToCurrentThread, "", Frame, Custom, (), ()) \
    X(10149, UnbindFromCurrentThread, "", Frame, Custom, (), ()) \
    X(10150, BeginProfileEvent, "p", Plugin, Record, (const ProfilerMarker* marker), (marker)) \
    X(10151, EndProfileEvent, "p", Plugin, Record, (const ProfilerMarker* marker), (marker)) \
    X(10160, IssuePluginEvent, "u", Plugin, RecordSubmit, (int eventId), (eventId)) \
    X(10161, IssuePluginCustomTextureUpdate, "p R48", Plugin, Custom, (), ()) \
    X(10162, InsertCustomMarker, "p R32", Plugin, Custom, (), ()) \
    X(10163, InsertCustomMarkerCallback, nullptr, Plugin, Custom, (), ()) \
    X(10164, IssuePluginEventWithCallback, "p u", Plugin, Custom, (), ()) \
    X(10165, SetComputeBufferData, nullptr, Compute, Custom, (), ()) \
    X(10166, GetComputeBufferData, "p p p p", Compute, Custom, (), ()) \
    X(10167, SetComputeBufferCounterValue, "p u", Compute, Record, (GfxBuffer* buffer, uint32_t value), (buffer, value)) \
    X(10168, CopyComputeBufferCount, "p p u", Compute, Record, (GfxBuffer* source, GfxBuffer* destination, uint32_t offset), (source, destination, offset)) \
    X(10169, CopyBuffer, "p p", Buffer, Record, (GfxBuffer* source, GfxBuffer* destination), (source, destination)) \
    X(10170, CreateAsyncReadbackData, "p", Readback, Custom, (), ()) \
    X(10171, DeleteAsyncReadbackData, "p", Readback, Custom, (), ()) \
    X(10172, SubmitAsyncReadback, "p R56 u", Readback, Custom, (), ()) \
    X(10173, UpdateAsyncReadback, "p b u", Readback, Custom, (), ()) \
    X(10174, SetRandomWriteTargetTexture, "u u", Compute, Custom, (), ()) \
    X(10175, SetRandomWriteTargetBuffer, "u u", Compute, Custom, (), ()) \
    X(10176, ClearRandomWriteTargets, "", Compute, Custom, (), ()) \
    X(10177, CreateComputeProgram, nullptr, Compute, Custom, (), ()) \
    X(10178, DestroyComputeProgram, "p", Compute, Custom, (), ()) \
    X(10179, ResolveComputeProgramResources, "R40", Compute, Custom, (), ()) \
    X(10180, CreateComputeConstantBuffers, nullptr, Compute, Direct, (int count, const uint32_t* sizes, ConstantBufferHandle* out), (count, sizes, out)) \
    X(10181, DestroyComputeConstantBuffers, nullptr, Compute, Direct, (int count, ConstantBufferHandle* buffers), (count, buffers)) \
    X(10182, SetComputeConstantBuffers, nullptr, Compute, Direct, (const ComputeConstantBufferBindings& bindings), (bindings)) \
    X(10183, SetComputeProgram, "p", Compute, Custom, (), ()) \
    X(10184, SetComputeResources, nullptr, Compute, Direct, (const ComputeBufferBindings& bindings), (bindings)) \
    X(10185, DispatchComputeProgram, "p u u u", Compute, Custom, (), ()) \
    X(10186, DispatchComputeProgramIndirect, "p u u", Compute, Custom, (), ()) \
    X(10187, DrawProcedural, "u u u", Draw, Replay, (), ()) \
    X(10188, DrawProceduralIndirect, "u u u", Draw, Direct, (int topology, uint32_t bufferID, uint32_t argsOffset), (topology, bufferID, argsOffset)) \
    X(10189, DrawProceduralIndexed, "u p u u u", Draw, RecordSubmit, (int topology, GfxBuffer* indexBuffer, uint32_t indexCount, uint32_t instanceCount, uint32_t baseVertex), (topology, indexBuffer, indexCount, instanceCount, baseVertex)) \
    X(10190, DrawProceduralIndexedIndirect, "u p u u", Draw, RecordSubmit, (int topology, GfxBuffer* indexBuffer, uint32_t bufferID, uint32_t argsOffset), (topology, indexBuffer, bufferID, argsOffset)) \
    X(10192, DestroyGpuProgram, "p", Shader, Replay, (), ()) \
    X(10193, SetStereoTarget, "u", State, Record, (StereoscopicEye eye), (eye)) \
    X(10194, ResetStereoTarget, "u", State, Record, (int value), (value)) \
    X(10195, SetSinglePassStereo, "u", State, Replay, (), ()) \
    X(10196, ForwardVREvent, "r8", Plugin, Custom, (), ()) \
    X(10197, BeginRenderPass, nullptr, Surface, Custom, (), ()) \
    X(10198, NextSubPass, "", Surface, Custom, (), ()) \
    X(10199, EndRenderPass, "", Surface, Custom, (), ()) \
    X(10200, ExecuteRenderJobs, nullptr, Draw, Custom, (), ()) \
    X(10201, CallStream, "p", Frame, Custom, (), ()) \
    X(10202, ReturnFromStream, "", Frame, Custom, (), ()) \
    X(10203, CreateGpuProgram, "", Shader, Custom, (), ()) \
    X(10204, SetTextureName, nullptr, Plugin, Direct, (TextureID id, const char* name), (id, name)) \
    X(10205, SetRenderSurfaceName, nullptr, Plugin, Custom, (), ()) \
    X(10206, SetBufferName, nullptr, Plugin, Custom, (), ()) \
    X(10207, SetGpuProgramName, nullptr, Plugin, Direct, (GpuProgram* program, const char* name), (program, name)) \
    X(10208, SelectDisplay, "u p p", Surface, Custom, (), ()) \
    X(10209, UploadTextureStreamingData, "u r8", Texture, Custom, (), ()) \
    X(10210, UploadAsyncTextureData, "R16 r8", Texture, Custom, (), ()) \
    X(10211, SetCommandQueueType, "u", Frame, Record, (int type), (type)) \
    X(10212, SetFrameFenceBase, "p u u", Frame, Custom, (), ()) \
    X(10213, WaitOnGPUFence, "p u", Frame, RecordSubmit, (GPUFence* fence, int stage), (fence, stage)) \
    X(10214, SetUserPointer, "r8", Frame, Custom, (), ())

// clang-format on

// The commands of the threaded device, described once: id, name and, for commands of a fixed
// payload, the payload's items in order. The client's writers, the worker's readers and the tests
// follow this table.
//
// Payload items: "u" a 4-byte integer or enum, "f" a float, "b" a byte in a 4-byte slot (all at
// the cursor); "p" a pointer or 64-bit value, 8-aligned; "rN" a record of N bytes at the cursor;
// "RN" a record of N bytes holding 8-byte fields, 8-aligned. A null payload is variable: counted
// arrays, texts or data blocks follow, which only the command's own writer and reader know.
#pragma once

#include <cstdint>

// clang-format off
#define GFX_COMMAND_LIST(X) \
    X(10001, InvalidateState, "") \
    X(10002, SetDeviceSetting, "u") \
    X(10003, Clear, "r28") \
    X(10004, SetBackfaceMode, "u") \
    X(10005, SetForceCullMode, "u") \
    X(10006, SetInvertProjectionMatrix, "u") \
    X(10007, CallDeviceHook, "") \
    X(10008, CreateBlendState, "p") \
    X(10009, CreateDepthState, "p") \
    X(10010, CreateStencilState, "p") \
    X(10011, CreateRasterState, "p") \
    X(10012, SetBlendState, "p") \
    X(10013, SetDepthState, "p") \
    X(10014, SetStencilState, "p u") \
    X(10015, SetRasterState, "p") \
    X(10016, SetSRGBWrite, "u") \
    X(10017, SetWorldMatrix, "r64") \
    X(10018, SetViewMatrix, "r64") \
    X(10019, SetProjectionMatrix, "r64") \
    X(10020, UpdateViewProjectionMatrix, "") \
    X(10021, SetStereoMatrix, "u u r64") \
    X(10022, UpdateStereoViewProjectionMatrix, "u") \
    X(10023, SetStereoActiveEye, "u") \
    X(10024, PushStereoState, "") \
    X(10025, PopStereoState, "") \
    X(10026, SetOddNegativeScale, "b") \
    X(10027, SetViewport, "r16") \
    X(10028, SetStereoViewport, "u r16") \
    X(10029, SetStereoParamBlock, "r32") \
    X(10030, SetScissorRect, "r16") \
    X(10031, DisableScissor, "") \
    X(10032, SetTextures, nullptr) \
    X(10033, SetStageBuffers, nullptr) \
    X(10034, SetTextureParams, "u r40") \
    X(10035, SetShaderPropertiesCopied, nullptr) \
    X(10036, SetShaderPropertiesShared, "p") \
    X(10037, SetShadersMainThread, nullptr) \
    X(10038, DestroyGpuProgramParameters, "p") \
    X(10039, UpdateConstantBuffer, nullptr) \
    X(10040, BindConstantBuffers, nullptr) \
    X(10041, UpdateAndFreeConstantBuffers, nullptr) \
    X(10042, SetStereoSetup, "R24") \
    X(10043, ProcessRenderJobs, "u") \
    X(10044, SyncAllAsyncJobs, "") \
    X(10045, SyncAsyncJob, "u") \
    X(10046, DrawDynamicPrimitives, "R24") \
    X(10047, DrawDynamicGeometry, nullptr) \
    X(10048, AddBatchRenderingJobs, nullptr) \
    X(10049, ScheduleAsyncJob, "R112") \
    X(10051, BeginDynamicBatching, "R88") \
    X(10052, DynamicBatchMesh, "R160") \
    X(10053, EndDynamicBatching, "u") \
    X(10054, RecordSetPassCall, "") \
    X(10055, ReleaseSharedMeshData, "p") \
    X(10056, ReleaseSharedTextureData, "p") \
    X(10057, ReleaseSharedObject, "p") \
    X(10058, DeviceOperation100, "p") \
    X(10059, DeviceOperation102, "p") \
    X(10060, DeviceOperation103, "p p") \
    X(10061, DeviceOperation104, nullptr) \
    X(10062, UpdateSkinBuffer, "p p") \
    X(10063, CreateColorSurfaceResource, "R56") \
    X(10064, CreateDepthSurfaceResource, "R56") \
    X(10065, SurfaceOperation133, "p b") \
    X(10066, SurfaceOperation134, "p b") \
    X(10067, SurfaceOperation135, "p u u b f") \
    X(10068, SurfaceOperation136, "p b u u b f") \
    X(10069, SurfaceOperation137, "p f f") \
    X(10070, SurfaceOperation140, "p u") \
    X(10071, DestroyRenderSurfaceResource, "p") \
    X(10072, DeviceOperation127, "p") \
    X(10073, DiscardContents, "p") \
    X(10074, SetRenderTargets, "R112") \
    X(10075, ResolveColorSurface, "p p") \
    X(10076, ResolveDepthIntoTexture, "R16") \
    X(10077, SetBackBufferColorDepthSurface, "p p p p") \
    X(10078, SurfaceOperation141, "R16") \
    X(10079, GenerateRenderTextureMips, "p") \
    X(10080, RegisterNativeTexture, "R24") \
    X(10081, UnregisterNativeTexture, "u") \
    X(10082, UploadTexture2D, nullptr) \
    X(10083, UploadTextureSubData2D, nullptr) \
    X(10084, UploadTextureCube, nullptr) \
    X(10085, UploadTexture3D, nullptr) \
    X(10086, UploadTexture2DArray, nullptr) \
    X(10087, UploadTextureCubeArray, nullptr) \
    X(10088, DeleteTexture, "u") \
    X(10089, CreateSparseTexture, "R32") \
    X(10090, UploadSparseTextureTile, nullptr) \
    X(10091, CopyTexture, "r8") \
    X(10092, CopyTextureElement, "r32") \
    X(10093, CopyTextureRegion, "r68") \
    X(10094, SubmitCommands, "") \
    X(10095, BeginFrame, "") \
    X(10096, EndFrame, "") \
    X(10097, ExecuteDeviceCallback, nullptr) \
    X(10098, PresentFrame, "r12") \
    X(10099, ExecuteFrameCallbacks, nullptr) \
    X(10100, HandleInvalidState, "p") \
    X(10101, ReleaseThreadOwnership, "") \
    X(10102, AcquireThreadOwnership, "") \
    X(10103, InsertCPUFence, "") \
    X(10104, ImmediateVertex, "r12") \
    X(10105, ImmediateNormal, "r12") \
    X(10106, ImmediateColor, "r16") \
    X(10107, ImmediateTexCoordAll, "r12") \
    X(10108, ImmediateTexCoord, "r16") \
    X(10109, ImmediateBegin, "r8") \
    X(10110, ImmediateEnd, "") \
    X(10111, ReadbackImageRect, "R32") \
    X(10112, ReadbackImage, "R40") \
    X(10113, GrabIntoRenderTexture, "R32") \
    X(10114, RecreateBackBuffer, "p p p") \
    X(10115, ResetFrameStats, "") \
    X(10116, BeginFrameStats, "") \
    X(10117, EndFrameStats, "") \
    X(10118, SaveFrameStats, "") \
    X(10119, RestoreFrameStats, "") \
    X(10120, SynchronizeFrameStats, "") \
    X(10121, SetGlobalDepthBias, "f f") \
    X(10122, SetWireframe, "u") \
    X(10123, Quit, "") \
    X(10124, UpdateBuffer, nullptr) \
    X(10125, DeleteBuffer, "p") \
    X(10126, UpdateBufferReallocate, nullptr) \
    X(10127, EndBufferWrite, nullptr) \
    X(10128, UpdateBufferRanges, nullptr) \
    X(10129, DrawBufferBatch, "R80") \
    X(10131, DrawBuffers, nullptr) \
    X(10132, DrawBuffersIndirect, nullptr) \
    X(10133, DynamicVBOReleaseChunk, nullptr) \
    X(10134, DynamicVBODrawChunk, "p") \
    X(10135, DynamicVBORecycleChunks, "") \
    X(10136, CallDisplayList, nullptr) \
    X(10137, EndDisplayList, "") \
    X(10145, AllocRenderSurface, "p b") \
    X(10146, CopyRenderSurfaceDesc, "p p") \
    X(10147, DeallocRenderSurface, "p") \
    X(10148, BindToCurrentThread, "") \
    X(10149, UnbindFromCurrentThread, "") \
    X(10150, BeginProfileEvent, "p") \
    X(10151, EndProfileEvent, "p") \
    X(10160, IssuePluginEvent, "u") \
    X(10161, IssuePluginCustomTextureUpdate, "p R48") \
    X(10162, InsertCustomMarker, "p R32") \
    X(10163, InsertCustomMarkerCallback, nullptr) \
    X(10164, IssuePluginEventWithCallback, "p u") \
    X(10165, SetComputeBufferData, nullptr) \
    X(10166, GetComputeBufferData, "p p p p") \
    X(10167, SetComputeBufferCounterValue, "p u") \
    X(10168, CopyComputeBufferCount, "p p u") \
    X(10169, CopyBuffer, "p p") \
    X(10170, CreateAsyncReadbackData, "p") \
    X(10171, DeleteAsyncReadbackData, "p") \
    X(10172, SubmitAsyncReadback, "p R56 u") \
    X(10173, UpdateAsyncReadback, "p b u") \
    X(10174, SetRandomWriteTargetTexture, "u u") \
    X(10175, SetRandomWriteTargetBuffer, "u u") \
    X(10176, ClearRandomWriteTargets, "") \
    X(10177, CreateComputeProgram, nullptr) \
    X(10178, DestroyComputeProgram, "p") \
    X(10179, ResolveComputeProgramResources, "R40") \
    X(10180, CreateComputeConstantBuffers, nullptr) \
    X(10181, DestroyComputeConstantBuffers, nullptr) \
    X(10182, SetComputeConstantBuffers, nullptr) \
    X(10183, SetComputeProgram, "p") \
    X(10184, SetComputeResources, nullptr) \
    X(10185, DispatchComputeProgram, "p u u u") \
    X(10186, DispatchComputeProgramIndirect, "p u u") \
    X(10187, DrawProcedural, "u u u") \
    X(10188, DrawProceduralIndirect, "u u u") \
    X(10189, DrawProceduralIndexed, "u p u u u") \
    X(10190, DrawProceduralIndexedIndirect, "u p u u") \
    X(10192, DestroyGpuProgram, "p") \
    X(10193, SetStereoTarget, "u") \
    X(10194, ResetStereoTarget, "u") \
    X(10195, SetSinglePassStereo, "u") \
    X(10196, ForwardVREvent, "r8") \
    X(10197, BeginRenderPass, nullptr) \
    X(10198, NextSubPass, "") \
    X(10199, EndRenderPass, "") \
    X(10200, ExecuteRenderJobs, nullptr) \
    X(10201, CallStream, "p") \
    X(10202, ReturnFromStream, "") \
    X(10203, CreateGpuProgram, "") \
    X(10204, SetTextureName, nullptr) \
    X(10205, SetRenderSurfaceName, nullptr) \
    X(10206, SetBufferName, nullptr) \
    X(10207, SetGpuProgramName, nullptr) \
    X(10208, SelectDisplay, "u p p") \
    X(10209, UploadTextureStreamingData, "u r8") \
    X(10210, UploadAsyncTextureData, "R16 r8") \
    X(10211, SetCommandQueueType, "u") \
    X(10212, SetFrameFenceBase, "p u u") \
    X(10213, WaitOnGPUFence, "p u") \
    X(10214, SetUserPointer, "r8")

// clang-format on

enum GfxCommand : uint32_t
{
#define GFX_COMMAND_ENUM(id, name, payload) kGfxCmd_##name = (id),
    GFX_COMMAND_LIST(GFX_COMMAND_ENUM)
#undef GFX_COMMAND_ENUM
};

constexpr uint32_t kGfxCommandFirst = 10001;
constexpr uint32_t kGfxCommandLast = 10214;

struct GfxCommandInfo
{
    uint32_t id;
    const char* name;     // without the "kGfxCmd_" prefix
    const char* payload;  // null for a variable payload
};

// The command of the id; null for ids outside the table or left unused.
const GfxCommandInfo* FindGfxCommandInfo(uint32_t id);
// Every command of the table, in id order.
const GfxCommandInfo* GetGfxCommandInfos(int* count);
// The bytes a fixed payload takes when it starts at `offset` in an endless stream, and the offset
// where it ends; -1 for a variable payload.
int64_t GfxCommandPayloadEnd(const char* payload, uint64_t offset);

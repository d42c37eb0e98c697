// The threaded client against direct calls: every operation's calls, geometry jobs, state caches, mirrors,
// staged writes and uploads, texture parameters and shared sheets.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/threaded/Tests/GfxDeviceClientTestSupport.h"

using namespace GfxDeviceClientTests;

namespace
{

    // Every operation of the client, once each, as the table of the differential test.
    struct ClientOp
    {
        const char* name;
        std::function<void(GfxDevice&)> run;
    };

    // Builds the table anew on each call, but the data declared static is shared: both modes work
    // on the same bytes at the same addresses, and the lambdas can use it without capturing. It
    // also outlives each operation, so a command that carries only an address still finds its data
    // when the render thread runs it later.
    std::vector<ClientOp> ClientOps()
    {
        static std::vector<uint8_t> pixels = ClientTestPattern(70000, 1);
        static ClientTestGpuProgram vertexProgram(1), glesProgram(kGpuProgramKindGLES);
        static GpuProgramParameters parameters;
        static ShaderPropertySheet sheet;
        static const DrawBuffersRange ranges[2] = {{0, 0, 6, 0, 0, 4, 1, 0}, {1, 12, 3, 4, 4, 3, 2, 0}};
        sheet.SetFloat(7, 2.5f);
        // Runs for the first call only. The parameters are static and keep the added entry, after
        // which their size is no longer 0, so without the check a later call would add the same
        // parameter again.
        if (parameters.GetValuesSize() == 0)
        {
            parameters.AddValueParam("_ClientTestColor", 0, 0, kGpuValueFloat, 4, -1, -1, nullptr);
            parameters.ComputeValuesSize();
        }
        Matrix4x4f matrix;
        // Gives the sixteen elements different values, 1, 4, 7 up to 46, so an element that is
        // lost or moved shows in a comparison. The transforms operation captures the matrix by
        // value, because this local is gone when the operations run.
        for (int i = 0; i < 16; ++i)
            matrix.m_Data[i] = static_cast<float>(i * 3 + 1);
        return {
            {"states",
                [](GfxDevice& d) {
                    // The same description is asked for twice, and SetInvertProjectionMatrix
                    // repeats its value, so the operation also covers calls that a cache or a
                    // mirror can answer without reaching the render thread.
                    GfxBlendState blend{};
                    blend.renderTarget[0].writeMask = 15;
                    GfxRasterState raster{};
                    raster.cullMode = kCullBack;
                    d.SetBlendState(d.CreateBlendState(blend));
                    d.SetBlendState(d.CreateBlendState(blend));
                    d.SetRasterState(d.CreateRasterState(raster));
                    d.SetDepthState(d.CreateDepthState(GfxDepthState{1, kFuncLEqual, {0, 0}}));
                    d.SetStencilState(d.CreateStencilState(GfxStencilState{}), 5);
                    d.SetStencilState(nullptr, 0);
                    d.SetDeviceSetting(9);
                    d.SetBackfaceMode(true);
                    d.SetForceCullMode(2);
                    d.SetInvertProjectionMatrix(true);
                    d.SetInvertProjectionMatrix(true);
                }},
            {"transforms",
                [matrix](GfxDevice& d) {
                    d.SetWorldMatrixAndType(matrix, 4);
                    d.SetStereoMatrix(kStereoscopicEyeRight, 1, matrix);
                    d.SetStereoViewport(kStereoscopicEyeLeft, RectInt{3, 4, 5, 6});
                    d.UpdateStereoViewProjectionMatrix(kStereoscopicEyeLeft);
                    d.SetStereoActiveEye(1);
                    d.SetStereoActiveEye(1);
                    d.PushStereoState();
                    d.PopStereoState();
                }},
            {"immediate geometry",
                [](GfxDevice& d) {
                    d.ImmediateBegin(kPrimitiveTriangles, 0x9);
                    d.ImmediateColor(0.25f, 0.5f, 0.75f, 1);
                    d.ImmediateNormal(0, 0, 1);
                    d.ImmediateTexCoord(1, 0.5f, 0.25f, 0);
                    d.ImmediateTexCoordAll(1, 2, 3);
                    for (int i = 0; i < 3; ++i)
                        d.ImmediateVertex(float(i), float(i * 2), 0.5f);
                    d.ImmediateEnd();
                }},
            {"shaders",
                [](GfxDevice& d) {
                    d.SetShaderPropertiesCopied(sheet);
                    GpuProgramStageBinding stages[kShaderTypeCount];
                    stages[kShaderVertex].program = &vertexProgram;
                    stages[kShaderVertex].parameters = &parameters;
                    stages[kShaderFragment].program = &glesProgram;
                    d.SetShadersMainThread(stages, &sheet, nullptr);
                }},
            {"constant buffers",
                [](GfxDevice& d) {
                    d.UpdateConstantBuffer(11, pixels.data(), 300);
                    d.UpdateConstantBuffer(12, nullptr, 64);
                    const ConstantBufferHandle buffers[2] = {21, 22};
                    const uint64_t entries[2] = {5, 6};
                    d.BindConstantBuffers(buffers, entries, 2, 3);
                    // The scratch blocks are lent to the caller: allocate them, fill 32 and 48
                    // bytes, then hand them to UpdateAndFreeConstantBuffers, which takes them
                    // back. They must not be touched after that call.
                    const uint32_t sizes[2] = {32, 48};
                    void* blocks[2];
                    d.AllocateConstantBufferScratch(blocks, sizes, 2);
                    std::memcpy(blocks[0], pixels.data(), 32);
                    std::memcpy(blocks[1], pixels.data() + 100, 48);
                    JobFence fence;
                    d.UpdateAndFreeConstantBuffers(fence, buffers, blocks, sizes, 2);
                }},
            {"buffers",
                [](GfxDevice& d) {
                    GfxBufferDesc desc;
                    desc.size = 4096;
                    desc.target = kGfxBufferTargetVertex;
                    GfxBuffer* buffer = d.CreateBuffer(desc);
                    d.UpdateBuffer(buffer, pixels.data(), 0);
                    d.UpdateBuffer(buffer, nullptr, 0);
                    d.UpdateBufferReallocate(buffer, pixels.data() + 7, 0);
                    // Returns memory for bytes 100..3100 of the 4096-byte buffer. EndBufferWrite
                    // names how many bytes were written, and the pointer is not to be used after
                    // it.
                    void* write = d.BeginBufferWrite(buffer, 100, 3000);
                    std::memcpy(write, pixels.data() + 3, 3000);
                    d.EndBufferWrite(buffer, 3000);
                    // The two lists differ in one byte of data, 1000 + 983 = 1983 against 1000 +
                    // 984 = 1984, and both leave a gap at 1000..1500. Their arrays live on the
                    // stack, so the ranges have to be copied before the operation returns, unlike
                    // the kept list below.
                    const GfxBufferRange small[2] = {{0, 1000, pixels.data()}, {1500, 983, pixels.data() + 9}};
                    d.UpdateBufferRanges(buffer, small, 2, 16, 2600, 0);
                    const GfxBufferRange large[2] = {{0, 1000, pixels.data()}, {1500, 984, pixels.data() + 9}};
                    d.UpdateBufferRanges(buffer, large, 2, 16, 2600, 0);
                    // By reference: the ranges and their data outlive the call.
                    static const GfxBufferRange kept[2] = {{4, 700, pixels.data() + 5}, {900, 30, pixels.data() + 1}};
                    d.UpdateBufferRanges(buffer, kept, 2, 16, 2600, 1);
                    d.UpdateBufferRanges(buffer, nullptr, 0, 0, 0, 0);
                    d.DeleteBuffer(buffer);
                }},
            {"draws",
                [](GfxDevice& d) {
                    GfxBufferDesc desc;
                    desc.size = 256;
                    GfxBuffer* vertices = d.CreateBuffer(desc);
                    desc.size = 128;
                    GfxBuffer* indices = d.CreateBuffer(desc);
                    GfxBuffer* const streams[2] = {vertices, indices};
                    const uint32_t strides[2] = {12, 20};
                    VertexDeclaration* decl = reinterpret_cast<VertexDeclaration*>(uintptr_t(0x4000));
                    d.DrawBuffers(indices, streams, strides, 2, ranges, 2, decl);
                    d.DrawBuffers(nullptr, streams, nullptr, 1, ranges, 1, decl);
                    d.DrawBuffers(nullptr, streams, nullptr, 1, nullptr, 0, decl);
                    d.DrawBuffersIndirect(indices, 2, streams, strides, 2, vertices, 16, decl);
                    int32_t job = 7;
                    d.SyncAsyncJob(job);
                    d.SyncAsyncJob(job);
                    d.ReleaseSharedObject(nullptr);
                    d.DeviceOperation103(reinterpret_cast<void*>(uintptr_t(8)), nullptr);
                    VertexChannelsInfo layout = {};
                    layout.channels[0] = ChannelInfo{0, 0, 0, 3};
                    layout.channels[3] = ChannelInfo{0, 12, 2, 4};
                    d.BeginDynamicBatching(1, 2, 24, layout, 300, 600, 0);
                    // Two vertices of 24 bytes make the 48 bytes, and the three indices name only
                    // vertices 0 and 1, so the mesh stays inside its arrays.
                    static const uint8_t meshVertices[48] = {};
                    static const uint16_t meshIndices[3] = {0, 1, 1};
                    Matrix4x4f transform;
                    transform.SetTranslate(Vector3f(1, 2, 3));
                    d.DynamicBatchMesh(transform, meshVertices, 1, 2, meshIndices, 3, layout, 24, 5);
                    d.EndDynamicBatching(4);
                    d.DeleteBuffer(vertices);
                    d.DeleteBuffer(indices);
                }},
            {"textures",
                [](GfxDevice& d) {
                    // Byte counts fit pixels of four bytes: 32 x 32 gives 4096, the 10 x 25 region
                    // gives 1000 and six cube faces of 8 x 8 give 6 * 256. The call with null
                    // pixels still states 4096, so a size must not be taken as a promise of data.
                    d.UploadTexture2D(40, 2, pixels.data(), 4096, 32, 32, 4, 1, 0);
                    d.UploadTexture2D(41, 2, nullptr, 4096, 32, 32, 4, 1, 0);
                    d.UploadTexture2D(42, 2, pixels.data(), 64, 4, 4, 4, 1, 1);
                    d.UploadTextureSubData2D(40, pixels.data() + 5, 1000, 0, 1, 2, 10, 25, 4, 0);
                    d.UploadTextureCube(43, pixels.data(), 6 * 256, 256, 8, 4, 1, 0);
                    d.UploadTexture3D(44, pixels.data(), 512, 8, 8, 2, 4, 1, 0);
                    d.UploadTexture2DArray(45, pixels.data(), 1024, 16, 16, 3, 4, 1, 0);
                    d.UploadTextureCubeArray(46, pixels.data(), 512, 8, 2, 4, 1, 0);
                    d.RegisterNativeTexture(47, reinterpret_cast<void*>(uintptr_t(0x1234)), 3);
                    d.UnregisterNativeTexture(47);
                    d.DeleteTexture(40);
                }},
            {"surfaces",
                [](GfxDevice& d) {
                    RenderSurfaceHandle color = d.CreateRenderColorSurface(900, 64, 32, 1, 1, 0, 2, 0, 0);
                    RenderSurfaceHandle other = d.CreateRenderColorSurface(901, 64, 32, 1, 1, 0, 2, 0, 0);
                    RenderSurfaceHandle depth = d.CreateRenderDepthSurface(902, 64, 32, 1, 1, 2, 0, 0);
                    GfxRenderTargetSetup setup{};
                    setup.colors[0] = color.object;
                    setup.depthSurface = depth.object;
                    setup.colorCount = 1;
                    setup.cubeFace = -1;
                    // The same setup object is changed and passed again further down, so a command
                    // has to carry its contents as they are now, not the object's address. The
                    // render thread may run this command after the change.
                    d.SetRenderTargets(setup);
                    d.Clear(7, ColorRGBAf(0.5f, 0.25f, 0, 1), 1, 0);
                    d.DiscardContents(other);
                    d.ResolveColorSurface(color, other);
                    d.GenerateRenderTextureMips(color.object);
                    d.SurfaceOperation133(color.object, true);
                    d.SurfaceOperation136(depth.object, true, -3, 4, false, 0.5f);
                    d.ScaleRenderSurface(color.object, 0.5f, 0.75f);
                    // A second target and a copied description.
                    setup.colors[1] = other.object;
                    setup.colorCount = 2;
                    d.SetRenderTargets(setup);
                    RenderSurfaceBase* clone = d.CloneRenderSurface(903, depth.object);
                    d.GrabIntoRenderTexture(color, RenderSurfaceHandle(clone), 0, 0, 8, 8);
                    RenderSurfaceHandle cloneHandle(clone);
                    d.DestroyRenderSurface(cloneHandle);
                    d.DestroyRenderSurface(other);
                    d.DestroyRenderSurface(color);
                    d.DestroyRenderSurface(depth);
                }},
            {"GPU fences and the command queue",
                [](GfxDevice& d) {
                    // Static because the commands carry the address of a fence, and the render
                    // thread may use it after the operation has returned.
                    static GPUFence fences[2]{};
                    d.SetFrameFenceBase(&fences[0]);
                    d.WaitOnGPUFence(&fences[1], 2);
                    d.SetCommandQueueType(1);
                }},
            {"texture streaming requests",
                [](GfxDevice& d) {
                    StreamingTextureUploadRequest request;
                    request.uploads = reinterpret_cast<StreamingTextureUpload*>(uintptr_t(0x9300));
                    d.UploadTextureStreamingData(3, request);
                    d.UploadTextureStreamingData(0, StreamingTextureUploadRequest());
                }},
            {"dynamic geometry",
                [](GfxDevice& d) {
                    VertexDeclaration* decl = ClientTestChunkDeclaration();
                    DynamicVBO& vbo = d.GetDynamicVBO();
                    void* vertices = nullptr;
                    void* indices = nullptr;
                    // Asks for 1000 vertices of 20 bytes and 30 indices of 2, hence the 20000 and
                    // 60 bytes copied. The order is fixed: get a chunk, fill it, release it with
                    // the counts really used, then draw it, here twice from one filling. A failed
                    // ASSERT leaves only this lambda, not the whole test.
                    ASSERT_TRUE(vbo.GetChunk(20, 1000, 2, 30, kPrimitiveTriangles, &vertices, &indices));
                    std::memcpy(vertices, pixels.data(), 20000);
                    std::memcpy(indices, pixels.data() + 50, 60);
                    vbo.ReleaseChunk(1000, 30);
                    vbo.DrawChunk(decl);
                    vbo.DrawChunk(decl);
                    ASSERT_TRUE(vbo.GetChunk(16, 10, 0, 0, kPrimitiveLines, &vertices, &indices));
                    std::memcpy(vertices, pixels.data() + 3, 160);
                    vbo.ReleaseChunk(10, 0);
                    vbo.DrawChunk(decl);
                }},
            {"plug-in events and markers",
                [](GfxDevice& d) {
                    // One static array serves as marker and as callback data. Its address stays
                    // valid however late a callback runs, and it is the same in both modes, so it
                    // cannot make the two logs differ.
                    static uint8_t bytes[48] = {5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
                    static const ProfilerMarker* marker = reinterpret_cast<const ProfilerMarker*>(bytes);
                    d.BeginProfileEvent(marker);
                    d.InsertCustomMarkerCallback(&ClientTestPluginCallback, 1, bytes, 3);
                    d.InsertCustomMarkerCallback(&ClientTestPluginCallback, 2, bytes + 1, 0);
                    d.InsertCustomMarker(&ClientTestPluginCallback, bytes);
                    d.IssuePluginCustomTextureUpdate(&ClientTestPluginCallback, bytes);
                    d.EndProfileEvent(marker);
                    d.SetStereoTarget(kStereoscopicEyeRight);
                    d.ResetStereoTarget(3);
                }},
            {"device and frame callbacks",
                [](GfxDevice& d) {
                    d.AddFrameCallback(&ClientTestDeviceCallback);
                    d.ExecuteFrameCallbacks();
                    d.InvokeDeviceCallback(&ClientTestDeviceCallback);
                    // Read straight after the calls, without waiting for the render thread, so at
                    // least one callback has to have been counted already. The exchange also puts
                    // the counter back to 0 for the next mode.
                    EXPECT_GE(s_ClientTestCallbacksOnClient.exchange(0), 1);
                }},
            {"compute",
                [](GfxDevice& d) {
                    static std::vector<uint8_t> code = ClientTestPattern(9000, 4);
                    static std::vector<uint8_t> data = ClientTestPattern(300, 5);
                    GfxBuffer* buffer = reinterpret_cast<GfxBuffer*>(uintptr_t(0x7700));
                    GfxBuffer* other = reinterpret_cast<GfxBuffer*>(uintptr_t(0x7800));
                    ComputeProgram* program = d.CreateComputeProgram(code.data(), code.size(), "CSMain");
                    ComputeProgram* unnamed = d.CreateComputeProgram(code.data(), 5, nullptr);
                    d.SetComputeProgram(nullptr);
                    d.DispatchComputeProgram(nullptr, 1, 1, 1);
                    d.SetComputeProgram(program);
                    d.SetComputeBufferData(buffer, data.data(), data.size(), 16);
                    d.DispatchComputeProgram(program, 8, 4, 1);
                    d.DispatchComputeProgramIndirect(unnamed, 3, 12);
                    d.SetComputeBufferCounterValue(buffer, 9);
                    d.CopyComputeBufferCount(buffer, other, 4);
                    d.CopyBuffer(buffer, other);
                    d.DrawProceduralIndexed(3, buffer, 36, 2, 1);
                    // The readback has to be complete when the call returns, since the last byte
                    // is checked at once. The array starts at 0, so 0x5A can only have come from
                    // the call.
                    uint8_t read[6] = {};
                    d.GetComputeBufferData(buffer, read, sizeof(read), 2);
                    EXPECT_EQ(0x5A, read[5]);
                    // Destroying a program also sets the caller's pointer to null, so the second
                    // destroy of the unnamed program is a call with null.
                    d.DestroyComputeProgram(program);
                    EXPECT_EQ(nullptr, program);
                    d.DestroyComputeProgram(unnamed);
                    d.DestroyComputeProgram(unnamed);
                }},
            {"compute resources",
                [](GfxDevice& d) {
                    // The arrays live on the stack and the bindings only point to them, so the
                    // client has to copy the slots before the call returns. Values such as
                    // 0x123456789A need more than 32 bits, which brings out a copy that cuts them
                    // short.
                    const ComputeTextureSlot textures[2] = {{1, 2, 33, 2}, {3, 4, 34, 5}};
                    const ComputeBuiltinSamplerSlot samplers[1] = {{0x15, 6}};
                    const ComputeBufferSlot buffers[2] = {{7, 0x123456789Aull, 91}, {8, 5, 92}};
                    const ComputeUAVSlot uavs[5] = {{9, 1, 93, 0, 2, 0}, {kComputeBindPointFlag | 10, 2, 0, 35, 4, 3},
                        {11, 3, 94, 0, 2, 1}, {12, 4, 95, 0, 2, 2}, {13, 0xFFFFFFFF00000001ull, 0, 36, 3, 7}};
                    ComputeBufferBindings bindings;
                    bindings.textures = textures;
                    bindings.textureCount = 2;
                    bindings.samplers = samplers;
                    bindings.samplerCount = 1;
                    bindings.buffers = buffers;
                    bindings.bufferCount = 2;
                    bindings.uavs = uavs;
                    bindings.uavCount = 5;
                    d.SetComputeResources(bindings);
                    d.SetComputeResources(ComputeBufferBindings());
                }},
            {"readback, grabs and single-pass stereo",
                [](GfxDevice& d) {
                    static uint8_t storage[64];
                    ImageReference image(4, 4, 16, kTexFormatRGBA32, storage);
                    // Cleared first because the storage is static and still holds 0x42 from the
                    // previous mode. The check right after the call shows that a readback waits
                    // for its pixels instead of only queueing the request.
                    storage[0] = 0;
                    EXPECT_TRUE(d.ReadbackImage(image, 0, 0, 4, 4, 0, 0));
                    EXPECT_EQ(0x42, storage[0]);
                    d.GrabIntoRenderTexture(RenderSurfaceHandle(), RenderSurfaceHandle(), 1, 2, 3, 4);
                    d.SetSinglePassStereo(2);
                    d.SetSinglePassStereo(2);
                    d.SetSinglePassStereo(0);
                }},
            {"texture copies",
                [](GfxDevice& d) {
                    d.CopyTexture(3, 4);
                    d.CopyTextureElement(3, 1, 2, 4, 5, 6);
                    d.CopyTextureRegion(3, 1, 2, 3, 4, 5, 6, 4, 7, 8, 9, 10);
                }},
            {"sparse textures",
                [](GfxDevice& d) {
                    // The tile size comes back from the call itself, so creation waits for the
                    // device's answer. A tile of 32 x 32 four-byte pixels makes the 4096 bytes, in
                    // rows of 128, of the first upload; the next sends 70000 bytes, all of the
                    // shared pattern, and the last one none.
                    const SparseTextureInfo tiles = d.CreateSparseTexture(60, 256, 128, 4, 3);
                    EXPECT_EQ(32, tiles.tileWidth);
                    EXPECT_EQ(32, tiles.tileHeight);
                    d.UploadSparseTextureTile(60, 1, 2, 0, pixels.data(), 4096, 128);
                    d.UploadSparseTextureTile(60, 0, 0, 1, pixels.data(), 70000, 256);
                    d.UploadSparseTextureTile(60, 3, 3, 2, nullptr, 0, 0);
                }},
            {"debug names",
                [](GfxDevice& d) {
                    RenderSurfaceHandle color = d.CreateRenderColorSurface(903, 16, 8, 1, 1, 0, 2, 0, 0);
                    // Covers a name, an empty one and a null one. Further down, abc takes 4 bytes
                    // with its terminator and abcd takes 5, so the two lie on either side of a
                    // 4-byte boundary.
                    d.SetTextureName(5, "albedo");
                    d.SetTextureName(5, "");
                    d.SetTextureName(6, nullptr);
                    d.SetRenderSurfaceName(color.object, "shadow map, cascade 0");
                    d.SetBufferName(reinterpret_cast<GfxBuffer*>(uintptr_t(0x7900)), "abc");
                    d.SetGpuProgramName(reinterpret_cast<GpuProgram*>(uintptr_t(0x7A00)), "abcd");
                    d.DestroyRenderSurface(color);
                }},
            {"compute constant buffers",
                [](GfxDevice& d) {
                    static std::vector<uint8_t> data = ClientTestPattern(6000, 6);
                    const uint32_t sizes[3] = {64, 256, 16};
                    ConstantBufferHandle buffers[3] = {};
                    d.CreateComputeConstantBuffers(3, sizes, buffers);
                    EXPECT_NE(0u, buffers[2]);
                    // Each offset is the sum of the sizes before it: 0, 64 and 64 + 256 = 320, so
                    // the three parts take the first 336 of the 6000 bytes. The middle buffer has
                    // a bind index of -1.
                    const int32_t offsets[3] = {0, 64, 320};
                    const int32_t used[3] = {64, 256, 16};
                    const int32_t bindIndices[3] = {0, -1, 2};
                    d.SetComputeConstantBuffers(3, buffers, 1, data.size(), data.data(), offsets, used, bindIndices);
                    d.SetComputeConstantBuffers(0, buffers, 1, data.size(), data.data(), offsets, used, bindIndices);
                    d.SetComputeConstantBuffers(1, buffers, 2, 0, nullptr, offsets, used, bindIndices);
                    // A null entry is passed on as null; the caller's entries are cleared.
                    ConstantBufferHandle second[1] = {buffers[1]};
                    // The middle handle was moved out, which leaves a null between two live
                    // entries, and it is destroyed on its own afterwards so that nothing is left
                    // over. The bitwise or below is 0 only if all three entries were cleared.
                    buffers[1] = 0;
                    d.DestroyComputeConstantBuffers(3, buffers);
                    EXPECT_EQ(0u, buffers[0] | buffers[1] | buffers[2]);
                    d.DestroyComputeConstantBuffers(1, second);
                    EXPECT_EQ(0u, second[0]);
                    LogCapture log;
                    // The arrays hold three entries, so a request for 17 has to be turned down
                    // before they are read or written.
                    d.CreateComputeConstantBuffers(17, sizes, buffers);
                    EXPECT_TRUE(log.Contains(
                        "CreateComputeConstantBuffers: 17 compute constant buffers asked for, at most 16"));
                }},
            {"random-write targets and procedural draws",
                [](GfxDevice& d) {
                    GraphicsCaps& caps = GetGraphicsCaps();
                    // The caps are global, so the limit is changed for this operation and put back
                    // at the end. The checks in between are EXPECTs, which do not leave early, so
                    // the old value is restored even when one fails.
                    const int32_t savedTargets = caps.maxRandomWriteTargets;
                    caps.maxRandomWriteTargets = 8;
                    d.SetRandomWriteTargetTexture(1, 70);
                    EXPECT_TRUE(d.HasRandomWriteTargets());
                    d.SetRandomWriteTargetBuffer(2, 71);
                    d.DrawProcedural(4, 30, 2);
                    d.DrawProceduralIndirect(4, 71, 20);
                    d.ClearRandomWriteTargets();
                    EXPECT_FALSE(d.HasRandomWriteTargets());
                    caps.maxRandomWriteTargets = savedTargets;
                }},
            {"asynchronous readback",
                [](GfxDevice& d) {
                    static uint8_t pixel[4];
                    // Holds the request as raw bytes: the destination's address goes to the front
                    // and the rest stays zero from static storage. The alignment lets it be read
                    // as a struct with a pointer in it, and both arrays are static because the
                    // pixel may be written after the submitting call has returned.
                    alignas(8) static uint8_t request[56];
                    uint8_t* destination = pixel;
                    std::memcpy(request, &destination, sizeof(destination));
                    GfxAsyncReadbackData* data = d.CreateAsyncReadbackData();
                    d.Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1, 0);
                    d.SubmitAsyncReadback(data, *reinterpret_cast<const AsyncReadbackDesc*>(request));
                    d.UpdateAsyncReadback(data, true);
                    d.DeleteAsyncReadbackData(data);
                }},
        };
    }

    TEST_F(GfxDeviceClientConcurrent, EveryOperationGivesTheCallsOfDirectCalls)
    {
        std::vector<std::string> logs[2];
        const GfxThreadingMode modes[2] = {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded};
        for (int m = 0; m < 2; ++m)
        {
            GfxDevice& device = Create(modes[m]);
            int marker = 0;
            for (const ClientOp& op : ClientOps())
            {
                // Puts a viewport call with a running number in front of each operation, which
                // later marks where that operation's calls begin. This works only while no
                // operation sets the viewport itself.
                device.SetViewport(RectInt{++marker, 0, 0, 0});
                op.run(device);
            }
            logs[m] = Calls(device);
            DestroyGfxDevice();
        }
        // Compared operation by operation, so that a difference names its operation.
        std::vector<ClientOp> ops = ClientOps();
        size_t positions[2] = {0, 0};
        for (size_t i = 0; i < ops.size(); ++i)
        {
            std::vector<std::string> part[2];
            for (int m = 0; m < 2; ++m)
            {
                // Cuts both logs at the markers: from viewport, a, b, viewport, c the first
                // operation gets a and b and the second gets c. SetStereoViewport does not count
                // as a marker, because the text has to begin with SetViewport and its bracket.
                ++positions[m];  // the marker
                while (positions[m] < logs[m].size() && logs[m][positions[m]].rfind("SetViewport(", 0) != 0)
                    part[m].push_back(logs[m][positions[m]++]);
            }
            EXPECT_EQ(part[0], part[1]) << ops[i].name;
            // Two empty lists are equal too, so this keeps an operation that reached no device
            // from passing.
            EXPECT_FALSE(part[0].empty()) << ops[i].name;
        }
    }

    // A geometry job's items take their places in the two chunks; vertex item i is filled with i + 1.
    void ClientTestGeometryJobBody(void* userData, unsigned index)
    {
        // The index picks the item. Items write to separate memory, so two of them may run at the
        // same time, and a null vertex or index pointer is skipped.
        const GeometryJobItem& item = static_cast<GeometryJobItem*>(userData)[index];
        if (item.vertices)
            std::memset(item.vertices, int(index + 1), size_t(item.vertexCount) * item.vertexStride);
        if (item.indices)
            std::memset(item.indices, int(0x10 + index), size_t(item.indexCount) * item.indexStride);
    }

    void ClientTestGeometryJobCleanup(void*) {}

    // On a threaded client a geometry job writes through the client: its writes end, and reach the
    // render thread, before the draw that reads them; the draw's ranges move by the chunks' offsets.
    TEST_F(GfxDeviceClientConcurrent, GeometryJobWritesReachTheRenderThreadBeforeTheirDraw)
    {
        // The job system has to exist before a job is scheduled, and the test itself stops and
        // destroys it once the job and its draw are done.
        CreateJobQueue("Job", "Worker", 2);
        CreateBatchedJobs();
        GfxDevice& device = Create(kGfxThreadingModeThreaded);
        GfxBufferDesc desc;
        desc.size = 4096;
        GfxBuffer* vertices = device.CreateBuffer(desc);
        desc.size = 1024;
        GfxBuffer* indices = device.CreateBuffer(desc);
        // Both items start with null pointers; where each one writes is filled in before the job's
        // body runs. Item 0 has 10 vertices and 6 indices, item 1 has 5 and 3, with strides of 24
        // and 2.
        GeometryJobItem items[2] = {{nullptr, nullptr, 10, 6, 24, 2}, {nullptr, nullptr, 5, 3, 24, 2}};
        AsyncGeometryJob job;
        job.handle = GetGeometryJobSlots().AllocateHandle();
        job.body = &ClientTestGeometryJobBody;
        job.cleanup = &ClientTestGeometryJobCleanup;
        job.items = items;
        job.itemCount = 2;
        // 15 vertices of 24 bytes at offset 240, and below them 9 indices of 2 bytes at offset 64.
        // The offsets are not 0, so a draw that forgets to add them to its range is noticed.
        job.vertexChunk = DynamicGeometryChunk{vertices, 240, 15 * 24};
        job.indexChunk = DynamicGeometryChunk{indices, 64, 9 * 2};
        device.ScheduleAsyncJob(job);
        DrawBuffersRange range = {};
        range.indexCount = 9;
        range.vertexCount = 15;
        // The handle ties the draw to the job: the job's writes have to be finished and sent
        // before the draw is.
        device.DrawDynamicGeometry(job.vertexChunk, 24, job.indexChunk, VertexChannelsInfo{}, job.handle, &range, 1, 0);
        const std::vector<std::string> calls = Calls(device);

        // The expected chunk contents are 10 * 24 = 240 bytes of 1 and 5 * 24 = 120 of 2, then 12
        // index bytes of 0x10 and 6 of 0x11. One checksum over each whole chunk also shows that
        // the items were placed one behind the other.
        std::vector<uint8_t> vertexBytes(240, 1);
        vertexBytes.insert(vertexBytes.end(), 120, 2);
        std::vector<uint8_t> indexBytes(12, 0x10);
        indexBytes.insert(indexBytes.end(), 6, 0x11);
        DrawBuffersRange moved = range;
        // The index offset is passed on in bytes, 64, while the vertex offset becomes a number of
        // vertices: 240 / 24 = 10.
        moved.firstIndexByte = 64;
        moved.baseVertex = 10;
        const uint32_t stride = 24;
        const std::string draw = "DrawBuffers(1,1,1,1) 4096; " + ClientTestHex(ClientTestChecksum(&stride, 4)) + " " +
            ClientTestHex(ClientTestChecksum(&moved, sizeof(moved))) + " ";
        // Returns the place of the first call that begins with the prefix, or -1. The draw's text
        // goes on after the two checksums, so a comparison for equality would not find it.
        auto find = [&calls](const std::string& prefix) {
            for (size_t i = 0; i < calls.size(); ++i)
                if (calls[i].rfind(prefix, 0) == 0)
                    return ptrdiff_t(i);
            return ptrdiff_t(-1);
        };
        const ptrdiff_t drawAt = find(draw);
        const ptrdiff_t vertexWrite = find("written " + ClientTestHex(ClientTestChecksum(vertexBytes.data(), 360)));
        const ptrdiff_t indexWrite = find("written " + ClientTestHex(ClientTestChecksum(indexBytes.data(), 18)));
        ASSERT_GE(drawAt, 0) << ::testing::PrintToString(calls);
        // Needed besides the order checks: a missing write has the place -1, which is less than
        // the draw's and would pass for an early one.
        EXPECT_GE(vertexWrite, 0) << ::testing::PrintToString(calls);
        EXPECT_GE(indexWrite, 0) << ::testing::PrintToString(calls);
        EXPECT_LT(vertexWrite, drawAt);
        EXPECT_LT(indexWrite, drawAt);
        device.DeleteBuffer(vertices);
        device.DeleteBuffer(indices);
        StopJobSystem();
        DestroyJobSystem();
    }

    TEST_F(GfxDeviceClientConcurrent, StateObjectsAreCachedByDescription)
    {
        GfxDevice& device = Create(kGfxThreadingModeThreaded);
        GfxBlendState blend{};
        blend.renderTarget[0].writeMask = 15;
        GfxRasterState raster{};
        GfxRasterState otherRaster{};
        otherRaster.depthClip = 1;
        // Two requests with equal descriptions give the same object and one call on the device,
        // while raster states that differ only in depthClip stay two objects and two calls.
        const DeviceBlendState* first = device.CreateBlendState(blend);
        EXPECT_EQ(first, device.CreateBlendState(blend));
        EXPECT_NE(device.CreateRasterState(raster), device.CreateRasterState(otherRaster));
        EXPECT_EQ(0, std::memcmp(&blend, &first->sourceState, sizeof(blend)));
        const std::vector<std::string> calls = Calls(device);
        EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "CreateBlendState"));
        EXPECT_EQ(2, std::count(calls.begin(), calls.end(), "CreateRasterState"));
    }

    TEST_F(GfxDeviceClientConcurrent, MirrorsAnswerOnTheMainThread)
    {
        GfxDevice& device = Create(kGfxThreadingModeThreaded);
        Matrix4x4f world = Matrix4x4f::identity;
        world.m_Data[12] = 5;
        EXPECT_FALSE(device.IsScissorEnabled());
        // The getters are called without waiting for the render thread, so their answers come from
        // values the client keeps. Disabling the scissor changes the flag alone: the rectangle's
        // height of 6 is still there afterwards.
        device.SetViewport(RectInt{1, 2, 30, 40});
        device.SetScissorRect(RectInt{3, 4, 5, 6});
        device.SetWorldMatrix(world);
        device.DisableScissor();
        EXPECT_EQ(30, device.GetViewport().width);
        EXPECT_FALSE(device.IsScissorEnabled());
        EXPECT_EQ(6, device.GetScissorRect().height);
        EXPECT_EQ(5, device.GetWorldMatrix().m_Data[12]);

        GpuProgramStageBinding stages[kShaderTypeCount];
        ClientTestGpuProgram vertex(1), gles(kGpuProgramKindGLES);
        // The slot a program is put in decides which stage is active: this one sits in the
        // kShaderNone slot, so that stage is active and the vertex stage is not.
        stages[kShaderNone].program = &vertex;
        device.SetShadersMainThread(stages, nullptr, nullptr);
        EXPECT_TRUE(device.IsShaderActive(kShaderNone));
        EXPECT_FALSE(device.IsShaderActive(kShaderVertex));
        // A program of the combined kind makes the vertex and fragment stages active too.
        stages[kShaderGeometry].program = &gles;
        device.SetShadersMainThread(stages, nullptr, nullptr);
        EXPECT_TRUE(device.IsShaderActive(kShaderVertex));
        EXPECT_TRUE(device.IsShaderActive(kShaderFragment));
        EXPECT_TRUE(device.IsShaderActive(kShaderGeometry));
        EXPECT_FALSE(device.IsShaderActive(kShaderHull));
    }

    TEST_F(GfxDeviceClientConcurrent, BufferWritesAreStagedUntilTheyEnd)
    {
        GfxDevice& device = Create(kGfxThreadingModeThreaded);
        GfxBufferDesc desc;
        desc.size = 5000;
        GfxBuffer* buffer = device.CreateBuffer(desc);
        // A whole-buffer write, and one that wrote nothing.
        const std::vector<uint8_t> bytes = ClientTestPattern(5000, 3);
        // A size of 0 asks for the whole buffer, which the log below shows as 5000. The bytes are
        // staged in the client, and the device sees them only after EndBufferWrite.
        void* whole = device.BeginBufferWrite(buffer, 0, 0);
        ASSERT_NE(nullptr, whole);
        std::memcpy(whole, bytes.data(), bytes.size());
        device.EndBufferWrite(buffer, bytes.size());
        // Ending with 0 bytes drops the write, so the expected list has nothing for it. The same
        // goes for the write after it, which reserves 16 bytes and ends with 17: it logs an error
        // and sends nothing.
        device.BeginBufferWrite(buffer, 8, 8);
        device.EndBufferWrite(buffer, 0);
        {
            LogCapture log;
            device.BeginBufferWrite(buffer, 0, 16);
            device.EndBufferWrite(buffer, 17);
            EXPECT_TRUE(log.Contains("Illegal offset/size in BeginBufferWrite()"));
        }
        const std::vector<std::string> calls = Calls(device);
        const std::vector<std::string> expected = {"CreateBuffer(5000,0,0,0)", "BeginBufferWrite(0,5000)",
            "EndBufferWrite(5000)", "written " + ClientTestHex(ClientTestChecksum(bytes.data(), bytes.size()))};
        EXPECT_EQ(expected, calls);
        device.DeleteBuffer(buffer);
    }

    TEST_F(GfxDeviceClientConcurrent, WholeBufferWriteGoesStraightToTheRealDevice)
    {
        GfxDevice& device = Create(kGfxThreadingModeThreaded);
        GfxBufferDesc desc;
        desc.size = 64;
        GfxBuffer* buffer = device.CreateBuffer(desc);
        const std::vector<uint8_t> bytes = ClientTestPattern(64, 7);
        // Goes to the real device and returns its memory, so the client keeps no copy. The device
        // is given a size of 0 here, where a staged write of a whole buffer names the real size.
        void* whole = device.BeginBufferWriteWhole(buffer);
        ASSERT_NE(nullptr, whole);
        std::memcpy(whole, bytes.data(), bytes.size());
        // The client holds nothing staged for it: ending it there ships nothing.
        device.EndBufferWrite(buffer, bytes.size());
        const std::vector<std::string> expected = {"CreateBuffer(64,0,0,0)", "BeginBufferWrite(0,0)"};
        EXPECT_EQ(expected, Calls(device));
        // The write is ended on the recording device itself, and only then do the bytes appear in
        // its log. Calls was fetched before this, so the render thread has already run what the
        // client recorded.
        s_ClientOpsDevice->EndBufferWrite(buffer, bytes.size());
        EXPECT_EQ("written " + ClientTestHex(ClientTestChecksum(bytes.data(), bytes.size())),
            s_ClientOpsDevice->Calls().back());
        device.DeleteBuffer(buffer);
    }

    TEST_F(GfxDeviceClientConcurrent, UploadsAroundHalfTheRingArriveWhole)
    {
        GfxDevice& device = Create(kGfxThreadingModeThreaded);
        // This is 1024 x 1024 pixels of four bytes, 4194304 bytes. The two uploads differ by one
        // byte and so lie on either side of the limit up to which a block stays in place in the
        // ring; both must arrive with the right checksum.
        const size_t half = 4 * 1024 * 1024;
        const std::vector<uint8_t> pixels = ClientTestPattern(half + 1, 5);
        device.UploadTexture2D(1, 2, pixels.data(), half, 1024, 1024, 4, 1, 0);
        device.UploadTexture2D(2, 2, pixels.data(), half + 1, 1024, 1024, 4, 1, 0);
        const std::vector<std::string> calls = Calls(device);
        ASSERT_EQ(4u, calls.size());
        EXPECT_EQ("pixels 1 " + ClientTestHex(ClientTestChecksum(pixels.data(), half)), calls[1]);
        EXPECT_EQ("pixels 1 " + ClientTestHex(ClientTestChecksum(pixels.data(), half + 1)), calls[3]);
    }

    TEST_F(GfxDeviceClientConcurrent, CallsThatCarryNothingRecordNothing)
    {
        GfxDevice& device = Create(kGfxThreadingModeThreaded);
        // An empty sheet, a value that is already set and the job -1 have no effect to pass on.
        // The log is looked at once, at the end, so every step of the test has to stay silent.
        device.SetShaderPropertiesCopied(ShaderPropertySheet());
        device.SetInvertProjectionMatrix(device.GetInvertProjectionMatrix());
        device.SetStereoActiveEye(device.GetStereoActiveEye());
        int32_t job = -1;
        device.SyncAsyncJob(job);
        DynamicVBO& vbo = device.GetDynamicVBO();
        // Set to something other than null, so the null that GetChunk stores for 0 vertices can be
        // told from a pointer it left alone.
        void* vertices = &vbo;
        void* indices = &vbo;
        EXPECT_TRUE(vbo.GetChunk(20, 0, 2, 0, kPrimitiveTriangles, &vertices, &indices));
        EXPECT_EQ(nullptr, vertices);
        EXPECT_EQ(nullptr, indices);
        vbo.ReleaseChunk(0, 0);
        vbo.DrawChunk(nullptr);
        // Indices asked for but none written.
        ASSERT_TRUE(vbo.GetChunk(20, 4, 2, 6, kPrimitiveTriangles, &vertices, &indices));
        std::memset(vertices, 1, 80);
        vbo.ReleaseChunk(4, 0);
        vbo.DrawChunk(nullptr);
        // Quads with an index stride the real buffer refuses are refused here, not on replay.
        EXPECT_FALSE(vbo.GetChunk(20, 4, 4, 0, kPrimitiveQuads, &vertices, &indices));
        EXPECT_EQ(nullptr, vertices);
        EXPECT_TRUE(Calls(device).empty());
    }

    TEST_F(GfxDeviceClientConcurrent, TextureParamsReachTheRenderThreadWithoutALaterPublish)
    {
        GfxDevice& device = Create(kGfxThreadingModeThreaded);
        ThreadedStreamBuffer& stream = *dynamic_cast<GfxDeviceClient&>(device).GetMainStream();
        // Lets commands recorded earlier go out first. Otherwise they could move the position and
        // hide a texture command that was left unpublished.
        Calls(device);
        const uint32_t before = stream.GetPublishedWritePosition();
        device.SetTextureParams(3, GfxTextureParams{});
        EXPECT_NE(before, stream.GetPublishedWritePosition());
    }

    int s_SharedSheetsDestroyed = 0;

    // A heap sheet shared by reference: the last release destroys it.
    ShaderPropertySheet* NewSharedTestSheet(float value)
    {
        // The sheet starts with one reference, the caller's. The owner function has to delete it
        // with the same kMemShader label it was created with, and it counts in a global because
        // the lambda captures nothing.
        ShaderPropertySheet* sheet = LUDEX_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
        sheet->SetSharedOwner(sheet, [](void* owner) {
            ++s_SharedSheetsDestroyed;
            ShaderPropertySheet* self = static_cast<ShaderPropertySheet*>(owner);
            LUDEX_DELETE(self, kMemShader);
        });
        sheet->SetFloat(7, value);
        return sheet;
    }

    TEST_F(GfxDeviceClientConcurrent, SharedSheetsTravelWithAReferenceTheRenderThreadDrops)
    {
        GfxDevice& device = Create(kGfxThreadingModeThreaded);
        s_SharedSheetsDestroyed = 0;
        ShaderPropertySheet* shared = NewSharedTestSheet(2.5f);
        device.SetShaderPropertiesShared(*shared);
        // One count is the test's, the other the command's. Were the second taken later, the
        // release below would destroy the sheet while the command still points to it.
        EXPECT_EQ(2, shared->GetRefCount()) << "taken before the call returns";
        // The owner lets go before the render thread ran the command: the command's reference keeps
        // the sheet, and the render thread's release destroys it.
        shared->Release();
        EXPECT_EQ(0, s_SharedSheetsDestroyed);
        const std::string sharedCall = "SetShaderPropertiesShared(1," + ClientTestPtr(shared) + ")";
        EXPECT_EQ(std::vector<std::string>{sharedCall}, Calls(device));
        EXPECT_EQ(1, s_SharedSheetsDestroyed);
        s_ClientOpsDevice->ClearCalls();

        // Empty sheets send nothing and keep their count; a sheet no count keeps alive, and one bound
        // in a display list, go copied.
        ShaderPropertySheet* empty = NewSharedTestSheet(0.0f);
        empty->Clear();
        device.SetShaderPropertiesShared(*empty);
        EXPECT_EQ(1, empty->GetRefCount());
        ShaderPropertySheet plain;
        plain.SetFloat(7, 1.5f);
        device.SetShaderPropertiesShared(plain);
        EXPECT_EQ(1, plain.GetRefCount());
        ShaderPropertySheet* listed = NewSharedTestSheet(3.5f);
        GfxDeviceClient& client = static_cast<GfxDeviceClient&>(device);
        // Inside a display list the sheet is copied, so its count stays at 1 and the list does not
        // depend on its lifetime. The value 3.5 is expected twice although the list is called
        // once: the other call comes from the recording itself.
        ASSERT_TRUE(client.BeginRecording());
        device.SetShaderPropertiesShared(*listed);
        EXPECT_EQ(1, listed->GetRefCount());
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client.EndRecording(&list, nullptr));
        list->Call(nullptr);
        list->Release();
        const std::vector<std::string> copied = {"SetShaderPropertiesCopied(1,1.500000)",
            "SetShaderPropertiesCopied(1,3.500000)", "SetShaderPropertiesCopied(1,3.500000)"};
        EXPECT_EQ(copied, Calls(device));
        // Drops the last references, which brings the number of destroyed sheets to 3: shared,
        // empty and listed. The plain sheet lives on the stack and has no owner function to count
        // it.
        empty->Release();
        listed->Release();
        EXPECT_EQ(3, s_SharedSheetsDestroyed);
    }

}

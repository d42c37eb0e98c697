// The threaded client tests' support: a recording device that logs every operation with its arguments, the
// client over it on a render thread, and helpers for checksums, patterns, matrices and plug-in callbacks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/BatchGeometry.h"
#include "Runtime/GfxDevice/ComputeBindings.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/GeometryJob.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/ThreadSharedObject.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace GfxDeviceClientTests
{
    // Each byte is xored into the sum before the multiply, so the order of the bytes counts as
    // well as their values: swapping two different bytes gives a different text in the log. The
    // arithmetic is unsigned and wraps by design. A size of zero returns the start value
    // unchanged, so an empty block logs as 1469598103934665603 and not as 0.
    inline uint64_t ClientTestChecksum(const void* data, size_t size)
    {
        uint64_t sum = 1469598103934665603ull;
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        // The null test is part of the loop condition, so a null pointer with a non-zero size is
        // never read and gives the same sum as an empty block. Overrides that must tell the two
        // apart log a separate null flag.
        for (size_t i = 0; bytes != nullptr && i < size; ++i)
            sum = (sum ^ bytes[i]) * 1099511628211ull;
        return sum;
    }

    // The text is decimal: 255 comes out as "255". Expected lines in tests should be built with
    // this function too, so that both sides keep the same form.
    inline std::string ClientTestHex(uint64_t value)
    {
        return std::to_string(value);
    }

    // Gives the address as a decimal number. It changes from run to run, so a test can only
    // compare it with text made from the same pointer, never with a literal.
    inline std::string ClientTestPtr(const void* value)
    {
        return std::to_string(reinterpret_cast<uintptr_t>(value));
    }

    // The recording device, recording what its base does not, with checksums of every data
    // argument so that a corrupted or misplaced byte shows in the call log.
    class ClientOpsDevice : public RecordingGfxDevice
    {
    public:
        // Appends each value after a space in the fixed six-decimal form of std::to_string:
        // ImmediateVertex(1, 2.5, 0) logs "ImmediateVertex 1.000000 2.500000 0.000000". Values
        // that differ only beyond the sixth decimal log alike.
        void RecordFloats(const std::string& name, std::initializer_list<float> values)
        {
            std::string call = name;
            for (float value : values)
                call += " " + std::to_string(value);
            Record(call);
        }
        void SetDeviceSetting(int value) override { Record("SetDeviceSetting(" + std::to_string(value) + ")"); }
        void SetWorldMatrix(const Matrix4x4f& m) override
        {
            // Names GfxDevice itself, passing over any override in RecordingGfxDevice, so the base
            // state is kept up to date. The line logged next must stay the last one this call
            // makes: PatchedWorldMatrixCall takes the final log entry as the matrix call.
            GfxDevice::SetWorldMatrix(m);
            Record("SetWorldMatrix " + ClientTestHex(ClientTestChecksum(&m, sizeof(m))));
        }
        void SetStereoMatrix(StereoscopicEye eye, int kind, const Matrix4x4f& m) override
        {
            Record("SetStereoMatrix(" + std::to_string(eye) + "," + std::to_string(kind) + ") " +
                ClientTestHex(ClientTestChecksum(&m, sizeof(m))));
        }
        // The line shows the eye, x and height, so viewports in a test are told apart by those
        // values.
        void SetStereoViewport(StereoscopicEye eye, const RectInt& r) override
        {
            Record("SetStereoViewport(" + std::to_string(eye) + "," + std::to_string(r.x) + "," +
                std::to_string(r.height) + ")");
        }
        void UpdateStereoViewProjectionMatrix(StereoscopicEye eye) override
        {
            Record("UpdateStereoViewProjectionMatrix(" + std::to_string(eye) + ")");
        }
        void ImmediateBegin(int mode, uint32_t channels) override
        {
            Record("ImmediateBegin(" + std::to_string(mode) + "," + std::to_string(channels) + ")");
        }
        void ImmediateVertex(float x, float y, float z) override { RecordFloats("ImmediateVertex", {x, y, z}); }
        void ImmediateNormal(float x, float y, float z) override { RecordFloats("ImmediateNormal", {x, y, z}); }
        void ImmediateColor(float r, float g, float b, float a) override
        {
            RecordFloats("ImmediateColor", {r, g, b, a});
        }
        void ImmediateTexCoordAll(float x, float y, float z) override
        {
            RecordFloats("ImmediateTexCoordAll", {x, y, z});
        }
        void ImmediateTexCoord(int unit, float x, float y, float z) override
        {
            RecordFloats("ImmediateTexCoord" + std::to_string(unit), {x, y, z});
        }
        void ImmediateEnd() override { Record("ImmediateEnd"); }
        // The vertex stage's values block of every binding, as the device received it.
        std::vector<std::vector<uint8_t>> vertexValues;
        // Builds one line from four lists in a fixed order: textures, samplers, buffers, then
        // random-write views, each entry marked by its letter. A texture with bind point 2,
        // sampler bind point 1, ID 7 and dimension 3 adds " t:2:1:7:3". With all counts zero the
        // line is just the name.
        void SetComputeResources(const ComputeBufferBindings& b) override
        {
            std::string call = "SetComputeResources";
            for (int i = 0; i < b.textureCount; ++i)
                call += " t" +
                    Words({b.textures[i].bindPoint, b.textures[i].samplerBindPoint, int64_t(b.textures[i].textureID),
                        b.textures[i].dimension});
            for (int i = 0; i < b.samplerCount; ++i)
                call += " s" + Words({int64_t(b.samplers[i].sampler), b.samplers[i].bindPoint});
            for (int i = 0; i < b.bufferCount; ++i)
                call += " b" +
                    Words({b.buffers[i].bindPoint, int64_t(b.buffers[i].detail), int64_t(b.buffers[i].bufferID)});
            for (int i = 0; i < b.uavCount; ++i)
                call += " u" +
                    Words({int64_t(b.uavs[i].bindPoint), int64_t(b.uavs[i].detail), int64_t(b.uavs[i].bufferID),
                        int64_t(b.uavs[i].textureID), b.uavs[i].dimension, b.uavs[i].mip});
            Record(call);
        }
        // Puts a colon before every value, so {2, 1} gives ":2:1" and an empty list gives an empty
        // string. Braces reject narrowing conversions, so a member whose type may not fit int64_t,
        // such as a 64-bit unsigned handle, needs a cast at the call.
        static std::string Words(std::initializer_list<int64_t> values)
        {
            std::string text;
            for (int64_t value : values)
                text += ":" + std::to_string(value);
            return text;
        }
        void PushStereoState() override { Record("PushStereoState"); }
        void PopStereoState() override { Record("PopStereoState"); }
        void SetStereoActiveEye(int eye) override { Record("SetStereoActiveEye(" + std::to_string(eye) + ")"); }
        void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
        {
            // The first value is read only when the sheet has properties; an empty sheet logs as
            // "(0,)".
            Record("SetShaderPropertiesCopied(" + std::to_string(sheet.GetPropertyCount()) + "," +
                (sheet.GetPropertyCount() ? std::to_string(sheet.GetFloatAt(0)) : "") + ")");
        }
        // Logs the sheet's address where the copied variant logs a value, so a test can check that
        // the very sheet it passed has arrived and not a duplicate of it.
        void SetShaderPropertiesShared(const ShaderPropertySheet& sheet) override
        {
            Record("SetShaderPropertiesShared(" + std::to_string(sheet.GetPropertyCount()) + "," +
                ClientTestPtr(&sheet) + ")");
        }
        // Logs a pair for each shader type: whether a program is set, and a checksum of its
        // values. The checksum covers 16 bytes whatever the real size, so a non-null values block
        // must hold at least that much. A null block logs as 0, which differs from the checksum of
        // an empty block.
        void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
            const uint8_t* const* data) override
        {
            // Both pointers are needed because the block's length comes from the parameters. The
            // bytes are copied, so a test can look at them after the caller's block has gone. A
            // call without vertex values adds no entry, so the indexes here count only the calls
            // that had them.
            if (data[kShaderVertex] != nullptr && parameters[kShaderVertex] != nullptr)
                vertexValues.emplace_back(data[kShaderVertex],
                    data[kShaderVertex] + parameters[kShaderVertex]->GetValuesSize());
            std::string call = "SetShadersThreadable";
            for (int i = 0; i < kShaderTypeCount; ++i)
                call += " " + std::to_string(programs[i] != nullptr) + ":" +
                    ClientTestHex(data[i] ? ClientTestChecksum(data[i], 16) : 0);
            Record(call);
        }
        void UpdateConstantBuffer(ConstantBufferHandle buffer, const void* data, size_t size) override
        {
            // A null block travels as a zero size.
            Record("UpdateConstantBuffer(" + std::to_string(buffer) + "," + std::to_string(data ? size : 0) + ") " +
                ClientTestHex(ClientTestChecksum(data, data ? size : 0)));
        }
        // Both arrays are hashed at 8 bytes an entry, so a count of 3 covers 24 bytes of each. The
        // factor has to follow the width of ConstantBufferHandle if that ever changes.
        void BindConstantBuffers(const ConstantBufferHandle* buffers, const uint64_t* entries, int count,
            uint32_t flags) override
        {
            Record("BindConstantBuffers(" + std::to_string(count) + "," + std::to_string(flags) + ") " +
                ClientTestHex(ClientTestChecksum(buffers, 8 * count)) + " " +
                ClientTestHex(ClientTestChecksum(entries, 8 * count)));
        }
        void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
        {
            // Kept so that EndBufferWrite can find the bytes, since that call gets no pointer.
            // There is one slot for the whole device, so a write has to be ended before the next
            // one begins, even on another buffer.
            m_Open = static_cast<uint8_t*>(RecordingGfxDevice::BeginBufferWrite(buffer, offset, size));
            return m_Open;
        }
        void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override
        {
            // The base ends the write first, so "written" follows whatever the base logs. The
            // checksum then reads the block again, which relies on the base's memory staying
            // readable after the end. Bytes past bytesWritten are not hashed, so a caller may
            // write less than it reserved.
            RecordingGfxDevice::EndBufferWrite(buffer, bytesWritten);
            Record("written " + ClientTestHex(ClientTestChecksum(m_Open, bytesWritten)));
        }
        // The call has no size argument: the data is taken to be as long as the buffer, asked
        // after the base has handled the update. Null data is hashed as an empty block.
        void UpdateBufferReallocate(GfxBuffer* buffer, const void* data, uint32_t flags) override
        {
            RecordingGfxDevice::UpdateBufferReallocate(buffer, data, flags);
            Record("reallocated " + ClientTestHex(ClientTestChecksum(data, data ? buffer->GetSize() : 0)));
        }
        // Buffers show as their sizes: their addresses differ from run to run.
        static std::string Sizes(GfxBuffer* const* buffers, int count)
        {
            // Two buffers of 256 and 64 bytes give "256;64;", and a count of zero gives an empty
            // string. Every entry is dereferenced, so none may be null.
            std::string sizes;
            for (int i = 0; i < count; ++i)
                sizes += std::to_string(buffers[i]->GetSize()) + ";";
            return sizes;
        }
        // The flag for strides is logged apart from their checksum, because null strides hash like
        // an empty array. Ranges are hashed as raw memory, so every byte of each DrawBuffersRange
        // counts, including any padding. The declaration appears as its address and is not read.
        void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
            int streamCount, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* decl) override
        {
            Record("DrawBuffers(" + std::to_string(indexBuffer != nullptr) + "," + std::to_string(streamCount) + "," +
                std::to_string(rangeCount) + "," + std::to_string(strides != nullptr) + ") " +
                Sizes(vertexBuffers, streamCount) + " " +
                ClientTestHex(ClientTestChecksum(strides, strides ? 4 * streamCount : 0)) + " " +
                ClientTestHex(ClientTestChecksum(ranges, sizeof(DrawBuffersRange) * rangeCount)) + " " +
                ClientTestHex(reinterpret_cast<uintptr_t>(decl)));
        }
        // The declaration has no part in this line, and the argument buffer shows only as present
        // or not. The strides are hashed as in DrawBuffers, 4 bytes for each stream.
        void DrawBuffersIndirect(GfxBuffer* indexBuffer, int topology, GfxBuffer* const* vertexBuffers,
            const uint32_t* strides, int streamCount, GfxBuffer* args, uint32_t argsOffset, VertexDeclaration*) override
        {
            Record("DrawBuffersIndirect(" + std::to_string(indexBuffer != nullptr) + "," + std::to_string(topology) +
                "," + std::to_string(streamCount) + "," + std::to_string(argsOffset) + ") " +
                Sizes(vertexBuffers, streamCount) + " " +
                ClientTestHex(ClientTestChecksum(strides, strides ? 4 * streamCount : 0)) + " " +
                std::to_string(args != nullptr));
        }
        // The layout is hashed as raw memory. Two layouts with equal fields log alike only if
        // their remaining bytes match too.
        void BeginDynamicBatching(int a, int b, uint32_t stride, const VertexChannelsInfo& layout, uint64_t maxVertices,
            uint64_t maxIndices, int topology) override
        {
            Record("BeginDynamicBatching(" + std::to_string(a) + "," + std::to_string(b) + "," +
                std::to_string(stride) + "," + std::to_string(maxVertices) + "," + std::to_string(maxIndices) + "," +
                std::to_string(topology) + ") " + ClientTestHex(ClientTestChecksum(&layout, sizeof(layout))));
        }
        // Vertices and indices are logged as addresses and never read. That shows whether the
        // caller's own pointers arrived, and lets a test pass addresses with nothing behind them.
        // The transform and the channels are hashed by content, since their references may point
        // to copies.
        void DynamicBatchMesh(const Matrix4x4f& transform, const uint8_t* vertices, uint32_t firstVertex,
            uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, const VertexChannelsInfo& channels,
            uint32_t sourceStride, uint32_t transformFlags) override
        {
            Record("DynamicBatchMesh(" + std::to_string(firstVertex) + "," + std::to_string(vertexCount) + "," +
                std::to_string(indexCount) + "," + std::to_string(sourceStride) + "," + std::to_string(transformFlags) +
                ") " + ClientTestPtr(vertices) + " " + ClientTestPtr(indices) + " " +
                ClientTestHex(ClientTestChecksum(&transform, sizeof(transform))) + " " +
                ClientTestHex(ClientTestChecksum(&channels, sizeof(channels))));
        }
        void EndDynamicBatching(uint32_t transformType) override
        {
            Record("EndDynamicBatching(" + std::to_string(transformType) + ")");
        }
        // The handle is a reference: its old value is logged first, then it is set to -1, so the
        // caller can see that the sync reached the device and wrote back.
        void SyncAsyncJob(int32_t& handle) override
        {
            Record("SyncAsyncJob(" + std::to_string(handle) + ")");
            handle = -1;
        }
        // Logs only whether an object came. The object itself is not touched, so its reference
        // count stays as the caller left it.
        void ReleaseSharedObject(ThreadSharedObject* object) override
        {
            Record("ReleaseSharedObject " + std::to_string(object != nullptr));
        }
        // Shared data shows as its address and is not touched.
        void ReleaseSharedMeshData(SharedMeshData* data) override
        {
            Record("ReleaseSharedMeshData " + ClientTestPtr(data));
        }
        void ReleaseSharedTextureData(SharedTextureData* data) override
        {
            Record("ReleaseSharedTextureData " + ClientTestPtr(data));
        }
        void DeviceOperation103(void* a, void* b) override
        {
            Record("DeviceOperation103 " + ClientTestHex(reinterpret_cast<uintptr_t>(a)) + " " +
                ClientTestHex(reinterpret_cast<uintptr_t>(b)));
        }
        void RegisterNativeTexture(TextureID id, void* native, int dimension) override
        {
            Record("RegisterNativeTexture(" + std::to_string(id) + "," +
                ClientTestHex(reinterpret_cast<uintptr_t>(native)) + "," + std::to_string(dimension) + ")");
        }
        void UnregisterNativeTexture(TextureID id) override
        {
            Record("UnregisterNativeTexture(" + std::to_string(id) + ")");
        }
        // The base runs first, so the "pixels" line comes after anything it logs. The flag
        // separates null data from data of size zero, which have the same checksum.
        void UploadTexture2D(TextureID id, int dimension, const uint8_t* data, size_t dataSize, int width, int height,
            int format, int mipCount, uint32_t flags) override
        {
            RecordingGfxDevice::UploadTexture2D(id, dimension, data, dataSize, width, height, format, mipCount, flags);
            Record(
                "pixels " + std::to_string(data != nullptr) + " " + ClientTestHex(ClientTestChecksum(data, dataSize)));
        }
        void UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
            int width, int height, int format, uint32_t flags) override
        {
            RecordingGfxDevice::UploadTextureSubData2D(id, data, dataSize, mipLevel, x, y, width, height, format,
                flags);
            Record("pixels " + ClientTestHex(ClientTestChecksum(data, dataSize)));
        }
        // The elements are taken to lie one after another: an elementSize of 64 with 3 elements
        // hashes 192 bytes, all of which must be readable.
        void UploadTexture2DArray(TextureID id, const uint8_t* data, size_t elementSize, int width, int height,
            int elementCount, int format, int mipCount, uint32_t flags) override
        {
            Record("UploadTexture2DArray(" + std::to_string(id) + "," + std::to_string(elementSize) + "," +
                std::to_string(width) + "," + std::to_string(height) + "," + std::to_string(elementCount) + "," +
                std::to_string(format) + "," + std::to_string(mipCount) + "," + std::to_string(flags) + ") " +
                ClientTestHex(ClientTestChecksum(data, elementSize * elementCount)));
        }
        // faceSize is the size of one face, and a cube has six: 64 bytes a face and 2 cubes make
        // 768 bytes to hash.
        void UploadTextureCubeArray(TextureID id, const uint8_t* data, size_t faceSize, int size, int cubeCount,
            int format, int mipCount, uint32_t flags) override
        {
            Record("UploadTextureCubeArray(" + std::to_string(id) + "," + std::to_string(faceSize) + "," +
                std::to_string(size) + "," + std::to_string(cubeCount) + "," + std::to_string(format) + "," +
                std::to_string(mipCount) + "," + std::to_string(flags) + ") " +
                ClientTestHex(ClientTestChecksum(data, faceSize * cubeCount * 6)));
        }

        // Surfaces show as their descriptions, which the real records must carry.
        static std::string Described(const RenderSurfaceBase* surface)
        {
            if (surface == nullptr)
                return "none";
            // A 64x32 back buffer with ID 5 that resolves into surface 6 of the same size gives
            // "5:64x32b+6:64x32". The call repeats itself along resolveSurface, so that chain has
            // to end in null. The fields are read when the device runs the call, so the surface
            // must still exist then.
            return std::to_string(surface->textureID) + ":" + std::to_string(surface->width) + "x" +
                std::to_string(surface->height) + (surface->isBackBuffer ? "b" : "") +
                (surface->resolveSurface != nullptr ? "+" + Described(surface->resolveSurface) : "");
        }
        void SetRenderTargets(const GfxRenderTargetSetup& setup) override
        {
            RecordingGfxDevice::SetRenderTargets(setup);
            // The first two colour slots are described whatever colorCount says, so a setup with
            // fewer targets must hold null in the spare slots, which then log as "none".
            Record("targets " + std::to_string(setup.colorCount) + " " + Described(setup.colors[0]) + " " +
                Described(setup.colors[1]) + " " + Described(setup.depthSurface));
        }
        void DiscardContents(RenderSurfaceHandle& surface) override
        {
            Record("DiscardContents " + Described(surface.object));
        }
        void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override
        {
            Record("ResolveColorSurface " + Described(source.object) + " " + Described(destination.object));
        }
        void GenerateRenderTextureMips(RenderSurfaceBase* surface) override
        {
            Record("GenerateRenderTextureMips " + Described(surface));
        }
        void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
            int height) override
        {
            RecordingGfxDevice::GrabIntoRenderTexture(color, depth, x, y, width, height);
            Record("grab " + Described(color.object) + " " + Described(depth.object));
        }
        void DestroyRenderSurfaceResource(RenderSurfaceBase* surface) override
        {
            // The description is read after the base has destroyed the resource, so the surface
            // object itself has to outlive this call.
            RecordingGfxDevice::DestroyRenderSurfaceResource(surface);
            Record("destroyed " + Described(surface));
        }
        void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override
        {
            // Calls GfxDevice by name, as SetWorldMatrix does, so that the base class learns of
            // the new back buffer surfaces before the call is logged.
            GfxDevice::SetBackBufferColorDepthSurface(color, depth);
            Record("SetBackBufferColorDepthSurface " + Described(color) + " " + Described(depth));
        }
        void SurfaceOperation133(RenderSurfaceBase* surface, bool value) override
        {
            Record("SurfaceOperation133 " + Described(surface) + " " + std::to_string(value));
        }
        void SurfaceOperation136(RenderSurfaceBase* surface, bool a, int b, int c, bool d, float f) override
        {
            Record("SurfaceOperation136 " + Described(surface) + " " + std::to_string(a) + "," + std::to_string(b) +
                "," + std::to_string(c) + "," + std::to_string(d) + "," + std::to_string(f));
        }
        void ScaleRenderSurface(RenderSurfaceBase* surface, float x, float y) override
        {
            Record("ScaleRenderSurface " + Described(surface) + " " + std::to_string(x) + "," + std::to_string(y));
        }
        void SetFrameFenceBase(GPUFence* fence) override { Record("SetFrameFenceBase " + ClientTestPtr(fence)); }
        void WaitOnGPUFence(GPUFence* fence, int stage) override
        {
            Record("WaitOnGPUFence " + ClientTestPtr(fence) + " " + std::to_string(stage));
        }
        void SetCommandQueueType(int type) override { Record("SetCommandQueueType(" + std::to_string(type) + ")"); }
        // Only the address of the upload array is logged; the entries it points to are not read.
        void UploadTextureStreamingData(int count, const StreamingTextureUploadRequest& request) override
        {
            Record("UploadTextureStreamingData(" + std::to_string(count) + ") " + ClientTestPtr(request.uploads));
        }
        // The answer is the reverse of the invalid flag, which a test sets to make the device
        // report a bad state.
        bool IsValidState() override { return !invalid.load(); }
        // Opens the log to functions outside the class. The callbacks below use it, so their lines
        // stand in order among the device's own calls.
        void Note(std::string call) { Record(std::move(call)); }
        bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int, int) override
        {
            Record("ReadbackImage(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) + "," +
                std::to_string(height) + ")");
            // One known byte is enough for a test to see that the device wrote into the caller's
            // image. The image must therefore have at least one byte, however small the requested
            // area.
            image.image[0] = 0x42;
            return true;
        }
        ComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size, const char* name) override
        {
            Record("CreateComputeProgram(" + std::string(name != nullptr ? name : "null") + ") " +
                ClientTestHex(ClientTestChecksum(code, size)));
            // The pointer is a made-up number that carries the code size: 32 bytes of code give
            // 0x1020, which ClientTestPtr prints as 4128. It must never be dereferenced, and two
            // programs of equal size get the same value. A test that needs to tell programs apart
            // should use different sizes.
            return reinterpret_cast<ComputeProgram*>(uintptr_t(0x1000 + size));
        }
        void DestroyComputeProgram(ComputeProgram*& program) override
        {
            Record("DestroyComputeProgram " + ClientTestPtr(program));
            // Nothing is freed, as the pointer was never real memory. The caller's variable is
            // cleared only after its old value is logged.
            program = nullptr;
        }
        void SetComputeProgram(ComputeProgram* program) override
        {
            Record("SetComputeProgram " + ClientTestPtr(program));
        }
        void DispatchComputeProgram(ComputeProgram* program, uint32_t x, uint32_t y, uint32_t z) override
        {
            Record("DispatchComputeProgram " + ClientTestPtr(program) + " " + std::to_string(x) + "," +
                std::to_string(y) + "," + std::to_string(z));
        }
        void DispatchComputeProgramIndirect(ComputeProgram* program, uint32_t id, uint32_t offset) override
        {
            Record("DispatchComputeProgramIndirect " + ClientTestPtr(program) + " " + std::to_string(id) + "," +
                std::to_string(offset));
        }
        void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset) override
        {
            Record("SetComputeBufferData " + ClientTestPtr(buffer) + " " + std::to_string(size) + "," +
                std::to_string(offset) + " " + ClientTestHex(ClientTestChecksum(data, size)));
        }
        void GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset) override
        {
            Record("GetComputeBufferData " + ClientTestPtr(buffer) + " " + std::to_string(size) + "," +
                std::to_string(offset));
            // Fills the caller's memory with a fixed byte, so a test can check that exactly size
            // bytes were written and that they reached its own block.
            std::memset(destination, 0x5A, size);
        }
        void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) override
        {
            Record("SetComputeBufferCounterValue " + ClientTestPtr(buffer) + " " + std::to_string(value));
        }
        void CopyComputeBufferCount(GfxBuffer* a, GfxBuffer* b, uint32_t offset) override
        {
            Record(
                "CopyComputeBufferCount " + ClientTestPtr(a) + " " + ClientTestPtr(b) + " " + std::to_string(offset));
        }
        void CopyBuffer(GfxBuffer* a, GfxBuffer* b) override
        {
            Record("CopyBuffer " + ClientTestPtr(a) + " " + ClientTestPtr(b));
        }
        void DrawProceduralIndexed(int topology, GfxBuffer* buffer, uint32_t count, uint32_t instances,
            uint32_t baseVertex) override
        {
            Record("DrawProceduralIndexed(" + std::to_string(topology) + ") " + ClientTestPtr(buffer) + " " +
                std::to_string(count) + "," + std::to_string(instances) + "," + std::to_string(baseVertex));
        }

        void InsertCustomMarkerCallback(GfxPluginEventCallback callback, int eventId, void* data, size_t size) override
        {
            // Direct calls pass the caller's pointer, recorded ones a copy; neither passes a size.
            Record("InsertCustomMarkerCallback(" + std::to_string(eventId) + (size != 0 ? ") size " : ")") +
                (size != 0 ? std::to_string(size) : ""));
            // Called after the line above is logged, so anything the callback notes comes right
            // behind it. It runs on whichever thread is driving this device.
            callback(eventId, data);
        }
        void InsertCustomMarker(GfxPluginEventCallback callback, void* data) override
        {
            // The checksum reads 32 bytes, so non-null data must point to at least that many. The
            // texture update below does the same with 48.
            Record("InsertCustomMarker " + ClientTestHex(ClientTestChecksum(data, 32)));
            // This call has no event ID of its own, so a fixed 6 is passed. With
            // ClientTestPluginCallback the resulting note starts with "plug-in 6"; the texture
            // update passes 7, which keeps the two apart in the log.
            callback(6, data);
        }
        void IssuePluginCustomTextureUpdate(GfxPluginEventCallback callback, void* data) override
        {
            Record("IssuePluginCustomTextureUpdate " + ClientTestHex(ClientTestChecksum(data, 48)));
            callback(7, data);
        }
        void BeginProfileEvent(const ProfilerMarker* m) override { Record("BeginProfileEvent " + ClientTestPtr(m)); }
        void EndProfileEvent(const ProfilerMarker* m) override { Record("EndProfileEvent " + ClientTestPtr(m)); }
        void SetStereoTarget(StereoscopicEye eye) override { Record("SetStereoTarget(" + std::to_string(eye) + ")"); }
        void ResetStereoTarget(int v) override { Record("ResetStereoTarget(" + std::to_string(v) + ")"); }
        SparseTextureInfo CreateSparseTexture(TextureID id, int width, int height, int format, int mips) override
        {
            Record("CreateSparseTexture(" + std::to_string(id) + "," + std::to_string(width) + "," +
                std::to_string(height) + "," + std::to_string(format) + "," + std::to_string(mips) + ")");
            // The answer is derived from the request so that a test can trace it back: 256 by 64
            // gives 32 and 16. The divisors differ, so for a square texture swapped fields would
            // show as well.
            return SparseTextureInfo{width / 8, height / 4};
        }
        void UploadSparseTextureTile(TextureID id, int x, int y, int mip, const uint8_t* data, int size,
            int rowPitch) override
        {
            // The size is a signed int. A negative one is hashed as zero bytes, because converting
            // it to size_t would give a huge length; the logged size still shows the negative
            // value.
            Record("UploadSparseTextureTile(" + std::to_string(id) + "," + std::to_string(x) + "," + std::to_string(y) +
                "," + std::to_string(mip) + "," + std::to_string(size) + "," + std::to_string(rowPitch) + ") " +
                std::to_string(data != nullptr) + " " +
                ClientTestHex(ClientTestChecksum(data, data != nullptr && size > 0 ? size_t(size) : 0)));
        }
        // Names show as their text, or "null".
        static std::string Named(const char* name) { return name != nullptr ? "'" + std::string(name) + "'" : "null"; }
        void SetTextureName(TextureID id, const char* name) override
        {
            Record("SetTextureName(" + std::to_string(id) + ") " + Named(name));
        }
        void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override
        {
            Record("SetRenderSurfaceName " + Described(surface) + " " + Named(name));
        }
        void SetBufferName(GfxBuffer* buffer, const char* name) override
        {
            Record("SetBufferName " + ClientTestPtr(buffer) + " " + Named(name));
        }
        void SetGpuProgramName(GpuProgram* program, const char* name) override
        {
            Record("SetGpuProgramName " + ClientTestPtr(program) + " " + Named(name));
        }
        void SetRandomWriteTargetTexture(int index, TextureID id) override
        {
            Record("SetRandomWriteTargetTexture(" + std::to_string(index) + "," + std::to_string(id) + ")");
        }
        void SetRandomWriteTargetBuffer(int index, uint32_t id) override
        {
            Record("SetRandomWriteTargetBuffer(" + std::to_string(index) + "," + std::to_string(id) + ")");
        }
        void ClearRandomWriteTargets() override { Record("ClearRandomWriteTargets"); }
        // Real constant buffers count up from 0x900; the calls show the real handles.
        void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* out) override
        {
            std::string call = "CreateComputeConstantBuffers";
            for (int i = 0; i < count; ++i)
            {
                // 0x900 is 2304, so a first call with sizes 16 and 64 logs " 16:2304 64:2305". The
                // counter lasts as long as the device and destroying buffers does not turn it
                // back, so a handle is never given out twice and a stale one stands out in the
                // log.
                out[i] = 0x900 + m_NextConstantBuffer++;
                call += " " + std::to_string(sizes[i]) + ":" + std::to_string(out[i]);
            }
            Record(call);
        }
        // Logs the handles and leaves the caller's array as it was.
        void DestroyComputeConstantBuffers(int count, ConstantBufferHandle* buffers) override
        {
            std::string call = "DestroyComputeConstantBuffers";
            for (int i = 0; i < count; ++i)
                call += " " + std::to_string(buffers[i]);
            Record(call);
        }
        // Each entry reads as buffer, offset, size and bind index: "2304@0+64:1" is buffer 2304
        // with 64 bytes from offset 0 at index 1. A negative index means unbound and prints "-"
        // for the buffer. All entries share the one data block, which is hashed as a whole at the
        // end of the line.
        void SetComputeConstantBuffers(int count, const ConstantBufferHandle* buffers, int flags, size_t dataSize,
            const void* data, const int32_t* offsets, const int32_t* sizes, const int32_t* bindIndices) override
        {
            std::string call = "SetComputeConstantBuffers(" + std::to_string(flags) + ")";
            for (int i = 0; i < count; ++i)
            {
                // An unbound entry carries the client's value, which differs from run to run.
                call += " " + (bindIndices[i] >= 0 ? std::to_string(buffers[i]) : std::string("-")) + "@" +
                    std::to_string(offsets[i]) + "+" + std::to_string(sizes[i]) + ":" + std::to_string(bindIndices[i]);
            }
            Record(call + " " + std::to_string(dataSize) + " " + ClientTestHex(ClientTestChecksum(data, dataSize)));
        }
        void DrawProceduralIndirect(int topology, uint32_t bufferID, uint32_t offset) override
        {
            Record("DrawProceduralIndirect(" + std::to_string(topology) + "," + std::to_string(bufferID) + "," +
                std::to_string(offset) + ")");
        }
        void CopyTexture(TextureID a, TextureID b) override
        {
            Record("CopyTexture(" + std::to_string(a) + "," + std::to_string(b) + ")");
        }
        void CopyTextureElement(TextureID a, int b, int c, TextureID d, int e, int f) override
        {
            Record("CopyTextureElement(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," +
                std::to_string(d) + "," + std::to_string(e) + "," + std::to_string(f) + ")");
        }
        void CopyTextureRegion(TextureID a, int b, int c, int d, int e, int f, int g, TextureID h, int i, int j, int k,
            int l) override
        {
            std::string call = "CopyTextureRegion";
            // The texture IDs are cast to int because a loop over a braced list needs all its
            // values to be of one type.
            for (int v : {int(a), b, c, d, e, f, g, int(h), i, j, k, l})
                call += " " + std::to_string(v);
            Record(call);
        }
        void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override
        {
            RecordingGfxDevice::Clear(flags, color, depth, stencil);
            // Kept as bytes for SubmitAsyncReadback. The conversion cuts off the fraction: 0.5
            // becomes 127.5 and then 127, while 1.0 gives 255. Components must lie between 0 and
            // 1, since converting a float that does not fit a uint8_t is undefined.
            m_ClearColor = {static_cast<uint8_t>(color.r * 255.0f), static_cast<uint8_t>(color.g * 255.0f),
                static_cast<uint8_t>(color.b * 255.0f), static_cast<uint8_t>(color.a * 255.0f)};
        }
        void PresentFrame() override
        {
            // The wait comes before the base call and both counters, so while a frame is held
            // neither presentsDone nor any readback moves on. A test can use this to keep the
            // render thread inside a frame while the client goes ahead.
            if (holdPresent != nullptr)
                holdPresent->WaitForSignal();
            RecordingGfxDevice::PresentFrame();
            ++m_FramesDone;
            presentsDone.fetch_add(1);
        }
        // Belongs to the test, and null means no waiting. Each present takes one signal while this
        // is set, so three presents need three signals; a missing one leaves the presenting thread
        // blocked. It is a plain pointer, so set it while no present can be running.
        Semaphore* holdPresent = nullptr;
        uint64_t m_NextConstantBuffer = 0;
        // The same count as m_FramesDone, but atomic, so that a test can watch it from its own
        // thread while the render thread presents. It goes up only after the base's PresentFrame
        // has returned.
        std::atomic<int> presentsDone{0};
        // Readback of the cleared colour into the 4 bytes the request's first word points at, done
        // once the frame it was asked in has been presented.
        struct PendingReadback : GfxAsyncReadbackData
        {
            // The requester's memory, not owned here. It has to stay valid until the status is
            // done, because the bytes are written in a later update and not at submission.
            uint8_t* destination = nullptr;
            std::array<uint8_t, 4> color{};
            // The number of frames finished at submission; the readback completes once
            // m_FramesDone is greater.
            int frame = 0;
        };
        GfxAsyncReadbackData* CreateAsyncReadbackData() override
        {
            Record("CreateAsyncReadbackData");
            return LUDEX_NEW(PendingReadback, kMemGfxDevice)();
        }
        void DeleteAsyncReadbackData(GfxAsyncReadbackData*& data) override
        {
            Record("DeleteAsyncReadbackData");
            // The cast back to PendingReadback makes the delete work on the type that was created.
            // It holds because CreateAsyncReadbackData makes no other kind, and the memory label
            // must match the one used there.
            LUDEX_DELETE(static_cast<PendingReadback*>(data), kMemGfxDevice);
            data = nullptr;
        }
        void SubmitAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackDesc& request) override
        {
            PendingReadback* pending = static_cast<PendingReadback*>(data);
            // Takes the first pointer-sized bytes of the request as the destination address, so a
            // test has to place that pointer at the very start of the request. The copy is made
            // through memcpy because the request's type does not declare such a member to this
            // code.
            std::memcpy(&pending->destination, &request, sizeof(pending->destination));
            // The colour is fixed now, so a Clear between submission and completion does not
            // change what the reader receives.
            pending->color = m_ClearColor;
            pending->frame = m_FramesDone;
            pending->status = GfxAsyncReadbackData::kStatusInFlight;
            Record("SubmitAsyncReadback " + std::to_string(pending->frame));
        }
        // Completion depends on presented frames alone; wait changes only the logged text. A
        // request submitted at frame count 3 stays in flight while the count is 3, even for a
        // waiting update, and is filled in by the first update after the next present makes it 4.
        // Once done, further updates log their line and write nothing.
        void UpdateAsyncReadback(GfxAsyncReadbackData* data, bool wait) override
        {
            PendingReadback* pending = static_cast<PendingReadback*>(data);
            Record(wait ? "UpdateAsyncReadback wait" : "UpdateAsyncReadback poll");
            if (pending->status == GfxAsyncReadbackData::kStatusInFlight && m_FramesDone > pending->frame)
            {
                // The bytes go out before the status changes, so a finished status means that the
                // destination has been filled.
                std::memcpy(pending->destination, pending->color.data(), 4);
                pending->status = GfxAsyncReadbackData::kStatusDone;
            }
        }

        // Atomic because a test may set it on its own thread while the render thread asks
        // IsValidState.
        std::atomic<bool> invalid{false};

    private:
        // The block of the write in progress, set by BeginBufferWrite and read by EndBufferWrite.
        // It is not cleared afterwards, so it means something only between the two.
        uint8_t* m_Open = nullptr;
        // All zero until the first Clear, so a readback submitted before it delivers four zero
        // bytes.
        std::array<uint8_t, 4> m_ClearColor{};
        // Plain because only the device's own calls use it: PresentFrame raises it and the
        // readback methods compare against it. Tests on other threads have presentsDone.
        int m_FramesDone = 0;
    };

    // Lets tests and callbacks reach the real device behind the client. It does not own the device
    // and is not reset when that is destroyed, so use it only between the fixture's Create and
    // TearDown.
    ClientOpsDevice* s_ClientOpsDevice = nullptr;

    // Installed as the factory override by SetUp, so creating a graphics device ends up here. The
    // new device goes to the caller, and s_ClientOpsDevice keeps a second pointer to the same
    // object.
    inline GfxDevice* MakeClientOpsDevice(int)
    {
        s_ClientOpsDevice = LUDEX_NEW(ClientOpsDevice, kMemGfxDevice)();
        return s_ClientOpsDevice;
    }

    // Phase 0 runs on the client, phase 1 where the real device is driven.
    std::atomic<int> s_ClientTestCallbacksOnClient{0};
    inline void ClientTestDeviceCallback(GfxDevice& device, int phase)
    {
        // In phase 0 the count goes up only if the device handed over really is a GfxDeviceClient;
        // any other device adds nothing. The fixture does not reset the counter, so a test should
        // clear it first or compare with an earlier value. Every other phase notes in the log
        // which thread it ran on.
        if (phase == 0)
            s_ClientTestCallbacksOnClient += dynamic_cast<GfxDeviceClient*>(&device) != nullptr ? 1 : 0;
        else
            s_ClientOpsDevice->Note(std::string("device callback ") +
                (IsRealGfxDeviceThreadOwner() ? "on the device's thread" : "elsewhere"));
    }

    // A plug-in's callback: notes where it ran among the device's calls.
    inline void ClientTestPluginCallback(int eventId, void* data)
    {
        const bool onRenderThread = IsRealGfxDeviceThreadOwner();
        // Reads only the first byte of the data, and shows 0 for null. Event 6 with a first byte
        // of 9 notes "plug-in 6 9", with the remark in brackets added when it ran on some other
        // thread. A payload should start with a non-zero byte to be told apart from null.
        s_ClientOpsDevice->Note("plug-in " + std::to_string(eventId) + " " +
            std::to_string(data != nullptr ? *static_cast<const uint8_t*>(data) : 0) +
            (onRenderThread ? "" : " (not the device's thread)"));
    }

    // Sets a kind and nothing else. That is enough for calls in which the device logs a program as
    // an address or as present, without any shader code behind it.
    class ClientTestGpuProgram : public GpuProgram
    {
    public:
        explicit ClientTestGpuProgram(int32_t kind) { m_Kind = kind; }
    };

    // A recorded world matrix whose values are 100, 101, ...; PatchTestWithFirst overwrites its first values.
    inline Matrix4x4f PatchTestRecordedMatrix()
    {
        Matrix4x4f recorded;
        for (int i = 0; i < 16; ++i)
            recorded.m_Data[i] = static_cast<float>(100 + i);
        return recorded;
    }

    // Gives the matrix a patched recording should end up with: {1, 2} yields 1, 2, 102, 103 and so
    // on up to 115. Values fill m_Data in memory order, the same order in which a patch overwrites
    // bytes. At most 16 may be passed, as the index is not checked.
    inline Matrix4x4f PatchTestWithFirst(std::initializer_list<float> values)
    {
        Matrix4x4f m = PatchTestRecordedMatrix();
        int i = 0;
        for (float v : values)
            m.m_Data[i++] = v;
        return m;
    }

    // Runs each test on a client over a fresh ClientOpsDevice. A test first calls Create with the
    // threading mode it wants, makes its calls on the returned device, then reads the log through
    // Calls. The threading mode and the factory are global, so both are put back after every test.
    class GfxDeviceClientConcurrent : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Saved before the test can choose its own mode, so that TearDown can restore it.
            m_Mode = GetGfxThreadingMode();
            SetRealGfxDeviceFactoryOverride(&MakeClientOpsDevice);
        }
        void TearDown() override
        {
            // The device goes first, while the mode it was created under is still set. Changing
            // the mode or the factory before this would alter global state under a live device.
            DestroyGfxDevice();
            SetRealGfxDeviceFactoryOverride(nullptr);
            SetGfxThreadingMode(m_Mode);
        }
        GfxDevice& Create(GfxThreadingMode mode)
        {
            SetGfxThreadingMode(mode);
            GfxDevice* device = CreateGfxDevice(kGfxRendererOpenGLES3x, 0);
            EXPECT_NE(nullptr, device);
            SetGfxDevice(device);
            // Drops whatever was logged while the device was being created, so a test's log starts
            // with its own first call.
            s_ClientOpsDevice->ClearCalls();
            return *device;
        }
        // The real device's calls once the render thread has run everything recorded so far.
        std::vector<std::string> Calls(GfxDevice& device)
        {
            // Taking ownership waits until the render thread has run the recorded commands.
            // Without it the log would be read while the other thread may still be adding to it.
            device.AcquireThreadOwnership();
            std::vector<std::string> calls = s_ClientOpsDevice->Calls();
            // Takes off the entry that the acquire itself leaves at the end, so the last line is
            // the test's own last call. The log must not be empty here, since pop_back on an empty
            // vector is undefined.
            calls.pop_back();
            return calls;
        }
        // Records the world matrix with one patch over its first bytes and calls the list with the sheet;
        // answers the world matrix call the call made.
        std::string PatchedWorldMatrixCall(GfxDeviceClient& client, ShaderPropertySheet& sheet,
            DisplayListPatchKind kind, const DisplayListPatch& patch, std::vector<std::string>* allCalls)
        {
            // Failures are returned as short texts that match no device call, so a comparison with
            // the expected line fails and shows at which step it stopped.
            if (!client.BeginRecording())
                return "no recording";
            // The matrix follows its command id: its first element is at byte 4.
            client.GetRecordingContext()->AddPatch(kind, patch);
            // This has to be the first command in the list for the byte offsets to hold. Element n
            // of the matrix is then at byte 4 + 4n, so a patch for element 3 goes to byte 16.
            client.SetWorldMatrix(PatchTestRecordedMatrix());
            GfxDisplayList* list = nullptr;
            // When the recording is not kept, the method returns before the list is touched, as it
            // may still be null.
            if (!client.EndRecording(&list, &sheet))
                return "not kept";
            list->Call(&sheet);
            // Gives up this method's reference before Calls has waited for the render thread. In a
            // threaded mode the queued call must therefore keep alive by itself whatever it needs
            // from the list.
            list->Release();
            const std::vector<std::string> calls = Calls(client);
            if (allCalls != nullptr)
                *allCalls = calls;
            // The matrix is the only command in the list, so its line is the last one. Tests can
            // compare it with "SetWorldMatrix " and the checksum of a PatchTestWithFirst matrix.
            // The whole log goes out through allCalls for tests that look at what came before.
            return calls.empty() ? std::string() : calls.back();
        }

    private:
        // The mode in force before the test, held from SetUp to TearDown.
        GfxThreadingMode m_Mode;
    };

    // A real declaration: the dynamic VBO reads its stream mask when it draws.
    inline VertexDeclaration* ClientTestChunkDeclaration()
    {
        // Static, so the address stays the same for the whole run and can appear in expected
        // lines. It is built on first use, shared by all callers and must not be deleted.
        static VertexDeclaration declaration{VertexChannelsInfo{}};
        return &declaration;
    }

    // The bytes depend only on the size and the seed, so a test can build the same block again as
    // its expected value.
    inline std::vector<uint8_t> ClientTestPattern(size_t size, uint32_t seed)
    {
        std::vector<uint8_t> bytes(size);
        // With seed 1 the bytes begin 0, 17, 33, 50, so neighbouring bytes differ and data shifted
        // by one place gets another checksum. The sequence repeats every 2048 bytes, so a shift by
        // a multiple of that would not show. Nearby seeds can share single bytes: seeds 0 and 1
        // both start with 0.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>((i * 131 + seed * 7) >> 3);
        return bytes;
    }
}

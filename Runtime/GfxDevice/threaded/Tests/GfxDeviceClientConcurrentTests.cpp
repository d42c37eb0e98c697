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

namespace
{
    uint64_t ClientTestChecksum(const void* data, size_t size)
    {
        uint64_t sum = 1469598103934665603ull;
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; bytes != nullptr && i < size; ++i)
            sum = (sum ^ bytes[i]) * 1099511628211ull;
        return sum;
    }

    std::string ClientTestHex(uint64_t value)
    {
        return std::to_string(value);
    }

    std::string ClientTestPtr(const void* value)
    {
        return std::to_string(reinterpret_cast<uintptr_t>(value));
    }

    // The recording device, recording what its base does not, with checksums of every data
    // argument so that a corrupted or misplaced byte shows in the call log.
    class ClientOpsDevice : public RecordingGfxDevice
    {
    public:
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
            GfxDevice::SetWorldMatrix(m);
            Record("SetWorldMatrix " + ClientTestHex(ClientTestChecksum(&m, sizeof(m))));
        }
        void SetStereoMatrix(StereoscopicEye eye, int kind, const Matrix4x4f& m) override
        {
            Record("SetStereoMatrix(" + std::to_string(eye) + "," + std::to_string(kind) + ") " +
                ClientTestHex(ClientTestChecksum(&m, sizeof(m))));
        }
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
            Record("SetShaderPropertiesCopied(" + std::to_string(sheet.GetPropertyCount()) + "," +
                (sheet.GetPropertyCount() ? std::to_string(sheet.GetFloatAt(0)) : "") + ")");
        }
        void SetShaderPropertiesShared(const ShaderPropertySheet& sheet) override
        {
            Record("SetShaderPropertiesShared(" + std::to_string(sheet.GetPropertyCount()) + "," +
                ClientTestPtr(&sheet) + ")");
        }
        void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
            const uint8_t* const* data) override
        {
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
        void BindConstantBuffers(const ConstantBufferHandle* buffers, const uint64_t* entries, int count,
            uint32_t flags) override
        {
            Record("BindConstantBuffers(" + std::to_string(count) + "," + std::to_string(flags) + ") " +
                ClientTestHex(ClientTestChecksum(buffers, 8 * count)) + " " +
                ClientTestHex(ClientTestChecksum(entries, 8 * count)));
        }
        void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
        {
            m_Open = static_cast<uint8_t*>(RecordingGfxDevice::BeginBufferWrite(buffer, offset, size));
            return m_Open;
        }
        void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override
        {
            RecordingGfxDevice::EndBufferWrite(buffer, bytesWritten);
            Record("written " + ClientTestHex(ClientTestChecksum(m_Open, bytesWritten)));
        }
        void UpdateBufferReallocate(GfxBuffer* buffer, const void* data, uint32_t flags) override
        {
            RecordingGfxDevice::UpdateBufferReallocate(buffer, data, flags);
            Record("reallocated " + ClientTestHex(ClientTestChecksum(data, data ? buffer->GetSize() : 0)));
        }
        // Buffers show as their sizes: their addresses differ from run to run.
        static std::string Sizes(GfxBuffer* const* buffers, int count)
        {
            std::string sizes;
            for (int i = 0; i < count; ++i)
                sizes += std::to_string(buffers[i]->GetSize()) + ";";
            return sizes;
        }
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
        void DrawBuffersIndirect(GfxBuffer* indexBuffer, int topology, GfxBuffer* const* vertexBuffers,
            const uint32_t* strides, int streamCount, GfxBuffer* args, uint32_t argsOffset, VertexDeclaration*) override
        {
            Record("DrawBuffersIndirect(" + std::to_string(indexBuffer != nullptr) + "," + std::to_string(topology) +
                "," + std::to_string(streamCount) + "," + std::to_string(argsOffset) + ") " +
                Sizes(vertexBuffers, streamCount) + " " +
                ClientTestHex(ClientTestChecksum(strides, strides ? 4 * streamCount : 0)) + " " +
                std::to_string(args != nullptr));
        }
        void BeginDynamicBatching(int a, int b, uint32_t stride, const VertexChannelsInfo& layout, uint64_t maxVertices,
            uint64_t maxIndices, int topology) override
        {
            Record("BeginDynamicBatching(" + std::to_string(a) + "," + std::to_string(b) + "," +
                std::to_string(stride) + "," + std::to_string(maxVertices) + "," + std::to_string(maxIndices) + "," +
                std::to_string(topology) + ") " + ClientTestHex(ClientTestChecksum(&layout, sizeof(layout))));
        }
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
        void SyncAsyncJob(int32_t& handle) override
        {
            Record("SyncAsyncJob(" + std::to_string(handle) + ")");
            handle = -1;
        }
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
        void UploadTexture2DArray(TextureID id, const uint8_t* data, size_t elementSize, int width, int height,
            int elementCount, int format, int mipCount, uint32_t flags) override
        {
            Record("UploadTexture2DArray(" + std::to_string(id) + "," + std::to_string(elementSize) + "," +
                std::to_string(width) + "," + std::to_string(height) + "," + std::to_string(elementCount) + "," +
                std::to_string(format) + "," + std::to_string(mipCount) + "," + std::to_string(flags) + ") " +
                ClientTestHex(ClientTestChecksum(data, elementSize * elementCount)));
        }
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
            return std::to_string(surface->textureID) + ":" + std::to_string(surface->width) + "x" +
                std::to_string(surface->height) + (surface->isBackBuffer ? "b" : "") +
                (surface->resolveSurface != nullptr ? "+" + Described(surface->resolveSurface) : "");
        }
        void SetRenderTargets(const GfxRenderTargetSetup& setup) override
        {
            RecordingGfxDevice::SetRenderTargets(setup);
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
            RecordingGfxDevice::DestroyRenderSurfaceResource(surface);
            Record("destroyed " + Described(surface));
        }
        void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override
        {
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
        void UploadTextureStreamingData(int count, const StreamingTextureUploadRequest& request) override
        {
            Record("UploadTextureStreamingData(" + std::to_string(count) + ") " + ClientTestPtr(request.uploads));
        }
        bool IsValidState() override { return !invalid.load(); }
        void Note(std::string call) { Record(std::move(call)); }
        bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int, int) override
        {
            Record("ReadbackImage(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) + "," +
                std::to_string(height) + ")");
            image.image[0] = 0x42;
            return true;
        }
        ComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size, const char* name) override
        {
            Record("CreateComputeProgram(" + std::string(name != nullptr ? name : "null") + ") " +
                ClientTestHex(ClientTestChecksum(code, size)));
            return reinterpret_cast<ComputeProgram*>(uintptr_t(0x1000 + size));
        }
        void DestroyComputeProgram(ComputeProgram*& program) override
        {
            Record("DestroyComputeProgram " + ClientTestPtr(program));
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
            callback(eventId, data);
        }
        void InsertCustomMarker(GfxPluginEventCallback callback, void* data) override
        {
            Record("InsertCustomMarker " + ClientTestHex(ClientTestChecksum(data, 32)));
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
            return SparseTextureInfo{width / 8, height / 4};
        }
        void UploadSparseTextureTile(TextureID id, int x, int y, int mip, const uint8_t* data, int size,
            int rowPitch) override
        {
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
                out[i] = 0x900 + m_NextConstantBuffer++;
                call += " " + std::to_string(sizes[i]) + ":" + std::to_string(out[i]);
            }
            Record(call);
        }
        void DestroyComputeConstantBuffers(int count, ConstantBufferHandle* buffers) override
        {
            std::string call = "DestroyComputeConstantBuffers";
            for (int i = 0; i < count; ++i)
                call += " " + std::to_string(buffers[i]);
            Record(call);
        }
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
            for (int v : {int(a), b, c, d, e, f, g, int(h), i, j, k, l})
                call += " " + std::to_string(v);
            Record(call);
        }
        void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override
        {
            RecordingGfxDevice::Clear(flags, color, depth, stencil);
            m_ClearColor = {static_cast<uint8_t>(color.r * 255.0f), static_cast<uint8_t>(color.g * 255.0f),
                static_cast<uint8_t>(color.b * 255.0f), static_cast<uint8_t>(color.a * 255.0f)};
        }
        void PresentFrame() override
        {
            if (holdPresent != nullptr)
                holdPresent->WaitForSignal();
            RecordingGfxDevice::PresentFrame();
            ++m_FramesDone;
            presentsDone.fetch_add(1);
        }
        Semaphore* holdPresent = nullptr;
        uint64_t m_NextConstantBuffer = 0;
        std::atomic<int> presentsDone{0};
        // Readback of the cleared colour into the 4 bytes the request's first word points at, done
        // once the frame it was asked in has been presented.
        struct PendingReadback : GfxAsyncReadbackData
        {
            uint8_t* destination = nullptr;
            std::array<uint8_t, 4> color{};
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
            LUDEX_DELETE(static_cast<PendingReadback*>(data), kMemGfxDevice);
            data = nullptr;
        }
        void SubmitAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackDesc& request) override
        {
            PendingReadback* pending = static_cast<PendingReadback*>(data);
            std::memcpy(&pending->destination, &request, sizeof(pending->destination));
            pending->color = m_ClearColor;
            pending->frame = m_FramesDone;
            pending->status = GfxAsyncReadbackData::kStatusInFlight;
            Record("SubmitAsyncReadback " + std::to_string(pending->frame));
        }
        void UpdateAsyncReadback(GfxAsyncReadbackData* data, bool wait) override
        {
            PendingReadback* pending = static_cast<PendingReadback*>(data);
            Record(wait ? "UpdateAsyncReadback wait" : "UpdateAsyncReadback poll");
            if (pending->status == GfxAsyncReadbackData::kStatusInFlight && m_FramesDone > pending->frame)
            {
                std::memcpy(pending->destination, pending->color.data(), 4);
                pending->status = GfxAsyncReadbackData::kStatusDone;
            }
        }

        std::atomic<bool> invalid{false};

    private:
        uint8_t* m_Open = nullptr;
        std::array<uint8_t, 4> m_ClearColor{};
        int m_FramesDone = 0;
    };

    ClientOpsDevice* s_ClientOpsDevice = nullptr;

    GfxDevice* MakeClientOpsDevice(int)
    {
        s_ClientOpsDevice = LUDEX_NEW(ClientOpsDevice, kMemGfxDevice)();
        return s_ClientOpsDevice;
    }

    // Phase 0 runs on the client, phase 1 where the real device is driven.
    std::atomic<int> s_ClientTestCallbacksOnClient{0};
    void ClientTestDeviceCallback(GfxDevice& device, int phase)
    {
        if (phase == 0)
            s_ClientTestCallbacksOnClient += dynamic_cast<GfxDeviceClient*>(&device) != nullptr ? 1 : 0;
        else
            s_ClientOpsDevice->Note(std::string("device callback ") +
                (IsRealGfxDeviceThreadOwner() ? "on the device's thread" : "elsewhere"));
    }

    // A plug-in's callback: notes where it ran among the device's calls.
    void ClientTestPluginCallback(int eventId, void* data)
    {
        const bool onRenderThread = IsRealGfxDeviceThreadOwner();
        s_ClientOpsDevice->Note("plug-in " + std::to_string(eventId) + " " +
            std::to_string(data != nullptr ? *static_cast<const uint8_t*>(data) : 0) +
            (onRenderThread ? "" : " (not the device's thread)"));
    }

    class ClientTestGpuProgram : public GpuProgram
    {
    public:
        explicit ClientTestGpuProgram(int32_t kind) { m_Kind = kind; }
    };

    // A recorded world matrix whose values are 100, 101, ...; PatchTestWithFirst overwrites its first values.
    Matrix4x4f PatchTestRecordedMatrix()
    {
        Matrix4x4f recorded;
        for (int i = 0; i < 16; ++i)
            recorded.m_Data[i] = static_cast<float>(100 + i);
        return recorded;
    }

    Matrix4x4f PatchTestWithFirst(std::initializer_list<float> values)
    {
        Matrix4x4f m = PatchTestRecordedMatrix();
        int i = 0;
        for (float v : values)
            m.m_Data[i++] = v;
        return m;
    }

    class GfxDeviceClientConcurrent : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Mode = GetGfxThreadingMode();
            SetRealGfxDeviceFactoryOverride(&MakeClientOpsDevice);
        }
        void TearDown() override
        {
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
            s_ClientOpsDevice->ClearCalls();
            return *device;
        }
        // The real device's calls once the render thread has run everything recorded so far.
        std::vector<std::string> Calls(GfxDevice& device)
        {
            device.AcquireThreadOwnership();
            std::vector<std::string> calls = s_ClientOpsDevice->Calls();
            calls.pop_back();
            return calls;
        }
        // Records the world matrix with one patch over its first bytes and calls the list with the sheet;
        // answers the world matrix call the call made.
        std::string PatchedWorldMatrixCall(GfxDeviceClient& client, ShaderPropertySheet& sheet,
            DisplayListPatchKind kind, const DisplayListPatch& patch, std::vector<std::string>* allCalls)
        {
            if (!client.BeginRecording())
                return "no recording";
            // The matrix follows its command id: its first element is at byte 4.
            client.GetRecordingContext()->AddPatch(kind, patch);
            client.SetWorldMatrix(PatchTestRecordedMatrix());
            GfxDisplayList* list = nullptr;
            if (!client.EndRecording(&list, &sheet))
                return "not kept";
            list->Call(&sheet);
            list->Release();
            const std::vector<std::string> calls = Calls(client);
            if (allCalls != nullptr)
                *allCalls = calls;
            return calls.empty() ? std::string() : calls.back();
        }

    private:
        GfxThreadingMode m_Mode;
    };

    // A real declaration: the dynamic VBO reads its stream mask when it draws.
    VertexDeclaration* ClientTestChunkDeclaration()
    {
        static VertexDeclaration declaration{VertexChannelsInfo{}};
        return &declaration;
    }

    std::vector<uint8_t> ClientTestPattern(size_t size, uint32_t seed)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>((i * 131 + seed * 7) >> 3);
        return bytes;
    }

    // Every operation of the client, once each, as the table of the differential test.
    struct ClientOp
    {
        const char* name;
        std::function<void(GfxDevice&)> run;
    };

    std::vector<ClientOp> ClientOps()
    {
        static std::vector<uint8_t> pixels = ClientTestPattern(70000, 1);
        static ClientTestGpuProgram vertexProgram(1), glesProgram(kGpuProgramKindGLES);
        static GpuProgramParameters parameters;
        static ShaderPropertySheet sheet;
        static const DrawBuffersRange ranges[2] = {{0, 0, 6, 0, 0, 4, 1, 0}, {1, 12, 3, 4, 4, 3, 2, 0}};
        sheet.SetFloat(7, 2.5f);
        if (parameters.GetValuesSize() == 0)
        {
            parameters.AddValueParam("_ClientTestColor", 0, 0, kGpuValueFloat, 4, -1, -1, nullptr);
            parameters.ComputeValuesSize();
        }
        Matrix4x4f matrix;
        for (int i = 0; i < 16; ++i)
            matrix.m_Data[i] = static_cast<float>(i * 3 + 1);
        return {
            {"states",
                [](GfxDevice& d) {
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
                    void* write = d.BeginBufferWrite(buffer, 100, 3000);
                    std::memcpy(write, pixels.data() + 3, 3000);
                    d.EndBufferWrite(buffer, 3000);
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
                    uint8_t read[6] = {};
                    d.GetComputeBufferData(buffer, read, sizeof(read), 2);
                    EXPECT_EQ(0x5A, read[5]);
                    d.DestroyComputeProgram(program);
                    EXPECT_EQ(nullptr, program);
                    d.DestroyComputeProgram(unnamed);
                    d.DestroyComputeProgram(unnamed);
                }},
            {"compute resources",
                [](GfxDevice& d) {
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
                    const int32_t offsets[3] = {0, 64, 320};
                    const int32_t used[3] = {64, 256, 16};
                    const int32_t bindIndices[3] = {0, -1, 2};
                    d.SetComputeConstantBuffers(3, buffers, 1, data.size(), data.data(), offsets, used, bindIndices);
                    d.SetComputeConstantBuffers(0, buffers, 1, data.size(), data.data(), offsets, used, bindIndices);
                    d.SetComputeConstantBuffers(1, buffers, 2, 0, nullptr, offsets, used, bindIndices);
                    // A null entry is passed on as null; the caller's entries are cleared.
                    ConstantBufferHandle second[1] = {buffers[1]};
                    buffers[1] = 0;
                    d.DestroyComputeConstantBuffers(3, buffers);
                    EXPECT_EQ(0u, buffers[0] | buffers[1] | buffers[2]);
                    d.DestroyComputeConstantBuffers(1, second);
                    EXPECT_EQ(0u, second[0]);
                    LogCapture log;
                    d.CreateComputeConstantBuffers(17, sizes, buffers);
                    EXPECT_TRUE(log.Contains(
                        "CreateComputeConstantBuffers: 17 compute constant buffers asked for, at most 16"));
                }},
            {"random-write targets and procedural draws",
                [](GfxDevice& d) {
                    GraphicsCaps& caps = GetGraphicsCaps();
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
                ++positions[m];  // the marker
                while (positions[m] < logs[m].size() && logs[m][positions[m]].rfind("SetViewport(", 0) != 0)
                    part[m].push_back(logs[m][positions[m]++]);
            }
            EXPECT_EQ(part[0], part[1]) << ops[i].name;
            EXPECT_FALSE(part[0].empty()) << ops[i].name;
        }
    }

    // A geometry job's items take their places in the two chunks; vertex item i is filled with i + 1.
    void ClientTestGeometryJobBody(void* userData, unsigned index)
    {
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
        CreateJobQueue("Job", "Worker", 2);
        CreateBatchedJobs();
        GfxDevice& device = Create(kGfxThreadingModeThreaded);
        GfxBufferDesc desc;
        desc.size = 4096;
        GfxBuffer* vertices = device.CreateBuffer(desc);
        desc.size = 1024;
        GfxBuffer* indices = device.CreateBuffer(desc);
        GeometryJobItem items[2] = {{nullptr, nullptr, 10, 6, 24, 2}, {nullptr, nullptr, 5, 3, 24, 2}};
        AsyncGeometryJob job;
        job.handle = GetGeometryJobSlots().AllocateHandle();
        job.body = &ClientTestGeometryJobBody;
        job.cleanup = &ClientTestGeometryJobCleanup;
        job.items = items;
        job.itemCount = 2;
        job.vertexChunk = DynamicGeometryChunk{vertices, 240, 15 * 24};
        job.indexChunk = DynamicGeometryChunk{indices, 64, 9 * 2};
        device.ScheduleAsyncJob(job);
        DrawBuffersRange range = {};
        range.indexCount = 9;
        range.vertexCount = 15;
        device.DrawDynamicGeometry(job.vertexChunk, 24, job.indexChunk, VertexChannelsInfo{}, job.handle, &range, 1, 0);
        const std::vector<std::string> calls = Calls(device);

        std::vector<uint8_t> vertexBytes(240, 1);
        vertexBytes.insert(vertexBytes.end(), 120, 2);
        std::vector<uint8_t> indexBytes(12, 0x10);
        indexBytes.insert(indexBytes.end(), 6, 0x11);
        DrawBuffersRange moved = range;
        moved.firstIndexByte = 64;
        moved.baseVertex = 10;
        const uint32_t stride = 24;
        const std::string draw = "DrawBuffers(1,1,1,1) 4096; " + ClientTestHex(ClientTestChecksum(&stride, 4)) + " " +
            ClientTestHex(ClientTestChecksum(&moved, sizeof(moved))) + " ";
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
        void* whole = device.BeginBufferWrite(buffer, 0, 0);
        ASSERT_NE(nullptr, whole);
        std::memcpy(whole, bytes.data(), bytes.size());
        device.EndBufferWrite(buffer, bytes.size());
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

    TEST_F(GfxDeviceClientConcurrent, UploadsAroundHalfTheRingArriveWhole)
    {
        GfxDevice& device = Create(kGfxThreadingModeThreaded);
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
        device.SetShaderPropertiesCopied(ShaderPropertySheet());
        device.SetInvertProjectionMatrix(device.GetInvertProjectionMatrix());
        device.SetStereoActiveEye(device.GetStereoActiveEye());
        int32_t job = -1;
        device.SyncAsyncJob(job);
        DynamicVBO& vbo = device.GetDynamicVBO();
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
        Calls(device);
        const uint32_t before = stream.GetPublishedWritePosition();
        device.SetTextureParams(3, GfxTextureParams{});
        EXPECT_NE(before, stream.GetPublishedWritePosition());
    }

    int s_SharedSheetsDestroyed = 0;

    // A heap sheet shared by reference: the last release destroys it.
    ShaderPropertySheet* NewSharedTestSheet(float value)
    {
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
        empty->Release();
        listed->Release();
        EXPECT_EQ(3, s_SharedSheetsDestroyed);
    }

    TEST_F(GfxDeviceClientConcurrent, AnInvalidDeviceConsumesAndDropsChunks)
    {
        GfxDevice& device = Create(kGfxThreadingModeThreaded);
        VertexDeclaration* decl = ClientTestChunkDeclaration();
        DynamicVBO& vbo = device.GetDynamicVBO();
        const std::vector<uint8_t> bytes = ClientTestPattern(20000, 9);
        void* vertices = nullptr;
        void* indices = nullptr;
        s_ClientOpsDevice->invalid = true;
        ASSERT_TRUE(vbo.GetChunk(20, 1000, 0, 0, kPrimitiveTriangles, &vertices, &indices));
        std::memcpy(vertices, bytes.data(), bytes.size());
        vbo.ReleaseChunk(1000, 0);
        vbo.DrawChunk(decl);
        device.AcquireThreadOwnership();
        EXPECT_EQ(std::vector<std::string>{"AcquireThreadOwnership"}, s_ClientOpsDevice->Calls());
        s_ClientOpsDevice->invalid = false;
        ASSERT_TRUE(vbo.GetChunk(20, 1000, 0, 0, kPrimitiveTriangles, &vertices, &indices));
        std::memcpy(vertices, bytes.data(), bytes.size());
        vbo.ReleaseChunk(1000, 0);
        vbo.DrawChunk(decl);
        const std::vector<std::string> calls = Calls(device);
        EXPECT_NE(calls.end(),
            std::find(calls.begin(), calls.end(),
                "written " + ClientTestHex(ClientTestChecksum(bytes.data(), bytes.size()))));
        EXPECT_EQ(1, std::count_if(calls.begin(), calls.end(), [](const std::string& c) {
            return c.rfind("DrawBuffers(", 0) == 0;
        }));
    }

    TEST_F(GfxDeviceClientConcurrent, RenderTargetsAreMirroredAndChecked)
    {
        GfxDevice& device = Create(kGfxThreadingModeThreaded);
        RenderSurfaceHandle color = device.CreateRenderColorSurface(910, 64, 32, 1, 1, 0, 2, 0, 0);
        RenderSurfaceHandle depth = device.CreateRenderDepthSurface(911, 64, 16, 1, 1, 2, 0, 0);
        GfxRenderTargetSetup setup{};
        setup.colors[0] = color.object;
        setup.depthSurface = depth.object;
        setup.colorCount = 1;
        {
            LogCapture log;
            device.SetRenderTargets(setup);
            EXPECT_TRUE(log.Contains("Dimensions of color surface does not match dimensions of depth surface"));
        }
        EXPECT_EQ(color.object, device.GetActiveRenderColorSurface(0).object);
        EXPECT_EQ(depth.object, device.GetActiveRenderDepthSurface().object);
        EXPECT_EQ(64, device.GetActiveRenderTargetWidth());
        EXPECT_FALSE(device.IsActiveRenderTargetBackBuffer());
        // The back buffer's depth may differ in size.
        setup.colors[0] = device.GetBackBufferColorSurface().object;
        if (setup.colors[0] != nullptr)
        {
            LogCapture log;
            device.SetRenderTargets(setup);
            EXPECT_EQ(0u, log.Count());
        }
        setup.colors[0] = nullptr;
        setup.depthSurface = nullptr;
        device.SetRenderTargets(setup);
        EXPECT_EQ(0, device.GetActiveRenderTargetWidth());
        device.DestroyRenderSurface(color);
        device.DestroyRenderSurface(depth);
        const std::vector<std::string> calls = Calls(device);
        EXPECT_EQ(2, std::count(calls.begin(), calls.end(), "DestroyRenderSurfaceResource"));
    }

    TEST_F(GfxDeviceClientConcurrent, LoadStatesFollowClearsTargetsAndDiscards)
    {
        GfxDeviceClient& device = static_cast<GfxDeviceClient&>(Create(kGfxThreadingModeThreaded));
        RenderSurfaceHandle a = device.CreateRenderColorSurface(920, 16, 16, 1, 1, 0, 2, 0, 0);
        RenderSurfaceHandle b = device.CreateRenderColorSurface(921, 16, 16, 1, 1, 0, 2, 0, 0);
        RenderSurfaceHandle d = device.CreateRenderDepthSurface(922, 16, 16, 1, 1, 2, 0, 0);
        const auto targets = [&](RenderSurfaceBase* color, RenderSurfaceBase* depth) {
            GfxRenderTargetSetup setup{};
            setup.colors[0] = color;
            setup.depthSurface = depth;
            setup.colorCount = color != nullptr ? 1 : 0;
            device.SetRenderTargets(setup);
        };
        struct Step
        {
            std::function<void()> run;
            int a, b, d;
        };
        const Step steps[] = {
            {[&] { targets(a.object, d.object); }, 0, 0, 0},
            {[&] { device.Clear(2, ColorRGBAf(0, 0, 0, 1), 1, 0); }, 0, 0, 1},
            {[&] { device.Clear(1, ColorRGBAf(0, 0, 0, 1), 1, 0); }, 1, 0, 1},
            {[&] { targets(a.object, d.object); }, 1, 0, 1},
            {[&] { targets(b.object, d.object); }, 3, 0, 1},
            {[&] { targets(a.object, nullptr); }, 3, 0, 3},
            {[&] { targets(b.object, nullptr); }, 3, 0, 3},
            {[&] { device.DiscardContents(a); }, 0, 0, 3},
            // Draws count only inside the statistics interval.
            {[&] { device.BeforeDrawCall(); }, 0, 0, 3},
            {[&] { targets(a.object, d.object); }, 0, 0, 3},
            {[&] {
                 device.BeginFrameStats();
                 device.BeforeDrawCall();
                 device.EndFrameStats();
             },
                2, 0, 2},
            {[&] { device.ForgetRenderSurfaceContents(d); }, 2, 0, 0},
            {[&] { device.Clear(2, ColorRGBAf(0, 0, 0, 1), 1, 0); }, 2, 0, 1},
            {[&] { device.ForgetActiveRenderTargetContents(); }, 0, 0, 0},
            // A dynamic-geometry chunk is a draw too.
            {[&] {
                 DynamicVBO& vbo = device.GetDynamicVBO();
                 void* vertices = nullptr;
                 void* indices = nullptr;
                 device.BeginFrameStats();
                 ASSERT_TRUE(vbo.GetChunk(12, 3, 0, 0, kPrimitiveTriangles, &vertices, &indices));
                 std::memset(vertices, 0, 36);
                 vbo.ReleaseChunk(3, 0);
                 vbo.DrawChunk(ClientTestChunkDeclaration());
                 device.EndFrameStats();
             },
                2, 0, 2},
        };
        int index = 0;
        for (const Step& step : steps)
        {
            step.run();
            EXPECT_EQ(step.a, device.GetSurfaceLoadState(a.object)) << "step " << index;
            EXPECT_EQ(step.b, device.GetSurfaceLoadState(b.object)) << "step " << index;
            EXPECT_EQ(step.d, device.GetSurfaceLoadState(d.object)) << "step " << index;
            ++index;
        }
        RenderSurfaceBase* backBuffer = device.GetBackBufferColorSurface().object;
        if (backBuffer != nullptr)
        {
            targets(backBuffer, nullptr);
            device.Clear(1, ColorRGBAf(0, 0, 0, 1), 1, 0);
            EXPECT_EQ(1, device.GetSurfaceLoadState(backBuffer));
            device.PresentFrame();
            EXPECT_EQ(0, device.GetSurfaceLoadState(backBuffer));
        }
        targets(nullptr, nullptr);
        device.DestroyRenderSurface(a);
        device.DestroyRenderSurface(b);
        device.DestroyRenderSurface(d);
    }

    TEST_F(GfxDeviceClientConcurrent, PluginCallbacksRunOnTheRenderThreadInCommandOrder)
    {
        GfxDevice& device = Create(kGfxThreadingModeThreaded);
        uint8_t first = 11, second = 22;
        device.ResetStereoTarget(6);
        device.InsertCustomMarkerCallback(&ClientTestPluginCallback, 1, &first, 0);
        device.ResetStereoTarget(9);
        device.InsertCustomMarkerCallback(&ClientTestPluginCallback, 2, &second, 1);
        second = 0;  // the recorded copy was taken at the call; the real device gets its address, no size
        const std::vector<std::string> expected = {"ResetStereoTarget(6)", "InsertCustomMarkerCallback(1)",
            "plug-in 1 11", "ResetStereoTarget(9)", "InsertCustomMarkerCallback(2)", "plug-in 2 22"};
        EXPECT_EQ(expected, Calls(device));
    }

    TEST_F(GfxDeviceClientConcurrent, AtMostOnePresentIsWaitedFor)
    {
        GfxDevice& device = Create(kGfxThreadingModeThreaded);
        // The first frame waits for nothing; two presents without a frame between them are waited
        // for once.
        device.BeginFrame();
        device.EndFrame();
        device.PresentFrame();
        device.PresentFrame();
        device.BeginFrame();
        EXPECT_GE(s_ClientOpsDevice->presentsDone.load(), 1);
        device.EndFrame();
        // A stale signal of the second present would let this frame begin before its present ran.
        Semaphore hold;
        device.AcquireThreadOwnership();
        // The render thread is idle now; it reads the hold after the next publish.
        s_ClientOpsDevice->holdPresent = &hold;
        const int before = s_ClientOpsDevice->presentsDone.load();
        EXPECT_EQ(2, before);
        device.PresentFrame();
        std::thread release([&hold]() {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            hold.Signal();
        });
        device.BeginFrame();
        EXPECT_EQ(before + 1, s_ClientOpsDevice->presentsDone.load());
        release.join();
        device.EndFrame();
        device.AcquireThreadOwnership();
        s_ClientOpsDevice->holdPresent = nullptr;
    }

    // Deletes a buffer through the device when it goes, as a render loop does with the canvas
    // geometry its cull results hold; notes the thread it went on.
    class ClientTestSharedObject : public ThreadSharedObject
    {
    public:
        ClientTestSharedObject(GfxBuffer* buffer, std::thread::id* destroyedOn)
            : ThreadSharedObject(kMemGfxDevice), m_Buffer(buffer), m_DestroyedOn(destroyedOn)
        {
        }

    protected:
        ~ClientTestSharedObject() override
        {
            *m_DestroyedOn = std::this_thread::get_id();
            GetGfxDevice().DeleteBuffer(m_Buffer);
        }

    private:
        GfxBuffer* m_Buffer;
        std::thread::id* m_DestroyedOn;
    };

    TEST_F(GfxDeviceClientConcurrent, SharedObjectsTheRenderThreadReleasesGoOnTheRecordingThread)
    {
        GfxDevice& device = Create(kGfxThreadingModeThreaded);
        GfxBufferDesc desc;
        desc.size = 64;
        std::thread::id destroyedOn;
        device.ReleaseSharedObject(
            LUDEX_NEW(ClientTestSharedObject, kMemGfxDevice)(device.CreateBuffer(desc), &destroyedOn));
        device.AcquireThreadOwnership();
        EXPECT_EQ(std::thread::id(), destroyedOn) << "destroyed by the render thread";
        // The next frame takes it back; the deletion its destructor records reaches the real device.
        device.BeginFrame();
        EXPECT_EQ(std::this_thread::get_id(), destroyedOn);
        device.EndFrame();
        const std::vector<std::string> calls = Calls(device);
        EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "DeleteBuffer"));

        // One still handed back when the device goes is destroyed then, on this thread.
        std::thread::id lastDestroyedOn;
        device.ReleaseSharedObject(
            LUDEX_NEW(ClientTestSharedObject, kMemGfxDevice)(device.CreateBuffer(desc), &lastDestroyedOn));
        device.AcquireThreadOwnership();
        EXPECT_EQ(std::thread::id(), lastDestroyedOn) << "destroyed by the render thread";
        DestroyGfxDevice();
        EXPECT_EQ(std::this_thread::get_id(), lastDestroyedOn);
    }

    TEST_F(GfxDeviceClientConcurrent, CPUFencesNeverIssuedAreRefused)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
        {
            GfxDevice& device = Create(mode);
            const bool threaded = mode == kGfxThreadingModeThreaded;
            LogCapture log;
            device.WaitOnCPUFence(0);
            EXPECT_TRUE(log.Messages().empty());
            device.WaitOnCPUFence(5);
            EXPECT_EQ(threaded ? 1u : 0u, log.Count()) << mode;
            if (threaded)
            {
                EXPECT_EQ("CPU fence is invalid or very old!", log.Messages()[0]);
            }
            const uint32_t fence = device.InsertCPUFence();
            EXPECT_EQ(threaded ? 1u : 0u, fence);
            device.WaitOnCPUFence(fence);
            EXPECT_TRUE(device.HasCPUFencePassed(fence));
            EXPECT_EQ(threaded ? 1u : 0u, log.Count());
            DestroyGfxDevice();
        }
    }

    TEST_F(GfxDeviceClientConcurrent, AsyncReadbackDeliversAFramesPixelsAfterItCompletes)
    {
        GfxDevice& device = Create(kGfxThreadingModeThreaded);
        GfxAsyncReadbackData* data = device.CreateAsyncReadbackData();
        // Nothing submitted: nothing is in flight and an update records nothing.
        device.UpdateAsyncReadback(data, true);
        EXPECT_EQ(GfxAsyncReadbackData::kStatusNotStarted, data->status);
        EXPECT_EQ(std::vector<std::string>{"CreateAsyncReadbackData"}, Calls(device));

        uint8_t pixel[4] = {};
        alignas(8) uint8_t request[56] = {};
        uint8_t* destination = pixel;
        std::memcpy(request, &destination, sizeof(destination));
        device.BeginFrame();
        device.Clear(kGfxClearColor, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1, 0);
        device.SubmitAsyncReadback(data, *reinterpret_cast<const AsyncReadbackDesc*>(request));
        EXPECT_EQ(GfxAsyncReadbackData::kStatusInFlight, data->status);
        // The frame has not completed: still in flight after the render thread looked.
        device.UpdateAsyncReadback(data, true);
        EXPECT_EQ(GfxAsyncReadbackData::kStatusInFlight, data->status);
        device.EndFrame();
        device.PresentFrame();
        device.BeginFrame();
        device.UpdateAsyncReadback(data, true);
        EXPECT_EQ(GfxAsyncReadbackData::kStatusDone, data->status);
        const uint8_t expected[4] = {51, 102, 153, 255};
        EXPECT_EQ(0, std::memcmp(expected, pixel, 4));
        // Done: later updates answer from the proxy alone.
        s_ClientOpsDevice->ClearCalls();
        device.UpdateAsyncReadback(data, false);
        device.EndFrame();
        device.DeleteAsyncReadbackData(data);
        EXPECT_EQ(nullptr, data);
        const std::vector<std::string> calls = Calls(device);
        EXPECT_EQ(std::vector<std::string>({"EndFrame", "DeleteAsyncReadbackData"}), calls);
    }

    // The client answers the matrix getters and keeps the stencil bits itself: invalidating starts
    // the matrices over, and the bits never reach the real device.
    TEST_F(GfxDeviceClientConcurrent, InvalidateStateResetsTheMatricesAndStencilBitsStayOnTheClient)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
        {
            GfxDeviceClient& client = dynamic_cast<GfxDeviceClient&>(Create(mode));
            Matrix4x4f matrix;
            for (int i = 0; i < 16; ++i)
                matrix.m_Data[i] = static_cast<float>(i + 2);
            client.SetViewMatrix(matrix);
            client.SetProjectionMatrix(matrix);
            client.SetWorldMatrix(matrix);
            client.InvalidateState();
            Matrix4x4f identity;
            identity.SetIdentity();
            const auto isIdentity = [&identity](const Matrix4x4f& m) {
                return std::equal(std::begin(identity.m_Data), std::end(identity.m_Data), std::begin(m.m_Data));
            };
            for (const Matrix4x4f* m : {&client.GetWorldMatrix(), &client.GetViewMatrix(),
                     &client.GetProjectionMatrix(), &client.GetDeviceProjectionMatrix(), &client.GetWorldViewMatrix()})
                EXPECT_TRUE(isIdentity(*m)) << mode;
            EXPECT_TRUE(isIdentity(*client.UpdateTransformParams().worldView)) << mode;

            client.SetGlobalStencilRefBits(6);
            EXPECT_EQ(6, client.GetGlobalStencilRefBits());
            EXPECT_EQ(6u, client.GetRecordedStencilRefBits());
            // A recording keeps its own copy, which a call of the list brings back.
            ASSERT_TRUE(client.BeginRecording());
            client.SetGlobalStencilRefBits(3);
            EXPECT_EQ(6u, client.GetRecordedStencilRefBits());
            GfxDisplayList* list = nullptr;
            ASSERT_TRUE(client.EndRecording(&list, nullptr));
            ASSERT_NE(nullptr, list);
            EXPECT_EQ(3u, static_cast<ThreadedDisplayList*>(list)->GetStencilRefBits());
            list->Call(nullptr);
            EXPECT_EQ(3u, client.GetRecordedStencilRefBits());
            list->Release();

            const std::vector<std::string> calls = Calls(client);
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ("InvalidateState", calls.back()) << mode;
            EXPECT_EQ(calls.end(), std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
                return call.find("Stencil") != std::string::npos;
            })) << mode;
            EXPECT_EQ(0, s_ClientOpsDevice->GetGlobalStencilRefBits()) << mode;
            DestroyGfxDevice();
        }
    }

    // Values a recorded binding did not take from the local sheet are filled from each call's sheet:
    // by their place in the sheet for the global sheet's values, by name for those found nowhere.
    TEST_F(GfxDeviceClientConcurrent, DisplayListCallsBindTheirSheetsValues)
    {
        static ClientTestGpuProgram program(1);
        GpuProgramParameters parameters;
        parameters.AddValueParam("_ListTint", 0, 0, kGpuValueFloat, 4, -1, -1, nullptr);
        parameters.AddValueParam("_ListOffset", 16, 0, kGpuValueFloat, 4, -1, -1, nullptr);
        parameters.ComputeValuesSize();
        const int32_t tint = PropertyIdFromName("_ListTint");
        const int32_t offset = PropertyIdFromName("_ListOffset");
        // The same layout in every sheet: the tint first.
        const auto sheetWith = [&](const Vector4f& tintValue, const Vector4f* offsetValue) {
            auto sheet = std::make_unique<ShaderPropertySheet>();
            sheet->SetVector(tint, tintValue);
            if (offsetValue != nullptr)
                sheet->SetVector(offset, *offsetValue);
            return sheet;
        };
        const auto contains = [](const std::vector<uint8_t>& block, const Vector4f& value) {
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(value.GetPtr());
            return std::search(block.begin(), block.end(), bytes, bytes + 16) != block.end();
        };
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
        {
            GfxDeviceClient& client = dynamic_cast<GfxDeviceClient&>(Create(mode));
            s_ClientOpsDevice->vertexValues.clear();
            const auto global = sheetWith(Vector4f(1, 2, 3, 4), nullptr);
            const Vector4f firstOffset(9, 8, 7, 6);
            const auto first = sheetWith(Vector4f(5, 6, 7, 8), &firstOffset);
            const auto second = sheetWith(Vector4f(10, 11, 12, 13), nullptr);
            GpuProgramStageBinding stages[kShaderTypeCount];
            stages[kShaderVertex].program = &program;
            stages[kShaderVertex].parameters = &parameters;
            ASSERT_TRUE(client.BeginRecording());
            client.SetShadersMainThread(stages, nullptr, global.get());
            GfxDisplayList* list = nullptr;
            ASSERT_TRUE(client.EndRecording(&list, first.get()));
            ASSERT_NE(nullptr, list);
            list->Call(second.get());
            list->Call(nullptr);
            list->Release();
            Calls(client);
            const std::vector<std::vector<uint8_t>>& blocks = s_ClientOpsDevice->vertexValues;
            ASSERT_EQ(3u, blocks.size()) << mode;
            EXPECT_TRUE(contains(blocks[0], Vector4f(5, 6, 7, 8))) << mode;
            EXPECT_TRUE(contains(blocks[0], firstOffset)) << mode;
            EXPECT_TRUE(contains(blocks[1], Vector4f(10, 11, 12, 13))) << mode;
            EXPECT_FALSE(contains(blocks[1], firstOffset)) << mode;
            // No sheet: the values go back to zeros.
            EXPECT_FALSE(contains(blocks[2], Vector4f(10, 11, 12, 13))) << mode;
            EXPECT_FALSE(contains(blocks[2], Vector4f(1, 2, 3, 4))) << mode;
            DestroyGfxDevice();
        }
    }

    TEST_F(GfxDeviceClientConcurrent, DisplayListsRunOnEveryCallAndOneShotRecordingsAreNotKept)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
        {
            GfxDeviceClient& client = dynamic_cast<GfxDeviceClient&>(Create(mode));
            ASSERT_TRUE(client.BeginRecording());
            client.ResetStereoTarget(6);
            client.SetStereoTarget(kStereoscopicEyeRight);
            // Recorded, not executed, until the recording ends.
            EXPECT_TRUE(s_ClientOpsDevice->Calls().empty());
            GfxDisplayList* list = nullptr;
            EXPECT_TRUE(client.EndRecording(&list, nullptr));
            ASSERT_NE(nullptr, list);
            EXPECT_EQ(mode == kGfxThreadingModeThreaded, client.IsSerializing());
            list->Call(nullptr);
            list->Call(nullptr);
            // The owner lets go while two calls may still be queued: they run all the same.
            list->Release();

            std::vector<std::string> expected;
            for (int i = 0; i < 3; ++i)
                expected.insert(expected.end(), {"ResetStereoTarget(6)", "SetStereoTarget(1)"});
            // Copies and uploads run once, at the end of the recording, and the list is discarded.
            const std::pair<std::function<void()>, std::vector<std::string>> oneShots[] = {
                {[&] { client.CopyTexture(1, 2); }, {"CopyTexture(1,2)"}},
                {[&] { client.SetTextureName(7, "t"); }, {"SetTextureName(7) 't'"}},
                {[&] { client.UploadTexture2D(42, 2, nullptr, 64, 4, 4, 4, 1, 0); },
                    {"UploadTexture2D(42,2,64,4,4,4,1)", "pixels 0 " + ClientTestHex(ClientTestChecksum(nullptr, 64))}},
            };
            for (const auto& oneShot : oneShots)
            {
                ASSERT_TRUE(client.BeginRecording());
                oneShot.first();
                GfxDisplayList* kept = reinterpret_cast<GfxDisplayList*>(&client);
                EXPECT_FALSE(client.EndRecording(&kept, nullptr));
                EXPECT_EQ(nullptr, kept);
                expected.insert(expected.end(), oneShot.second.begin(), oneShot.second.end());
            }
            EXPECT_EQ(expected, Calls(client)) << mode;

            // Shared data released in a recording is released where the list runs, after the commands
            // before it that may read it, and once: the list is not kept.
            SharedMeshData* mesh = reinterpret_cast<SharedMeshData*>(uintptr_t(0x5100));
            SharedTextureData* texture = reinterpret_cast<SharedTextureData*>(uintptr_t(0x5200));
            s_ClientOpsDevice->ClearCalls();
            ASSERT_TRUE(client.BeginRecording());
            client.ReleaseSharedObject(nullptr);
            client.ReleaseSharedMeshData(mesh);
            client.ReleaseSharedTextureData(texture);
            EXPECT_FALSE(s_ClientOpsDevice->Contains("ReleaseSharedTextureData " + ClientTestPtr(texture))) << mode;
            GfxDisplayList* released = nullptr;
            EXPECT_FALSE(client.EndRecording(&released, nullptr)) << mode;
            const std::vector<std::string> releases = {"ReleaseSharedObject 0",
                "ReleaseSharedMeshData " + ClientTestPtr(mesh), "ReleaseSharedTextureData " + ClientTestPtr(texture)};
            EXPECT_EQ(releases, Calls(client)) << mode;

            // Freeing compute programs and constant buffers frees the client's boxes: not replayable.
            static const uint8_t code[4] = {1, 2, 3, 4};
            ComputeProgram* program = client.CreateComputeProgram(code, sizeof(code), "k");
            const uint32_t size = 16;
            ConstantBufferHandle buffer = 0;
            client.CreateComputeConstantBuffers(1, &size, &buffer);
            ASSERT_TRUE(client.BeginRecording());
            client.DestroyComputeProgram(program);
            client.DestroyComputeConstantBuffers(1, &buffer);
            GfxDisplayList* freed = nullptr;
            EXPECT_FALSE(client.EndRecording(&freed, nullptr));
            const std::vector<std::string> calls = Calls(client);
            for (const char* name : {"DestroyComputeProgram ", "DestroyComputeConstantBuffers "})
            {
                EXPECT_EQ(1, std::count_if(calls.begin(), calls.end(), [&](const std::string& call) {
                    return call.rfind(name, 0) == 0;
                })) << name;
            }
            DestroyGfxDevice();
        }
    }

    TEST_F(GfxDeviceClientConcurrent, ARecordingThatCallsAListOrWaitsRunsOnce)
    {
        GfxDeviceClient& client = dynamic_cast<GfxDeviceClient&>(Create(kGfxThreadingModeThreaded));
        ASSERT_TRUE(client.BeginRecording());
        client.ResetStereoTarget(1);
        GfxDisplayList* inner = nullptr;
        ASSERT_TRUE(client.EndRecording(&inner, nullptr));
        ASSERT_TRUE(client.BeginRecording());
        inner->Call(nullptr);
        // Synchronous calls inside a recording are answered now instead of waiting for a list that
        // has not run.
        uint8_t pixels[4];
        client.ReadbackImageNative(0, 0, 1, 1, pixels);
        client.AcquireThreadOwnership();
        GfxDisplayList* outer = nullptr;
        EXPECT_FALSE(client.EndRecording(&outer, nullptr));
        EXPECT_EQ(nullptr, outer);
        inner->Release();
        const std::vector<std::string> expected = {"ResetStereoTarget(1)", "ReadbackImageNative(0,0,1,1)",
            "ResetStereoTarget(1)"};
        EXPECT_EQ(expected, Calls(client));
    }

    std::string WorldMatrixCall(const Matrix4x4f& m)
    {
        return "SetWorldMatrix " + ClientTestHex(ClientTestChecksum(&m, sizeof(Matrix4x4f)));
    }

    TEST_F(GfxDeviceClientConcurrent, DisplayListPatchesTakeTheSheetsValuesOrFallBack)
    {
        const int32_t kName = 77;
        Matrix4x4f sheetMatrix;
        for (int i = 0; i < 16; ++i)
            sheetMatrix.m_Data[i] = static_cast<float>(i);
        const float sheetFloats[2] = {7, 8};
        struct Case
        {
            const char* name;
            DisplayListPatchKind kind;
            int32_t sheetOffset;
            uint16_t slotSize;
            bool sheetHasValue;
            Matrix4x4f expected;
        };
        const Case cases[] = {
            {"matrix from the sheet", kDisplayListPatchMatrix, -1, 1, true, sheetMatrix},
            {"missing matrix", kDisplayListPatchMatrix, -1, 1, false, Matrix4x4f::identity},
            {"float array shorter than its slot", kDisplayListPatchFloat, -1, 4, true,
                PatchTestWithFirst({7, 8, 0, 0})},
            {"missing float", kDisplayListPatchFloat, -1, 2, false, PatchTestWithFirst({0, 0})},
            {"texture looked up by name", kDisplayListPatchTexture, -1, 1, true, PatchTestWithFirst({0, 0, 0, 0})},
        };
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
            for (const Case& c : cases)
            {
                GfxDeviceClient& client = dynamic_cast<GfxDeviceClient&>(Create(mode));
                ShaderPropertySheet sheet;
                if (c.sheetHasValue && c.kind == kDisplayListPatchMatrix)
                    sheet.SetMatrix(kName, sheetMatrix);
                if (c.sheetHasValue && c.kind == kDisplayListPatchFloat)
                    sheet.SetArray(kShaderPropFloat, kName, sheetFloats, 2);
                if (c.sheetHasValue && c.kind == kDisplayListPatchTexture)
                    sheet.SetTextureWithId(kName, 9, 2);
                std::vector<std::string> calls;
                PatchedWorldMatrixCall(client, sheet, c.kind,
                    DisplayListPatch{4, kName, c.sheetOffset, 5, 6, 0, c.slotSize}, &calls);
                const std::string call = WorldMatrixCall(c.expected);
                EXPECT_EQ(std::vector<std::string>({call, call}), calls) << c.name << " mode " << mode;
                DestroyGfxDevice();
            }
    }

    // A built-in id reads the table its tag names, whatever the kind of the patch: a float patch on a
    // vector takes the vector's components, and a copy stops at the end of the table.
    TEST_F(GfxDeviceClientConcurrent, DisplayListBuiltinPatchesReadTheTaggedTable)
    {
        Matrix4x4f builtinMatrix;
        for (int i = 0; i < 16; ++i)
            builtinMatrix.m_Data[i] = static_cast<float>(50 + i);
        const int32_t lastVector = kShaderPropertyBuiltinVectorTag | (kBuiltinVectorCount - 1);
        struct Case
        {
            const char* name;
            DisplayListPatchKind kind;
            int32_t nameID;
            uint16_t slotSize;
            Matrix4x4f expected;
        };
        const Case cases[] = {
            {"floats from a vector", kDisplayListPatchFloat, kShaderPropertyBuiltinVectorTag | 3, 4,
                PatchTestWithFirst({1, 2, 3, 4})},
            {"floats past the vector", kDisplayListPatchFloat, kShaderPropertyBuiltinVectorTag | 3, 6,
                PatchTestWithFirst({1, 2, 3, 4, 5, 6})},
            {"matrix from the matrix table", kDisplayListPatchMatrix, kShaderPropertyBuiltinMatrixTag | 2, 1,
                builtinMatrix},
            {"matrix past the vector table's end", kDisplayListPatchMatrix, lastVector, 1, Matrix4x4f::identity},
        };
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
            for (const Case& c : cases)
            {
                GfxDeviceClient& client = dynamic_cast<GfxDeviceClient&>(Create(mode));
                BuiltinShaderParamValues& builtins = client.GetBuiltinParamValues();
                builtins.SetVectorParam(3, Vector4f(1, 2, 3, 4));
                builtins.SetVectorParam(4, Vector4f(5, 6, 7, 8));
                builtins.SetVectorParam(kBuiltinVectorCount - 1, Vector4f(9, 9, 9, 9));
                builtins.SetMatrixParam(2, builtinMatrix);
                ShaderPropertySheet sheet;
                EXPECT_EQ(WorldMatrixCall(c.expected),
                    PatchedWorldMatrixCall(client, sheet, c.kind,
                        DisplayListPatch{4, c.nameID, -1, 5, 6, 0, c.slotSize}, nullptr))
                    << c.name << " mode " << mode;
                DestroyGfxDevice();
            }
    }

    // Upload callbacks run where the device's work runs: on the render thread of a threaded client,
    // in the order the updates were recorded.
    TEST_F(GfxDeviceClientConcurrent, AsyncUploadsRunOnTheRenderThread)
    {
        struct Probe
        {
            std::atomic<int> calls{0};
            std::atomic<bool> onDeviceThread{false};
            static int32_t Upload(GfxDevice* device, const AsyncUploadData* data)
            {
                Probe* probe = static_cast<Probe*>(data->userData);
                probe->onDeviceThread.store(IsRealGfxDeviceThreadOwner() && device == &GetRealGfxDevice());
                probe->calls.fetch_add(1);
                return kAsyncUploadFinished;
            }
        };
        AsyncUploadManager& manager = GetAsyncUploadManager();
        AsyncUploadSettings settings;
        for (bool sync : {false, true})
        {
            GfxDevice& device = Create(kGfxThreadingModeThreaded);
            // The first update delivers the settings; commands queued before it wait for it.
            device.AsyncResourceUpload(0.0f, settings);
            Calls(device);
            Probe probe;
            AsyncUploadCallbacks callbacks;
            callbacks.upload = &Probe::Upload;
            callbacks.userData = &probe;
            const AsyncUploadHandle handle = manager.QueueUploadCommand(nullptr, 0, 0, 0, callbacks);
            if (sync)
                device.UploadAsyncTextureData(handle, settings);
            else
                device.AsyncResourceUpload(1000.0f, settings);
            Calls(device);
            EXPECT_EQ(1, probe.calls.load()) << sync;
            EXPECT_TRUE(probe.onDeviceThread.load()) << sync;
            EXPECT_TRUE(AsyncUploadManager::IsComplete(handle)) << sync;
            DestroyGfxDevice();
        }
    }
}

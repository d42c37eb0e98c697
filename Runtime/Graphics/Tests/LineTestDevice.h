// A recording device that keeps the bytes written into its buffers and the strips drawn from them,
// for the line and trail tests; installed as the global device until DestroyGfxDevice.
#pragma once

#include <cstring>
#include <map>
#include <vector>

#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Graphics/LineRendering.h"
#include "Testing/RecordingGfxDevice.h"

class LineTestDevice : public RecordingGfxDevice
{
public:
    struct Draw
    {
        std::vector<DrawBuffersRange> ranges;
        uint32_t stride = 0;
        GfxBuffer* buffer = nullptr;
        int streamCount = 0;
        // The layout the strips were declared with.
        VertexChannelsInfo layout = {};
    };

    static LineTestDevice& Install()
    {
        LineTestDevice* device = LUDEX_NEW(LineTestDevice, kMemGfxDevice)();
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        return *device;
    }

    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        void* mapped = RecordingGfxDevice::BeginBufferWrite(buffer, offset, size);
        if (mapped)
            m_Mapped[buffer] = static_cast<uint8_t*>(mapped) - offset;
        return mapped;
    }
    void DrawDynamicGeometry(const DynamicGeometryChunk& vertexChunk, uint32_t vertexStride,
        const DynamicGeometryChunk& indexChunk, const VertexChannelsInfo& layout, int32_t jobHandle,
        const DrawBuffersRange* ranges, int rangeCount, uint32_t drawFlags) override
    {
        m_DrawLayout = layout;
        RecordingGfxDevice::DrawDynamicGeometry(vertexChunk, vertexStride, indexChunk, layout, jobHandle, ranges,
            rangeCount, drawFlags);
    }
    void DrawBuffers(GfxBuffer*, GfxBuffer* const* streams, const uint32_t* strides, int streamCount,
        const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*) override
    {
        draws.push_back(Draw{std::vector<DrawBuffersRange>(ranges, ranges + rangeCount), strides[0], streams[0],
            streamCount, m_DrawLayout});
    }

    // The bytes of `count` vertices of `stride` from `byteOffset` of the record's buffer.
    std::vector<uint8_t> Bytes(const LineGeometryRecord& record, uint32_t stride) const
    {
        auto found = m_Mapped.find(record.buffer.buffer);
        if (found == m_Mapped.end())
            return {};
        const uint8_t* first = found->second + record.byteOffset;
        return std::vector<uint8_t>(first, first + size_t(record.vertexCount) * stride);
    }

    std::vector<Draw> draws;

private:
    std::map<GfxBuffer*, uint8_t*> m_Mapped;
    VertexChannelsInfo m_DrawLayout = {};
};

// One 24-byte vertex as written.
struct LineTestVertex
{
    float x, y, z;
    uint8_t r, g, b, a;
    float u, v;
};
static_assert(sizeof(LineTestVertex) == 24, "the unlit line vertex");

inline std::vector<LineTestVertex> LineTestVertices(const std::vector<uint8_t>& bytes)
{
    std::vector<LineTestVertex> out(bytes.size() / sizeof(LineTestVertex));
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(LineTestVertex));
    return out;
}

// A camera pass looking down -z from the origin (the view is the world).
inline CullingCallbackViewInfo LineTestCameraView()
{
    CullingCallbackViewInfo view;
    view.viewKind = 0;
    return view;
}

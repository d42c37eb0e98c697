// A mesh's positions read as floats: in place when stored as 32-bit floats, else a converted copy.
#pragma once

#include <cstring>

#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Vector3.h"

// Reads in place where it can, so the vertex data must outlive this object and stay unchanged in
// layout.
class MeshPositions
{
public:
    explicit MeshPositions(const VertexData& data) : m_Copy(kMemTempAlloc)
    {
        // Without CPU data or a position channel the count is 0, which also skips the conversion
        // below.
        m_Count = data.GetData() != nullptr && data.HasChannel(kVertexPosition) ? data.GetVertexCount() : 0;
        m_Place = GetTypedChannelData(data, kVertexPosition, kVertexFormatFloat32, 3);
        if (m_Count != 0 && m_Place.data == nullptr)
        {
            m_Copy.resize_initialized(m_Count);
            ExtractChannel(data, kVertexPosition, ChannelFormat{kVertexFormatFloat32, 3}, m_Copy.data());
            // Points into this object's own array, tightly packed; resizing m_Copy later would
            // leave the pointer stale.
            m_Place = StridedPointer{reinterpret_cast<uint8_t*>(m_Copy.data()), uint32_t(sizeof(Vector3f))};
        }
    }
    uint32_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    Vector3f operator[](size_t i) const
    {
        Vector3f p;
        // The index is not checked, so i must be below size(). With a stride of 32, position 3 is
        // read from byte 96 on.
        std::memcpy(&p, m_Place.data + i * m_Place.stride, sizeof(p));
        return p;
    }

private:
    StridedPointer m_Place{nullptr, 0};
    uint32_t m_Count = 0;
    dynamic_array<Vector3f> m_Copy;
};

// A vertex layout that hands out the device's vertex declaration for the channels a shader reads.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/VertexDeclaration.h"

class GfxDevice;

class MeshVertexFormat
{
public:
    explicit MeshVertexFormat(const VertexChannelsInfo& layout);

    // The declaration of the layout's channels that the mask selects (bit c for channel c).
    VertexDeclaration* GetVertexDeclaration(GfxDevice& device, uint32_t shaderChannelMask);
    const VertexChannelsInfo& GetLayout() const { return m_Layout; }

private:
    VertexChannelsInfo m_Layout;
    uint32_t m_LastMask;
    GfxDevice* m_LastDevice;
    VertexDeclaration* m_LastDeclaration;
};

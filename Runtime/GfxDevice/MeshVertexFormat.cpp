#include "Runtime/GfxDevice/MeshVertexFormat.h"

#include "Runtime/GfxDevice/GfxDevice.h"

MeshVertexFormat::MeshVertexFormat(const VertexChannelsInfo& layout)
    : m_Layout(layout), m_LastMask(0), m_LastDevice(nullptr), m_LastDeclaration(nullptr)
{
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(GfxDevice& device, uint32_t shaderChannelMask)
{
    if (m_LastDevice == &device && m_LastMask == shaderChannelMask && m_LastDeclaration)
        return m_LastDeclaration;
    VertexChannelsInfo selected = {};
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (shaderChannelMask & (1u << c))
            selected.channels[c] = m_Layout.channels[c];
    }
    m_LastDeclaration = device.GetRecentVertexDeclaration(selected, 0);
    m_LastDevice = &device;
    m_LastMask = shaderChannelMask;
    return m_LastDeclaration;
}

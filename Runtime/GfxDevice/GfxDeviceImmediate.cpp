// The device's immediate-mode operations and its dynamic vertex buffer.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DrawImmediate.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"

DynamicVBO& GfxDevice::GetDynamicVBO()
{
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = LUDEX_NEW(DynamicVBO, kMemGfxDevice)(*this);
    return *m_DynamicVBO;
}

void GfxDevice::ReleaseDynamicVBO()
{
    if (m_DynamicVBO)
        m_DynamicVBO->ReleaseAllBuffers();
    // Frame buffers, and chunk buffers reserved without the VBO object.
    ReleaseDynamicBuffers(*this);
}

void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    m_ImmediateState->Vertex(x, y, z);
}

void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    m_ImmediateState->Normal(x, y, z);
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    m_ImmediateState->Color(r, g, b, a);
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    m_ImmediateState->TexCoordAll(x, y, z);
}

void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    m_ImmediateState->TexCoord(unit, x, y, z);
}

void GfxDevice::ImmediateBegin(int primitiveType, uint32_t shaderChannelMask)
{
    m_ImmediateState->Begin(primitiveType, shaderChannelMask);
}

void GfxDevice::ImmediateEnd()
{
    m_ImmediateState->End();
}

// The device's immediate-mode operations and its dynamic vertex buffer.
#include <mutex>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DrawImmediate.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
    std::mutex s_DynamicVBOCreationLock;
}

DynamicVBO& GfxDevice::GetDynamicVBO()
{
    // The main thread and the render thread may both ask first: one buffer is made.
    if (DynamicVBO* vbo = m_DynamicVBO.load(std::memory_order_acquire))
        return *vbo;
    std::lock_guard<std::mutex> lock(s_DynamicVBOCreationLock);
    DynamicVBO* vbo = m_DynamicVBO.load(std::memory_order_acquire);
    if (vbo == nullptr)
    {
        vbo = LUDEX_NEW(DynamicVBO, m_MemLabel)(*this);
        m_DynamicVBO.store(vbo, std::memory_order_release);
    }
    return *vbo;
}

void GfxDevice::ReleaseDynamicVBO()
{
    if (DynamicVBO* vbo = m_DynamicVBO.load(std::memory_order_acquire))
        vbo->ReleaseAllBuffers();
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

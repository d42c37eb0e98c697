// Buffer bindings on the OpenGL ES device and the state they mark; the frame buffers it writes.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/RenderBufferManager.h"

// A new element-array binding, and its clearing when the bound buffer is deleted, mark the world
// matrix for upload on the next draw.
TEST_F(GfxDeviceGLESTest, ElementArrayBindingChangesMarkTheWorldMatrixDirty)
{
    ApiGLES& api = m_Device->GetApi();
    DeviceStateGLES& state = m_Device->GetState();
    GLuint buffer = api.CreateBuffer(kBufferTargetElementArray, 16, nullptr, GL_STATIC_DRAW);
    state.worldMatrixDirty = false;
    api.BindElementArrayBuffer(buffer);
    EXPECT_TRUE(state.worldMatrixDirty);
    state.worldMatrixDirty = false;
    api.BindElementArrayBuffer(buffer);
    EXPECT_FALSE(state.worldMatrixDirty) << "an unchanged binding issues nothing";
    api.DeleteBuffer(&buffer);
    EXPECT_TRUE(state.worldMatrixDirty);
}

// Frame buffers from the render buffer manager's pool are streamed: the device maps them for
// writing (it maps no static buffer), and the next frame takes the same buffer back.
TEST_F(GfxDeviceGLESTest, FrameBuffersFromTheRenderBufferManagerMapForWriting)
{
    InstallDynamicFrameBufferSource();
    GfxBuffer* previous[2] = {nullptr, nullptr};
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        for (const uint32_t kind : {kDynamicVBOVertex, kDynamicVBOIndex})
        {
            const DynamicVBOChunkBuffer record = GetDynamicFrameBuffer(*m_Device, kind, 1000);
            ASSERT_NE(nullptr, record.buffer);
            void* pixels = m_Device->BeginBufferWrite(record.buffer, 0, 1000);
            ASSERT_NE(nullptr, pixels) << kind;
            std::memset(pixels, 7, 1000);
            m_Device->EndBufferWrite(record.buffer, 1000);
            GfxBuffer*& last = previous[kind - 1];
            if (last != nullptr)
            {
                EXPECT_EQ(last, record.buffer) << kind;
            }
            last = record.buffer;
        }
        m_Device->GetDynamicVBO().RecycleChunks();
    }
    ReleaseDynamicBuffers(*m_Device);
    UninstallDynamicFrameBufferSource();
}

// A counter offset past the 1 KiB atomic-counter buffer lands in its last slot; a second such counter
// takes the slot over and the first one's counter goes back into its own storage.
TEST_F(GfxDeviceGLESTest, CounterOffsetsPastTheCounterBufferShareItsLastSlot)
{
    if (!(GetGraphicsCaps().shaderCaps & kShaderCapsCompute))
        GTEST_SKIP() << "no compute shaders on this context";
    const ComputeBufferRecordGLES* records[2] = {nullptr, nullptr};
    uint32_t ids[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
    {
        GfxBufferDesc desc;
        desc.size = 64;
        desc.stride = 4;
        desc.target = kBufferFlagAppend;
        desc.bufferID = ids[i] = m_Device->CreateBufferID();
        GfxBuffer* append = m_Device->CreateBuffer(desc);
        m_Buffers.push_back(append);
        m_Device->UpdateBuffer(append, nullptr, 0);
        records[i] = static_cast<BufferGLES*>(append)->GetComputeRecord();
        ASSERT_NE(records[i], nullptr);
    }
    m_Device->BindComputeBuffer(ids[0], 0x7FFFFFFF, 0, 4096, true, true);
    EXPECT_EQ(records[0]->counterOffset, 4096);
    EXPECT_EQ(records[0]->counterSlot, 255);
    m_Device->BindComputeBuffer(ids[1], 0x7FFFFFFF, 0, 8192, true, true);
    EXPECT_EQ(records[1]->counterSlot, 255);
    EXPECT_EQ(records[0]->counterSlot, -1);
}

// Compute buffers are found by their ID once updated, the first one of an ID stays; other kinds
// are never in the map.
TEST_F(GfxDeviceGLESTest, OnlyUpdatedComputeBuffersAreFoundByID)
{
    GfxBufferDesc desc;
    desc.size = 16;
    desc.bufferID = 9001;
    desc.target = kBufferFlagVertex;
    GfxBuffer* vertices = m_Device->CreateBuffer(desc);
    m_Device->UpdateBuffer(vertices, nullptr, 0);
    EXPECT_EQ(nullptr, m_Device->FindComputeBuffer(9001)) << "a vertex buffer is not a compute buffer";
    m_Device->DeleteBuffer(vertices);

    desc.target = 0x10;  // structured
    GfxBuffer* first = m_Device->CreateBuffer(desc);
    EXPECT_EQ(nullptr, m_Device->FindComputeBuffer(9001)) << "not before its first update";
    m_Device->UpdateBuffer(first, nullptr, 0);
    EXPECT_EQ(first, m_Device->FindComputeBuffer(9001));
    GfxBuffer* second = m_Device->CreateBuffer(desc);
    m_Device->UpdateBuffer(second, nullptr, 0);
    EXPECT_EQ(first, m_Device->FindComputeBuffer(9001)) << "an existing entry is kept";
    m_Device->DeleteBuffer(second);
    EXPECT_EQ(first, m_Device->FindComputeBuffer(9001));
    m_Device->DeleteBuffer(first);
    EXPECT_EQ(nullptr, m_Device->FindComputeBuffer(9001));
}

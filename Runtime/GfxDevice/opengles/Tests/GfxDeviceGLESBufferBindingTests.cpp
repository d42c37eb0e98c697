// Buffer bindings on the OpenGL ES device and the state they mark.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"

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

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Testing/LogCapture.h"

// A unit past the context's units is refused with the device state's error and no GL call.
TEST_F(GfxDeviceGLESTest, TextureUnitBeyondTheContextIsRefusedWithTheDeviceStateError)
{
    GLES_SPY(m_Device->GetApi(), glActiveTexture);
    GLES_SPY(m_Device->GetApi(), glBindTexture);
    GLCallLog::Get().Clear();
    LogCapture log;
    m_Device->GetState().ActivateTextureUnit(0, GL_TEXTURE_2D, GetGraphicsCaps().maxTexUnits, -1);
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "OpenGL Error: Invalid texture unit!");
    EXPECT_EQ(entries[0].file, "Runtime/GfxDevice/opengles/DeviceStateGLES");
    EXPECT_EQ(entries[0].type, LogType_Error);
    EXPECT_EQ(GLCallLog::Get().Count("glActiveTexture"), 0u);
    EXPECT_EQ(GLCallLog::Get().Count("glBindTexture"), 0u);
}

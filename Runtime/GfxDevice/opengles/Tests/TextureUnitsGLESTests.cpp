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

// Making a sparse texture binds it on unit 0 through the device, so the device's record of the unit
// stays true and binding the earlier texture again reaches GL.
TEST_F(GfxDeviceGLESTest, SparseTextureCreationKeepsTheUnitRecordTrue)
{
    const TextureID earlier = m_Device->CreateTextureID();
    const TextureID sparse = m_Device->CreateTextureID();
    const uint8_t texel[4] = {1, 2, 3, 4};
    m_Device->UploadTexture2D(earlier, 2, texel, sizeof(texel), 1, 1, 8, 1, 0);
    const GfxTextureParam binding = {0, -1, 0, earlier};
    m_Device->SetTextures(kShaderFragment, 1, &binding);
    m_Device->CreateSparseTexture(sparse, 64, 64, 8, 1);
    m_Device->SetTextures(kShaderFragment, 1, &binding);
    ApiGLES& api = m_Device->GetApi();
    api.glActiveTexture(GL_TEXTURE0);
    GLint bound = 0;
    api.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), m_Device->GetState().textureUnits[0].texture);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m_Device->GetNativeTexturePointer(earlier)), static_cast<uintptr_t>(bound));
    for (TextureID id : {earlier, sparse})
    {
        m_Device->DeleteTexture(id);
        m_Device->FreeTextureID(id);
    }
}

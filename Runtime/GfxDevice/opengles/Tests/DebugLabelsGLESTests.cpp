/*
 * Names one buffer and one texture through the device, with the debug label capability off and
 * then on, and compares the logged label calls with the expected list.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"

// Buffers and textures are labelled by their GL names, with the object kind's identifier; without
// debug labels nothing is issued.
TEST_F(GfxDeviceGLESTest, BuffersAndTexturesAreLabelledByTheirGLNames)
{
    GfxBuffer* buffer = VertexBuffer({1, 2, 3, 4}, 8);
    // Read after the buffer was filled, because the label must carry the name of the GL buffer
    // behind it at that time.
    const GLuint bufferName = static_cast<BufferGLES*>(buffer)->GetDataBuffer()->name;
    const TextureID texture = m_Device->CreateTextureID();
    const uint8_t texel[4] = {1, 2, 3, 4};
    m_Device->UploadTexture2D(texture, 2, texel, 4, 1, 1, 8, 1, 0);
    const GLuint textureName = TextureIdMapGLES::FindRecord(texture)->texture;
    GLES_SPY(m_Device->GetApi(), glLabelObjectEXT);

    for (bool labels : {false, true})
    {
        // The flag is looked up on each naming call, so it can be switched on a running device.
        GetCapsGLES(GetGraphicsCaps()).hasDebugLabel = labels;
        GLCallLog::Get().Clear();
        m_Device->SetBufferName(buffer, "vertices");
        m_Device->SetTextureName(texture, "texel");
        // The length 0 tells GL that the label is null-terminated. The pointer is logged as a
        // placeholder, so the label's text is not compared.
        const std::vector<std::string> expected = labels
            ? std::vector<std::string>{GLCall("glLabelObjectEXT", GL_BUFFER_OBJECT_EXT, bufferName, 0, "p"),
                  GLCall("glLabelObjectEXT", GL_TEXTURE, textureName, 0, "p")}
            : std::vector<std::string>{};
        EXPECT_EQ(expected, GLCallLog::Get().Calls()) << labels;
    }
    m_Device->DeleteTexture(texture);
    m_Device->FreeTextureID(texture);
}

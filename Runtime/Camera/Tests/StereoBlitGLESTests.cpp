// Blits that meet the VR eyes on the OpenGL ES device: into a double-wide eye texture each eye gets
// the whole source in its own half, and from the VR device's eye texture each eye its own half; a
// region blit draws one rectangle of the source into one rectangle of the destination.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/CameraStereoGLESTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/VR/VRDevice.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    constexpr int kEye = 8;

    RenderTexture* MakeStereoBlitTexture(int width, int vrUsage)
    {
        RenderTexture* rt = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        rt->AwakeFromLoad(4);
        rt->SetWidth(width);
        rt->SetHeight(kEye);
        rt->SetVRUsage(vrUsage);
        EXPECT_TRUE(rt->Create(false));
        return rt;
    }

    // Clears the columns [from, to) of the texture to the colour.
    void PaintColumns(GfxDevice& device, RenderTexture* texture, int from, int to, const ColorRGBAf& color)
    {
        RenderTexture::SetActive(texture);
        device.SetScissorRect(RectInt(from, 0, to - from, kEye));
        device.Clear(kGfxClearColor, color, 1.0f, 0);
        device.DisableScissor();
    }

    // 'r', 'g' or '.' for each column of the texture's middle row.
    std::string ColumnsOf(GfxDevice& device, RenderTexture* texture)
    {
        const std::vector<uint8_t> picture = TwoEyeVRDeviceGLES::ReadPicture(device, texture);
        RenderTexture::SetActive(nullptr);
        std::string columns;
        const int width = texture->GetWidth();
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* p = &picture[(size_t(kEye / 2) * size_t(width) + size_t(x)) * 4];
            columns += p[0] > 200 && p[1] < 50 ? 'r' : p[1] > 200 && p[0] < 50 ? 'g' : '.';
        }
        return columns;
    }

    class StereoBlitGLESTest : public GfxDeviceGLESTest
    {
    protected:
        void SetUp() override
        {
            GfxDeviceGLESTest::SetUp();
            if (m_Device == nullptr)
                return;
            ObjectModelTests::EnsureObjectModelStarted();
            m_Blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
            m_Source = MakeStereoBlitTexture(2 * kEye, 0);
            PaintColumns(*m_Device, m_Source, 0, kEye, ColorRGBAf(1, 0, 0, 1));
            PaintColumns(*m_Device, m_Source, kEye, 2 * kEye, ColorRGBAf(0, 1, 0, 1));
            m_VR.singlePass = true;
            m_PreviousVR = InstalledVRDevice();
            SetVRDevice(&m_VR);
        }
        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                SetVRDevice(m_PreviousVR);
                ImageFilters::ClearBlitMaterials();
                for (Object* object : std::vector<Object*>{m_Source, m_Blit})
                    Object::DestroyObject(object);
            }
            GfxDeviceGLESTest::TearDown();
        }

        TwoEyeVRDeviceGLES m_VR{kEye};
        IVRDevice* m_PreviousVR = nullptr;
        Shader* m_Blit = nullptr;
        RenderTexture* m_Source = nullptr;
    };
}

// Into the double-wide eyes each eye draws the whole source (red then green) in its half; when the
// source is the VR device's eye texture, each eye reads its own half of it.
TEST_F(StereoBlitGLESTest, ADoubleWideEyeTextureGetsEachEyeDrawnInItsHalf)
{
    LogCapture log;
    RenderTexture* eyes = MakeStereoBlitTexture(2 * kEye, 2);
    struct Case
    {
        const char* what;
        bool sourceIsEyeTexture;
        std::string columns;
    } cases[] = {
        {"an ordinary source", false, "rrrrggggrrrrgggg"},
        {"the eye texture", true, "rrrrrrrrgggggggg"},
    };
    for (const Case& c : cases)
    {
        m_VR.textures[2] = c.sourceIsEyeTexture ? m_Source : nullptr;
        PaintColumns(*m_Device, eyes, 0, 2 * kEye, ColorRGBAf(0, 0, 0, 1));
        ImageFilters::Blit(GetGlobalPassContext(), m_Source, eyes, 0, 0, Vector2f(1, 1), Vector2f(0, 0),
            kBlitFlagSetRenderTarget);
        EXPECT_EQ(c.columns, ColumnsOf(*m_Device, eyes)) << c.what;
        EXPECT_EQ(0, m_Device->GetSinglePassStereo()) << c.what;
    }
    m_VR.textures[2] = nullptr;
    EXPECT_TRUE(log.Entries().empty()) << log.ConsoleText();
    Object::DestroyObject(eyes);
}

// The left half of the source drawn into the right half of the destination, the rest untouched.
TEST_F(StereoBlitGLESTest, ARegionBlitDrawsOneRectangleIntoAnother)
{
    LogCapture log;
    RenderTexture* target = MakeStereoBlitTexture(2 * kEye, 0);
    PaintColumns(*m_Device, target, 0, 2 * kEye, ColorRGBAf(0, 0, 0, 1));
    ImageFilters::BlitRegion(m_Source, Vector2f(0, 0), Vector2f(0.5f, 1), target, Vector2f(0.5f, 0), Vector2f(1, 1),
        kBlitMaterialCopy, 0, 0);
    EXPECT_EQ("........rrrrrrrr", ColumnsOf(*m_Device, target));
    EXPECT_TRUE(log.Entries().empty()) << log.ConsoleText();
    Object::DestroyObject(target);
}

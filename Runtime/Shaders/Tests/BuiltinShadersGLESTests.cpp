// Every built-in shader, loaded as an asset on the OpenGL ES device, draws a quad with the colour
// its program gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    Texture2D* BuiltinTestTexture(uint8_t r, uint8_t g, uint8_t b)
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->InitTexture(4, 4, kTexFormatRGBA32, 0);
        SharedTextureData* data = texture->AcquireSharedTextureData();
        for (uint64_t i = 0; i < data->m_ImageSize; i += 4)
        {
            data->m_Data[i] = r;
            data->m_Data[i + 1] = g;
            data->m_Data[i + 2] = b;
            data->m_Data[i + 3] = 255;
        }
        data->Release();
        texture->UploadTexture();
        return texture;
    }

    // The shader written as an asset whose first blob holds another platform's programs, then read
    // back as the running renderer reads it.
    Shader* LoadBuiltinShader(BuiltinShaderKind kind)
    {
        const ShaderFixtureWriter writer = MakeBuiltinShader(kind);
        ShaderPlatformBlobs blobs;
        AddShaderPlatformBlob(blobs, 5, {{1, 2, 3, 4}});
        AddShaderPlatformBlob(blobs, kBuiltinShaderPlatform, writer.GetBinaryEntries());
        return LoadShaderAssetForTest(writer, blobs);
    }
}

TEST_F(GfxDeviceGLESTest, EveryBuiltinShaderDrawsAQuad)
{
    ObjectModelTests::EnsureObjectModelStarted();
    Texture2D* cyan = BuiltinTestTexture(0, 255, 255);
    FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    Matrix4x4f identity;
    identity.SetIdentity();

    const struct
    {
        BuiltinShaderKind kind;
        int rgba[4];
    } cases[] = {
        {kBuiltinShaderError, {255, 0, 255, 255}},
        {kBuiltinShaderClear, {255, 128, 64, 255}},
        {kBuiltinShaderBlitCopy, {0, 255, 255, 255}},
        {kBuiltinShaderGUITexture, {0, 128, 64, 255}},
        {kBuiltinShaderSpriteDefault, {0, 128, 64, 255}},
        {kBuiltinShaderUIDefault, {0, 128, 64, 255}},
        {kBuiltinShaderFont, {255, 128, 64, 255}},
        {kBuiltinShaderVRDistortion, {0, 255, 255, 255}},
        {kBuiltinShaderTextMeshDistanceField, {255, 128, 64, 255}},
        {kBuiltinShaderTextMeshBitmap, {255, 128, 64, 255}},
        {kBuiltinShaderTextMeshSprite, {0, 128, 64, 255}},
    };
    // A full-screen triangle in a warm colour; texture coordinates stay at the attribute default.
    const std::vector<float> screen = {-1, -1, 1, 0.5f, 0.25f, 1, 3, -1, 1, 0.5f, 0.25f, 1, -1, 3, 1, 0.5f, 0.25f, 1};
    ColorTarget(8, 8);
    for (const auto& c : cases)
    {
        const char* name = GetBuiltinShaderInfo(c.kind).shaderName;
        LogCapture log;
        Shader* shader = LoadBuiltinShader(c.kind);
        ASSERT_TRUE(shader->IsSupported()) << name << log.ConsoleText();
        Material* material = Material::CreateMaterial(shader, 0);
        if (shader->GetShaderLabShader()->defaultProperties->Find(kShaderPropTexture, mainTex.index) >= 0)
            material->SetTexture(mainTex.index, cyan);

        m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        // The view-projection product is taken when the view is set: projection first.
        m_Device->SetProjectionMatrix(identity);
        m_Device->SetViewMatrix(identity);
        m_Device->SetWorldMatrix(identity);
        ShaderPassContext context;
        EXPECT_GE(material->SetPassWithShader(0, context, 0), 0) << name;
        DrawColoredTriangles(screen);
        const std::vector<uint8_t> pixels = ReadPixels(8, 8);
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_LE(std::abs(int(pixels[(4 * 8 + 4) * 4 + channel]) - c.rgba[channel]), 2)
                << name << " channel " << channel;
        EXPECT_TRUE(log.Entries().empty()) << name << (log.Entries().empty() ? "" : log.Entries()[0].message);

        Object::DestroyObject(material);
        Object::DestroyObject(shader);
    }
    Object::DestroyObject(cyan);
}

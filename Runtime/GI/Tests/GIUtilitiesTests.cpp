// The GI helpers: the colour-space curves, the environment cube's flat fill and face conversion,
// the light GI hash, the renderer look-up by instance ID and the META pass search.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GI/GIUtilities.h"
#include "Runtime/GI/SkyboxProcessing.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Shaders/ShaderLabShader.h"

// Both curves have a linear piece near zero, the 2.4 power piece up to one and a plain 2.2 power
// above it. All the expected values are written out from the formulas, not taken from the other
// function.
TEST(GIUtilities, ColourCurvesFollowTheirPiecesAndMeetAtOne)
{
    struct Case
    {
        float in;
        float toLinear;
        float toGamma;
    };
    // 0.04045 is the last input on GammaToLinear's linear piece but is already on LinearToGamma's
    // power piece. Below zero the two differ: -1 stays on the linear piece one way and is clamped
    // to 0 the other way.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},
        {0.002f, 0.002f / 12.92f, 0.002f * 12.92f},
        {0.04045f, 0.04045f / 12.92f, 1.055f * std::pow(0.04045f, 1.0f / 2.4f) - 0.055f},
        {0.5f, std::pow(0.555f / 1.055f, 2.4f), 1.055f * std::pow(0.5f, 1.0f / 2.4f) - 0.055f},
        {1.0f, 1.0f, 1.0f},
        {2.0f, std::pow(2.0f, 2.2f), std::pow(2.0f, 1.0f / 2.2f)},
        {-1.0f, -1.0f / 12.92f, 0.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(c.toLinear, GammaToLinear(c.in)) << c.in;
        EXPECT_FLOAT_EQ(c.toGamma, LinearToGamma(c.in)) << c.in;
    }
}

TEST(GIUtilities, FlatAmbientFillsEveryTexelOfTheSixFaces)
{
    const int res = 3;
    // 3 * 3 texels, six faces and four floats make 216 values. The -1 marks a texel that was never
    // written.
    std::vector<float> cube(size_t(res * res * 6 * 4), -1.0f);
    FillFlatAmbient(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.3f), res, cube.data());
    for (size_t i = 0; i < cube.size(); i += 4)
    {
        // The colour is taken as gamma and stored linear, 0.5 becoming about 0.21404, while alpha
        // keeps its 0.3.
        EXPECT_NEAR(0.21404f, cube[i], 1e-5f) << i;
        EXPECT_NEAR(0.21404f, cube[i + 2], 1e-5f) << i;
        EXPECT_FLOAT_EQ(0.3f, cube[i + 3]) << i;
    }
}

// A face of res 2 takes 16 floats, so face 3 fills 48 to 63 of the cube and everything else must
// keep its -1.
TEST(GIUtilities, SkyboxFacesLandInTheirPlaceLinearisedWithTheIntensity)
{
    const int res = 2;
    std::vector<float> cube(size_t(res * res * 6 * 4), -1.0f);
    // ARGB bytes: texel (1, 0) white, (0, 1) half grey, the rest black.
    uint8_t bytes[res * res * 4] = {};
    // The leading 9 is the source alpha. The face's alpha is expected to be 1, so the source's
    // must not be carried over.
    const uint8_t white[4] = {9, 255, 255, 255}, grey[4] = {9, 128, 128, 128};
    std::copy(white, white + 4, bytes + 4);
    std::copy(grey, grey + 4, bytes + 8);
    const ImageReference byteImage(res, res, res * 4, kTexFormatARGB32, bytes);
    for (bool gamma : {true, false})
    {
        // With gamma true the bytes are already gamma values. With false they are linear and go to
        // gamma first, where the intensity is applied, then back.
        ConvertSkyboxFace({cube.data(), 1.0f}, byteImage, 3, gamma);
        const float* face = cube.data() + 3 * res * res * 4;
        EXPECT_FLOAT_EQ(0.0f, face[0]) << gamma;
        EXPECT_FLOAT_EQ(1.0f, face[3]) << gamma;
        EXPECT_NEAR(1.0f, face[4], 1e-6f) << gamma;
        const float half = 128.0f / 255.0f;
        EXPECT_FLOAT_EQ(gamma ? GammaToLinear(half) : GammaToLinear(LinearToGamma(half)), face[8]) << gamma;
    }
    // Index 47 is the last float of face 2 and index 64 the first of face 4, the two neighbours an
    // overrun would hit.
    EXPECT_FLOAT_EQ(-1.0f, cube[2 * res * res * 4 + 15]);  // the face before is untouched
    EXPECT_FLOAT_EQ(-1.0f, cube[4 * res * res * 4]);       // and the one after

    // ARGB floats with an intensity: applied to the gamma-space value.
    float floats[res * res * 4] = {};
    // Index 0 is alpha in this layout, so this is the first texel's red.
    floats[1] = 0.25f;
    const ImageReference floatImage(res, res, res * 16, kTexFormatARGBFloat, reinterpret_cast<uint8_t*>(floats));
    ConvertSkyboxFace({cube.data(), 2.0f}, floatImage, 0, false);
    // 0.25 is about 0.537 in gamma space, doubled 1.074, and linear again about 1.17. Doubling the
    // linear value would give 0.5 instead.
    EXPECT_FLOAT_EQ(GammaToLinear(LinearToGamma(0.25f) * 2.0f), cube[0]);

    // Other formats are left alone.
    const ImageReference rgba(res, res, res * 4, kTexFormatRGBA32, bytes);
    ConvertSkyboxFace({cube.data(), 1.0f}, rgba, 5, true);
    EXPECT_FLOAT_EQ(-1.0f, cube[5 * res * res * 4]);
}

TEST(GIUtilities, LightGIHashFollowsWhatGIUses)
{
    // Each call hashes a fresh light that differs only by the edit, and a null edit gives the hash
    // to compare with.
    auto hashOf = [](void (*edit)(SharedLightData&), int32_t type) {
        SharedLightData light(kMemTempAlloc);
        light.m_Type = type;
        if (edit != nullptr)
            edit(light);
        return ComputeLightGIHash(light);
    };
    // Element 12 is the x translation of the matrix, while element 0, changed below, belongs to
    // its x axis.
    auto move = [](SharedLightData& l) { l.localToWorld.m_Data[12] = 5.0f; };
    auto turn = [](SharedLightData& l) { l.localToWorld.m_Data[0] = -1.0f; };
    auto widen = [](SharedLightData& l) { l.m_AreaSize.y = 4.0f; };
    auto temperature = [](SharedLightData& l) { l.m_ColorTemperature = 3000.0f; };
    struct Case
    {
        const char* name;
        int32_t type;
        void (*edit)(SharedLightData&);
        bool changes;
    };
    // Position does not count for a directional light, and the area's y size counts for a
    // rectangle but not for a disc.
    const Case cases[] = {
        {"directional moved", kLightDirectional, move, false},
        {"directional turned", kLightDirectional, turn, true},
        {"point moved", kLightPoint, move, true},
        {"rectangle taller", kLightRectangle, widen, true},
        {"disc taller", kLightDisc, widen, false},
        {"colour temperature", kLightPoint, temperature, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.changes, hashOf(nullptr, c.type) != hashOf(c.edit, c.type)) << c.name;
    EXPECT_NE(hashOf(nullptr, kLightPoint), hashOf(nullptr, kLightSpot));
}

// An ID of another renderer type, the ID 0 and a mesh renderer asked for as a terrain must all
// give null.
TEST(GIUtilities, RenderersAreFoundOnlyWhenExactlyMeshRenderers)
{
    ObjectModelTests::EnsureObjectModelStarted();
    GameObject& mesh = CreateGameObject("Mesh", "Transform", "MeshRenderer", nullptr);
    GameObject& sprite = CreateGameObject("Sprite", "Transform", "SpriteRenderer", nullptr);
    MeshRenderer* renderer = mesh.QueryComponent<MeshRenderer>();
    ASSERT_NE(nullptr, renderer);
    EXPECT_EQ(renderer, GetMeshRendererFromInstanceID(renderer->GetInstanceID()));
    EXPECT_EQ(nullptr, GetMeshRendererFromInstanceID(sprite.QueryComponent<SpriteRenderer>()->GetInstanceID()));
    EXPECT_EQ(nullptr, GetMeshRendererFromInstanceID(0));
    EXPECT_EQ(nullptr, GetTerrainFromInstanceID(renderer->GetInstanceID()));
    DestroyObjectHighLevel(&mesh);
    DestroyObjectHighLevel(&sprite);
}

TEST(GIUtilities, TheLastMetaPassOfASubShaderIsFound)
{
    SubShader subShader;
    // Type 11 stands at indices 1 and 3, so the answer 3 shows that the search does not stop at
    // the first match. A subshader with no passes gives -1.
    for (int type : {4, 11, 0, 11, 1})
    {
        ShaderPass* pass = LUDEX_NEW(ShaderPass, kMemShader)(kShaderPassKindNormal);
        pass->passType = type;
        subShader.AddPass(pass);
    }
    EXPECT_EQ(3, GetSubShaderMetaPassIndex(subShader));
    SubShader none;
    EXPECT_EQ(-1, GetSubShaderMetaPassIndex(none));
}

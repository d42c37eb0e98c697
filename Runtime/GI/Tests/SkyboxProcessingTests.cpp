// The environment cube from the render settings' ambient without rendering: the flat colour (also
// for a skybox mode without a material) and the trilight faces.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GI/GIUtilities.h"
#include "Runtime/GI/SkyboxProcessing.h"

namespace
{
    // Gives each test its own RenderSettings, installed as the current manager: ProcessSkybox is
    // not handed the settings, so this is how the values set on m_Settings reach it.
    class SkyboxProcessingTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            m_Previous = GetRenderSettingsPtr();
            m_Settings = ObjectModelTests::NewTestObject<RenderSettings>();
            SetManagerInContext(kRenderSettings, m_Settings);
        }
        void TearDown() override
        {
            // The previous manager goes back first, so that the context never points at a
            // destroyed object.
            SetManagerInContext(kRenderSettings, m_Previous);
            Object::DestroyObject(m_Settings);
        }
        // Six faces of res x res RGBA texels, 96 floats for res 2. The fill of -1 exposes texels
        // left unwritten, as no expected value is negative.
        static std::vector<float> Cube(int res) { return std::vector<float>(size_t(res * res * 6 * 4), -1.0f); }

        RenderSettings* m_Previous = nullptr;
        RenderSettings* m_Settings = nullptr;
    };
}

TEST_F(SkyboxProcessingTest, FlatAmbientIgnoresTheIntensityAndCoversASkyModeWithoutMaterial)
{
    m_Settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.3f);
    m_Settings->m_AmbientIntensity = 4.0f;
    // Without an output buffer the call has to report failure.
    EXPECT_FALSE(ProcessSkybox(2, nullptr));
    for (int32_t mode : {int32_t(kAmbientFlat), int32_t(kAmbientCustom), int32_t(kAmbientSkybox)})
    {
        m_Settings->m_AmbientMode = mode;
        std::vector<float> cube = Cube(2);
        ASSERT_TRUE(ProcessSkybox(2, cube.data())) << mode;
        for (size_t i = 0; i < cube.size(); i += 4)
        {
            // 0.21404 is gamma 0.5 in linear space; scaled by the intensity of 4 it would be about
            // 0.856. The colour is grey, so one channel stands for the three. Alpha has to pass
            // through unconverted.
            EXPECT_NEAR(0.21404f, cube[i + 1], 1e-5f) << mode << " texel " << i / 4;
            EXPECT_FLOAT_EQ(0.3f, cube[i + 3]) << mode << " texel " << i / 4;
        }
    }
}

TEST_F(SkyboxProcessingTest, TrilightGivesTheSkyUpTheGroundDownAndTheEquatorAround)
{
    m_Settings->m_AmbientMode = kAmbientThreeColor;
    m_Settings->m_AmbientSkyColor = ColorRGBAf(1.0f, 0.0f, 0.0f, 0.5f);
    m_Settings->m_AmbientEquatorColor = ColorRGBAf(0.0f, 0.5f, 0.0f, 1.0f);
    m_Settings->m_AmbientGroundColor = ColorRGBAf(0.0f, 0.0f, 2.0f, 1.0f);
    const int res = 2;
    std::vector<float> cube = Cube(res);
    ASSERT_TRUE(ProcessSkybox(res, cube.data()));
    // The 8-bit form of 0.5 is 128; 2.0 clamps to 255.
    const float half = GammaToLinear(128.0f / 255.0f);
    // One row a face: index 2 takes the sky colour, index 3 the ground, the other four the
    // equator.
    const float expected[6][3] = {{0, half, 0}, {0, half, 0}, {1, 0, 0}, {0, 0, 1}, {0, half, 0}, {0, half, 0}};
    for (int face = 0; face < 6; ++face)
    {
        for (int texel = 0; texel < res * res; ++texel)
        {
            const float* t = cube.data() + (face * res * res + texel) * 4;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(expected[face][c], t[c], 1e-6f) << "face " << face << " channel " << c;
            // The sky's alpha of 0.5 must not reach the cube.
            EXPECT_FLOAT_EQ(1.0f, t[3]) << "face " << face;
        }
    }
}

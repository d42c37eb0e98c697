// LudexEngine.Light as scripts use it: the light's settings read and written through the managed
// class, with the native setters' rules, and a missing light raising.
#include <gtest/gtest.h>

#include "Managed/LudexEngine.CoreModule/Light.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Testing/LogCapture.h"

using namespace BindingsTests;

namespace
{
    class LightBindingsTest : public BindingsTest
    {
    protected:
        SceneTests::SceneBuilder m_Scene;
    };
}

TEST_F(LightBindingsTest, ScriptReadsAndWritesTheLightThroughTheNativeRules)
{
    GameObject& go = m_Scene.Add("Lamp");
    m_Scene.ActivateRoots();
    Light* native = static_cast<Light*>(AddComponentByName(go, "Light"));
    ASSERT_NE(nullptr, native);
    SharedLightData& data = native->GetWritableData();
    data.m_Type = kLightSpot;
    data.m_SpotAngle = 40.0f;
    data.m_Range = 12.0f;
    data.m_BounceIntensity = 0.25f;
    data.m_Shadows.m_Type = 2;
    auto* light = reinterpret_cast<LudexEngine::Light*>(Wrap(native));

    EXPECT_EQ(LudexEngine::LightType::Spot, light->get_type());
    EXPECT_FLOAT_EQ(40.0f, light->get_spotAngle());
    EXPECT_FLOAT_EQ(12.0f, light->get_range());
    EXPECT_FLOAT_EQ(0.25f, light->get_bounceIntensity());
    EXPECT_EQ(LudexEngine::LightShadows::Soft, light->get_shadows());
    light->set_color(LudexEngine::Color{0.5f, 0.25f, 1, 1});
    EXPECT_EQ(ColorRGBAf(0.5f, 0.25f, 1, 1), native->GetColor());
    const LudexEngine::Color color = light->get_color();
    EXPECT_FLOAT_EQ(0.25f, color.g);
    light->set_intensity(-3.0f);
    EXPECT_FLOAT_EQ(0.0f, light->get_intensity());
    light->set_intensity(2.5f);
    EXPECT_FLOAT_EQ(2.5f, native->GetIntensity());
    LogCapture log;
    light->set_shadowStrength(1.5f);
    EXPECT_FLOAT_EQ(1.0f, light->get_shadowStrength());
    EXPECT_TRUE(log.Contains("Shadow strength 1.500000 was clamped to 0..1 range.")) << log.Messages().size();

    typedef float (*GetIntensity)(ScriptingObjectPtr);
    EXPECT_EQ("NullReferenceException: ",
        Describe(Raised([&] { ICall<GetIntensity>("LudexEngine.Light::get_intensity()")(nullptr); })));
}

// The line and trail renderers' internal calls: each resolves under its managed name and refuses
// a null receiver; scripts set the line's colours and the trail's time and widths.
#include <gtest/gtest.h>

#include "Managed/LudexEngine.CoreModule/LineRenderer.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/LineParameters.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/TrailRenderer.h"
#include "Runtime/Math/Color.h"

using BindingsTests::BindingsTest;

// Looks up each internal call by its full managed name, parameter types included, and calls it
// with a null receiver. The names are grouped by signature, one loop for each, because the lookup
// result is called through the function pointer type given here; a name put in the wrong loop
// would be called with the wrong arguments.
TEST_F(BindingsTest, LineAndTrailCallsResolveAndRefuseANullRenderer)
{
    // The colour travels by address, matching the Color& in the managed name.
    typedef void (*SetColor)(ScriptingObjectPtr, const ColorRGBAf*);
    typedef float (*GetFloat)(ScriptingObjectPtr);
    typedef void (*SetFloat)(ScriptingObjectPtr, float);
    const ColorRGBAf red(1, 0, 0, 1);
    for (const char* name : {"LudexEngine.LineRenderer::set_startColor_Injected(LudexEngine.Color&)",
             "LudexEngine.LineRenderer::set_endColor_Injected(LudexEngine.Color&)"})
    {
        SetColor call = ICall<SetColor>(name);
        // Asserted rather than expected, because the next step calls through the pointer and a
        // null one would crash the run.
        ASSERT_NE(nullptr, call) << name;
        // The native side raises this with no message text, so nothing follows the colon.
        EXPECT_EQ("NullReferenceException: ", Describe(Raised([&] { call(nullptr, &red); }))) << name;
    }
    for (const char* name : {"LudexEngine.TrailRenderer::get_time()", "LudexEngine.TrailRenderer::get_startWidth()",
             "LudexEngine.TrailRenderer::get_endWidth()"})
    {
        GetFloat call = ICall<GetFloat>(name);
        ASSERT_NE(nullptr, call) << name;
        EXPECT_EQ("NullReferenceException: ", Describe(Raised([&] { call(nullptr); }))) << name;
    }
    for (const char* name : {"LudexEngine.TrailRenderer::set_time(System.Single)",
             "LudexEngine.TrailRenderer::set_startWidth(System.Single)",
             "LudexEngine.TrailRenderer::set_endWidth(System.Single)"})
    {
        SetFloat call = ICall<SetFloat>(name);
        ASSERT_NE(nullptr, call) << name;
        EXPECT_EQ("NullReferenceException: ", Describe(Raised([&] { call(nullptr, 1.0f); }))) << name;
    }
}

// As a script sets them: the line's end colours become its gradient's first and last keys, the
// trail's time and widths read back as set.
TEST_F(BindingsTest, ScriptsSetTheLinesColoursAndTheTrailsTimeAndWidths)
{
    SceneTests::SceneBuilder scene;
    GameObject& go = scene.Add("Lines");
    scene.ActivateRoots();
    auto* line = static_cast<LineRenderer*>(AddComponentByName(go, "LineRenderer"));
    ASSERT_NE(nullptr, line);
    // The wrapper is handled as the managed class, so the setters below take the same path as a
    // script's call.
    auto* script = reinterpret_cast<LudexEngine::LineRenderer*>(Wrap(line));
    script->set_startColor(LudexEngine::Color{1.0f, 0.0f, 0.0f, 1.0f});
    script->set_endColor(LudexEngine::Color{0.0f, 0.0f, 1.0f, 1.0f});
    const Gradient& colors = line->GetParameters().colorGradient;
    // The last key is found from the count instead of assuming two keys. It must be at least 1, or
    // start and end would be the same key and the checks below would prove nothing.
    const int last = colors.GetNumColorKeys() - 1;
    ASSERT_GE(last, 1);
    EXPECT_EQ(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), colors.GetKey(0));
    EXPECT_EQ(0.0f, colors.GetKey(last).r);
    EXPECT_EQ(1.0f, colors.GetKey(last).b);
    // Both ends at once: the start colour, then the end colour.
    script->SetColors(LudexEngine::Color{0.0f, 1.0f, 0.0f, 1.0f}, LudexEngine::Color{1.0f, 1.0f, 0.0f, 1.0f});
    // Fetched afresh from the parameters after the call. The index in last is reused, as setting
    // the end colours is not expected to change the number of keys.
    EXPECT_EQ(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), line->GetParameters().colorGradient.GetKey(0));
    EXPECT_EQ(ColorRGBAf(1.0f, 1.0f, 0.0f, 1.0f), line->GetParameters().colorGradient.GetKey(last));

    GameObject& trailObject = scene.Add("Trail");
    // The trail's object was added after the first activation, so the roots are activated again.
    scene.ActivateRoots();
    auto* trail = static_cast<TrailRenderer*>(AddComponentByName(trailObject, "TrailRenderer"));
    ASSERT_NE(nullptr, trail);
    auto* trailScript = reinterpret_cast<LudexEngine::TrailRenderer*>(Wrap(trail));
    // 2.5, 0.5 and 0.125 are exact in binary floating point, so the values can be compared without
    // a tolerance.
    trailScript->set_time(2.5f);
    trailScript->set_startWidth(0.5f);
    trailScript->set_endWidth(0.125f);
    EXPECT_EQ(2.5f, trailScript->get_time());
    EXPECT_EQ(0.5f, trailScript->get_startWidth());
    EXPECT_EQ(0.125f, trailScript->get_endWidth());
    // Read from the native renderer as well, which rules out a value that merely sits in the
    // managed wrapper.
    EXPECT_EQ(2.5f, trail->GetTimeToLive());
    EXPECT_EQ(0.125f, trail->GetEndWidth());
}

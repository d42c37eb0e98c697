// The line and trail renderers' internal calls: each resolves under its managed name and refuses
// a null receiver.
#include <gtest/gtest.h>

#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/Math/Color.h"

using BindingsTests::BindingsTest;

TEST_F(BindingsTest, LineAndTrailCallsResolveAndRefuseANullRenderer)
{
    typedef void (*SetColor)(ScriptingObjectPtr, const ColorRGBAf*);
    typedef float (*GetFloat)(ScriptingObjectPtr);
    typedef void (*SetFloat)(ScriptingObjectPtr, float);
    const ColorRGBAf red(1, 0, 0, 1);
    for (const char* name : {"LudexEngine.LineRenderer::set_startColor_Injected(LudexEngine.Color&)",
             "LudexEngine.LineRenderer::set_endColor_Injected(LudexEngine.Color&)"})
    {
        SetColor call = ICall<SetColor>(name);
        ASSERT_NE(nullptr, call) << name;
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

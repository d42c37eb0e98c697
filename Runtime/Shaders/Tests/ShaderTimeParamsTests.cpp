/*
 * Feeds one time, delta and smoothed delta into SetShaderTimeParams and compares the built-in
 * vectors it writes, looked up by name through TimeVector.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/Shaders/ShaderUtilities.h"

namespace
{
    Vector4f TimeVector(const BuiltinShaderParamValues& values, const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVector(name, &index)) << name;
        // EXPECT_TRUE does not stop the test, so an unknown name must not reach GetVectorParam
        // with index -1. The all -1 vector matches none of the expected values.
        return index >= 0 ? values.GetVectorParam(index) : Vector4f(-1, -1, -1, -1);
    }
}

TEST(ShaderTimeParams, TheTimeVectorsFollowTimeAndClampedDeltas)
{
    BuiltinShaderParamValues values;
    ASSERT_FALSE(values.IsDirty());
    SetShaderTimeParams(values, 4.0f, 0.5f, 0.001f);
    EXPECT_TRUE(values.IsDirty());
    // Time 4 gives 4 / 20 = 0.2, then 4, 4 * 2 and 4 * 3.
    EXPECT_EQ(Vector4f(0.2f, 4.0f, 8.0f, 12.0f), TimeVector(values, "_Time"));
    // The same factors on the previous time, 4 - 0.5 = 3.5: the delta is subtracted unclamped, as
    // a clamped 0.2 would give 3.8.
    EXPECT_EQ(Vector4f(3.5f / 20.0f, 3.5f, 7.0f, 10.5f), TimeVector(values, "_LastTime"));
    // The arguments are time / 8, / 4, / 2 and time itself.
    EXPECT_EQ(Vector4f(std::sin(0.5f), std::sin(1.0f), std::sin(2.0f), std::sin(4.0f)), TimeVector(values, "_SinTime"));
    EXPECT_EQ(Vector4f(std::cos(0.5f), std::cos(1.0f), std::cos(2.0f), std::cos(4.0f)), TimeVector(values, "_CosTime"));
    const float pi = 3.1415927f;
    EXPECT_EQ(Vector4f(std::fmod(4.0f, pi), std::fmod(8.0f, pi), std::fmod(12.0f, pi), std::fmod(16.0f, pi)),
        TimeVector(values, "_PiTime"));
    // Delta 0.5 clamps to 0.2, smoothed 0.001 to 0.005.
    EXPECT_EQ(Vector4f(0.2f, 1.0f / 0.2f, 0.005f, 1.0f / 0.005f), TimeVector(values, "ludex_DeltaTime"));
}

/*
 * Warms up a one-variant collection on the null device and checks through the frame counters that
 * the pass is applied once while nothing is drawn.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

// The null device has no vertex chunk, so warm-up draws nothing there; it still applies every listed
// pass, and a second call waits for force.
TEST(ShaderVariantCollection, WarmUpOnTheNullDeviceAppliesPassesWithoutDrawing)
{
    ObjectModelTests::EnsureObjectModelStarted();
    // Both device pointers are cleared, and the assert confirms that the null device is in effect
    // before anything is counted.
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    ASSERT_TRUE(IsNullGfxDevice());
    ShaderFixtureWriter writer("Lab/NullWarmUp", 5);
    writer.Variant(writer.Pass(writer.SubShader(), "Main"), "#version 300 es\nvoid main(){}\n");
    Shader* shader = writer.CreateShader();
    ASSERT_NE(shader->GetShaderLabShader(), nullptr);

    ShaderVariantCollection collection;
    collection.Add(*shader, ShaderKeywordSet(), 0);
    // Fetched after the switch; a reference taken earlier would belong to the previous device and
    // its counters.
    GfxDevice& device = GetGfxDevice();
    const uint64_t passesBefore = device.GetFrameStats().setPassCalls;
    const uint64_t drawsBefore = device.GetFrameStats().drawCalls;
    ShaderVariantCollection::WarmUp(collection, false);
    EXPECT_TRUE(collection.IsWarmedUp());
    EXPECT_EQ(device.GetFrameStats().setPassCalls, passesBefore + 1);
    EXPECT_EQ(device.GetFrameStats().drawCalls, drawsBefore);
    // Warm-up must not leave a frame open on the device, even when it had nothing to draw.
    EXPECT_FALSE(device.IsInsideFrame());
    // Not forced, so the total stays at one pass above the start.
    ShaderVariantCollection::WarmUp(collection, false);
    EXPECT_EQ(device.GetFrameStats().setPassCalls, passesBefore + 1);
    Object::DestroyObject(shader);
}

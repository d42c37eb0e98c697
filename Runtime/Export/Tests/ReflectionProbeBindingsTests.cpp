// The runtime reflection system through the managed layer: the built-in system installed before
// the first scene reaches the probe manager's update when the frame ticks it.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/ScriptableRuntimeReflectionSystem.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"

using namespace BindingsTests;

namespace
{
    class ReflectionSystemBindingsTest : public BindingsTest
    {
    };
}

TEST_F(ReflectionSystemBindingsTest, TheInstalledBuiltinSystemRunsTheProbeManagersUpdate)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ReflectionProbes::Initialize();
    GameObject& go = CreateGameObject("Probe", "Transform", "ReflectionProbe", nullptr);
    ReflectionProbe& probe = *go.QueryComponent<ReflectionProbe>();
    ASSERT_EQ(-1, probe.dataIndex);

    ScriptableRuntimeReflectionSystem::CreateBuiltinReflectionSystem();
    ScriptableRuntimeReflectionSystem::SetDirty(1);
    EXPECT_FALSE(ScriptableRuntimeReflectionSystem::TickRealtimeReflectionProbes());
    EXPECT_EQ(0, ScriptableRuntimeReflectionSystem::GetDirty());
    // The update rebuilt the records, which gave the probe its index.
    EXPECT_EQ(0, probe.dataIndex);
    DestroyObjectHighLevel(&go);
}

// LudexEngine.Renderer as scripts use it: the managed members reach the native renderer's
// enabled state and sorting through the registered internal calls.
#include <gtest/gtest.h>

#include "Managed/LudexEngine.CoreModule/Renderer.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Testing/LogCapture.h"

using namespace BindingsTests;

namespace
{
    class RendererBindingsTest : public BindingsTest
    {
    protected:
        SceneTests::SceneBuilder m_Scene;
    };
}

TEST_F(RendererBindingsTest, ScriptSetsAndReadsBackSortingAndEnabledState)
{
    GameObject& go = m_Scene.Add("Sprite");
    m_Scene.ActivateRoots();
    SpriteRenderer* native = static_cast<SpriteRenderer*>(AddComponentByName(go, "SpriteRenderer"));
    ASSERT_NE(nullptr, native);
    ASSERT_TRUE(native->IsInScene());
    LudexEngine::Renderer* script = reinterpret_cast<LudexEngine::Renderer*>(Wrap(native));

    script->set_sortingOrder(-5);
    EXPECT_EQ(-5, script->get_sortingOrder());
    EXPECT_EQ(0x80007FFBu, native->GetSortingKey());
    script->set_sortingOrder(70000);  // kept to 16 bits
    EXPECT_EQ(4464, script->get_sortingOrder());

    script->set_sortingLayerID(0);
    EXPECT_EQ(0, script->get_sortingLayerID());
    {
        LogCapture log;
        script->set_sortingLayerID(424242);
        EXPECT_EQ(1u, log.Count());
    }
    EXPECT_EQ(0, native->GetSortingLayer());

    script->set_enabled(false);
    EXPECT_FALSE(native->GetEnabled());
    EXPECT_FALSE(native->IsInScene());
    script->set_enabled(true);
    EXPECT_TRUE(native->IsInScene());

    script->set_shadowCastingMode(2);
    EXPECT_EQ(2u, native->GetShadowCastingMode());
    script->set_receiveShadows(false);
    EXPECT_FALSE(native->GetReceiveShadows());

    typedef void (*SetOrder)(ScriptingObjectPtr, int32_t);
    EXPECT_EQ("NullReferenceException: ",
        Describe(Raised([&] { ICall<SetOrder>("LudexEngine.Renderer::set_sortingOrder(System.Int32)")(nullptr, 1); })));
}

// Scripts told that a renderer left the view may destroy it there and then.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Mono/Tests/ScriptBehaviourTestSupport.h"
#include "Runtime/Transform/Transform.h"

using namespace MonoTests;

namespace
{
    typedef ScriptBehaviourTest RendererScriptTest;

    void CountKindOne(void* userData, Object*, int32_t kind)
    {
        if (kind == 1)
            ++*static_cast<int*>(userData);
    }

    TEST_F(RendererScriptTest, AScriptMayDestroyTheRendererWhenItBecomesInvisible)
    {
        struct Case
        {
            const char* what;
            bool byCulling;
        };
        for (const Case& c : {Case{"disabled", false}, Case{"culled", true}})
        {
            MonoBehaviour* behaviour = AddScript(c.what, "HookScript");
            GameObject& go = behaviour->GetGameObject();
            AddComponent(go, TypeOf<Transform>());
            MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(go, TypeOf<MeshRenderer>()));
            ASSERT_TRUE(renderer->IsInScene()) << c.what;
            renderer->BecameVisible();
            int kindOne = 0;
            renderer->AddEvent(&CountKindOne, &kindOne);
            const int32_t goID = go.GetInstanceID();
            const int32_t rendererID = renderer->GetInstanceID();
            g_Hook = [](MonoBehaviour& self, const char* method) {
                if (std::string(method) == "OnBecameInvisible")
                    DestroyObjectHighLevel(self.GetGameObjectPtr());
            };
            if (c.byCulling)
                renderer->BecameInvisible();
            else
                renderer->SetEnabled(false);
            g_Hook = nullptr;
            EXPECT_EQ(nullptr, Object::FindInstanceIDInMemory(rendererID, false)) << c.what;
            EXPECT_EQ(0, kindOne) << c.what << ": no event from a destroyed renderer";
            EXPECT_EQ(0, Renderer::GetSceneRendererCount(goID)) << c.what;
        }
    }
}

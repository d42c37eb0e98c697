// Scripts told that a renderer left the view may destroy it there and then.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Mono/Tests/ScriptBehaviourTestSupport.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Serialize/TransferUtility.h"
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
        for (const Case& c : {Case{"disabled", false}, Case{"culled", true}, Case{"loaded disabled", false}})
        {
            MonoBehaviour* behaviour = AddScript(c.what, "HookScript");
            GameObject& go = behaviour->GetGameObject();
            AddComponent(go, TypeOf<Transform>());
            MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(go, TypeOf<MeshRenderer>()));
            // A script reaches its game object through the object's wrapper.
            ASSERT_NE(nullptr, Scripting::GetManagedWrapper(&go));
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
            else if (std::string(c.what) == "disabled")
                renderer->SetEnabled(false);
            else
            {
                // A stored form with the renderer off, read into it and awoken.
                GameObject& other = *NewGameObject("off");
                AddComponent(other, TypeOf<Transform>());
                MeshRenderer& off = *static_cast<MeshRenderer*>(AddComponent(other, TypeOf<MeshRenderer>()));
                off.SetEnabled(false);
                CopySerialized(off, *renderer);
            }
            g_Hook = nullptr;
            EXPECT_EQ(nullptr, Object::FindInstanceIDInMemory(rendererID, false)) << c.what;
            EXPECT_EQ(0, kindOne) << c.what << ": no event from a destroyed renderer";
            EXPECT_EQ(0, Renderer::GetSceneRendererCount(goID)) << c.what;
        }
    }
}

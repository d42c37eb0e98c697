// Scripts told that a renderer left the view may destroy it there and then.
#include <gtest/gtest.h>

#include <string>

#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/TrailRenderer.h"
#include "Runtime/Mono/Tests/ScriptBehaviourTestSupport.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Transform/Transform.h"

using namespace MonoTests;

namespace
{
    // Takes renderers of several types out of view while a script destroys their game object from
    // inside OnBecameInvisible. Every case builds a scripted object, marks its renderer visible,
    // then hides it by disabling it, culling it or loading a disabled state into it. The
    // destruction happens in the middle of that call, so the results are looked up by instance ID
    // afterwards.
    typedef ScriptBehaviourTest RendererScriptTest;

    // Kind 1 reaches listeners when a renderer turns invisible; userData points at the running
    // case's counter.
    void CountKindOne(void* userData, Object*, int32_t kind)
    {
        if (kind == 1)
            ++*static_cast<int*>(userData);
    }

    TEST_F(RendererScriptTest, AScriptMayDestroyTheRendererWhenItBecomesInvisible)
    {
        enum How
        {
            kDisabled,
            kCulled,
            kLoadedDisabled
        };
        struct Case
        {
            const char* what;
            How how;
            const ClassDescriptor* type;
        };
        const Case cases[] = {{"disabled", kDisabled, TypeOf<MeshRenderer>()},
            {"culled", kCulled, TypeOf<MeshRenderer>()}, {"loaded disabled", kLoadedDisabled, TypeOf<MeshRenderer>()},
            {"skinned, loaded disabled", kLoadedDisabled, TypeOf<SkinnedMeshRenderer>()},
            {"sprite, loaded disabled", kLoadedDisabled, TypeOf<SpriteRenderer>()},
            {"line, loaded disabled", kLoadedDisabled, TypeOf<LineRenderer>()},
            {"trail, loaded disabled", kLoadedDisabled, TypeOf<TrailRenderer>()},
            {"particles, loaded disabled", kLoadedDisabled, TypeOf<ParticleSystemRenderer>()}};
        for (const Case& c : cases)
        {
            MonoBehaviour* behaviour = AddScript(c.what, "HookScript");
            GameObject& go = behaviour->GetGameObject();
            AddComponent(go, TypeOf<Transform>());
            Renderer* renderer = static_cast<Renderer*>(AddComponent(go, c.type));
            // A script reaches its game object through the object's wrapper.
            ASSERT_NE(nullptr, Scripting::GetManagedWrapper(&go));
            // Without this the scene count of 0 at the end would prove nothing.
            ASSERT_TRUE(renderer->IsInScene()) << c.what;
            renderer->BecameVisible();
            int kindOne = 0;
            renderer->AddEvent(&CountKindOne, &kindOne);
            // Both IDs are read before the hook is set, because go and renderer dangle once it has
            // run.
            const int32_t goID = go.GetInstanceID();
            const int32_t rendererID = renderer->GetInstanceID();
            // Destroying the game object also takes self with it, while self's own method is still
            // being called.
            g_Hook = [](MonoBehaviour& self, const char* method) {
                if (std::string(method) == "OnBecameInvisible")
                    DestroyObjectHighLevel(self.GetGameObjectPtr());
            };
            if (c.how == kCulled)
                renderer->BecameInvisible();
            else if (c.how == kDisabled)
                renderer->SetEnabled(false);
            else
            {
                // A stored form with the renderer off, read into it and awoken.
                GameObject& other = *NewGameObject("off");
                AddComponent(other, TypeOf<Transform>());
                Renderer& off = *static_cast<Renderer*>(AddComponent(other, c.type));
                // Only the source is disabled, so the copy is what turns the live, visible
                // renderer off.
                off.SetEnabled(false);
                CopySerialized(off, *renderer);
            }
            // Cleared so that the hook cannot act on objects of later cases.
            g_Hook = nullptr;
            EXPECT_EQ(nullptr, Object::FindInstanceIDInMemory(rendererID, false)) << c.what;
            // The script is told before the listeners, so a count above 0 would mean the renderer
            // was still used after its destruction.
            EXPECT_EQ(0, kindOne) << c.what << ": no event from a destroyed renderer";
            EXPECT_EQ(0, Renderer::GetSceneRendererCount(goID)) << c.what;
        }
    }
}

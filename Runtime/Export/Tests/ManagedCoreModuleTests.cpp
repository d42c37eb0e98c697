// The core module's managed classes over the engine's own internal calls: what a script does with
// a game object reaches the native object, and a destroyed object is null to the script.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Transform/Transform.h"

using namespace BindingsTests;

namespace
{
    // Supplies the tag and delayed call managers when the context lacks them. A non-null member
    // means that this fixture made the manager, and TearDown removes just those, clearing the
    // context slot before destroying the object.
    class ManagedCoreModuleTest : public BindingsTest
    {
    protected:
        void SetUp() override
        {
            BindingsTest::SetUp();
            if (GetTagManagerPtr() == nullptr)
            {
                m_Tags = static_cast<TagManager*>(Object::Produce(TypeOf<TagManager>(), TypeOf<TagManager>(), 0,
                    kMemBaseObject, kCreateObjectDefault));
                // Given its defaults before it goes into the context, so no caller sees it half
                // set up.
                m_Tags->Reset();
                SetManagerInContext(kTagManager, m_Tags);
            }
            if (GetDelayedCallManagerPtr() == nullptr)
            {
                m_Calls = static_cast<DelayedCallManager*>(Object::Produce(TypeOf<DelayedCallManager>(),
                    TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
                SetManagerInContext(kDelayedCallManager, m_Calls);
            }
        }
        void TearDown() override
        {
            if (m_Tags != nullptr)
            {
                SetManagerInContext(kTagManager, nullptr);
                Object::DestroyObject(m_Tags);
            }
            if (m_Calls != nullptr)
            {
                SetManagerInContext(kDelayedCallManager, nullptr);
                Object::DestroyObject(m_Calls);
            }
            BindingsTest::TearDown();
        }

        static std::string Text(System::String* text) { return Str(FromOstrel(text)); }

        TagManager* m_Tags = nullptr;
        DelayedCallManager* m_Calls = nullptr;
    };
}

TEST_F(ManagedCoreModuleTest, ScriptsReachTheEngineAndSeeDestroyedObjectsAsNull)
{
    using LudexEngine::Component;
    using LudexEngine::GameObject;
    auto* hero = ostrel::New<GameObject>(ostrel::NewString("Hero"));
    ostrel::Ref<GameObject> ref = hero;
    ASSERT_TRUE(ref);
    // The cached pointer is untyped and holds an Object, so it is cast to that base first and then
    // down to the game object.
    auto* native = static_cast<::GameObject*>(static_cast<Object*>(hero->m_CachedPtr.value));
    // Wrapping the native object yields the managed one already made, so identity comparisons hold
    // in scripts.
    EXPECT_EQ(Wrap(native), FromOstrel(hero));
    EXPECT_EQ(native->GetInstanceID(), hero->GetInstanceID());
    EXPECT_EQ("Hero", Text(hero->get_name()));
    EXPECT_EQ("Untagged", Text(hero->get_tag()));

    // The transform: by the generic getter's cell, by the property, and back through the shortcut.
    auto* transform = hero->GetComponent<LudexEngine::Transform>();
    ASSERT_NE(nullptr, transform);
    EXPECT_EQ(Wrap(native->QueryTransform()), FromOstrel(transform));
    EXPECT_EQ(transform, hero->get_transform());
    EXPECT_EQ(hero, transform->get_gameObject().Get());
    EXPECT_EQ(transform, transform->GetComponent<LudexEngine::Transform>());
    // Asked before the probe is added, while the object has just its transform, so a base class
    // query finds nothing and gives null without raising.
    EXPECT_EQ(nullptr, hero->GetComponent<LudexEngine::Behaviour>());
    auto* probe = hero->AddComponent<ManagedProbe>();
    ASSERT_NE(nullptr, probe);
    EXPECT_EQ(probe, transform->GetComponent(ostrel::TypeObjectOf<ManagedProbe>()));

    // Destroys the native object and its components at once, so native must not be used below. The
    // managed objects remain in memory, which is why hero can still be called.
    GameObject::DestroyImmediate(hero);
    // The pointer inside ref is unchanged; comparison and truth test look at whether the native
    // object is alive.
    EXPECT_TRUE(ref == nullptr);
    EXPECT_FALSE(ref);
    EXPECT_EQ(0, hero->GetInstanceID());
    // The transform went with its game object, though it was not destroyed by name.
    EXPECT_TRUE(Component::op_Equality(transform, nullptr));
    // Calls that need the native object raise, unlike the instance ID above, which reads 0.
    EXPECT_EQ("NullReferenceException: ", Describe(Raised([&] { transform->get_tag(); })));
    EXPECT_EQ("NullReferenceException: ", Describe(Raised([&] { hero->GetComponent<LudexEngine::Transform>(); })));
    // A game object answers with itself, so this works even after destruction.
    EXPECT_EQ(hero, hero->get_gameObject());
}

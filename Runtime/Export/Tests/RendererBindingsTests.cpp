// LudexEngine.Renderer as scripts use it: the managed members reach the native renderer's
// enabled state and sorting through the registered internal calls.
#include <gtest/gtest.h>

#include "Managed/LudexEngine.CoreModule/Renderer.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Shaders/Material.h"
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
    // Needs the active object from ActivateRoots; the enabled checks below start from a renderer
    // that is in the scene.
    ASSERT_TRUE(native->IsInScene());
    LudexEngine::Renderer* script = reinterpret_cast<LudexEngine::Renderer*>(Wrap(native));

    script->set_sortingOrder(-5);
    EXPECT_EQ(-5, script->get_sortingOrder());
    // The low half holds the order offset by 0x8000, so -5 becomes 0x8000 - 5 = 0x7FFB and
    // negative orders sort before positive ones as unsigned numbers. The high half is 0x8000 with
    // layer 0.
    EXPECT_EQ(0x80007FFBu, native->GetSortingKey());
    script->set_sortingOrder(70000);  // kept to 16 bits
    // 70000 - 65536 = 4464.
    EXPECT_EQ(4464, script->get_sortingOrder());

    script->set_sortingLayerID(0);
    EXPECT_EQ(0, script->get_sortingLayerID());
    {
        LogCapture log;
        // No sorting layer has this id: one message is logged and the renderer stays on layer 0.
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
    // The internal call is invoked directly with a null object, so the exception comes from the
    // binding itself.
    EXPECT_EQ("NullReferenceException: ",
        Describe(Raised([&] { ICall<SetOrder>("LudexEngine.Renderer::set_sortingOrder(System.Int32)")(nullptr, 1); })));
}

// renderer.material makes the renderer's own copy once; sharedMaterial(s) store what they are given.
TEST_F(RendererBindingsTest, ScriptReadsOwnMaterialCopyAndSetsSharedMaterials)
{
    GameObject& go = m_Scene.Add("Sprite");
    m_Scene.ActivateRoots();
    SpriteRenderer* native = static_cast<SpriteRenderer*>(AddComponentByName(go, "SpriteRenderer"));
    ASSERT_NE(nullptr, native);
    LudexEngine::Renderer* script = reinterpret_cast<LudexEngine::Renderer*>(Wrap(native));
    ::Material* shared = ::Material::CreateMaterial(static_cast<Shader*>(nullptr), 0);
    shared->SetName("Skin");
    ::Material* other = ::Material::CreateMaterial(static_cast<Shader*>(nullptr), 0);
    // Goes from the script's material to the native one, passing null through so that an empty
    // slot can be compared too.
    auto nativeOf = [](LudexEngine::Material* material) {
        return material != nullptr
            ? static_cast<::Material*>(static_cast<Object*>(material->m_CachedPtr.value))
            : nullptr;
    };

    // With two slots in place, setting the single shared material replaces slot 0 and leaves the
    // count alone.
    native->SetMaterialCount(2);
    script->set_sharedMaterial(reinterpret_cast<LudexEngine::Material*>(Wrap(shared)));
    EXPECT_EQ(2, native->GetMaterialCount());  // two or more slots are kept
    EXPECT_EQ(shared, nativeOf(script->get_sharedMaterial()));

    LogCapture log;
    ::Material* copy = nativeOf(script->get_material());
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(shared, copy);
    EXPECT_STREQ("Skin (Instance)", copy->GetName());
    // The copy records which renderer it belongs to, and the slot now holds the copy's id in place
    // of the shared material's. Reading the material again must therefore give this copy and not a
    // copy of the copy.
    EXPECT_EQ(native->GetInstanceID(), copy->GetOwnerInstanceID());
    EXPECT_EQ(copy->GetInstanceID(), native->GetMaterial(0));
    EXPECT_EQ(copy, nativeOf(script->get_material()));  // the same copy again
    EXPECT_EQ(copy, nativeOf(script->get_sharedMaterial()));

    // A slot past the end grows the list and holds the new copy.
    ::Material* fourth = native->GetInstantiatedMaterial(3, true);
    ASSERT_NE(nullptr, fourth);
    // Index 3 needs four slots, so the list grows from 2 to 4.
    EXPECT_EQ(4, native->GetMaterialCount());
    EXPECT_EQ(fourth->GetInstanceID(), native->GetMaterial(3));

    ostrel::Array<ostrel::Ref<LudexEngine::Material>>* array = ostrel::Array<ostrel::Ref<LudexEngine::Material>>::New(
        2);
    (*array)[0] = reinterpret_cast<LudexEngine::Material*>(Wrap(other));
    // The batch covers four submeshes, more than the two materials set next, and its count is
    // expected to drop to 2 with them.
    native->SetStaticBatchInfo(0, 4);
    script->set_sharedMaterials(array);
    EXPECT_EQ(2, native->GetMaterialCount());
    EXPECT_EQ(other->GetInstanceID(), native->GetMaterial(0));
    EXPECT_EQ(0, native->GetMaterial(1));  // null is an empty slot
    EXPECT_EQ(2, native->GetStaticBatchInfo().subMeshCount);

    // Reading the materials puts an owned instance in each slot, including slot 1, which was
    // empty.
    ostrel::Array<ostrel::Ref<LudexEngine::Material>>* materials = script->get_materials();
    ASSERT_NE(nullptr, materials);
    ASSERT_EQ(2, materials->Length());
    for (int i = 0; i < 2; ++i)
    {
        ::Material* instance = nativeOf((*materials)[i].Get());
        ASSERT_NE(nullptr, instance) << i;
        EXPECT_EQ(native->GetInstanceID(), instance->GetOwnerInstanceID()) << i;
        EXPECT_EQ(instance->GetInstanceID(), native->GetMaterial(i)) << i;
    }

    typedef void (*SetArray)(ScriptingObjectPtr, ScriptingArrayPtr);
    EXPECT_EQ("ArgumentNullException", ClassNameOf(Raised([&] {
        // A null array is refused before anything changes, so the list still has its two slots.
        ICall<SetArray>("LudexEngine.Renderer::SetMaterialArray(LudexEngine.Material[])")(Wrap(native), nullptr);
    })));
    EXPECT_EQ(2, native->GetMaterialCount());

    // The first two are no longer in any slot since sharedMaterials replaced the list, so only
    // these pointers still reach them. The list of four is built in full before the first is
    // destroyed.
    for (::Material* material : {copy, fourth, nativeOf((*materials)[0].Get()), nativeOf((*materials)[1].Get())})
        Object::DestroyObject(material);
    Object::DestroyObject(shared);
    Object::DestroyObject(other);
}

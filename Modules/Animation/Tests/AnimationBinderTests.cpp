// The legacy binder: curve IDs shared across clips, transforms, activity, serialized fields and packed
// material properties, and the writes back through bound records.
#include <gtest/gtest.h>

#include <cstring>

#include "Modules/Animation/AnimationBinder.h"
#include "Modules/Animation/Animator.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Builds a small hierarchy for each test: root has the children arm and leg, and arm has the
    // child hand. Curve paths are relative to root, so "arm/hand" names the hand and an empty path
    // names root itself. Tests put curves into lookup, and BindCurves turns them into the records
    // in curves and the transforms in affected.
    class AnimationBinderTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        void SetUp() override
        {
            // Created before a test binds through the lookup, and cleaned up in TearDown once the
            // hierarchy is gone.
            InitializeGenericAnimationBindingCache();
            root = &CreateGameObject("root", "Transform", nullptr);
            arm = &Child("arm", *root);
            hand = &Child("hand", *arm);
            leg = &Child("leg", *root);
        }
        void TearDown() override
        {
            DestroyObjectHighLevel(root);
            CleanupGenericAnimationBindingCache();
        }
        // The component names form a list ended by null, as in SetUp. A null component therefore
        // ends the list right after "Transform", and the last null closes it when a component is
        // given.
        GameObject& Child(const char* name, GameObject& parent, const char* component = nullptr)
        {
            GameObject& object = CreateGameObject(name, "Transform", component, nullptr);
            object.QueryComponent<Transform>()->SetParent(parent.QueryComponent<Transform>());
            return object;
        }
        static Transform& T(GameObject& object) { return *object.QueryComponent<Transform>(); }
        // The hash has to be calculated before Insert. The returned index is also the position of
        // this curve's record in curves after BindCurves, which is how the tests find their
        // results.
        int32_t Add(const char* path, const ClassDescriptor* type, const char* attribute)
        {
            CurveID id(path, type, attribute, nullptr, 0);
            id.CalculateHash();
            return lookup.Insert(id);
        }

        AnimationBinder binder;
        CurveIDLookup lookup;
        dynamic_array<BoundCurve> curves{kMemTempAlloc};
        dynamic_array<Transform*> affected{kMemTempAlloc};
        GameObject* root = nullptr;
        GameObject* arm = nullptr;
        GameObject* hand = nullptr;
        GameObject* leg = nullptr;
    };
}

TEST_F(AnimationBinderTest, EqualCurvesShareOneIndexInInsertionOrder)
{
    lookup.Prepare(2048);
    EXPECT_EQ(2048u, lookup.BucketCount());
    EXPECT_EQ(0, Add("arm", TypeOf<Transform>(), "m_LocalPosition"));
    EXPECT_EQ(1, Add("arm", TypeOf<Transform>(), "m_LocalScale"));
    // Another clip's copy of the same curve (other text buffers, same content).
    const char path[] = "arm";
    const char attribute[] = "m_LocalPosition";
    // A comparison by pointer would give a new index here, since the local arrays have addresses
    // of their own. Index 0 shows that the text is compared.
    EXPECT_EQ(0, Add(path, TypeOf<Transform>(), attribute));
    // Same path and attribute, other class: another curve.
    EXPECT_EQ(2, Add("arm", TypeOf<GameObject>(), "m_LocalPosition"));
    EXPECT_EQ(3u, lookup.Size());
    // A smaller request leaves the larger table as it is.
    lookup.Prepare(16);
    EXPECT_EQ(2048u, lookup.BucketCount()) << "never shrinks";

    // Path and attribute are both empty here, and the hash must still not come out as 0, 1 or 2.
    CurveID id("", TypeOf<Transform>(), "", nullptr, 0);
    id.CalculateHash();
    EXPECT_GT(id.hash, 2u);
}

TEST_F(AnimationBinderTest, BindsTransformsActivityAndMarksTopmostAnimatedTransforms)
{
    // Three of these eight curves must stay unbound: "arm/finger" names no child, m_Nothing is no
    // Transform attribute, and root carries no Animator. They keep their index, so later records
    // do not move up.
    const int32_t armPosition = Add("arm", TypeOf<Transform>(), "m_LocalPosition");
    const int32_t handRotation = Add("arm/hand", TypeOf<Transform>(), "m_LocalRotation");
    const int32_t legEuler = Add("leg", TypeOf<Transform>(), "m_LocalEuler");
    const int32_t rootScale = Add("", TypeOf<Transform>(), "m_LocalScale");
    const int32_t missing = Add("arm/finger", TypeOf<Transform>(), "m_LocalPosition");
    const int32_t unknown = Add("leg", TypeOf<Transform>(), "m_Nothing");
    const int32_t active = Add("leg", TypeOf<GameObject>(), "m_IsActive");
    const int32_t animator = Add("", TypeOf<Animator>(), "MotionT.x");
    // A leftover record with a made-up kind. BindCurves has to replace the contents: appending
    // would give nine records, and index 0 would still hold 99 in place of the arm's position.
    curves.push_back(BoundCurve());
    curves[0].bindType = 99;

    binder.BindCurves(lookup, T(*root), curves, affected);
    ASSERT_EQ(8u, curves.size());
    struct Expected
    {
        int32_t index;
        int32_t kind;
        Object* target;
    } table[] = {{armPosition, kBindTransformPosition, &T(*arm)}, {handRotation, kBindTransformRotation, &T(*hand)},
        {legEuler, kBindTransformEuler, &T(*leg)}, {rootScale, kBindTransformScale, &T(*root)},
        {missing, kUnbound, nullptr}, {unknown, kUnbound, nullptr}, {active, kBindGameObjectActive, leg},
        {animator, kUnbound, nullptr}};
    for (const Expected& e : table)
    {
        const BoundCurve& record = curves[e.index];
        EXPECT_EQ(e.kind, record.bindType) << e.index;
        EXPECT_EQ(e.target, record.targetObject) << e.index;
        // An unbound record has a null target and instance ID 0.
        EXPECT_EQ(e.target != nullptr ? e.target->GetInstanceID() : 0, record.targetInstanceID) << e.index;
    }
    // The root carries a curve itself, so it alone is the topmost marked transform.
    ASSERT_EQ(1u, affected.size());
    EXPECT_EQ(&T(*root), affected[0]);

    // Without the root's curve: arm (covering hand) and leg, in hierarchy order.
    CurveIDLookup childrenOnly;
    // Inserted as hand, leg, arm, an order unlike that of the hierarchy, so the result arm, leg
    // below cannot come from insertion order.
    for (const char* path : {"arm/hand", "leg", "arm"})
    {
        CurveID id(path, TypeOf<Transform>(), "m_LocalPosition", nullptr, 0);
        id.CalculateHash();
        childrenOnly.Insert(id);
    }
    // The output arrays still hold the eight records and the root transform of the first call. The
    // sizes 3 and 2 show that both start afresh.
    binder.BindCurves(childrenOnly, T(*root), curves, affected);
    ASSERT_EQ(3u, curves.size());
    ASSERT_EQ(2u, affected.size());
    EXPECT_EQ(&T(*arm), affected[0]);
    EXPECT_EQ(&T(*leg), affected[1]);

    // Curves that all miss bind nothing and affect nothing.
    CurveIDLookup lost;
    CurveID id("ghost", TypeOf<Transform>(), "m_LocalPosition", nullptr, 0);
    id.CalculateHash();
    lost.Insert(id);
    binder.BindCurves(lost, T(*root), curves, affected);
    ASSERT_EQ(1u, curves.size());
    EXPECT_EQ(kUnbound, curves[0].bindType);
    EXPECT_TRUE(affected.empty());
}

TEST_F(AnimationBinderTest, SerializedFieldsBindThroughTheTypeTreeAndTakeFloats)
{
    GameObject& body = Child("body", *root, "Rigidbody2D");
    // The class is looked up by name in the type registry. The assert ends the test if it is not
    // registered, before the null type could reach the component query.
    const ClassDescriptor* bodyType = TypeManager::Get().ClassNameToType("Rigidbody2D", false);
    ASSERT_NE(nullptr, bodyType);
    Object& component = *body.QueryComponentByType(bodyType);
    // Both outputs are reused by the direct BindCurve calls in this test, so a value can carry
    // over from one call to the next.
    void* ptr = nullptr;
    int32_t kind = 0;
    ASSERT_TRUE(binder.BindCurve(bodyType, component, "m_Mass", ptr, kind));
    EXPECT_EQ(kBindFloat, kind);
    ASSERT_TRUE(binder.BindCurve(bodyType, component, "m_Interpolate", ptr, kind));
    EXPECT_EQ(kBindInt, kind);
    // The transform's stored pose floats have no place in the object (the live pose is in its
    // hierarchy), yet bind as float fields; components the field lacks do not.
    Object& arm_ = T(*arm);
    for (const char* attribute : {"m_LocalPosition.z", "m_LocalRotation.w", "m_LocalScale.x"})
    {
        EXPECT_TRUE(binder.BindCurve(TypeOf<Transform>(), arm_, attribute, ptr, kind)) << attribute;
        EXPECT_EQ(kBindFloat, kind) << attribute;
        EXPECT_NE(nullptr, ptr) << attribute;
    }
    // Position has no w, ".xy" is more than one component letter, and a bare dot names none.
    // m_LocalEuler binds as a whole attribute through BindCurves, but not with a component here.
    for (const char* attribute : {"m_LocalPosition.w", "m_LocalScale.xy", "m_LocalPosition.", "m_LocalEuler.x"})
        EXPECT_FALSE(binder.BindCurve(TypeOf<Transform>(), arm_, attribute, ptr, kind)) << attribute;
    for (const char* attribute : {"m_Mass.x", "m_Nothing", ""})
    {
        EXPECT_FALSE(binder.BindCurve(bodyType, component, attribute, ptr, kind)) << attribute;
        // The successful binds above left kind at kBindFloat and ptr non-null, so these values
        // also show that a failing bind clears both outputs.
        EXPECT_EQ(kUnbound, kind) << attribute;
        EXPECT_EQ(nullptr, ptr) << attribute;
    }

    // Through the lookup (the generic cache) and back through the value setter.
    const int32_t mass = Add("body", bodyType, "m_Mass");
    binder.BindCurves(lookup, T(*root), curves, affected);
    ASSERT_EQ(kBindFloat, curves[mass].bindType);
    // The setter writes through the record and the getter reads back through the same one. 3.5 has
    // an exact float form, so comparing with EXPECT_EQ is sound.
    EXPECT_TRUE(AnimationBinder::SetFloatValue(curves[mass], 3.5f));
    EXPECT_EQ(3.5f, GetBoundCurveFloatValue(curves[mass]));
    // The bound object is a body and not a transform, so no transform is marked as affected.
    EXPECT_TRUE(affected.empty());

    // An object-reference field takes no float write.
    GameObject& badge = Child("badge", *root, "SpriteRenderer");
    Object& sprite = *badge.QueryComponentByType(TypeOf<SpriteRenderer>());
    ASSERT_TRUE(binder.BindCurve(TypeOf<SpriteRenderer>(), sprite, "m_Sprite", ptr, kind));
    EXPECT_EQ(kBindSpritePPtr, kind);
    // BindCurve hands back just the pointer and the kind, so the target object has to be filled in
    // by hand.
    BoundCurve reference;
    reference.bindType = kind;
    reference.targetPtr = ptr;
    reference.targetObject = &sprite;
    const PPtr<Sprite> before = static_cast<SpriteRenderer&>(sprite).GetSpritePPtr();
    // The setter returns true although it stores nothing, so its result does not prove that a
    // value was written. The comparison with the earlier reference does.
    EXPECT_TRUE(AnimationBinder::SetFloatValue(reference, 12345.0f));
    EXPECT_EQ(before, static_cast<SpriteRenderer&>(sprite).GetSpritePPtr());
}

TEST_F(AnimationBinderTest, MaterialAttributesPackKindPropertyComponentAndIndex)
{
    GameObject& badge = Child("badge", *root, "SpriteRenderer");
    Renderer& renderer = *badge.QueryComponent<Renderer>();
    // The kind value packs three things: bind kind, component and property ID. The material index
    // travels in the pointer. "[1]._Color.a" gives index 1, property _Color and component 3, as r,
    // g, b, a count from 0. For a texture the scale comes first, so scale.y is 1 and offset.x is
    // 2.
    struct Case
    {
        const char* attribute;
        const char* property;
        int32_t kind;
        int32_t component;
        intptr_t materialIndex;
    } cases[] = {
        {"[1]._Color.a", "_Color", kBindMaterialVectorComponent, 3, 1},
        {"_MainTex_ST.x", "_MainTex_ST", kBindMaterialVectorComponent, 0, 0},
        {"_Color.r", "_Color", kBindMaterialVectorComponent, 0, 0},
        {"_Tint.w", "_Tint", kBindMaterialVectorComponent, 3, 0},
        {"_MainTex.scale.y", "_MainTex", kBindMaterialScaleOffset, 1, 0},
        {"_MainTex.offset.x", "_MainTex", kBindMaterialScaleOffset, 2, 0},
        {"[ 2]._Glossiness", "_Glossiness", kBindMaterialFloat, 0, 2},
        {"_Glossiness", "_Glossiness", kBindMaterialFloat, 0, 0},
    };
    for (const Case& c : cases)
    {
        void* ptr = nullptr;
        int32_t kind = 0;
        ASSERT_TRUE(binder.BindCurve(TypeOf<Material>(), renderer, c.attribute, ptr, kind)) << c.attribute;
        EXPECT_EQ(c.kind, animation_binder::MaterialBindKind(kind)) << c.attribute;
        EXPECT_EQ(c.component, animation_binder::MaterialComponent(kind)) << c.attribute;
        EXPECT_EQ(FastPropertyName(c.property).index, animation_binder::MaterialPropertyID(kind)) << c.attribute;
        // The pointer holds a number here and not an address. Index 0 arrives as a null pointer,
        // so null does not mean a failed bind for materials; the return value and the kind tell
        // that.
        EXPECT_EQ(c.materialIndex, reinterpret_cast<intptr_t>(ptr)) << c.attribute;
    }
    // These name a component by a whole word, give an index without a property, use a letter that
    // is no component, or ask for several components at once.
    for (const char* attribute : {"_Color.red", "[2]", "_Color.q", "[1]._Color.rgb"})
    {
        void* ptr = nullptr;
        int32_t kind = 0;
        EXPECT_FALSE(binder.BindCurve(TypeOf<Material>(), renderer, attribute, ptr, kind)) << attribute;
        EXPECT_EQ(kUnbound, kind) << attribute;
    }

    // Through the lookup: the renderer of the game object is the target; none means unbound.
    const int32_t onBadge = Add("badge", TypeOf<Material>(), "_Glossiness");
    const int32_t onArm = Add("arm", TypeOf<Material>(), "_Glossiness");
    binder.BindCurves(lookup, T(*root), curves, affected);
    EXPECT_EQ(&renderer, curves[onBadge].targetObject);
    EXPECT_EQ(kUnbound, curves[onArm].bindType);
}

TEST_F(AnimationBinderTest, MaterialWritesGoToTheRenderersOwnMaterialWithinItsSlots)
{
    GameObject& badge = Child("badge", *root, "SpriteRenderer");
    Renderer& renderer = *badge.QueryComponent<Renderer>();
    // One material without a shader goes into both slots, so a write that reached the shared
    // material would show in slot 0 as well.
    Material* shared = Material::CreateMaterial(static_cast<Shader*>(nullptr), 0);
    renderer.SetMaterialCount(2);
    renderer.SetMaterial(shared->GetInstanceID(), 0);
    renderer.SetMaterial(shared->GetInstanceID(), 1);

    BoundCurve curve;
    curve.targetObject = &renderer;
    ASSERT_TRUE(binder.BindCurve(TypeOf<Material>(), renderer, "[1]._Glossiness", curve.targetPtr, curve.bindType));
    EXPECT_TRUE(AnimationBinder::SetFloatValue(curve, 0.75f));
    // Fetched after the write: 0.75 in this copy shows that the setter wrote to the same instance
    // that the renderer returns for slot 1.
    Material* own = renderer.GetInstantiatedMaterial(1, true);
    ASSERT_NE(nullptr, own);
    EXPECT_NE(shared, own);
    EXPECT_EQ(0.75f, own->GetFloat(FastPropertyName("_Glossiness").index));
    EXPECT_EQ(shared->GetInstanceID(), renderer.GetMaterial(0)) << "other slots keep the shared material";

    // A slot at or beyond the count, or below zero, writes nothing.
    for (const char* attribute : {"[2]._Glossiness", "[-1]._Glossiness"})
    {
        BoundCurve outside;
        outside.targetObject = &renderer;
        // Binding succeeds even for slots 2 and -1 of a renderer with two, because the index is
        // just packed into the pointer. The range is checked when the value is written.
        ASSERT_TRUE(binder.BindCurve(TypeOf<Material>(), renderer, attribute, outside.targetPtr, outside.bindType));
        EXPECT_FALSE(AnimationBinder::SetFloatValue(outside, 0.25f)) << attribute;
        // A write outside the slots must not make the renderer grow to fit it.
        EXPECT_EQ(2, renderer.GetMaterialCount()) << attribute;
    }
    // The failed writes used 0.25, so 0.75 shows that they did not land in slot 1 either.
    EXPECT_EQ(0.75f, own->GetFloat(FastPropertyName("_Glossiness").index));
    // The test created this material outside the root's hierarchy, so it destroys it here itself.
    DestroyObjectHighLevel(shared);
}

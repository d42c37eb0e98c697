// Curve keys bound to the scene: native fields found by the CRC-32 of their path, the active state
// of child game objects, custom providers, and the value accessors' conversions.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/kinetra/MuscleCurveNames.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
    // Accepts "m_Custom" for float curves; remembers what it was asked.
    class FakeProvider : public IAnimationBinding
    {
    public:
        explicit FakeProvider(const char* accepted) : m_Accepted(accepted) {}
        // Reads and writes share one field, so a value sent through a bound curve can be checked
        // both on the provider and by reading the curve back.
        float ReadFloat(const BoundCurve&) const override { return stored; }
        void WriteFloat(const BoundCurve&, float value) const override { stored = value; }
        void WriteObjectReference(const BoundCurve&, int32_t) const override {}
        int32_t ReadObjectReference(const BoundCurve&) const override { return 0; }
        // Claims an attribute only when the whole name matches and the curve is not an object
        // reference; false leaves it for other providers or the native field table.
        bool ResolvePath(const core::string& path, bool isObjectReference, GenericBinding& out) const override
        {
            if (isObjectReference || path != m_Accepted)
                return false;
            // A nonzero mark that the provider test finds again in the finished binding, showing
            // that what a provider writes here is kept.
            out.customFlags = 1;
            return true;
        }
        const ClassDescriptor* BindProperty(Object&, const GenericBinding&, int32_t& propertyIndex) const override
        {
            // The index and the returned type must both come out of BindGeneric: the test expects
            // 3 in the curve's propertyIndex and float as the result.
            propertyIndex = 3;
            return TypeOf<float>();
        }
        // Mutable because the interface's write method is const, yet the written value has to be
        // kept.
        mutable float stored = 0.0f;
        // Borrowed, not copied: the string must outlive the provider. The tests pass literals.
        const char* m_Accepted;
    };

    class GenericBindingCacheTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        void SetUp() override
        {
            // The cache has to exist before a test calls Binding or registers a provider, since
            // both go through the global instance.
            InitializeGenericAnimationBindingCache();
            kinetra::InitializeMuscleCurveNames();
            root = &CreateGameObject("root", "Transform", nullptr);
            child = &CreateGameObject("child", "Transform", nullptr);
            child->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>());
        }
        void TearDown() override
        {
            // Only the root is named here, so the child and anything else a test creates are
            // parented under it to go with it. Objects are destroyed before the cache is cleaned
            // up.
            DestroyObjectHighLevel(root);
            CleanupGenericAnimationBindingCache();
            kinetra::CleanupMuscleCurveNames();
        }
        Transform& RootTransform() { return *root->QueryComponent<Transform>(); }
        Transform& ChildTransform() { return *child->QueryComponent<Transform>(); }
        // Builds a float binding through the cache. Providers are consulted during this call, so a
        // test must register them before it, not merely before BindGeneric.
        GenericBinding Binding(const char* path, const ClassDescriptor* type, const char* attribute)
        {
            GenericBinding binding;
            GetGenericAnimationBindingCache()->CreateGenericBinding(path, type, 0, attribute, false, binding);
            return binding;
        }

        GameObject* root = nullptr;
        GameObject* child = nullptr;
    };
}

TEST_F(GenericBindingCacheTest, NativeFieldsBindByTheHashOfTheirPath)
{
    GenericAnimationBindingCache& cache = *GetGenericAnimationBindingCache();
    GameObject& bodyObject = CreateGameObject("body", "Transform", "Rigidbody2D", nullptr);
    bodyObject.QueryComponent<Transform>()->SetParent(&RootTransform());
    Transform& bodyTransform = *bodyObject.QueryComponent<Transform>();
    const ClassDescriptor* bodyType = TypeManager::Get().ClassNameToType("Rigidbody2D", false);
    ASSERT_NE(nullptr, bodyType);

    const GenericBinding mass = Binding("body", bodyType, "m_Mass");
    // The hash covers the characters alone, without the terminating zero: 4 for "body" and 6 for
    // "m_Mass".
    EXPECT_EQ(ComputeCRC32("body", 4), mass.path);
    EXPECT_EQ(ComputeCRC32("m_Mass", 6), mass.attribute);
    // Zero means that no provider claimed the attribute, which leaves it to be matched by hash
    // among the native fields.
    EXPECT_EQ(0, mass.customType);
    BoundCurve curve;
    EXPECT_EQ(TypeOf<float>(), cache.BindGeneric(mass, bodyTransform, curve));
    EXPECT_EQ(kBindFloat, curve.bindType);
    EXPECT_EQ(bodyObject.QueryComponentByType(bodyType), curve.targetObject);
    // For a native field the setter reports whether the value changed: the first 2.5 replaces a
    // different mass and gives true, the second finds 2.5 already there and gives false.
    EXPECT_TRUE(SetBoundCurveFloatValue(curve, 2.5f));
    EXPECT_FALSE(SetBoundCurveFloatValue(curve, 2.5f));
    EXPECT_EQ(2.5f, GetBoundCurveFloatValue(curve));

    BoundCurve interpolate;
    EXPECT_EQ(TypeOf<int>(), cache.BindGeneric(Binding("body", bodyType, "m_Interpolate"), bodyTransform, interpolate));
    EXPECT_EQ(kBindInt, interpolate.bindType);

    // Not in the table, or not a field whose bytes live in the object (copied on transfer).
    for (const char* attribute : {"m_Mass.x", "m_BodyType", "m_LocalPosition.x"})
    {
        BoundCurve missing;
        // Each name is looked up on the class it belongs to, so the failure is due to the field
        // itself and not to a wrong component type.
        const ClassDescriptor* type = std::strcmp(attribute, "m_LocalPosition.x") == 0 ? TypeOf<Transform>() : bodyType;
        EXPECT_EQ(nullptr, cache.BindGeneric(Binding("body", type, attribute), bodyTransform, missing)) << attribute;
        EXPECT_EQ(kUnbound, missing.bindType) << attribute;
    }
    // No such component on the object.
    BoundCurve none;
    // The binding is the one that worked on the body; the child has just a Transform, so there is
    // no Rigidbody2D to bind to.
    EXPECT_EQ(nullptr, cache.BindGeneric(mass, ChildTransform(), none));
    // m_Mass is a float, so binding it as an object reference fails even on the object that has
    // the component.
    EXPECT_EQ(nullptr, cache.BindPPtrGeneric(mass, bodyTransform, none));
}

TEST_F(GenericBindingCacheTest, ActiveStateBindsOnChildrenOnly)
{
    GenericAnimationBindingCache& cache = *GetGenericAnimationBindingCache();
    BoundCurve curve;
    EXPECT_EQ(nullptr, cache.BindGeneric(Binding("", TypeOf<GameObject>(), "m_IsActive"), RootTransform(), curve))
        << "the animated root's own game object is never bound";
    EXPECT_EQ(kUnbound, curve.bindType);
    // The value type is bool, but the bind type is a kind of its own and the target is the game
    // object rather than a component.
    EXPECT_EQ(TypeOf<bool>(),
        cache.BindGeneric(Binding("child", TypeOf<GameObject>(), "m_IsActive"), ChildTransform(), curve));
    EXPECT_EQ(kBindGameObjectActive, curve.bindType);
    EXPECT_EQ(child, curve.targetObject);
    // The state does flip here, so for this kind a false result must not be read as "nothing
    // happened".
    EXPECT_FALSE(SetBoundCurveFloatValue(curve, 0.0f)) << "reports no change";
    EXPECT_FALSE(child->IsSelfActive());
    EXPECT_EQ(0.0f, GetBoundCurveFloatValue(curve));
    // Any nonzero value activates, negative ones included; a test for "greater than zero" would
    // leave the child inactive.
    SetBoundCurveFloatValue(curve, -1.0f);
    EXPECT_TRUE(child->IsSelfActive());
}

TEST_F(GenericBindingCacheTest, ProvidersClaimAttributesOfTheirClasses)
{
    GenericAnimationBindingCache& cache = *GetGenericAnimationBindingCache();
    FakeProvider declining("m_Other");
    FakeProvider accepting("m_Custom");
    // Registered on Component, this provider is also asked about Transform attributes. It refuses
    // "m_Custom", so the claim by number 30 below shows that a refusal passes the attribute on.
    cache.RegisterIAnimationBinding(TypeOf<Component>(), 29, &declining);
    cache.RegisterIAnimationBinding(TypeOf<Transform>(), 30, &accepting);
    cache.RegisterIAnimationBinding(TypeOf<GameObject>(), 41, &accepting);  // out of range: ignored

    GenericBinding custom = Binding("child", TypeOf<Transform>(), "m_Custom");
    EXPECT_EQ(30, custom.customType);
    EXPECT_EQ(1, custom.customFlags);
    EXPECT_EQ(ComputeCRC32("child", 5), custom.path);
    BoundCurve curve;
    EXPECT_EQ(TypeOf<float>(), cache.BindGeneric(custom, ChildTransform(), curve));
    // For a claimed attribute the bind type is the provider's registration number itself, and the
    // accessors then go through customBinding.
    EXPECT_EQ(30, curve.bindType);
    EXPECT_EQ(&accepting, curve.customBinding);
    EXPECT_EQ(3, curve.propertyIndex);
    // The provider's write returns nothing, so the setter reports false although 7 was stored.
    EXPECT_FALSE(SetBoundCurveFloatValue(curve, 7.0f));
    EXPECT_EQ(7.0f, accepting.stored);
    EXPECT_EQ(7.0f, GetBoundCurveFloatValue(curve));

    // Declined everywhere: the type-tree table serves it.
    EXPECT_EQ(0, Binding("child", TypeOf<Transform>(), "m_LocalScale.x").customType);
    // A class outside the registration's class range is not offered to the provider.
    EXPECT_EQ(0, Binding("child", TypeOf<GameObject>(), "m_Custom").customType);
}

TEST_F(GenericBindingCacheTest, AccessorsRoundIntsAndThresholdBools)
{
    int32_t number = 0;
    uint8_t flag = 0;
    BoundCurve intCurve;
    // Pointing the curves at local variables tests the conversions alone, with no cache lookup or
    // scene object involved.
    intCurve.targetPtr = &number;
    intCurve.bindType = kBindInt;
    BoundCurve boolCurve;
    boolCurve.targetPtr = &flag;
    boolCurve.bindType = kBindBool;
    // Halves round up, towards positive infinity: 2.5 gives 3 but -2.5 gives -2, and -0.5 gives 0.
    // Values beyond the int range stop at its ends. NaN writes nothing, so its row expects the 7
    // left by the row before it; keep those two in order.
    const struct
    {
        float value;
        int32_t stored;
    } ints[] = {{2.5f, 3}, {-2.5f, -2}, {-2.6f, -3}, {0.49f, 0}, {-0.5f, 0}, {7.0f, 7}, {std::nanf(""), 7},
        {1e10f, INT32_MAX}, {-1e10f, INT32_MIN}};
    for (const auto& c : ints)
    {
        SetBoundCurveFloatValue(intCurve, c.value);
        EXPECT_EQ(c.stored, number) << c.value;
        EXPECT_EQ(float(c.stored), GetBoundCurveFloatValue(intCurve));
    }
    // The magnitude must exceed 0.001: exactly 0.001 is still false, while 0.0011 and -0.0011 are
    // both true.
    const struct
    {
        float value;
        uint8_t stored;
    } bools[] = {{0.001f, 0}, {0.0011f, 1}, {-0.0011f, 1}, {0.0f, 0}};
    for (const auto& c : bools)
    {
        SetBoundCurveFloatValue(boolCurve, c.value);
        EXPECT_EQ(c.stored, flag) << c.value;
    }
    // A bound curve of no known kind and no provider reads 0 and writes nothing.
    BoundCurve stray;
    stray.bindType = 12;
    EXPECT_EQ(0.0f, GetBoundCurveFloatValue(stray));
    EXPECT_FALSE(SetBoundCurveFloatValue(stray, 1.0f));

    GenericBinding transformBinding;
    // The path is hashed as for other bindings, but the attribute holds the transform kind's
    // number directly instead of a hash of a name.
    CreateTransformBinding("a/b", kBindTransformEuler, transformBinding);
    EXPECT_EQ(ComputeCRC32("a/b", 3), transformBinding.path);
    EXPECT_EQ(uint32_t(kBindTransformEuler), transformBinding.attribute);
    EXPECT_EQ(TypeOf<Transform>()->GetPersistentTypeID(), transformBinding.typeID);
    EXPECT_FALSE(IsMuscleBinding(transformBinding));
}

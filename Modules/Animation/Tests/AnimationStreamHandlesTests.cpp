// Stream handles: resolution against an animator's bound values and avatar skeleton, the scene
// properties read for jobs, and the generated defaults clip.
#include <gtest/gtest.h>

#include <cstring>

#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/AvatarBuilder.h"
#include "Modules/Animation/Director/AnimationStreamHandles.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/Tests/KinetraTestSupport.h"
#include "Modules/Animation/kinetra/MuscleCurveNames.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"
#include "Testing/LogCapture.h"

namespace
{
    // Hashes the characters without the terminating zero. Handles and bindings are matched by
    // these hashes, so both sides of the tests use this function.
    uint32_t StreamHash(const char* text)
    {
        return ComputeCRC32(text, std::strlen(text));
    }

    class AnimationStreamHandlesTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        void SetUp() override
        {
            // The cache and the curve names are set up before any object exists and cleaned up
            // after the hierarchy is destroyed.
            InitializeGenericAnimationBindingCache();
            kinetra::InitializeMuscleCurveNames();
            root = CreateGameObject("root", "Transform", nullptr).QueryComponent<Transform>();
            arm = CreateGameObject("arm", "Transform", nullptr).QueryComponent<Transform>();
            arm->SetParent(root);
        }
        void TearDown() override
        {
            // Takes "arm" along as a child. The test that destroys "arm" itself detaches it first.
            DestroyObjectHighLevel(&root->GetGameObject());
            CleanupGenericAnimationBindingCache();
            kinetra::CleanupMuscleCurveNames();
        }
        // An empty path stands for the root and is stored as 0. Attributes 1, 2 and 3 are
        // position, rotation and scale, as the curves of the defaults clip show. The property name
        // stays the same for each attribute, so a warning names m_LocalPosition whichever one
        // failed.
        static AnimationStreamHandle TransformHandle(const char* path, uint32_t attribute)
        {
            AnimationStreamHandle handle;
            handle.binding.path = path[0] == 0 ? 0u : StreamHash(path);
            handle.binding.attribute = attribute;
            handle.binding.typeID = 4;
            handle.path = path;
            handle.propertyName = "m_LocalPosition";
            handle.bindKind = int32_t(attribute);
            return handle;
        }
        // The path comes as a hash and the text stays empty. With bindKind 5 the attribute is
        // looked up among the float bindings, with 11 among the ints.
        static AnimationStreamHandle FloatHandle(uint32_t path, const char* attribute, int32_t bindKind)
        {
            AnimationStreamHandle handle;
            handle.binding.path = path;
            handle.binding.attribute = StreamHash(attribute);
            handle.path = "";
            handle.propertyName = attribute;
            handle.bindKind = bindKind;
            return handle;
        }

        // Records what is still allocated, so a test can check that the avatar gave everything
        // back.
        kinetra_test::RecordingAllocator heap;
        Transform* root = nullptr;
        Transform* arm = nullptr;
    };
}

TEST_F(AnimationStreamHandlesTest, HandlesResolveAgainstTheSkeletonAndTheBoundLists)
{
    AnimationStreamHandles handles;
    handles.AddHandle(TransformHandle("arm", 1));
    handles.AddHandle(TransformHandle("arm", 3));
    // The node exists but the attribute has no value in it: the handle keeps its skeleton index
    // and only the value stays -1.
    handles.AddHandle(TransformHandle("arm", 7));
    handles.AddHandle(TransformHandle("leg", 2));
    handles.AddHandle(FloatHandle(0, "speed", 5));
    handles.AddHandle(FloatHandle(0, "mode", 11));
    // Its path is not in the skeleton, yet the value is found by path and attribute in the bound
    // list, at floats[3], without a warning.
    AnimationStreamHandle unresolvedType = FloatHandle(StreamHash("nowhere"), "speed", 5);
    unresolvedType.binding.customType = AnimationStreamHandles::kUnresolvedCustomType;
    handles.AddHandle(unresolvedType);

    BuiltAvatarConstant avatar = AvatarBuilder::BuildAvatarConstant(nullptr, root->GetGameObject(), heap);
    ASSERT_NE(nullptr, avatar.constant);
    // One entry per skeleton node, root first and "arm" second, each with the value indices of
    // position, rotation and scale. Position of "arm" is therefore value 3 and its scale value 5.
    const kinetra::clip::TransformValueIndices nodes[2] = {{0, 1, 2}, {3, 4, 5}};
    GenericBinding floats[4];
    floats[0].attribute = StreamHash("other");
    // "speed" is bound twice for the root. The first match wins, so the handle gets index 1.
    floats[1].attribute = StreamHash("speed");
    floats[2].attribute = StreamHash("speed");
    floats[3].path = StreamHash("nowhere");
    floats[3].attribute = StreamHash("speed");
    GenericBinding ints[1];
    ints[0].attribute = StreamHash("mode");
    AnimationStreamBindings bindings;
    bindings.floatBindings = floats;
    bindings.floatBindingCount = 4;
    bindings.intBindings = ints;
    bindings.intBindingCount = 1;
    bindings.skeleton = avatar.constant->m_AvatarSkeleton.Get();
    bindings.nodeIndices = nodes;
    bindings.nodeIndexCount = 2;

    // Starts after the avatar is built, so the count below covers Resolve alone.
    LogCapture log;
    handles.Resolve(bindings);
    const dynamic_array<AnimationStreamHandle>& resolved = handles.GetHandles();
    struct Expected
    {
        int32_t value;
        int32_t node;
    };
    // In the order the handles were added; -1 means not found. Handle 3 asks for "leg", which has
    // neither a node nor a value.
    const Expected expected[] = {{3, 1}, {5, 1}, {-1, 1}, {-1, -1}, {1, 0}, {0, 0}, {3, -1}};
    ASSERT_EQ(7u, resolved.size());
    for (size_t i = 0; i < resolved.size(); ++i)
    {
        EXPECT_EQ(expected[i].value, resolved[i].valueIndex) << i;
        EXPECT_EQ(expected[i].node, resolved[i].skeletonIndex) << i;
    }
    EXPECT_TRUE(log.Contains("Could not resolve 'arm' for property m_LocalPosition"));
    EXPECT_TRUE(log.Contains("Could not resolve 'leg' because it is not a child Transform in the Animator hierarchy."));
    EXPECT_EQ(2u, log.Count());

    // "leg" is enough for true here. Without a skeleton any transform handle counts as
    // unresolvable.
    EXPECT_TRUE(handles.HasUnresolvableTransformHandles(bindings.skeleton));
    EXPECT_TRUE(handles.HasUnresolvableTransformHandles(nullptr));
    // The bindings point into this avatar's skeleton, so it goes only after the last call that
    // uses them.
    DestroyBuiltAvatarConstant(avatar, heap);
    EXPECT_TRUE(heap.live.empty());
}

TEST_F(AnimationStreamHandlesTest, WithoutASkeletonOnlyRootPropertiesResolve)
{
    AnimationStreamHandles handles;
    EXPECT_FALSE(handles.HasUnresolvableTransformHandles(nullptr));
    handles.AddHandle(FloatHandle(0, "speed", 5));
    // A float handle needs no skeleton and does not count. The transform handle added next does,
    // even though it names the root.
    EXPECT_FALSE(handles.HasUnresolvableTransformHandles(nullptr));
    handles.AddHandle(TransformHandle("", 1));
    handles.AddHandle(FloatHandle(StreamHash("arm"), "speed", 5));
    GenericBinding floats[1];
    floats[0].attribute = StreamHash("speed");
    AnimationStreamBindings bindings;
    bindings.floatBindings = floats;
    bindings.floatBindingCount = 1;

    LogCapture log;
    handles.Resolve(bindings);
    // Path 0 is the root, so the float is found without a skeleton. The other two fail with one
    // warning each: a transform, and a float on a child.
    EXPECT_EQ(0, handles.GetHandles()[0].valueIndex);
    EXPECT_EQ(-1, handles.GetHandles()[1].valueIndex);
    EXPECT_EQ(-1, handles.GetHandles()[2].valueIndex);
    ASSERT_EQ(2u, log.Count());
    EXPECT_EQ("Could not resolve '' because the avatar is invalid. Please assign a valid Avatar or create one with "
              "AvatarBuilder.",
        log.Entries()[0].message);
    EXPECT_EQ(LogType_Warning, log.Entries()[0].type);
    EXPECT_TRUE(handles.HasUnresolvableTransformHandles(nullptr));

    // An empty skeleton accepts the root's own transform.
    kinetra_test::RecordingAllocator local;
    kinetra::skeleton::Skeleton* empty = kinetra::skeleton::CreateSkeleton(0, 0, local);
    // The float handle for "arm" is still in the set but is not a transform handle, so it does not
    // turn the answer to true.
    EXPECT_FALSE(handles.HasUnresolvableTransformHandles(empty));
    kinetra::skeleton::DestroySkeleton(empty, local);
}

TEST_F(AnimationStreamHandlesTest, ScenePropertiesAreReadUntilTheirObjectIsDestroyed)
{
    GameObject& body = CreateGameObject("body", "Transform", "Rigidbody2D", nullptr);
    body.QueryComponent<Transform>()->SetParent(root);
    // The type is looked up by name, and the component is then fetched through it as a plain
    // Object.
    const ClassDescriptor* bodyType = TypeManager::Get().ClassNameToType("Rigidbody2D", false);
    ASSERT_NE(nullptr, bodyType);
    Object* rigidbody = body.QueryComponentByType(bodyType);
    ASSERT_NE(nullptr, rigidbody);
    GenericBinding mass;
    GetGenericAnimationBindingCache()->CreateGenericBinding("", bodyType, 0, "m_Mass", false, mass);

    AnimationStreamHandles handles;
    handles.AddSceneTransform(*arm);
    handles.AddSceneProperty(mass, false, *rigidbody);
    // Empty bindings are enough: a scene property binds to its own object, not to the animator's
    // values.
    handles.Resolve(AnimationStreamBindings());
    // Held by reference so the later checks see the same entry change. No property may be added
    // while it is in use, as that could move the entries.
    const AnimationSceneProperty& property = handles.GetSceneProperties()[0];
    EXPECT_EQ(rigidbody, property.curve.targetObject);
    // Writes the mass on the body itself. lastValue follows only when the properties are read.
    SetBoundCurveFloatValue(property.curve, 2.5f);
    handles.ReadSceneProperties();
    EXPECT_EQ(2.5f, property.lastValue);

    DestroyObjectHighLevel(&body);
    // Destroying the object clears both pointers in the entry. Reading then skips it and keeps
    // 2.5, and another Resolve does not bind it again.
    EXPECT_EQ(nullptr, property.object);
    EXPECT_EQ(nullptr, property.curve.targetObject);
    handles.ReadSceneProperties();
    EXPECT_EQ(2.5f, property.lastValue);
    handles.Resolve(AnimationStreamBindings());
    EXPECT_EQ(nullptr, property.curve.targetObject);

    // Detached first, so that "arm" goes alone and TearDown can still destroy the root.
    arm->SetParent(nullptr);
    DestroyObjectHighLevel(&arm->GetGameObject());
    EXPECT_EQ(nullptr, handles.GetSceneTransforms()[0].transform);
    // Has no expectation of its own: it must get past the entry whose transform is null.
    handles.RefreshSceneTransforms();
}

TEST_F(AnimationStreamHandlesTest, DefaultsClipHoldsACurvePerHandleAndGoesWithTheSet)
{
    // The ID outlives the inner scope, where the pointer would dangle, and lets the last line ask
    // whether the clip still exists.
    int32_t clipID = 0;
    {
        AnimationStreamHandles handles;
        // Without handles there is nothing to hold defaults for, so no clip is made.
        EXPECT_EQ(nullptr, handles.GetDefaultsClip());
        handles.AddHandle(TransformHandle("arm", 1));
        handles.AddHandle(TransformHandle("arm", 2));
        AnimationStreamHandle speed = FloatHandle(0, "speed", 5);
        speed.binding.typeID = 95;
        handles.AddHandle(speed);
        AnimationClip* clip = handles.GetDefaultsClip();
        ASSERT_NE(nullptr, clip);
        EXPECT_EQ(61u, clip->GetHideFlags());
        EXPECT_EQ(1u, clip->GetPositionCurves().size());
        EXPECT_EQ(1u, clip->GetRotationCurves().size());
        EXPECT_EQ(1u, clip->GetFloatCurves().size());
        EXPECT_EQ(clip, handles.GetDefaultsClip());
        // A handle added after the clip was made extends that same clip: the pointer stays, a
        // scale curve appears and the position curve is not doubled.
        handles.AddHandle(TransformHandle("arm", 3));
        EXPECT_EQ(clip, handles.GetDefaultsClip());
        EXPECT_EQ(1u, clip->GetScaleCurves().size());
        EXPECT_EQ(1u, clip->GetPositionCurves().size());
        clipID = clip->GetInstanceID();
    }
    // The set owns its clip and destroys it at the end of the scope above.
    EXPECT_EQ(nullptr, Object::FindInstanceIDInMemory(clipID, false));
}

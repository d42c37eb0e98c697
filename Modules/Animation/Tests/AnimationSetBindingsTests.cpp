// The value layout of a controller's clips: shared bindings, rotations from quaternion and Euler
// curves, constant transform values, integer and object-reference values, the gravity weight.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/AnimationSetBindings.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
    // Bindings and values carry the CRC32 of an attribute's name, not the name, so the tests look
    // them up by the same hash.
    uint32_t SetBindingHash(const char* text)
    {
        return ComputeCRC32(text, std::strlen(text));
    }

    // Both keys lie one second apart, so the slope equals the difference of the values and the
    // curve is straight: 5 to 6 has a slope of 1.
    AnimationCurve SetBindingLine(float from, float to)
    {
        AnimationCurve curve;
        Keyframe a(0.0f, from), b(1.0f, to);
        a.outSlope = b.inSlope = to - from;
        curve.AddKey(a);
        curve.AddKey(b);
        return curve;
    }

    // Equal ends give a single key, which is how the tests make a constant curve; different ends
    // give two keys and an animated one.
    AnimationCurveTpl<Vector3f> SetBindingVector(Vector3f from, Vector3f to)
    {
        AnimationCurveTpl<Vector3f> curve(kMemAnimation);
        curve.AddKey(KeyframeTpl<Vector3f>(0.0f, from));
        if (!(from == to))
            curve.AddKey(KeyframeTpl<Vector3f>(1.0f, to));
        return curve;
    }

    // Owns the clips and one set of bindings at a time. Build replaces the pointer without freeing
    // the old set, so a test that builds more than once has to destroy the set in between.
    class AnimationSetBindingsTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        // Clips compile their bindings through the cache.
        void SetUp() override { InitializeGenericAnimationBindingCache(); }
        void TearDown() override
        {
            kinetra::memory::HeapAllocator heap(kMemAnimation);
            // The set goes before the clips it was built from.
            DestroyAnimationSetBindings(bindings, heap);
            for (Object* object : objects)
                DestroyObjectHighLevel(object);
        }
        AnimationClip& MakeClip()
        {
            AnimationClip* clip = Physics2DTests::Produce<AnimationClip>();
            objects.push_back(clip);
            return *clip;
        }
        // Compiles the clips first, as the set is made from their compiled bindings. Null entries
        // are passed on, so a clip's index in the list is also its index in the set. The returned
        // reference is valid until the set is destroyed.
        const AnimationSetBindings& Build(std::vector<AnimationClip*> clips)
        {
            for (AnimationClip* clip : clips)
                if (clip != nullptr)
                    clip->EnsureCompiled();
            bindings = CreateAnimationSetBindings(clips.data(), clips.size(), heap);
            return *bindings;
        }
        // The clip's map from values of the set to its own curve numbers. It is indexed by the
        // value's place within its kind, and -1 means that the clip has no such curve.
        const kinetra::clip::ClipValueBinding& Maps(size_t clip) const
        {
            return bindings->animationSet->entries[clip].binding;
        }
        // The first curve number of the clip's binding with the attribute.
        static int32_t CurveOf(AnimationClip& clip, uint32_t attribute)
        {
            int32_t curve = 0;
            for (const GenericBinding& binding : clip.GetBindingConstant().genericBindings)
            {
                if (binding.attribute == attribute)
                    return curve;
                curve += BindingValueCount(binding);
            }
            return -1;
        }
        // The value array entry of the float value with the attribute.
        int32_t FloatIndex(const char* attribute) const
        {
            const kinetra::ValueArrayConstant& constant = *bindings->animationSet->constant;
            for (const kinetra::ValueConstant& value : constant.m_ValueArray)
                if (value.m_Type == kinetra::kFloatType && value.m_ID == SetBindingHash(attribute))
                    return int32_t(value.m_Index);
            return -1;
        }

        kinetra::memory::HeapAllocator heap{kMemAnimation};
        AnimationSetBindings* bindings = nullptr;
        std::vector<Object*> objects;
    };
}

TEST_F(AnimationSetBindingsTest, AnEmptyClipListGivesAnEmptySet)
{
    const AnimationSetBindings& set = Build({});
    EXPECT_EQ(0u, set.animationSet->clipCount);
    // Empty lists are null pointers, not arrays of length zero.
    EXPECT_EQ(nullptr, set.floatBindings);
    EXPECT_EQ(nullptr, set.transformBindings);
    EXPECT_EQ(nullptr, set.constantCurveValues);
    EXPECT_EQ(0, set.transformBindingsNonConstantSize);
    EXPECT_EQ(-1, set.animationSet->first) << "no gravity weight";
    EXPECT_EQ(4, set.animationSet->second) << "object tables hold 4-byte instance IDs";
}

TEST_F(AnimationSetBindingsTest, ClipsShareValuesAndEachMapsItsOwnCurves)
{
    // A: alpha, the arm's quaternion, a constant root position. B: a constant root position equal
    // to A's, the arm's Euler angles, alpha and the gravity weight. A null entry stays empty.
    AnimationClip& a = MakeClip();
    a.AddFloatCurve(SetBindingLine(0, 1), "Panel", TypeOf<AnimationClip>(), "m_Alpha");
    AnimationCurveTpl<Quaternionf> turn(kMemAnimation);
    turn.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)));
    turn.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, 0, 1, 0)));
    a.AddRotationCurve(turn, "Arm");
    a.AddPositionCurve(SetBindingVector(Vector3f(1, 2, 3), Vector3f(1, 2, 3)), "");
    AnimationClip& b = MakeClip();
    // Differs from A's position by about 5e-7 in z, which still counts as equal, so the set can
    // keep the position constant.
    b.AddPositionCurve(SetBindingVector(Vector3f(1, 2, 3.0000005f), Vector3f(1, 2, 3.0000005f)), "");
    Vector3Curve euler;
    // The same path as A's quaternion, so both rotations must end up as one value of the set
    // although their curves differ in kind and number.
    euler.curve = SetBindingVector(Vector3f(0, 0, 0), Vector3f(0, 90, 0));
    euler.path = "Arm";
    b.GetEulerCurves().push_back(euler);
    b.AddFloatCurve(SetBindingLine(5, 6), "", TypeOf<AnimationClip>(), "GravityWeight");
    // Alpha follows the gravity weight here, while A has no gravity weight at all. The clips
    // number their curves differently, so each needs its own map to the shared value.
    b.AddFloatCurve(SetBindingLine(1, 0), "Panel", TypeOf<AnimationClip>(), "m_Alpha");

    const AnimationSetBindings& set = Build({&a, nullptr, &b});
    ASSERT_EQ(3u, set.animationSet->clipCount);
    // The null clip sits in the middle on purpose: B has to stay at index 2 and not move up.
    EXPECT_EQ(nullptr, set.animationSet->entries[1].binding.floatCurves) << "a null clip keeps an empty entry";
    EXPECT_EQ(0, set.animationSet->entries[1].totalUsedCurveCount);

    ASSERT_EQ(2u, set.floatBindingsSize) << "alpha is listed once";
    const int32_t alpha = FloatIndex("m_Alpha");
    ASSERT_GE(alpha, 0);
    // The two floats are alpha and the gravity weight, so the weight has whichever index alpha
    // does not. The test leaves their order open.
    EXPECT_EQ(alpha == 0 ? 1 : 0, set.animationSet->first) << "the gravity weight's float index";

    // Transforms: the animated rotation first, then the constant root position and its values.
    ASSERT_EQ(2u, set.transformBindingsSize);
    // The count is also the boundary in the list: bindings before it are animated, those from it
    // on are constant.
    EXPECT_EQ(1, set.transformBindingsNonConstantSize);
    EXPECT_EQ(uint32_t(animator::kBindRotation), set.transformBindings[0].kind);
    EXPECT_EQ(uint32_t(animator::kBindPosition), set.transformBindings[1].kind);
    ASSERT_EQ(3u, set.constantCurveValueCount);
    // An exact comparison: of the two nearly equal positions, the set stores A's 3 and not B's
    // 3.0000005.
    EXPECT_EQ(3.0f, set.constantCurveValues[2]);

    // A's curves: 7 animated (alpha and the rotation), then the constant position.
    const auto& mapA = Maps(0);
    EXPECT_EQ(CurveOf(a, SetBindingHash("m_Alpha")), mapA.floatCurves[alpha]);
    EXPECT_EQ(CurveOf(a, animator::kBindRotation), mapA.quaternionCurves[0]);
    EXPECT_EQ(-1, mapA.eulerCurves[0]);
    // The constant position still has its curve number in the map, even though it is not counted
    // among the sampled curves below.
    EXPECT_EQ(CurveOf(a, animator::kBindPosition), mapA.positionCurves[0]);
    EXPECT_EQ(5, CurveOf(a, animator::kBindPosition)) << "the constant curve comes last";
    EXPECT_EQ(5, set.animationSet->entries[0].totalUsedCurveCount) << "the constant position is not sampled";

    // B binds the same rotation through its Euler curve and keeps its rotation order.
    uint8_t order = 0;
    // The compiled Euler binding carries its rotation order in customType, so the expected value
    // is read from the clip itself instead of being assumed.
    for (const GenericBinding& binding : b.GetBindingConstant().genericBindings)
        if (binding.attribute == animator::kBindEulerRotation)
            order = binding.customType;
    const auto& mapB = Maps(2);
    EXPECT_EQ(-1, mapB.quaternionCurves[0]);
    EXPECT_EQ(CurveOf(b, animator::kBindEulerRotation), mapB.eulerCurves[0]);
    EXPECT_EQ(order, mapB.rotationOrders[0]);
    EXPECT_EQ(CurveOf(b, SetBindingHash("m_Alpha")), mapB.floatCurves[alpha]);

    // The set's layout: floats, then the transforms by kind.
    const kinetra::ValueArrayConstant& constant = *set.animationSet->constant;
    // Two floats, then one rotation and one position, which puts the transforms at places 2 and 3.
    ASSERT_EQ(4u, constant.m_ValueArray.count);
    EXPECT_EQ(uint32_t(kinetra::kQuaternionType), constant.m_ValueArray[2].m_Type);
    EXPECT_EQ(uint32_t(kinetra::kPositionType), constant.m_ValueArray[3].m_Type);
    EXPECT_EQ(0u, constant.m_ValueArray[3].m_ID) << "transform values carry their path hash";
}

TEST_F(AnimationSetBindingsTest, ATransformIsConstantOnlyWhileEveryClipHoldsTheSameValue)
{
    // A position for each of two clips on the same path. With secondHasIt false the second clip
    // has no position curve at all, and its value is not used.
    struct Case
    {
        Vector3f first;
        Vector3f second;
        bool secondHasIt;
        bool constant;
    };
    // The first two cases enclose the tolerance: a difference of about 5e-7 still counts as the
    // same value, one of 1e-5 does not. In the third, a clip without the curve does not stop the
    // position from being constant.
    const Case cases[] = {
        {Vector3f(1, 1, 1), Vector3f(1, 1, 1.0000005f), true, true},
        {Vector3f(1, 1, 1), Vector3f(1, 1, 1.00001f), true, false},
        {Vector3f(1, 1, 1), Vector3f(1, 1, 1), false, true},
        {Vector3f(1, 1, 1), Vector3f(2, 2, 2), true, false},
    };
    for (const Case& c : cases)
    {
        AnimationClip& first = MakeClip();
        first.AddPositionCurve(SetBindingVector(c.first, c.first), "Hand");
        AnimationClip& second = MakeClip();
        // Gives the second clip a curve in every case, so that it is never an empty clip when it
        // lacks the position.
        second.AddFloatCurve(SetBindingLine(0, 1), "", TypeOf<AnimationClip>(), "m_Alpha");
        if (c.secondHasIt)
            second.AddPositionCurve(SetBindingVector(c.second, c.second), "Hand");
        const AnimationSetBindings& set = Build({&first, &second});
        ASSERT_EQ(1u, set.transformBindingsSize);
        EXPECT_EQ(c.constant ? 0 : 1, set.transformBindingsNonConstantSize) << c.second.z;
        // A constant position stores its three components with the set; one that is not constant
        // stores none.
        EXPECT_EQ(c.constant ? 3u : 0u, set.constantCurveValueCount);
        DestroyAnimationSetBindings(bindings, heap);
        // Reset so that TearDown does not destroy the same set again if a later step ends the test
        // early.
        bindings = nullptr;
    }
    // Animated in one clip: animated in the set, and the clip samples it.
    AnimationClip& moving = MakeClip();
    moving.AddPositionCurve(SetBindingVector(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), "Hand");
    AnimationClip& still = MakeClip();
    still.AddPositionCurve(SetBindingVector(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), "Hand");
    // The clip that holds still comes first, so the answer cannot come from the first clip alone.
    const AnimationSetBindings& set = Build({&still, &moving});
    EXPECT_EQ(1, set.transformBindingsNonConstantSize);
    // The position never changes in this clip, but the set treats it as animated, so all three of
    // its curves must be sampled.
    EXPECT_EQ(3, set.animationSet->entries[0].totalUsedCurveCount);
}

TEST_F(AnimationSetBindingsTest, IntegerAndObjectReferenceValuesShareTheIntegerKind)
{
    AnimationClip& clip = MakeClip();
    std::vector<PPtrKeyframe> frames(1);
    frames[0].time = 0.0f;
    // The clip serves as the referenced object itself, since the test needs just some object with
    // an instance ID.
    frames[0].value = PPtr<Object>(&clip);
    clip.AddPPtrCurve(frames, "Icon", TypeOf<AnimationClip>(), "m_Sprite");
    clip.AddFloatCurve(SetBindingLine(0, 3), "Icon", TypeOf<AnimationClip>(), "m_Frame");
    clip.AddFloatCurve(SetBindingLine(0, 1), "Icon", TypeOf<AnimationClip>(), "m_Alpha");
    clip.EnsureCompiled();
    // A provider marks the frame number as stepped.
    for (GenericBinding& binding : clip.GetBindingConstant().genericBindings)
        if (binding.attribute == SetBindingHash("m_Frame"))
            binding.customFlags = 1;

    const AnimationSetBindings& set = Build({&clip});
    ASSERT_EQ(1u, set.intBindingsSize);
    ASSERT_EQ(1u, set.pptrBindingsSize);
    ASSERT_EQ(1u, set.floatBindingsSize);
    const kinetra::ValueArrayConstant& constant = *set.animationSet->constant;
    // The array holds the float, the integer and the object reference in this order. The last two
    // are both of the integer kind, and m_Index counts within the kind: places 1 and 2 have the
    // indices 0 and 1.
    ASSERT_EQ(3u, constant.m_ValueArray.count);
    EXPECT_EQ(uint32_t(kinetra::kIntType), constant.m_ValueArray[1].m_Type);
    EXPECT_EQ(0u, constant.m_ValueArray[1].m_Index) << "the integer first";
    EXPECT_EQ(1u, constant.m_ValueArray[2].m_Index) << "the object reference after the integers";
    const auto& maps = Maps(0);
    // Indexed like the integer values, this tells the plain number at 0 from the reference at 1,
    // which share a type and could not be told apart by it.
    EXPECT_EQ(0, maps.isObjectReference[0]);
    EXPECT_EQ(1, maps.isObjectReference[1]);
    ASSERT_EQ(1u, maps.objectCount);
    // The curve has a single key, so the table has one entry, and it holds the object's instance
    // ID instead of a pointer.
    EXPECT_EQ(clip.GetInstanceID(), maps.objectTable[0]);
}

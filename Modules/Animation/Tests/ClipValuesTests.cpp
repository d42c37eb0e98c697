// Clip samples into value arrays: rotations from quaternion and Euler curves, integers and object
// references, masks and defaults, start/stop/reference values, the generic root record and poses.
#include <gtest/gtest.h>

#include <cmath>

#include "Modules/Animation/kinetra/ClipValues.h"
#include "Modules/Animation/kinetra/XformMath.h"

// A namespace of the file's own keeps the using-directives out of the other sources of a jumbo batch.
namespace ClipValuesTests
{
    using namespace kinetra;
    using namespace kinetra::clip;

    namespace
    {
        // Turns by the full angle about the axis (x, y, z), which must have unit length; only the
        // sine and cosine use half of it. HalfTurn(0, 0, 1, 90) is (0, 0, 0.707, 0.707).
        float4 HalfTurn(float x, float y, float z, float degrees)
        {
            const float h = degrees * 0.017453292f * 0.5f;
            return Float4(x * std::sin(h), y * std::sin(h), z * std::sin(h), std::cos(h));
        }

        // Compares component by component without folding signs, so q and -q count as different
        // here. Expected values must have the sign that the code under test produces.
        void ExpectQuatNear(const float4& a, const float4& b, const char* what)
        {
            EXPECT_NEAR(a.x, b.x, 2e-5f) << what;
            EXPECT_NEAR(a.y, b.y, 2e-5f) << what;
            EXPECT_NEAR(a.z, b.z, 2e-5f) << what;
            EXPECT_NEAR(a.w, b.w, 2e-5f) << what;
        }

        // Values: 1 position, 4 rotations, 1 scale, 2 floats, 3 integers.
        struct ClipValuesFixture
        {
            memory::HeapAllocator heap{kMemAnimation};
            ValueArrayConstant* constant = nullptr;
            ValueArray* defaults = nullptr;
            ValueArray* values = nullptr;
            ValueArrayMask* mask = nullptr;
            int16_t position[1] = {0};
            // An entry is the first sample of the value's curves and -1 means unbound. Rotation 0
            // reads samples 3-6 and rotation 1 reads 7-10; rotation 2 has its entry in euler
            // instead, and rotation 3 is in neither array.
            int16_t quaternion[4] = {3, 7, -1, -1};
            int16_t euler[4] = {-1, -1, 11, -1};
            int16_t order[4] = {0, 0, 5, 0};
            int16_t scale[1] = {-1};
            int16_t floats[2] = {14, -1};
            int16_t ints[3] = {15, 16, -1};
            // Marks integer 1 as an object reference: its sample is an index into table, not the
            // value itself. Integers 0 and 2 are plain numbers.
            int16_t references[3] = {0, 1, 0};
            int32_t table[4] = {10, 20, 30, 40};
            ClipValueBinding binding;
            // Laid out to match the bindings: position at 0-2, an all-zero rotation at 3-6, (0, 0,
            // 0, 2) at 7-10, Euler angles at 11-13, a float at 14 and integers at 15 and 16.
            float samples[20] = {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 2, 0, 90, 90, 0.5f, 3.7f, 3.2f, 0, 0, 0};

            ClipValuesFixture()
            {
                const uint32_t types[11] = {kPositionType, kQuaternionType, kQuaternionType, kQuaternionType,
                    kQuaternionType, kScaleType, kFloatType, kFloatType, kIntType, kIntType, kIntType};
                // Each index counts within its own type, so the four rotations are 0 to 3 and the
                // floats start again at 0. The two tables run in parallel and must keep the same
                // length.
                const uint32_t indices[11] = {0, 0, 1, 2, 3, 0, 0, 1, 0, 1, 2};
                constant = CreateValueArrayConstant(kLastType, 11, heap);
                for (uint32_t i = 0; i < 11; ++i)
                    constant->m_ValueArray[i] = ValueConstant{100 + i, types[i], indices[i]};
                defaults = CreateValueArray(constant, heap);
                values = CreateValueArray(constant, heap);
                mask = CreateValueArrayMask(constant, heap);
                // Only slots without a curve get a special default. Finding 9, -5 or the 10 degree
                // turn in the results shows that the fallback was used.
                defaults->m_FloatValues[1] = 9.0f;
                defaults->m_IntValues[2] = -5;
                defaults->m_QuaternionValues[3] = HalfTurn(1, 0, 0, 10);
                // The binding refers to the fixture's own arrays, so it is usable only while the
                // fixture lives. The final 4 is the number of entries in table.
                binding = ClipValueBinding{position, quaternion, euler, order, scale, floats, ints, references, table,
                    4};
            }
            ~ClipValuesFixture()
            {
                DestroyValueArrayMask(mask, heap);
                DestroyValueArray(values, heap);
                DestroyValueArray(defaults, heap);
                DestroyValueArrayConstant(constant, heap);
            }
        };
    }

    TEST(ClipValues, SamplesBecomeValuesWithDefaultsMasksAndObjectReferences)
    {
        ClipValuesFixture f;
        // The false is the mask value given to unbound slots, and the null read mask means that no
        // value is held back.
        ValuesFromClip(*f.defaults, f.samples, f.binding, 4, *f.values, *f.mask, false, nullptr);
        EXPECT_EQ(3.0f, f.values->m_PositionValues[0].z);
        ExpectQuatNear(Float4(0, 0, 0, 1), f.values->m_QuaternionValues[0], "all-zero samples read the identity");
        ExpectQuatNear(Float4(0, 0, 0, 1), f.values->m_QuaternionValues[1], "(0, 0, 0, 2) normalised");
        // Curve 11 reads samples 11-13 = (0, 90, 90) in order 5, qx·qy·qz.
        const float4 order5 = math::QuatProduct(HalfTurn(0, 1, 0, 90), HalfTurn(0, 0, 1, 90));
        ExpectQuatNear(order5, f.values->m_QuaternionValues[2], "Euler order 5");
        ExpectQuatNear(HalfTurn(1, 0, 0, 10), f.values->m_QuaternionValues[3], "unbound takes the default");
        EXPECT_EQ(0.5f, f.values->m_FloatValues[0]);
        EXPECT_EQ(9.0f, f.values->m_FloatValues[1]);
        EXPECT_EQ(3, f.values->m_IntValues[0]) << "3.7 truncates";
        // The sample 3.2 truncates to index 3, and table[3] is 40.
        EXPECT_EQ(40, f.values->m_IntValues[1]) << "object entry 3";
        EXPECT_EQ(-5, f.values->m_IntValues[2]);
        EXPECT_TRUE(f.mask->m_PositionValues[0] && f.mask->m_QuaternionValues[2] && f.mask->m_FloatValues[0]);
        EXPECT_FALSE(f.mask->m_QuaternionValues[3] || f.mask->m_FloatValues[1] || f.mask->m_IntValues[2] ||
            f.mask->m_ScaleValues[0]);

        // Object indices the table does not hold read no object.
        for (float sample : {4.0f, -1.0f, 1e20f, std::nanf("")})
        {
            // Covers one past the last entry, a negative index, a number too large for an int and
            // a NaN. Converting the last two to int is undefined in C++, so the range has to be
            // settled while the sample is still a float.
            f.samples[16] = sample;
            ValuesFromClip(*f.defaults, f.samples, f.binding, 4, *f.values, *f.mask, true, nullptr);
            EXPECT_EQ(0, f.values->m_IntValues[1]) << sample;
            EXPECT_TRUE(f.mask->m_FloatValues[1]) << "default mask value 1";
        }

        // A read mask limits the typed values, never the integers.
        ValueArrayMask* read = CreateValueArrayMask(f.constant, f.heap);
        f.values->m_FloatValues[0] = -1.0f;
        f.values->m_IntValues[0] = -1;
        ValuesFromClip(*f.defaults, f.samples, f.binding, 4, *f.values, *f.mask, false, read);
        EXPECT_EQ(-1.0f, f.values->m_FloatValues[0]);
        EXPECT_EQ(3, f.values->m_IntValues[0]);
        DestroyValueArrayMask(read, f.heap);

        // Euler orders: (90, 0, 0) in order 0 is a quarter turn about X; (0, 90, 90) in orders 0 and 5
        // are qz·qy and qy·qz.
        ExpectQuatNear(HalfTurn(1, 0, 0, 90), EulerToQuaternion(Float3(90, 0, 0), 0), "x only");
        // For these two quarter turns the products qz·qy and qy·qz differ only in the sign of x,
        // which is enough to tell the two orders apart.
        const float4 qy = HalfTurn(0, 1, 0, 90), qz = HalfTurn(0, 0, 1, 90);
        ExpectQuatNear(math::QuatProduct(qz, qy), EulerToQuaternion(Float3(0, 90, 90), 0), "order 0");
        ExpectQuatNear(math::QuatProduct(qy, qz), EulerToQuaternion(Float3(0, 90, 90), 5), "order 5");
        // The half angle is -85 degrees, so w is still positive at 0.087 and the sign-sensitive
        // comparison holds.
        ExpectQuatNear(HalfTurn(0, 0, 1, -170), EulerToQuaternion(Float3(0, 0, -170), 3), "a large negative angle");
    }

    TEST(ClipValues, DeltaValuesRootRecordAndPosesFollowTheBindings)
    {
        ClipValuesFixture f;
        ClipMuscleConstant constant;
        // Delta i starts at i and stops at i + 100, so a result names the sample it came from: a
        // position z of 2 is sample 2, and 102 is the same sample's stop.
        CreateBlobArray(constant.m_ValueArrayDelta, 20, f.heap);
        for (uint32_t i = 0; i < 20; ++i)
            constant.m_ValueArrayDelta[i] = ValueDelta{float(i), float(i) + 100.0f};
        ValueArray* start = CreateValueArray(f.constant, f.heap);
        ValueArray* stop = CreateValueArray(f.constant, f.heap);
        ValueArray* reference = CreateValueArray(f.constant, f.heap);
        ValueArrayMask* mask = CreateValueArrayMask(f.constant, f.heap);
        SetValueArrayMask(*mask, true);
        // Float 0 is bound to sample 14 and would read 14 as its start. With its mask off, the
        // output must keep the 0 it was created with.
        mask->m_FloatValues[0] = false;
        ClipDeltaValues(constant, f.binding, *mask, *start, *stop, *reference);
        EXPECT_EQ(2.0f, start->m_PositionValues[0].z);
        EXPECT_EQ(102.0f, stop->m_PositionValues[0].z);
        EXPECT_EQ(2.0f, reference->m_PositionValues[0].z) << "no reference pose: the start";
        EXPECT_EQ(6.0f, start->m_QuaternionValues[0].w) << "quaternions are not normalised";
        EXPECT_EQ(0.0f, start->m_FloatValues[0]) << "not masked";

        // Once this array exists, references come from it and no longer from the start values.
        // Entry 1 is the y of the position, hence 55 below.
        CreateBlobArray(constant.m_ValueArrayReferencePose, 20, f.heap);
        constant.m_ValueArrayReferencePose[1] = 55.0f;
        xform a, b, r;
        // Asks for position 0, rotation 3 and scale 0. The last two have no curves, and here they
        // read the identity and one, not the defaults of a value array.
        TransformClipDeltaValues(0, 3, 0, constant, f.binding, *mask, a, b, r);
        EXPECT_EQ(55.0f, r.t.y);
        EXPECT_EQ(1.0f, a.q.w) << "unbound rotation: identity";
        EXPECT_EQ(1.0f, b.s.x) << "unbound scale: one";

        GenericRootMotion root;
        float previous[20] = {};
        previous[0] = 7.0f;
        previous[6] = 1.0f;
        // The rotation comes from Euler curves, so it has to be converted before it is stored. The
        // position's x shows the three sources: 7 from the previous samples, 1 from the current
        // ones and 100 from the stop values.
        GenericRootMotionFromClip(0, 2, constant, previous, f.samples, f.binding, root);
        EXPECT_TRUE(root.hasPosition && root.hasRotation);
        EXPECT_EQ(7.0f, root.previousX.t.x);
        EXPECT_EQ(1.0f, root.currentX.t.x);
        EXPECT_EQ(100.0f, root.stopX.t.x);
        ExpectQuatNear(EulerToQuaternion(Float3(0, 90, 90), 5), root.currentX.q, "Euler root");
        // The same record is used again with no position and an unbound rotation, so both flags
        // set by the previous call must be cleared.
        GenericRootMotionFromClip(-1, 3, constant, previous, f.samples, f.binding, root);
        EXPECT_FALSE(root.hasPosition || root.hasRotation);

        // Poses: node 0 skipped, node 1 from values, node 2 driven by the human map.
        skeleton::Skeleton* nodes = skeleton::CreateSkeleton(3, 0, f.heap);
        skeleton::SkeletonPose* defaults = skeleton::CreateSkeletonPose(*nodes, f.heap);
        skeleton::SkeletonPose* pose = skeleton::CreateSkeletonPose(*nodes, f.heap);
        defaults->m_NodeX[1].s = Float3(4, 4, 4);
        f.values->m_PositionValues[0] = Float3(1, 2, 3);
        // Each entry holds the position, rotation and scale index of a node, with -1 for none.
        // Node 1 takes its position and rotation from the values and its scale of 4 from the
        // default pose.
        const TransformValueIndices indices[3] = {{0, -1, -1}, {0, 2, -1}, {0, -1, -1}};
        const int32_t human[3] = {-1, -1, 5};
        // A mark on node 0: it is mapped to position (1, 2, 3), so still finding -1 shows that the
        // node was skipped.
        pose->m_NodeX[0].t = Float3(-1, -1, -1);
        SkeletonPoseFromValues(*nodes, *defaults, *f.values, indices, *pose, human, true);
        EXPECT_EQ(-1.0f, pose->m_NodeX[0].t.x);
        EXPECT_EQ(3.0f, pose->m_NodeX[1].t.z);
        EXPECT_EQ(4.0f, pose->m_NodeX[1].s.x);
        // Node 2 is also mapped to (1, 2, 3), but its entry of 5 in the human map keeps the values
        // from being written to it.
        EXPECT_EQ(0.0f, pose->m_NodeX[2].t.x);
        // The opposite direction: the defaults' zero position replaces the (1, 2, 3) stored in
        // value 0.
        DefaultPoseToValues(3, *defaults, indices, *f.values);
        EXPECT_EQ(0.0f, f.values->m_PositionValues[0].z);

        // All of these came from the fixture's heap and must be returned before f is destroyed at
        // the end of the test.
        skeleton::DestroySkeletonPose(pose, f.heap);
        skeleton::DestroySkeletonPose(defaults, f.heap);
        skeleton::DestroySkeleton(nodes, f.heap);
        DestroyBlobArray(constant.m_ValueArrayReferencePose, f.heap);
        DestroyBlobArray(constant.m_ValueArrayDelta, f.heap);
        DestroyValueArrayMask(mask, f.heap);
        for (ValueArray* v : {start, stop, reference})
            DestroyValueArray(v, f.heap);

        // The set of bindings frees its index arrays and constant.
        clip::AnimationSetBindings* set = clip::CreateAnimationSetBindings(2, f.heap);
        EXPECT_EQ(-1, set->first);
        // Eight bytes are four 16-bit indices. Destroying the set frees this array and the
        // constant, so both must come from the heap passed to it and must not be freed here as
        // well. Entry 0 is left without arrays, and a null set is accepted too.
        set->entries[1].binding.floatCurves = static_cast<int16_t*>(f.heap.Allocate(8, 2));
        set->constant = CreateValueArrayConstant(kFloatType, 2, f.heap);
        clip::DestroyAnimationSetBindings(set, f.heap);
        clip::DestroyAnimationSetBindings(nullptr, f.heap);
        Clip* empty = CreateClip(f.heap);
        EXPECT_EQ(0u, empty->m_StreamedClip.curveCount);
        // An empty clip has no curve data of its own to release, so returning its one block is
        // enough.
        f.heap.Deallocate(empty);
    }
}  // namespace ClipValuesTests

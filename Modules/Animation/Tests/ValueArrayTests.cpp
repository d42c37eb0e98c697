// Value arrays built from their constants, and the kernels that accumulate, complete, layer,
// subtract and copy them.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "Modules/Animation/Tests/KinetraTestSupport.h"
#include "Modules/Animation/kinetra/ValueArray.h"

using namespace kinetra;

namespace
{
    // A constant of the given types, each value indexed within its kind.
    class ValueArrayFixture : public ::testing::Test
    {
    protected:
        // Gives entry i the ID 100 + i and numbers the entries of each kind from 0. For {float,
        // int, float} the IDs are 100, 101 and 102 and the indices 0, 0 and 1. The fixture keeps
        // the constant and frees it in TearDown.
        ValueArrayConstant* Constant(std::initializer_list<uint32_t> types)
        {
            ValueArrayConstant* constant = CreateValueArrayConstant(kLastType, uint32_t(types.size()), heap);
            // One counter per kind, indexed by the type's number, so a type passed in must be
            // below 16.
            uint32_t perKind[16] = {};
            uint32_t i = 0;
            for (uint32_t type : types)
            {
                // Triggers are stored in the boolean array and must share its counter. {bool,
                // trigger, bool} gets the indices 0, 1 and 2; with separate counters the trigger
                // and the first bool would both be 0.
                const uint32_t kind = type == kTriggerType ? uint32_t(kBoolType) : type;
                constant->m_ValueArray[i] = ValueConstant{100 + i, type, perKind[kind]++};
                ++i;
            }
            constants.push_back(constant);
            return constant;
        }
        ValueArray* Values(const ValueArrayConstant* c)
        {
            ValueArray* v = CreateValueArray(c, heap);
            arrays.push_back(v);
            return v;
        }
        // Sets or clears the whole mask after creating it, so a test starts from known flags.
        ValueArrayMask* Mask(const ValueArrayConstant* c, bool set)
        {
            ValueArrayMask* m = CreateValueArrayMask(c, heap);
            SetValueArrayMask(*m, set);
            masks.push_back(m);
            return m;
        }
        // Frees what the helpers above handed out. An object that a test creates directly, such as
        // a ValueArrayWeight, is not in these lists and has to be destroyed by the test, or the
        // check on heap.live fails.
        void TearDown() override
        {
            for (ValueArray* v : arrays)
                DestroyValueArray(v, heap);
            for (ValueArrayMask* m : masks)
                DestroyValueArrayMask(m, heap);
            for (ValueArrayConstant* c : constants)
                DestroyValueArrayConstant(c, heap);
            EXPECT_TRUE(heap.live.empty());
        }

        // Counts allocations and keeps the size and alignment of the live ones, which the layout
        // test reads back by pointer.
        kinetra_test::RecordingAllocator heap;
        std::vector<ValueArrayConstant*> constants;
        std::vector<ValueArray*> arrays;
        std::vector<ValueArrayMask*> masks;
    };

    // A quaternion holds half the angle: 0.4 rad about z gives z = sin(0.2) and w = cos(0.2).
    float4 AxisAngleZ(float radians)
    {
        return Float4(0, 0, std::sin(radians / 2), std::cos(radians / 2));
    }

    // Compares component by component, so q and -q count as different although they are the same
    // rotation. The expected value must be in the same hemisphere as the result.
    void ExpectQuat(const float4& expected, const float4& actual, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
        EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
        EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
        EXPECT_NEAR(expected.w, actual.w, 1e-5f) << what;
    }
}

TEST_F(ValueArrayFixture, ArraysAreOneBlockWithDefaultValues)
{
    // Three positions, two quaternions, one float and four booleans or triggers. The kLastType
    // entry adds no element, as the block size below shows.
    const ValueArrayConstant* c = Constant({kPositionType, kQuaternionType, kFloatType, kPositionType, kQuaternionType,
        kPositionType, kBoolType, kTriggerType, kBoolType, kTriggerType, kLastType});
    // Read after the constant exists, because creating that allocates from the same heap.
    const int before = heap.allocations;
    ValueArray* v = Values(c);
    EXPECT_EQ(1, heap.allocations - before);
    // 96 bytes come before the elements, then five vectors of 16 bytes, one float of 4 and four
    // booleans of 1 byte: 184 in all.
    EXPECT_EQ(96u + 16 * 5 + 4 + 4, heap.live[v].size);
    EXPECT_EQ(64u, heap.live[v].alignment);
    EXPECT_EQ(3u, v->m_PositionValues.count);
    EXPECT_EQ(2u, v->m_QuaternionValues.count);
    EXPECT_EQ(1u, v->m_FloatValues.count);
    EXPECT_EQ(4u, v->m_BoolValues.count) << "booleans and triggers share one array";
    // Quaternions start as the identity, with w = 1, while the unused fourth component of a
    // position starts at 0.
    EXPECT_EQ(1.0f, v->m_QuaternionValues[1].w);
    EXPECT_EQ(0.0f, v->m_PositionValues[2].w);

    const ValueArrayConstant* scales = Constant({kScaleType});
    ValueArray* s = Values(scales);
    // Scales start at 1 in x, y and z, but their unused fourth component is 0.
    EXPECT_EQ(1.0f, s->m_ScaleValues[0].z);
    EXPECT_EQ(0.0f, s->m_ScaleValues[0].w);

    ValueArray* empty = Values(Constant({}));
    EXPECT_EQ(sizeof(ValueArray), heap.live[empty].size);
    EXPECT_TRUE(empty->m_PositionValues.data.IsNull() && empty->m_BoolValues.data.IsNull());
    // constants.back() is the empty constant that the call two statements above has just added.
    ValueArrayMask* emptyMask = Mask(constants.back(), true);
    EXPECT_EQ(0u, emptyMask->m_IntValues.count);

    // Masks and weights are a root and one element block, even without positions.
    const ValueArrayConstant* floats = Constant({kFloatType, kIntType});
    ValueArrayWeight* weights = CreateValueArrayWeight(floats, heap);
    EXPECT_EQ(1u, weights->m_FloatValues.count);
    // The single float weight takes 4 bytes, so the int weights start exactly 4 bytes after it,
    // with no gap.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(weights->m_FloatValues.begin()) + 4,
        reinterpret_cast<uint8_t*>(weights->m_IntValues.begin()))
        << "float weights, then int weights";
    DestroyValueArrayWeight(weights, heap);
    Mask(floats, false);

    // IDs start at 100, so 102 is entry 2. An unknown ID and a null constant both give -1.
    EXPECT_EQ(2, FindValueIndex(c, 102));
    EXPECT_EQ(-1, FindValueIndex(c, 7));
    EXPECT_EQ(-1, FindValueIndex(nullptr, 102));
}

TEST_F(ValueArrayFixture, AccumulationWeighsSourcesAndCompletesWithDefaults)
{
    const ValueArrayConstant* c = Constant({kPositionType, kQuaternionType, kFloatType, kIntType, kFloatType});
    ValueArray* a = Values(c);
    ValueArray* b = Values(c);
    ValueArray* acc = Values(c);
    ValueArray* defaults = Values(c);
    ValueArrayMask* all = Mask(c, true);
    ValueArrayMask* none = Mask(c, false);
    ValueArrayMask* accMask = Mask(c, false);
    ValueArrayWeight* w = CreateValueArrayWeight(c, heap);

    a->m_PositionValues[0] = Float3(2, 0, 0);
    b->m_PositionValues[0] = Float3(0, 4, 0);
    a->m_QuaternionValues[0] = AxisAngleZ(0.4f);
    // With w negative, a plain weighted sum with a would partly cancel. This input makes the
    // kernel choose the sign before it adds.
    b->m_QuaternionValues[0] = Float4(0, 0, -std::sin(0.1f),
        -std::cos(0.1f));  // the same as +0.2 rad, other hemisphere
    a->m_FloatValues[0] = 1.0f;
    b->m_FloatValues[0] = 3.0f;
    a->m_IntValues[0] = 5;
    b->m_IntValues[0] = 9;
    defaults->m_FloatValues[1] = 10.0f;

    ValueArrayAccumulate(*b, *none, *acc, *accMask, *w, 0.3f);
    EXPECT_FALSE(accMask->m_PositionValues[0]) << "a source without flags changes nothing";
    EXPECT_EQ(0.0f, w->m_PositionValues[0]);

    // Two sources at 0.3 leave plain weighted sums: x = 2 * 0.3 = 0.6, y = 4 * 0.3 = 1.2, and a
    // total weight of 0.6. Nothing is divided by the total.
    ValueArrayAccumulate(*a, *all, *acc, *accMask, *w, 0.3f);
    ValueArrayAccumulate(*b, *all, *acc, *accMask, *w, 0.3f);
    EXPECT_NEAR(0.6f, acc->m_PositionValues[0].x, 1e-6f);
    EXPECT_NEAR(1.2f, acc->m_PositionValues[0].y, 1e-6f);
    EXPECT_NEAR(0.6f, w->m_FloatValues[0], 1e-6f);
    EXPECT_EQ(5, acc->m_IntValues[0]) << "equal int weights keep the first source";
    // Integers are not summed; the source with the largest single weight wins. 0.35 beats the 0.3
    // that a set, so 9 replaces 5. The total weight is now 0.95.
    ValueArrayAccumulate(*b, *all, *acc, *accMask, *w, 0.35f);
    EXPECT_EQ(9, acc->m_IntValues[0]);

    ValueArrayBlendEnd(nullptr, *accMask, *w, *acc);
    EXPECT_NEAR(1.0f,
        std::sqrt(acc->m_QuaternionValues[0].z * acc->m_QuaternionValues[0].z +
            acc->m_QuaternionValues[0].w * acc->m_QuaternionValues[0].w),
        1e-5f)
        << "normalized even without defaults";
    // Added without the sign change, w would be about 0.3 * 0.98 - 0.65 * 0.995 = -0.35.
    EXPECT_GT(acc->m_QuaternionValues[0].w, 0.0f) << "b was added in a's hemisphere";
    EXPECT_NEAR(1.0f * 0.3f + 3.0f * 0.65f, acc->m_FloatValues[0], 1e-5f) << "floats untouched without defaults";

    ValueArrayAccumulate(*a, *all, *acc, *accMask, *w, 0.0f);  // weights stay below 1
    // BlendEnd changes acc in place, so the sum has to be saved first. Both sources hold 0 here
    // and the weight is 0.95, so the default adds 10 * 0.05 = 0.5.
    const float before = acc->m_FloatValues[1];
    ValueArrayBlendEnd(defaults, *accMask, *w, *acc);
    EXPECT_NEAR(before + 10.0f * (1.0f - w->m_FloatValues[1]), acc->m_FloatValues[1], 1e-5f);

    // A weight of exactly 1 adds no default.
    ClearValueArrayMask(*accMask);
    // With its flag cleared, an entry starts again from the next source instead of adding to the
    // old sum. That is why the float below is exactly 1, although acc held more and w was not
    // reset.
    ValueArrayAccumulate(*a, *all, *acc, *accMask, *w, 1.0f);
    ValueArrayBlendEnd(defaults, *accMask, *w, *acc);
    EXPECT_EQ(1.0f, acc->m_FloatValues[0]);
    EXPECT_EQ(0.0f, acc->m_FloatValues[1]);
    DestroyValueArrayWeight(w, heap);
}

TEST_F(ValueArrayFixture, LayersOverrideOrAdd)
{
    const ValueArrayConstant* c = Constant({kPositionType, kQuaternionType, kFloatType, kIntType});
    ValueArray* base = Values(c);
    ValueArray* layer = Values(c);
    ValueArray* out = Values(c);
    ValueArrayMask* all = Mask(c, true);
    ValueArrayMask* outMask = Mask(c, false);
    base->m_PositionValues[0] = Float3(1, 1, 1);
    base->m_QuaternionValues[0] = AxisAngleZ(0.2f);
    base->m_FloatValues[0] = 2.0f;
    base->m_IntValues[0] = 1;
    layer->m_PositionValues[0] = Float3(3, 5, 1);
    layer->m_QuaternionValues[0] = AxisAngleZ(0.6f);
    layer->m_FloatValues[0] = 4.0f;
    layer->m_IntValues[0] = 7;

    struct Case
    {
        // The inputs of one blend and its expected results: x of the position, the float, the
        // integer, whether the integer is flagged in outMask, and the rotation about z. A negative
        // angle means that the rotation is not checked.
        bool additive;
        float w;
        float x, f;
        int32_t i;
        bool intFlag;
        float angle;
    };
    // Overriding moves from base towards layer: at 0.5, x = 1 + (3 - 1) * 0.5 = 2 and f = 2 + (4 -
    // 2) * 0.5 = 3. Adding puts the weighted layer on top of base: x = 1 + 3 * 0.5 = 2.5 and f = 2
    // + 4 * 0.5 = 4. The additive angle is about 0.507, where a slerp would give 0.5. Weights
    // above 1 act as 1.
    const Case cases[] = {
        {false, 0.5f, 2.0f, 3.0f, 1, false, -1.0f},  // an int keeps the previous value at exactly 0.5
        {false, 0.51f, 1.0f + 2.0f * 0.51f, 2.0f + 2.0f * 0.51f, 7, true, -1.0f},
        {false, 1.0f, 3.0f, 4.0f, 7, true, 0.6f}, {false, 1.5f, 3.0f, 4.0f, 7, true, 0.6f},  // copied unchanged
        {true, 0.5f, 2.5f, 4.0f, 1, false, 0.2f + 2.0f * std::atan(0.5f * std::tan(0.3f))},  // scaled, not slerped
    };
    for (const Case& k : cases)
    {
        // A set flag makes the next blend start from out. Without this each case would build on
        // the result of the one before.
        ClearValueArrayMask(*outMask);
        ValueArrayLayerBlend(*base, *layer, *all, k.additive, *out, *outMask, k.w);
        EXPECT_NEAR(k.x, out->m_PositionValues[0].x, 1e-5f) << k.additive << " " << k.w;
        EXPECT_NEAR(k.f, out->m_FloatValues[0], 1e-5f) << k.additive << " " << k.w;
        EXPECT_EQ(k.i, out->m_IntValues[0]) << k.additive << " " << k.w;
        EXPECT_EQ(k.intFlag, outMask->m_IntValues[0]) << k.additive << " " << k.w;
        EXPECT_TRUE(outMask->m_FloatValues[0]);
        if (k.angle >= 0.0f)
            ExpectQuat(AxisAngleZ(k.angle), out->m_QuaternionValues[0], k.additive ? "additive" : "override");
    }
    // A second layer builds on the first layer's output, not on the base.
    ClearValueArrayMask(*outMask);
    ValueArrayLayerBlend(*base, *layer, *all, false, *out, *outMask, 1.0f);
    // The override leaves 4 in out and the additive layer adds 4 to it, giving 8. Starting from
    // base again would give 2 + 4 = 6.
    ValueArrayLayerBlend(*base, *layer, *all, true, *out, *outMask, 1.0f);
    EXPECT_NEAR(8.0f, out->m_FloatValues[0], 1e-5f);
}

TEST_F(ValueArrayFixture, ReferencePosesAndDifferences)
{
    const ValueArrayConstant* c = Constant({kPositionType, kQuaternionType, kScaleType, kFloatType});
    ValueArray* ref = Values(c);
    ValueArray* v = Values(c);
    ValueArrayMask* all = Mask(c, true);
    ref->m_PositionValues[0] = Float3(1, 2, 3);
    ref->m_QuaternionValues[0] = AxisAngleZ(0.25f);
    ref->m_FloatValues[0] = 1.0f;
    v->m_PositionValues[0] = Float3(2, 2, 2);
    v->m_QuaternionValues[0] = AxisAngleZ(1.0f);
    v->m_FloatValues[0] = 4.0f;
    // Turns v into its difference from ref, in place: z becomes 2 - 3 = -1, the float 4 - 1 = 3
    // and the angle 1.0 - 0.25 = 0.75. Scales are subtracted too, not divided.
    ValueArraySubReference(*ref, *all, *v);
    EXPECT_EQ(-1.0f, v->m_PositionValues[0].z);
    EXPECT_EQ(0.0f, v->m_ScaleValues[0].x) << "unit minus unit";
    EXPECT_EQ(3.0f, v->m_FloatValues[0]);
    ExpectQuat(AxisAngleZ(0.75f), v->m_QuaternionValues[0], "difference");

    ValueArray* d = Values(c);
    d->m_QuaternionValues[0] = AxisAngleZ(0.1f);
    // Adds half of ref minus v to d, where v now holds the differences from the step above. The
    // float gives 0.5 * (1 - 3) = -1.
    ValueArrayAddDifference(*ref, *v, *all, *d, 0.5f);
    EXPECT_NEAR(0.5f * (3.0f - -1.0f), d->m_PositionValues[0].z, 1e-6f);
    EXPECT_NEAR(-1.0f, d->m_FloatValues[0], 1e-6f);

    xform a = IdentityXform(), b = IdentityXform();
    a.t = Float3(4, 0, 0);
    a.q = AxisAngleZ(0.5f);
    ValueArray* t = Values(c);
    // Does the same for a single transform: a minus b at weight 1 moves t from 0 to 4 and from the
    // identity to 0.5 rad.
    TransformAddDifference(0, 0, -1, a, b, *t, 1.0f);
    EXPECT_EQ(4.0f, t->m_PositionValues[0].x);
    ExpectQuat(AxisAngleZ(0.5f), t->m_QuaternionValues[0], "transform difference");
    // t now equals a, so subtracting a brings it back to position 0 and the identity.
    TransformSubReference(0, 0, 0, a, *t);
    EXPECT_EQ(0.0f, t->m_PositionValues[0].x);
    ExpectQuat(AxisAngleZ(0.0f), t->m_QuaternionValues[0], "transform reference");
}

TEST_F(ValueArrayFixture, CopiesTakeTheCommonPartOrFollowAMap)
{
    const ValueArrayConstant* small = Constant({kFloatType, kIntType, kBoolType});
    const ValueArrayConstant* large = Constant({kFloatType, kFloatType, kIntType, kTriggerType, kBoolType});
    ValueArray* s = Values(small);
    ValueArray* l = Values(large);
    s->m_FloatValues[0] = 1.5f;
    s->m_IntValues[0] = 3;
    s->m_BoolValues[0] = true;
    // Marks an element beyond the single float of small, to show that the copy leaves it alone.
    l->m_FloatValues[1] = 9.0f;
    // Copies each array up to the shorter count and ignores entry types: the bool in small lands
    // in element 0 of large's boolean array, which belongs to a trigger. The mapped copies below
    // do compare types.
    ValueArrayCopy(*s, *l);
    EXPECT_EQ(1.5f, l->m_FloatValues[0]);
    EXPECT_EQ(9.0f, l->m_FloatValues[1]) << "only the common prefix";
    EXPECT_TRUE(l->m_BoolValues[0]);

    // Destination entry i takes source entry map[i] when the types agree.
    ValueArray* m = Values(large);
    // The map has one element for each of the five destination entries. Entry 0 takes a float,
    // entry 3 is a trigger offered a bool and is skipped, and -1 leaves entry 4 at its default.
    const int32_t map[] = {0, 1, 1, 2, -1};  // entry 2 (int) <- source int; entry 1 (float) <- source int: skipped
    ValueArrayCopyByIndex(*small, *s, *large, *m, map);
    EXPECT_EQ(1.5f, m->m_FloatValues[0]);
    EXPECT_EQ(0.0f, m->m_FloatValues[1]);
    EXPECT_EQ(3, m->m_IntValues[0]);
    EXPECT_FALSE(m->m_BoolValues[0]) << "a bool does not copy into a trigger";
    ValueArray* back = Values(small);
    // Here the map is indexed by source entry. Entry 0 copies float to float, entry 1 is a float
    // aimed at an int and is skipped, and the source's int 3 has no target, so back keeps 0.
    const int32_t reverse[] = {0, 1, -1, -1, -1};  // source (large) entry i -> destination entry map[i]
    ValueArrayReverseCopyByIndex(*large, *m, *small, *back, reverse);
    EXPECT_EQ(1.5f, back->m_FloatValues[0]);
    EXPECT_EQ(0, back->m_IntValues[0]) << "a float entry does not copy into an int";

    ValueArrayMask* mask = Mask(small, false);
    mask->m_IntValues[0] = true;
    ValueArray* masked = Values(small);
    ValueArrayCopyMasked(*s, *masked, *mask);
    EXPECT_EQ(3, masked->m_IntValues[0]);
    EXPECT_EQ(0.0f, masked->m_FloatValues[0]);
    EXPECT_FALSE(masked->m_BoolValues[0]) << "bools are not copied";

    ValueArrayMask* other = Mask(small, true);
    // The mask operations write to their last argument. As (float, int), mask is (0, 1) and other
    // goes from (1, 1) to (0, 1) by And, to (1, 0) by Invert and to (1, 1) by Or.
    AndValueArrayMask(*mask, *other);
    EXPECT_FALSE(other->m_FloatValues[0]);
    InvertValueArrayMask(*other);
    EXPECT_TRUE(other->m_FloatValues[0]);
    EXPECT_FALSE(other->m_IntValues[0]);
    OrValueArrayMask(*mask, *other);
    EXPECT_TRUE(other->m_IntValues[0]);
}

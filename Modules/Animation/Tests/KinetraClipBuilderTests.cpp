// The clip builder: which part each curve goes to, the numbering of components and bindings, and
// compiled clips sampled against the curves they were built from.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Modules/Animation/Animator.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/KinetraClipBuilder.h"
#include "Modules/Animation/kinetra/ClipSampling.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"

namespace KinetraClipBuilderTests
{
    using Category = KinetraClipBuilder::Category;

    namespace
    {
        // Serves two roles below: as an outgoing slope it marks a step, and as a key time or range
        // end it is input that the builder has to reject or clamp.
        constexpr float kInfinity = std::numeric_limits<float>::infinity();

        // Both slopes get the same value, so the tangent is continuous at the key. A step has to
        // be made afterwards by overwriting one slope, as the first test does with outSlope.
        template<class T>
        KeyframeTpl<T> Key(float time, const T& value, const T& slope)
        {
            KeyframeTpl<T> key(time, value);
            key.inSlope = key.outSlope = slope;
            return key;
        }

        template<class T>
        AnimationCurveTpl<T> Curve(std::initializer_list<KeyframeTpl<T>> keys)
        {
            AnimationCurveTpl<T> curve;
            for (const KeyframeTpl<T>& key : keys)
                curve.AddKey(key);
            return curve;
        }

        // Keys every `spacing` seconds over [0, duration] of v = sin(t) with its slopes.
        AnimationCurve Sine(float duration, float spacing)
        {
            AnimationCurve curve;
            // Adding up a spacing such as 1/30 collects rounding error, so t can end slightly
            // above duration. The 1e-4 slack keeps the last key in that case and is far below the
            // spacings used here, so it adds no extra one. Sine(1, 0.5) gives three keys, at 0,
            // 0.5 and 1.
            for (float t = 0.0f; t <= duration + 1e-4f; t += spacing)
                curve.AddKey(Key(t, std::sin(t), std::cos(t)));
            return curve;
        }

        // The path is the same for each binding made here, so bindings differ only in type,
        // attribute and custom type. The object reference flag is not set: for object curves the
        // builder is expected to do that itself.
        GenericBinding FloatBinding(int32_t typeID, uint32_t attribute, uint8_t customType = 0)
        {
            GenericBinding binding;
            binding.path = 17;
            binding.attribute = attribute;
            binding.typeID = typeID;
            binding.customType = customType;
            return binding;
        }

        class KinetraClipBuilderTest : public ::testing::Test
        {
        protected:
            // Runs once before the first test of the suite, so the engine is already started when
            // the test bodies look up types and log.
            static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        };
    }

    TEST_F(KinetraClipBuilderTest, CurvesAreSortedIntoStreamedDenseAndConstantParts)
    {
        const Vector3f zero(0, 0, 0), one(1, 1, 1);
        // q and minusQ are the same rotation with opposite signs, so a curve that alternates
        // between them does not move. The name still stands for a zero slope here, not for the
        // identity rotation.
        const Quaternionf q(0, 0.6f, 0, 0.8f), minusQ(0, -0.6f, 0, -0.8f), still(0, 0, 0, 0);
        Keyframe stepped = Key(0.0f, 1.0f, 0.0f);
        // An infinite outgoing slope makes the curve hold its value until the next key. Evenly
        // spaced samples cannot reproduce that jump, which is why the case using this key expects
        // the streamed part.
        stepped.outSlope = kInfinity;
        const auto vector = [](std::initializer_list<KeyframeTpl<Vector3f>> keys, bool highQuality = false) {
            return KinetraClipBuilder::ClassifyVector3Curve(Curve(keys), 30.0f, highQuality);
        };
        const auto rotation = [](std::initializer_list<KeyframeTpl<Quaternionf>> keys) {
            return KinetraClipBuilder::ClassifyQuaternionCurve(Curve(keys), 30.0f, false);
        };
        const auto scalar = [](const AnimationCurve& curve, bool highQuality = false) {
            return KinetraClipBuilder::ClassifyFloatCurve(curve, 30.0f, highQuality);
        };
        // The figures in the case names are dense size against streamed size. They can be
        // reproduced as seconds * 30 * 4 bytes per component against 12 + 16 bytes per component
        // for each key. Two vector keys over 0.4 s give 12 * 12 = 144 against 2 * 60 = 120, so
        // streaming is smaller. Two rotation keys over 0.3 s give 9 * 16 = 144 against 2 * 76 =
        // 152, so dense wins. Three float keys over two seconds give 60 * 4 = 240 against 3 * 28 =
        // 84.
        const struct
        {
            const char* what;
            // Filled in while the table is initialised, so each classification has already run
            // before the loop compares the first one.
            Category actual;
            Category expected;
        } cases[] = {
            {"one still vector key", vector({Key(0.0f, one, zero)}), KinetraClipBuilder::kCategoryConstant},
            {"one vector key with a slope", vector({Key(0.0f, one, one)}), KinetraClipBuilder::kCategoryDense},
            {"the same in high quality", vector({Key(0.0f, one, one)}, true), KinetraClipBuilder::kCategoryStreamed},
            {"a still curve in high quality", vector({Key(0.0f, one, zero), Key(1.0f, one, zero)}, true),
                KinetraClipBuilder::kCategoryConstant},
            {"two vector keys over 0.1 s", vector({Key(0.0f, zero, one), Key(0.1f, one, one)}),
                KinetraClipBuilder::kCategoryDense},
            {"two vector keys over 0.4 s: 144 > 120", vector({Key(0.0f, zero, one), Key(0.4f, one, one)}),
                KinetraClipBuilder::kCategoryStreamed},
            {"vector keys closer than a frame",
                vector({Key(0.0f, zero, one), Key(0.02f, one, one), Key(0.1f, zero, one)}),
                KinetraClipBuilder::kCategoryStreamed},
            {"no keys", vector({}), KinetraClipBuilder::kCategoryNone},
            {"a key at an infinite time", vector({Key(0.0f, zero, one), Key(kInfinity, one, one)}),
                KinetraClipBuilder::kCategoryNone},
            {"rotation alternating q and -q",
                rotation({Key(0.0f, q, still), Key(0.5f, minusQ, still), Key(1.0f, q, still)}),
                KinetraClipBuilder::kCategoryConstant},
            {"rotation over 0.3 s: 144 > 152 is false", rotation({Key(0.0f, q, q), Key(0.3f, minusQ, q)}),
                KinetraClipBuilder::kCategoryDense},
            {"three float keys over two seconds: 240 > 84", scalar(Sine(2.0f, 1.0f)),
                KinetraClipBuilder::kCategoryStreamed},
            {"float keys every frame", scalar(Sine(2.0f, 1.0f / 30.0f)), KinetraClipBuilder::kCategoryDense},
            {"the same in high quality", scalar(Sine(2.0f, 1.0f / 30.0f), true), KinetraClipBuilder::kCategoryStreamed},
            {"a stepped first float key", scalar(Curve<float>({stepped, Key(0.1f, 2.0f, 0.0f)})),
                KinetraClipBuilder::kCategoryStreamed},
            {"float values within 1e-6", scalar(Curve<float>({Key(0.0f, 1.0f, 0.0f), Key(0.1f, 1.0000005f, 0.0f)})),
                KinetraClipBuilder::kCategoryConstant},
        };
        // Several cases show that size is not the only criterion. Keys 0.02 s apart are closer
        // than a frame of 1/30 s, so they are streamed although dense would be smaller (36 against
        // 180). High quality rules out the dense part, but a still curve stays constant even then.
        // No keys, or a key at an infinite time, leaves the curve without a part.
        for (const auto& c : cases)
            EXPECT_EQ(c.expected, c.actual) << c.what;
    }

    TEST_F(KinetraClipBuilderTest, DenseFrameCountsRoundInSinglePrecision)
    {
        // The valid ranges expect length * rate + 2 frames: 1 * 30 + 2 = 32 and 0.5 * 30 + 2 = 17.
        // From 1.0f to 1.1f the float difference is slightly over 0.1 and the product slightly
        // over 3, yet the count must be 5 and not 6. An empty, reversed or infinite range and a
        // NaN rate all fall back to the minimum of 2.
        const struct
        {
            float start, stop, rate;
            int32_t frames;
        } cases[] = {{0.0f, 1.0f, 30.0f, 32}, {0.0f, 0.5f, 30.0f, 17}, {0.0f, 0.0f, 30.0f, 2}, {1.0f, 1.1f, 30.0f, 5},
            {2.0f, 1.0f, 30.0f, 2}, {kInfinity, -kInfinity, 30.0f, 2}, {0.0f, 1.0f, std::nanf(""), 2}};
        for (const auto& c : cases)
            EXPECT_EQ(c.frames, KinetraClipBuilder::DenseFrameCount(c.start, c.stop, c.rate))
                << c.start << " " << c.stop << " " << c.rate;
    }

    TEST_F(KinetraClipBuilderTest, PreparingNumbersComponentsAndMuscleCurves)
    {
        KinetraClipBuilder empty;
        EXPECT_FALSE(empty.PrepareClip());
        KinetraClipBuilder eventsOnly;
        // Events alone are enough for preparing to succeed, although they do not count as content.
        // A caller therefore cannot use HasContent to predict the result of PrepareClip.
        eventsOnly.SetHasEvents(true);
        EXPECT_TRUE(eventsOnly.PrepareClip());
        EXPECT_FALSE(eventsOnly.HasContent());

        KinetraClipBuilder builder;
        builder.SetRange(0.0f, 2.0f);
        const int32_t animator = TypeOf<Animator>()->GetPersistentTypeID();
        const AnimationCurve streamed = Sine(2.0f, 1.0f);
        const AnimationCurve constant = Curve<float>({Key(0.0f, 3.0f, 0.0f)});
        const AnimationCurveTpl<Vector3f> moving = Curve(
            {Key(0.0f, Vector3f(0, 0, 0), Vector3f(1, 1, 1)), Key(2.0f, Vector3f(2, 2, 2), Vector3f(1, 1, 1))});
        // The curves are added in a deliberately mixed order, with the constant one in the middle,
        // so that the numbers checked below can only come from sorting by part and not from the
        // order of the calls.
        builder.AddGenericCurve(streamed, FloatBinding(animator, 12, kAnimatorAttributeCustomType), false);
        builder.AddPositionCurve(moving, "a", false);
        builder.AddGenericCurve(constant, FloatBinding(animator, 30, kAnimatorAttributeCustomType), false);
        // Same animator type but the default custom type, so attribute 31 must not be taken for a
        // muscle even though the curve itself is streamed like attribute 12.
        builder.AddGenericCurve(streamed, FloatBinding(animator, 31), false);
        dynamic_array<PPtrKeyframe> objects(kMemTempAlloc);
        objects.resize_initialized(2);
        builder.AddPPtrCurve(objects, FloatBinding(animator, 40));
        ASSERT_TRUE(builder.PrepareClip());
        // Streamed: position (0-2), the two float curves (3, 4), the object curve (5); then the constant.
        EXPECT_EQ(6, builder.GetComponentCount(KinetraClipBuilder::kCategoryStreamed));
        // Keys are counted per component: the position curve has two keys for three components
        // (6), the float curves three each, and the object curve two, which makes 14.
        EXPECT_EQ(2u * 3 + 3 + 3 + 2, builder.GetKeyTotal(KinetraClipBuilder::kCategoryStreamed));
        EXPECT_EQ(0, builder.GetComponentCount(KinetraClipBuilder::kCategoryDense));
        EXPECT_EQ(1, builder.GetComponentCount(KinetraClipBuilder::kCategoryConstant));
        // Bindings count whole curves and components count single floats, so the position curve is
        // one of the 5 bindings but three of the 7 components.
        EXPECT_EQ(5u, builder.GetBindingTotal());
        EXPECT_EQ(7, builder.GetComponentTotal());
        // The index array is looked up by muscle attribute and gives the component number: 12
        // follows the three position components, and 30 comes after all six streamed ones.
        // Attributes without a muscle curve hold -1.
        EXPECT_EQ(3, builder.GetIndexArray()[12]);
        EXPECT_EQ(6, builder.GetIndexArray()[30]);
        EXPECT_EQ(-1, builder.GetIndexArray()[31]) << "not a muscle binding";
    }

    TEST_F(KinetraClipBuilderTest, BuiltClipsSampleToTheirCurvesAtKeysAndBetween)
    {
        const float rate = 30.0f;
        // Keys every two frames: dense, with samples between the keys as well as on them.
        const AnimationCurve dense = Sine(1.0f, 2.0f / rate);
        const AnimationCurve streamed = Sine(1.0f, 0.5f);
        const AnimationCurve still = Curve<float>({Key(0.0f, 4.0f, 0.0f), Key(1.0f, 4.0f, 0.0f)});
        const AnimationCurveTpl<Vector3f> position = Curve({Key(0.0f, Vector3f(0, 1, 2), Vector3f(1, -1, 0.5f)),
            Key(0.6f, Vector3f(1, 0, 3), Vector3f(0, 2, 0)), Key(1.0f, Vector3f(2, 2, 2), Vector3f(1, 1, 1))});
        const AnimationCurveTpl<Quaternionf> rotation = Curve(
            {Key(0.0f, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0.5f, 0, 0)),
                Key(1.0f, Quaternionf(0, 0.6f, 0, 0.8f), Quaternionf(0, 0.5f, 0, -0.2f))});
        dynamic_array<PPtrKeyframe> objects(kMemTempAlloc);
        objects.resize_initialized(2);
        // At 30 frames per second this is exactly frame 15, so the sampling loop meets the switch
        // itself and expects the new object there already.
        objects[1].time = 0.5f;
        objects[0].value.SetInstanceID(11);
        objects[1].value.SetInstanceID(12);

        KinetraClipBuilder builder;
        builder.SetRange(0.0f, 1.0f);
        builder.SetSampleRate(rate);
        const int32_t clipType = TypeOf<Animator>()->GetPersistentTypeID();
        builder.AddPositionCurve(position, "arm", false);
        builder.AddRotationCurve(rotation, "arm", true);
        builder.AddGenericCurve(dense, FloatBinding(clipType, 1), false);
        builder.AddGenericCurve(streamed, FloatBinding(clipType, 2), false);
        builder.AddGenericCurve(still, FloatBinding(clipType, 3), false);
        builder.AddPPtrCurve(objects, FloatBinding(clipType, 4));
        ASSERT_TRUE(builder.PrepareClip());
        AnimationClipBindingConstant bindings;
        // Leftover entries that BuildClip has to discard; if it appended instead, the mapping
        // would have five entries and the sampled indices would point at the wrong objects.
        bindings.pptrCurveMapping.resize_initialized(3);
        // The built clip lives in this allocator's blocks and is not freed piece by piece, so the
        // allocator must outlive each use of built and clip.
        kinetra::memory::ChainedAllocator allocator(1024, kMemAnimation);
        kinetra::clip::ClipMuscleConstant* built = builder.BuildClip(bindings, allocator);
        const kinetra::clip::Clip& clip = *built->m_Clip;

        // Streamed: position (0-2), rotation (3-6), the streamed float (7), the object curve (8); dense: 9.
        EXPECT_EQ(9u, clip.m_StreamedClip.curveCount);
        EXPECT_EQ(1u, clip.m_DenseClip.m_CurveCount);
        EXPECT_EQ(32, clip.m_DenseClip.m_FrameCount);
        ASSERT_EQ(1u, clip.m_ConstantClip.data.count);
        EXPECT_EQ(4.0f, clip.m_ConstantClip.data[0]);
        // One value per component over all parts: 9 streamed, 1 dense and 1 constant.
        EXPECT_EQ(11u, built->m_ValueArrayDelta.count);
        ASSERT_EQ(6u, bindings.genericBindings.size());
        // Bindings follow the order of the parts, not of the Add calls: attribute 1 was added
        // before 2 but is dense, so it comes after the streamed 2 and 4.
        const uint32_t attributes[] = {kBindTransformPosition, kBindTransformRotation, 2, 4, 1, 3};
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(attributes[i], bindings.genericBindings[i].attribute) << i;
        EXPECT_TRUE(bindings.genericBindings[3].isObjectReference);
        ASSERT_EQ(2u, bindings.pptrCurveMapping.size()) << "the mapping starts afresh";
        EXPECT_EQ(12, bindings.pptrCurveMapping[1].GetInstanceID());

        kinetra::memory::HeapAllocator heap(kMemAnimation);
        // One memory object serves the whole run of rising times. It and the output come from the
        // heap allocator and must go back to that same one.
        kinetra::clip::ClipMemory* memory = kinetra::clip::CreateClipMemory(clip, heap);
        kinetra::clip::ClipOutput* output = kinetra::clip::CreateClipOutput(clip, heap);
        for (int f = 0; f <= 30; ++f)
        {
            const float t = float(f) / rate;
            SCOPED_TRACE(t);
            kinetra::clip::SampleClipCurves(clip, t, *memory, *output);
            const float* v = output->values;
            const Vector3f p = position.EvaluateWithoutCache(t);
            const Quaternionf q = rotation.EvaluateWithoutCache(t);
            // Listed in component order. The object curve samples to an index into
            // pptrCurveMapping, not to an instance ID: 0 stands for object 11 before 0.5 s, and 1
            // for object 12 from then on.
            const float expected[] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w, streamed.EvaluateWithoutCache(t),
                t < 0.5f ? 0.0f : 1.0f, dense.EvaluateWithoutCache(t), 4.0f};
            for (size_t i = 0; i < 11; ++i)
                EXPECT_NEAR(expected[i], v[i], 1e-5f) << "curve " << i;
        }
        kinetra::clip::DestroyClipOutput(output, heap);
        kinetra::clip::DestroyClipMemory(memory, heap);
    }

    TEST_F(KinetraClipBuilderTest, TransformCurvesOnlyThroughTheirOwnKinds)
    {
        KinetraClipBuilder builder;
        const int32_t transform = TypeOf<Transform>()->GetPersistentTypeID();
        // Has to exist before the first Add call, because the refusal is logged there and not at
        // preparation.
        LogCapture log;
        builder.AddGenericCurve(Sine(1.0f, 0.5f), FloatBinding(transform, 1), false);
        EXPECT_TRUE(log.Contains(
            "Cannot bind generic curve on Transform component, only position, rotation and scale curve are supported."));
        dynamic_array<PPtrKeyframe> objects(kMemTempAlloc);
        objects.resize_initialized(1);
        builder.AddPPtrCurve(objects, FloatBinding(transform, 1));
        // The count is still the one message of the float curve above, so the object curve added
        // nothing to the log.
        EXPECT_EQ(1u, log.Count()) << "object curves on Transform are dropped silently";
        EXPECT_FALSE(builder.HasContent());
    }
}

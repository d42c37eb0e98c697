// Playback time to clip time, the value readers and root motion of compiled clips, against
// hand-computed results.
#include <gtest/gtest.h>

#include <cmath>

#include "Modules/Animation/kinetra/MuscleClipMotion.h"
#include "Modules/Animation/kinetra/XformMath.h"

// A namespace of the file's own keeps the using-directives out of the other sources of a jumbo batch.
namespace ClipRootMotionTests
{
    using namespace kinetra;
    using namespace kinetra::clip;

    namespace
    {
        // Twenty-eight values make four transforms of seven floats each: motion at 0, root at 7,
        // left foot at 14 and right foot at 21. Within a transform the order is t.x, t.y, t.z,
        // q.x, q.y, q.z, q.w, so the root's height is value 8 and its q.w is value 13.
        constexpr int kRootMotionValueCount = 28;

        // A quaternion holds the sine and cosine of half the angle, hence the 0.5: RotationY(90)
        // gives h = 0.785 and the quaternion (0, 0.707, 0, 0.707). In these tests a turn about Y
        // is heading, the part of a rotation that root motion may take out of the root.
        float4 RotationY(float degrees)
        {
            const float h = degrees * 0.017453292f * 0.5f;
            return Float4(0, std::sin(h), 0, std::cos(h));
        }

        // A tilt about X carries no heading, so the tests use it for rotation that must stay in
        // the root instead of moving into the motion.
        float4 RotationX(float degrees)
        {
            const float h = degrees * 0.017453292f * 0.5f;
            return Float4(std::sin(h), 0, 0, std::cos(h));
        }

        // Scale is fixed at one and the rotation defaults to the identity, so a test that only
        // translates spells out just the three position numbers.
        xform MotionAt(float x, float y, float z, float4 q = Float4(0, 0, 0, 1))
        {
            return xform{Float3(x, y, z), q, Float3(1, 1, 1)};
        }

        // A compiled clip whose elements 0-27 (motion, root, both feet) read values 0-27 as given.
        struct RootMotionFixture
        {
            memory::HeapAllocator heap{kMemAnimation};
            ClipMuscleConstant c;
            // Samples at the step's previous time and, below, at its current time. The fixture
            // never samples a clip, so a test that changes input.time must also set these arrays
            // to match; Evaluate takes them as they are.
            float previous[kRootMotionValueCount] = {};
            float current[kRootMotionValueCount] = {};
            ClipInput input;
            MotionOutput motion;
            RootMotionOutput root;

            // Both bounds are inclusive, and an element outside them stays unmapped. The range
            // therefore picks what the clip has curves for: (7, 13) is a root without motion
            // curves, (0, 13) adds the motion and (0, 27) adds both feet.
            RootMotionFixture(int firstElement, int lastElement)
            {
                // Element and value numbers are made equal, so the offsets passed to Set and
                // SetDelta serve for both.
                for (int e = firstElement; e <= lastElement; ++e)
                    c.m_IndexArray[e] = e;
                CreateBlobArray(c.m_ValueArrayDelta, kRootMotionValueCount, heap);
                // Visits 6, 13, 20 and 27, the q.w of each transform. With the other components at
                // zero this makes every transform that a test leaves alone an identity rotation
                // instead of a zero quaternion, in the samples as well as in the start and stop
                // values.
                for (int e = 6; e < kRootMotionValueCount; e += 7)
                {
                    previous[e] = current[e] = 1.0f;
                    c.m_ValueArrayDelta[e].m_Start = c.m_ValueArrayDelta[e].m_Stop = 1.0f;
                }
                // The clip is two seconds long, which is why the expected deltaTime is twice the
                // step in normalized time: 0.25 to 0.5 is 0.5 seconds.
                c.m_StopTime = 2.0f;
                c.m_KeepOriginalPositionY = false;
            }
            // The delta array comes from this fixture's heap and has to go back to the same one.
            // The destructor body runs before the members are destroyed, so heap is still alive
            // here.
            ~RootMotionFixture() { DestroyBlobArray(c.m_ValueArrayDelta, heap); }

            // Writes seven consecutive values from e, in the order that the element layout
            // expects. The largest usable e is 21; anything above would run past the 28 values.
            static void Set(float* values, int e, const xform& x)
            {
                const float v[7] = {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w};
                for (int k = 0; k < 7; ++k)
                    values[e + k] = v[k];
            }
            // Gives the transform at e its values at the clip's start and stop. Their difference
            // is what one loop cycle adds, so looping tests depend on it as much as on the
            // samples.
            void SetDelta(int e, const xform& start, const xform& stop)
            {
                // The arrays are left uninitialised on purpose of use: Set fills only e to e + 6,
                // and the loop below reads exactly those seven back.
                float a[kRootMotionValueCount], b[kRootMotionValueCount];
                Set(a, e, start);
                Set(b, e, stop);
                for (int k = 0; k < 7; ++k)
                {
                    c.m_ValueArrayDelta[e + k].m_Start = a[e + k];
                    c.m_ValueArrayDelta[e + k].m_Stop = b[e + k];
                }
            }
            // Can be called repeatedly on one fixture. The input, samples and clip settings
            // persist between calls, so a later call sees whatever the test has not changed. The
            // null argument is the place of the generic root record, which one test supplies by
            // calling the function directly.
            void Evaluate(bool loop, bool human = false, uint32_t extraFlags = 0)
            {
                EvaluateClipRootMotion(c, input, previous, current, nullptr, motion, root, human,
                    (loop ? kRootMotionLoop : 0u) | extraFlags);
            }
        };

        void ExpectMotionNear(const float3& expected, const float3& actual, const char* what, float tolerance = 1e-5f)
        {
            EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
            EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
            EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
        }

        // The sign of the four-component dot product tells whether the two quaternions lie in
        // opposite halves, and only then is the actual one negated. Expected (0, 0, 0, 1) against
        // actual (0, 0, 0, -1) has a dot of -1 and passes.
        void ExpectMotionNear(const float4& expected, const float4& actual, const char* what)
        {
            // q and -q are the same rotation.
            const float sign =
                expected.x * actual.x + expected.y * actual.y + expected.z * actual.z + expected.w * actual.w < 0
                ? -1.0f
                : 1.0f;
            EXPECT_NEAR(expected.x, sign * actual.x, 1e-5f) << what;
            EXPECT_NEAR(expected.y, sign * actual.y, 1e-5f) << what;
            EXPECT_NEAR(expected.z, sign * actual.z, 1e-5f) << what;
            EXPECT_NEAR(expected.w, sign * actual.w, 1e-5f) << what;
        }
    }

    // Each row gives the inputs and the three results: the time in the clip, the normalized time
    // and the whole cycles passed. For "cycle offset carries into a cycle", 0.75 + 0.5 = 1.25
    // splits into one whole cycle and 0.25, and 0.25 of the range 0 to 2 is 0.5. Playing backwards
    // mirrors the fraction: 0.25 becomes 0.75, so the range 1 to 3 gives 1 + 0.75 * 2 = 2.5.
    TEST(ClipTime, NormalizedTimeWholeCyclesOffsetsDirectionAndQuantization)
    {
        struct Case
        {
            const char* what;
            bool loop;
            // The rate is in frames per second, and the rows with -1 are not quantized. At 30, a
            // time of 0.51 is 15.3 frames, which drops to frame 15 and so to 0.5. With start equal
            // to stop there is no range to divide by, and the normalized time stays at 0.51.
            float t, start, stop, cycle, speed, rate;
            float clipTime, normalized, whole;
        } cases[] = {
            {"loop past two cycles", true, 2.25f, 0, 2, 0, 1, -1, 0.5f, 0.25f, 2},
            {"loop slightly negative", true, -0.25f, 0, 2, 0, 1, -1, 1.5f, 0.75f, -0.0f},
            {"loop at -1", true, -1.0f, 0, 2, 0, 1, -1, 2.0f, 1.0f, -1},
            {"cycle offset on a loop", true, 0.25f, 0, 2, 0.5f, 1, -1, 1.5f, 0.75f, 0},
            {"cycle offset carries into a cycle", true, 0.75f, 0, 2, 0.5f, 1, -1, 0.5f, 0.25f, 1},
            {"no loop ignores the offset and clamps", false, 1.7f, 0, 2, 0.5f, 1, -1, 2.0f, 1.0f, 0},
            {"backwards", true, 0.25f, 1, 3, 0, -1, -1, 2.5f, 0.75f, 0},
            {"minus zero speed is backwards", true, 0.25f, 1, 3, 0, -0.0f, -1, 2.5f, 0.75f, 0},
            {"quantized to frames", false, 0.51f, 0, 1, 0, 1, 30, 0.5f, 0.5f, 0},
            {"no quantization of an empty range", false, 0.51f, 1, 1, 0, 1, 30, 1.0f, 0.51f, 0},
        };
        for (const Case& c : cases)
        {
            // No row expects -9, so an output that the function fails to write shows up as a
            // mismatch.
            float normalized = -9.0f, whole = -9.0f;
            const float clipTime = ComputeClipTime(c.loop, c.t < 0, c.t, c.start, c.stop, c.cycle, c.speed, c.rate,
                normalized, whole);
            EXPECT_NEAR(c.clipTime, clipTime, 1e-5f) << c.what;
            EXPECT_NEAR(c.normalized, normalized, 1e-5f) << c.what;
            // Whole cycles are compared exactly, since they multiply a per-cycle transform. The
            // row that expects -0.0 also accepts 0.0, because the two compare equal.
            EXPECT_EQ(c.whole, whole) << c.what;
        }
    }

    TEST(ClipValueReaders, MissingElementsReadIdentityAndPosesTakeOnlyTheirFields)
    {
        ClipMuscleConstant c;
        const float values[3] = {2.0f, 3.0f, 4.0f};
        // Nothing is mapped in a fresh constant, so the seven elements from 7 have no value to
        // read. The rotation must come back with w = 1, as four zeros would not be a rotation.
        const xform none = ValuesX(c, values, 7);
        ExpectMotionNear(Float3(0, 0, 0), none.t, "t");
        ExpectMotionNear(Float4(0, 0, 0, 1), none.q, "q");
        EXPECT_FALSE(HasMotionCurves(c) || HasRootCurves(c) || HasHumanCurves(c));

        // The index on the left is the element, the number on the right the slot in values.
        // Element 8 thus reads values[1] = 3, and elements 8 and 139 may share that slot.
        c.m_IndexArray[8] = 1;    // RootT.y
        c.m_IndexArray[42] = 0;   // first body muscle
        c.m_IndexArray[98] = 2;   // second left-hand muscle
        c.m_IndexArray[139] = 1;  // z of the first translation DoF
        EXPECT_TRUE(HasRootCurves(c) && HasHumanCurves(c));
        human::HumanPose pose;
        // These fields are filled with recognisable numbers before the read to tell the two kinds
        // apart: DoF 5 is sampled and must drop from 7 to 0 because its element is unmapped, while
        // the look-at weight, goal weight and goal scale must survive.
        pose.m_LookAtWeight = Float4(1, 1, 1, 1);
        pose.m_GoalArray[2].m_WeightT = 0.5f;
        pose.m_GoalArray[2].m_X.s = Float3(2, 2, 2);
        pose.m_DoFArray[5] = 7.0f;
        HumanPoseFromValues(c, values, pose);
        EXPECT_EQ(3.0f, pose.m_RootX.t.y);
        EXPECT_EQ(2.0f, pose.m_DoFArray[0]);
        EXPECT_EQ(0.0f, pose.m_DoFArray[5]) << "a missing muscle reads 0";
        EXPECT_EQ(4.0f, pose.m_LeftHandPose.m_DoFArray[1]);
        EXPECT_EQ(3.0f, pose.m_TDoFArray[0].z);
        EXPECT_EQ(1.0f, pose.m_LookAtWeight.x) << "not a sampled field";
        EXPECT_EQ(0.5f, pose.m_GoalArray[2].m_WeightT);
        EXPECT_EQ(2.0f, pose.m_GoalArray[2].m_X.s.x);
    }

    TEST(ClipLoopCycles, NegativeCountsComposeTheReversedCycleAndLargeCountsMatchRepetition)
    {
        const xform start = MotionAt(0, 0, 0);
        const xform stop = MotionAt(1, 0, 0, RotationY(90));
        const xform x = MotionAt(0, 0, 1);
        // With the arguments swapped this is the step from the cycle's end back to its start.
        // Since start is the identity, it is the inverse of stop.
        const xform back = LoopDelta(stop, start);
        const xform twice = math::Compose(back, math::Compose(back, x));
        // A count of -2 must equal composing the reversed cycle twice on the left of x. As the
        // cycle both turns and moves, multiplying its translation by -2 would give a different
        // place.
        const xform added = AddLoopCycles(x, start, stop, -2, 1.0f);
        ExpectMotionNear(twice.t, added.t, "two reversed cycles");
        ExpectMotionNear(twice.q, added.q, "two reversed cycles");
        ExpectMotionNear(x.t, AddLoopCycles(x, start, stop, 0, 1.0f).t, "no cycles");
        // Backwards playback turns the direction: one cycle at speed -1 is one reversed cycle.
        ExpectMotionNear(math::Compose(back, x).t, AddLoopCycles(x, start, stop, 1, -1.0f).t, "speed -1");

        // A straight walk of 0.5 per cycle, 1000 cycles (the power by squaring) and 4 cycles (repeated).
        const xform walk = MotionAt(0, 0, 0.5f);
        // 1000 cycles of 0.5 make 500. The tolerance is wider than for four cycles because
        // rounding grows with the size of the result and the number of products.
        EXPECT_NEAR(500.0f, XformPower(walk, 1000).t.z, 1e-2f);
        EXPECT_NEAR(2.0f, XformPower(walk, 4).t.z, 1e-6f);
        // A quarter turn per cycle: four cycles come back to the start.
        const xform turn = MotionAt(1, 0, 0, RotationY(90));
        // The four unit steps point in four directions a quarter turn apart and cancel in pairs,
        // so the position returns to zero. A power that scaled the translation without turning it
        // would end 4 units away.
        ExpectMotionNear(Float3(0, 0, 0), XformPower(turn, 4).t, "full turn");
        ExpectMotionNear(Float3(0, 0, 0), XformPower(turn, 400).t, "a hundred full turns", 1e-4f);
    }

    TEST(ClipRootMotion, NothingToReadLeavesTheRecordsReset)
    {
        // The clip does have root curves, but kRootMotionIgnoreCurves keeps them from being used,
        // and without a generic record there is nothing left to drive the motion.
        RootMotionFixture f(7, 13);
        f.input.time = 0.5f;
        f.input.previousTime = 0.25f;
        // Stale results from an earlier evaluation: the call must clear them even when it finds
        // nothing to read, or the 5 seconds and the position flag would be taken for this step's.
        f.motion.deltaTime = 5.0f;
        f.root.hasPosition = true;
        f.Evaluate(false, false, kRootMotionIgnoreCurves);
        EXPECT_EQ(0.0f, f.motion.deltaTime);
        EXPECT_FALSE(f.root.hasPosition || f.root.hasRotation);
        ExpectMotionNear(Float4(0, 0, 0, 1), f.motion.deltaRotation, "identity");

        // A generic root record drives the motion without curves.
        GenericRootMotion generic;
        generic.previousX = MotionAt(0, 0, 1);
        generic.currentX = MotionAt(0, 0, 1.5f);
        // Only the position is flagged as present, so the result must report a position and no
        // rotation. The step is 1.5 - 1 = 0.5 along Z.
        generic.hasPosition = true;
        EvaluateClipRootMotion(f.c, f.input, f.previous, f.current, &generic, f.motion, f.root, false,
            kRootMotionIgnoreCurves);
        ExpectMotionNear(Float3(0, 0, 0.5f), f.motion.deltaPosition, "generic step");
        EXPECT_TRUE(f.root.hasPosition);
        EXPECT_FALSE(f.root.hasRotation);
        EXPECT_NEAR(0.5f, f.motion.deltaTime, 1e-6f);
    }

    TEST(ClipRootMotion, RootCurvesKeepTheHeadingOnlyAndApplyTheLoopBlendSettings)
    {
        // A root tilting about X: the motion keeps no rotation, the tilt stays in the root.
        {
            // Without motion curves the motion is taken from the root's own. The root walks 4 per
            // cycle, so the samples at 0.25 and 0.5 of the clip stand at z = 1 and z = 2, a step
            // of 1.
            RootMotionFixture f(7, 13);
            f.SetDelta(7, MotionAt(0, 1, 0), MotionAt(0, 1, 4));
            RootMotionFixture::Set(f.previous, 7, MotionAt(0, 1, 1, RotationX(10)));
            RootMotionFixture::Set(f.current, 7, MotionAt(0, 1, 2, RotationX(30)));
            f.input.previousTime = 0.25f;
            f.input.time = 0.5f;
            f.Evaluate(false);
            ExpectMotionNear(Float4(0, 0, 0, 1), f.motion.deltaRotation, "no step rotation");
            ExpectMotionNear(Float3(0, 0, 1), f.motion.deltaPosition, "moved forward");
            ExpectMotionNear(RotationX(30), f.root.rootX.q, "tilt in the root");
            EXPECT_EQ(1.0f, f.motion.rootPositionXZWeight);
            EXPECT_TRUE(f.root.hasPosition && f.root.hasRotation);
            EXPECT_NEAR(0.5f, f.motion.deltaTime, 1e-6f);

            // The same time twice without a loop: no step at all.
            f.input.previousTime = f.input.time;
            // The previous samples have to follow the previous time. Left at z = 1, they would
            // still give a step of 1 although no time passed.
            RootMotionFixture::Set(f.previous, 7, MotionAt(0, 1, 2, RotationX(30)));
            f.Evaluate(false);
            ExpectMotionNear(Float3(0, 0, 0), f.motion.deltaPosition, "no step");
            ExpectMotionNear(Float4(0, 0, 0, 1), f.motion.deltaRotation, "no turn");
            EXPECT_EQ(0.0f, f.motion.deltaTime);
        }
        // Orientation baked into the pose: every transform takes the start's heading.
        {
            RootMotionFixture f(7, 13);
            f.c.m_LoopBlendOrientation = true;
            // The start heads 30 degrees. The step from 45 to 50 would normally turn the motion by
            // 5; with every heading replaced by 30 the motion does not turn, and the root keeps 50
            // - 30 = 20.
            f.SetDelta(7, MotionAt(0, 0, 0, RotationY(30)), MotionAt(0, 0, 0, RotationY(80)));
            RootMotionFixture::Set(f.previous, 7, MotionAt(0, 0, 0, RotationY(45)));
            RootMotionFixture::Set(f.current, 7, MotionAt(0, 0, 0, RotationY(50)));
            f.input.previousTime = 0.25f;
            f.input.time = 0.5f;
            f.Evaluate(false);
            ExpectMotionNear(RotationY(30), f.root.currentX.q, "current");
            ExpectMotionNear(RotationY(30), f.root.stopX.q, "stop");
            ExpectMotionNear(Float4(0, 0, 0, 1), f.motion.deltaRotation, "no step rotation");
            ExpectMotionNear(RotationY(20), f.root.rootX.q, "the turn stays in the root");
        }
        // Keeping the original height at level 0 puts the start at height 0; baking Y copies it.
        {
            RootMotionFixture f(7, 13);
            f.c.m_KeepOriginalPositionY = true;
            f.c.m_LoopBlendPositionY = true;
            f.c.m_LoopBlendPositionXZ = true;
            // The samples differ in height and in Z so that each baked axis has something to hide:
            // unbaked, the step would be 0.3 up and 1 forward. Baked, the current transform takes
            // the start's z of 2 instead of its own 4.
            f.SetDelta(7, MotionAt(1, 0.8f, 2), MotionAt(1, 0.9f, 6));
            RootMotionFixture::Set(f.previous, 7, MotionAt(1, 0.7f, 3));
            RootMotionFixture::Set(f.current, 7, MotionAt(1, 1.0f, 4));
            f.input.previousTime = 0.25f;
            f.input.time = 0.5f;
            f.Evaluate(false);
            EXPECT_NEAR(0.0f, f.root.startX.t.y, 1e-6f);
            EXPECT_NEAR(0.0f, f.root.currentX.t.y, 1e-6f);
            EXPECT_NEAR(2.0f, f.root.currentX.t.z, 1e-6f) << "XZ baked to the start";
            ExpectMotionNear(Float3(0, 0, 0), f.motion.deltaPosition, "everything baked");
            // Weight zero goes with XZ baked into the pose; the first block, where it is not
            // baked, expects 1.
            EXPECT_EQ(0.0f, f.motion.rootPositionXZWeight);
            EXPECT_NEAR(1.0f, f.root.rootX.t.y, 1e-6f) << "the height stays in the root";
        }
    }

    TEST(ClipRootMotion, LoopingStepsAddWholeCyclesInThePlaybackDirection)
    {
        // Motion and root curves are both present here, and the motion curves decide the result;
        // the root's samples stay at the identity throughout.
        RootMotionFixture f(0, 13);
        // The motion walks 2 forward per cycle; 0.9 -> 1.1 of a cycle crosses the loop.
        f.SetDelta(0, MotionAt(0, 0, 0), MotionAt(0, 0, 2));
        // 0.9 of a cycle is z = 1.8, and 1.1 wraps to 0.1, which is z = 0.2. The plain difference
        // is -1.6; adding the 2 of the crossed cycle gives the true step of 0.4.
        RootMotionFixture::Set(f.previous, 0, MotionAt(0, 0, 1.8f));
        RootMotionFixture::Set(f.current, 0, MotionAt(0, 0, 0.2f));
        f.input.previousTime = 0.9f;
        f.input.time = 1.1f;
        f.Evaluate(true);
        ExpectMotionNear(Float3(0, 0, 0.4f), f.motion.deltaPosition, "forward across the loop");
        EXPECT_NEAR(0.4f, f.motion.deltaTime, 1e-6f);
        ExpectMotionNear(Float3(0, 0, 0.2f), f.root.currentX.t, "current before cycles");

        // The whole cycles now go into the accumulated motion as well: 0.2 + 1 * 2 = 2.2. currentX
        // must stay at 0.2, as it describes the place within the cycle.
        f.input.addWholeCycles = true;
        f.Evaluate(true);
        ExpectMotionNear(Float3(0, 0, 2.2f), f.root.motionX.t, "one whole cycle added");
        ExpectMotionNear(Float3(0, 0, 0.2f), f.root.currentX.t, "current keeps its own");
        f.input.relativeToStart = true;
        f.Evaluate(true);
        ExpectMotionNear(Float3(0, 0, 2.2f), f.root.motionX.t, "relative to a start at the origin");

        // Backwards with the same times: the same delta time, the cycle taken the other way.
        f.input.addWholeCycles = false;
        f.input.relativeToStart = false;
        // The samples are still those of forward playback, so only the sign of the cycle changes:
        // 0.2 - 2 - 1.8 = -3.6. The delta time stays positive, because speed gives the direction
        // and not the length of the step.
        f.input.speed = -1.0f;
        f.Evaluate(true);
        EXPECT_NEAR(0.4f, f.motion.deltaTime, 1e-6f);
        ExpectMotionNear(Float3(0, 0, -3.6f), f.motion.deltaPosition, "reversed cycle");
    }

    TEST(ClipRootMotion, MirroredHumanClipsNegateTheRootAndSwapTheFeet)
    {
        const auto run = [](bool mirror, MotionOutput& motion, RootMotionOutput& root) {
            // Each run builds its own fixture, so the plain and the mirrored evaluation differ in
            // m_Mirror alone.
            RootMotionFixture f(0, 27);
            f.c.m_Mirror = mirror;
            f.SetDelta(0, MotionAt(0, 0, 0), MotionAt(0, 0, 2));
            RootMotionFixture::Set(f.previous, 0, MotionAt(0.2f, 0, 0.5f));
            // The sideways offsets and the 20 degree heading are needed for the checks below: with
            // x and the turn at zero, negating them would change nothing and the test would pass
            // without mirroring.
            RootMotionFixture::Set(f.current, 0, MotionAt(0.5f, 0, 1.0f, RotationY(20)));
            RootMotionFixture::Set(f.current, 7, MotionAt(0.75f, 1, 1.0f));
            RootMotionFixture::Set(f.previous, 7, MotionAt(0.25f, 1, 0.5f));
            RootMotionFixture::Set(f.current, 14, MotionAt(-0.1f, -1, 0));
            RootMotionFixture::Set(f.current, 21, MotionAt(0.3f, -1, 0.2f));
            RootMotionFixture::Set(f.previous, 14, MotionAt(-0.1f, -1, 0));
            RootMotionFixture::Set(f.previous, 21, MotionAt(0.3f, -1, 0.1f));
            f.input.previousTime = 0.25f;
            f.input.time = 0.5f;
            f.Evaluate(false, true);
            // The fixture ends with the call, so the records are copied out to the caller.
            motion = f.motion;
            root = f.root;
        };
        MotionOutput plainMotion, mirroredMotion;
        RootMotionOutput plainRoot, mirroredRoot;
        run(false, plainMotion, plainRoot);
        run(true, mirroredMotion, mirroredRoot);
        EXPECT_NEAR(-plainRoot.rootX.t.x, mirroredRoot.rootX.t.x, 1e-6f);
        EXPECT_NEAR(-plainRoot.motionX.t.x, mirroredRoot.motionX.t.x, 1e-6f);
        EXPECT_NEAR(-plainMotion.deltaPosition.x, mirroredMotion.deltaPosition.x, 1e-6f);
        EXPECT_NEAR(-plainMotion.deltaRotation.y, mirroredMotion.deltaRotation.y, 1e-6f);
        // Mirroring applies to the resulting motion and root, while currentX and startX stay in
        // the clip's own unmirrored space. Code that combines them with mirrored values has to
        // allow for that.
        ExpectMotionNear(plainRoot.currentX.t, mirroredRoot.currentX.t, "current unmirrored");
        ExpectMotionNear(plainRoot.startX.t, mirroredRoot.startX.t, "start unmirrored");
        // The right foot of the mirrored clip is the plain left one, reflected.
        EXPECT_NEAR(-plainMotion.leftFootX.t.x, mirroredMotion.rightFootX.t.x, 1e-5f);
        EXPECT_NEAR(plainMotion.leftFootX.t.z, mirroredMotion.rightFootX.t.z, 1e-5f);
        // The right foot moved 0.1 over the step in the plain clip; feet speeds follow their feet.
        EXPECT_GT(plainMotion.rightFootSpeed, 0.0f);
        // The speed moves with the foot when the sides swap. The check above that it is greater
        // than zero keeps this from passing on two zeros.
        EXPECT_NEAR(plainMotion.rightFootSpeed, mirroredMotion.leftFootSpeed, 1e-5f);
    }
}  // namespace ClipRootMotionTests

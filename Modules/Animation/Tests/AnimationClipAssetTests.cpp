// The clip asset around its stored form: range, events over loops, change notifications, curve
// editing, compression messages, and the controller's registration with its clips.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Modules/Animation/AnimatorController/AnimatorController.h"
#include "Modules/Animation/Tests/AnimatorTestSupport.h"
#include "Modules/Animation/kinetra/ClipSampling.h"
#include "Modules/Animation/kinetra/MuscleCurveNames.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Testing/LogCapture.h"
#include "Tools/ClipBuilder/ClipBuilder.h"

namespace
{
    // Global because the dispatcher is a plain function that gets no pointer to the test. SetUp
    // empties it so that times from an earlier test cannot count.
    std::vector<float> g_FiredEventTimes;

    void RecordEvent(const AnimationEvent& event, Object*, void*, void*, void*)
    {
        g_FiredEventTimes.push_back(event.time);
    }

    // The user data must be the vector given to AddChangeCallback, and that vector has to live as
    // long as notifications can arrive.
    void RecordChange(void* userData, int32_t event)
    {
        static_cast<std::vector<int32_t>*>(userData)->push_back(event);
    }

    // Keeps the objects a test makes and destroys them in TearDown. The event dispatcher is shared
    // by the whole AnimationClip class, so it is set before each test and taken away after it.
    class AnimationClipAssetTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        void SetUp() override
        {
            g_FiredEventTimes.clear();
            AnimationClip::SetEventDispatcher(&RecordEvent);
        }
        void TearDown() override
        {
            // Removed before the objects are destroyed, so that destruction cannot reach the
            // recorder.
            AnimationClip::SetEventDispatcher(nullptr);
            for (Object* object : objects)
                DestroyObjectHighLevel(object);
        }
        // The fixture owns the object from here on. A test that deletes an object itself must not
        // get it from here, or TearDown would destroy it a second time.
        template<class T>
        T& Make()
        {
            T* object = Physics2DTests::Produce<T>();
            objects.push_back(object);
            return *object;
        }
        // A compiled one-second clip, looping when asked.
        static void Compile(AnimationClip& clip, bool loop, float stop = 1.0f)
        {
            // Built from an empty source in the clip's own allocator. Stop time and loop flag are
            // set before the clip takes the data over.
            kinetra::clip::ClipMuscleConstant* muscle = clip_builder::BuildMuscleClip(clip_builder::ClipSource(),
                clip.GetClipAllocator());
            muscle->m_StopTime = stop;
            muscle->m_LoopTime = loop;
            clip.SetMuscleClip(muscle, 256);
        }
        // Appends straight to the event list without telling the clip, so a cached range stays as
        // it was until ClipWasModified.
        static void AddEvent(AnimationClip& clip, float time)
        {
            AnimationEvent event;
            event.time = time;
            clip.GetEvents().push_back(event);
        }
        std::vector<Object*> objects;
    };
}

TEST_F(AnimationClipAssetTest, RangeCoversCurvesObjectKeysAndFiniteEvents)
{
    AnimationClip& clip = Make<AnimationClip>();
    EXPECT_EQ(std::make_pair(0.0f, 0.0f), clip.GetRange()) << "a new clip's cache";
    // Loading works the range out anew. With no curves, keys or events it falls back to 0 to 1.
    clip.AwakeFromLoad(0);
    EXPECT_EQ(std::make_pair(0.0f, 1.0f), clip.GetRange()) << "nothing gives a range";

    std::vector<PPtrKeyframe> keys(2);
    // The first key keeps its default time, so the object keys run from 0 to 1.
    keys[1].time = 1.0f;
    clip.SetSampleRate(30.0f);
    clip.AddPPtrCurve(keys, "", TypeOf<AnimationClip>(), "m_Sprite");
    // An event at infinity must be left out, or the end of the range would be infinite.
    AddEvent(clip, std::numeric_limits<float>::infinity());
    clip.ClipWasModified(false);
    const std::pair<float, float> range = clip.GetRange();
    EXPECT_EQ(0.0f, range.first);
    // The last object key is shown for one more frame: 1 + 1/30 at 30 samples per second gives
    // 1.0333334.
    EXPECT_FLOAT_EQ(1.0333334f, range.second);

    AnimationCurve curve;
    // These keys reach beyond the old range on both sides, so after the change the range is -0.5
    // to 2.
    curve.AddKey(Keyframe(-0.5f, 0.0f));
    curve.AddKey(Keyframe(2.0f, 1.0f));
    clip.AddFloatCurve(curve, "Panel", TypeOf<AnimationClip>(), "m_Alpha");
    EXPECT_FLOAT_EQ(1.0333334f, clip.GetRange().second) << "cached until a change";
    clip.ClipWasModified(false);
    EXPECT_EQ(std::make_pair(-0.5f, 2.0f), clip.GetRange());

    clip.ClearCurves();
    EXPECT_TRUE(clip.GetFloatCurves().empty());
    EXPECT_EQ(1u, clip.GetEvents().size()) << "events stay";
}

TEST_F(AnimationClipAssetTest, EventsFireOverLoopsForwardAndBackward)
{
    AnimationClip& clip = Make<AnimationClip>();
    Compile(clip, true);
    AddEvent(clip, 0.0f);
    AddEvent(clip, 0.2f);
    // The window is in unwrapped time. From 0.5 to 2.25 on a one-second loop it touches three
    // cycles, and an event at time e falls due at e, e + 1 and e + 2 as far as those lie inside.
    AnimationEventWindow window;
    window.previousTime = 0.5f;
    window.currentTime = 2.25f;
    clip.FireAnimationEvents(window, nullptr);
    // The recorder stores the event's own time and not the moment in the loop, so 0.2 appears
    // twice. The zero-time event due at 2, the start of the last cycle, is held back by default.
    EXPECT_EQ((std::vector<float>{0.0f, 0.2f, 0.2f}), g_FiredEventTimes) << "0 at 1; 0.2 at 1.2 and 2.2";
    g_FiredEventTimes.clear();
    window.fireZeroTimeOnLastCycle = true;
    clip.FireAnimationEvents(window, nullptr);
    EXPECT_EQ(4u, g_FiredEventTimes.size()) << "the zero-time event at 2 too";

    g_FiredEventTimes.clear();
    // Negative zero compares equal to zero, so a test with "less than" would miss it. The
    // direction has to be read from the sign bit.
    window.direction = -0.0f;
    clip.FireAnimationEvents(window, nullptr);
    EXPECT_TRUE(g_FiredEventTimes.empty()) << "a negative direction fires nothing forward";

    // Backward on a looping clip of duration 0: each event in range once.
    AnimationClip& still = Make<AnimationClip>();
    Compile(still, true, 0.0f);
    AddEvent(still, 0.1f);
    AddEvent(still, 0.3f);
    AddEvent(still, 0.6f);
    g_FiredEventTimes.clear();
    // The direction keeps its default here; playback runs backward because the current time lies
    // before the previous one.
    AnimationEventWindow back;
    back.previousTime = 0.5f;
    back.currentTime = 0.1f;
    still.FireAnimationEvents(back, nullptr);
    // Backward playback fires the later event first. The event at 0.1 lies exactly on the current
    // time and counts, while 0.6 lies outside the window.
    EXPECT_EQ((std::vector<float>{0.3f, 0.1f}), g_FiredEventTimes);
}

TEST_F(AnimationClipAssetTest, QueriesChangeCallbacksAndCompressionMessage)
{
    AnimationClip& clip = Make<AnimationClip>();
    // Without compiled data a clip reports duration 0 and no looping.
    EXPECT_EQ(0.0f, clip.GetAverageDuration());
    EXPECT_FALSE(clip.IsLooping());
    Compile(clip, true, 2.0f);
    EXPECT_TRUE(clip.HasMuscleClip());
    EXPECT_EQ(2.0f, clip.GetAverageDuration());
    EXPECT_TRUE(clip.IsLooping());
    EXPECT_EQ(std::vector<int32_t>{clip.GetInstanceID()}, clip.CollectAnimationClips());

    // Registered after Compile, so the list starts with the release of the compiled data, which is
    // reported as 0.
    std::vector<int32_t> events;
    clip.AddChangeCallback(&RecordChange, &events);
    clip.ReleaseCompiledData();
    EXPECT_FALSE(clip.HasMuscleClip());
    EXPECT_EQ(std::vector<int32_t>{0}, events);

    clip.SetName("Walk");
    // The curves start at -1, -2 and 0, so two of the three have negative keys.
    for (float first : {-1.0f, -2.0f, 0.0f})
    {
        AnimationCurveTpl<Quaternionf> rotation(kMemAnimation);
        rotation.AddKey(KeyframeTpl<Quaternionf>(first, Quaternionf(0, 0, 0, 1)));
        rotation.AddKey(KeyframeTpl<Quaternionf>(first + 1.0f, Quaternionf(0, 0, 0, 1)));
        clip.AddRotationCurve(rotation, "Hips");
    }
    std::vector<CompressedAnimationCurve> compressed;
    LogCapture log;
    clip.CompressRotationCurves(compressed);
    EXPECT_EQ(3u, compressed.size());
    // Two curves are at fault, yet one message is logged: the warning is given once for the clip
    // and not once for each curve.
    EXPECT_EQ(1u, log.Count());
    EXPECT_TRUE(log.Contains(
        "Animation Clip Walk contains negative time keys. This may cause your animation to look "
        "wrong, as negative time keys are not supported in compressed animation clips!"));
    clip.DecompressRotationCurves(compressed);
    // Three curves and not six: the decompressed curves do not pile up on top of the originals.
    EXPECT_EQ(3u, clip.GetRotationCurves().size());

    clip.WillDestroy();
    // Just one new entry since the release: naming the clip, adding rotation curves, compressing
    // and decompressing them notified nobody.
    EXPECT_EQ((std::vector<int32_t>{0, 2}), events) << "destruction tells the callbacks with 2";
}

TEST_F(AnimationClipAssetTest, ControllerRegistersWithItsClipsAndHearsTheirDeletion)
{
    // Made without the fixture's helper because the test deletes this clip itself.
    AnimationClip* clip = Physics2DTests::Produce<AnimationClip>();
    Compile(*clip, false);
    AnimatorController& controller = Make<AnimatorController>();
    // The controller's data is constructed in place inside the controller's own allocator, with
    // 16-byte alignment.
    controller.SetController(
        new (controller.GetControllerAllocator().Allocate(sizeof(kinetra::controller::ControllerConstant), 16))
            kinetra::controller::ControllerConstant(),
        0);
    // The clip has to be in the list before AwakeFromLoad, which registers the controller as a
    // user of its clips and builds the animation set from them.
    controller.GetAnimationClips().push_back(clip);
    controller.AwakeFromLoad(0);
    EXPECT_EQ(1u, clip->GetUserCount());
    ASSERT_NE(nullptr, controller.GetAnimationSetBindings());
    const kinetra::clip::AnimationSetBindings* set = controller.GetAnimationSetBindings()->animationSet;
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(clip->GetMuscleClip(), set->entries[0].clip);
    // The set pointer is kept across the deletion on purpose: the entry is emptied in place, so
    // the set itself stays valid without its clip.
    DestroyObjectHighLevel(clip);
    EXPECT_EQ(nullptr, set->entries[0].clip) << "the deleted clip's entry is emptied";
    EXPECT_EQ(nullptr, set->entries[0].userData);
}

TEST_F(AnimationClipAssetTest, CurvesBuiltAtRunTimeCompileToSampledValuesAndBindings)
{
    AnimationClip& clip = Make<AnimationClip>();
    AnimationCurveTpl<Vector3f> move(kMemAnimation);
    KeyframeTpl<Vector3f> start(0.0f, Vector3f(0, 0, 0)), end(1.0f, Vector3f(1, 2, 3));
    // Both slopes equal the constant rate of change, so the cubic curve becomes a straight line
    // and the position at time t is t times (1, 2, 3).
    start.outSlope = end.inSlope = Vector3f(1, 2, 3);
    move.AddKey(start);
    move.AddKey(end);
    clip.AddPositionCurve(move, "");
    AnimationCurve alpha;
    Keyframe a0(0.0f, 1.0f), a1(1.0f, 0.0f);
    // A straight fall from 1 to 0, so the value at t is 1 - t.
    a0.outSlope = a1.inSlope = -1.0f;
    alpha.AddKey(a0);
    alpha.AddKey(a1);
    clip.AddFloatCurve(alpha, "Panel", TypeOf<AnimationClip>(), "m_SampleRate");
    AnimationCurveTpl<Vector3f> size(kMemAnimation);
    // A single key never changes, so this curve goes into the constant part of the clip.
    size.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(2, 2, 2)));
    clip.AddScaleCurve(size, "");
    clip.GetSettings().m_LoopTime = true;

    clip.EnsureCompiled();
    ASSERT_TRUE(clip.HasMuscleClip());
    EXPECT_TRUE(clip.HasGenericRootTransform());
    EXPECT_FALSE(clip.HasMotionFloatCurves());
    EXPECT_TRUE(clip.IsLooping()) << "the settings reach the compiled clip";
    const kinetra::clip::ClipMuscleConstant& muscle = *clip.GetMuscleClip();
    ASSERT_EQ(3u, clip.GetBindingConstant().genericBindings.size()) << "position, float, then the constant scale";
    // Three position components and one float change over time and are streamed. The three scale
    // components are constant, which makes seven values in all.
    EXPECT_EQ(4u, muscle.m_Clip->m_StreamedClip.curveCount);
    EXPECT_EQ(3u, muscle.m_Clip->m_ConstantClip.data.count);
    EXPECT_EQ(7u, muscle.m_ValueArrayDelta.count);
    // Value 1 is the y of the position, which goes from 0 to 2.
    EXPECT_NEAR(2.0f, muscle.m_ValueArrayDelta[1].m_Stop - muscle.m_ValueArrayDelta[1].m_Start, 1e-6f);

    // The sampling memory and the output come from this heap and must be given back to the same
    // one below.
    kinetra::memory::HeapAllocator heap(kMemAnimation);
    kinetra::clip::ClipMemory* memory = kinetra::clip::CreateClipMemory(*muscle.m_Clip, heap);
    kinetra::clip::ClipOutput* output = kinetra::clip::CreateClipOutput(*muscle.m_Clip, heap);
    for (float t : {0.25f, 0.5f, 1.0f})
    {
        // The output follows the binding order: 0 to 2 are the position, 3 is the float and 4 to 6
        // are the scale. At t = 0.25 the checked values are 0.25, 0.75, 0.75 and 2.
        kinetra::clip::SampleClipCurves(*muscle.m_Clip, t, *memory, *output);
        EXPECT_NEAR(t, output->values[0], 1e-5f);
        EXPECT_NEAR(3.0f * t, output->values[2], 1e-5f);
        EXPECT_NEAR(1.0f - t, output->values[3], 1e-5f);
        EXPECT_EQ(2.0f, output->values[6]);
    }
    kinetra::clip::DestroyClipOutput(output, heap);
    kinetra::clip::DestroyClipMemory(memory, heap);
    EXPECT_GE(clip.GetMuscleClipSize(), uint32_t(sizeof(kinetra::clip::ClipMuscleConstant)));

    // Compiling again starts from the curves.
    clip.ReleaseCompiledData();
    clip.EnsureCompiled();
    // Still three bindings and not six, so the second compilation does not add to the first.
    EXPECT_EQ(3u, clip.GetBindingConstant().genericBindings.size());
}

TEST_F(AnimationClipAssetTest, CompilationFlagsMessagesLegacyAndEmptyClips)
{
    // The muscle curve names are set up before the clip with "MotionQ.w" compiles, and cleaned up
    // at the end of the test.
    kinetra::InitializeMuscleCurveNames();
    AnimationClip& clip = Make<AnimationClip>();
    clip.SetName("Menu");
    AnimationCurve flat;
    flat.AddKey(Keyframe(0.0f, 1.0f));
    clip.AddFloatCurve(flat, "", ClassPointerFromPersistentTypeID(95), "MotionQ.w");
    // A curve without a type is dropped with a message, and the rest of the clip still compiles.
    clip.AddFloatCurve(flat, "Panel", nullptr, "m_Alpha");
    std::vector<PPtrKeyframe> keys(1);
    clip.AddPPtrCurve(keys, "", nullptr, "m_Sprite");
    AnimationCurveTpl<Vector3f> size(kMemAnimation);
    size.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1, 1, 1)));
    clip.AddScaleCurve(size, "");
    LogCapture log;
    clip.EnsureCompiled();
    EXPECT_TRUE(clip.HasMotionFloatCurves());
    EXPECT_FALSE(clip.HasGenericRootTransform()) << "a scale curve on the root does not count";
    EXPECT_TRUE(log.Contains("Can't use curve 'm_Alpha' (Panel) in clip 'Menu', because curve type is invalid."));
    // The path is empty, so the part in parentheses is missing and two spaces remain in the
    // message.
    EXPECT_TRUE(log.Contains("Can't use curve 'm_Sprite'  in clip 'Menu', because curve type is invalid."));

    AnimationClip& legacy = Make<AnimationClip>();
    legacy.SetLegacy(true);
    legacy.AddScaleCurve(size, "");
    // A legacy clip is left uncompiled even though it has a curve.
    legacy.EnsureCompiled();
    EXPECT_EQ(nullptr, legacy.GetMuscleClip());
    EXPECT_FALSE(legacy.HasMuscleClip());

    AnimationClip& eventsOnly = Make<AnimationClip>();
    AddEvent(eventsOnly, 0.5f);
    eventsOnly.EnsureCompiled();
    EXPECT_FALSE(eventsOnly.HasMuscleClip());
    // A second compilation would allocate again, so an unchanged block count shows that the first
    // result, although empty, is remembered.
    const size_t blocks = eventsOnly.GetClipAllocator().GetBlockCount();
    eventsOnly.EnsureCompiled();
    EXPECT_EQ(blocks, eventsOnly.GetClipAllocator().GetBlockCount()) << "an empty root is not compiled again";
    kinetra::CleanupMuscleCurveNames();
}

TEST_F(AnimationClipAssetTest, AdditiveReferenceRotationsConvertBetweenQuaternionAndEulerForms)
{
    // The reference turns "Arm" 90 degrees about y as a quaternion and "Leg" 30 degrees about x as Euler
    // angles (order 4); both clips scale "Tail".
    AnimationClip& reference = Make<AnimationClip>();
    AnimationCurveTpl<Quaternionf> arm(kMemAnimation);
    // 1.5707964 radians is 90 degrees; the Euler curves in this test hold degrees.
    arm.AddKey(KeyframeTpl<Quaternionf>(0.0f, AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707964f)));
    reference.AddRotationCurve(arm, "Arm");
    Vector3Curve leg;
    leg.path = "Leg";
    leg.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(30, 0, 0)));
    leg.curve.SetRotationOrder(4);
    reference.GetEulerCurves().push_back(leg);
    reference.AddScaleCurve(animator_test::VectorLine(Vector3f(2, 3, 4), Vector3f(2, 3, 4)), "Tail");

    // The additive clip animates "Arm" as Euler angles in order 1 and "Leg" as a quaternion.
    AnimationClip& additive = Make<AnimationClip>();
    Vector3Curve armEuler;
    armEuler.path = "Arm";
    armEuler.curve = animator_test::VectorLine(Vector3f(0, 0, 0), Vector3f(10, 0, 0));
    armEuler.curve.SetRotationOrder(1);
    additive.GetEulerCurves().push_back(armEuler);
    AnimationCurveTpl<Quaternionf> legRotation(kMemAnimation);
    legRotation.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf::identity));
    legRotation.AddKey(KeyframeTpl<Quaternionf>(1.0f, AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.5f)));
    additive.AddRotationCurve(legRotation, "Leg");
    additive.AddScaleCurve(animator_test::VectorLine(Vector3f(1, 1, 1), Vector3f(5, 5, 5)), "Tail");
    additive.GetSettings().m_HasAdditiveReference = true;
    additive.GetSettings().m_AdditiveReferenceClip = &reference;
    additive.EnsureCompiled();

    const kinetra::BlobArray<float>& pose = additive.GetMuscleClip()->m_ValueArrayReferencePose;
    // Three Euler values for "Arm", four quaternion values for "Leg" and three scale values for
    // "Tail" make ten.
    ASSERT_EQ(10u, pose.count);
    const std::vector<float> values(pose.begin(), pose.begin() + pose.count);
    // Looks for the run at any starting slot, so the test does not depend on the order of the
    // bindings. Adding the run's length to i, in place of subtracting it from the size, keeps the
    // unsigned arithmetic from wrapping when the run is longer than the pose.
    const auto holds = [&values](const std::vector<float>& run) {
        for (size_t i = 0; i + run.size() <= values.size(); ++i)
        {
            bool same = true;
            for (size_t k = 0; k < run.size(); ++k)
                same = same && std::fabs(values[i + k] - run[k]) < 1e-4f;
            if (same)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(holds({0.0f, 90.0f, 0.0f})) << "the arm's quaternion as Euler degrees";
    // A quaternion holds the half angle: 30 degrees gives 15, or 0.2617994 radians, so the turn
    // about x is about (0.2588, 0, 0, 0.9659).
    const float s15 = std::sin(0.2617994f), c15 = std::cos(0.2617994f);
    EXPECT_TRUE(holds({s15, 0.0f, 0.0f, c15})) << "the leg's Euler angles as a quaternion";
    EXPECT_TRUE(holds({2.0f, 3.0f, 4.0f})) << "values after an Euler binding of another order keep their slots";
}

TEST_F(AnimationClipAssetTest, AdditiveReferenceSkipsRotationsAnimatedInBothForms)
{
    // The reference turns "Arm" as a quaternion and "Leg" both as a quaternion and as Euler angles;
    // the additive clip animates "Arm" in both forms and "Leg" as a quaternion.
    const Quaternionf turn = AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.0f);
    AnimationClip& reference = Make<AnimationClip>();
    AnimationCurveTpl<Quaternionf> still(kMemAnimation);
    still.AddKey(KeyframeTpl<Quaternionf>(0.0f, turn));
    reference.AddRotationCurve(still, "Arm");
    reference.AddRotationCurve(still, "Leg");
    Vector3Curve legEuler;
    legEuler.path = "Leg";
    // 57.29578 degrees is one radian, so both forms describe the same turn. The leg is skipped
    // because it has two forms, not because they disagree.
    legEuler.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 57.29578f, 0)));
    reference.GetEulerCurves().push_back(legEuler);

    AnimationClip& additive = Make<AnimationClip>();
    AnimationCurveTpl<Quaternionf> moving(kMemAnimation);
    moving.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf::identity));
    moving.AddKey(KeyframeTpl<Quaternionf>(1.0f, AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.5f)));
    additive.AddRotationCurve(moving, "Arm");
    additive.AddRotationCurve(moving, "Leg");
    Vector3Curve armEuler;
    armEuler.path = "Arm";
    armEuler.curve = animator_test::VectorLine(Vector3f(0, 0, 0), Vector3f(10, 0, 0));
    additive.GetEulerCurves().push_back(armEuler);
    additive.GetSettings().m_HasAdditiveReference = true;
    additive.GetSettings().m_AdditiveReferenceClip = &reference;
    additive.EnsureCompiled();

    const kinetra::BlobArray<float>& pose = additive.GetMuscleClip()->m_ValueArrayReferencePose;
    // Two quaternions of four values and one Euler rotation of three make eleven.
    ASSERT_EQ(11u, pose.count);
    // Skipped rotations leave plain zeros. Even the w of a quaternion is 0 here and not the 1 of
    // an identity rotation.
    for (uint32_t i = 0; i < pose.count; ++i)
        EXPECT_EQ(0.0f, pose[i]) << "slot " << i;
}

TEST_F(AnimationClipAssetTest, AdditiveClipTakesTheReferencePoseOfMatchingValues)
{
    AnimationClip& reference = Make<AnimationClip>();
    AnimationCurveTpl<Vector3f> still(kMemAnimation);
    still.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(5, 6, 7)));
    reference.AddPositionCurve(still, "");
    AnimationCurveTpl<Vector3f> arm(kMemAnimation);
    arm.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(9, 9, 9)));
    // The additive clip has no scale curve for "Arm", so none of these nines may turn up in its
    // pose.
    reference.AddScaleCurve(arm, "Arm");

    AnimationClip& additive = Make<AnimationClip>();
    AnimationCurveTpl<Vector3f> move(kMemAnimation);
    KeyframeTpl<Vector3f> start(0.0f, Vector3f(0, 0, 0)), end(1.0f, Vector3f(1, 1, 1));
    start.outSlope = end.inSlope = Vector3f(1, 1, 1);
    move.AddKey(start);
    move.AddKey(end);
    additive.AddPositionCurve(move, "");
    AnimationCurve alpha;
    alpha.AddKey(Keyframe(0.0f, 0.5f));
    additive.AddFloatCurve(alpha, "Panel", TypeOf<AnimationClip>(), "m_SampleRate");
    additive.GetSettings().m_HasAdditiveReference = true;
    additive.GetSettings().m_AdditiveReferenceClip = &reference;

    additive.EnsureCompiled();
    EXPECT_TRUE(reference.HasMuscleClip()) << "the reference compiles on demand";
    const kinetra::BlobArray<float>& pose = additive.GetMuscleClip()->m_ValueArrayReferencePose;
    // Three position values and one float. The pose is laid out by the additive clip's bindings,
    // not by those of the reference.
    ASSERT_EQ(4u, pose.count);
    // The values come from the reference's single key at (5, 6, 7) and not from the additive
    // clip's own start at zero.
    EXPECT_EQ(5.0f, pose[0]);
    EXPECT_EQ(6.0f, pose[1]);
    EXPECT_EQ(7.0f, pose[2]);
    // The slot is 0 and does not fall back to the additive clip's own value of 0.5.
    EXPECT_EQ(0.0f, pose[3]) << "the reference does not animate the float";
}

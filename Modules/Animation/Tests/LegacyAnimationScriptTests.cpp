// The legacy animation as scripts drive it: every call resolves by name, states come back as the
// same wrapper objects (tracked references), out-of-range indices and destroyed states raise, the network provider reads
// and writes the states as packed records, and script fields blend (enumerations by the heaviest
// state) and hear of their new values once.
#include <string>
#include <vector>

#include "Managed/Corlib/Corlib.h"
#include "Managed/LudexEngine.AnimationModule/AnimationModule.h"
#include "Managed/LudexEngine.CoreModule/CoreSmallClasses.h"
#include "Modules/Animation/Tests/LegacyAnimationTestSupport.h"
#include "Platform/Ostrel/Ostrel.h"
#include "Runtime/Animation/AnimationStateNetworkProvider.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"
#include "Testing/LogCapture.h"

namespace LegacyAnimatedScripts
{
    // The values are consecutive whole numbers so that Angry (1) lies between Calm (0) and Sleepy
    // (2). The blend test has clips for the two outer values only, so Angry after sampling means
    // the numbers were mixed instead of one state being chosen.
    enum class Mood : int32_t
    {
        Calm = 0,
        Angry = 1,
        Sleepy = 2,
    };

    // Fields clips animate; counts the change notifications.
    struct Face : LudexEngine::MonoBehaviour
    {
        float level;
        Mood mood;
        // Static, so it is shared by all instances and keeps its count from one test to the next.
        // Whoever checks it must zero it first. It is left out of the registered fields below, so
        // it is not part of what clips address.
        static inline int s_Applied = 0;
        void OnDidApplyAnimationProperties() { ++s_Applied; }
    };
}

// The assembly name given here is the key for later lookups: the field fixture's MonoManager and
// FindClassInAssembly both pass the same string, so a change must be made in all three places.
OSTREL_NAMESPACE(LegacyAnimatedScripts, "LegacyAnimationScriptTests.dll")

// clang-format off
OSTREL_ENUM(LegacyAnimatedScripts::Mood)
{
    OSTREL_ENUM_VALUES(Calm, Angry, Sleepy)
}
OSTREL_CLASS(LegacyAnimatedScripts::Face, LudexEngine::MonoBehaviour)
{
    // These names double as the attribute strings in FaceClip. Renaming a field without changing
    // the string there leaves the curve with no field to bind to.
    OSTREL_FIELDS(level, mood)
    OSTREL_METHODS(OnDidApplyAnimationProperties)
}
// clang-format on

namespace
{
    using namespace legacy_animation_test;

    // Gives each test two legacy clips on the fixture's component. The order passed to Use
    // matters: the tests expect walk as state 0 and jump as state 1.
    class LegacyAnimationScriptTest : public LegacyAnimationFixture
    {
    protected:
        // Hides the base fixture's static function of the same name, so googletest runs this one
        // for the suite and the base version is not called on its own.
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            // The base comes first because Clip and Use below rely on what it prepares: Use writes
            // to the animation component, which is null until the base has built the hierarchy.
            LegacyAnimationFixture::SetUp();
            m_Mono = Physics2DTests::NewModuleMonoManager("LudexEngine.AnimationModule.dll");
            // Linear keys give x = 2 * (t - 0.5) between 0.5 and 2, so time 1 puts the arm at 1
            // and time 1.5 puts it at 2. The first key is deliberately not at 0, which lets the
            // length check tell the end of the range from its span.
            walk = &Clip("walk", AnimationState::kWrapLoop, {{0.5f, 0.0f}, {2.0f, 3.0f}});
            jump = &Clip("jump", AnimationState::kWrapClamp, {{0.0f, 1.0f}, {1.0f, 2.0f}});
            Use({walk, jump});
        }
        void TearDown() override
        {
            // Runs before the manager is destroyed, so the component, its states and the clips go
            // while the MonoManager still exists. The clips are destroyed there too, through the
            // base's list, so walk and jump need no cleanup here.
            LegacyAnimationFixture::TearDown();
            Object::DestroyObject(m_Mono);
        }
        LudexEngine::Animation* Managed()
        {
            // The downcast is unchecked and the wrapper may be null, which is why the tests assert
            // on the result before using it.
            return static_cast<LudexEngine::Animation*>(ToOstrel(Scripting::GetManagedWrapper(animation)));
        }
        static System::String* Text(const char* text) { return ostrel::NewString(text); }
        static std::string Utf8(System::String* s)
        {
            // The length is passed along with the pointer, so a zero character inside the text
            // does not cut the result short.
            const core::string text = ScriptingApi::StringToUTF8(reinterpret_cast<ScriptingStringPtr>(s));
            return std::string(text.c_str(), text.size());
        }
        // "Class: message" of the managed exception the action raises, or "(none)".
        template<class Action>
        static std::string Raised(Action action)
        {
            // Only managed exceptions are turned into text; any other C++ exception passes through
            // and fails the test. The class name comes without its namespace, and an empty message
            // still leaves the separator, as in "NullReferenceException: ".
            try
            {
                action();
            }
            catch (const ostrel::ManagedException& exception)
            {
                System::Object* e = exception.Get();
                return std::string(ostrel_api_class_name(e->klass)) + ": " +
                    Utf8(static_cast<System::Exception*>(e)->get_Message());
            }
            return "(none)";
        }

        MonoManager* m_Mono = nullptr;
        AnimationClip* walk = nullptr;
        AnimationClip* jump = nullptr;
    };
}

TEST_F(LegacyAnimationScriptTest, EveryCallResolvesByItsFullSignature)
{
    // Names have the form Class::Method(parameter types). An instance method does not list its
    // object, while INTERNAL_CALL_Sample takes the animation as an explicit parameter and so has
    // to name it.
    const char* const calls[] = {"LudexEngine.Animation::INTERNAL_CALL_Sample(LudexEngine.Animation)",
        "LudexEngine.Animation::get_isPlaying()", "LudexEngine.Animation::IsPlaying(System.String)",
        "LudexEngine.Animation::Play(System.String,LudexEngine.PlayMode)",
        "LudexEngine.Animation::PlayDefaultAnimation(LudexEngine.PlayMode)",
        "LudexEngine.Animation::GetStateAtIndex(System.Int32)", "LudexEngine.Animation::GetStateCount()",
        "LudexEngine.AnimationState::get_time()", "LudexEngine.AnimationState::set_time(System.Single)",
        "LudexEngine.AnimationState::get_speed()", "LudexEngine.AnimationState::set_speed(System.Single)",
        "LudexEngine.AnimationState::get_length()", "LudexEngine.AnimationState::get_name()"};
    for (const char* name : calls)
        EXPECT_NE(nullptr, ostrel_aot_resolve_icall(name)) << name;
}

TEST_F(LegacyAnimationScriptTest, AScriptPlaysAClipAndReadsAndSetsItsState)
{
    LudexEngine::Animation* managed = Managed();
    ASSERT_NE(nullptr, managed);
    // Has to come before any call that builds states, GetStateCount among them, or the check for
    // an empty state list on the next line would prove nothing.
    EXPECT_FALSE(managed->get_isPlaying());
    EXPECT_TRUE(animation->GetStates().empty()) << "isPlaying builds no states";
    EXPECT_EQ(2, managed->GetStateCount());
    EXPECT_TRUE(managed->Play(Text("walk")));
    EXPECT_TRUE(managed->get_isPlaying());
    EXPECT_TRUE(managed->IsPlaying(Text("walk")));
    EXPECT_FALSE(managed->IsPlaying(nullptr));
    {
        // The capture lives in its own block so that the count covers just this one call with a
        // null name.
        LogCapture log;
        EXPECT_TRUE(managed->Play(nullptr)) << "unknown names still answer true";
        EXPECT_EQ(1u, log.CountOfType(LogType_Error));
    }
    EXPECT_FALSE(managed->Play(LudexEngine::PlayMode::StopSameLayer)) << "no default clip";

    LudexEngine::AnimationState* state = managed->get_Item(Text("walk"));
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(state, managed->GetStateAtIndex(0)) << "one wrapper per state";
    EXPECT_EQ("walk", Utf8(state->get_name()));
    // The result is 2 and not the 1.5 between the first and last key.
    EXPECT_EQ(2.0f, state->get_length()) << "the end of the range [0.5, 2]";
    state->set_speed(2.0f);
    EXPECT_EQ(2.0f, state->get_speed());
    state->set_time(1.25f);
    EXPECT_EQ(1.25f, state->get_time());
    // Time 1 is set after Play, then sampled without a frame passing: 2 * (1 - 0.5) = 1. The
    // fixture's clock is still at 0, so the frame at 0.25 advances the state by 0.25 * 2 = 0.5 to
    // time 1.5, where x is 2 * (1.5 - 0.5) = 2.
    managed->Play(Text("walk"));
    state->set_time(1.0f);
    managed->Sample();
    EXPECT_FLOAT_EQ(1.0f, ArmX());
    Frame(0.25);
    EXPECT_FLOAT_EQ(1.5f, state->get_time()) << "twice the engine's quarter second";
    EXPECT_FLOAT_EQ(2.0f, ArmX());
}

TEST_F(LegacyAnimationScriptTest, OutOfRangeIndicesAndDestroyedStatesRaise)
{
    LudexEngine::Animation* managed = Managed();
    ASSERT_NE(nullptr, managed);
    // With two states the valid indices are 0 and 1, so these are the nearest values outside on
    // either side.
    for (int32_t index : {-1, 2})
        EXPECT_EQ("LudexException: Animation State out of bounds!", Raised([&] { managed->GetStateAtIndex(index); }))
            << index;
    LudexEngine::AnimationState* state = managed->GetStateAtIndex(1);
    ASSERT_NE(nullptr, state);
    // A state wrapper is a tracked reference: alive it is not null, its state gone it equals null.
    ASSERT_NE(nullptr, ostrel::As<LudexEngine::TrackedReference>(static_cast<System::Object*>(state)));
    EXPECT_FALSE(LudexEngine::TrackedReference::op_Equality(state, nullptr));
    EXPECT_TRUE(state->EqualsImpl(state));
    // Destroys the component and its states while the managed wrappers stay held by the local
    // variables. From here on arm, hand and animation point at destroyed objects and must not be
    // used in this test.
    DestroyObjectHighLevel(root);
    root = nullptr;
    EXPECT_TRUE(LudexEngine::TrackedReference::op_Equality(state, nullptr));
    EXPECT_TRUE(LudexEngine::TrackedReference::op_Equality(nullptr, state));
    EXPECT_EQ("NullReferenceException: GetRef", Raised([&] { state->get_time(); }));
    EXPECT_EQ("NullReferenceException: GetRef", Raised([&] { state->set_speed(1.0f); }));
    // The component's own wrapper raises with an empty message, unlike the state wrappers above,
    // so the expected text ends right after the separator.
    EXPECT_EQ("NullReferenceException: ", Raised([&] { managed->GetStateCount(); }));
    // TearDown destroys whatever root points at, so it is given a fresh object in place of the one
    // destroyed above.
    root = &CreateGameObject("root", "Transform", nullptr);
}

TEST_F(LegacyAnimationScriptTest, TheNetworkProviderReadsAndWritesPackedStates)
{
    IAnimationStateNetworkProvider* provider = &GetAnimationStateNetworkProvider();
    ASSERT_TRUE(provider->IsRegistered());
    EXPECT_TRUE(animation->GetStates().empty());
    EXPECT_EQ(2, provider->GetNetworkStateCount(*animation)) << "builds the states";
    animation->Play("walk", Animation::kStopSameLayer);
    animation->GetStateAt(0)->SetTime(1.5f);
    AnimationNetworkState records[3] = {};
    // A marker in the spare third record: the buffer is larger than the two states, so a write
    // beyond them would replace the -7.
    records[2].weight = -7.0f;
    provider->GetNetworkStates(*animation, records, 3);
    EXPECT_EQ(1, records[0].enabled);
    EXPECT_EQ(1.0f, records[0].weight);
    EXPECT_EQ(1.5f, records[0].time);
    EXPECT_EQ(0, records[1].enabled);
    EXPECT_EQ(-7.0f, records[2].weight) << "nothing past the last state";
    // A null buffer is acceptable when the count is 0; the call just has to return.
    provider->GetNetworkStates(*animation, nullptr, 0);

    // Enabled 0 disables without stopping: weight and time stay as given.
    const AnimationNetworkState incoming[2] = {{0, {}, 0.4f, 0.75f}, {1, {}, 0.6f, 0.25f}};
    // The first state is playing at this point, so its record with enabled 0 really has something
    // to switch off. The times 0.75 and 0.25 are exact in binary, which allows the plain equality
    // checks against double literals below.
    provider->SetNetworkStates(*animation, incoming, 2);
    const AnimationState& first = *animation->GetStateAt(0);
    const AnimationState& second = *animation->GetStateAt(1);
    EXPECT_FALSE(first.IsEnabled());
    EXPECT_EQ(0.4f, first.GetWeight());
    EXPECT_EQ(0.75, first.GetTime());
    EXPECT_TRUE(second.IsEnabled());
    EXPECT_EQ(0.6f, second.GetWeight());
    EXPECT_EQ(0.25, second.GetTime());
}

TEST_F(LegacyAnimationScriptTest, WithoutTheModuleTheNetworkProviderDoesNothing)
{
    // Taken before the provider is removed, because it is what gets put back at the end. With null
    // set, the getter still returns a usable object, one that reports itself as not registered.
    IAnimationStateNetworkProvider& provider = GetAnimationStateNetworkProvider();
    SetAnimationStateNetworkProvider(nullptr);
    IAnimationStateNetworkProvider& absent = GetAnimationStateNetworkProvider();
    AnimationNetworkState record = {1, {}, 0.5f, 2.0f};
    EXPECT_FALSE(absent.IsRegistered());
    EXPECT_EQ(0, absent.GetNetworkStateCount(*animation));
    EXPECT_TRUE(animation->GetStates().empty()) << "builds nothing";
    absent.SetNetworkStates(*animation, &record, 1);
    absent.GetNetworkStates(*animation, &record, 1);
    EXPECT_EQ(0.5f, record.weight) << "writes nothing";
    EXPECT_TRUE(animation->GetStates().empty());
    // The provider is shared by the whole process, so later tests depend on this line. The checks
    // above are EXPECTs, which carry on after a failure; an ASSERT would return early and skip the
    // restore.
    SetAnimationStateNetworkProvider(&provider);
    EXPECT_TRUE(GetAnimationStateNetworkProvider().IsRegistered());
}

namespace
{
    // Sets up the runtime for this file's own script class instead of the animation module. The
    // test itself creates m_Script, and must do so before calling FaceClip, which reads its
    // instance ID.
    class LegacyAnimationScriptFieldTest : public LegacyAnimationFixture
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            LegacyAnimationFixture::SetUp();
            m_Mono = Physics2DTests::NewModuleMonoManager("LegacyAnimationScriptTests.dll");
            LegacyAnimatedScripts::Face::s_Applied = 0;
        }
        void TearDown() override
        {
            // The game objects go first, since a behaviour among them may use the script; then the
            // script, if the test got as far as making one, and the manager last.
            LegacyAnimationFixture::TearDown();
            if (m_Script != nullptr)
                Object::DestroyObject(m_Script);
            Object::DestroyObject(m_Mono);
        }
        // A clip setting the face's level and mood.
        AnimationClip& FaceClip(const char* name, float level, LegacyAnimatedScripts::Mood mood)
        {
            AnimationClip& clip = NewClip(name, AnimationState::kWrapLoop);
            // Each pair becomes a curve with a single key, so its value is the same at any time
            // and the result depends on weights alone. The enumeration travels as a float: Sleepy
            // is stored as 2.
            for (auto [attribute, value] : {std::pair{"level", level}, std::pair{"mood", float(mood)}})
            {
                AnimationCurve curve;
                curve.AddKey(Keyframe(0.0f, value));
                // The path must equal the name of the child object that carries the behaviour. The
                // type alone says just MonoBehaviour; the script reference tells which script
                // class the attribute belongs to.
                clip.AddFloatCurve(curve, "face", TypeOf<MonoBehaviour>(), attribute,
                    PPtr<MonoScript>::FromInstanceID(m_Script->GetInstanceID()));
            }
            clip.AwakeFromLoad(0);
            return clip;
        }

        MonoManager* m_Mono = nullptr;
        MonoScript* m_Script = nullptr;
    };
}

TEST_F(LegacyAnimationScriptFieldTest, EnumerationsTakeTheHeaviestStateInBothBlendPaths)
{
    using LegacyAnimatedScripts::Mood;
    m_Script = CreateMonoScriptForClass(
        Scripting::FindClassInAssembly("LegacyAnimationScriptTests.dll", "LegacyAnimatedScripts", "Face"));
    ASSERT_NE(nullptr, m_Script);
    GameObject& faceObject = Child("face", *root);
    auto* behaviour = static_cast<MonoBehaviour*>(AddComponent(faceObject, TypeOf<MonoBehaviour>()));
    behaviour->SetScript(m_Script);
    // Valid only after SetScript, since the instance is viewed directly as a Face without a check.
    auto& face = *reinterpret_cast<LegacyAnimatedScripts::Face*>(behaviour->GetInstance());
    Animation::Clips references;
    references.push_back(PPtr<AnimationClip>(&FaceClip("calm", 8.0f, Mood::Calm)));
    references.push_back(PPtr<AnimationClip>(&FaceClip("sleepy", 2.0f, Mood::Sleepy)));
    // Fillers that animate the arm only: with them 33 states contribute and the cache is skipped.
    for (int i = 0; i < 31; ++i)
    {
        const std::string name = "filler" + std::to_string(100 + i);
        references.push_back(PPtr<AnimationClip>(&Clip(name.c_str(), AnimationState::kWrapLoop, {{0.0f, 1.0f}})));
    }
    // The first pass enables just calm and sleepy; the second also enables the 31 fillers, giving
    // 33 contributing states. Both must yield the same face.
    for (bool uncached : {false, true})
    {
        animation->SetClips(references);
        ASSERT_EQ(33, animation->GetStateCount());
        // Iterates over a copy, so the loop does not depend on the component's list staying
        // unchanged while states are enabled and weighted.
        for (AnimationState* state : std::vector<AnimationState*>(animation->GetStates()))
        {
            const bool isFace = state->GetName() == "calm" || state->GetName() == "sleepy";
            state->SetEnabled(isFace || uncached);
            // Fillers weigh 1, more than calm's 0.6, yet must not decide the mood: they have no
            // curve for it. Among the states that do, calm wins with 0.6 against 0.4.
            state->SetWeight(state->GetName() == "calm" ? 0.6f : state->GetName() == "sleepy" ? 0.4f : 1.0f);
        }
        // A weighted sum would give 0.8, which rounds to Angry.
        face.mood = Mood::Angry;
        // Clears what the first pass wrote, so the second cannot succeed on leftover values. The
        // expected level is 4.8 + 0.8 = 5.6.
        face.level = 0.0f;
        LegacyAnimatedScripts::Face::s_Applied = 0;
        animation->Sample();
        EXPECT_EQ(Mood::Calm, face.mood) << uncached;
        EXPECT_FLOAT_EQ(0.6f * 8.0f + 0.4f * 2.0f, face.level) << uncached;
        EXPECT_EQ(1, LegacyAnimatedScripts::Face::s_Applied) << "once for both fields; uncached " << uncached;
    }
}

// The state enumerator reads the count on every step and restarts on Reset; it walks the same
// wrappers the index lookup gives.
TEST_F(LegacyAnimationScriptTest, TheEnumeratorWalksTheStatesInOrder)
{
    LudexEngine::Animation* managed = Managed();
    ASSERT_NE(nullptr, managed);
    auto* enumerator = reinterpret_cast<LudexEngine::AnimationModule::Animation::Enumerator*>(managed->GetEnumerator());
    std::vector<std::string> names;
    while (enumerator->MoveNext())
        names.push_back(Utf8(static_cast<LudexEngine::AnimationState*>(enumerator->get_Current())->get_name()));
    EXPECT_EQ((std::vector<std::string>{"walk", "jump"}), names);
    // Asking again past the end must stay false. Reset then goes back to before the first state,
    // so one MoveNext is needed before reading the current one.
    EXPECT_FALSE(enumerator->MoveNext());
    enumerator->Reset();
    ASSERT_TRUE(enumerator->MoveNext());
    EXPECT_EQ(managed->GetStateAtIndex(0), enumerator->get_Current());
}

namespace
{
    // Kept at namespace scope because the delegate below is made from a plain function given as a
    // template argument, which cannot capture a local counter.
    int s_DirtyCalls = 0;
    void NoteDirty()
    {
        ++s_DirtyCalls;
    }
}

// The engine's invalidation runs the controller's dirty callback when it has one; a null controller
// raises.
TEST_F(LegacyAnimationScriptTest, InvalidatingAnOverrideControllerRunsItsDirtyCallback)
{
    using LudexEngine::AnimationModule::AnimatorOverrideController;
    auto* controller = ostrel::New<AnimatorOverrideController>();
    s_DirtyCalls = 0;
    AnimatorOverrideController::OnInvalidateOverrideController(controller);
    EXPECT_EQ(0, s_DirtyCalls);
    controller->OnOverrideControllerDirty =
        ostrel::NewDelegate<AnimatorOverrideController::OnOverrideControllerDirtyCallback, &NoteDirty>();
    AnimatorOverrideController::OnInvalidateOverrideController(controller);
    EXPECT_EQ(1, s_DirtyCalls);
    const std::string raised = Raised([] { AnimatorOverrideController::OnInvalidateOverrideController(nullptr); });
    // Position 0 means the text starts with the class name; the message after it is left open. The
    // playable checks below match prefixes in the same way.
    EXPECT_EQ(0u, raised.find("NullReferenceException")) << raised;
}

namespace
{
    // A playable that reports the given script class as its kind.
    struct TypedPlayableProbe : Playable
    {
        explicit TypedPlayableProbe(ScriptingClassPtr kind) : m_Class(kind) {}
        ScriptingClassPtr GetScriptClass() const override { return m_Class; }
        ScriptingClassPtr m_Class;
    };
}

// An animation playable record takes a handle of its own kind or the null one; another kind raises
// InvalidCastException. The controller record takes its handle once.
TEST_F(LegacyAnimationScriptTest, AnimationPlayableRecordsCheckTheirKind)
{
    namespace A = LudexEngine::Animations;
    auto kind = [](const char* name) {
        return Scripting::FindClassInAssembly("LudexEngine.AnimationModule.dll", "LudexEngine.Animations", name);
    };
    ASSERT_NE(nullptr, kind("AnimationClipPlayable"));
    TypedPlayableProbe clip(kind("AnimationClipPlayable"));
    TypedPlayableProbe controller(kind("AnimatorControllerPlayable"));
    // The record is passed by value, so _ctor works on a copy that is returned. Braces alone just
    // fill the fields; the kind check happens in _ctor, which therefore has to be called
    // explicitly.
    auto make = [](auto record, LudexEngine::Playables::PlayableHandle handle) {
        record._ctor(handle);
        return record;
    };
    // Carries a native handle over to its managed form: the node pointer and the version are both
    // copied.
    auto managed = [](const HPlayable& h) {
        LudexEngine::Playables::PlayableHandle handle;
        handle.handle.value = h.node;
        handle.version = h.version;
        return handle;
    };

    auto record = make(A::AnimationClipPlayable{}, managed(clip.GetHandle()));
    // The right-hand record is filled by braces and skips _ctor, so this compares the handle
    // stored by _ctor with the one given.
    EXPECT_TRUE(record.Equals(A::AnimationClipPlayable{managed(clip.GetHandle())}));
    EXPECT_FALSE(record.Equals(A::AnimationClipPlayable::get_Null()));
    EXPECT_EQ(nullptr, A::AnimationMixerPlayable::get_Null().GetHandle().handle.value);
    make(A::AnimationMixerPlayable{}, LudexEngine::Playables::PlayableHandle::get_Null());
    EXPECT_EQ(0u, Raised([&] { make(A::AnimationMixerPlayable{}, managed(clip.GetHandle())); }).find("InvalidCast"));

    auto held = make(A::AnimatorControllerPlayable{}, managed(controller.GetHandle()));
    EXPECT_EQ(controller.GetHandle().node, held.GetHandle().handle.value);
    // Even the same handle is refused the second time: the record already holds a valid one, and
    // the kind matches, so the error is InvalidOperation and not InvalidCast.
    EXPECT_EQ(0u, Raised([&] { held.SetHandle(managed(controller.GetHandle())); }).find("InvalidOperation"));
    EXPECT_EQ(0u, Raised([&] {
        make(A::AnimatorControllerPlayable{}, managed(clip.GetHandle()));
    }).find("InvalidCast"));

    // The engine finds every kind by name; the kinds without a playable of their own here still take
    // the null handle and refuse another kind's.
    const std::pair<const char*, const char*> kinds[] = {{"LudexEngine.Animations", "AnimationClipPlayable"},
        {"LudexEngine.Animations", "AnimationLayerMixerPlayable"}, {"LudexEngine.Animations", "AnimationMixerPlayable"},
        {"LudexEngine.Animations", "AnimationMotionXToDeltaPlayable"},
        {"LudexEngine.Animations", "AnimationOffsetPlayable"}, {"LudexEngine.Animations", "AnimationPosePlayable"},
        {"LudexEngine.Animations", "AnimationRemoveScalePlayable"},
        {"LudexEngine.Animations", "AnimatorControllerPlayable"},
        {"LudexEngine.Experimental.Animations", "AnimationScriptPlayable"}};
    for (const auto& [space, name] : kinds)
        EXPECT_NE(nullptr, Scripting::FindClassInAssembly("LudexEngine.AnimationModule.dll", space, name)) << name;
    namespace X = LudexEngine::Experimental::Animations;
    const auto null = LudexEngine::Playables::PlayableHandle::get_Null();
    EXPECT_EQ(nullptr, make(A::AnimationOffsetPlayable{}, null).GetHandle().handle.value);
    EXPECT_TRUE(X::AnimationScriptPlayable::get_Null().Equals(make(X::AnimationScriptPlayable{}, null)));
    EXPECT_EQ(0u, Raised([&] {
        make(A::AnimationMotionXToDeltaPlayable{}, managed(clip.GetHandle()));
    }).find("InvalidCast"));
    EXPECT_EQ(0u, Raised([&] {
        make(A::AnimationRemoveScalePlayable{}, managed(clip.GetHandle()));
    }).find("InvalidCast"));
    EXPECT_EQ(0u, Raised([&] { make(X::AnimationScriptPlayable{}, managed(clip.GetHandle())); }).find("InvalidCast"));
}

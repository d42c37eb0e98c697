// Animated property evaluators: field paths resolved to offsets on managed classes, values written
// by field type, clips turned into evaluators through the animation interface, and a playable
// that drives its behaviour's fields before the behaviour prepares its frame, its evaluator set by a script
// through the playable's handle.
#include <cstring>

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Playables.h"
#include "Modules/Animation/AnimatedPropertyBuilder.h"
#include "Modules/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"

namespace AnimatedPropertyScripts
{
    using LudexEngine::Playables::FrameData;
    using LudexEngine::Playables::Playable;

    // A value type inside Mixer, used to resolve paths with a dot in them.
    struct Settings
    {
        float m_Weight;
        double m_Precise;
    };
    // A reference type with a float inside: Mixer holds it by reference, which a field path must
    // not follow.
    struct Holder : System::Object
    {
        float m_Value;
    };
    // The animated behaviour, with one field of each kind that matters: float, double and bool can
    // be written; the int, the whole struct and the reference cannot.
    struct Mixer : LudexEngine::Playables::PlayableBehaviour
    {
        float m_Speed;
        double m_Gain;
        bool m_On;
        int32_t m_Count;
        Settings m_Settings;
        ostrel::Ref<Holder> m_Holder;
        float m_SeenInPrepareFrame;
        // Keeps the speed as it was when the behaviour prepared its frame, so a test can tell
        // whether the animated value was written before or after.
        void PrepareFrameImpl(Playable, FrameData) { m_SeenInPrepareFrame = m_Speed; }
    };
    // Adds one field to Mixer, so that both inherited fields and a field of the class itself are
    // resolved on one object.
    struct DerivedMixer : Mixer
    {
        bool m_Extra;
    };
    // Has an m_Speed of its own on an unrelated base class, to show that a path is resolved on the
    // class of the given object.
    struct Tuning : LudexEngine::ScriptableObject
    {
        float m_Speed;
    };
}

OSTREL_NAMESPACE(AnimatedPropertyScripts, "AnimatedPropertyTests.dll")

// clang-format off
OSTREL_STRUCT(AnimatedPropertyScripts::Settings)
{
    OSTREL_FIELDS(m_Weight, m_Precise)
}
OSTREL_CLASS(AnimatedPropertyScripts::Holder, System::Object)
{
    OSTREL_FIELDS(m_Value)
}
OSTREL_CLASS(AnimatedPropertyScripts::Mixer, LudexEngine::Playables::PlayableBehaviour)
{
    OSTREL_FIELDS(m_Speed, m_Gain, m_On, m_Count, m_Settings, m_Holder, m_SeenInPrepareFrame)
    OSTREL_OVERRIDES(PrepareFrame)
}
OSTREL_CLASS(AnimatedPropertyScripts::DerivedMixer, AnimatedPropertyScripts::Mixer)
{
    OSTREL_FIELDS(m_Extra)
}
OSTREL_CLASS(AnimatedPropertyScripts::Tuning, LudexEngine::ScriptableObject)
{
    OSTREL_FIELDS(m_Speed)
}
// clang-format on

using namespace animator_test;
using AnimatedPropertyScripts::DerivedMixer;
using AnimatedPropertyScripts::Mixer;

namespace
{
    template<class T>
    T* NewManagedObject()
    {
        return static_cast<T*>(ostrel::NewObject(ostrel::DeclaredClassOf<T>()));
    }

    // Only changes the pointer's type: the tests' managed structs are the objects the scripting
    // interface works on.
    ScriptingObjectPtr AsScripting(void* object)
    {
        return reinterpret_cast<ScriptingObjectPtr>(object);
    }

    void NoAnimatedPropertyProcess(PlayableOutput* const*, size_t) {}

    // An output that processes nothing; it gives the graph a source to evaluate from, so the
    // playable connected to it is visited.
    class AnimatedPropertyOutput : public PlayableOutput
    {
    public:
        explicit AnimatedPropertyOutput(PlayableGraph* graph) : PlayableOutput(graph, kPlayableDataGeneric) {}
        void CollectProcessCallbacks(dynamic_array<PlayableProcessCallback>& callbacks) override
        {
            callbacks.push_back(PlayableProcessCallback{&NoAnimatedPropertyProcess, 3});
        }
        void OnSourceChanged() override {}
    };

    typedef AnimatorFixture AnimatedPropertyEvaluatorTest;
}

TEST_F(AnimatedPropertyEvaluatorTest, PathsResolveToFieldOffsetsOfWritableTypes)
{
    // The derived class is used, so m_Speed and the other Mixer fields must be found through the
    // base class.
    DerivedMixer* mixer = NewManagedObject<DerivedMixer>();
    auto* tuning = NewManagedObject<AnimatedPropertyScripts::Tuning>();
    // Measured from the start of the object, so the expected offsets include the object header.
    const auto offset = [](const void* object, const void* field) {
        return int32_t(static_cast<const uint8_t*>(field) - static_cast<const uint8_t*>(object));
    };
    struct Case
    {
        const char* path;
        void* object;
        bool binds;
        int32_t type;
        int32_t offset;
    };
    // The failing paths cover an int, a whole struct, an unknown member, a member of a float, a
    // field behind a reference, a name in the wrong case, an empty path and a null object.
    const Case cases[] = {
        {"m_Speed", mixer, true, kAnimatedFieldSingle, offset(mixer, &mixer->m_Speed)},
        {"m_Gain", mixer, true, kAnimatedFieldDouble, offset(mixer, &mixer->m_Gain)},
        {"m_On", mixer, true, kAnimatedFieldBool, offset(mixer, &mixer->m_On)},
        {"m_Extra", mixer, true, kAnimatedFieldBool, offset(mixer, &mixer->m_Extra)},
        // The header is counted once for a field inside a value-type field.
        {"m_Settings.m_Weight", mixer, true, kAnimatedFieldSingle, offset(mixer, &mixer->m_Settings.m_Weight)},
        {"m_Settings.m_Precise", mixer, true, kAnimatedFieldDouble, offset(mixer, &mixer->m_Settings.m_Precise)},
        {"m_Count", mixer, false, 0, 0},
        {"m_Settings", mixer, false, 0, 0},
        {"m_Settings.m_Missing", mixer, false, 0, 0},
        {"m_Speed.x", mixer, false, 0, 0},
        {"m_Holder.m_Value", mixer, false, 0, 0},
        {"m_speed", mixer, false, 0, 0},
        {"", mixer, false, 0, 0},
        {"m_Speed", tuning, true, kAnimatedFieldSingle, offset(tuning, &tuning->m_Speed)},
        {"m_Speed", nullptr, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        AnimatedScriptFieldBinding binding;
        EXPECT_EQ(c.binds, ResolveScriptFieldPath(c.path, AsScripting(c.object), binding)) << c.path;
        // For a path that does not bind, only the result is checked; the contents of the binding
        // are left open.
        if (!c.binds)
            continue;
        EXPECT_EQ(c.type, binding.typeCode) << c.path;
        EXPECT_EQ(c.offset, binding.offset) << c.path;
        EXPECT_EQ(0, binding.reserved) << c.path;
    }
}

TEST_F(AnimatedPropertyEvaluatorTest, ValuesAreWrittenByFieldType)
{
    Mixer* mixer = NewManagedObject<Mixer>();
    AnimatedScriptFieldBinding on, gain, count;
    ASSERT_TRUE(ResolveScriptFieldPath("m_On", AsScripting(mixer), on));
    ASSERT_TRUE(ResolveScriptFieldPath("m_Gain", AsScripting(mixer), gain));
    // Takes the valid bool binding and changes just its type code, so a write that ignored the
    // code would land on m_On and be noticed.
    count = on;
    count.typeCode = 8;  // an int: nothing is written
    // A bool becomes true when the value's magnitude exceeds 0.001: both 0.001 and -0.001 are
    // still false, 0.0011 and -0.002 are true.
    const struct
    {
        float value;
        bool on;
    } boolCases[] = {{0.0f, false}, {0.001f, false}, {-0.001f, false}, {0.0011f, true}, {-0.002f, true}, {1.0f, true},
        {-5.0f, true}};
    for (const auto& c : boolCases)
    {
        // Starts from the opposite value, so a missing write fails the check too.
        mixer->m_On = !c.on;
        WriteAnimatedScriptValue(on, mixer, c.value);
        EXPECT_EQ(c.on, mixer->m_On) << c.value;
    }
    WriteAnimatedScriptValue(gain, mixer, 0.1f);
    // The nearest float to 0.1 is not the nearest double, so comparing with 0.1 itself would fail;
    // the value is widened, not rounded again.
    EXPECT_EQ(double(0.1f), mixer->m_Gain) << "a double receives the float's value";
    mixer->m_On = true;
    WriteAnimatedScriptValue(count, mixer, 0.0f);
    EXPECT_TRUE(mixer->m_On);
}

TEST_F(AnimatedPropertyEvaluatorTest, EvaluatorsFollowTheCurvesOfTheirBoundFields)
{
    AnimationClip& clip = MakeClip();
    // A single key at 0.5 leaves no segment to interpolate, which tests times both before and
    // after the only key.
    AnimationCurve one;
    one.AddKey(Keyframe(0.5f, 4.0f));
    // Line(0, 10) runs from 0 at time 0 to 10 at time 1, so it gives 2.5 at 0.25. Line(1, -1)
    // gives 0.5 there and Line(-1, 1) gives -0.5, which counts as true for a bool.
    clip.AddFloatCurve(Line(0, 10), "", TypeOf<MonoBehaviour>(), "m_Speed");
    clip.AddFloatCurve(Line(1, -1), "", TypeOf<MonoBehaviour>(), "m_Settings.m_Weight");
    clip.AddFloatCurve(Line(0, 2), "", TypeOf<MonoBehaviour>(), "m_Count");
    clip.AddFloatCurve(one, "", TypeOf<MonoBehaviour>(), "m_Gain");
    clip.AddFloatCurve(Line(-1, 1), "", TypeOf<MonoBehaviour>(), "m_On");
    Mixer* mixer = NewManagedObject<Mixer>();
    // A value the m_Count curve does not reach, as it runs from 0 to 2, so any write to the field
    // would show.
    mixer->m_Count = 7;

    IAnimation& animation = GetAnimationModule();
    ASSERT_TRUE(animation.IsRegistered());
    IAnimatedPropertyEvaluator* evaluator = animation.CreateAnimatedPropertyEvaluator(&clip, AsScripting(mixer));
    ASSERT_NE(nullptr, evaluator);
    // Five curves were added, and the one for m_Count finds no writable field; the other four
    // still bind.
    EXPECT_EQ(4u, static_cast<AnimatedPropertyEvaluator*>(evaluator)->GetBindingCount()) << "the int is skipped";
    // At 0.5 the bool's curve crosses 0, the one false case. The times also jump back from 1 to 0,
    // and 3 lies past the end, where the last values hold.
    const struct
    {
        float time, speed, weight, gain;
        bool on;
    } frames[] = {{0.25f, 2.5f, 0.5f, 4.0f, true}, {0.5f, 5.0f, 0.0f, 4.0f, false}, {1.0f, 10.0f, -1.0f, 4.0f, true},
        {0.0f, 0.0f, 1.0f, 4.0f, true}, {3.0f, 10.0f, -1.0f, 4.0f, true}};
    for (const auto& f : frames)
    {
        evaluator->Evaluate(mixer, f.time);
        EXPECT_NEAR(f.speed, mixer->m_Speed, 1e-5f) << f.time;
        EXPECT_NEAR(f.weight, mixer->m_Settings.m_Weight, 1e-5f) << f.time;
        EXPECT_EQ(double(f.gain), mixer->m_Gain) << "a one-key curve writes its key at every time";
        EXPECT_EQ(f.on, mixer->m_On) << f.time;
        EXPECT_EQ(7, mixer->m_Count);
    }
    // A null object is accepted and nothing is written.
    evaluator->Evaluate(nullptr, 0.5f);

    // The clip's curves were copied: editing the clip changes nothing.
    clip.GetFloatCurves().clear();
    // The last frame left m_Speed at 10, so reading 5 proves that this call wrote the value from
    // the evaluator's own copy.
    evaluator->Evaluate(mixer, 0.5f);
    EXPECT_NEAR(5.0f, mixer->m_Speed, 1e-5f);

    // The caller's pointer is passed by reference and set to null, which makes the second call
    // below do nothing.
    animation.DestroyAnimatedPropertyEvaluator(evaluator);
    EXPECT_EQ(nullptr, evaluator);
    animation.DestroyAnimatedPropertyEvaluator(evaluator);
    EXPECT_EQ(nullptr, evaluator) << "a null slot stays null";

    EXPECT_EQ(nullptr, animation.CreateAnimatedPropertyEvaluator(nullptr, AsScripting(mixer)));
    // A real object that is not a clip must be refused by its type, not only a null one.
    AnimatorController& notAClip = MakeController(PanelSource());
    EXPECT_EQ(nullptr, animation.CreateAnimatedPropertyEvaluator(&notAClip, AsScripting(mixer)));
    // No curve list gives no evaluator, whereas the empty list below gives one without bindings.
    EXPECT_EQ(nullptr, AnimatedPropertyBuilder::Create(nullptr, AsScripting(mixer)));
    AnimatedPropertyEvaluator* empty = AnimatedPropertyBuilder::Create(&clip.GetFloatCurves(), nullptr);
    ASSERT_NE(nullptr, empty) << "an evaluator whose curves all fail is valid";
    EXPECT_EQ(0u, empty->GetBindingCount());
    // Made by the builder directly rather than through the interface, so it is deleted here with
    // the animation memory label.
    LUDEX_DELETE(empty, kMemAnimation);
}

TEST_F(AnimatedPropertyEvaluatorTest, APlayableDrivesItsBehaviourBeforeTheBehaviourPreparesItsFrame)
{
    AnimationClip& clip = MakeClip();
    clip.AddFloatCurve(Line(0, 10), "", TypeOf<MonoBehaviour>(), "m_Speed");
    Mixer* mixer = NewManagedObject<Mixer>();
    PlayableGraph* graph = PlayableGraph::Create("animated properties");
    // In manual mode time moves only through the Evaluate calls below, which keeps the expected
    // values exact.
    graph->SetTimeUpdateMode(kDirectorUpdateManual);
    auto* output = graph->CreateOutput<AnimatedPropertyOutput>();
    Playable* playable = graph->CreatePlayable<Playable>();
    playable->SetBehaviourObject(AsScripting(mixer));
    // Connects the playable to an output; the graph reaches it, and so its behaviour, from there.
    output->SetSourcePlayable(playable);
    // A script hands the clip to the playable through its handle.
    MonoManager* mono = StartScriptAssemblies("AnimatedPropertyTests.dll");
    // The handle is built by copying the native one byte for byte, so the call below goes through
    // the same managed entry a script would use. The assertion on size guards the copy.
    const HPlayable native = playable->GetHandle();
    LudexEngine::Playables::PlayableHandle handle{};
    static_assert(sizeof(handle) == sizeof(native), "the managed handle has the native layout");
    std::memcpy(&handle, &native, sizeof(native));
    auto* managedClip = reinterpret_cast<LudexEngine::Object*>(Scripting::GetManagedWrapper(&clip));
    ASSERT_NE(nullptr, managedClip);
    handle.SetAnimatedProperties(managedClip);
    ASSERT_NE(nullptr, playable->GetAnimatedPropertyEvaluator());

    graph->Evaluate(0.25);
    EXPECT_NEAR(2.5f, mixer->m_Speed, 1e-5f);
    // Had the behaviour prepared its frame before the evaluator ran, this would hold the speed
    // from before the write.
    EXPECT_NEAR(2.5f, mixer->m_SeenInPrepareFrame, 1e-5f) << "the behaviour sees this frame's value";
    // Evaluate takes a time step, not a time: 0.25 + 0.25 = 0.5, where the line from 0 to 10 gives
    // 5.
    graph->Evaluate(0.25);
    EXPECT_NEAR(5.0f, mixer->m_Speed, 1e-5f);

    // Anything but a clip drops the evaluator.
    handle.SetAnimatedProperties(nullptr);
    EXPECT_EQ(nullptr, playable->GetAnimatedPropertyEvaluator());
    graph->Evaluate(0.25);
    // The graph's time is now 0.75, where the clip would give 7.5; the unchanged 5 shows that
    // nothing writes the field any more.
    EXPECT_NEAR(5.0f, mixer->m_Speed, 1e-5f);

    // Replacing the evaluator releases the old one; destroying the playable releases the new one.
    handle.SetAnimatedProperties(managedClip);
    // The playable takes ownership of the new evaluator, so the test does not delete it.
    playable->SetAnimatedPropertyEvaluator(AnimatedPropertyBuilder::Create(&clip.GetFloatCurves(), AsScripting(mixer)));
    graph->DestroyPlayable(playable->GetHandle());
    // The graph is destroyed and the director's commands are processed before the script manager
    // goes, while the behaviour's scripting side still exists.
    PlayableGraph::Destroy(graph->GetHandle());
    GetDirectorManager().ProcessCommands();
    Object::DestroyObject(mono);
}

// The animator as scripts drive it: the internal calls resolve by name, a script sets a trigger and
// a bool by name on a UI panel's animator and reads its state, and a destroyed animator raises a
// NullReferenceException.
#include "Managed/Corlib/Corlib.h"
#include "Managed/LudexEngine.AnimationModule/AnimationModule.h"
#include "Managed/LudexEngine.AnimationModule/AnimatorJobExtensions.h"
#include "Modules/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/Director/AnimationMixerPlayable.h"
#include "Modules/Animation/Tests/AnimatorTestSupport.h"
#include "Platform/Ostrel/Ostrel.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"
#include "artifacts/iOS/codegenerator/AnimationScriptingClasses.h"

namespace AnimatorScripts
{
    // A script whose field a scene handle reads.
    struct Dial : LudexEngine::MonoBehaviour
    {
        // The values stored here by the handle test, 0.25, 0.5 and 0.75, are exact in binary, so a
        // handle's reading can be compared with EXPECT_EQ and needs no tolerance.
        float level;
    };
}

// The assembly name has to be the same string that SetUp gives to StartScriptAssemblies and that
// the handle test gives to FindClassInAssembly, or the lookup of Dial would miss.
OSTREL_NAMESPACE(AnimatorScripts, "AnimatorScriptTests.dll")

// clang-format off
OSTREL_CLASS(AnimatorScripts::Dial, LudexEngine::MonoBehaviour)
{
    // BindSceneProperty is later given the text "level", so renaming the field means changing that
    // string too.
    OSTREL_FIELDS(level)
}
// clang-format on

namespace
{
    using namespace animator_test;

    // Adds a running script side to the animator fixture. SetUp starts the assemblies, the helpers
    // turn native objects and C strings into what a script would hold, and the tests then call the
    // managed classes directly.
    class AnimatorScriptTest : public AnimatorFixture
    {
    protected:
        void SetUp() override
        {
            AnimatorFixture::SetUp();
            m_Mono = StartScriptAssemblies("AnimatorScriptTests.dll");
        }
        void TearDown() override
        {
            // The base class cleans up first, while the manager started in SetUp still exists; the
            // manager goes last.
            AnimatorFixture::TearDown();
            Object::DestroyObject(m_Mono);
        }
        static LudexEngine::Animator* Managed(Animator& animator)
        {
            // The cast is not checked at run time: it relies on the wrapper of a native Animator
            // being a LudexEngine::Animator.
            return static_cast<LudexEngine::Animator*>(ToOstrel(Scripting::GetManagedWrapper(&animator)));
        }
        static System::String* Text(const char* text) { return ostrel::NewString(text); }
        static LudexEngine::Transform* ManagedTransform(Transform& transform)
        {
            // A RectTransform passes through here as well. The result is typed as the base
            // Transform, so the component type is given separately when a property of the rect is
            // bound.
            return static_cast<LudexEngine::Transform*>(ToOstrel(Scripting::GetManagedWrapper(&transform)));
        }
        // The managed class name of what a call raised, "(none)" when it raised nothing.
        template<class F>
        static std::string Raised(F call)
        {
            // Only managed exceptions are turned into a name; anything else that is thrown passes
            // through and fails the test. The name has no namespace, so callers compare with
            // "ArgumentException".
            try
            {
                call();
            }
            catch (const ostrel::ManagedException& exception)
            {
                return ScriptingApi::ClassName(ScriptingApi::ObjectClass(FromOstrel(exception.Get())));
            }
            return "(none)";
        }

        MonoManager* m_Mono = nullptr;
    };
}

TEST_F(AnimatorScriptTest, EveryCallResolvesByName)
{
    // Three adjacent literals join into one name here. Inside the array below, a comma is all that
    // separates one entry from the next.
    const char* const kStateInfoCall =
        "LudexEngine.Animator::GetAnimatorStateInfo(System.Int32,LudexEngine.StateInfoIndex,"
        "LudexEngine.AnimatorStateInfo&)";
    // Most names carry their parameter list, which is part of the string looked up.
    // MatchTarget_Injected and the AnimatorJobExtensions entries are looked up by class and method
    // alone, so both forms have to resolve.
    const char* const calls[] = {"LudexEngine.Animator::StringToHash(System.String)",
        "LudexEngine.Animator::SetFloatID(System.Int32,System.Single)",
        "LudexEngine.Animator::GetFloatID(System.Int32)",
        "LudexEngine.Animator::SetIntegerID(System.Int32,System.Int32)",
        "LudexEngine.Animator::GetIntegerID(System.Int32)",
        "LudexEngine.Animator::SetBoolID(System.Int32,System.Boolean)",
        "LudexEngine.Animator::SetBoolString(System.String,System.Boolean)",
        "LudexEngine.Animator::GetBoolID(System.Int32)", "LudexEngine.Animator::SetTriggerID(System.Int32)",
        "LudexEngine.Animator::SetTriggerString(System.String)",
        "LudexEngine.Animator::ResetTriggerString(System.String)", "LudexEngine.Animator::get_parameters()",
        "LudexEngine.Animator::IsInTransition(System.Int32)", kStateInfoCall,
        "LudexEngine.Animator::GetAnimatorTransitionInfo(System.Int32,LudexEngine.AnimatorTransitionInfo&)",
        "LudexEngine.Animator::Play(System.Int32,System.Int32,System.Single)",
        "LudexEngine.Animator::get_hasBoundPlayables()", "LudexEngine.Animator::Rebind(System.Boolean)",
        "LudexEngine.Animator::Update(System.Single)",
        "LudexEngine.Animator::SetIKPosition_Injected(LudexEngine.AvatarIKGoal,LudexEngine.Vector3&)",
        "LudexEngine.Animator::GetIKPosition_Injected(LudexEngine.AvatarIKGoal,LudexEngine.Vector3&)",
        "LudexEngine.Animator::SetIKRotation_Injected(LudexEngine.AvatarIKGoal,LudexEngine.Quaternion&)",
        "LudexEngine.Animator::GetIKRotation_Injected(LudexEngine.AvatarIKGoal,LudexEngine.Quaternion&)",
        "LudexEngine.Animator::SetIKPositionWeight(LudexEngine.AvatarIKGoal,System.Single)",
        "LudexEngine.Animator::SetIKRotationWeight(LudexEngine.AvatarIKGoal,System.Single)",
        "LudexEngine.Animator::SetLookAtPosition_Injected(LudexEngine.Vector3&)",
        "LudexEngine.Animator::SetLookAtWeight(System.Single,System.Single,System.Single,System.Single,System.Single)",
        "LudexEngine.Animator::MatchTarget_Injected", "LudexEngine.Animator::get_isMatchingTarget()",
        "LudexEngine.Animations.AnimatorJobExtensions::InternalBindStreamTransform",
        "LudexEngine.Animations.AnimatorJobExtensions::InternalBindStreamProperty",
        "LudexEngine.Animations.AnimatorJobExtensions::InternalBindSceneTransform",
        "LudexEngine.Animations.AnimatorJobExtensions::InternalBindSceneProperty",
        "LudexEngine.Animations.AnimatorJobExtensions::InternalGetStreamValueIndex",
        "LudexEngine.Animations.AnimatorJobExtensions::InternalGetStreamFloat",
        "LudexEngine.Animations.AnimatorJobExtensions::InternalGetSceneFloat",
        "LudexEngine.Animations.AnimatorJobExtensions::InternalIsSceneHandleValid"};
    // EXPECT rather than ASSERT lets the loop go on after a miss, and the streamed name tells
    // which call is absent, so one run lists them all.
    for (const char* name : calls)
        EXPECT_NE(nullptr, ostrel_aot_resolve_icall(name)) << name;
    // A null string hashes to 0 and raises nothing.
    EXPECT_EQ(0, LudexEngine::Animator::StringToHash(nullptr));
    EXPECT_EQ(0, LudexEngine::Animator::StringToHash(Text("")));
    // Script and native hashing must agree: the tests below pass the native Hash("Open") to
    // managed setters that take an id.
    EXPECT_EQ(Hash("Open"), LudexEngine::Animator::StringToHash(Text("Open")));
}

TEST_F(AnimatorScriptTest, AScriptOpensAndHidesAPanelByParameterName)
{
    AnimatorController& controller = MakeController(PanelSource());
    Panel panel = MakePanel("Panel", &controller);
    LudexEngine::Animator* animator = Managed(*panel.animator);
    ASSERT_NE(nullptr, animator);
    // The controller is already bound when the panel has been made, before any frame has run.
    EXPECT_TRUE(animator->get_hasBoundPlayables());
    Frame();

    // The trigger is only recorded here. Two frames later the transition is over, the layer rests
    // in Slide and x has reached 10.
    animator->SetTrigger(Text("Open"));
    Frame();
    Frame();
    // The full path begins with the layer name, "Base Layer.Slide", while Play below is given the
    // bare state name "Rest".
    EXPECT_EQ(Hash("Base Layer.Slide"), animator->GetCurrentAnimatorStateInfo(0).get_fullPathHash());
    EXPECT_NEAR(10.0f, X(panel), 1e-3f);
    EXPECT_FALSE(animator->IsInTransition(0));

    // Reset before a frame: the trigger never fires.
    animator->Play(Text("Rest"), 0, 0.0f);
    Frame();
    animator->SetTrigger(Text("Open"));
    // If the reset did nothing, the next frame would take the panel out of Rest just as the first
    // trigger did.
    animator->ResetTrigger(Text("Open"));
    Frame();
    EXPECT_EQ(Hash("Base Layer.Rest"), animator->GetCurrentAnimatorStateInfo(0).get_fullPathHash());

    // This time the trigger goes by id instead of by name; both forms address the same parameter.
    animator->SetTrigger(Hash("Open"));
    Frame();
    animator->SetBool(Text("Shown"), true);
    // The bool was set by name and is read by id, with no frame in between: a write shows in the
    // parameter at once, although the state machine reacts only in the frames that follow.
    EXPECT_TRUE(animator->GetBool(Hash("Shown")));
    Frame();
    Frame();
    EXPECT_NEAR(-50.0f, X(panel), 1e-3f);

    animator->SetFloat(Hash("Speed"), 1.5f);
    animator->SetInteger(Hash("Count"), 4);
    // 1.5 is exact in binary and no frame runs between the set and the get, so the value must come
    // back unchanged.
    EXPECT_EQ(1.5f, animator->GetFloat(Hash("Speed")));
    EXPECT_EQ(4, animator->GetInteger(Hash("Count")));
    ostrel::Array<LudexEngine::AnimatorControllerParameter*>* parameters = animator->get_parameters();
    ASSERT_NE(nullptr, parameters);
    // The four parameters are the ones used above: Open, Shown, Speed and Count. The length is
    // asserted because the lines below index up to 2.
    ASSERT_EQ(4u, parameters->Length());
    EXPECT_EQ(Hash("Open"), (*parameters)[0]->get_nameHash());
    // The managed side gives the type as a plain integer that must equal the native enum value.
    EXPECT_EQ(int32_t(kinetra::kTriggerType), (*parameters)[0]->get_type());
    // A parameter equals itself and differs from its neighbour, so the comparison cannot be
    // answering the same for every pair.
    EXPECT_TRUE((*parameters)[1]->EqualsImpl((*parameters)[1]));
    EXPECT_FALSE((*parameters)[1]->EqualsImpl((*parameters)[2]));

    // Rebind writes the defaults back and starts the controller again.
    animator->Rebind();
    // No frame is needed: x goes from -50 straight back to its default of 7. Update(0) then
    // evaluates the restarted controller without advancing time, and the start state writes 0.
    EXPECT_NEAR(7.0f, X(panel), 1e-4f);
    animator->Update(0.0f);
    EXPECT_NEAR(0.0f, X(panel), 1e-4f);
}

TEST_F(AnimatorScriptTest, ADestroyedAnimatorRaisesNullReference)
{
    Panel panel = MakePanel("Panel", nullptr);
    // The managed object has to be fetched while the native animator is alive; the pointer is used
    // again after the native one is destroyed.
    LudexEngine::Animator* animator = Managed(*panel.animator);
    ASSERT_NE(nullptr, animator);
    EXPECT_FALSE(animator->get_hasBoundPlayables());
    // Without a controller the query still returns normally, with a zero hash, and raises nothing.
    LudexEngine::AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_EQ(0, info.get_fullPathHash()) << "no controller: the record stays zero";
    DestroyObjectHighLevel(panel.animator);
    // Starting from "(none)" makes the comparison at the end fail if the call raises nothing at
    // all.
    std::string raised = "(none)";
    try
    {
        animator->SetTrigger(Text("Open"));
    }
    catch (const ostrel::ManagedException& exception)
    {
        raised = ScriptingApi::ClassName(ScriptingApi::ObjectClass(FromOstrel(exception.Get())));
    }
    EXPECT_EQ("NullReferenceException", raised);
}

TEST_F(AnimatorScriptTest, AnimationPlayablesAnswerWithTheirScriptTypes)
{
    PlayableGraph* graph = PlayableGraph::Create("Types");
    // Looks the class up afresh at each call, so the expected value does not depend on the
    // module's own record, which is freed further down.
    const auto type = [](const char* name) {
        return Scripting::FindClassInAssembly("LudexEngine.AnimationModule.dll", "LudexEngine.Animations", name);
    };
    struct Case
    {
        const Playable* playable;
        const char* expected;
    };
    // The blend tree and the state machine mixer have no script class of their own: both answer as
    // AnimationMixerPlayable. The other five answer with the class of their own name.
    const Case cases[] = {
        {graph->CreatePlayable<AnimationClipPlayable>(), "AnimationClipPlayable"},
        {graph->CreatePlayable<AnimationMixerPlayable>(), "AnimationMixerPlayable"},
        {graph->CreatePlayable<AnimationBlendTreePlayable>(), "AnimationMixerPlayable"},
        {graph->CreatePlayable<AnimationStateMachineMixerPlayable>(), "AnimationMixerPlayable"},
        {graph->CreatePlayable<AnimationLayerMixerPlayable>(), "AnimationLayerMixerPlayable"},
        {graph->CreatePlayable<AnimationPosePlayable>(), "AnimationPosePlayable"},
        {graph->CreatePlayable<AnimatorControllerPlayable>(), "AnimatorControllerPlayable"},
    };
    for (const Case& c : cases)
    {
        // Without this check a name that is not found would give null, and null would equal a
        // GetScriptClass that also failed.
        ASSERT_NE(nullptr, type(c.expected)) << c.expected;
        EXPECT_EQ(type(c.expected), c.playable->GetScriptClass()) << c.expected;
        EXPECT_TRUE(c.playable->IsOfType(type(c.expected))) << c.expected;
        // A class from the same module that belongs to outputs, and then a null class, must both
        // be refused; otherwise an IsOfType that always said yes would pass.
        EXPECT_FALSE(c.playable->IsOfType(type("AnimationPlayableOutput"))) << c.expected;
        EXPECT_FALSE(c.playable->IsOfType(nullptr)) << c.expected;
    }
    // The answers come from the module's record: asking one again builds a record that was freed.
    CleanupAnimationScriptingClasses();
    // With both callbacks removed, the init function can be in the list again only if something
    // registers it anew. That is what the search below relies on.
    GetScriptingClassesInitCallbacks().Unregister(&InitializeAnimationScriptingClasses);
    GetScriptingClassesCleanupCallbacks().Unregister(&CleanupAnimationScriptingClasses);
    // This query is what triggers the rebuild; it has to come after the cleanup and before the
    // list is searched.
    EXPECT_EQ(type("AnimationClipPlayable"), cases[0].playable->GetScriptClass());
    const CallbackArray& builds = GetScriptingClassesInitCallbacks();
    bool rebuilt = false;
    // The array keeps its functions as untyped pointers, so the entry is found by comparing
    // addresses.
    for (uint32_t i = 0; i < builds.GetCount(); ++i)
        rebuilt |= builds.GetEntry(i).function == reinterpret_cast<void*>(&InitializeAnimationScriptingClasses);
    EXPECT_TRUE(rebuilt);
    // Outputs are checked the other way round: they match the output class and refuse a playable's
    // class.
    const PlayableOutput* output = graph->CreateOutput<AnimationPlayableOutput>();
    EXPECT_EQ(type("AnimationPlayableOutput"), output->GetScriptClass());
    EXPECT_TRUE(output->IsOfType(type("AnimationPlayableOutput")));
    EXPECT_FALSE(output->IsOfType(type("AnimationClipPlayable")));
    PlayableGraph::Destroy(graph->GetHandle());
    // The manager's pending commands are run here, after the destroy, so that none are left over
    // when the fixture is torn down.
    GetDirectorManager().ProcessCommands();
}

TEST_F(AnimatorScriptTest, AScriptBindsStreamAndSceneHandlesThatResolveAtTheNextBind)
{
    using namespace LudexEngine::Animations;
    AnimatorController& controller = MakeController(PanelSource());
    Panel panel = MakePanel("Panel", &controller);
    // The controller moves x only, so y stays at 3 and gives the scene handle a value that the
    // animator does not overwrite.
    panel.rect->SetAnchoredPosition(Vector2f(7, 3));
    LudexEngine::Animator* animator = Managed(*panel.animator);
    LudexEngine::Transform* rect = ManagedTransform(*panel.rect);
    LudexEngine::Transform* hand = ManagedTransform(*panel.hand);
    ASSERT_NE(nullptr, rect);
    ASSERT_NE(nullptr, hand);
    System::Type* rectType = ostrel::TypeObjectOf<LudexEngine::RectTransform>();
    const TransformStreamHandle handStream = AnimatorJobExtensions::BindStreamTransform(animator, hand);
    PropertyStreamHandle x = AnimatorJobExtensions::BindStreamProperty(animator, rect, rectType,
        Text("m_AnchoredPosition.x"));
    // Binding an unknown property is not an error. It gives a handle that becomes valid but never
    // resolves, and it still takes a place in the animator's list.
    PropertyStreamHandle missing = AnimatorJobExtensions::BindStreamProperty(animator, rect, rectType, Text("m_None"));
    TransformSceneHandle handScene = AnimatorJobExtensions::BindSceneTransform(animator, hand);
    PropertySceneHandle y = AnimatorJobExtensions::BindSceneProperty(animator, rect, rectType,
        Text("m_AnchoredPosition.y"));
    // A script's field, found through the script class.
    MonoScript* script = CreateMonoScriptForClass(
        Scripting::FindClassInAssembly("AnimatorScriptTests.dll", "AnimatorScripts", "Dial"));
    // Puts the script on the fixture's list of objects, next to the ones the other helpers create.
    objects.push_back(script->GetInstanceID());
    // The component starts as a bare MonoBehaviour. Only SetScript makes it a Dial, so the
    // instance must be fetched after that, and the cast below depends on it.
    auto* behaviour = static_cast<MonoBehaviour*>(AddComponent(*panel.object, TypeOf<MonoBehaviour>()));
    behaviour->SetScript(script);
    auto* dial = reinterpret_cast<AnimatorScripts::Dial*>(behaviour->GetInstance());
    ASSERT_NE(nullptr, dial);
    dial->level = 0.25f;
    // The transform names the object and the type names the component on it, which is how a handle
    // bound through the rect reaches the script's field.
    PropertySceneHandle level = AnimatorJobExtensions::BindSceneProperty(animator, rect,
        ostrel::TypeObjectOf<AnimatorScripts::Dial>(), Text("level"));
    EXPECT_FALSE(x.IsResolved(animator)) << "nothing resolves before the animator binds";
    // Three for the hand's transform, one for x and one for the missing property make five. Scene
    // handles are not counted here.
    ASSERT_EQ(5u, panel.animator->GetStreamHandles().GetHandles().size()) << "a transform gives three handles";
    // The path is relative to the animator's object, so it is "Hand" and not "Panel/Hand".
    EXPECT_EQ("Hand", std::string(panel.animator->GetStreamHandles().GetHandles()[0].path.c_str()));

    Frame();
    // The handle from BindStreamTransform is const, so the question is put to a copy; a copy taken
    // after the bind resolves as well.
    TransformStreamHandle copy = handStream;
    EXPECT_TRUE(copy.IsResolved(animator));
    EXPECT_TRUE(x.IsResolved(animator));
    EXPECT_TRUE(missing.IsValid(animator));
    EXPECT_FALSE(missing.IsResolved(animator)) << "a property the component does not have";
    animator->SetTrigger(Text("Open"));
    Frame();
    Frame();
    // An unresolved handle reads 0, as the missing one does below. Requiring x to be above 0 keeps
    // the next comparison from passing on two zeros.
    EXPECT_GT(X(panel), 0.0f);
    EXPECT_NEAR(X(panel), x.GetFloat(animator), 1e-4f) << "the stream's value is what the animator wrote";
    EXPECT_EQ(0.0f, missing.GetFloat(animator));
    EXPECT_EQ(3.0f, y.GetFloat(animator));
    EXPECT_EQ(0.25f, level.GetFloat(animator));
    // Keeps x where the animator left it and changes y alone, from 3 to 5.
    panel.rect->SetAnchoredPosition(Vector2f(X(panel), 5));
    dial->level = 0.75f;
    Frame();
    EXPECT_EQ(5.0f, y.GetFloat(animator)) << "read at the start of each update";
    EXPECT_EQ(0.75f, level.GetFloat(animator));
    // An animator culled whole reads nothing.
    panel.animator->SetCullingMode(kCullAll);
    dial->level = 0.5f;
    Frame();
    // The field already holds 0.5, but the handle still gives 0.75 from the last update that read
    // the scene.
    EXPECT_EQ(0.75f, level.GetFloat(animator));
    panel.animator->SetCullingMode(kCullNone);
    Frame();
    EXPECT_EQ(0.5f, level.GetFloat(animator));
    EXPECT_TRUE(y.IsValid(animator));
    EXPECT_TRUE(handScene.IsValid(animator));
    // Only one transform and two properties were bound to the scene, so 7 is a handle that no call
    // returned.
    EXPECT_FALSE(PropertySceneHandle{7}.IsValid(animator));

    EXPECT_EQ("ArgumentNullException", Raised([&] { AnimatorJobExtensions::BindSceneTransform(animator, nullptr); }));
    EXPECT_EQ("ArgumentNullException", Raised([&] {
        AnimatorJobExtensions::BindStreamProperty(animator, rect, nullptr, Text("m_Pivot.x"));
    }));
    // A null type raises ArgumentNullException above, while a real type that is not a component,
    // such as System.String, raises ArgumentException.
    EXPECT_EQ("ArgumentException", Raised([&] {
        AnimatorJobExtensions::BindStreamProperty(animator, rect, ostrel::TypeObjectOf<System::String>(), Text("x"));
    }));
    const size_t handleCount = panel.animator->GetStreamHandles().GetHandles().size();
    EXPECT_EQ(5u, handleCount) << "a refused binding adds nothing";

    // A destroyed scene object drops out of its handle.
    DestroyObjectHighLevel(panel.hand->GetGameObjectPtr());
    // The handle turns invalid at once, before another frame. The frame after it checks that the
    // animator still updates with handles bound to the destroyed hand.
    EXPECT_FALSE(handScene.IsValid(animator));
    Frame();
}

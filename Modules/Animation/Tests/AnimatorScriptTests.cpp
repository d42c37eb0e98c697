// The animator as scripts drive it: the internal calls resolve by name, a script sets a trigger and
// a bool by name on a UI panel's animator and reads its state, and a destroyed animator raises a
// NullReferenceException.
#include "Managed/Corlib/Corlib.h"
#include "Managed/LudexEngine.AnimationModule/AnimationModule.h"
#include "Modules/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/Director/AnimationMixerPlayable.h"
#include "Modules/Animation/Tests/AnimatorTestSupport.h"
#include "Platform/Ostrel/Ostrel.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"

namespace
{
    using namespace animator_test;

    class AnimatorScriptTest : public AnimatorFixture
    {
    protected:
        void SetUp() override
        {
            AnimatorFixture::SetUp();
            m_Mono = Physics2DTests::NewModuleMonoManager("LudexEngine.AnimationModule.dll");
        }
        void TearDown() override
        {
            AnimatorFixture::TearDown();
            Object::DestroyObject(m_Mono);
        }
        static LudexEngine::Animator* Managed(Animator& animator)
        {
            return static_cast<LudexEngine::Animator*>(ToOstrel(Scripting::GetManagedWrapper(&animator)));
        }
        static System::String* Text(const char* text) { return ostrel::NewString(text); }

        MonoManager* m_Mono = nullptr;
    };
}

TEST_F(AnimatorScriptTest, EveryCallResolvesByName)
{
    const char* const kStateInfoCall =
        "LudexEngine.Animator::GetAnimatorStateInfo(System.Int32,LudexEngine.StateInfoIndex,"
        "LudexEngine.AnimatorStateInfo&)";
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
        "LudexEngine.Animator::Update(System.Single)"};
    for (const char* name : calls)
        EXPECT_NE(nullptr, ostrel_aot_resolve_icall(name)) << name;
    EXPECT_EQ(0, LudexEngine::Animator::StringToHash(nullptr));
    EXPECT_EQ(0, LudexEngine::Animator::StringToHash(Text("")));
    EXPECT_EQ(Hash("Open"), LudexEngine::Animator::StringToHash(Text("Open")));
}

TEST_F(AnimatorScriptTest, AScriptOpensAndHidesAPanelByParameterName)
{
    AnimatorController& controller = MakeController(PanelSource());
    Panel panel = MakePanel("Panel", &controller);
    LudexEngine::Animator* animator = Managed(*panel.animator);
    ASSERT_NE(nullptr, animator);
    EXPECT_TRUE(animator->get_hasBoundPlayables());
    Frame();

    animator->SetTrigger(Text("Open"));
    Frame();
    Frame();
    EXPECT_EQ(Hash("Base Layer.Slide"), animator->GetCurrentAnimatorStateInfo(0).get_fullPathHash());
    EXPECT_NEAR(10.0f, X(panel), 1e-3f);
    EXPECT_FALSE(animator->IsInTransition(0));

    // Reset before a frame: the trigger never fires.
    animator->Play(Text("Rest"), 0, 0.0f);
    Frame();
    animator->SetTrigger(Text("Open"));
    animator->ResetTrigger(Text("Open"));
    Frame();
    EXPECT_EQ(Hash("Base Layer.Rest"), animator->GetCurrentAnimatorStateInfo(0).get_fullPathHash());

    animator->SetTrigger(Hash("Open"));
    Frame();
    animator->SetBool(Text("Shown"), true);
    EXPECT_TRUE(animator->GetBool(Hash("Shown")));
    Frame();
    Frame();
    EXPECT_NEAR(-50.0f, X(panel), 1e-3f);

    animator->SetFloat(Hash("Speed"), 1.5f);
    animator->SetInteger(Hash("Count"), 4);
    EXPECT_EQ(1.5f, animator->GetFloat(Hash("Speed")));
    EXPECT_EQ(4, animator->GetInteger(Hash("Count")));
    ostrel::Array<LudexEngine::AnimatorControllerParameter*>* parameters = animator->get_parameters();
    ASSERT_NE(nullptr, parameters);
    ASSERT_EQ(4u, parameters->Length());
    EXPECT_EQ(Hash("Open"), (*parameters)[0]->get_nameHash());
    EXPECT_EQ(int32_t(kinetra::kTriggerType), (*parameters)[0]->get_type());
    EXPECT_TRUE((*parameters)[1]->EqualsImpl((*parameters)[1]));
    EXPECT_FALSE((*parameters)[1]->EqualsImpl((*parameters)[2]));

    // Rebind writes the defaults back and starts the controller again.
    animator->Rebind();
    EXPECT_NEAR(7.0f, X(panel), 1e-4f);
    animator->Update(0.0f);
    EXPECT_NEAR(0.0f, X(panel), 1e-4f);
}

TEST_F(AnimatorScriptTest, ADestroyedAnimatorRaisesNullReference)
{
    Panel panel = MakePanel("Panel", nullptr);
    LudexEngine::Animator* animator = Managed(*panel.animator);
    ASSERT_NE(nullptr, animator);
    EXPECT_FALSE(animator->get_hasBoundPlayables());
    LudexEngine::AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_EQ(0, info.get_fullPathHash()) << "no controller: the record stays zero";
    DestroyObjectHighLevel(panel.animator);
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
    const auto type = [](const char* name) { return FindAnimationScriptClass(name); };
    struct Case
    {
        const Playable* playable;
        const char* expected;
    };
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
        ASSERT_NE(nullptr, type(c.expected)) << c.expected;
        EXPECT_EQ(type(c.expected), c.playable->GetScriptClass()) << c.expected;
        EXPECT_TRUE(c.playable->IsOfType(type(c.expected))) << c.expected;
        EXPECT_FALSE(c.playable->IsOfType(type("AnimationPlayableOutput"))) << c.expected;
        EXPECT_FALSE(c.playable->IsOfType(nullptr)) << c.expected;
    }
    const PlayableOutput* output = graph->CreateOutput<AnimationPlayableOutput>();
    EXPECT_EQ(type("AnimationPlayableOutput"), output->GetScriptClass());
    EXPECT_TRUE(output->IsOfType(type("AnimationPlayableOutput")));
    EXPECT_FALSE(output->IsOfType(type("AnimationClipPlayable")));
    PlayableGraph::Destroy(graph->GetHandle());
    GetDirectorManager().ProcessCommands();
}

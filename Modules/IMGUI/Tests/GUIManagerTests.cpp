// GUI events reaching the OnGUI methods of script behaviours: the layout pass, then the event, on
// the displays each behaviour targets; an exception in one OnGUI is logged and the others still run;
// a used queued event stops there and leaves the queue, a mouse move (or an event of a display past
// the eight) is never sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"
#include "Managed/LudexEngine.InputLegacyModule/SendMouseEvents.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/Tests/IMGUITestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"
#include "Testing/LogCapture.h"

namespace GUIManagerScripts
{
    // Records "<id>:<event type>" for every OnGUI call.
    struct GUIRecorder : LudexEngine::MonoBehaviour
    {
        // Static, so the calls of all recorders, derived classes included, land in one list in the
        // order they ran. The list outlives a test, which is why SetUp empties it and tests empty
        // it again between steps.
        static inline std::vector<std::string> s_Calls;
        // GUI.color as each OnGUI call found it.
        static inline std::vector<LudexEngine::Color> s_ColorsAtEntry;
        int32_t id;
        // Throws after the call has been recorded, so a failing OnGUI still shows up in s_Calls.
        bool raise;
        bool useMouseDown;
        bool tint;
        // Asks for two keyboard-focusable control IDs in every pass.
        bool controls;
        // Uses every event, then throws: 1 the exception that leaves the pass on purpose, 2 another one.
        int32_t useThenThrow;
        // Filled in call order by every recorder with controls set, two IDs per pass, so a test
        // can tell by position which behaviour and which pass an ID came from.
        static inline std::vector<int32_t> s_ControlIDs;

        void OnGUI()
        {
            // Both requests use the same hint, so the two IDs differ only because the second
            // request in a pass counts as another control.
            if (controls)
                for (int i = 0; i < 2; ++i)
                    s_ControlIDs.push_back(GetGUIState().GetControlID(11, 1, Rectf(), false));
            LudexEngine::Event* current = LudexEngine::Event::get_current();
            // Read before Use() below can change it: a press that this call uses is still recorded
            // as 0. The other numbers the tests expect are 1 for mouse up, 7 for repaint and 8 for
            // layout.
            const LudexEngine::EventType type = current->get_type();
            s_Calls.push_back(std::to_string(id) + ":" + std::to_string(int32_t(type)));
            // Taken before the tint is applied, so the entry shows what the pass started with and
            // not what this call sets.
            s_ColorsAtEntry.push_back(LudexEngine::GUI::get_color());
            if (tint)
                LudexEngine::GUI::set_color(LudexEngine::Color::get_red());
            if (raise)
                ostrel::ThrowNew("System", "InvalidOperationException", "the recorder failed");
            // The type check lets the layout pass go by unused; without it the layout ahead of the
            // press would be used as well.
            if (useMouseDown && type == LudexEngine::EventType::MouseDown)
                current->Use();
            if (useThenThrow != 0)
            {
                // Used before either exception is thrown, so the event is already marked when the
                // pass is left, and the two cases differ only in the kind of exception.
                current->Use();
                // The throw leaves the method, so the InvalidOperationException below is reached
                // with the value 2 and not with 1.
                if (useThenThrow == 1)
                    ostrel::Throw(ostrel::New<LudexEngine::IMGUIModule::ExitGUIException>());
                ostrel::ThrowNew("System", "InvalidOperationException", "the recorder failed");
            }
        }
    };

    // A recorder whose OnGUI targets display 1 only (mask 2).
    struct SecondDisplayRecorder : GUIRecorder
    {
        // Only forwards, but gives the class an OnGUI of its own for the display attribute in the
        // registration below to be attached to.
        void OnGUI() { GUIRecorder::OnGUI(); }
    };

    // A virtual OnGUI marked for display 1, and overrides of it with and without a mark of their own.
    struct VirtualTargetRecorder : GUIRecorder
    {
        OSTREL_DISPATCH(OnGUI) void OnGUIImpl() { GUIRecorder::OnGUI(); }
    };
    struct InheritingTargetRecorder : VirtualTargetRecorder
    {
        // Registered below without an attribute, so the displays it runs on have to come from the
        // OnGUI it overrides.
        void OnGUIImpl() { GUIRecorder::OnGUI(); }
    };
    struct RetargetingRecorder : VirtualTargetRecorder
    {
        void OnGUIImpl() { GUIRecorder::OnGUI(); }
    };
}

OSTREL_NAMESPACE(GUIManagerScripts, "GUIManagerTests.dll")

// clang-format off
OSTREL_CLASS(GUIManagerScripts::GUIRecorder, LudexEngine::MonoBehaviour)
{
    // Lists the per-instance fields; the static result lists are plain C++ data and stay out of
    // the registration.
    OSTREL_FIELDS(id, raise, useMouseDown, tint, controls, useThenThrow)
    OSTREL_METHODS(OnGUI)
}
OSTREL_CLASS(GUIManagerScripts::SecondDisplayRecorder, GUIManagerScripts::GUIRecorder)
{
    // Bit n of the mask stands for display n: 2 is 1 << 1, so this OnGUI runs on display 1.
    OSTREL_METHOD(OnGUI)
    OSTREL_ATTRIBUTE_INIT(LudexEngine::IMGUIModule::GUITargetAttribute, attribute->displayMask = 2)
}
OSTREL_CLASS(GUIManagerScripts::VirtualTargetRecorder, GUIManagerScripts::GUIRecorder)
{
    OSTREL_VIRTUAL(OnGUI)
    OSTREL_ATTRIBUTE_INIT(LudexEngine::IMGUIModule::GUITargetAttribute, attribute->displayMask = 2)
}
OSTREL_CLASS(GUIManagerScripts::InheritingTargetRecorder, GUIManagerScripts::VirtualTargetRecorder)
{
    OSTREL_OVERRIDE(OnGUI)
}
OSTREL_CLASS(GUIManagerScripts::RetargetingRecorder, GUIManagerScripts::VirtualTargetRecorder)
{
    // The override carries its own mask: 4 is 1 << 2, display 2, in place of the display 1 named
    // by the base class.
    OSTREL_OVERRIDE(OnGUI)
    OSTREL_ATTRIBUTE_INIT(LudexEngine::IMGUIModule::GUITargetAttribute, attribute->displayMask = 4)
}
// clang-format on

namespace
{
    using GUIManagerScripts::GUIRecorder;
    using Calls = std::vector<std::string>;

    // Brings up scripting with the test assembly for each test and keeps track of the objects
    // AddRecorder makes. The recorders' static lists and the event queue are shared by all tests,
    // so they are cleared here and not by the tests' own ends.
    class GUIManagerTest : public IMGUITests::ManagedGUITest
    {
    protected:
        void SetUp() override
        {
            // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a
            // GUI manager.
            ASSERT_NE(nullptr, GetGUIManagerPtr());
            // The list has to name GUIManagerTests.dll, because AddRecorder looks its classes up
            // in that assembly by name.
            m_Mono = IMGUITests::MakeScriptingManager({"LudexEngine.dll", "LudexEngine.CoreModule.dll",
                "LudexEngine.IMGUIModule.dll", "LudexEngine.InputLegacyModule.dll", "GUIManagerTests.dll"});
            GUIRecorder::s_Calls.clear();
            GUIRecorder::s_ColorsAtEntry.clear();
            GUIRecorder::s_ControlIDs.clear();
            GetGUIEventManager().Clear();
        }
        void TearDown() override
        {
            // Newest first, so a script goes before the game object made just ahead of it. Looking
            // each ID up in memory skips an object that is already gone.
            for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
                if (Object* object = Object::FindInstanceIDInMemory(*it, false))
                    DestroyObjectHighLevel(object);
            GetGUIEventManager().Clear();
            // Comes after the loop, because the behaviours destroyed there hold instances of
            // managed classes.
            Object::DestroyObject(m_Mono);
        }

        // Makes a game object with one scripted behaviour and returns the managed instance, whose
        // fields a test sets directly. The order of the calls is the order of registration, which
        // the expected call lists depend on.
        GUIRecorder* AddRecorder(int32_t id, const char* className = "GUIRecorder")
        {
            GameObject& go = CreateGameObject("GUI", "Transform", nullptr, nullptr);
            m_Objects.push_back(go.GetInstanceID());
            MonoScript* script = CreateMonoScriptForClass(
                Scripting::FindClassInAssembly("GUIManagerTests.dll", "GUIManagerScripts", className));
            m_Objects.push_back(script->GetInstanceID());
            auto* behaviour = static_cast<MonoBehaviour*>(AddComponent(go, TypeOf<MonoBehaviour>()));
            // The managed instance is fetched only after this, since the script decides which
            // class it belongs to.
            behaviour->SetScript(script);
            // A behaviour missing from the GUI list would get no events, and a test that expects
            // no calls would then pass for the wrong reason.
            EXPECT_TRUE(behaviour->IsInGUIList());
            // GetInstance does not give the recorder type, so the cast holds only while className
            // names GUIRecorder or a class derived from it.
            auto* recorder = reinterpret_cast<GUIRecorder*>(behaviour->GetInstance());
            recorder->id = id;
            // Kept for the test that calls DoGUI on the behaviour itself and so needs the native
            // side rather than the managed instance.
            m_LastBehaviour = behaviour;
            return recorder;
        }

        static InputEvent Queued(int64_t type, int32_t display)
        {
            InputEvent event(display);
            event.type = type;
            event.mousePosition = Vector2f(10.0f, 20.0f);
            return event;
        }

        // Instance IDs rather than pointers, so TearDown can ask whether an object still exists
        // before destroying it.
        std::vector<int32_t> m_Objects;
        MonoBehaviour* m_LastBehaviour = nullptr;
    };
}

TEST_F(GUIManagerTest, RepaintLaysOutThenDrawsEveryBehaviourOfTheDisplayAndSurvivesAFailingOne)
{
    AddRecorder(1);
    AddRecorder(2)->raise = true;
    AddRecorder(3);
    // Starts after the recorders are made, so messages logged while creating them are not counted.
    LogCapture log;

    GUIManager::RepaintDisplay(0);
    // Layout in registration order, then the repaint from the back of the sorted list: with equal
    // depths the first behaviour is drawn last, on top.
    EXPECT_EQ((Calls{"1:8", "2:8", "3:8", "3:7", "2:7", "1:7"}), GUIRecorder::s_Calls);
    // Each pass also reports the default skin missing: these tests load no built-in resources.
    size_t failures = 0;
    // Skips the missing-skin messages, so that what remains must come from the recorder that
    // throws.
    for (const auto& entry : log.Entries())
        if (entry.message.find("Failed to find default skin") == std::string::npos)
        {
            EXPECT_NE(std::string::npos, entry.message.find("the recorder failed")) << entry.message;
            ++failures;
        }
    // Recorder 2 throws in the layout pass and again in the repaint: 1 + 1 = 2.
    EXPECT_EQ(2u, failures) << "the failing OnGUI is logged once per event";
    EXPECT_EQ(0, GetGUIState().m_OnGUIDepth) << "the failed pass was ended";

    // Behaviours without a display attribute run on display 0 only.
    GUIRecorder::s_Calls.clear();
    GUIManager::RepaintDisplay(1);
    EXPECT_TRUE(GUIRecorder::s_Calls.empty());
}

TEST_F(GUIManagerTest, AUsedQueuedEventStopsAtItsUserAndLeavesTheQueue)
{
    AddRecorder(1)->useMouseDown = true;
    AddRecorder(2);
    GUIEventManager& queue = GetGUIEventManager();
    queue.QueueEvent(Queued(InputEvent::kMouseMove, 0));
    queue.QueueEvent(Queued(InputEvent::kMouseDown, 0));
    // Sent to a display that the plain recorders do not target, so it has no one to use it and
    // must still be queued afterwards.
    queue.QueueEvent(Queued(InputEvent::kKeyDown, 1));
    queue.QueueEvent(Queued(InputEvent::kMouseDown, 9));

    GUIManager::SendQueuedEvents();
    // The move is never sent; the mouse-down is laid out for both, then used by the first.
    EXPECT_EQ((Calls{"1:8", "2:8", "1:0"}), GUIRecorder::s_Calls);
    // Four events went in and the used mouse-down came out, leaving 3. The check is fatal because
    // the lines below index into the queue.
    ASSERT_EQ(3, queue.GetEventCount());
    EXPECT_EQ(InputEvent::kMouseMove, queue.GetEventAt(0).type);
    EXPECT_EQ(InputEvent::kKeyDown, queue.GetEventAt(1).type) << "nobody targets display 1";
    EXPECT_EQ(9, queue.GetEventAt(2).displayIndex) << "a display past the eight is left alone";

    // Unused, the mouse-down reaches both and stays queued.
    queue.Clear();
    queue.QueueEvent(Queued(InputEvent::kMouseUp, 0));
    GUIRecorder::s_Calls.clear();
    GUIManager::SendQueuedEvents();
    // Unlike a repaint, the event runs through the behaviours in the same order as the layout, 1
    // before 2.
    EXPECT_EQ((Calls{"1:8", "2:8", "1:1", "2:1"}), GUIRecorder::s_Calls);
    EXPECT_EQ(1, queue.GetEventCount());
}

TEST_F(GUIManagerTest, APassLeftOnPurposeReportsTheEventItUsedAndAFailedOneDoesNot)
{
    struct Case
    {
        bool exitOnPurpose;
        bool reportsUsed;
        size_t logged;
    };
    // Each round adds another recorder, and the one from the round before stays alive; it does not
    // interfere because DoGUI is called on m_LastBehaviour alone.
    for (const Case& c : {Case{true, true, 0}, Case{false, false, 1}})
    {
        GUIRecorder* recorder = AddRecorder(1);
        recorder->useThenThrow = c.exitOnPurpose ? 1 : 2;
        GUIState& state = *GUIState::GetForDisplay(0);
        // Set anew in each round, since the round before left the same event object marked as
        // used.
        state.m_CurrentEvent->type = InputEvent::kMouseDown;
        LogCapture log;
        EXPECT_EQ(c.reportsUsed, m_LastBehaviour->DoGUI(0, 0, 0)) << c.exitOnPurpose;
        // The event is marked as used in both cases, so only the return value tells a pass left on
        // purpose from a failed one.
        EXPECT_EQ(kGUIEventUsed, state.m_CurrentEvent->type) << c.exitOnPurpose;
        size_t failures = 0;
        for (const auto& entry : log.Entries())
            if (entry.message.find("Failed to find default skin") == std::string::npos)
                ++failures;
        // The exit exception logs nothing, while the other one is logged once for the single DoGUI
        // call.
        EXPECT_EQ(c.logged, failures) << c.exitOnPurpose;
        EXPECT_EQ(0, state.m_OnGUIDepth) << "the pass was ended";
    }
}

TEST_F(GUIManagerTest, AMouseEventTheGUIUsesIsKeptFromTheSceneObjects)
{
    using LudexEngine::InputLegacyModule::SendMouseEvents;
    AddRecorder(1)->useMouseDown = true;
    GUIEventManager& queue = GetGUIEventManager();
    // A repaint clears what an earlier event left; an unused press tells nobody.
    GUIManager::RepaintDisplay(0);
    SendMouseEvents::mouseUsed = false;
    // The recorder uses mouse-downs only, so this release goes through the whole GUI without being
    // used.
    queue.QueueEvent(Queued(InputEvent::kMouseUp, 0));
    GUIManager::SendQueuedEvents();
    EXPECT_FALSE(GetGUIManagerPtr()->GetMouseUsed());
    EXPECT_FALSE(SendMouseEvents::mouseUsed);

    queue.Clear();
    queue.QueueEvent(Queued(InputEvent::kMouseDown, 0));
    GUIManager::SendQueuedEvents();
    EXPECT_TRUE(GetGUIManagerPtr()->GetMouseUsed());
    EXPECT_TRUE(SendMouseEvents::mouseUsed);
    // The flag is static and would stay set for whatever test runs next.
    SendMouseEvents::mouseUsed = false;
}

TEST_F(GUIManagerTest, AnOnGUIMarkedForASecondDisplayRunsThereOnly)
{
    AddRecorder(1);
    AddRecorder(2, "SecondDisplayRecorder");
    GUIManager::RepaintDisplay(0);
    EXPECT_EQ((Calls{"1:8", "1:7"}), GUIRecorder::s_Calls);
    GUIRecorder::s_Calls.clear();
    GUIManager::RepaintDisplay(1);
    EXPECT_EQ((Calls{"2:8", "2:7"}), GUIRecorder::s_Calls);

    GUIRecorder::s_Calls.clear();
    GetGUIEventManager().QueueEvent(Queued(InputEvent::kMouseDown, 0));
    GetGUIEventManager().QueueEvent(Queued(InputEvent::kMouseDown, 1));
    GUIManager::SendQueuedEvents();
    // Each queued event gets a layout of its own on its own display, so the lists for display 0
    // and display 1 do not mix.
    EXPECT_EQ((Calls{"1:8", "1:0", "2:8", "2:0"}), GUIRecorder::s_Calls);
}

TEST_F(GUIManagerTest, AnOverrideKeepsTheDisplaysOfTheOnGUIItOverridesUnlessItNamesItsOwn)
{
    AddRecorder(1, "InheritingTargetRecorder");
    AddRecorder(2, "RetargetingRecorder");
    AddRecorder(3);
    // Indexed by display. Recorder 3 has no mark and runs on display 0, recorder 1 inherits mask 2
    // and runs on display 1, and recorder 2 names mask 4 and runs on display 2.
    const std::vector<Calls> expected = {{"3:8", "3:7"}, {"1:8", "1:7"}, {"2:8", "2:7"}};
    for (int32_t display = 0; display < 3; ++display)
    {
        GUIRecorder::s_Calls.clear();
        GUIManager::RepaintDisplay(display);
        EXPECT_EQ(expected[size_t(display)], GUIRecorder::s_Calls) << "display " << display;
    }
}

TEST_F(GUIManagerTest, EveryPassStartsWhiteAndLabelsNeedAPass)
{
    AddRecorder(1)->tint = true;
    GUIManager::RepaintDisplay(0);
    GUIManager::RepaintDisplay(0);
    // Two repaints with a layout and a draw each give 4 entries. The first was recorded before any
    // tint, so the other three are the ones that show the reset.
    ASSERT_EQ(4u, GUIRecorder::s_ColorsAtEntry.size());
    for (const LudexEngine::Color& color : GUIRecorder::s_ColorsAtEntry)
        EXPECT_TRUE(color.r == 1.0f && color.g == 1.0f && color.b == 1.0f && color.a == 1.0f)
            << "a pass starts white whatever the one before set";
    // Red has a green part of 0 and white has 1, so this one channel tells whether the tint is
    // still there.
    EXPECT_EQ(0.0f, GetGUIState().m_Color.g) << "the tint stays in the display's state after the pass";

    // Outside OnGUI there is no pass to draw in.
    auto* style = ostrel::New<LudexEngine::GUIStyle>();
    // Stays empty if Label throws nothing, and the comparison at the end then fails.
    std::string raised;
    try
    {
        LudexEngine::GUI::Label(LudexEngine::Rect{0.0f, 0.0f, 10.0f, 10.0f}, ostrel::NewString("x"), style);
    }
    catch (const ostrel::ManagedException& exception)
    {
        raised = static_cast<System::Exception*>(exception.Get())->klass->name;
    }
    EXPECT_EQ("ArgumentException", raised);
}

TEST_F(GUIManagerTest, TabMovesKeyboardFocusAcrossBehavioursAndAnUnusedPressClearsIt)
{
    AddRecorder(1)->controls = true;
    AddRecorder(2)->controls = true;
    GUIEventManager& queue = GetGUIEventManager();
    // Sends one key press and returns the keyboard control that has the focus afterwards. An
    // unused key stays queued, so the queue is cleared before returning; otherwise the next call
    // would send the old key again.
    auto press = [&](int16_t character, int32_t modifiers) {
        InputEvent key = Queued(InputEvent::kKeyDown, 0);
        key.character = character;
        key.modifiers = modifiers;
        queue.QueueEvent(key);
        GUIRecorder::s_ControlIDs.clear();
        GUIManager::SendQueuedEvents();
        queue.Clear();
        return GUIState::GetForDisplay(0)->m_KeyboardControl;
    };
    // Layout, then the key, for both: the IDs of the key's pass are the last four.
    int32_t focus = press(9, 0);
    // Two behaviours, two passes each and two controls per pass make 8 IDs.
    ASSERT_EQ(8u, GUIRecorder::s_ControlIDs.size());
    // Positions 0 and 1 belong to the first behaviour, 2 and 3 to the second. The later presses
    // are compared with these IDs too, which relies on IDs staying the same from one pass to the
    // next.
    const std::vector<int32_t> ids(GUIRecorder::s_ControlIDs.end() - 4, GUIRecorder::s_ControlIDs.end());
    EXPECT_EQ(ids[0], focus) << "from nothing, Tab goes to the first focusable control";
    EXPECT_EQ(ids[1], press(9, 0));
    EXPECT_EQ(ids[2], press(9, 0)) << "on to the next behaviour's first";
    // The focus was on ids[2], so going back crosses from the second behaviour to the last control
    // of the first.
    EXPECT_EQ(ids[1], press(25, 1)) << "Shift-Tab goes back";
    EXPECT_EQ(ids[1], press('x', 0)) << "another key moves nothing";

    queue.QueueEvent(Queued(InputEvent::kMouseDown, 0));
    GUIManager::SendQueuedEvents();
    EXPECT_EQ(0, GUIState::GetForDisplay(0)->m_KeyboardControl) << "a press nobody used clears the focus";
}

TEST_F(GUIManagerTest, WhileTheDomainReloadsNoCallbackRuns)
{
    AddRecorder(1);
    GetSharedGUIState().m_Suspended = 1;
    GUIManager::RepaintDisplay(0);
    EXPECT_TRUE(GUIRecorder::s_Calls.empty());
    // The suspension is shared state, so setting it back also keeps it from reaching later tests;
    // the check above is not fatal, so this line runs even if that check fails.
    GetSharedGUIState().m_Suspended = 0;
    GUIManager::RepaintDisplay(0);
    EXPECT_EQ((Calls{"1:8", "1:7"}), GUIRecorder::s_Calls);
}

// GUI windows driven through the GUI manager: a click brings the window under it to the front and
// focuses it, a click outside clears the focus, a window drags itself by MoveWindow, an undeclared
// window disappears with its focus, and the window queries answer for unknown IDs.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Modules/IMGUI/Tests/IMGUITestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"
#include "Testing/LogCapture.h"

namespace GUIWindowsScripts
{
    using namespace LudexEngine::IMGUIModule;

    // Declares the windows of s_Declared in every layout pass; each window takes a press inside,
    // then moves itself by the drags until the release.
    struct WindowOwner : LudexEngine::MonoBehaviour
    {
        // Window IDs that OnGUI declares in a layout pass. Taking an ID out makes its window go
        // undeclared from the next layout on.
        static inline std::vector<int32_t> s_Declared;
        // One pair of window ID and event type per window function call, in call order, so back()
        // is the latest call.
        static inline std::vector<std::pair<int32_t, int64_t>> s_Seen;
        static inline ostrel::Ref<LudexEngine::IMGUIModule::GUIStyle> s_Style;
        // Event types OnGUI was called with. Each call is recorded, including those that return
        // early.
        static inline std::vector<int64_t> s_BehaviourSaw;
        static inline bool s_WithoutStyle = false;
        // The colour and enabled flag the GUI state held when a window function last ran.
        static inline ColorRGBAf s_ColorSeen = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
        // Starts at -1 so that it matches neither 0 nor 1. SetUp does not reset it or the colour,
        // so a test first checks that s_Seen is not empty.
        static inline int32_t s_EnabledSeen = -1;
        // A window that uses no event.
        static constexpr int32_t kPassiveWindow = 9;

        // Fills in a window that is already in the list, as a script's window call would on each
        // layout. The strong handles are released before new ones are acquired, because the same
        // window comes through here on every layout pass.
        void Declare(GUIWindow* window)
        {
            window->used = true;
            // Red and disabled differ from the white and enabled state a window function should
            // start with, so a leak of the declared values would show.
            window->color = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
            window->enabled = 0;
            if (s_Style.Get() == nullptr)
                s_Style = ostrel::New<LudexEngine::IMGUIModule::GUIStyle>();
            // Released before the flag is checked, so with s_WithoutStyle the window ends up with
            // no style even if an earlier pass gave it one.
            window->style.Release();
            if (!s_WithoutStyle)
                window->style.AcquireStrong(reinterpret_cast<ScriptingObjectPtr>(s_Style.Get()));
            window->delegate.Release();
            window->delegate.AcquireStrong(reinterpret_cast<ScriptingObjectPtr>(
                ostrel::NewDelegate<GUI::WindowFunction, &WindowOwner::Contents>(this)));
        }

        // The window function. It takes the hot control on a press, moves the window while it
        // holds that control and gives it back on the release. The control ID is 100 plus the
        // window ID, so window 2 uses 102 and no window uses 0, which means no control.
        void Contents(int32_t id)
        {
            InputEvent& event = *GetGUIState().m_CurrentEvent;
            // Recorded before any Use() below, which changes the event's type, so s_Seen holds the
            // type the window was given.
            s_Seen.emplace_back(id, event.type);
            s_ColorSeen = GetGUIState().m_Color;
            s_EnabledSeen = GetGUIState().m_Enabled;
            // Leaves without Use(), so the event is still unused when the window function ends.
            if (id == kPassiveWindow)
                return;
            Event* current = Event::get_current();
            switch (event.type)
            {
                case InputEvent::kMouseDown:
                    GUIUtility::set_hotControl(100 + id);
                    current->Use();
                    break;
                case InputEvent::kMouseDrag:
                    // A drag counts only for the window that took the press. For the others the
                    // event stays unused.
                    if (GUIUtility::get_hotControl() == 100 + id)
                    {
                        // The rectangle is read afresh for each drag, so the deltas add up: x goes
                        // from 50 by 20 to 70, then by 10 to 80.
                        const Rectf rect = GUIWindows::GetWindowRect(id);
                        GUIWindows::MoveWindow(id,
                            Rectf(rect.x + event.delta.x, rect.y + event.delta.y, rect.width, rect.height));
                        current->Use();
                    }
                    break;
                case InputEvent::kMouseUp:
                    if (GUIUtility::get_hotControl() == 100 + id)
                    {
                        GUIUtility::set_hotControl(0);
                        current->Use();
                    }
                    break;
                default: break;
            }
        }

        // Runs once per event pass. It notes the event type first, then declares windows in the
        // layout pass only.
        void OnGUI()
        {
            GUIWindowState* list = GetGUIState().m_Windows;
            s_BehaviourSaw.push_back(GetGUIState().m_CurrentEvent->type);
            if (list == nullptr || GetGUIState().m_CurrentEvent->type != kGUIEventLayout)
                return;
            // Only windows already in the list are declared. An ID in s_Declared that has no
            // window is passed over.
            for (GUIWindow* window : list->windows)
                for (int32_t id : s_Declared)
                    if (window->id == id)
                        Declare(window);
            // The modal window is held apart from the list, so it is declared whatever s_Declared
            // contains.
            if (list->modalWindow != nullptr)
                Declare(list->modalWindow);
        }
    };
}

// The assembly name must match the one SetUp loads and searches for WindowOwner.
OSTREL_NAMESPACE(GUIWindowsScripts, "GUIWindowsTests.dll")

// clang-format off
OSTREL_CLASS(GUIWindowsScripts::WindowOwner, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELD(s_Style, Private)
    OSTREL_METHODS(OnGUI, Contents)
}
// clang-format on

namespace
{
    using GUIWindowsScripts::WindowOwner;

    class GUIWindowsTest : public IMGUITests::ManagedGUITest
    {
    protected:
        void SetUp() override
        {
            // Comes first, since the script class can be found only once its assembly is loaded.
            m_Mono = IMGUITests::MakeScriptingManager({"LudexEngine.dll", "LudexEngine.CoreModule.dll",
                "LudexEngine.IMGUIModule.dll", "GUIWindowsTests.dll"});
            GetGUIEventManager().Clear();
            WindowOwner::s_Declared = {1, 2};
            WindowOwner::s_Seen.clear();
            WindowOwner::s_BehaviourSaw.clear();
            WindowOwner::s_WithoutStyle = false;
            // The list belongs to the GUI manager and outlasts the test, which is why TearDown
            // empties it rather than deleting it.
            m_List = &GetGUIManagerPtr()->GetOrCreateWindows(0);
            // Window 1 covers 0 to 100 and window 2 covers 50 to 150 on both axes, so they overlap
            // from 50 to 100. Window 1 has depth 0 and starts in front.
            AddWindow(1, Rectf(0.0f, 0.0f, 100.0f, 100.0f), 0);
            AddWindow(2, Rectf(50.0f, 50.0f, 100.0f, 100.0f), 1);

            GameObject& go = CreateGameObject("GUI", "Transform", nullptr, nullptr);
            // Instance IDs are kept instead of pointers, so TearDown can look up whether an object
            // still exists before destroying it.
            m_Objects.push_back(go.GetInstanceID());
            MonoScript* script = CreateMonoScriptForClass(
                Scripting::FindClassInAssembly("GUIWindowsTests.dll", "GUIWindowsScripts", "WindowOwner"));
            m_Objects.push_back(script->GetInstanceID());
            auto* behaviour = static_cast<MonoBehaviour*>(AddComponent(go, TypeOf<MonoBehaviour>()));
            behaviour->SetScript(script);
        }
        // Destroys the scene objects in reverse order of creation, then the windows, and the
        // scripting manager last, because the windows hold handles to scripting objects.
        void TearDown() override
        {
            for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
                if (Object* object = Object::FindInstanceIDInMemory(*it, false))
                    DestroyObjectHighLevel(object);
            for (GUIWindow* window : m_List->windows)
                GUIWindows::DestroyWindow(window);
            // The pointers are dropped right after their windows are destroyed, so the manager's
            // list keeps none that dangle.
            m_List->windows.clear();
            GUIWindows::DestroyWindow(m_List->modalWindow);
            m_List->modalWindow = nullptr;
            m_List->focusedWindow = -1;
            GetGUIEventManager().Clear();
            Object::DestroyObject(m_Mono);
        }

        // Appends a window that the list then holds until TearDown or a layout pass removes it.
        // Callers add windows front to back, with depths that match that order.
        void AddWindow(int32_t id, const Rectf& rect, int32_t depth)
        {
            GUIWindow* window = LUDEX_NEW(GUIWindow, kMemEditorGui)();
            window->id = id;
            window->rect = rect;
            window->depth = depth;
            m_List->windows.push_back(window);
        }

        // Sends a single event through the manager and empties the queue, so each call stands
        // alone. A layout pass runs ahead of the event itself. The delta is taken as given and is
        // not worked out from the last position.
        static void Send(int64_t type, float x, float y, float dx = 0.0f, float dy = 0.0f)
        {
            InputEvent event(0);
            event.type = type;
            event.mousePosition = Vector2f(x, y);
            event.delta = Vector2f(dx, dy);
            GetGUIEventManager().QueueEvent(event);
            GUIManager::SendQueuedEvents();
            GetGUIEventManager().Clear();
        }

        // Window IDs in list order, front window first.
        std::vector<int32_t> Order() const
        {
            std::vector<int32_t> ids;
            for (GUIWindow* window : m_List->windows)
                ids.push_back(window->id);
            return ids;
        }

        GUIWindowState* m_List = nullptr;
        std::vector<int32_t> m_Objects;
    };
}

TEST_F(GUIWindowsTest, AClickBringsTheWindowUnderItToTheFrontAndFocusesIt)
{
    // Where the two overlap the front window takes the press.
    Send(InputEvent::kMouseDown, 75.0f, 75.0f);
    // The release frees hot control 101, so the next press is not held by window 1.
    Send(InputEvent::kMouseUp, 75.0f, 75.0f);
    EXPECT_EQ(1, m_List->focusedWindow);
    EXPECT_EQ((std::vector<int32_t>{1, 2}), Order());
    WindowOwner::s_Seen.clear();
    // This point lies in window 2 alone, which ends at 150, while window 1 ends at 100.
    Send(InputEvent::kMouseDown, 140.0f, 140.0f);
    EXPECT_EQ(2, m_List->focusedWindow);
    EXPECT_EQ((std::vector<int32_t>{2, 1}), Order());
    // Depths are renumbered with the new order: window 2 now has 0 and window 1 has 1.
    EXPECT_EQ(0, m_List->windows[0]->depth);
    EXPECT_EQ(1, m_List->windows[1]->depth);
    ASSERT_FALSE(WindowOwner::s_Seen.empty());
    EXPECT_EQ(std::make_pair(2, int64_t(InputEvent::kMouseDown)), WindowOwner::s_Seen.back());
    Send(InputEvent::kMouseUp, 140.0f, 140.0f);

    // A key goes to the focused window; a click outside every window clears the focus.
    WindowOwner::s_Seen.clear();
    // The position is window 1's corner, yet window 2 must get the key, because focus and not
    // position decides.
    Send(InputEvent::kKeyDown, 0.0f, 0.0f);
    EXPECT_EQ(std::make_pair(2, int64_t(InputEvent::kKeyDown)), WindowOwner::s_Seen.back());
    Send(InputEvent::kMouseDown, 300.0f, 300.0f);
    EXPECT_EQ(-1, m_List->focusedWindow);
}

TEST_F(GUIWindowsTest, TheBehaviourAtTheWindowsPointStillRunsWithThePressAWindowUsed)
{
    Send(InputEvent::kMouseDown, 140.0f, 140.0f);
    ASSERT_EQ(std::make_pair(2, int64_t(InputEvent::kMouseDown)), WindowOwner::s_Seen.back());
    // The layout pass comes first. The press then arrives as Used, since window 2's function ran
    // before the behaviour and used it.
    EXPECT_EQ((std::vector<int64_t>{kGUIEventLayout, kGUIEventUsed}), WindowOwner::s_BehaviourSaw);
    Send(InputEvent::kMouseUp, 140.0f, 140.0f);
}

TEST_F(GUIWindowsTest, AWindowDragsItselfWhileItHoldsTheMouse)
{
    Send(InputEvent::kMouseDown, 140.0f, 140.0f);
    // At x 160 the pointer is already past the window's right edge at 150, and the window must
    // still get the drag.
    Send(InputEvent::kMouseDrag, 160.0f, 150.0f, 20.0f, 10.0f);
    Send(InputEvent::kMouseDrag, 170.0f, 150.0f, 10.0f, 0.0f);
    Send(InputEvent::kMouseUp, 170.0f, 150.0f);
    // Window 2 is at index 0 because the press brought it to the front.
    const Rectf rect = m_List->windows[0]->rect;
    EXPECT_EQ(2, m_List->windows[0]->id);
    EXPECT_EQ(80.0f, rect.x);
    EXPECT_EQ(60.0f, rect.y);
    EXPECT_TRUE(m_List->windows[0]->moved);
    EXPECT_EQ(0, LudexEngine::GUIUtility::get_hotControl());
}

TEST_F(GUIWindowsTest, AWindowNotDeclaredInALayoutPassDisappearsWithItsFocus)
{
    Send(InputEvent::kMouseDown, 140.0f, 140.0f);
    Send(InputEvent::kMouseUp, 140.0f, 140.0f);
    ASSERT_EQ(2, m_List->focusedWindow);
    WindowOwner::s_Declared = {1};
    // The key matters only for the layout pass it brings, in which window 2 is no longer marked
    // used.
    Send(InputEvent::kKeyDown, 0.0f, 0.0f);
    EXPECT_EQ((std::vector<int32_t>{1}), Order());
    EXPECT_EQ(-1, m_List->focusedWindow);
}

TEST_F(GUIWindowsTest, AModalWindowTakesThePressAndAnUnusedOneIsIgnoredByTheBehaviours)
{
    // Handed to the list through modalWindow, so TearDown destroys it.
    GUIWindow* modal = LUDEX_NEW(GUIWindow, kMemEditorGui)();
    modal->id = WindowOwner::kPassiveWindow;
    modal->rect = Rectf(200.0f, 200.0f, 50.0f, 50.0f);
    m_List->modalWindow = modal;
    // The press is over windows 1 and 2 and outside the modal window, which spans 200 to 250, but
    // the modal window still takes it.
    Send(InputEvent::kMouseDown, 75.0f, 75.0f);
    EXPECT_EQ(WindowOwner::kPassiveWindow, m_List->focusedWindow);
    EXPECT_EQ(std::make_pair(WindowOwner::kPassiveWindow, int64_t(InputEvent::kMouseDown)), WindowOwner::s_Seen.back());
    for (const auto& seen : WindowOwner::s_Seen)
        EXPECT_FALSE(seen.first == 1 && seen.second == InputEvent::kMouseDown);
    // The passive window did not use the press, and the behaviour must still not see it as a
    // press.
    EXPECT_EQ(int64_t(kGUIEventIgnore), WindowOwner::s_BehaviourSaw.back());
}

TEST_F(GUIWindowsTest, AWindowWithoutAStyleIsLoggedInsteadOfCrashingTheLayout)
{
    WindowOwner::s_WithoutStyle = true;
    LogCapture log;
    // The layout pass before the key meets windows with no style. Both must remain in the list
    // afterwards.
    Send(InputEvent::kKeyDown, 0.0f, 0.0f);
    EXPECT_TRUE(log.Contains("NullReferenceException: Object reference not set to an instance of an object"));
    EXPECT_EQ((std::vector<int32_t>{1, 2}), Order());
}

TEST_F(GUIWindowsTest, AWindowFunctionStartsFromTheFreshCallbackColoursNotTheDeclaredOnes)
{
    // The declared red and disabled state are the state's while the background is drawn; beginning
    // the window's GUI callback then resets them like any other callback.
    Send(InputEvent::kKeyDown, 0.0f, 0.0f);
    ASSERT_FALSE(WindowOwner::s_Seen.empty());
    EXPECT_EQ(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), WindowOwner::s_ColorSeen);
    EXPECT_EQ(1, WindowOwner::s_EnabledSeen);
}

TEST_F(GUIWindowsTest, UnknownWindowsAnswerAnEmptyRectangleAndDoNotMove)
{
    GUIState& state = *GUIState::GetForDisplay(0);
    // No event is sent here, so the list is attached by hand for the window queries to find, and
    // detached again at the end.
    state.m_Windows = m_List;
    EXPECT_EQ(Rectf(0.0f, 0.0f, 0.0f, 0.0f), GUIWindows::GetWindowRect(99));
    GUIWindows::MoveWindow(99, Rectf(1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_EQ(Rectf(50.0f, 50.0f, 100.0f, 100.0f), GUIWindows::GetWindowRect(2));
    // Moving a window to the rectangle it already has must not set its moved flag.
    GUIWindows::MoveWindow(2, Rectf(50.0f, 50.0f, 100.0f, 100.0f));
    EXPECT_FALSE(m_List->windows[1]->moved);
    state.m_Windows = nullptr;
}

TEST(GUIWindowsNames, AControlNamedInsideAWindowIsFiledUnderThatWindow)
{
    GUIState state(0);
    GUIWindowState windows;
    GUIWindow window;
    window.id = 7;
    state.m_Windows = &windows;
    ObjectGUIState ids;
    state.BeginOnGUI(ids);
    state.m_CurrentEvent->type = InputEvent::kRepaint;
    // Names the next control and asks for its ID with the given window as the current one. Null
    // stands for a control outside all windows.
    const auto name = [&](const char* text, GUIWindow* current) {
        windows.currentWindow = current;
        state.m_NextControlName = LUDEX_NEW(core::string, kMemEditorGui)(text);
        return state.GetControlID(100, 2, Rectf(), false);
    };
    const int32_t inside = name("inside", &window);
    const int32_t outside = name("outside", nullptr);
    state.EndOnGUI();
    // Detached before the local window list goes out of scope.
    state.m_Windows = nullptr;
    // The entry pairs the control ID with the window ID, which is -1 outside a window.
    EXPECT_EQ(state.m_NamedControls["inside"], std::make_pair(inside, 7));
    EXPECT_EQ(state.m_NamedControls["outside"], std::make_pair(outside, -1));
}

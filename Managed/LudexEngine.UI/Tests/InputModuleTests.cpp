// The event system driving the standalone module: touches and the mouse become press, click, drag,
// hover and scroll events on the hit object or its nearest handling ancestor; the raycast order,
// the current system and module, the selection and navigation repeat on the unscaled clock.
#include <algorithm>
#include <map>

#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Managed/LudexEngine.UI/UiText.h"
#include "PlatformDependent/iPhonePlayer/ShellServices.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Transform/Transform.h"

using namespace UiEventTests;
using Strings = std::vector<std::string>;

namespace
{
    class InputModuleTest : public UiEventTest
    {
    protected:
        // Panel (handles everything) > Button (presses and clicks) > Label (nothing).
        void MakeButton()
        {
            m_Panel = NewObject("Panel");
            m_Button = NewObject("Button", m_Panel);
            m_Label = NewObject("Label", m_Button);
            AddTest<Recorder>(m_Panel, "Recorder");
            AddTest<ClickRecorder>(m_Button, "ClickRecorder");
            PlanHits({m_Label});
        }
        void TouchFrame(int32_t phase, float x = 50, float y = 50)
        {
            Input().touches = {MakeTouch(3, x, y, phase)};
            Frame();
            Input().touches.clear();
        }
        GameObject* m_Panel = nullptr;
        GameObject* m_Button = nullptr;
        GameObject* m_Label = nullptr;
    };
}

TEST_F(InputModuleTest, ATapPressesAndClicksTheNearestHandlersOfTheHitObject)
{
    MakeStandaloneRig();
    MakeButton();
    Frame();  // the supported module becomes current and processes from the next frame
    EXPECT_EQ(static_cast<InputModuleBase*>(m_Module), m_System->get_currentInputModule());
    TouchFrame(0);
    EXPECT_EQ((Strings{"Panel.Enter", "Button.Down", "Panel.InitDrag"}), Take());
    EXPECT_TRUE(m_System->IsPointerOverGameObject(3));
    TouchFrame(3);
    EXPECT_EQ((Strings{"Button.Up", "Button.Click", "Panel.Exit"}), Take());
    EXPECT_FALSE(m_System->IsPointerOverGameObject(3));

    // Pressed and released in one frame: down, up and click together.
    TouchFrame(3);
    EXPECT_EQ((Strings{"Panel.Enter", "Button.Down", "Panel.InitDrag", "Button.Up", "Button.Click", "Panel.Exit"}),
        Take());
    Input().touches = {MakeTouch(4, 50, 50, 4)};  // a touch cancelled on its first frame hits nothing
    Frame();
    EXPECT_TRUE(Take().empty());
}

TEST_F(InputModuleTest, APressThatBecomesADragCancelsTheClickAndDropsOnRelease)
{
    MakeStandaloneRig();
    MakeButton();
    Frame();
    TouchFrame(0);
    Take();
    TouchFrame(1, 55, 50);  // 5 pixels: below the threshold
    EXPECT_TRUE(Take().empty());
    TouchFrame(1, 60, 50);  // exactly 10 from the press
    EXPECT_EQ((Strings{"Panel.BeginDrag", "Button.Up", "Panel.Drag"}), Take());
    TouchFrame(3, 60, 50);
    EXPECT_EQ((Strings{"Panel.Drop", "Panel.EndDrag", "Panel.Exit"}), Take());
}

TEST_F(InputModuleTest, ClickCountsFollowTheUnscaledClock)
{
    MakeStandaloneRig();
    MakeButton();
    GameObject* other = NewObject("Other");
    AddTest<ClickRecorder>(other, "ClickRecorder");
    std::vector<int32_t> counts;
    g_OnEvent = [&counts](LudexEngine::MonoBehaviour*, const char* name, BaseEventData* data) {
        if (std::string(name) == "Click")
            counts.push_back(static_cast<PointerEventData*>(data)->clickCount);
    };
    Frame();
    // A touch record lives for one touch, so counting is for the mouse.
    Input().mousePresent = true;
    auto click = [this](float at, GameObject* on) {
        SetTime(at);
        PlanHits({on});
        Input().mouseDown[0] = Input().mouseUp[0] = true;
        Frame();
        Input().mouseDown[0] = Input().mouseUp[0] = false;
    };
    click(100.0f, m_Label);
    click(100.25f, m_Label);
    click(100.6f, m_Label);
    click(100.7f, other);
    click(100.8f, m_Label);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 1, 1, 1}), counts);
}

TEST_F(InputModuleTest, HoverSendsExitAndEnterOnlyWhereTheTargetChanged)
{
    MakeStandaloneRig();
    GameObject* parent = NewObject("Parent");
    GameObject* a = NewObject("A", parent);
    GameObject* b = NewObject("B", parent);
    for (GameObject* go : {parent, a, b})
        AddTest<Recorder>(go, "Recorder");
    Input().mousePresent = true;
    Frame();
    PlanHits({a});
    Frame();
    EXPECT_EQ((Strings{"A.Enter", "Parent.Enter"}), Take());
    PlanHits({b});
    Frame();
    EXPECT_EQ((Strings{"A.Exit", "B.Enter"}), Take());
    PlanHits({});
    Frame();
    EXPECT_EQ((Strings{"Parent.Exit", "B.Exit"}), Take());  // in the order entered
}

TEST_F(InputModuleTest, TheMouseIsIgnoredInFramesWithATouch)
{
    MakeStandaloneRig();
    MakeButton();
    Input().mousePresent = true;
    Frame();
    Take();
    Input().scroll = Vector2{0, 3};
    Input().touches = {MakeTouch(1, 500, 500, 2)};
    PlanHits({});
    Frame();
    EXPECT_TRUE(Take().empty());
    Input().touches.clear();
    PlanHits({m_Label});
    Frame();
    EXPECT_EQ((Strings{"Panel.Enter", "Panel.Scroll"}), Take());
}

TEST_F(InputModuleTest, HitsSortBySortingKeysBeforeDistanceAndKeepAppendOrderOtherwise)
{
    MakeStandaloneRig();
    GameObject* near = NewObject("Near");
    GameObject* far = NewObject("Far");
    GameObject* twin = NewObject("Twin");
    PlanHits({near, far, twin});
    (*m_Raycaster->planned->_items)[1].sortingOrder = 5;  // farther but in a higher order
    (*m_Raycaster->planned->_items)[2].distance = 1.0f;   // ties with Near on every key but the index
    auto* data = ostrel::New<PointerEventData>(m_System);
    auto* results = ostrel::New<List<RaycastResult>>();
    m_System->RaycastAll(data, results);
    ASSERT_EQ(3, results->get_Count());
    EXPECT_EQ(Managed(far), results->get_Item(0).gameObject.Get());
    EXPECT_EQ(Managed(near), results->get_Item(1).gameObject.Get());
    EXPECT_EQ(Managed(twin), results->get_Item(2).gameObject.Get());

    // A raycaster of higher priority comes first whatever its hits' keys.
    auto* front = AddTest<ListRaycaster>(NewObject("Front"), "ListRaycaster");
    front->sortPriority = 1;
    front->planned = ostrel::New<List<RaycastResult>>();
    RaycastResult hit{};
    hit.gameObject = Managed(twin);
    hit.distance = 50;
    front->planned->Add(hit);
    m_System->RaycastAll(data, results);
    ASSERT_EQ(4, results->get_Count());
    EXPECT_EQ(static_cast<RaycasterBase*>(front), results->get_Item(0).module.Get());
}

// The root raycaster is the last raycaster of the outermost object that carries any.
TEST_F(InputModuleTest, TheRootRaycasterIsTheLastOneOfTheOutermostObject)
{
    GameObject* outer = NewObject("Outer");
    GameObject* inner = NewObject("Inner", outer);
    auto* first = AddTest<ListRaycaster>(outer, "ListRaycaster");
    auto* last = AddTest<ListRaycaster>(outer, "ListRaycaster");
    auto* child = AddTest<ListRaycaster>(inner, "ListRaycaster");
    EXPECT_EQ(static_cast<RaycasterBase*>(last), child->get_rootRaycaster());
    EXPECT_EQ(static_cast<RaycasterBase*>(last), first->get_rootRaycaster());

    // Moved under another object with a raycaster, then to the root: the root is looked up again.
    GameObject* other = NewObject("Other");
    auto* otherRoot = AddTest<ListRaycaster>(other, "ListRaycaster");
    inner->QueryComponent<Transform>()->SetParent(other->QueryComponent<Transform>(), false);
    EXPECT_EQ(static_cast<RaycasterBase*>(otherRoot), child->get_rootRaycaster());
    inner->QueryComponent<Transform>()->SetParent(nullptr, false);
    EXPECT_EQ(static_cast<RaycasterBase*>(child), child->get_rootRaycaster());
}

TEST_F(InputModuleTest, OnlyTheFirstEnabledSystemWorksUntilItIsDisabled)
{
    MakeStandaloneRig();
    MakeButton();
    GameObject* second = NewObject("Second");
    auto* other = AddUi<EventSystem>(second, "EventSystem");
    auto* otherModule = AddUi<StandaloneInputModule>(second, "StandaloneInputModule");
    otherModule->set_inputOverride(m_Module->get_inputOverride());
    EXPECT_EQ(m_System, EventSystem::GetCurrent());
    EventSystem::SetCurrent(nullptr);  // not enabled: no change
    EXPECT_EQ(m_System, EventSystem::GetCurrent());
    Frame();
    other->Update();
    EXPECT_EQ(nullptr, other->get_currentInputModule());
    m_System->set_enabled(false);
    EXPECT_EQ(other, EventSystem::GetCurrent());
    EXPECT_EQ(nullptr, m_System->get_currentInputModule());
    other->Update();
    Input().touches = {MakeTouch(3, 50, 50, 0)};
    other->Update();
    EXPECT_EQ((Strings{"Panel.Enter", "Button.Down", "Panel.InitDrag"}), Take());
}

TEST_F(InputModuleTest, SelectionSendsDeselectAndSelectAndRefusesReentry)
{
    MakeStandaloneRig();
    GameObject* a = NewObject("A");
    GameObject* b = NewObject("B");
    GameObject* c = NewObject("C");
    for (GameObject* go : {a, b, c})
        AddTest<Recorder>(go, "Recorder");
    m_System->SetSelectedGameObject(Managed(a));
    m_System->SetSelectedGameObject(Managed(a));
    EXPECT_EQ((Strings{"A.Select"}), Take());
    // A deselect handler that selects elsewhere is refused with an error; the first request goes on.
    g_OnEvent = [this, c](LudexEngine::MonoBehaviour*, const char* name, BaseEventData*) {
        if (std::string(name) == "Deselect")
            m_System->SetSelectedGameObject(Managed(c));
    };
    m_System->SetSelectedGameObject(Managed(b));
    g_OnEvent = nullptr;
    EXPECT_EQ((Strings{"A.Deselect", "B.Select"}), Take());
    EXPECT_EQ(Managed(b), m_System->get_currentSelectedGameObject());
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_NE(std::string::npos, m_Log.Messages()[0].find('C')) << m_Log.Messages()[0];
    m_System->SetSelectedGameObject(nullptr);
    EXPECT_EQ((Strings{"B.Deselect"}), Take());
}

TEST_F(InputModuleTest, ADestroyedModuleOrSelectionCountsAsNone)
{
    MakeStandaloneRig();
    MakeButton();
    auto* root = static_cast<GameObject*>(m_Module->get_gameObject()->m_CachedPtr.value);
    auto* spare = AddUi<StandaloneInputModule>(root, "StandaloneInputModule");
    spare->set_inputOverride(m_Module->get_inputOverride());
    Frame();
    ASSERT_EQ(m_Module, m_System->get_currentInputModule());
    GameObject* gone = NewObject("Gone");
    m_System->SetSelectedGameObject(Managed(gone));
    m_System->set_firstSelectedGameObject(Managed(m_Panel));
    DestroyObjectHighLevel(gone);
    DestroyObjectHighLevel(static_cast<Object*>(m_Module->m_CachedPtr.value));
    Take();
    m_Log.Clear();

    // The spare module takes over, and finds nothing selected.
    Frame();
    EXPECT_EQ(spare, m_System->get_currentInputModule());
    EXPECT_EQ(Managed(m_Panel), m_System->get_currentSelectedGameObject());
    EXPECT_EQ((Strings{"Panel.Select"}), Take());
    TouchFrame(0);
    EXPECT_EQ((Strings{"Panel.UpdateSelected", "Panel.Enter", "Button.Down", "Panel.InitDrag"}), Take());

    // With every module gone nothing processes and no pointer is over anything.
    DestroyObjectHighLevel(static_cast<Object*>(spare->m_CachedPtr.value));
    Frame();
    EXPECT_FALSE(m_System->IsPointerOverGameObject(3));
    EXPECT_EQ(std::vector<std::string>{}, m_Log.Messages());
}

TEST_F(InputModuleTest, AHeldDirectionRepeatsAfterTheDelayThenAtTheActionRate)
{
    MakeStandaloneRig();
    GameObject* target = NewObject("Target");
    AddTest<MoveRecorder>(target, "MoveRecorder");
    Frame();
    m_System->SetSelectedGameObject(Managed(target));
    Input().horizontal = 1;
    std::vector<std::string> moves;
    g_OnEvent = [&moves](LudexEngine::MonoBehaviour*, const char* name, BaseEventData*) { moves.push_back(name); };
    std::vector<float> sentAt;
    for (float t : {200.0f, 200.3f, 200.51f, 200.55f, 200.62f, 200.7f, 200.73f})
    {
        SetTime(t);
        const size_t before = moves.size();
        Frame();
        if (moves.size() > before)
            sentAt.push_back(t);
    }
    EXPECT_EQ((std::vector<float>{200.0f, 200.51f, 200.62f, 200.73f}), sentAt);

    // Reversing waits only the action interval and starts counting again.
    Input().horizontal = -1;
    SetTime(200.84f);
    Frame();
    EXPECT_EQ(5u, moves.size());
    // Let go: the count restarts, so the next hold moves at once.
    Input().horizontal = 0;
    SetTime(200.95f);
    Frame();
    Input().horizontal = -1;
    SetTime(201.0f);
    Frame();
    EXPECT_EQ(6u, moves.size());
}

// The axis and button names are settings a script can change: navigation then reads the new names.
TEST_F(InputModuleTest, RenamedAxesAndButtonsDriveNavigation)
{
    MakeStandaloneRig();
    EXPECT_EQ("Horizontal", LudexEngine::EventSystems::UiText::Utf8(m_Module->get_horizontalAxis()));
    EXPECT_EQ("Cancel", LudexEngine::EventSystems::UiText::Utf8(m_Module->get_cancelButton()));
    m_Module->set_horizontalAxis(ostrel::NewString("Vertical"));
    m_Module->set_verticalAxis(ostrel::NewString("Unused"));
    Input().vertical = 1;
    const Vector2 move = m_Module->GetRawMoveVector();
    EXPECT_EQ(1.0f, move.x);
    EXPECT_EQ(0.0f, move.y);

    GameObject* target = NewObject("Target");
    AddTest<Recorder>(target, "Recorder");
    Frame();
    m_System->SetSelectedGameObject(Managed(target));
    Input().vertical = 0;
    m_Module->set_submitButton(ostrel::NewString("Cancel"));
    m_Module->set_cancelButton(ostrel::NewString("Submit"));
    EXPECT_EQ("Cancel", LudexEngine::EventSystems::UiText::Utf8(m_Module->get_submitButton()));
    Input().cancelDown = true;
    Take();
    Frame();
    Input().cancelDown = false;
    const Strings events = Take();
    EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "Target.Submit"));
    EXPECT_EQ(events.end(), std::find(events.begin(), events.end(), "Target.Cancel"));
}

TEST_F(InputModuleTest, TheTouchModuleReplaysTheMouseAsATouchAndEndsADragWhenFocusGoes)
{
    GameObject* root = NewObject("EventSystem");
    m_System = AddUi<EventSystem>(root, "EventSystem");
    auto* module = AddUi<TouchInputModule>(root, "TouchInputModule");
    module->set_inputOverride(AddTest<ScriptedInput>(root, "ScriptedInput"));
    m_Raycaster = AddTest<ListRaycaster>(root, "ListRaycaster");
    m_Raycaster->planned = ostrel::New<List<RaycastResult>>();
    MakeButton();
    Input().touchSupported = false;
    Frame();
    EXPECT_EQ(nullptr, m_System->get_currentInputModule());  // no touch screen and not forced
    module->set_forceModuleActive(true);
    Frame();
    EXPECT_TRUE(module->UseFakeInput());
    Input().mouse = Vector2{50, 50};
    Input().mouseDown[0] = Input().mouseHeld[0] = true;
    Frame();
    EXPECT_EQ((Strings{"Panel.Enter", "Button.Down", "Panel.InitDrag"}), Take());
    Input().mouseDown[0] = false;
    Input().mouse = Vector2{70, 50};
    Frame();
    EXPECT_EQ((Strings{"Panel.BeginDrag", "Button.Up", "Panel.Drag"}), Take());
    m_System->OnApplicationFocus(false);
    Frame();
    EXPECT_EQ((Strings{"Panel.EndDrag"}), Take());
}

// Both modules run one touch loop: the touch module taps with real touches, and an indirect touch is
// left out by either (in the standalone module it still keeps the mouse out of its frame).
TEST_F(InputModuleTest, TouchesTapThroughEitherModuleAndIndirectOnesAreLeftOut)
{
    for (const bool touchModule : {false, true})
    {
        SCOPED_TRACE(touchModule ? "touch module" : "standalone module");
        GameObject* root = NewObject("EventSystem");
        m_System = AddUi<EventSystem>(root, "EventSystem");
        PointerModuleBase* module = nullptr;
        if (touchModule)
            module = AddUi<TouchInputModule>(root, "TouchInputModule");
        else
            module = AddUi<StandaloneInputModule>(root, "StandaloneInputModule");
        module->set_inputOverride(AddTest<ScriptedInput>(root, "ScriptedInput"));
        m_Raycaster = AddTest<ListRaycaster>(root, "ListRaycaster");
        m_Raycaster->planned = ostrel::New<List<RaycastResult>>();
        MakeButton();
        Input().touchSupported = true;
        Input().mousePresent = true;
        Frame();
        ASSERT_EQ(static_cast<InputModuleBase*>(module), m_System->get_currentInputModule());
        Take();
        TouchFrame(0);
        EXPECT_EQ((Strings{"Panel.Enter", "Button.Down", "Panel.InitDrag"}), Take());
        TouchFrame(3);
        EXPECT_EQ((Strings{"Button.Up", "Button.Click", "Panel.Exit"}), Take());

        LudexEngine::Touch indirect = MakeTouch(5, 50, 50, 0);
        indirect.type = LudexEngine::TouchType::Indirect;
        Input().touches = {indirect};
        Input().mouseDown[0] = true;
        Frame();
        EXPECT_TRUE(Take().empty());
        EXPECT_FALSE(m_System->IsPointerOverGameObject(5));
        Input().touches.clear();
        Input().mouseDown[0] = false;
        DestroyObjectHighLevel(m_Panel);
        DestroyObjectHighLevel(root);
    }
}

// Without a game object the scripts' first member calls through it raise NullReferenceException
// rather than run on a null object; the rest of the method does not run.
TEST_F(InputModuleTest, MembersCalledThroughAMissingGameObjectRaiseNullReference)
{
    const struct
    {
        const char* namespaze;
        const char* name;
        const char* method;
        const char* frame;
    } cases[] = {
        {"LudexEngine.EventSystems", "StandaloneInputModule", "OnEnable", "EventSystems.InputModuleBase:OnEnable"},
        {"LudexEngine.UI", "Image", "OnRectTransformDimensionsChange", "UI.Image:OnRectTransformDimensionsChange"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MonoScript* script = CreateMonoScriptForClass(Scripting::FindClass("LudexEngine.UI.dll", c.namespaze, c.name));
        ASSERT_NE(nullptr, script);
        auto* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(behaviour->GetInstanceID());
        behaviour->SetScript(script);
        ASSERT_NE(nullptr, behaviour->GetInstance());
        m_Log.Clear();
        EXPECT_TRUE(behaviour->GetManagedReference().CallMethod(*behaviour, c.method));
        const std::vector<CapturedLogEntry> entries = m_Log.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ("NullReferenceException: Object reference not set to an instance of an object", entries[0].message);
        EXPECT_NE(std::string::npos, entries[0].stackTrace.find(c.frame)) << entries[0].stackTrace;
    }
}

namespace
{
    // The main display renders 100 x 50 in a system area of 100 x 80.
    class ShortRenderingShell : public ShellServices
    {
    public:
        void GetDisplayRenderingSize(void* display, int* width, int* height) override
        {
            if (display == nullptr)
            {
                *width = 100;
                *height = 50;
            }
        }
        void GetDisplaySystemSize(void* display, int* width, int* height) override
        {
            if (display == nullptr)
            {
                *width = 100;
                *height = 80;
            }
        }
    };
}

// The default input source reads the mouse on the main display: outside the rendered area of a display that
// renders shorter than the system area, the position moves up by the difference; inside, it is the mouse's.
TEST_F(InputModuleTest, TheInputSourceReadsTheMouseOnTheMainDisplay)
{
    ShortRenderingShell shell;
    ShellServices* savedShell = GetShellServices();
    SetShellServices(&shell);
    auto* input = static_cast<InputManager*>(
        Object::Produce(TypeOf<InputManager>(), TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    input->Reset();
    Object* savedInput = GetManagerFromContext(kInputManager);
    SetManagerInContext(kInputManager, input);
    auto* source = AddUi<InputSource>(NewObject("Input"), "InputSource");
    const struct
    {
        Vector2f mouse;
        Vector2 expected;
    } cases[] = {
        {Vector2f(10.0f, 60.0f), Vector2{10.0f, 90.0f}},
        {Vector2f(-1.0f, 20.0f), Vector2{-1.0f, 50.0f}},
        {Vector2f(10.0f, 20.0f), Vector2{10.0f, 20.0f}},
    };
    for (const auto& c : cases)
    {
        input->SetMousePosition(c.mouse);
        const Vector2 position = source->get_mousePosition();
        EXPECT_EQ(c.expected.x, position.x) << c.mouse.x << ", " << c.mouse.y;
        EXPECT_EQ(c.expected.y, position.y) << c.mouse.x << ", " << c.mouse.y;
    }
    SetManagerInContext(kInputManager, savedInput);
    Object::DestroyObject(input);
    SetShellServices(savedShell);
}

// The pointer layer offers the mouse state with and without a pointer id, both open to modules that derive
// from it and both answering the same records; its description has a heading, an empty line, then a line per
// pointer record.
TEST_F(InputModuleTest, TheMouseStateIsAskedWithOrWithoutAnIdAndEachPointerIsDescribed)
{
    std::vector<int32_t> parameterCounts;
    std::map<std::string, int32_t> recordOperations;
    void* iterator = nullptr;
    while (OstrelMethod* method = ostrel_api_class_next_method(ostrel::ClassOf<PointerModuleBase>(), &iterator))
    {
        const std::string name = ostrel_api_method_name(method);
        if (name == "GetMousePointerEventData")
        {
            EXPECT_NE(0u, ostrel_api_method_flags(method) & ostrel::MA_Virtual);
            parameterCounts.push_back(ostrel_api_method_param_count(method));
        }
        if (name == "GetPointerData" || name == "GetTouchPointerEventData")
            recordOperations[name] = ostrel_api_method_param_count(method);
    }
    EXPECT_EQ((std::vector<int32_t>{0, 1}), parameterCounts);
    EXPECT_EQ((std::map<std::string, int32_t>{{"GetPointerData", 3}, {"GetTouchPointerEventData", 3}}),
        recordOperations);

    MakeStandaloneRig();
    Input().mouse = Vector2{30.0f, 40.0f};
    MouseButtonStates* withId = m_Module->GetMousePointerEventData(5);
    PointerEventData* left = withId->GetButtonState(PointerButton::Left)->eventData->buttonData;
    ASSERT_NE(nullptr, left);
    EXPECT_EQ(-1, left->pointerId);
    EXPECT_EQ(30.0f, left->position.x);
    EXPECT_EQ(withId, m_Module->GetMousePointerEventData());

    std::vector<std::string> lines;
    std::string text = ostrel::ToUTF8(m_Module->ToString());
    for (size_t start = 0, end; start <= text.size(); start = end + 1)
    {
        end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
    }
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(std::string::npos, lines[0].find("StandaloneInputModule")) << text;
    EXPECT_EQ("", lines[1]) << text;
    EXPECT_NE(std::string::npos, lines[2].find("-1")) << text;
}

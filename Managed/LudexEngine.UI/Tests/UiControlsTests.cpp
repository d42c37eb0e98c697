// The interactive controls over the real engine: the list of enabled selectables, the visual state
// and its colour tint, navigation, buttons, toggles in groups, sliders and scrollbars.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"
#include "Managed/LudexEngine.UI/UiText.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Transform/RectTransform.h"

namespace UiEventTests
{
    // Records the events of the controls as "<name> <value>".
    struct ControlListener : System::Object
    {
        ostrel::Ref<System::String> name;

        void _ctor() {}
        void Clicked();
        void Switched(bool value);
        void Moved(float value);
    };

    std::vector<std::string>& ControlLog()
    {
        static std::vector<std::string> log;
        return log;
    }

    void ControlListener::Clicked()
    {
        ControlLog().push_back(LudexEngine::EventSystems::UiText::Utf8(name) + " clicked");
    }

    void ControlListener::Switched(bool value)
    {
        ControlLog().push_back(LudexEngine::EventSystems::UiText::Utf8(name) + (value ? " on" : " off"));
    }

    void ControlListener::Moved(float value)
    {
        char text[64];
        std::snprintf(text, sizeof(text), " %g", double(value));
        ControlLog().push_back(LudexEngine::EventSystems::UiText::Utf8(name) + text);
    }
}

OSTREL_CLASS(UiEventTests::ControlListener, System::Object)
{
    OSTREL_FIELD(name)
    OSTREL_CTOR()
    OSTREL_METHODS(Clicked, Switched, Moved)
}

using namespace UiEventTests;
using LudexEngine::Color;
using LudexEngine::UI::Button;
using LudexEngine::UI::ColorBlock;
using LudexEngine::UI::Navigation;
using LudexEngine::UI::Scrollbar;
using LudexEngine::UI::Selectable;
using LudexEngine::UI::Slider;
using LudexEngine::UI::SliderDirection;
using LudexEngine::UI::Toggle;
using LudexEngine::UI::ToggleGroup;
using State = LudexEngine::UI::Selectable::SelectionState;

namespace
{
    LudexEngine::Vector2 ControlV2(float x, float y)
    {
        return LudexEngine::Vector2{x, y};
    }
    LudexEngine::Vector3 ControlV3(float x, float y, float z)
    {
        return LudexEngine::Vector3{x, y, z};
    }

    class UiControlsTest : public UiEventTest
    {
    protected:
        void SetUp() override
        {
            UiEventTest::SetUp();
            if (IsSkipped())
                return;
            ControlLog().clear();
        }

        // An active object with a rect transform of the size at the position, under the parent.
        GameObject* ControlRect(const char* name, GameObject* parent, Vector2f size, Vector2f position = Vector2f(0, 0))
        {
            GameObject& go = CreateGameObject(name, "RectTransform", nullptr);
            m_Objects.push_back(go.GetInstanceID());
            if (parent != nullptr)
                go.QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
            auto* rect = go.QueryComponent<UI::RectTransform>();
            rect->SetSizeDelta(size);
            rect->SetAnchoredPosition(position);
            return &go;
        }
        template<typename T>
        T* AddControl(GameObject* go, const char* name)
        {
            return Add<T>(go, "LudexEngine.UI.dll", "LudexEngine.UI", name);
        }
        // A selectable of the class with an image as its target graphic, whose colours apply at once.
        template<typename T>
        T* ControlWithImage(const char* name, GameObject* parent, const char* cls, Vector2f size = Vector2f(100, 100),
            Vector2f position = Vector2f(0, 0))
        {
            GameObject* go = ControlRect(name, parent, size, position);
            AddComponent(*go, TypeOf<UI::CanvasRenderer>());
            AddControl<LudexEngine::UI::Image>(go, "Image");
            T* control = AddControl<T>(go, cls);
            ColorBlock colors = control->get_colors();
            colors.m_FadeDuration = 0.0f;
            colors.m_PressedColor = Color{0.5f, 0.25f, 0.0f, 1.0f};
            control->set_colors(colors);
            return control;
        }
        GameObject* MakeCanvas()
        {
            GameObject* go = ControlRect("Canvas", nullptr, Vector2f(800, 600));
            AddComponent(*go, TypeOf<UI::Canvas>());
            return go;
        }
        static ColorRGBAf RendererColor(Selectable* s)
        {
            const Color c = s->get_targetGraphic()->GetCanvasRenderer()->GetColor();
            return ColorRGBAf(c.r, c.g, c.b, c.a);
        }
        static GameObject* NativeOf(LudexEngine::Component* component)
        {
            return static_cast<GameObject*>(component->get_gameObject()->m_CachedPtr.value);
        }
        static LudexEngine::RectTransform* ManagedRectOf(GameObject* go)
        {
            return reinterpret_cast<LudexEngine::RectTransform*>(
                Scripting::GetManagedWrapper(go->QueryComponent<UI::RectTransform>()));
        }
        // Where the object's pivot lies on an overlay canvas's screen.
        static LudexEngine::Vector2 ScreenOf(GameObject* go)
        {
            const LudexEngine::Vector3 p = ManagedRectOf(go)->get_position();
            return ControlV2(p.x, p.y);
        }
        PointerEventData* Pointer(PointerButton button, Vector2 position = Vector2{0, 0})
        {
            auto* data = ostrel::New<PointerEventData>(m_System);
            data->button = button;
            data->position = position;
            data->pressPosition = position;
            data->pointerPressRaycast.screenPosition = position;
            return data;
        }
        AxisEventData* Move(MoveDirection direction)
        {
            auto* data = ostrel::New<AxisEventData>(m_System);
            data->moveDir = direction;
            return data;
        }
        ControlListener* Listener(const char* name)
        {
            auto* listener = ostrel::New<ControlListener>();
            listener->name = ostrel::NewString(name);
            return listener;
        }
        void Listen(Toggle* toggle, const char* name)
        {
            toggle->onValueChanged->AddListener(
                ostrel::NewDelegate<LudexEngine::Events::Generic::LudexEventCallback<bool>, &ControlListener::Switched>(
                    Listener(name)));
        }
        void Listen(LudexEngine::Events::Generic::LudexEvent<float>* event, const char* name)
        {
            event->AddListener(
                ostrel::NewDelegate<LudexEngine::Events::Generic::LudexEventCallback<float>, &ControlListener::Moved>(
                    Listener(name)));
        }
        static std::vector<Toggle*> Walk(LudexEngine::UI::ActiveToggleSequence* sequence)
        {
            std::vector<Toggle*> walked;
            System::Collections::IEnumerator* e = sequence->GetEnumerator();
            while (e->MoveNext())
                walked.push_back(reinterpret_cast<Toggle*>(e->get_Current()));
            return walked;
        }
        std::vector<std::string> TakeControlLog()
        {
            std::vector<std::string> log = ControlLog();
            ControlLog().clear();
            return log;
        }
    };
}

TEST_F(UiControlsTest, TheSelectableListDropsDisabledEntriesAtTheNextReadAndGrowsByDoubling)
{
    // Entries of earlier tests in this process leave at the first read.
    Selectable::get_allSelectablesArray();
    const int32_t before = Selectable::get_allSelectableCount();
    std::vector<Selectable*> made;
    for (const char* name : {"A", "B", "C"})
        made.push_back(AddControl<Selectable>(ControlRect(name, nullptr, Vector2f(10, 10)), "Selectable"));

    made[1]->set_enabled(false);
    EXPECT_EQ(before + 3, Selectable::get_allSelectableCount());
    EXPECT_EQ(before + 2, Selectable::get_allSelectablesArray()->Length());
    EXPECT_EQ(before + 2, Selectable::get_allSelectableCount());

    // Disabled and enabled again between two reads: listed once.
    made[0]->set_enabled(false);
    made[0]->set_enabled(true);
    auto* all = Selectable::get_allSelectablesArray();
    ASSERT_EQ(before + 2, all->Length());
    int32_t listed = 0;
    for (int64_t i = 0; i < all->Length(); ++i)
        listed += (*all)[i].Get() == made[0] ? 1 : 0;
    EXPECT_EQ(1, listed);

    auto* few = ostrel::Array<ostrel::Ref<Selectable>>::New(1);
    EXPECT_EQ(1, Selectable::AllSelectablesNoAlloc(few));
    // The array starts at 10 entries and doubles when full.
    const int64_t capacity = Selectable::s_Selectables->Length();
    EXPECT_EQ(0, capacity % 10);
    while (Selectable::get_allSelectableCount() < capacity)
        AddControl<Selectable>(ControlRect("More", nullptr, Vector2f(10, 10)), "Selectable");
    EXPECT_EQ(capacity, Selectable::s_Selectables->Length());
    AddControl<Selectable>(ControlRect("More", nullptr, Vector2f(10, 10)), "Selectable");
    EXPECT_EQ(capacity * 2, Selectable::s_Selectables->Length());
}

TEST_F(UiControlsTest, PointerAndSelectionFlagsPickTheStateAndItsTint)
{
    MakeStandaloneRig();
    GameObject* canvas = MakeCanvas();
    auto* s = ControlWithImage<Selectable>("Control", canvas, "Selectable");
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), RendererColor(s));

    // Mode None: a press does not select, but still shows the pressed look.
    Navigation none = s->get_navigation();
    none.m_Mode = Navigation::Mode::None;
    s->set_navigation(none);
    s->OnPointerDown(Pointer(PointerButton::Left));
    EXPECT_EQ(nullptr, m_System->get_currentSelectedGameObject());
    EXPECT_EQ(State::Pressed, s->get_currentSelectionState());
    EXPECT_EQ(ColorRGBAf(0.5f, 0.25f, 0.0f, 1.0f), RendererColor(s));
    s->OnPointerUp(Pointer(PointerButton::Left));

    // Pressed and selected shows pressed; after the release, selected wins over the pointer inside.
    s->set_navigation(Navigation::get_defaultNavigation());
    s->OnPointerEnter(Pointer(PointerButton::Left));
    EXPECT_EQ(State::Highlighted, s->get_currentSelectionState());
    EXPECT_TRUE(s->IsHighlighted());
    s->OnPointerDown(Pointer(PointerButton::Left));
    EXPECT_EQ(Managed(NativeOf(s)), m_System->get_currentSelectedGameObject());
    EXPECT_EQ(State::Pressed, s->get_currentSelectionState());
    EXPECT_TRUE(s->IsPressed());
    // Other buttons change nothing.
    s->OnPointerUp(Pointer(PointerButton::Right));
    EXPECT_EQ(State::Pressed, s->get_currentSelectionState());
    s->OnPointerUp(Pointer(PointerButton::Left));
    EXPECT_EQ(State::Selected, s->get_currentSelectionState());
    EXPECT_EQ(ColorRGBAf(245 / 255.0f, 245 / 255.0f, 245 / 255.0f, 1), RendererColor(s));

    // Turning off the selected control clears the selection and shows the disabled tint.
    s->set_interactable(false);
    EXPECT_EQ(nullptr, m_System->get_currentSelectedGameObject());
    EXPECT_EQ(State::Disabled, s->get_currentSelectionState());
    EXPECT_EQ(ColorRGBAf(200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 128 / 255.0f), RendererColor(s));
    // Input leaves a disabled control's look alone.
    s->OnPointerDown(Pointer(PointerButton::Left));
    EXPECT_EQ(ColorRGBAf(200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 128 / 255.0f), RendererColor(s));

    // The multiplier scales all four channels; disabling shows white at once.
    s->set_interactable(true);
    ColorBlock colors = s->get_colors();
    colors.m_ColorMultiplier = 2.0f;
    colors.m_PressedColor = Color{0.25f, 0.25f, 0.25f, 0.25f};
    s->set_colors(colors);
    EXPECT_EQ(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), RendererColor(s));
    // Without trigger names (a script cleared them) the tint still follows the state.
    s->OnPointerUp(Pointer(PointerButton::Left));
    s->set_animationTriggers(nullptr);
    EXPECT_EQ(State::Highlighted, s->get_currentSelectionState());
    s->OnPointerDown(Pointer(PointerButton::Left));
    EXPECT_EQ(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), RendererColor(s));
    s->set_enabled(false);
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), RendererColor(s));
    EXPECT_FALSE(s->get_isPointerDown());
}

TEST_F(UiControlsTest, CanvasGroupsAboveDisableInteractionUnlessAGroupBetweenIgnoresThem)
{
    GameObject* canvas = MakeCanvas();
    GameObject* outer = ControlRect("Outer", canvas, Vector2f(100, 100));
    GameObject* inner = ControlRect("Inner", outer, Vector2f(100, 100));
    auto* s = ControlWithImage<Selectable>("Control", inner, "Selectable");
    auto* outerGroup = static_cast<UI::CanvasGroup*>(AddComponent(*outer, TypeOf<UI::CanvasGroup>()));
    outerGroup->SetInteractable(false);
    s->OnCanvasGroupChanged();
    EXPECT_FALSE(s->IsInteractable());
    EXPECT_EQ(State::Disabled, s->get_currentSelectionState());

    auto* innerGroup = static_cast<UI::CanvasGroup*>(AddComponent(*inner, TypeOf<UI::CanvasGroup>()));
    innerGroup->SetIgnoreParentGroups(true);
    s->OnCanvasGroupChanged();
    EXPECT_TRUE(s->IsInteractable());
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), RendererColor(s));
}

// A destroyed target graphic counts as none: no transition reaches it and nothing is logged.
TEST_F(UiControlsTest, TransitionsSkipADestroyedTargetGraphic)
{
    GameObject* canvas = MakeCanvas();
    auto* s = ControlWithImage<Selectable>("Control", canvas, "Selectable");
    DestroyObjectHighLevel(static_cast<Object*>(s->get_targetGraphic()->m_CachedPtr.value));
    m_Log.Clear();
    s->OnPointerEnter(Pointer(PointerButton::Left));
    s->set_transition(Selectable::Transition::SpriteSwap);
    s->OnPointerExit(Pointer(PointerButton::Left));
    s->set_enabled(false);
    EXPECT_EQ(std::vector<std::string>{}, m_Log.Messages());
}

TEST_F(UiControlsTest, NavigationFindsTheNearestCandidateAlongTheDirection)
{
    MakeStandaloneRig();
    GameObject* canvas = MakeCanvas();
    auto* origin = ControlWithImage<Selectable>("Origin", canvas, "Selectable");
    auto* nearOffAxis = ControlWithImage<Selectable>("Diagonal", canvas, "Selectable", Vector2f(10, 10),
        Vector2f(100, 80));
    auto* farOnAxis = ControlWithImage<Selectable>("Ahead", canvas, "Selectable", Vector2f(10, 10), Vector2f(200, 0));
    auto* above = ControlWithImage<Selectable>("Above", canvas, "Selectable", Vector2f(10, 10), Vector2f(0, 300));
    ControlWithImage<Selectable>("Beside", canvas, "Selectable", Vector2f(10, 10), Vector2f(50, -300));

    // From the right edge (50, 0): 50 / (50² + 80²) loses to 150 / 150².
    EXPECT_EQ(ControlV3(50, 0, 0),
        Selectable::GetPointOnRectEdge(ostrel::As<LudexEngine::RectTransform>(origin->get_transform()),
            ControlV2(1, 0)));
    EXPECT_EQ(farOnAxis, origin->FindSelectableOnRight());
    EXPECT_EQ(above, origin->FindSelectableOnUp());
    // Nothing lies to the left; the candidate at x = 50 is perpendicular to a search from the edge.
    EXPECT_EQ(nullptr, origin->FindSelectableOnLeft());
    farOnAxis->set_interactable(false);
    EXPECT_EQ(nearOffAxis, origin->FindSelectableOnRight());

    // A horizontal mode finds no vertical neighbours; explicit mode returns what it names.
    Navigation horizontal = Navigation::get_defaultNavigation();
    horizontal.m_Mode = Navigation::Mode::Horizontal;
    origin->set_navigation(horizontal);
    EXPECT_EQ(nullptr, origin->FindSelectableOnUp());
    Navigation explicitNavigation = Navigation::get_defaultNavigation();
    explicitNavigation.m_Mode = Navigation::Mode::Explicit;
    explicitNavigation.m_SelectOnDown = nearOffAxis;
    origin->set_navigation(explicitNavigation);
    EXPECT_EQ(nearOffAxis, origin->FindSelectableOnDown());
    EXPECT_EQ(nullptr, origin->FindSelectableOnRight());

    // A move event selects the neighbour through the event system.
    origin->OnMove(Move(MoveDirection::Down));
    EXPECT_EQ(nearOffAxis->get_gameObject().Get(), m_System->get_currentSelectedGameObject());
    EXPECT_EQ(State::Selected, nearOffAxis->get_currentSelectionState());
}

namespace
{
    // A navigation case over the grid: from a button in a mode, one move, the button expected (null: none).
    struct GridMoveCase
    {
        const char* from;
        Navigation::Mode mode;
        MoveDirection direction;
        const char* expected;
    };

    Selectable* GridFind(Selectable* from, MoveDirection direction)
    {
        switch (direction)
        {
            case MoveDirection::Left: return from->FindSelectableOnLeft();
            case MoveDirection::Right: return from->FindSelectableOnRight();
            case MoveDirection::Up: return from->FindSelectableOnUp();
            case MoveDirection::Down: return from->FindSelectableOnDown();
            default: return nullptr;
        }
    }
}

// A grid of nine buttons 100 x 60, rows A (top) to C 100 apart, columns 1 to 3 150 apart, B2 at the centre.
// Each mode finds what its rules find: the automatic search picks the nearest button along the
// direction from the edge, a horizontal or vertical mode searches along its axis only, explicit mode
// returns what it names, and no navigation finds nothing.
TEST_F(UiControlsTest, NavigationModesFindTheirNeighboursOverAGridOfButtons)
{
    MakeStandaloneRig();
    GameObject* canvas = MakeCanvas();
    GameObject* grid = ControlRect("Grid", canvas, Vector2f(600, 400));
    std::map<std::string, Selectable*> buttons;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            const std::string name = std::string(1, char('A' + row)) + char('1' + column);
            buttons[name] = ControlWithImage<Button>(name.c_str(), grid, "Button", Vector2f(100, 60),
                Vector2f(float(column - 1) * 150.0f, float(1 - row) * 100.0f));
        }
    auto nameOf = [&](Selectable* s) -> std::string {
        for (const auto& [name, button] : buttons)
            if (button == s)
                return name;
        return s == nullptr ? "none" : "another";
    };
    using Mode = Navigation::Mode;
    using Dir = MoveDirection;
    const GridMoveCase cases[] = {
        {"B2", Mode::Automatic, Dir::Left, "B1"},
        {"B2", Mode::Automatic, Dir::Right, "B3"},
        {"B2", Mode::Automatic, Dir::Up, "A2"},
        {"B2", Mode::Automatic, Dir::Down, "C2"},
        {"A1", Mode::Automatic, Dir::Left, "none"},
        {"A1", Mode::Automatic, Dir::Up, "none"},
        {"A1", Mode::Automatic, Dir::Right, "A2"},
        {"A1", Mode::Automatic, Dir::Down, "B1"},
        // Off the axis the nearer button wins: from C3's top edge (150, -70) B2 scores 70 / (150² + 70²)
        // and loses to B3's 1 / 70; from A3's left edge A2 beats B2.
        {"C3", Mode::Automatic, Dir::Up, "B3"},
        {"A3", Mode::Automatic, Dir::Left, "A2"},
        {"B2", Mode::Horizontal, Dir::Left, "B1"},
        {"B2", Mode::Horizontal, Dir::Right, "B3"},
        {"B2", Mode::Horizontal, Dir::Up, "none"},
        {"B2", Mode::Horizontal, Dir::Down, "none"},
        {"B2", Mode::Vertical, Dir::Left, "none"},
        {"B2", Mode::Vertical, Dir::Right, "none"},
        {"B2", Mode::Vertical, Dir::Up, "A2"},
        {"B2", Mode::Vertical, Dir::Down, "C2"},
        {"B2", Mode::None, Dir::Left, "none"},
        {"B2", Mode::None, Dir::Right, "none"},
        {"B2", Mode::None, Dir::Up, "none"},
        {"B2", Mode::None, Dir::Down, "none"},
        // Explicit: up names C3 (wherever it lies), right names A1, left and down name nothing.
        {"B2", Mode::Explicit, Dir::Up, "C3"},
        {"B2", Mode::Explicit, Dir::Right, "A1"},
        {"B2", Mode::Explicit, Dir::Left, "none"},
        {"B2", Mode::Explicit, Dir::Down, "none"},
    };
    for (const GridMoveCase& c : cases)
    {
        Selectable* from = buttons.at(c.from);
        Navigation navigation = Navigation::get_defaultNavigation();
        navigation.m_Mode = c.mode;
        if (c.mode == Mode::Explicit)
        {
            navigation.m_SelectOnUp = buttons.at("C3");
            navigation.m_SelectOnRight = buttons.at("A1");
        }
        from->set_navigation(navigation);
        EXPECT_EQ(c.expected, nameOf(GridFind(from, c.direction)))
            << c.from << " mode " << int(c.mode) << " direction " << int(c.direction);
        from->set_navigation(Navigation::get_defaultNavigation());
    }

    // Candidates with no navigation, not interactable or disabled are passed over: up from B1 then
    // finds A2 (70 / (150² + 70²) beats A3's 70 / (300² + 70²)).
    Selectable* a1 = buttons.at("A1");
    Navigation none = Navigation::get_defaultNavigation();
    none.m_Mode = Mode::None;
    a1->set_navigation(none);
    EXPECT_EQ("A2", nameOf(buttons.at("B1")->FindSelectableOnUp()));
    a1->set_navigation(Navigation::get_defaultNavigation());
    a1->set_interactable(false);
    EXPECT_EQ("A2", nameOf(buttons.at("B1")->FindSelectableOnUp()));
    a1->set_interactable(true);
    a1->set_enabled(false);
    EXPECT_EQ("A2", nameOf(buttons.at("B1")->FindSelectableOnUp()));
    a1->set_enabled(true);
    EXPECT_EQ("A1", nameOf(buttons.at("B1")->FindSelectableOnUp()));

    // The directions turn with the object: with the grid turned a quarter to the left, right from B2
    // still finds B3, now above it on the screen.
    grid->QueryComponent<Transform>()->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), kPI * 0.5f));
    EXPECT_EQ("B3", nameOf(buttons.at("B2")->FindSelectableOnRight()));
    EXPECT_EQ("A2", nameOf(buttons.at("B2")->FindSelectableOnUp()));
    EXPECT_EQ("none", nameOf(buttons.at("A1")->FindSelectableOnLeft()));

    // Moves through the event system walk the grid: right, up, then left twice (the second finds nothing).
    m_System->SetSelectedGameObject(buttons.at("B2")->get_gameObject().Get());
    std::vector<std::string> walked;
    for (Dir direction : {Dir::Right, Dir::Up, Dir::Left, Dir::Left, Dir::Left})
    {
        m_System->get_currentSelectedGameObject()->GetComponent<Selectable>()->OnMove(Move(direction));
        walked.push_back(nameOf(m_System->get_currentSelectedGameObject()->GetComponent<Selectable>()));
    }
    EXPECT_EQ((std::vector<std::string>{"B3", "A3", "A2", "A1", "A1"}), walked);
}

namespace
{
    MonoBehaviour* ControlBehaviour(Selectable* s)
    {
        return static_cast<MonoBehaviour*>(s->m_CachedPtr.value);
    }

    // Reads the stored form into the selectable's behaviour; the instance it holds afterwards (the
    // stored script reference may rebind it to a new one).
    Selectable* ControlSafeRead(Selectable* s, const TypeTree& tree, const dynamic_array<uint8_t>& bytes)
    {
        MemoryCacheReader source(bytes);
        SafeBinaryRead read;
        read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemTempAlloc);
        read.InitRead(source);
        MonoBehaviour* behaviour = ControlBehaviour(s);
        behaviour->VirtualTransfer(read);
        return reinterpret_cast<Selectable*>(behaviour->GetInstance());
    }

    std::string ControlTrigger(System::String* text)
    {
        return text != nullptr ? LudexEngine::EventSystems::UiText::Utf8(text) : std::string("<null>");
    }
}

// Stored data of earlier versions names the fields by their former keys; data from before the selected
// state has no selected colour, sprite or trigger and gives the selected look the highlighted one.
TEST_F(UiControlsTest, AButtonReadFromFormerKeysTakesTheSelectedLookFromTheHighlightedOne)
{
    GameObject* canvas = MakeCanvas();
    auto* stored = ControlWithImage<Button>("Stored", canvas, "Button");
    ColorBlock colors = stored->get_colors();
    colors.m_NormalColor = Color{0.9f, 0.8f, 0.7f, 1.0f};
    colors.m_HighlightedColor = Color{0.1f, 0.2f, 0.3f, 1.0f};
    colors.m_PressedColor = Color{0.4f, 0.5f, 0.6f, 1.0f};
    colors.m_SelectedColor = Color{0.7f, 0.7f, 0.7f, 1.0f};
    colors.m_DisabledColor = Color{0.2f, 0.2f, 0.2f, 0.5f};
    colors.m_ColorMultiplier = 2.0f;
    colors.m_FadeDuration = 0.25f;
    stored->set_colors(colors);
    Navigation horizontal = Navigation::get_defaultNavigation();
    horizontal.m_Mode = Navigation::Mode::Horizontal;
    stored->set_navigation(horizontal);
    stored->set_transition(Selectable::Transition::Animation);
    stored->get_animationTriggers()->set_highlightedTrigger(ostrel::NewString("Glow"));
    stored->get_animationTriggers()->set_selectedTrigger(ostrel::NewString("Chosen"));
    stored->get_animationTriggers()->set_disabledTrigger(ostrel::NewString("Grey"));

    TypeTree generated(kMemTypeTree);
    GenerateTypeTree(ControlBehaviour(stored), 0, generated);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*ControlBehaviour(stored), bytes);

    // Under the current keys the own selected values are read, whatever former keys are stored too.
    Selectable* current = ControlSafeRead(ControlWithImage<Button>("Current", canvas, "Button"), generated, bytes);
    EXPECT_EQ(0.7f, current->get_colors().m_SelectedColor.r);
    EXPECT_EQ("Chosen", ControlTrigger(current->get_animationTriggers()->get_selectedTrigger()));

    TypeTree tree(kMemTypeTree);
    tree.privateData.CopyFrom(*generated.data);
    const char* const renames[][2] = {
        {"m_Navigation", "navigation"},
        {"m_Transition", "transition"},
        {"m_Colors.m_NormalColor", "normalColor"},
        {"m_Colors.m_PressedColor", "pressedColor"},
        {"m_Colors.m_SelectedColor", "m_Unused"},
        {"m_Colors.m_FadeDuration", "fadeDuration"},
        {"m_Colors", "colors"},
        {"m_SpriteState", "spriteState"},
        {"m_AnimationTriggers.m_SelectedTrigger", "m_Unused"},
        {"m_AnimationTriggers.m_DisabledTrigger", "disabledTrigger"},
        {"m_AnimationTriggers", "animationTriggers"},
        {"m_TargetGraphic", "m_HighlightGraphic"},
    };
    for (const auto& rename : renames)
    {
        TypeTreeIterator node = FindNodeByPath(tree.Root(), rename[0]);
        ASSERT_FALSE(node.IsNull()) << rename[0];
        node.SetName(rename[1]);
    }
    Selectable* old = ControlSafeRead(ControlWithImage<Button>("Old", canvas, "Button"), tree, bytes);
    const ColorBlock read = old->get_colors();
    EXPECT_EQ(0.9f, read.m_NormalColor.r);
    EXPECT_EQ(0.1f, read.m_HighlightedColor.r);
    EXPECT_EQ(0.4f, read.m_PressedColor.r);
    EXPECT_EQ(0.1f, read.m_SelectedColor.r) << "the selected colour from the highlighted one";
    EXPECT_EQ(0.5f, read.m_DisabledColor.a);
    EXPECT_EQ(2.0f, read.m_ColorMultiplier);
    EXPECT_EQ(0.25f, read.m_FadeDuration);
    EXPECT_EQ(Navigation::Mode::Horizontal, old->get_navigation().m_Mode);
    EXPECT_EQ(Selectable::Transition::Animation, old->get_transition());
    EXPECT_EQ("Glow", ControlTrigger(old->get_animationTriggers()->get_selectedTrigger()));
    EXPECT_EQ("Grey", ControlTrigger(old->get_animationTriggers()->get_disabledTrigger()));
    EXPECT_EQ(stored->get_targetGraphic(), old->get_targetGraphic());
}

TEST_F(UiControlsTest, AButtonClicksOnTheLeftButtonOnlyWhileInteractable)
{
    MakeStandaloneRig();
    GameObject* canvas = MakeCanvas();
    auto* button = ControlWithImage<Button>("Play", canvas, "Button");
    button->get_onClick()->AddListener(
        ostrel::NewDelegate<LudexEngine::Events::LudexEventCallback, &ControlListener::Clicked>(Listener("Play")));

    button->OnPointerClick(Pointer(PointerButton::Right));
    button->OnPointerClick(Pointer(PointerButton::Middle));
    EXPECT_TRUE(TakeControlLog().empty());
    button->OnPointerClick(Pointer(PointerButton::Left));
    EXPECT_EQ(std::vector<std::string>{"Play clicked"}, TakeControlLog());

    // A submit clicks; with no fade time the pressed look gives way to the current state at once.
    m_System->SetSelectedGameObject(button->get_gameObject());
    button->OnSubmit(ostrel::New<BaseEventData>(m_System));
    EXPECT_EQ(std::vector<std::string>{"Play clicked"}, TakeControlLog());
    EXPECT_EQ(ColorRGBAf(245 / 255.0f, 245 / 255.0f, 245 / 255.0f, 1), RendererColor(button));

    button->set_interactable(false);
    button->OnPointerClick(Pointer(PointerButton::Left));
    button->OnSubmit(ostrel::New<BaseEventData>(m_System));
    button->set_interactable(true);
    button->set_enabled(false);
    button->OnPointerClick(Pointer(PointerButton::Left));
    EXPECT_TRUE(TakeControlLog().empty());
}

TEST_F(UiControlsTest, ATapThroughTheEventSystemClicksTheButtonUnderIt)
{
    MakeStandaloneRig();
    GameObject* canvas = MakeCanvas();
    auto* button = ControlWithImage<Button>("Play", canvas, "Button");
    button->get_onClick()->AddListener(
        ostrel::NewDelegate<LudexEngine::Events::LudexEventCallback, &ControlListener::Clicked>(Listener("Play")));
    PlanHits({NativeOf(button)});
    Frame();
    Input().touches = {MakeTouch(0, 10, 10, 0)};
    Frame();
    EXPECT_EQ(State::Pressed, button->get_currentSelectionState());
    EXPECT_EQ(button->get_gameObject().Get(), m_System->get_currentSelectedGameObject());
    Input().touches = {MakeTouch(0, 10, 10, 3)};
    Frame();
    EXPECT_EQ(std::vector<std::string>{"Play clicked"}, TakeControlLog());
    EXPECT_EQ(State::Selected, button->get_currentSelectionState());

    // Not interactable: the tap reaches the button but clicks nothing.
    button->set_interactable(false);
    Input().touches = {MakeTouch(0, 10, 10, 0)};
    Frame();
    Input().touches = {MakeTouch(0, 10, 10, 3)};
    Frame();
    EXPECT_TRUE(TakeControlLog().empty());
    EXPECT_EQ(State::Disabled, button->get_currentSelectionState());
}

TEST_F(UiControlsTest, AToggleGroupKeepsOneToggleOn)
{
    GameObject* canvas = MakeCanvas();
    GameObject* groupObject = ControlRect("Group", canvas, Vector2f(10, 10));
    auto* group = AddControl<ToggleGroup>(groupObject, "ToggleGroup");
    auto* a = ControlWithImage<Toggle>("A", canvas, "Toggle");
    auto* b = ControlWithImage<Toggle>("B", canvas, "Toggle");
    auto* c = ControlWithImage<Toggle>("C", canvas, "Toggle");
    for (Toggle* t : {a, b, c})
        t->set_group(group);
    Listen(a, "A");
    Listen(b, "B");
    Listen(c, "C");

    a->set_isOn(true);
    EXPECT_EQ(std::vector<std::string>{"A on"}, TakeControlLog());
    a->set_isOn(true);
    EXPECT_TRUE(TakeControlLog().empty());
    // The last toggle on stays on, and still reports it.
    a->set_isOn(false);
    EXPECT_TRUE(a->get_isOn());
    EXPECT_EQ(std::vector<std::string>{"A on"}, TakeControlLog());
    // Switching B on switches A off first.
    b->OnPointerClick(Pointer(PointerButton::Left));
    EXPECT_EQ((std::vector<std::string>{"A off", "B on"}), TakeControlLog());
    c->SetIsOnWithoutNotify(true);
    EXPECT_TRUE(TakeControlLog().empty());
    EXPECT_FALSE(b->get_isOn());
    EXPECT_EQ(std::vector<Toggle*>{c}, Walk(group->ActiveToggles()));

    // The sequence tests each toggle as the walk reaches it: switches made after it was taken, and
    // during the walk, show.
    auto* sequence = group->ActiveToggles();
    a->set_isOn(true);
    EXPECT_EQ(std::vector<Toggle*>{a}, Walk(sequence));
    System::Collections::IEnumerator* walk = sequence->GetEnumerator();
    ASSERT_TRUE(walk->MoveNext());
    EXPECT_EQ(reinterpret_cast<System::Object*>(a), walk->get_Current());
    c->set_isOn(true);
    ASSERT_TRUE(walk->MoveNext());
    EXPECT_EQ(reinterpret_cast<System::Object*>(c), walk->get_Current());
    EXPECT_FALSE(walk->MoveNext());
    TakeControlLog();

    // A disabled member leaves the list; enabled again while on, it switches the others off.
    a->set_enabled(false);
    a->SetIsOnWithoutNotify(true);
    EXPECT_TRUE(c->get_isOn());
    a->set_enabled(true);
    EXPECT_FALSE(c->get_isOn());
    EXPECT_EQ(std::vector<std::string>{"C off"}, TakeControlLog());

    group->SetAllTogglesOff(true);
    EXPECT_FALSE(group->AnyTogglesOn());
    EXPECT_FALSE(group->get_allowSwitchOff());
    TakeControlLog();

    // A toggle of no group may not be announced as on.
    auto* stranger = ControlWithImage<Toggle>("Stranger", canvas, "Toggle");
    EXPECT_ANY_THROW(group->NotifyToggleOn(stranger, true));

    // Destroying the only toggle that is on turns the first remaining one on.
    b->set_isOn(true);
    TakeControlLog();
    DestroyObjectHighLevel(NativeOf(b));
    EXPECT_TRUE(a->get_isOn() || c->get_isOn());
    EXPECT_EQ(1u, Walk(group->ActiveToggles()).size());
}

TEST_F(UiControlsTest, ATogglesCheckMarkFadesWithItsState)
{
    GameObject* canvas = MakeCanvas();
    auto* toggle = ControlWithImage<Toggle>("Toggle", canvas, "Toggle");
    GameObject* mark = ControlRect("Mark", canvas, Vector2f(10, 10));
    AddComponent(*mark, TypeOf<UI::CanvasRenderer>());
    auto* image = AddControl<LudexEngine::UI::Image>(mark, "Image");
    toggle->graphic = image;
    toggle->toggleTransition = Toggle::ToggleTransition::None;
    toggle->set_isOn(true);
    EXPECT_EQ(1.0f, image->GetCanvasRenderer()->GetColor().a);
    toggle->set_isOn(false);
    EXPECT_EQ(0.0f, image->GetCanvasRenderer()->GetColor().a);
    // An animation showing the mark of a toggle that is off: it hides it again and reports "off".
    Listen(toggle, "Toggle");
    image->GetCanvasRenderer()->SetColor(Color{1, 1, 1, 1});
    toggle->OnDidApplyAnimationProperties();
    EXPECT_FALSE(toggle->get_isOn());
    EXPECT_EQ(0.0f, image->GetCanvasRenderer()->GetColor().a);
    EXPECT_EQ(std::vector<std::string>{"Toggle off"}, TakeControlLog());
    // Not interactable: clicks and submits change nothing.
    toggle->set_interactable(false);
    toggle->OnSubmit(ostrel::New<BaseEventData>(m_System));
    EXPECT_FALSE(toggle->get_isOn());
}

TEST_F(UiControlsTest, SliderValuesClampRoundAndDriveTheAnchors)
{
    MakeStandaloneRig();
    GameObject* canvas = MakeCanvas();
    auto* slider = ControlWithImage<Slider>("Slider", canvas, "Slider", Vector2f(200, 20));
    GameObject* fillArea = ControlRect("Fill Area", NativeOf(slider), Vector2f(0, 0));
    GameObject* fill = ControlRect("Fill", fillArea, Vector2f(0, 0));
    GameObject* handleArea = ControlRect("Handle Area", NativeOf(slider), Vector2f(0, 0));
    GameObject* handle = ControlRect("Handle", handleArea, Vector2f(20, 0));
    auto* fillRect = ManagedRectOf(fill);
    auto* handleRect = ManagedRectOf(handle);
    for (GameObject* area : {fillArea, handleArea})
    {
        ManagedRectOf(area)->set_anchorMin(ControlV2(0, 0));
        ManagedRectOf(area)->set_anchorMax(ControlV2(1, 1));
    }
    slider->set_fillRect(fillRect);
    slider->set_handleRect(handleRect);
    Listen(slider->get_onValueChanged(), "slider");

    // Whole numbers round halves to even; the event fires only on a change.
    slider->set_maxValue(10.0f);
    slider->set_wholeNumbers(true);
    slider->set_value(2.5f);
    EXPECT_EQ(2.0f, slider->get_value());
    slider->set_value(3.5f);
    EXPECT_EQ(4.0f, slider->get_value());
    slider->set_value(4.4f);
    EXPECT_EQ((std::vector<std::string>{"slider 2", "slider 4"}), TakeControlLog());
    // A range below the value clamps it, and says so.
    slider->set_maxValue(3.0f);
    EXPECT_EQ(3.0f, slider->get_value());
    EXPECT_EQ(std::vector<std::string>{"slider 3"}, TakeControlLog());
    slider->set_wholeNumbers(false);
    slider->set_maxValue(1.0f);
    TakeControlLog();

    slider->set_normalizedValue(0.25f);
    EXPECT_EQ(ControlV2(0, 0), fillRect->get_anchorMin());
    EXPECT_EQ(ControlV2(0.25f, 1), fillRect->get_anchorMax());
    EXPECT_EQ(ControlV2(0.25f, 0), handleRect->get_anchorMin());
    slider->SetDirection(SliderDirection::RightToLeft, false);
    EXPECT_EQ(ControlV2(0.75f, 0), fillRect->get_anchorMin());
    EXPECT_EQ(ControlV2(1, 1), fillRect->get_anchorMax());
    EXPECT_EQ(ControlV2(0.75f, 0), handleRect->get_anchorMin());
    EXPECT_EQ(ControlV2(0.75f, 1), handleRect->get_anchorMax());
    slider->SetDirection(SliderDirection::LeftToRight, false);

    // A filled image takes the fill amount and keeps the full anchors.
    AddComponent(*fill, TypeOf<UI::CanvasRenderer>());
    auto* fillImage = AddControl<LudexEngine::UI::Image>(fill, "Image");
    fillImage->SetImageType(LudexEngine::UI::ImageType::Filled);
    slider->set_fillRect(nullptr);
    slider->set_fillRect(fillRect);
    EXPECT_EQ(0.25f, fillImage->GetFillAmount());
    EXPECT_EQ(ControlV2(1, 1), fillRect->get_anchorMax());

    // Moves along the axis change the value in automatic mode; across it they navigate.
    auto* above = ControlWithImage<Selectable>("Above", canvas, "Selectable", Vector2f(10, 10), Vector2f(0, 200));
    TakeControlLog();
    slider->OnMove(Move(MoveDirection::Left));
    EXPECT_FLOAT_EQ(0.15f, slider->get_value());
    slider->OnMove(Move(MoveDirection::Up));
    EXPECT_EQ(above->get_gameObject().Get(), m_System->get_currentSelectedGameObject());
    slider->set_value(-4.0f);
    EXPECT_EQ(0.0f, slider->get_value());

    slider->set_minValue(5.0f);
    slider->set_maxValue(5.0f);
    EXPECT_EQ(0.0f, slider->get_normalizedValue());
}

TEST_F(UiControlsTest, AnAxisMoveTowardsADestroyedExplicitNeighbourStepsTheValue)
{
    MakeStandaloneRig();
    GameObject* canvas = MakeCanvas();
    auto* slider = ControlWithImage<Slider>("Slider", canvas, "Slider", Vector2f(200, 20));
    auto* scrollbar = ControlWithImage<Scrollbar>("Scrollbar", canvas, "Scrollbar", Vector2f(200, 20));
    const struct
    {
        Selectable* control;
        MoveDirection direction;
        float expected;
    } cases[] = {
        {slider, MoveDirection::Left, 0.4f},
        {slider, MoveDirection::Right, 0.6f},
        {scrollbar, MoveDirection::Left, 0.4f},
        {scrollbar, MoveDirection::Right, 0.6f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.direction));
        auto* neighbour = ControlWithImage<Selectable>("Neighbour", canvas, "Selectable");
        Navigation navigation = Navigation::get_defaultNavigation();
        navigation.m_Mode = Navigation::Mode::Explicit;
        navigation.m_SelectOnLeft = neighbour;
        navigation.m_SelectOnRight = neighbour;
        c.control->set_navigation(navigation);
        DestroyObjectHighLevel(NativeOf(neighbour));
        auto* s = ostrel::As<Slider>(c.control);
        auto* b = ostrel::As<Scrollbar>(c.control);
        s != nullptr ? s->set_value(0.5f) : b->set_value(0.5f);
        m_Log.Clear();
        s != nullptr ? s->OnMove(Move(c.direction)) : b->OnMove(Move(c.direction));
        EXPECT_FLOAT_EQ(c.expected, s != nullptr ? s->get_value() : b->get_value());
        EXPECT_EQ(std::vector<std::string>{}, m_Log.Messages());
    }
}

TEST_F(UiControlsTest, ASliderFollowsPressesOnTheTrackAndKeepsTheGrabOffsetOnTheHandle)
{
    MakeStandaloneRig();
    GameObject* canvas = MakeCanvas();
    auto* slider = ControlWithImage<Slider>("Slider", canvas, "Slider", Vector2f(200, 20));
    GameObject* handleArea = ControlRect("Handle Area", NativeOf(slider), Vector2f(0, 0));
    ManagedRectOf(handleArea)->set_anchorMin(ControlV2(0, 0));
    ManagedRectOf(handleArea)->set_anchorMax(ControlV2(1, 1));
    GameObject* handle = ControlRect("Handle", handleArea, Vector2f(20, 0));
    slider->set_handleRect(ManagedRectOf(handle));
    const LudexEngine::Vector2 centre = ScreenOf(NativeOf(slider));

    // The track spans x -100..100 about the slider's centre: a press at +50 jumps to 0.75.
    slider->OnPointerDown(Pointer(PointerButton::Left, centre + ControlV2(50, 0)));
    EXPECT_FLOAT_EQ(0.75f, slider->get_value());
    // A press on the handle 5 right of its pivot keeps the value; the drag keeps that grab offset.
    slider->OnPointerDown(Pointer(PointerButton::Left, centre + ControlV2(55, 0)));
    EXPECT_FLOAT_EQ(0.75f, slider->get_value());
    PointerEventData* drag = Pointer(PointerButton::Left, centre + ControlV2(55, 0));
    drag->position = centre + ControlV2(-45, 0);
    slider->OnDrag(drag);
    EXPECT_FLOAT_EQ(0.25f, slider->get_value());
    // Dragging past the end clamps.
    drag->position = centre + ControlV2(400, 0);
    slider->OnDrag(drag);
    EXPECT_EQ(1.0f, slider->get_value());
    // Right button presses do nothing.
    slider->OnPointerDown(Pointer(PointerButton::Right, centre));
    EXPECT_EQ(1.0f, slider->get_value());
}

TEST_F(UiControlsTest, ScrollbarsQuantiseTheirValueAndPlaceTheHandle)
{
    MakeStandaloneRig();
    GameObject* canvas = MakeCanvas();
    auto* bar = ControlWithImage<Scrollbar>("Bar", canvas, "Scrollbar", Vector2f(200, 20));
    GameObject* area = ControlRect("Sliding Area", NativeOf(bar), Vector2f(0, 0));
    ManagedRectOf(area)->set_anchorMin(ControlV2(0, 0));
    ManagedRectOf(area)->set_anchorMax(ControlV2(1, 1));
    GameObject* handle = ControlRect("Handle", area, Vector2f(0, 0));
    auto* handleRect = ManagedRectOf(handle);
    bar->set_handleRect(handleRect);
    Listen(bar->get_onValueChanged(), "bar");

    struct Placement
    {
        float value;
        SliderDirection direction;
        float min, max;
    };
    const Placement placements[] = {
        {0.5f, SliderDirection::LeftToRight, 0.4f, 0.6f},
        {0.5f, SliderDirection::RightToLeft, 0.4f, 0.6f},
        {0.0f, SliderDirection::LeftToRight, 0.0f, 0.2f},
        {0.0f, SliderDirection::RightToLeft, 0.8f, 1.0f},
        {0.0f, SliderDirection::TopToBottom, 0.8f, 1.0f},
    };
    for (const Placement& p : placements)
    {
        bar->SetDirection(p.direction, false);
        bar->SetValueWithoutNotify(p.value);
        bar->UpdateVisuals();
        const int axis = int32_t(p.direction) > 1 ? 1 : 0;
        EXPECT_FLOAT_EQ(p.min, handleRect->get_anchorMin().get_Item(axis)) << int(p.direction) << " " << p.value;
        EXPECT_FLOAT_EQ(p.max, handleRect->get_anchorMax().get_Item(axis)) << int(p.direction) << " " << p.value;
    }
    bar->SetDirection(SliderDirection::LeftToRight, false);
    TakeControlLog();

    // Five steps: 0.3 reads 0.25, 0.4 reads 0.5; setting the steps reports the quantised value.
    bar->SetValueWithoutNotify(0.3f);
    bar->set_numberOfSteps(5);
    EXPECT_EQ(std::vector<std::string>{"bar 0.25"}, TakeControlLog());
    bar->set_value(0.4f);
    EXPECT_EQ(0.5f, bar->get_value());
    // Three steps: a move right goes by half.
    bar->set_numberOfSteps(3);
    bar->SetValueWithoutNotify(0.0f);
    TakeControlLog();
    bar->OnMove(Move(MoveDirection::Right));
    EXPECT_EQ(0.5f, bar->get_value());
    bar->OnMove(Move(MoveDirection::Right));
    bar->OnMove(Move(MoveDirection::Right));
    EXPECT_EQ(1.0f, bar->get_value());
    bar->set_numberOfSteps(0);
    TakeControlLog();

    // The size is clamped; a value past the end is kept and reported, the handle drawn at the end.
    bar->set_size(1.5f);
    EXPECT_EQ(1.0f, bar->get_size());
    bar->set_size(0.2f);
    bar->set_value(1.2f);
    EXPECT_FLOAT_EQ(1.2f, bar->get_value());
    EXPECT_EQ(std::vector<std::string>{"bar 1.2"}, TakeControlLog());
    EXPECT_FLOAT_EQ(0.8f, handleRect->get_anchorMin().x);
    EXPECT_FLOAT_EQ(1.0f, handleRect->get_anchorMax().x);
}

TEST_F(UiControlsTest, AScrollbarDragKeepsTheGrabOffsetAndBeginningADragStopsPaging)
{
    MakeStandaloneRig();
    GameObject* canvas = MakeCanvas();
    auto* bar = ControlWithImage<Scrollbar>("Bar", canvas, "Scrollbar", Vector2f(200, 20));
    GameObject* area = ControlRect("Sliding Area", NativeOf(bar), Vector2f(0, 0));
    ManagedRectOf(area)->set_anchorMin(ControlV2(0, 0));
    ManagedRectOf(area)->set_anchorMax(ControlV2(1, 1));
    GameObject* handle = ControlRect("Handle", area, Vector2f(0, 0));
    bar->set_handleRect(ManagedRectOf(handle));
    const LudexEngine::Vector2 centre = ScreenOf(NativeOf(bar));

    // Value 0, size 0.2: the handle spans x -100..-60. Grab it 10 right of its centre and drag by 80.
    PointerEventData* drag = Pointer(PointerButton::Left, centre + ControlV2(-70, 0));
    bar->OnBeginDrag(drag);
    drag->position = centre + ControlV2(10, 0);
    bar->OnDrag(drag);
    EXPECT_FLOAT_EQ(0.5f, bar->get_value());
    drag->position = centre + ControlV2(500, 0);
    bar->OnDrag(drag);
    EXPECT_EQ(1.0f, bar->get_value());

    // A press on the track pages once at the press (the rest runs per frame); a drag stops it.
    bar->SetValueWithoutNotify(0.0f);
    PointerEventData* press = Pointer(PointerButton::Left, centre + ControlV2(90, 0));
    bar->OnPointerDown(press);
    EXPECT_FLOAT_EQ(0.2f, bar->get_value());
    EXPECT_TRUE(bar->isPointerDownAndNotDragging);
    bar->OnBeginDrag(press);
    EXPECT_FALSE(bar->isPointerDownAndNotDragging);
    bar->OnPointerUp(press);
}

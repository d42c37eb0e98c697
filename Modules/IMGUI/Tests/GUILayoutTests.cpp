// The managed GUI: the layout tree's measuring and placing (hand-computed tables), the word-wrapping
// entry and the scroll group, and GUILayout buttons driven through the GUI manager: the same control
// IDs in every pass, true exactly once per click, hot control while pressed, keyboard activation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/LudexEngine.CoreModule/Texture.h"
#include "Managed/LudexEngine.IMGUIModule/GUILayout.h"
#include "Modules/IMGUI/GUIClip.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/Public/GUIStyle.h"
#include "Modules/IMGUI/Tests/IMGUITestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"

namespace IM = LudexEngine::IMGUIModule;

namespace GUILayoutScripts
{
    using namespace LudexEngine::IMGUIModule;

    // Two fixed-size layout buttons in a row under a 10-pixel space; records what each pass saw.
    struct LayoutClicker : LudexEngine::MonoBehaviour
    {
        // One record for each run of OnGUI, so a single event leaves two: its Layout pass and the
        // event itself.
        struct Seen
        {
            int32_t type;
            int32_t firstID;
            LudexEngine::Rect first;
            bool clicked;
        };
        // Static, so the test can read the records without holding the behaviour; they outlive a
        // test and have to be cleared between runs.
        static inline std::vector<Seen> s_Seen;
        static inline ostrel::Ref<IM::GUIStyle> s_Style;
        bool focusFirst;

        void OnGUI()
        {
            if (s_Style.Get() == nullptr)
                s_Style = ostrel::New<IM::GUIStyle>();
            const int32_t type = int32_t(Event::get_current()->get_type());
            // The calls from here on must be the same, in the same order, in each pass: the Layout
            // pass collects the entries and the next pass hands out their rectangles by that
            // order.
            GUILayout::Space(10.0f);
            GUILayout::BeginHorizontal(nullptr);
            const LudexEngine::Rect first = GUILayoutUtility::GetRect(100.0f, 30.0f, s_Style, nullptr);
            // The ID is requested by hand and passed to DoButtonControl, which is what GUI::Button
            // would otherwise hide; the second button needs no record and uses the short form.
            const int32_t firstID = GUIUtility::GetControlID(GUI::kButtonControlHint, FocusType::Passive, first);
            // Done before the button control runs, so that a key press in this same pass already
            // finds the button focused.
            if (focusFirst)
                GUIUtility::set_keyboardControl(firstID);
            const bool clicked = GUI::DoButtonControl(firstID, false,
                first.Contains(Event::get_current()->get_mousePosition()), GUIContent::Temp(nullptr), s_Style, first);
            const LudexEngine::Rect second = GUILayoutUtility::GetRect(50.0f, 30.0f, s_Style, nullptr);
            GUI::Button(second, GUIContent::Temp(nullptr), s_Style);
            GUILayout::EndHorizontal();
            s_Seen.push_back(Seen{type, firstID, first, clicked});
        }
    };

    // Runs window 7 forced to 200 x 100 with one fixed 50 x 20 entry; records what the window saw.
    struct WindowCaller : LudexEngine::MonoBehaviour
    {
        // The entry is what the window's contents were given, while top is the rectangle of the
        // window's own topmost group, read after the call.
        struct Seen
        {
            int32_t type;
            int32_t windowID;
            LudexEngine::Rect entry, top;
            bool skinInside, skinRestored;
        };
        static inline std::vector<Seen> s_Seen;
        static inline ostrel::Ref<IM::GUISkin> s_Skin;
        static inline ostrel::Ref<IM::GUIStyle> s_Style;
        LudexEngine::Rect m_Entry;
        bool m_SkinInside;

        // A window function returns nothing, so what it sees is left in members for OnGUI to copy
        // into the record.
        void Contents(int32_t)
        {
            m_Entry = GUILayoutUtility::GetRect(50.0f, 20.0f, s_Style, nullptr);
            m_SkinInside = GUI::get_skin() == s_Skin.Get();
        }

        void OnGUI()
        {
            if (s_Style.Get() == nullptr)
            {
                s_Style = ostrel::New<IM::GUIStyle>();
                // A new style stretches in width by default, which would let the entry grow from
                // 50 towards the window's 200.
                s_Style->set_stretchWidth(false);
            }
            GUISkin* outer = GUI::get_skin();
            const int32_t type = int32_t(Event::get_current()->get_type());
            // The delegate runs before this call returns, so m_Entry and m_SkinInside belong to
            // the current pass when they are recorded below.
            GUI::CallWindowDelegate(ostrel::NewDelegate<GUI::WindowFunction, &WindowCaller::Contents>(this), 7, 0,
                s_Skin, 1, 200.0f, 100.0f, IM::GUIStyle::get_none());
            // The second argument chooses the window caches over those of behaviours; with false
            // the same number 7 would answer a different cache.
            LayoutCache* window = GUILayoutUtility::SelectLayoutCache(7, true);
            s_Seen.push_back(Seen{type, window->topLevel->windowID, m_Entry, window->topLevel->rect, m_SkinInside,
                GUI::get_skin() == outer});
        }
    };

    // A script's exception that only shares its name with the reflective-call wrapper.
    struct TargetInvocationException : System::Exception
    {
        // Chains to the base constructor without a message; the test fills in the inner exception
        // itself.
        void _ctor() { System::Exception::_ctor(nullptr); }
    };
}

// The assembly name has to match the one SetUp loads and the one AddScript searches, or the script
// classes are not found.
OSTREL_NAMESPACE(GUILayoutScripts, "GUILayoutTests.dll")

// clang-format off
OSTREL_CLASS(GUILayoutScripts::LayoutClicker, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(focusFirst)
    OSTREL_METHODS(OnGUI)
}

OSTREL_CLASS(GUILayoutScripts::WindowCaller, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELD(s_Skin, Private)
    OSTREL_FIELD(s_Style, Private)
    OSTREL_FIELD(m_Entry, Private)
    OSTREL_FIELD(m_SkinInside, Private)
    OSTREL_METHODS(OnGUI, Contents)
}

OSTREL_CLASS(GUILayoutScripts::TargetInvocationException, System::Exception)
{
    OSTREL_CTOR()
}
// clang-format on

namespace
{
    using GUILayoutScripts::LayoutClicker;
    using GUILayoutScripts::WindowCaller;
    using IM::EventType;
    using IM::GUILayout;
    using IM::GUILayoutEntry;
    using IM::GUILayoutGroup;
    using IM::GUILayoutOption;
    using IM::GUILayoutOptions;
    using IM::GUIScrollGroup;
    using IM::GUIWordWrapEntry;

    // Gives each test a scripting manager that knows the script classes above, an empty event
    // queue, and helpers to build layout trees or to drive behaviours with events.
    class GUILayoutTest : public IMGUITests::ManagedGUITest
    {
    protected:
        void SetUp() override
        {
            m_Mono = IMGUITests::MakeScriptingManager(
                {"LudexEngine.dll", "LudexEngine.CoreModule.dll", "LudexEngine.IMGUIModule.dll", "GUILayoutTests.dll"});
            GetGUIEventManager().Clear();
            LayoutClicker::s_Seen.clear();
        }
        void TearDown() override
        {
            // Newest first, so a script asset goes before the game object made ahead of it. The
            // objects are looked up by ID, which skips those already destroyed along with another
            // one.
            for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
                if (Object* object = Object::FindInstanceIDInMemory(*it, false))
                    DestroyObjectHighLevel(object);
            GetGUIEventManager().Clear();
            // Last, because the behaviours destroyed above still belong to classes this manager
            // loaded.
            Object::DestroyObject(m_Mono);
        }

        LayoutClicker* AddClicker() { return static_cast<LayoutClicker*>(AddScript("LayoutClicker")); }

        // Builds a game object with one behaviour of the named class and hands back its managed
        // instance. Both the game object and the script asset are noted for TearDown; the
        // behaviour goes with its game object.
        LudexEngine::MonoBehaviour* AddScript(const char* className)
        {
            GameObject& go = CreateGameObject("GUI", "Transform", nullptr, nullptr);
            m_Objects.push_back(go.GetInstanceID());
            MonoScript* script = CreateMonoScriptForClass(
                Scripting::FindClassInAssembly("GUILayoutTests.dll", "GUILayoutScripts", className));
            m_Objects.push_back(script->GetInstanceID());
            auto* behaviour = static_cast<MonoBehaviour*>(AddComponent(go, TypeOf<MonoBehaviour>()));
            // The script tells the behaviour which managed class to instantiate, so it must be set
            // before the instance is asked for.
            behaviour->SetScript(script);
            // The managed object itself, not a copy: a test that sets a field on it, such as
            // focusFirst, changes what OnGUI reads.
            return reinterpret_cast<LudexEngine::MonoBehaviour*>(behaviour->GetInstance());
        }

        // Sends one queued event through the GUI manager (its layout pass first).
        static void Send(int64_t type, float x, float y, int32_t keyCode = 0, int32_t modifiers = 0)
        {
            InputEvent event(0);
            event.type = type;
            event.mousePosition = Vector2f(x, y);
            event.keyCode = uint16_t(keyCode);
            event.modifiers = modifiers;
            GetGUIEventManager().QueueEvent(event);
            GUIManager::SendQueuedEvents();
            // Drops whatever is still queued, so that the next call sends its own event alone.
            GetGUIEventManager().Clear();
        }

        // A style whose native record has the given margin and padding on every side and no stretch.
        static IM::GUIStyle* StyleWith(int32_t margin, int32_t padding)
        {
            IM::GUIStyle* style = ostrel::New<IM::GUIStyle>();
            // Margins and padding are written straight into the native record, the same one the
            // layout code reads through the managed style.
            auto* native = static_cast<::GUIStyle*>(style->m_Ptr.value);
            native->margin = RectOffset{margin, margin, margin, margin};
            native->padding = RectOffset{padding, padding, padding, padding};
            native->stretchWidth = false;
            return style;
        }

        // Minimum and maximum are equal on both axes, so with a style that does not stretch the
        // entry cannot change its size and the expected numbers stay plain sums.
        static GUILayoutEntry* Fixed(float width, float height, IM::GUIStyle* style = nullptr)
        {
            return ostrel::New<GUILayoutEntry>(width, width, height, height,
                style != nullptr ? style : StyleWith(0, 0));
        }

        static GUILayoutGroup* Row(std::initializer_list<GUILayoutEntry*> children, float spacing = 0.0f)
        {
            GUILayoutGroup* group = ostrel::New<GUILayoutGroup>();
            // A new group stacks its children downwards, as the column test relies on.
            group->isVertical = false;
            group->spacing = spacing;
            for (GUILayoutEntry* child : children)
                group->Add(child);
            return group;
        }

        // The order matters: an entry that wraps text can tell its height only once its width is
        // placed, so the horizontal half is finished before heights are measured.
        static void LayOut(GUILayoutGroup* group, float x, float y, float width, float height)
        {
            group->CalcWidth();
            group->SetHorizontal(x, width);
            group->CalcHeight();
            group->SetVertical(y, height);
        }

        // Flattens the children into pairs of x and width, so a whole row compares with one
        // expected list: {0, 20, 24, 10} means x 0 width 20, then x 24 width 10.
        static std::vector<float> Xs(GUILayoutGroup* group)
        {
            std::vector<float> xs;
            for (int32_t i = 0; i < group->entries->get_Count(); ++i)
            {
                xs.push_back(group->entries->get_Item(i)->rect.x);
                xs.push_back(group->entries->get_Item(i)->rect.width);
            }
            return xs;
        }

        // Instance IDs and not pointers, since an object may be gone by the time TearDown reaches
        // it.
        std::vector<int32_t> m_Objects;
    };
}

TEST_F(GUILayoutTest, RowsMeasureSpacingAndMarginsAndPlaceRoundedHalfToEven)
{
    // Three fixed children and spacing 4: 50 + 30 + 20 + 2 * 4.
    GUILayoutGroup* fixed = Row({Fixed(50, 10), Fixed(30, 10), Fixed(20, 10)}, 4.0f);
    fixed->CalcWidth();
    EXPECT_EQ(108.0f, fixed->minWidth);

    // Touching margins of 4 collapse to one; a group without a style takes the outer ones as its own.
    IM::GUIStyle* margins = StyleWith(4, 0);
    GUILayoutGroup* collapsed = Row({Fixed(10, 10, margins), Fixed(10, 10, margins)});
    collapsed->CalcWidth();
    // 10 + 4 + 10: the outer margins are left out of the children's width and reported as the
    // group's own margins instead.
    EXPECT_EQ(24.0f, collapsed->childMinWidth);
    EXPECT_EQ(4, collapsed->marginLeft());
    EXPECT_EQ(4, collapsed->marginRight());

    // A space (margins off) is measured without spacing but placed with it.
    GUILayoutEntry* space = Fixed(10, 0);
    space->usesMargins = false;
    GUILayoutGroup* spaced = Row({Fixed(20, 10), space, Fixed(20, 10)}, 4.0f);
    spaced->CalcWidth();
    // The widths make 50 and one spacing of 4 is counted. Placing puts 4 after each child, the
    // space included: 0, then 20 + 4 = 24, then 24 + 10 + 4 = 38, so the last child ends at 58,
    // beyond the measured 54.
    EXPECT_EQ(54.0f, spaced->minWidth);
    LayOut(spaced, 0, 0, 54, 10);
    EXPECT_EQ((std::vector<float>{0, 20, 24, 10, 38, 20}), Xs(spaced));

    // Across a row's height every child counts, margins or not.
    GUILayoutEntry* tall = Fixed(10, 30);
    tall->usesMargins = false;
    GUILayoutGroup* heights = Row({Fixed(20, 10), tall});
    heights->CalcHeight();
    // The larger of 10 and 30; leaving out the child without margins would give 10.
    EXPECT_EQ(30.0f, heights->childMinHeight);
    EXPECT_EQ(30.0f, heights->minHeight);

    // Widths of 10.5: x and width round half to even, the running x keeps the fraction.
    GUILayoutGroup* halves = Row({Fixed(10.5f, 10), Fixed(10.5f, 10)});
    LayOut(halves, 0, 0, 21, 10);
    // The second child starts at a running 10.5, shown as 10. Adding up the rounded widths would
    // also give 10 here, but rounding halves upwards would give 11 for both the widths and the
    // second x.
    EXPECT_EQ((std::vector<float>{0, 10, 10, 10}), Xs(halves));

    // An empty group only sets its own rectangle; its width is its padding.
    GUILayoutGroup* empty = ostrel::New<GUILayoutGroup>();
    // A padding of 3 on both sides makes the 6 expected as minimum and maximum, and neither limits
    // the 70 the group is then given.
    empty->set_style(StyleWith(0, 3));
    LayOut(empty, 5, 6, 70, 80);
    EXPECT_EQ(6.0f, empty->minWidth);
    EXPECT_EQ(6.0f, empty->maxWidth);
    EXPECT_TRUE(empty->rect.x == 5 && empty->rect.y == 6 && empty->rect.width == 70 && empty->rect.height == 80);
}

// The debugging text: a line per entry, children indented under their group and the group closed at its own
// indentation; the indentation is back where it was afterwards.
TEST_F(GUILayoutTest, TheTextFormIndentsChildrenUnderTheirGroup)
{
    GUILayoutEntry* stretching = Fixed(10, 5);
    // Marks the entry as stretching without changing its style. The groups around it take this
    // over, which is why both of them carry the plus sign in the expected text.
    stretching->stretchWidth = 1;
    GUILayoutGroup* inner = Row({Fixed(20, 10), stretching});
    GUILayoutGroup* outer = Row({inner});
    LayOut(outer, 0, 0, 30, 10);
    const std::string text = ostrel::ToUTF8(outer->ToString());
    EXPECT_EQ(0, GUILayoutEntry::indent);
    // Each bracket reads left, right, top, bottom: the second entry runs from x 20 to 30 and y 0
    // to 5. The figure after "children:" is not a count, as it is 10 for the group of one child
    // and for the group of two.
    const std::vector<std::string> expected = {
        " GUILayoutGroup (0, 30, 0, 10) - W: 30-30 +, H: 10-10 children: 10 {",
        "     GUILayoutGroup (0, 30, 0, 10) - W: 30-30 +, H: 10-10 children: 10 {",
        "         GUILayoutEntry (0, 20, 0, 10) - W: 20-20, H: 10-10",
        "         GUILayoutEntry (20, 30, 0, 5) - W: 10-10 +, H: 5-5",
        "    }",
        "}",
    };
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start))
        lines.push_back(text.substr(start, end - start));
    // The text does not end in a line break, so the last line is still outstanding when the loop
    // stops.
    lines.push_back(text.substr(start));
    EXPECT_EQ(expected, lines) << text;
}

TEST_F(GUILayoutTest, ColumnsStackWithPaddingStretchAndOptions)
{
    // A padded column: children inside the padding, stacked with collapsed margins; a stretching
    // child takes the width, a fixed one keeps its own.
    GUILayoutGroup* column = ostrel::New<GUILayoutGroup>();
    column->set_style(StyleWith(0, 5));
    IM::GUIStyle* margins = StyleWith(2, 0);
    GUILayoutEntry* stretching = Fixed(40, 20, margins);
    stretching->stretchWidth = 1;
    column->Add(stretching);
    column->Add(Fixed(30, 10, margins));
    // The edge margins of 2 vanish inside the padding of 5, so children start at 5 and not at 7.
    // The stretching child gets 100 - 5 - 5 = 90, and the second child starts at 5 + 20 + 2 = 27.
    LayOut(column, 0, 0, 100, 100);
    EXPECT_EQ(50.0f, column->minWidth) << "40 + padding 5 on each side";
    EXPECT_EQ(42.0f, column->minHeight) << "5 + 20 + margin 2 + 10 + 5";
    const LudexEngine::Rect a = stretching->rect, b = column->entries->get_Item(1)->rect;
    EXPECT_TRUE(a.x == 5 && a.width == 90 && a.y == 5 && a.height == 20) << a.x << " " << a.width << " " << a.y;
    EXPECT_TRUE(b.x == 5 && b.width == 30 && b.y == 27 && b.height == 10) << b.x << " " << b.width << " " << b.y;

    // Options: a maximum below the minimum lowers it and stops stretching; a minimum above the
    // maximum raises it.
    struct Case
    {
        int32_t kind;
        float value;
        float minWidth, maxWidth;
        int32_t stretchWidth;
    };
    // All three start from a stretching entry of 20 to 40. A maximum of 10 pulls the minimum down
    // to 10; a minimum of 60 pushes the maximum up to 60 and keeps the stretch; a fixed 25
    // replaces both limits and ends the stretch.
    for (const Case& c : {Case{GUILayoutOption::maxWidth, 10, 10, 10, 0},
             Case{GUILayoutOption::minWidth, 60, 60, 60, 1}, Case{GUILayoutOption::fixedWidth, 25, 25, 25, 0}})
    {
        auto* options = GUILayoutOptions::New(1);
        (*options)[0] = ostrel::New<GUILayoutOption>(c.kind, ostrel::Box(c.value));
        IM::GUIStyle* stretchy = StyleWith(0, 0);
        // StyleWith turns stretching off, so it is turned on again here; otherwise a result of 0
        // would say nothing about the option.
        static_cast<::GUIStyle*>(stretchy->m_Ptr.value)->stretchWidth = true;
        GUILayoutEntry* entry = ostrel::New<GUILayoutEntry>(20.0f, 40.0f, 0.0f, 0.0f, stretchy, options);
        EXPECT_EQ(c.minWidth, entry->minWidth) << c.kind;
        EXPECT_EQ(c.maxWidth, entry->maxWidth) << c.kind;
        EXPECT_EQ(c.stretchWidth, entry->stretchWidth) << c.kind;
    }
}

TEST_F(GUILayoutTest, WordWrapKeepsAForcedHeightAndAScrollGroupScrollsWideContent)
{
    auto* options = GUILayoutOptions::New(1);
    (*options)[0] = GUILayout::Height(17.0f);
    GUILayoutEntry* wrapped = ostrel::New<GUIWordWrapEntry>(StyleWith(0, 0),
        ostrel::New<IM::GUIContent>(ostrel::NewString("")), options);
    // Set by hand because no group places this entry; a wrapping entry takes its height from the
    // width it already has.
    wrapped->rect.width = 5.0f;
    wrapped->CalcHeight();
    EXPECT_EQ(17.0f, wrapped->minHeight);
    EXPECT_EQ(17.0f, wrapped->maxHeight);
    // A null style is taken as the empty style.
    auto* unstyled = ostrel::New<GUIWordWrapEntry>(static_cast<IM::GUIStyle*>(nullptr),
        ostrel::New<IM::GUIContent>(ostrel::NewString("")), options);
    // Compares the pointer: the shared empty style itself is stored, not a new style that looks
    // like it.
    EXPECT_EQ(IM::GUIStyle::get_none(), unstyled->m_Style.Get());
    EXPECT_EQ(17.0f, unstyled->forcedMinHeight);

    // Content 200 wide measured freely, a minimum of 32 reported; placed at 100 it needs a
    // horizontal scrollbar and lays the content out at 200 inside its own 100.
    GUIScrollGroup* scroll = ostrel::New<GUIScrollGroup>();
    scroll->horizontalScrollbarStyle = StyleWith(0, 0);
    scroll->verticalScrollbarStyle = StyleWith(0, 0);
    // This height is what a horizontal scrollbar adds to the group once it is needed.
    static_cast<::GUIStyle*>(scroll->horizontalScrollbarStyle->m_Ptr.value)->fixedHeight = 8.0f;
    GUILayoutEntry* content = Fixed(200, 50);
    scroll->Add(content);
    scroll->CalcWidth();
    EXPECT_EQ(32.0f, scroll->minWidth);
    // The true width is kept beside the reported one, because placing needs it to see that 200
    // does not fit into 100.
    EXPECT_EQ(200.0f, scroll->calcMinWidth);
    scroll->SetHorizontal(0, 100);
    EXPECT_TRUE(scroll->needsHorizontalScrollbar);
    EXPECT_EQ(100.0f, scroll->rect.width);
    EXPECT_EQ(200.0f, content->rect.width);
    EXPECT_EQ(200.0f, scroll->clientWidth);
    scroll->CalcHeight();
    EXPECT_EQ(32.0f, scroll->minHeight) << "50 + the scrollbar's 8, reported as 32";
    // Even less than the reported minimum: the group accepts the 30 while its content keeps the
    // full 50 and can be scrolled.
    scroll->SetVertical(0, 30);
    EXPECT_EQ(30.0f, scroll->rect.height);
    EXPECT_EQ(50.0f, content->rect.height);
    EXPECT_EQ(50.0f, scroll->clientHeight);
}

TEST_F(GUILayoutTest, ALayoutButtonKeepsItsIDAndClicksOncePerPressAndRelease)
{
    AddClicker();
    // The row sits under the 10-pixel space: the first button at (0, 10, 100, 30).
    Send(InputEvent::kMouseDown, 20, 20);
    GUIState& state = *GUIState::GetForDisplay(0);
    // Fatal on failure, because the records are read by index right below.
    ASSERT_EQ(2u, LayoutClicker::s_Seen.size());
    // Copies, not references: the vector grows with the next events and is cleared later in the
    // test.
    const LayoutClicker::Seen layout = LayoutClicker::s_Seen[0], down = LayoutClicker::s_Seen[1];
    EXPECT_EQ(int32_t(EventType::Layout), layout.type);
    EXPECT_TRUE(layout.first.x == 0 && layout.first.y == 0 && layout.first.width == 1 && layout.first.height == 1)
        << "the Layout event collects entries and hands out the placeholder";
    EXPECT_EQ(int32_t(EventType::MouseDown), down.type);
    EXPECT_TRUE(down.first.x == 0 && down.first.y == 10 && down.first.width == 100 && down.first.height == 30)
        << down.first.x << " " << down.first.y << " " << down.first.width << " " << down.first.height;
    EXPECT_EQ(layout.firstID, down.firstID) << "the same calls give the same IDs in every pass";
    EXPECT_EQ(down.firstID, state.m_Shared->m_HotControl) << "the press takes the mouse";
    EXPECT_FALSE(down.clicked);

    Send(InputEvent::kMouseDrag, 30, 25);
    Send(InputEvent::kMouseUp, 30, 25);
    std::vector<bool> clicks;
    for (const LayoutClicker::Seen& seen : LayoutClicker::s_Seen)
    {
        clicks.push_back(seen.clicked);
        EXPECT_EQ(layout.firstID, seen.firstID);
    }
    // Three events with two passes each make six records, and the last one is the pass of the
    // release itself. A click reported in the Layout pass before it would show up as a fifth true.
    EXPECT_EQ((std::vector<bool>{false, false, false, false, false, true}), clicks) << "true on the release only";
    EXPECT_EQ(0, state.m_Shared->m_HotControl);

    // Pressed inside, released outside: no click, the mouse is still given back.
    LayoutClicker::s_Seen.clear();
    Send(InputEvent::kMouseDown, 20, 20);
    // Outside both buttons, yet the button still holds the mouse from the press, so it has to see
    // this release in order to let go.
    Send(InputEvent::kMouseUp, 300, 300);
    for (const LayoutClicker::Seen& seen : LayoutClicker::s_Seen)
        EXPECT_FALSE(seen.clicked);
    EXPECT_EQ(0, state.m_Shared->m_HotControl);
}

TEST_F(GUILayoutTest, AFocusedLayoutButtonClicksOnSpaceReturnAndEnterWithoutModifiers)
{
    AddClicker()->focusFirst = true;
    struct Case
    {
        int32_t keyCode, modifiers;
        bool clicks;
    };
    // The codes 32, 13 and 271 are space, return and enter; 97 is an ordinary letter. Space is
    // repeated with a modifier bit set, which must stop the click although the key is right.
    for (const Case& c : {Case{32, 0, true}, Case{13, 0, true}, Case{271, 0, true}, Case{32, 1, false},
             Case{32, 2, false}, Case{97, 0, false}})
    {
        LayoutClicker::s_Seen.clear();
        Send(InputEvent::kKeyDown, 0, 0, c.keyCode, c.modifiers);
        ASSERT_EQ(2u, LayoutClicker::s_Seen.size());
        // Record 1 is the key's own pass, since the records are cleared for each case. The click
        // comes with the key going down and does not wait for its release.
        EXPECT_EQ(c.clicks, LayoutClicker::s_Seen[1].clicked) << c.keyCode << " with modifiers " << c.modifiers;
    }
}

TEST_F(GUILayoutTest, TheUtilityGivesStableIDsKeepsFocusSharesContentsAndRotatesTheMatrix)
{
    using IM::FocusType;
    using IM::GUIUtility;
    GUIState& state = *GUIState::GetForDisplay(0);
    // The short forms ask for the same IDs as the full one.
    ObjectGUIState idList;
    std::vector<std::vector<int32_t>> passes;
    for (int pass = 0; pass < 2; ++pass)
    {
        state.BeginOnGUI(idList);
        // The order of the calls decides the IDs. Elements of a braced list are evaluated from
        // left to right, which ordinary function arguments would not guarantee.
        passes.push_back({GUIUtility::GetControlID(FocusType::Passive),
            GUIUtility::GetControlID(0, FocusType::Keyboard, LudexEngine::Rect{}),
            GUIUtility::GetControlID(FocusType::Keyboard, LudexEngine::Rect{})});
        state.EndOnGUI();
    }
    EXPECT_EQ(passes[0], passes[1]);
    EXPECT_NE(passes[0][0], passes[0][1]);

    GUIUtility::set_keyboardControl(passes[0][1]);
    EXPECT_EQ(passes[0][1], GUIUtility::get_keyboardControl());
    GUIUtility::set_keyboardControl(-1);
    EXPECT_EQ(0, GUIUtility::get_keyboardControl()) << "-1 is stored as 0";
    GUIUtility::set_hotControl(passes[0][0]);
    EXPECT_EQ(passes[0][0], GUIUtility::get_hotControl());
    // Zero means no control holds the mouse; the state is shared, so the hold is given up before
    // the rest of the test.
    GUIUtility::set_hotControl(0);

    // One shared content for every string; a tooltip set on it never follows into the next control.
    IM::GUIContent* first = IM::GUIContent::Temp(ostrel::NewString("a"));
    first->set_tooltip(ostrel::NewString("tip"));
    IM::GUIContent* second = IM::GUIContent::Temp(ostrel::NewString("b"));
    EXPECT_EQ(first, second);
    // After Temp the tooltip is an empty string whose length can be read, whereas
    // ClearTempContents below leaves the text null.
    EXPECT_EQ(0, second->get_tooltip()->length);
    second->set_image(ostrel::New<LudexEngine::Texture2D>(4, 2));
    IM::GUIContent::ClearTempContents();
    EXPECT_EQ(nullptr, second->get_text());
    EXPECT_EQ(nullptr, second->m_Image.Get()) << "no texture stays referenced between passes";
    EXPECT_EQ(1, IM::GUIContent::Temp(ostrel::NewString("c"))->get_text()->length);

    // Through reflective-call wrappers only: a wrapper without an inner exception, or a script's
    // exception of the same name, is not unwrapped.
    using System::Reflection::TargetInvocationException;
    System::Exception* exit = ostrel::New<IM::ExitGUIException>();
    EXPECT_TRUE(GUIUtility::IsExitGUIException(exit));
    EXPECT_FALSE(GUIUtility::IsExitGUIException(nullptr));
    // Two wrappers deep, so looking at just the first inner exception would not find the one that
    // counts.
    EXPECT_TRUE(GUIUtility::IsExitGUIException(
        ostrel::New<TargetInvocationException>(nullptr, ostrel::New<TargetInvocationException>(nullptr, exit))));
    EXPECT_FALSE(GUIUtility::IsExitGUIException(ostrel::New<TargetInvocationException>(nullptr, nullptr)));
    auto* lookalike = ostrel::New<GUILayoutScripts::TargetInvocationException>();
    // It carries the very exception the check looks for, so only the identity of the wrapper's
    // class can make the answer false.
    lookalike->_innerException = exit;
    EXPECT_FALSE(GUIUtility::IsExitGUIException(lookalike));

    // A turn of 0 changes nothing; a quarter turn keeps the pivot and turns the points around it.
    const LudexEngine::Matrix4x4 identity = LudexEngine::Matrix4x4::get_identity();
    // A rotation is combined with the matrix already set, so a known start is needed for the
    // numbers below.
    IM::GUIClip::SetMatrix(identity);
    GUIUtility::RotateAroundPivot(0.0f, LudexEngine::Vector2{10.0f, 20.0f});
    const LudexEngine::Matrix4x4 unturned = IM::GUIClip::GetMatrix();
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_NEAR(identity.get_Item(i), unturned.get_Item(i), 1e-6f) << i;
    // The second point lies (1, 0) from the pivot. A quarter turn makes that (0, 1), which puts it
    // at (10, 21): clockwise on a screen whose y grows downwards.
    GUIUtility::RotateAroundPivot(90.0f, LudexEngine::Vector2{10.0f, 20.0f});
    const LudexEngine::Matrix4x4 turned = IM::GUIClip::GetMatrix();
    const LudexEngine::Vector3 pivot = turned.MultiplyPoint(LudexEngine::Vector3{10.0f, 20.0f, 0.0f});
    const LudexEngine::Vector3 beside = turned.MultiplyPoint(LudexEngine::Vector3{11.0f, 20.0f, 0.0f});
    EXPECT_NEAR(10.0f, pivot.x, 1e-4f);
    EXPECT_NEAR(20.0f, pivot.y, 1e-4f);
    EXPECT_NEAR(10.0f, beside.x, 1e-4f);
    EXPECT_NEAR(21.0f, beside.y, 1e-4f);
    IM::GUIClip::SetMatrix(identity);
}

TEST_F(GUILayoutTest, ALabelRegistersItsTooltipOnlyUnderTheMouseInsideTheVisibleArea)
{
    GUIState& state = *GUIState::GetForDisplay(0);
    InputEvent& event = *state.m_CurrentEvent;
    IM::GUIStyle* style = StyleWith(0, 0);
    struct Case
    {
        const char* tooltip;
        float mouseX;
        bool registers;
    };
    // The label spans x -10 to 50. At 15 the mouse is over it, at 90 it is past its right edge,
    // and at -5 it is over the label but left of the visible area. The first case registers a
    // tooltip and the next expects none, so nothing may be left over from the round before.
    for (const Case& c :
        {Case{"tip", 15.0f, true}, Case{"", 15.0f, false}, Case{"tip", 90.0f, false}, Case{"tip", -5.0f, false}})
    {
        event.type = InputEvent::kRepaint;
        // Written anew in each round, because the clip calls replace the event's position with GUI
        // coordinates.
        event.mousePosition = Vector2f(c.mouseX, 15.0f);
        GUIClip::Reset(state.GetClipState(), event);
        ObjectGUIState idList;
        state.BeginOnGUI(idList);
        // A clip at the origin: its visible area starts at x 0.
        Vector2f scroll(0.0f, 0.0f);
        GUIClip::Push(state.GetClipState(), event, Rectf(0.0f, 0.0f, 100.0f, 100.0f), scroll, Vector2f(0.0f, 0.0f));
        auto* content = ostrel::New<IM::GUIContent>(ostrel::NewString("label"), nullptr, ostrel::NewString(c.tooltip));
        IM::GUI::Label(LudexEngine::Rect{-10.0f, 10.0f, 60.0f, 20.0f}, content, style);
        EXPECT_EQ(c.registers, state.m_MouseTooltip != nullptr) << c.tooltip << " at " << c.mouseX;
        // The clip goes before EndOnGUI, which expects a balanced stack.
        GUIClip::Pop(state.GetClipState(), event);
        state.EndOnGUI();
    }
}

TEST_F(GUILayoutTest, ALabelWithoutStyleContentOrCurrentEventRaisesTheNullReferenceError)
{
    GUIState& state = *GUIState::GetForDisplay(0);
    state.m_CurrentEvent->type = InputEvent::kRepaint;
    ObjectGUIState idList;
    state.BeginOnGUI(idList);
    IM::GUIStyle* style = StyleWith(0, 0);
    auto* content = ostrel::New<IM::GUIContent>(ostrel::NewString("label"), nullptr, nullptr);
    // Kept so that the case which runs without a current event can put it back.
    IM::Event* master = IM::Event::get_current();
    struct Case
    {
        const char* what;
        IM::GUIContent* content;
        IM::GUIStyle* style;
        IM::Event* current;
    };
    for (const Case& c : {Case{"style", content, nullptr, master}, Case{"content", nullptr, style, master},
             Case{"current event", content, style, nullptr}})
    {
        IM::Event::set_current(c.current);
        // Stays null when nothing is thrown, so a missing exception fails the comparison below
        // instead of passing unnoticed.
        ostrel::Class* raised = nullptr;
        try
        {
            IM::GUI::Label(LudexEngine::Rect{0.0f, 0.0f, 10.0f, 10.0f}, c.content, c.style);
        }
        catch (const ostrel::ManagedException& exception)
        {
            raised = exception.Get()->klass;
        }
        // Reached with or without an exception, as the catch is inside the loop; the next case and
        // EndOnGUI need the event back.
        IM::Event::set_current(master);
        EXPECT_EQ(ostrel::ClassOf<System::NullReferenceException>(), raised) << "without " << c.what;
    }
    state.EndOnGUI();
}

// An entry made with options takes its style as given: without one the settings cannot be read.
TEST_F(GUILayoutTest, AnEntryWithOptionsButNoStyleRaisesTheNullReferenceError)
{
    ostrel::Class* raised = nullptr;
    try
    {
        // The casts give the nulls a type, so the constructor that takes options is chosen even
        // though the options are null as well.
        ostrel::New<IM::GUILayoutEntry>(10.0f, 10.0f, 10.0f, 10.0f, static_cast<IM::GUIStyle*>(nullptr),
            static_cast<IM::GUILayoutOptions*>(nullptr));
    }
    catch (const ostrel::ManagedException& exception)
    {
        raised = exception.Get()->klass;
    }
    EXPECT_EQ(ostrel::ClassOf<System::NullReferenceException>(), raised);
    // Without options a missing style is the empty one.
    IM::GUILayoutEntry* plain = ostrel::New<IM::GUILayoutEntry>(10.0f, 10.0f, 10.0f, 10.0f,
        static_cast<IM::GUIStyle*>(nullptr));
    EXPECT_EQ(IM::GUIStyle::get_none(), plain->get_style());
}

TEST_F(GUILayoutTest, AnEventReadsItsModifiersAndKindAndPopsTheQueueOldestFirst)
{
    auto* event = ostrel::New<IM::Event>();
    event->set_type(EventType::KeyDown);
    // Two bits in one value: the getters must report shift and alt and leave control and command
    // unset.
    event->set_modifiers(1 | 4);
    event->set_character(u'x');
    event->set_keyCode(120);
    EXPECT_TRUE(event->get_shift() && event->get_alt() && !event->get_control() && !event->get_command());
    EXPECT_EQ(u'x', event->get_character());
    EXPECT_EQ(120, event->get_keyCode());
    EXPECT_TRUE(event->get_isKey());
    EXPECT_FALSE(event->get_isMouse());

    InputEvent queued(0);
    queued.type = InputEvent::kMouseUp;
    queued.mousePosition = Vector2f(3.0f, 4.0f);
    GetGUIEventManager().QueueEvent(queued);
    queued.type = InputEvent::kKeyUp;
    // The same local variable is queued twice with different types. Both come out intact below, so
    // the queue holds copies and not references.
    GetGUIEventManager().QueueEvent(queued);
    // A call without a target must leave the queue alone, which the count of 2 then confirms.
    EXPECT_FALSE(IM::Event::PopEvent(nullptr)) << "no event to fill";
    EXPECT_EQ(2, GetGUIEventManager().GetEventCount());
    ASSERT_TRUE(IM::Event::PopEvent(event));
    EXPECT_EQ(EventType::MouseUp, event->get_rawType());
    EXPECT_EQ(3.0f, event->get_mousePosition().x);
    // The same managed event is filled again, and each pop replaces what the earlier one stored in
    // it.
    ASSERT_TRUE(IM::Event::PopEvent(event));
    EXPECT_EQ(EventType::KeyUp, event->get_rawType());
    EXPECT_FALSE(IM::Event::PopEvent(event)) << "the queue is empty";
}

TEST_F(GUILayoutTest, AWindowRunsInItsOwnCacheAndSkinFixedAtItsForcedSize)
{
    // SetUp clears the records of the other script class, not these.
    WindowCaller::s_Seen.clear();
    // Must exist before the event is sent, since OnGUI hands it to the window and Contents
    // compares against it.
    WindowCaller::s_Skin = LudexEngine::ScriptableObject::CreateInstanceFromType<IM::GUISkin>();
    AddScript("WindowCaller");
    Send(InputEvent::kMouseDown, 20, 20);
    ASSERT_EQ(2u, WindowCaller::s_Seen.size());
    const WindowCaller::Seen layout = WindowCaller::s_Seen[0], down = WindowCaller::s_Seen[1];
    EXPECT_EQ(int32_t(EventType::Layout), layout.type);
    EXPECT_EQ(7, layout.windowID);
    // The forced size is already in place when the Layout pass ends, so the pass that follows can
    // hand out real rectangles at once.
    EXPECT_TRUE(layout.top.width == 200 && layout.top.height == 100) << layout.top.width << " x " << layout.top.height;
    EXPECT_TRUE(layout.entry.width == 1 && layout.entry.height == 1) << "the Layout event hands out the placeholder";
    EXPECT_TRUE(down.entry.x == 0 && down.entry.y == 0 && down.entry.width == 50 && down.entry.height == 20)
        << down.entry.x << " " << down.entry.y << " " << down.entry.width << " " << down.entry.height;
    for (const WindowCaller::Seen& seen : WindowCaller::s_Seen)
    {
        EXPECT_TRUE(seen.skinInside) << "the window's function runs with the window's skin";
        EXPECT_TRUE(seen.skinRestored) << "and the skin before it afterwards";
    }
    EXPECT_NE(IM::GUILayoutUtility::SelectLayoutCache(7, true), IM::GUILayoutUtility::SelectLayoutCache(7, false))
        << "a window and a behaviour of the same number keep their own caches";
    // The reference is static and would keep the skin alive after this test.
    WindowCaller::s_Skin = nullptr;
}

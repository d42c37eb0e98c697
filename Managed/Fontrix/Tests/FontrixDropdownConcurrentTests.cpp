// The package's dropdown over the real engine (cloning its list starts worker threads): selection and
// caption, the list built from the template with its items, navigation and flip, choosing an item,
// the delayed removal on the real-time clock, and the template checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/Fontrix/FontrixComponents.h"
#include "Managed/Fontrix/FontrixDropdown.h"
#include "Managed/LudexEngine.CoreModule/DecorationAttributes.h"
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Managed/LudexEngine.UI/UiText.h"
#include "Modules/UI/Canvas.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Transform/RectTransform.h"

namespace FontrixDropdownTests
{
    // Bound to the dropdown's change event through a delegate. It holds no state of its own: each
    // value goes to the static log, so a test can read the calls without keeping the listener.
    struct SelectionListener : System::Object
    {
        void _ctor() {}
        void Changed(int32_t value);
    };

    // One log for the whole process, created on first use. It outlives each test, so the fixture
    // has to clear it in SetUp.
    std::vector<int32_t>& Selections()
    {
        static std::vector<int32_t> log;
        return log;
    }

    void SelectionListener::Changed(int32_t value)
    {
        Selections().push_back(value);
    }

    // Destroys the dropdown it listens to and selects another object.
    struct DestroyingListener : System::Object
    {
        // The test sets both references before it chooses an item; Changed uses them without a
        // null check.
        ostrel::Ref<LudexEngine::Object> dropdown;
        ostrel::Ref<LudexEngine::GameObject> next;
        void _ctor() {}
        void Changed(int32_t)
        {
            // The order matters: the dropdown is gone before the selection moves, so any closing
            // step that still selected something afterwards would overwrite next and show up in
            // the test.
            LudexEngine::Object::DestroyImmediate(dropdown);
            LudexEngine::EventSystems::EventSystem::GetCurrent()->SetSelectedGameObject(next);
        }
    };
}

OSTREL_NAMESPACE(FontrixDropdownTests, "FontrixDropdownTests.dll")

OSTREL_CLASS(FontrixDropdownTests::SelectionListener, System::Object)
{
    OSTREL_CTOR()
    OSTREL_METHOD(Changed)
}

OSTREL_CLASS(FontrixDropdownTests::DestroyingListener, System::Object)
{
    OSTREL_FIELDS(dropdown, next)
    OSTREL_CTOR()
    OSTREL_METHOD(Changed)
}

using namespace UiEventTests;
using Fontrix::FNX_Dropdown;
using Fontrix::FNX_UIText;
using FontrixDropdownTests::Selections;
using LudexEngine::UI::Toggle;

namespace
{
    class FontrixDropdownTest : public UiEventTest
    {
    protected:
        void SetUp() override
        {
            UiEventTest::SetUp();
            // A skip raised in the base SetUp only leaves that function, so this one has to stop
            // by itself.
            if (IsSkipped())
                return;
            // The log is static and may still hold values from an earlier test.
            Selections().clear();
            m_Frames.Start();
            MakeStandaloneRig();
        }
        void TearDown() override
        {
            // Also runs when SetUp stopped at a skip, so Stop can be reached without a matching
            // Start.
            UiEventTest::TearDown();
            m_Frames.Stop(true);
        }
        void ScriptFrame() { m_Frames.Frame(); }
        FNX_UIText* Label(GameObject* parent)
        {
            return Add<FNX_UIText>(NewRect("Label", parent, 100, 20), "Fontrix.dll", "Fontrix", "FNX_UIText");
        }
        // A dropdown 160 x 30 at y in an 800 x 600 world-space canvas (an overlay one takes the
        // screen's size, none here), options A, B, C; its template (hanging
        // 150 below the control) holds one item with a toggle (unless told otherwise) and a label.
        FNX_Dropdown* MakeDropdown(float y = 0.0f, bool toggleOnItem = true)
        {
            GameObject* canvas = NewRect("Canvas", nullptr, 800, 600);
            AddComponent(*canvas, TypeOf<UI::Canvas>());
            canvas->QueryComponent<UI::Canvas>()->SetRenderMode(UI::kRenderModeWorldSpace);
            GameObject* control = NewRect("Dropdown", canvas, 160, 30);
            control->QueryComponent<UI::RectTransform>()->SetAnchoredPosition(Vector2f(0, y));
            // The width of 0 works with the anchors set below: they run from 0 to 1 across the
            // control, so the template is 160 + 0 = 160 wide. Anchored at the control's bottom
            // edge with its pivot at its own top, it hangs downwards.
            m_Template = NewRect("Template", control, 0, 150);
            auto* templateRect = m_Template->QueryComponent<UI::RectTransform>();
            templateRect->SetAnchorMin(Vector2f(0, 0));
            templateRect->SetAnchorMax(Vector2f(1, 0));
            templateRect->SetPivot(Vector2f(0.5f, 1));
            GameObject* content = NewRect("Content", m_Template, 160, 28);
            GameObject* item = NewRect("Item", content, 160, 20);
            // With toggleOnItem false the item has no toggle and the template carries it instead,
            // which is the layout the dropdown has to refuse.
            Add<Toggle>(toggleOnItem ? item : m_Template, "LudexEngine.UI.dll", "LudexEngine.UI", "Toggle");
            FNX_UIText* itemLabel = Label(item);
            // The template stays hidden while the dropdown is set up, so its own toggle is not on
            // show beside the copies made for an open list.
            m_Template->SetActive(false);
            auto* dropdown = Add<FNX_Dropdown>(control, "Fontrix.dll", "Fontrix", "FNX_Dropdown");
            // The labels are assigned before the options arrive, so the caption already reads "A"
            // when this method returns.
            dropdown->set_captionLabel(Label(control));
            dropdown->set_itemLabel(itemLabel);
            dropdown->set_listTemplate(ManagedRect(m_Template));
            auto* texts = ostrel::New<List<System::String*>>();
            for (const char* option : {"A", "B", "C"})
                texts->Add(ostrel::NewString(option));
            dropdown->AppendOptions(texts);
            // Added last, so nothing raised while the options were filled in can reach the log.
            dropdown->get_selectionChanged()->AddListener(
                ostrel::NewDelegate<LudexEngine::Events::Generic::LudexEventCallback<int32_t>,
                    &FontrixDropdownTests::SelectionListener::Changed>(
                    ostrel::New<FontrixDropdownTests::SelectionListener>()));
            return dropdown;
        }
        static std::string Caption(FNX_Dropdown* dropdown)
        {
            return LudexEngine::EventSystems::UiText::Utf8(dropdown->get_captionLabel()->get_text());
        }
        // Works only while a list is open: the items are emptied when it is removed, and i must be
        // below their count.
        static Toggle* ItemToggle(FNX_Dropdown* dropdown, int32_t i)
        {
            return dropdown->m_listItems->get_Item(i)->get_toggle();
        }

        // Set by MakeDropdown and null until then; the refusal test looks at it after a failed
        // opening.
        GameObject* m_Template = nullptr;
        ScriptFrames m_Frames;
    };
}

TEST_F(FontrixDropdownTest, TheSelectionClampsShowsItsOptionAndOnlyAChangeIsAnnounced)
{
    FNX_Dropdown* dropdown = MakeDropdown();
    EXPECT_EQ("A", Caption(dropdown));
    // With three options the last index is 2, so 5 is clamped to 2 and announced as 2, not as the
    // value asked for.
    dropdown->set_selectedIndex(5);
    EXPECT_EQ(2, dropdown->get_selectedIndex());
    EXPECT_EQ("C", Caption(dropdown));
    dropdown->set_selectedIndex(2);
    dropdown->SetSelectedIndexQuietly(1);
    EXPECT_EQ("B", Caption(dropdown));
    // Three assignments, one entry: 0 to 2 is a change, 2 to 2 is none, and the quiet setter moves
    // to 1 and updates the caption without calling the listeners.
    EXPECT_EQ((std::vector<int32_t>{2}), Selections());

    dropdown->RemoveAllOptions();
    // The index falls from 1 back to 0 here, yet the log below still holds only the 2: emptying
    // the options is not announced.
    EXPECT_EQ(0, dropdown->get_selectedIndex());
    EXPECT_EQ("", Caption(dropdown));
    dropdown->set_selectedIndex(1);  // no options: nothing
    EXPECT_EQ(0, dropdown->get_selectedIndex());
    EXPECT_EQ((std::vector<int32_t>{2}), Selections());
    // A null list throws, unlike the out-of-range index above, which is absorbed. The cast gives
    // the null the list's type.
    EXPECT_THROW(dropdown->AppendOptions(static_cast<List<System::String*>*>(nullptr)), ostrel::ManagedException);
}

TEST_F(FontrixDropdownTest, TheComponentMenuListsTheDropdownUnderUIAtOrder35)
{
    ScriptingClassPtr dropdown = Scripting::FindClassInAssembly("Fontrix.dll", "Fontrix", "FNX_Dropdown");
    ScriptingClassPtr menu = Scripting::FindClassInAssembly("LudexEngine.CoreModule.dll", "LudexEngine",
        "ComponentMenuAttribute");
    ASSERT_TRUE(dropdown != nullptr && menu != nullptr);
    ScriptingCustomAttrsPtr attributes = ScriptingApi::CustomAttrsOfClass(dropdown);
    ASSERT_NE(nullptr, attributes);
    auto* entry = reinterpret_cast<LudexEngine::ComponentMenuAttribute*>(
        ScriptingApi::CustomAttrsGetAttribute(attributes, menu));
    // Freed before the next assertion, because a failing ASSERT returns from the test at once and
    // would skip the call.
    ScriptingApi::CustomAttrsFree(attributes);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ("UI/Dropdown - Fontrix", LudexEngine::EventSystems::UiText::Utf8(entry->menuPath));
    EXPECT_EQ(35, entry->menuOrder);
}

TEST_F(FontrixDropdownTest, OpeningBuildsNamedItemsLinkedForNavigationOverABlocker)
{
    FNX_Dropdown* dropdown = MakeDropdown();
    dropdown->set_selectedIndex(1);
    // Moving to index 1 has just logged a 1. Dropping it lets the check at the end show that
    // opening and closing announce nothing.
    Selections().clear();
    dropdown->OpenList();
    ASSERT_TRUE(dropdown->get_isListOpen());
    ASSERT_EQ(3, dropdown->m_listItems->get_Count());
    const char* const names[] = {"Item 0: A", "Item 1: B", "Item 2: C"};
    for (int32_t i = 0; i < 3; ++i)
    {
        Fontrix::FNX_DropdownItem* item = dropdown->m_listItems->get_Item(i);
        EXPECT_EQ(names[i], LudexEngine::EventSystems::UiText::NameOf(item->get_gameObject()));
        EXPECT_EQ(std::string(1, char('A' + i)),
            LudexEngine::EventSystems::UiText::Utf8(item->get_label()->get_text()));
        // Only the toggle of the current selection is on; the other two must be off.
        EXPECT_EQ(i == 1, ItemToggle(dropdown, i)->get_isOn()) << i;
    }
    // Opening also moves the event system's selection onto the chosen item, so keyboard or pad
    // navigation starts there.
    EXPECT_EQ(static_cast<LudexEngine::GameObject*>(ItemToggle(dropdown, 1)->get_gameObject()),
        m_System->get_currentSelectedGameObject());
    // The middle item is the useful one to look at, since it has a neighbour on both sides: up and
    // left lead to item 0, down and right to item 2.
    auto navigation = ItemToggle(dropdown, 1)->get_navigation();
    EXPECT_EQ(LudexEngine::UI::Navigation::Mode::Explicit, navigation.get_mode());
    EXPECT_EQ(ItemToggle(dropdown, 0), navigation.get_selectOnUp());
    EXPECT_EQ(ItemToggle(dropdown, 0), navigation.get_selectOnLeft());
    EXPECT_EQ(ItemToggle(dropdown, 2), navigation.get_selectOnDown());
    EXPECT_EQ(ItemToggle(dropdown, 2), navigation.get_selectOnRight());
    // Items stack down from the top, one item height apart; the list stays below the control.
    const float y0 = dropdown->m_listItems->get_Item(0)->get_rectTransform()->get_anchoredPosition().y;
    const float y2 = dropdown->m_listItems->get_Item(2)->get_rectTransform()->get_anchoredPosition().y;
    // Items are 20 high and two steps lie between the first and the third: 2 x 20 = 40. The
    // difference is positive because y grows upwards.
    EXPECT_NEAR(40.0f, y0 - y2, 1e-3f);
    // A pivot of 1 is the template's own value, so the list was not flipped.
    EXPECT_EQ(1.0f, ostrel::As<LudexEngine::RectTransform>(dropdown->m_openList->get_transform())->get_pivot().y);

    auto* listCanvas = dropdown->m_openList->GetComponent<LudexEngine::UIModule::Canvas>();
    ASSERT_NE(nullptr, dropdown->m_clickBlocker.Get());
    auto* blockerCanvas = dropdown->m_clickBlocker->GetComponent<LudexEngine::UIModule::Canvas>();
    ASSERT_NE(nullptr, listCanvas);
    ASSERT_NE(nullptr, blockerCanvas);
    // The blocker sorts one below the list, so it lies over the rest of the interface but never
    // over the items.
    EXPECT_EQ(30000, listCanvas->get_sortingOrder());
    EXPECT_EQ(29999, blockerCanvas->get_sortingOrder());
    // Fully transparent: the blocker is there to take taps, not to be seen.
    EXPECT_EQ(0.0f, dropdown->m_clickBlocker->GetComponent<LudexEngine::UI::Image>()->GetColor().a);
    // A tap on the blocker closes the list and keeps the selection.
    dropdown->m_clickBlocker->GetComponent<LudexEngine::UI::Button>()->get_onClick()->Invoke();
    EXPECT_EQ(nullptr, dropdown->m_clickBlocker.Get());
    EXPECT_EQ(1, dropdown->get_selectedIndex());
    EXPECT_TRUE(Selections().empty());
}

TEST_F(FontrixDropdownTest, AListThatWouldLeaveTheCanvasBelowOpensUpwards)
{
    // The canvas is 600 high, so its lower edge is 300 below the centre. A control at -250 leaves
    // too little room beneath it for three items of 20.
    FNX_Dropdown* dropdown = MakeDropdown(-250.0f);
    dropdown->OpenList();
    ASSERT_TRUE(dropdown->get_isListOpen());
    auto* list = ostrel::As<LudexEngine::RectTransform>(dropdown->m_openList->get_transform());
    // The mirror of the template's layout: the list's bottom edge (pivot 0) sits on the control's
    // top edge (anchor 1), where the template has pivot 1 and anchor 0.
    EXPECT_EQ(0.0f, list->get_pivot().y);
    EXPECT_EQ(1.0f, list->get_anchorMin().y);
}

TEST_F(FontrixDropdownTest, ChoosingAnItemSelectsItAndTheListGoesAfterAFifthOfARealSecondWithTimeStopped)
{
    FNX_Dropdown* dropdown = MakeDropdown();
    dropdown->OpenList();
    ASSERT_TRUE(dropdown->get_isListOpen());
    // The first step is 0, as when the game is paused, so a removal that waited on scaled time
    // would never happen. The clock is moved by hand below.
    SetDeltaTimes(0.0f, 0.05f);
    // The second item stands at sibling position 2, after the hidden item template.
    ItemToggle(dropdown, 1)->set_isOn(true);
    EXPECT_EQ(1, dropdown->get_selectedIndex());
    EXPECT_EQ((std::vector<int32_t>{1}), Selections());
    EXPECT_EQ("B", Caption(dropdown));
    // The blocker goes at once, while the list itself stays until the delay has passed.
    EXPECT_EQ(nullptr, dropdown->m_clickBlocker.Get());
    // A frame before the clock moves, so that the wait begins at the time of the choice.
    ScriptFrame();
    SetTime(100.1f);
    ScriptFrame();
    EXPECT_TRUE(dropdown->get_isListOpen()) << "still fading out";
    // At 100.1 only half of the 0.2 seconds had passed; at 100.2 the wait is over and the next
    // frame removes the list.
    SetTime(100.2f);
    ScriptFrame();
    EXPECT_FALSE(dropdown->get_isListOpen());
    EXPECT_EQ(0, dropdown->m_listItems->get_Count());
    dropdown->OpenList();
    EXPECT_TRUE(dropdown->get_isListOpen()) << "opens again once gone";
}

TEST_F(FontrixDropdownTest, AListenerThatDestroysTheDropdownLeavesItUntouched)
{
    FNX_Dropdown* dropdown = MakeDropdown();
    auto* listener = ostrel::New<FontrixDropdownTests::DestroyingListener>();
    listener->dropdown = dropdown;
    listener->next = Managed(NewRect("Next", nullptr, 10, 10));
    // This listener comes after the logging one from MakeDropdown, so the value is logged before
    // the dropdown is destroyed.
    dropdown->get_selectionChanged()->AddListener(
        ostrel::NewDelegate<LudexEngine::Events::Generic::LudexEventCallback<int32_t>,
            &FontrixDropdownTests::DestroyingListener::Changed>(listener));
    dropdown->OpenList();
    ASSERT_TRUE(dropdown->get_isListOpen());
    Toggle* second = ItemToggle(dropdown, 1);
    second->set_isOn(true);
    // The engine's equality counts a destroyed object as null, although the pointer itself still
    // is not, so a plain pointer comparison would not do.
    EXPECT_TRUE(LudexEngine::Object::op_Equality(dropdown, nullptr));
    EXPECT_EQ(listener->next.Get(),
        LudexEngine::EventSystems::EventSystem::GetCurrent()->get_currentSelectedGameObject())
        << "the closing steps do not run for the destroyed dropdown";
}

TEST_F(FontrixDropdownTest, ATemplateWhoseOnlyToggleIsOnItselfIsRefusedAndOpensNothing)
{
    FNX_Dropdown* dropdown = MakeDropdown(0.0f, false);
    dropdown->OpenList();
    EXPECT_FALSE(dropdown->get_isListOpen());
    // The template is not marked ready after the refusal, and it must be left hidden.
    EXPECT_FALSE(dropdown->m_templateReady);
    EXPECT_FALSE(m_Template->IsActive());
    bool logged = false;
    // Other messages may be in the log as well, so one match anywhere is enough.
    for (const std::string& message : m_Log.Messages())
        logged |= message.find("must have a child GameObject with a Toggle") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(FontrixDropdownTest, DisablingDestroysTheListAndLeavesTheSelectablesOnce)
{
    FNX_Dropdown* dropdown = MakeDropdown();
    // Counted before opening, with the template hidden, so the number leaves out the item toggles
    // that an open list adds.
    const int32_t before = LudexEngine::UI::Selectable::get_allSelectables()->get_Count();
    dropdown->OpenList();
    ASSERT_TRUE(dropdown->get_isListOpen());
    dropdown->set_enabled(false);
    // Checked without a frame in between: disabling does not wait for the delay used after a
    // choice.
    EXPECT_FALSE(dropdown->get_isListOpen());
    EXPECT_EQ(nullptr, dropdown->m_clickBlocker.Get());
    dropdown->set_enabled(true);
    ScriptFrame();
    // An equal count shows two things: the toggles of the destroyed list have left the registry,
    // and the dropdown is in it once, not twice, after going off and on.
    EXPECT_EQ(before, LudexEngine::UI::Selectable::get_allSelectables()->get_Count());
}

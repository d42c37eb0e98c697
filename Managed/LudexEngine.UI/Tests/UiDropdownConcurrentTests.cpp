// The dropdown over the real engine (cloning its list starts worker threads): its value and options,
// the list it opens from a template on a canvas above a blocker, choosing an item, and the template
// checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Managed/LudexEngine.UI/UiDropdown.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Transform/RectTransform.h"

namespace UiEventTests
{
    struct DropdownListener : System::Object
    {
        void _ctor() {}
        void Changed(int32_t value);
    };

    std::vector<int32_t>& DropdownLog()
    {
        static std::vector<int32_t> log;
        return log;
    }

    void DropdownListener::Changed(int32_t value)
    {
        DropdownLog().push_back(value);
    }
}

OSTREL_CLASS(UiEventTests::DropdownListener, System::Object)
{
    OSTREL_CTOR()
    OSTREL_METHOD(Changed)
}

using namespace UiEventTests;
using LudexEngine::UI::Dropdown;
using LudexEngine::UI::Toggle;

namespace
{
    class UiDropdownTest : public UiEventTest
    {
    protected:
        void SetUp() override
        {
            UiEventTest::SetUp();
            if (IsSkipped())
                return;
            DropdownLog().clear();
            // Destroyed objects go at the end of the frame.
            if (GetDelayedCallManagerPtr() == nullptr)
            {
                m_Calls = static_cast<DelayedCallManager*>(Object::Produce(TypeOf<DelayedCallManager>(),
                    TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
                SetManagerInContext(kDelayedCallManager, m_Calls);
            }
        }
        void TearDown() override
        {
            UiEventTest::TearDown();
            if (m_Calls != nullptr)
            {
                m_Calls->Update(DelayedCallManager::kRunDynamicFrameRate);
                SetManagerInContext(kDelayedCallManager, nullptr);
                Object::DestroyObject(m_Calls);
            }
        }
        template<typename T>
        T* AddUiClass(GameObject* go, const char* name)
        {
            return Add<T>(go, "LudexEngine.UI.dll", "LudexEngine.UI", name);
        }
        // A dropdown with three options in an overlay canvas; its template holds one item toggle.
        Dropdown* MakeDropdown(bool withToggle = true)
        {
            GameObject* canvas = NewRect("Canvas", nullptr, 800, 600);
            AddComponent(*canvas, TypeOf<UI::Canvas>());
            canvas->QueryComponent<UI::Canvas>()->SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
            GameObject* control = NewRect("Dropdown", canvas, 160, 30);
            m_Template = NewRect("Template", control, 160, 150);
            GameObject* content = NewRect("Content", m_Template, 160, 28);
            GameObject* item = NewRect("Item", content, 160, 20);
            // The dropdown adds the item's DropdownItem itself.
            if (withToggle)
                AddUiClass<Toggle>(item, "Toggle");
            m_Template->SetActive(false);
            auto* dropdown = AddUiClass<Dropdown>(control, "Dropdown");
            dropdown->set_template(ManagedRect(m_Template));
            auto* texts = ostrel::New<List<System::String*>>();
            for (const char* option : {"Easy", "Normal", "Hard"})
                texts->Add(ostrel::NewString(option));
            dropdown->AddOptionTexts(texts);
            dropdown->get_onValueChanged()->AddListener(
                ostrel::NewDelegate<LudexEngine::Events::Generic::LudexEventCallback<int32_t>,
                    &DropdownListener::Changed>(ostrel::New<DropdownListener>()));
            return dropdown;
        }

        GameObject* m_Template = nullptr;
        DelayedCallManager* m_Calls = nullptr;
    };
}

TEST_F(UiDropdownTest, TheValueClampsToTheOptionsAndOnlyAChangeFiresTheEvent)
{
    Dropdown* dropdown = MakeDropdown();
    dropdown->set_value(7);
    EXPECT_EQ(2, dropdown->get_value());
    dropdown->set_value(2);
    dropdown->SetValueWithoutNotify(0);
    EXPECT_EQ(0, dropdown->get_value());
    EXPECT_EQ((std::vector<int32_t>{2}), DropdownLog());

    dropdown->set_value(1);
    dropdown->ClearOptions();
    EXPECT_EQ(0, dropdown->get_value());
    dropdown->set_value(1);  // no options: nothing
    EXPECT_EQ(0, dropdown->get_value());
    EXPECT_EQ((std::vector<int32_t>{2, 1}), DropdownLog());
}

TEST_F(UiDropdownTest, ShowOpensTheListAboveABlockerAndChoosingAnItemSetsTheValueAndCloses)
{
    Dropdown* dropdown = MakeDropdown();
    dropdown->set_value(1);
    DropdownLog().clear();
    dropdown->Show();
    ASSERT_TRUE(dropdown->IsExpanded());
    ASSERT_EQ(3, dropdown->m_Items->get_Count());
    EXPECT_TRUE(dropdown->m_Items->get_Item(1)->get_toggle()->get_isOn());
    EXPECT_FALSE(dropdown->m_Items->get_Item(0)->get_toggle()->get_isOn());
    EXPECT_FALSE(m_Template->IsActive()) << "the template stays hidden";

    // The list sorts at 30000 over everything; the blocker just below it, over the whole canvas.
    auto* listCanvas = dropdown->m_Dropdown->GetComponent<LudexEngine::UIModule::Canvas>();
    auto* blockerCanvas = dropdown->m_Blocker->GetComponent<LudexEngine::UIModule::Canvas>();
    ASSERT_NE(nullptr, listCanvas);
    ASSERT_NE(nullptr, blockerCanvas);
    EXPECT_EQ(30000, listCanvas->get_sortingOrder());
    EXPECT_EQ(29999, blockerCanvas->get_sortingOrder());
    auto* blockerRect = ostrel::As<LudexEngine::RectTransform>(dropdown->m_Blocker->get_transform());
    auto* canvasRect = ostrel::As<LudexEngine::RectTransform>(blockerRect->get_parent());
    ASSERT_NE(nullptr, canvasRect);
    EXPECT_EQ(canvasRect->get_rect().width, blockerRect->get_rect().width);
    EXPECT_EQ(canvasRect->get_rect().height, blockerRect->get_rect().height);
    EXPECT_EQ(1.0f, blockerRect->get_anchorMax().x);
    // It catches taps with a clear image and a button.
    auto* blockerImage = dropdown->m_Blocker->GetComponent<LudexEngine::UI::Image>();
    ASSERT_NE(nullptr, blockerImage);
    EXPECT_EQ(0.0f, blockerImage->GetColor().a);
    ASSERT_NE(nullptr, dropdown->m_Blocker->GetComponent<LudexEngine::UI::Button>());
    // Items stack down from the top of the content, one item height apart.
    const float y0 = dropdown->m_Items->get_Item(0)->get_rectTransform()->get_anchoredPosition().y;
    const float y2 = dropdown->m_Items->get_Item(2)->get_rectTransform()->get_anchoredPosition().y;
    EXPECT_NEAR(40.0f, y0 - y2, 1e-3f);
    // Navigation runs through the items.
    EXPECT_EQ(dropdown->m_Items->get_Item(1)->get_toggle(),
        dropdown->m_Items->get_Item(0)->get_toggle()->get_navigation().get_selectOnDown());

    // Choosing the current item closes without an event; another one fires once and closes.
    dropdown->OnSelectItem(dropdown->m_Items->get_Item(1)->get_toggle());
    EXPECT_TRUE(DropdownLog().empty());
    EXPECT_EQ(nullptr, dropdown->m_Blocker.Get());
    dropdown->ImmediateDestroyDropdownList();
    dropdown->Show();
    dropdown->OnSelectItem(dropdown->m_Items->get_Item(2)->get_toggle());
    EXPECT_EQ(2, dropdown->get_value());
    EXPECT_EQ((std::vector<int32_t>{2}), DropdownLog());
    EXPECT_EQ(nullptr, dropdown->m_Blocker.Get());

    // A tap on the blocker closes the list and keeps the value.
    dropdown->ImmediateDestroyDropdownList();
    dropdown->Show();
    ASSERT_NE(nullptr, dropdown->m_Blocker.Get());
    dropdown->m_Blocker->GetComponent<LudexEngine::UI::Button>()->get_onClick()->Invoke();
    EXPECT_EQ(nullptr, dropdown->m_Blocker.Get());
    EXPECT_EQ(2, dropdown->get_value());
    EXPECT_EQ((std::vector<int32_t>{2}), DropdownLog());
}

// A script or scene change can destroy the open list and its blocker behind the dropdown's back.
TEST_F(UiDropdownTest, AListAndBlockerDestroyedFromOutsideCountAsClosed)
{
    Dropdown* dropdown = MakeDropdown();
    auto destroyListAndBlocker = [dropdown] {
        DestroyObjectHighLevel(static_cast<GameObject*>(dropdown->m_Dropdown->m_CachedPtr.value));
        DestroyObjectHighLevel(static_cast<GameObject*>(dropdown->m_Blocker->m_CachedPtr.value));
    };
    dropdown->Show();
    ASSERT_TRUE(dropdown->IsExpanded());
    destroyListAndBlocker();
    m_Log.Clear();
    EXPECT_FALSE(dropdown->IsExpanded());
    dropdown->Hide();

    // It opens again, and closing by disabling finds nothing left to destroy.
    dropdown->Show();
    EXPECT_TRUE(dropdown->IsExpanded());
    EXPECT_EQ(3, dropdown->m_Items->get_Count());
    destroyListAndBlocker();
    dropdown->set_enabled(false);
    EXPECT_EQ(nullptr, dropdown->m_Dropdown.Get());
    EXPECT_EQ(nullptr, dropdown->m_Blocker.Get());
    EXPECT_EQ(std::vector<std::string>{}, m_Log.Messages());
}

// A list hanging below its control opens there while it fits in the canvas, and above the control
// (its layout flipped on y) when its bottom would leave the canvas.
TEST_F(UiDropdownTest, AListThatWouldLeaveTheCanvasBelowOpensAboveTheControl)
{
    Dropdown* dropdown = MakeDropdown();
    LudexEngine::RectTransform* listTemplate = ManagedRect(m_Template);
    listTemplate->set_anchorMin(Vector2{0.0f, 0.0f});
    listTemplate->set_anchorMax(Vector2{1.0f, 0.0f});
    listTemplate->set_pivot(Vector2{0.5f, 1.0f});
    listTemplate->set_anchoredPosition(Vector2{0.0f, 2.0f});
    listTemplate->set_sizeDelta(Vector2{0.0f, 150.0f});
    auto* control = ostrel::As<LudexEngine::RectTransform>(dropdown->get_transform());
    // A world-space canvas keeps its own 800 x 600 (an overlay one takes the screen's size).
    auto* canvasRect = ostrel::As<LudexEngine::RectTransform>(control->get_parent());
    canvasRect->GetComponent<LudexEngine::UIModule::Canvas>()->set_renderMode(
        LudexEngine::UIModule::RenderMode::WorldSpace);
    canvasRect->set_sizeDelta(Vector2{800.0f, 600.0f});
    struct Case
    {
        float controlY;
        float pivotY, anchorY, positionY;
    };
    const Case cases[] = {{200.0f, 1.0f, 0.0f, 2.0f}, {-270.0f, 0.0f, 1.0f, -2.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.controlY);
        control->set_anchoredPosition(Vector2{0.0f, c.controlY});
        dropdown->Show();
        ASSERT_TRUE(dropdown->IsExpanded());
        auto* list = ostrel::As<LudexEngine::RectTransform>(dropdown->m_Dropdown->get_transform());
        EXPECT_EQ(c.pivotY, list->get_pivot().y);
        EXPECT_EQ(c.anchorY, list->get_anchorMin().y);
        EXPECT_EQ(c.anchorY, list->get_anchorMax().y);
        EXPECT_EQ(c.positionY, list->get_anchoredPosition().y);
        EXPECT_EQ(0.5f, list->get_pivot().x) << "x is not flipped";
        dropdown->Hide();
        dropdown->ImmediateDestroyDropdownList();
    }
}

TEST_F(UiDropdownTest, ATemplateWithoutAnItemToggleIsRefusedWithAnErrorAndOpensNothing)
{
    Dropdown* dropdown = MakeDropdown(false);
    dropdown->Show();
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_FALSE(m_Template->IsActive());
    bool logged = false;
    for (const std::string& message : m_Log.Messages())
        logged |= message.find("must have a child GameObject with a Toggle") != std::string::npos;
    EXPECT_TRUE(logged);
}

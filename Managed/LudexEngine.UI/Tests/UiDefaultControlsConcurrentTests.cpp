// The default control factories over the real engine (their texts start worker threads): labels and
// texts, the dropdown's list template and scrollbar, the scroll view's content, and layers down the tree.
#include <gtest/gtest.h>

#include <string>

#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Managed/LudexEngine.UI/UiDefaultControls.h"
#include "Managed/LudexEngine.UI/UiText.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/ScriptingBackend/ScriptingObjectNativePtr.h"

using namespace UiEventTests;
using LudexEngine::UI::ControlResources;
using LudexEngine::UI::DefaultControls;

namespace
{
    // Adds a DelayedCallManager to the base fixture when the context has none, and helpers that
    // reach through the managed object tree.
    class UiDefaultControlsTest : public UiEventTest
    {
    protected:
        void SetUp() override
        {
            UiEventTest::SetUp();
            // GTEST_SKIP in the base returns only from the base's SetUp. Without this check the
            // code below would go on in a process where the runtime was not set up for these
            // tests.
            if (IsSkipped())
                return;
            // A manager that is already registered is left alone. m_Calls then stays null, and
            // TearDown takes that as a sign that there is nothing of its own to remove.
            if (GetDelayedCallManagerPtr() == nullptr)
            {
                m_Calls = static_cast<DelayedCallManager*>(Object::Produce(TypeOf<DelayedCallManager>(),
                    TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
                SetManagerInContext(kDelayedCallManager, m_Calls);
            }
        }
        void TearDown() override
        {
            // Goes first, so the kept objects are destroyed while the call manager is still
            // registered and can take calls made on the way.
            UiEventTest::TearDown();
            if (m_Calls != nullptr)
            {
                // Runs the calls that are due before their manager goes. The context is cleared
                // ahead of the destruction so that it doesn't point at a dead object.
                m_Calls->Update(DelayedCallManager::kRunDynamicFrameRate);
                SetManagerInContext(kDelayedCallManager, nullptr);
                Object::DestroyObject(m_Calls);
            }
        }
        // Destroyed with the fixture.
        LudexEngine::GameObject* Keep(LudexEngine::GameObject* go)
        {
            // Goes from the managed object to the native one and stores its instance ID, not a
            // pointer: the teardown looks IDs up, so an object destroyed earlier is skipped. The
            // argument is returned so that a factory call can be wrapped in place.
            auto* native = static_cast<Object*>(ScriptingObjectGetNativePtr(reinterpret_cast<ScriptingObjectPtr>(go)));
            m_Objects.push_back(native->GetInstanceID());
            return go;
        }
        static LudexEngine::RectTransform* RectOf(LudexEngine::GameObject* go)
        {
            return ostrel::As<LudexEngine::RectTransform>(go->get_transform());
        }
        static LudexEngine::GameObject* Child(LudexEngine::GameObject* go, int32_t index)
        {
            return go->get_transform()->GetChild(index)->get_gameObject();
        }
        template<typename T>
        static T* Get(LudexEngine::GameObject* go)
        {
            return go->GetComponent<T>();
        }
        static std::string Str(System::String* text) { return LudexEngine::EventSystems::UiText::Utf8(text); }
        static bool AllOnLayer(LudexEngine::GameObject* go, int32_t layer)
        {
            bool all = go->get_layer() == layer;
            // The recursive call stands left of &&, so each child is visited even after a
            // mismatch. A single object on another layer, however deep, makes the result false.
            for (int32_t i = 0; i < go->get_transform()->get_childCount(); ++i)
                all = AllOnLayer(Child(go, i), layer) && all;
            return all;
        }

        // Set only when SetUp made the manager; the fixture then owns it.
        DelayedCallManager* m_Calls = nullptr;
    };
}

TEST_F(UiDefaultControlsTest, LabelsReadTheirControlsNamesAndTheInputFieldStartsEmptyWithAnItalicHint)
{
    ControlResources resources{};
    for (LudexEngine::GameObject* control :
        {Keep(DefaultControls::CreateButton(resources)), Keep(DefaultControls::CreateToggle(resources))})
    {
        // The label is taken to be the last child, whatever comes before it: with two children
        // this is index 1, with one child index 0.
        auto* label = Get<LudexEngine::UI::Text>(Child(control, control->get_transform()->get_childCount() - 1));
        ASSERT_NE(nullptr, label);
        EXPECT_EQ(Str(control->get_name()), Str(label->GetText()));
        // Color channels run from 0 to 1, so a grey of 50 out of 255 is about 0.196.
        EXPECT_NEAR(50.0f / 255.0f, label->GetColor().r, 1e-6f);
        // The factories leave a new control without a parent; the tests below attach theirs with
        // SetParentAndAlign.
        EXPECT_EQ(nullptr, control->get_transform()->get_parent());
    }
    auto* toggle = Get<LudexEngine::UI::Toggle>(Keep(DefaultControls::CreateToggle(resources)));
    EXPECT_TRUE(toggle->get_isOn());
    EXPECT_NE(nullptr, toggle->graphic.Get());

    LudexEngine::GameObject* inputGo = Keep(DefaultControls::CreateInputField(resources));
    auto* field = Get<LudexEngine::UI::InputField>(inputGo);
    // ASSERT, because the next lines call through this pointer.
    ASSERT_NE(nullptr, field->get_textComponent());
    EXPECT_EQ("", Str(field->get_textComponent()->GetText()));
    EXPECT_FALSE(field->get_textComponent()->GetSupportRichText());
    auto* hint = ostrel::As<LudexEngine::UI::Text>(field->get_placeholder());
    ASSERT_NE(nullptr, hint);
    // 2 is the italic font style.
    EXPECT_EQ(2, hint->GetFontStyle());
    EXPECT_NEAR(0.5f, hint->GetColor().a, 1e-6f);
    EXPECT_EQ(160.0f, RectOf(inputGo)->get_sizeDelta().x);
}

TEST_F(UiDefaultControlsTest, DropdownShowsTheFirstOfThreeOptionsWithItsScrollbarAlongTheTemplate)
{
    auto* parent = Keep(ostrel::New<LudexEngine::GameObject>(ostrel::NewString("Parent")));
    parent->AddComponent(ostrel::TypeObjectOf<LudexEngine::RectTransform>());
    // Set before SetParentAndAlign, so that the parent's layer is there to be passed down to the
    // new control.
    parent->set_layer(5);
    // Not passed to Keep: the next line makes it a child of parent, which is kept.
    LudexEngine::GameObject* root = DefaultControls::CreateDropdown(ControlResources{});
    DefaultControls::SetParentAndAlign(root, parent);

    auto* dropdown = Get<LudexEngine::UI::Dropdown>(root);
    ASSERT_NE(nullptr, dropdown);
    EXPECT_EQ(3, dropdown->get_options()->get_Count());
    EXPECT_EQ(0, dropdown->get_value());
    EXPECT_EQ("Option A", Str(dropdown->get_captionText()->GetText()));
    LudexEngine::GameObject* templateGo = dropdown->get_template()->get_gameObject();
    // The template itself stays hidden; it serves as the pattern for the list.
    EXPECT_FALSE(templateGo->get_activeSelf());

    auto* scroll = Get<LudexEngine::UI::ScrollRect>(templateGo);
    auto* bar = scroll->get_verticalScrollbar();
    ASSERT_NE(nullptr, bar);
    LudexEngine::RectTransform* barRect = RectOf(bar->get_gameObject());
    EXPECT_EQ(templateGo->get_transform(), barRect->get_parent());
    // get_rect gives the resolved size, while sizeDelta would depend on how the anchors lie.
    EXPECT_FLOAT_EQ(20.0f, barRect->get_rect().width);
    EXPECT_FLOAT_EQ(150.0f, barRect->get_rect().height);
    // Flush with the right edge.
    EXPECT_EQ(1.0f, barRect->get_anchorMin().x);
    // Only the three values together put the bar flush: the anchor picks the parent's right edge,
    // the pivot picks the bar's own right edge, and the offset between them is 0. The 20 units of
    // width then reach inward.
    EXPECT_EQ(1.0f, barRect->get_pivot().x);
    EXPECT_EQ(0.0f, barRect->get_anchoredPosition().x);
    // The whole tree took the parent's layer, the scrollbar's children too.
    EXPECT_TRUE(AllOnLayer(root, 5));
    // When the check of the whole tree fails, this one tells whether the scrollbar's part is among
    // what missed the layer.
    EXPECT_TRUE(AllOnLayer(bar->get_gameObject(), 5));

    // The template is one the dropdown accepts: the list opens with an item per option.
    parent->AddComponent(ostrel::TypeObjectOf<LudexEngine::UIModule::Canvas>());
    dropdown->Show();
    EXPECT_TRUE(dropdown->IsExpanded());
    // One item for each of the three default options counted above.
    EXPECT_EQ(3, dropdown->m_Items->get_Count());
    dropdown->ImmediateDestroyDropdownList();
}

TEST_F(UiDefaultControlsTest, ScrollViewContentIsAHundredTallerThanTheViewAndAsWideAsTheViewport)
{
    // Has a RectTransform but no Canvas component: this test reads only the layout, for which a
    // parent rectangle is enough.
    auto* canvas = Keep(ostrel::New<LudexEngine::GameObject>(ostrel::NewString("Canvas")));
    canvas->AddComponent(ostrel::TypeObjectOf<LudexEngine::RectTransform>());
    LudexEngine::GameObject* view = DefaultControls::CreateScrollView(ControlResources{});
    DefaultControls::SetParentAndAlign(view, canvas);
    auto* scroll = Get<LudexEngine::UI::ScrollRect>(view);
    LudexEngine::RectTransform* content = scroll->get_content();
    ASSERT_NE(nullptr, content);
    EXPECT_FLOAT_EQ(300.0f, content->get_rect().height);
    // Together with the line above this fixes the view's height: 300 = 200 + 100. The vertical
    // scrollbar checked at the end is 200 high, so it runs along the full view.
    EXPECT_FLOAT_EQ(RectOf(view)->get_rect().height + 100.0f, content->get_rect().height);
    // Measured against the viewport and not the view, since the two need not be equally wide.
    EXPECT_FLOAT_EQ(scroll->get_viewport()->get_rect().width, content->get_rect().width);
    ASSERT_NE(nullptr, scroll->get_horizontalScrollbar());
    ASSERT_NE(nullptr, scroll->get_verticalScrollbar());
    EXPECT_FLOAT_EQ(200.0f, RectOf(scroll->get_verticalScrollbar()->get_gameObject())->get_rect().height);
}

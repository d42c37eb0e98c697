// The UI components' stored forms. Former keys: each component is written with values other than its
// defaults, the type tree's keys are renamed to the old ones, and another component of its class reads
// the data back. Typed events: the stored listeners of the controls' events load and run. Threaded: a text's generators have a finaliser, which starts the finaliser thread.
#include <gtest/gtest.h>

#include "Managed/LudexEngine.CoreModule/Events.h"
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Managed/LudexEngine.UI/UiDropdown.h"
#include "Managed/LudexEngine.UI/UiGraphics.h"
#include "Managed/LudexEngine.UI/UiImage.h"
#include "Managed/LudexEngine.UI/UiInputField.h"
#include "Managed/LudexEngine.UI/UiRawImage.h"
#include "Managed/LudexEngine.UI/UiScrollRect.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"
#include "Managed/LudexEngine.UI/UiTextGraphic.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/GameObjects/GameObjectUtility.h"

using namespace UiEventTests;
using LudexEngine::Color;
using LudexEngine::Events::ListenerMode;
using LudexEngine::Events::LudexEventBase;
using LudexEngine::Events::PersistentCall;

namespace
{
    // Fixture for storing one component and reading its data into a second of the same class. Pair
    // builds the two, Listen puts a stored listener on an event, and ReadBack does the round trip
    // with no key renamed, so a test can go on to drive the component that was read. Textures and
    // sprites the tests create are listed in m_Assets and destroyed in TearDown.
    class UiStoredFormsConcurrentTest : public UiEventTest
    {
    protected:
        void SetUp() override
        {
            UiEventTest::SetUp();
            // A skipped base set-up must end here too, before the graphics caps are changed.
            if (IsSkipped())
                return;
            // Kept because TearDown writes these caps back over the global ones.
            m_SavedCaps = AllowSampledRGBA32();
        }
        void TearDown() override
        {
            // The assets are destroyed one by one in the order they were listed, while the base
            // fixture is still up.
            for (LudexEngine::Object* asset : m_Assets)
                LudexEngine::Object::DestroyImmediate(asset);
            m_Assets.clear();
            UiEventTest::TearDown();
            // The caps are global to the process, so without this later tests would run with the
            // changed ones. It comes last, after the base tear-down.
            GetGraphicsCaps() = m_SavedCaps;
        }
        // The component that a read of the stored one into the other leaves on the other's behaviour.
        template<typename T>
        static T* ReadBack(std::pair<T*, T*> pair)
        {
            // Stays null unless the read fills it in, which is why callers assert on the result
            // before using it.
            System::Object* read = nullptr;
            // The empty list renames nothing, so the data is read under its current keys. A failed
            // read is reported here but does not stop the test.
            EXPECT_TRUE(ReadsUnderFormerKeys(pair.first, pair.second, {}, &read));
            // The cast is unchecked: it relies on the object read being of the same class as the
            // pair.
            return reinterpret_cast<T*>(read);
        }
        // Two components of the class on objects of their own: the one to store and the one to read into.
        template<typename T>
        std::pair<T*, T*> Pair(const char* namespaze, const char* cls)
        {
            T* made[2];
            // Iterating by reference lets the loop fill the array, which starts uninitialised.
            for (T*& component : made)
            {
                GameObject* go = NewRect(cls, nullptr, 100, 100);
                // The canvas renderer is added before the component itself, for every class,
                // whether it draws or not.
                AddComponent(*go, TypeOf<UI::CanvasRenderer>());
                component = Add<T>(go, "LudexEngine.UI.dll", namespaze, cls);
            }
            // The order matters to callers: first is stored, second is read into.
            return {made[0], made[1]};
        }
        // A stored listener on the event that calls the target's method, without arguments or with the event's.
        static void Listen(LudexEventBase* e, LudexEngine::Object* target, const char* method,
            ListenerMode mode = ListenerMode::Void)
        {
            // The call goes straight into the event's persistent group, the part that is stored
            // with the component. The method is given by name only, so a misspelt or renamed
            // method would not be caught when this compiles.
            auto* call = ostrel::New<PersistentCall>();
            call->target = target;
            call->methodName = ostrel::NewString(method);
            call->mode = mode;
            e->persistentCallGroup->AddListener(call);
        }
        LudexEngine::Texture2D* NewTexture()
        {
            auto* texture = ostrel::New<LudexEngine::Texture2D>(8, 8);
            // Listed at once, so a caller need not release the texture, even when a later
            // assertion ends the test early.
            m_Assets.push_back(texture);
            return texture;
        }

        GraphicsCaps m_SavedCaps;
        std::vector<LudexEngine::Object*> m_Assets;
    };
}

TEST_F(UiStoredFormsConcurrentTest, GraphicsReadTheirMaterialTextureAndSpriteUnderFormerKeys)
{
    auto raw = Pair<LudexEngine::UI::RawImage>("LudexEngine.UI", "RawImage");
    raw.first->m_Material = LudexEngine::UI::Graphic::GetDefaultGraphicMaterial();
    raw.first->m_Texture = NewTexture();
    // Each entry gives the current key on the left and the former key it is renamed to on the
    // right.
    EXPECT_TRUE(ReadsUnderFormerKeys(raw.first, raw.second, {{"m_Material", "m_Mat"}, {"m_Texture", "m_Tex"}}));

    auto image = Pair<LudexEngine::UI::Image>("LudexEngine.UI", "Image");
    // The rectangle covers the whole 8 x 8 texture and the pivot is its centre. NewTexture lists
    // the texture itself, so only the sprite has to be added to m_Assets.
    auto* sprite = LudexEngine::Sprite::Create(NewTexture(), LudexEngine::Rect{0, 0, 8, 8},
        LudexEngine::Vector2{0.5f, 0.5f}, 100.0f, 0, LudexEngine::SpriteMeshType::FullRect,
        LudexEngine::Vector4{0, 0, 0, 0});
    m_Assets.push_back(sprite);
    image.first->m_Sprite = sprite;
    EXPECT_TRUE(ReadsUnderFormerKeys(image.first, image.second, {{"m_Sprite", "m_Frame"}}));

    auto text = Pair<LudexEngine::UI::Text>("LudexEngine.UI", "Text");
    // The font settings live in an object inside the text, so their current keys below are dotted
    // paths such as m_FontData.m_FontSize, while the former ones are single names.
    LudexEngine::UI::FontData* font = text.first->m_FontData;
    font->m_FontSize = 31;
    font->m_FontStyle = 2;
    font->m_Alignment = 4;
    font->m_RichText = false;
    EXPECT_TRUE(ReadsUnderFormerKeys(text.first, text.second,
        {{"m_FontData.m_FontSize", "fontSize"}, {"m_FontData.m_FontStyle", "fontStyle"},
            {"m_FontData.m_Alignment", "alignment"}, {"m_FontData.m_RichText", "richText"}}));
}

TEST_F(UiStoredFormsConcurrentTest, ControlsRaycastersAndModulesReadTheirFormerKeys)
{
    auto button = Pair<LudexEngine::UI::Button>("LudexEngine.UI", "Button");
    // The listener gives the event something to store; the button is never clicked in this test.
    Listen(button.first->get_onClick(), button.first, "Press");
    EXPECT_TRUE(ReadsUnderFormerKeys(button.first, button.second, {{"m_OnClick", "onClick"}}));

    using LudexEngine::UI::InputField;
    auto field = Pair<InputField>("LudexEngine.UI", "InputField");
    InputField* f = field.first;
    f->m_InputType = InputField::InputType::Password;
    f->m_AsteriskChar = u'#';
    f->m_KeyboardType = 4;
    f->m_HideMobileInput = true;
    f->m_CharacterValidation = InputField::CharacterValidation::Alphanumeric;
    f->m_CharacterLimit = 12;
    Listen(f->m_OnEndEdit, f, "ActivateInputField");
    Listen(f->m_OnValueChanged, f, "ForceLabelUpdate");
    f->m_CaretColor = Color{0.1f, 0.2f, 0.3f, 0.4f};
    f->m_Text = ostrel::NewString("stored");
    // All ten keys are renamed in one read. The former keys cannot be worked out from the current
    // ones: m_OnEndEdit was stored as m_OnSubmit, m_CaretColor as selectionColor and m_Text as
    // mValue.
    EXPECT_TRUE(ReadsUnderFormerKeys(f, field.second,
        {{"m_InputType", "inputType"}, {"m_AsteriskChar", "asteriskChar"}, {"m_KeyboardType", "keyboardType"},
            {"m_HideMobileInput", "hideMobileInput"}, {"m_CharacterValidation", "validation"},
            {"m_CharacterLimit", "characterLimit"}, {"m_OnEndEdit", "m_OnSubmit"},
            {"m_OnValueChanged", "onValueChange"}, {"m_CaretColor", "selectionColor"}, {"m_Text", "mValue"}}));

    auto raycaster = Pair<LudexEngine::UI::GraphicRaycaster>("LudexEngine.UI", "GraphicRaycaster");
    raycaster.first->m_IgnoreReversedGraphics = false;
    raycaster.first->m_BlockingObjects = LudexEngine::UI::BlockingObjects::All;
    EXPECT_TRUE(ReadsUnderFormerKeys(raycaster.first, raycaster.second,
        {{"m_IgnoreReversedGraphics", "ignoreReversedGraphics"}, {"m_BlockingObjects", "blockingObjects"}}));

    auto standalone = Pair<StandaloneInputModule>("LudexEngine.EventSystems", "StandaloneInputModule");
    standalone.first->m_ForceModuleActive = true;
    EXPECT_TRUE(ReadsUnderFormerKeys(standalone.first, standalone.second,
        {{"m_ForceModuleActive", "m_AllowActivationOnMobileDevice"}}));
    // The field has the same name as in the standalone module but a different former key, so the
    // two entries cannot be swapped.
    auto touch = Pair<TouchInputModule>("LudexEngine.EventSystems", "TouchInputModule");
    touch.first->m_ForceModuleActive = true;
    EXPECT_TRUE(
        ReadsUnderFormerKeys(touch.first, touch.second, {{"m_ForceModuleActive", "m_AllowActivationOnStandalone"}}));

    auto trigger = Pair<EventTrigger>("LudexEngine.EventSystems", "EventTrigger");
    auto* entry = ostrel::New<EventTriggerEntry>();
    entry->eventID = EventTriggerKind(2);
    // The entry is added through get_triggers, while the key it is stored under is m_Delegates.
    trigger.first->get_triggers()->Add(entry);
    EXPECT_TRUE(ReadsUnderFormerKeys(trigger.first, trigger.second, {{"m_Delegates", "delegates"}}));
}

// The controls' events are classes of their own, so that the serializer stores them: listeners stored
// on one control load into another and run with the event's argument.
TEST_F(UiStoredFormsConcurrentTest, StoredListenersOfTogglesSlidersScrollbarsAndTriggersLoadAndRun)
{
    using LudexEngine::UI::Scrollbar;
    using LudexEngine::UI::Slider;
    using LudexEngine::UI::Toggle;
    constexpr ListenerMode kEventArgument = ListenerMode::EventDefined;

    auto toggle = Pair<Toggle>("LudexEngine.UI", "Toggle");
    // The mirror comes from a pair of its own, so it is neither the toggle stored nor the one read
    // into. The stored listener therefore has to keep its reference to an object outside the pair.
    auto* mirror = Pair<Toggle>("LudexEngine.UI", "Toggle").first;
    mirror->set_isOn(false);
    Listen(toggle.first->onValueChanged, mirror, "set_isOn", kEventArgument);
    Toggle* readToggle = ReadBack(toggle);
    ASSERT_NE(nullptr, readToggle);
    // Switching off first makes the next call a real change whatever state was loaded. The mirror
    // starts off, so finding it on at the end shows that the event's argument, true, reached it.
    readToggle->set_isOn(false);
    readToggle->set_isOn(true);
    EXPECT_TRUE(mirror->get_isOn());

    // A slider's and a scrollbar's value passed on to another of their kind.
    auto passesItsValueOn = [&](auto stored, auto* follower, float value) {
        Listen(stored.first->get_onValueChanged(), follower, "set_value", kEventArgument);
        auto* loaded = ReadBack(stored);
        // A failure here leaves only the lambda, so the test still goes on to the next control.
        ASSERT_NE(nullptr, loaded);
        loaded->set_value(value);
        // The values passed in, 0.75 and 0.25, are exact as floats, so they can be compared
        // without a tolerance.
        EXPECT_EQ(value, follower->get_value());
    };
    passesItsValueOn(Pair<Slider>("LudexEngine.UI", "Slider"), Pair<Slider>("LudexEngine.UI", "Slider").first, 0.75f);
    passesItsValueOn(Pair<Scrollbar>("LudexEngine.UI", "Scrollbar"),
        Pair<Scrollbar>("LudexEngine.UI", "Scrollbar").first, 0.25f);

    auto trigger = Pair<EventTrigger>("LudexEngine.EventSystems", "EventTrigger");
    auto* recorder = AddTest<Recorder>(NewObject("Recorder"), "Recorder");
    auto* entry = ostrel::New<EventTriggerEntry>();
    entry->eventID = EventTriggerKind::Submit;
    Listen(entry->callback, recorder, "OnSubmit", kEventArgument);
    trigger.first->get_triggers()->Add(entry);
    EventTrigger* readEventTrigger = ReadBack(trigger);
    ASSERT_NE(nullptr, readEventTrigger);
    // Emptied just before the call, so that the comparison below sees only what the loaded trigger
    // sends.
    Received().clear();
    // The event is raised on the trigger directly, with data that carries no event system.
    readEventTrigger->OnSubmit(ostrel::New<BaseEventData>(static_cast<EventSystem*>(nullptr)));
    EXPECT_EQ(std::vector<std::string>{"Recorder.Submit"}, Received());
}

// The dropdown's and the scroll view's events too: the chosen index and the normalized position reach the
// listeners stored on them.
TEST_F(UiStoredFormsConcurrentTest, StoredListenersOfDropdownsAndScrollViewsLoadAndRun)
{
    using LudexEngine::UI::Dropdown;
    using LudexEngine::UI::ScrollRect;
    constexpr ListenerMode kEventArgument = ListenerMode::EventDefined;

    // Returns the dropdown it was given, so that it can wrap a Pair call in one expression.
    auto withOptions = [](Dropdown* dropdown) {
        auto* texts = ostrel::New<List<System::String*>>();
        for (const char* option : {"Easy", "Normal", "Hard"})
            texts->Add(ostrel::NewString(option));
        dropdown->AddOptionTexts(texts);
        return dropdown;
    };
    auto dropdown = Pair<Dropdown>("LudexEngine.UI", "Dropdown");
    withOptions(dropdown.first);
    // The follower gets the same three options, so index 2, "Hard", names an option there as well.
    // The dropdown read into is given none directly; the stored one's options come with the read.
    Dropdown* follower = withOptions(Pair<Dropdown>("LudexEngine.UI", "Dropdown").first);
    Listen(dropdown.first->get_onValueChanged(), follower, "set_value", kEventArgument);
    Dropdown* readDropdown = ReadBack(dropdown);
    ASSERT_NE(nullptr, readDropdown);
    readDropdown->set_value(2);
    EXPECT_EQ(2, follower->get_value());

    auto scroll = Pair<ScrollRect>("LudexEngine.UI", "ScrollRect");
    // The target here is a plain rectangle rather than a control: its position setter takes the
    // same two-part vector that the event passes.
    LudexEngine::RectTransform* moved = ManagedRect(NewRect("Moved", nullptr, 10, 10));
    Listen(scroll.first->get_onValueChanged(), moved, "set_anchoredPosition", kEventArgument);
    ScrollRect* readScroll = ReadBack(scroll);
    ASSERT_NE(nullptr, readScroll);
    // The event is invoked directly, since this scroll view has been given no content to move. The
    // two parts differ, 0.25 and 0.75, so swapped axes would show.
    readScroll->get_onValueChanged()->Invoke(LudexEngine::Vector2{0.25f, 0.75f});
    EXPECT_EQ(0.25f, moved->get_anchoredPosition().x);
    EXPECT_EQ(0.75f, moved->get_anchoredPosition().y);
}

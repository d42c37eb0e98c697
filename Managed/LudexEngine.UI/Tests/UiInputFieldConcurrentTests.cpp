// The input field over the real engine (its label, a text graphic, starts the font worker): the text
// setter with validation and the character limit, key editing, and text typed on the platform kit's
// on-screen keyboard reaching the field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/LudexEngine.CoreModule/Screen.h"
#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Managed/LudexEngine.UI/UiInputField.h"
#include "Managed/LudexEngine.UI/UiText.h"
#include "Modules/TextRendering/Font.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Platform/UIKit/Keyboard.h"
#include "PlatformDependent/iPhonePlayer/ApplicationPlatformIPhone.h"
#include "PlatformDependent/iPhonePlayer/ShellServices.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Player/SystemClipboard.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Transform/RectTransform.h"

namespace UiEventTests
{
    // Records the field's events as "changed <text>" and "end <text>".
    struct FieldListener : System::Object
    {
        void _ctor() {}
        void Changed(System::String* text);
        void Ended(System::String* text);
    };

    std::vector<std::string>& FieldLog()
    {
        static std::vector<std::string> log;
        return log;
    }

    void FieldListener::Changed(System::String* text)
    {
        FieldLog().push_back("changed " + LudexEngine::EventSystems::UiText::Utf8(text));
    }

    void FieldListener::Ended(System::String* text)
    {
        FieldLog().push_back("end " + LudexEngine::EventSystems::UiText::Utf8(text));
    }

    // A script field that takes every added character in upper case.
    struct UpperCaseField : LudexEngine::UI::InputField
    {
        void _ctor() { InputField::_ctor(); }
        void AppendCharImpl(char16_t input)
        {
            InputField::AppendCharImpl(input >= u'a' && input <= u'z' ? char16_t(input - 32) : input);
        }
    };
}

OSTREL_CLASS(UiEventTests::FieldListener, System::Object)
{
    OSTREL_CTOR()
    OSTREL_METHODS(Changed, Ended)
}

OSTREL_CLASS(UiEventTests::UpperCaseField, LudexEngine::UI::InputField)
{
    OSTREL_CTOR()
    ostrel_b.template Override<&Self::AppendCharImpl>("Append");
}

using namespace UiEventTests;
using LudexEngine::UI::InputField;
using LudexEngine::UI::InputFieldKey;
using Content = LudexEngine::UI::InputField::ContentType;
using LudexEngine::TextGenerator;

namespace
{
    // The shell's keyboard functions over the platform kit's keyboard.
    class FieldKeyboardServices : public ShellServices
    {
    public:
        void OpenKeyboard(int keyboardType, int autocorrection, int multiline, int secure, int appearance,
            const char* text, const char* placeholder, int characterLimit) override
        {
            plat::Keyboard::Instance().Open(keyboardType, autocorrection, multiline, secure, appearance, text,
                placeholder, characterLimit);
        }
        void ShowKeyboard() override { plat::Keyboard::Instance().Show(); }
        void HideKeyboard() override { plat::Keyboard::Instance().LostFocus(); }
        void SetKeyboardText(const char* text) override { plat::Keyboard::Instance().SetText(text); }
        const char* GetKeyboardText() override
        {
            m_Text = plat::Keyboard::Instance().GetText();
            return m_Text.c_str();
        }
        bool IsKeyboardActive() override { return plat::Keyboard::Instance().IsActive(); }
        int GetKeyboardStatus() override { return plat::Keyboard::Instance().GetStatus(); }
        void SetKeyboardCharacterLimit(int limit) override { plat::Keyboard::Instance().SetCharacterLimit(limit); }
        void GetKeyboardSelection(int* location, int* length) override
        {
            plat::Keyboard::Instance().GetSelection(location, length);
        }
        void SetKeyboardSelection(int location, int length) override
        {
            plat::Keyboard::Instance().SetSelection(location, length);
        }

    private:
        std::string m_Text;
    };

    class UiInputFieldTest : public UiEventTest
    {
    protected:
        void SetUp() override
        {
            UiEventTest::SetUp();
            if (IsSkipped())
                return;
            FieldLog().clear();
            plat::Keyboard::Instance().Reset();
            m_PreviousServices = GetShellServices();
            SetShellServices(&m_Services);
            m_PreviousPlatform = &GetApplicationPlatform();
            SetApplicationPlatform(&m_Platform);
        }
        void TearDown() override
        {
            UiEventTest::TearDown();
            SetShellServices(m_PreviousServices);
            SetApplicationPlatform(m_PreviousPlatform);
            plat::Keyboard::Instance().Reset();
        }
        InputField* Field(Content content, int32_t limit = 0, const char* testClass = nullptr)
        {
            GameObject& go = CreateGameObject("Field", "RectTransform", nullptr);
            m_Objects.push_back(go.GetInstanceID());
            auto* field = testClass != nullptr
                ? AddTest<InputField>(&go, testClass)
                : Add<InputField>(&go, "LudexEngine.UI.dll", "LudexEngine.UI", "InputField");
            field->set_contentType(content);
            field->set_characterLimit(limit);
            GameObject& label = CreateGameObject("Label", "RectTransform", nullptr);
            m_Objects.push_back(label.GetInstanceID());
            AddComponent(label, TypeOf<UI::CanvasRenderer>());
            field->set_textComponent(
                Add<LudexEngine::UI::Text>(&label, "LudexEngine.UI.dll", "LudexEngine.UI", "Text"));
            auto* listener = ostrel::New<FieldListener>();
            field->get_onValueChanged()->AddListener(ostrel::NewDelegate<
                LudexEngine::Events::Generic::LudexEventCallback<System::String*>, &FieldListener::Changed>(listener));
            field->get_onEndEdit()->AddListener(ostrel::NewDelegate<
                LudexEngine::Events::Generic::LudexEventCallback<System::String*>, &FieldListener::Ended>(listener));
            return field;
        }
        // Focuses the field as its next frame would after a tap (it has no font to draw with here).
        static void Focus(InputField* field)
        {
            field->ActivateInputFieldInternal();
            ASSERT_TRUE(field->get_isFocused());
            ASSERT_NE(nullptr, field->get_touchScreenKeyboard());
        }
        static std::string TextOf(InputField* field)
        {
            return LudexEngine::EventSystems::UiText::Utf8(field->get_text());
        }
        static std::u16string Units(InputField* field)
        {
            System::String* s = field->get_text();
            return std::u16string(s->chars, size_t(s->length));
        }

        FieldKeyboardServices m_Services;
        ShellServices* m_PreviousServices = nullptr;
        ApplicationPlatformIPhone m_Platform;
        ApplicationPlatform* m_PreviousPlatform = nullptr;
    };
}

TEST_F(UiInputFieldTest, CharactersTypedOnTheKeyboardPassTheFieldsValidation)
{
    struct Row
    {
        Content content;
        const char* typed;
        const char* expected;
    };
    const Row rows[] = {
        {Content::IntegerNumber, "12a-3", "123"},
        {Content::IntegerNumber, "-4-2", "-42"},
        {Content::DecimalNumber, "1.5.3,2", "1.532"},
        {Content::Alphanumeric, "ab c_9\xC3\xA9", "abc9"},
        {Content::EmailAddress, "a@b@c..d", "a@bc.d"},
        {Content::Name, "john o'neil  x", "John O'neil X"},
        {Content::Name,
            "\xC3\xA9mile \xC3\x89"
            "COLE",
            "\xC3\x89mile \xC3\x89"
            "cole"},  // letters past ASCII
        {Content::Standard, "free text", "free text"},
    };
    MakeStandaloneRig();
    for (const Row& row : rows)
    {
        InputField* field = Field(row.content);
        Focus(field);
        EXPECT_TRUE(plat::Keyboard::Instance().Type(row.typed));
        field->LateUpdate();
        EXPECT_EQ(row.expected, TextOf(field)) << row.typed;
        // The keyboard shows what the field kept.
        EXPECT_EQ(row.expected, plat::Keyboard::Instance().GetText()) << row.typed;
        field->DeactivateInputField();
    }
}

TEST_F(UiInputFieldTest, DoneEndsEditingWithTheTextAndCancelRestoresTheTextBeforeIt)
{
    MakeStandaloneRig();
    InputField* field = Field(Content::Standard);
    field->set_text(ostrel::NewString("old"));
    Focus(field);
    plat::Keyboard::Instance().Type(" new");
    field->LateUpdate();
    plat::Keyboard::Instance().Done();
    field->LateUpdate();
    EXPECT_FALSE(field->get_isFocused());
    EXPECT_EQ((std::vector<std::string>{"changed old", "changed old new", "end old new"}), FieldLog());

    FieldLog().clear();
    Focus(field);
    plat::Keyboard::Instance().Type("!");
    field->LateUpdate();
    plat::Keyboard::Instance().Cancel();
    field->LateUpdate();
    EXPECT_TRUE(field->get_wasCanceled());
    EXPECT_EQ("old new", TextOf(field));
    EXPECT_EQ((std::vector<std::string>{"changed old new!", "changed old new", "end old new"}), FieldLog());
}

TEST_F(UiInputFieldTest, AReturnOnTheKeyboardSubmitsAMultiLineSubmitFieldAlsoAtItsLimit)
{
    MakeStandaloneRig();
    InputField* field = Field(Content::Standard, 3);
    field->set_lineType(InputField::LineType::MultiLineSubmit);
    Focus(field);
    plat::Keyboard::Instance().SetCharacterLimit(0);  // a keyboard that lets everything through
    plat::Keyboard::Instance().Type("abcd\n");
    field->LateUpdate();
    EXPECT_FALSE(field->get_isFocused());
    EXPECT_EQ("abc", TextOf(field));
    EXPECT_EQ("abc", plat::Keyboard::Instance().GetText());
    EXPECT_EQ((std::vector<std::string>{"end abc"}), FieldLog());
}

TEST_F(UiInputFieldTest, TheTextSetterValidatesWithinTheLimitAndHugeOrBrokenTextKeepsIt)
{
    InputField* integer = Field(Content::IntegerNumber);
    integer->set_text(ostrel::NewString("12a-3"));
    EXPECT_EQ("123", TextOf(integer));
    EXPECT_EQ(3, integer->get_caretPosition());

    InputField* limited = Field(Content::Standard, 3);
    limited->set_text(ostrel::NewString("abcdef"));
    EXPECT_EQ("abc", TextOf(limited));
    FieldLog().clear();
    limited->set_text(ostrel::NewString("abc"));
    EXPECT_TRUE(FieldLog().empty()) << "the same text fires nothing";
    limited->set_text(nullptr);
    EXPECT_EQ("", TextOf(limited));
    EXPECT_EQ((std::vector<std::string>{"changed "}), FieldLog());
    limited->set_text(nullptr);
    EXPECT_EQ((std::vector<std::string>{"changed "}), FieldLog()) << "null on an empty text fires nothing";

    // Only the first three are offered: a refused one among them leaves fewer.
    InputField* alnum = Field(Content::Alphanumeric, 3);
    alnum->set_text(ostrel::NewString("a_bcd"));
    EXPECT_EQ("ab", TextOf(alnum));

    // A megabyte, and text with halves of surrogate pairs, under a limit of 10.
    InputField* big = Field(Content::Standard, 10);
    big->set_text(ostrel::NewString(std::string(1 << 20, 'x').c_str()));
    EXPECT_EQ(std::string(10, 'x'), TextOf(big));
    std::u16string broken = u"abcdefghi";
    broken.push_back(char16_t(0xD83D));  // a lone high half at the limit
    broken.push_back(char16_t(0xDE00));
    big->set_text(ostrel::NewStringUTF16(broken.data(), int32_t(broken.size())));
    EXPECT_EQ(u"abcdefghi", Units(big)) << "a pair is not cut in half";
    std::u16string lone = {char16_t(0xDC00), u'a', char16_t(0xD800), u'b'};
    InputField* alnumBig = Field(Content::Alphanumeric, 10);
    alnumBig->set_text(ostrel::NewStringUTF16(lone.data(), int32_t(lone.size())));
    EXPECT_EQ(u"ab", Units(alnumBig));

    // The same megabyte typed on the keyboard of a limited field.
    MakeStandaloneRig();
    InputField* typedInto = Field(Content::Alphanumeric, 10);
    Focus(typedInto);
    plat::Keyboard::Instance().SetCharacterLimit(0);  // a keyboard that lets everything through
    plat::Keyboard::Instance().Type(std::string(1 << 20, 'y').c_str());
    typedInto->LateUpdate();
    EXPECT_EQ(std::string(10, 'y'), TextOf(typedInto));
}

TEST_F(UiInputFieldTest, AppendedTextGoesCharacterByCharacterThroughAScriptsOverride)
{
    InputField* field = Field(Content::Standard, 0, "UpperCaseField");
    field->m_TouchKeyboardAllowsInPlaceEditing = true;
    field->Append(ostrel::NewString("ab1"));
    EXPECT_EQ("AB1", TextOf(field));
}

// A script hands the field engine key events: control+A selects everything, backspace deletes it.
TEST_F(UiInputFieldTest, KeyEventsFromAScriptEditTheText)
{
    InputField* field = Field(Content::Standard);
    field->set_text(ostrel::NewString("one two"));
    field->ProcessEvent(LudexEngine::IMGUIModule::Event::FromKeyDescription(ostrel::NewString("^a")));
    EXPECT_EQ(7, field->get_selectionAnchorPosition());
    EXPECT_EQ(0, field->get_selectionFocusPosition());
    field->ProcessEvent(LudexEngine::IMGUIModule::Event::FromKeyDescription(ostrel::NewString("backspace")));
    EXPECT_EQ("", TextOf(field));
    EXPECT_THROW(field->ProcessEvent(static_cast<LudexEngine::IMGUIModule::Event*>(nullptr)), ostrel::ManagedException);
}

TEST_F(UiInputFieldTest, KeysEditMoveAndSelect)
{
    InputField* field = Field(Content::Standard);
    field->set_text(ostrel::NewString("one two three"));
    field->set_caretPosition(13);
    auto key = [&](int32_t code, int32_t modifiers = 0) {
        return field->KeyPressed(InputFieldKey{code, modifiers, 0});
    };
    key(8);  // backspace
    EXPECT_EQ("one two thre", TextOf(field));
    key(276, 2);  // ctrl+left: to the start of the word
    EXPECT_EQ(8, field->get_caretPosition());
    key(278, 1);  // shift+home selects back to the start
    EXPECT_EQ(0, field->get_caretPosition());
    EXPECT_EQ(8, field->get_selectionAnchorPosition());
    key(99, 2);  // ctrl+c
    EXPECT_EQ("one two ", LudexEngine::EventSystems::UiText::Utf8(InputField::get_clipboard()));
    EXPECT_EQ("one two ", std::string(GetSystemClipboard().c_str())) << "the copy is in the system's buffer";
    key(127);  // delete the selection
    EXPECT_EQ("thre", TextOf(field));
    // What another program copied pastes at the caret.
    SetSystemClipboard(core::string("pasted "));
    field->m_TouchKeyboardAllowsInPlaceEditing = true;
    key(118, 2);  // ctrl+v
    EXPECT_EQ("pasted thre", TextOf(field));
    key(278, 1);
    key(120, 2);  // ctrl+x
    EXPECT_EQ("pasted ", std::string(GetSystemClipboard().c_str()));
    EXPECT_EQ("thre", TextOf(field));
    EXPECT_EQ(InputField::EditState::Finish, key(13));
    EXPECT_EQ(InputField::EditState::Finish, key(27));
    EXPECT_TRUE(field->get_wasCanceled());

    // A password copies nothing and a cut still deletes.
    field->set_contentType(Content::Password);
    field->SelectAll();
    key(120, 2);
    EXPECT_EQ("", LudexEngine::EventSystems::UiText::Utf8(InputField::get_clipboard()));
    EXPECT_EQ("", std::string(GetSystemClipboard().c_str()));
    EXPECT_EQ("", TextOf(field));
}

namespace
{
    // A field on an overlay canvas whose label draws with a baked font where every printable character
    // is 10 wide, so windows, lines and caret places can be worked out by hand. The label is 45 x 30
    // with its pivot at its centre: its rect runs from (-22.5, -15) to (22.5, 15).
    class UiInputFieldDrawTest : public UiInputFieldTest
    {
    protected:
        void TearDown() override
        {
            UiInputFieldTest::TearDown();
            for (int32_t id : m_DrawnFonts)
                if (Object* font = Object::FindInstanceIDInMemory(id, false))
                    Object::DestroyObject(font);
            m_DrawnFonts.clear();
        }
        template<class T>
        static T* DrawnProduce()
        {
            return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        }
        TextRendering::Font* DrawnFont()
        {
            TextRendering::Font* font = DrawnProduce<TextRendering::Font>();
            font->Reset();
            font->SetName("Baked Field");
            font->m_FontSize = 10;
            font->m_LineSpacing = 12.0f;
            TextRendering::FontImpl* impl = font->GetImpl();
            impl->m_Ascent = 8.0f;
            impl->m_Descent = -2.0f;
            for (uint32_t c = 32; c < 127; ++c)
            {
                TextRendering::CharacterInfo info;
                info.index = c;
                info.uv = Rectf(0.0f, 0.0f, 0.1f, 0.1f);
                info.vert = Rectf(0.0f, 8.0f, 8.0f, -10.0f);
                info.advance = 10.0f;
                impl->m_CharacterRects.push_back(info);
            }
            font->AwakeFromLoad(0);
            m_DrawnFonts.push_back(font->GetInstanceID());
            return font;
        }
        GameObject* DrawnRect(const char* name, GameObject* parent, Vector2f size)
        {
            GameObject& go = CreateGameObject(name, "RectTransform", nullptr);
            m_Objects.push_back(go.GetInstanceID());
            if (parent != nullptr)
                go.QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
            go.QueryComponent<UI::RectTransform>()->SetSizeDelta(size);
            return &go;
        }
        InputField* DrawnField(InputField::LineType lineType, const char* text, Vector2f size = Vector2f(45, 30))
        {
            GameObject* canvas = DrawnRect("Canvas", nullptr, Vector2f(400, 300));
            AddComponent(*canvas, TypeOf<UI::Canvas>());
            canvas->QueryComponent<UI::Canvas>()->SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
            GameObject* root = DrawnRect("Field", canvas, Vector2f(100, 40));
            m_FieldObject = root;
            GameObject* label = DrawnRect("Label", root, size);
            AddComponent(*label, TypeOf<UI::CanvasRenderer>());
            auto* textComponent = Add<LudexEngine::UI::Text>(label, "LudexEngine.UI.dll", "LudexEngine.UI", "Text");
            textComponent->SetFont(reinterpret_cast<LudexEngine::Font*>(Scripting::GetManagedWrapper(DrawnFont())));
            textComponent->SetFontSize(10);
            textComponent->SetSupportRichText(false);
            auto* field = Add<InputField>(root, "LudexEngine.UI.dll", "LudexEngine.UI", "InputField");
            field->set_textComponent(textComponent);
            field->set_lineType(lineType);
            field->set_shouldHideMobileInput(true);
            field->set_caretBlinkRate(0.0f);
            field->set_text(ostrel::NewString(text));
            field->get_onEndEdit()->AddListener(
                ostrel::NewDelegate<LudexEngine::Events::Generic::LudexEventCallback<System::String*>,
                    &FieldListener::Ended>(ostrel::New<FieldListener>()));
            m_Label = label;
            return field;
        }
        static std::string Shown(InputField* field)
        {
            return LudexEngine::EventSystems::UiText::Utf8(field->get_textComponent()->GetText());
        }
        // The frame's canvas update: the label's mesh and generator, then the caret's mesh.
        static void DrawnFrame() { LudexEngine::UIModule::Canvas::SendWillRenderCanvases(); }

        std::vector<int32_t> m_DrawnFonts;
        GameObject* m_FieldObject = nullptr;
        GameObject* m_Label = nullptr;
    };
}

TEST_F(UiInputFieldDrawTest, ASingleLineLabelShowsTheWindowAroundTheCaret)
{
    MakeStandaloneRig();
    InputField* field = DrawnField(InputField::LineType::SingleLine, "abcdefghij");
    EXPECT_EQ("abcd", Shown(field)) << "unfocused, the caret is at 0";
    // Four characters of 10 fit in 45: the caret's side of the window stays put until the caret leaves it.
    struct Step
    {
        int32_t keyCode, modifiers;
        int32_t caret;
        const char* shown;
    };
    const Step steps[] = {
        {279, 0, 10, "ghij"},  // end: the tail ending at the caret
        {278, 0, 0, "abcd"},   // home: the head
        {275, 0, 1, "abcd"}, {275, 0, 2, "abcd"}, {275, 0, 3, "abcd"}, {275, 0, 4, "abcd"},
        {275, 0, 5, "bcde"},  // past the window's end: it ends at the caret
        {276, 0, 4, "bcde"},  // back inside: it starts where it started
        {276, 2, 0, "abcd"},  // ctrl+left to the word's start, before the window
    };
    Focus(field);
    for (const Step& step : steps)
    {
        field->KeyPressed(InputFieldKey{step.keyCode, step.modifiers, 0});
        field->UpdateLabel();
        EXPECT_EQ(step.caret, field->get_caretPosition()) << step.keyCode;
        EXPECT_EQ(step.shown, Shown(field)) << "caret " << step.caret;
    }
}

TEST_F(UiInputFieldDrawTest, APasswordMasksTheTextAndThePendingCompositionWhichIsNotPartOfTheText)
{
    MakeStandaloneRig();
    Frame();  // the event system picks its module, whose input reports the composition
    InputField* field = DrawnField(InputField::LineType::SingleLine, "abc", Vector2f(100, 30));
    field->set_contentType(Content::Password);
    Focus(field);
    Input().composition = u"xy";
    field->UpdateLabel();
    EXPECT_EQ("*****", Shown(field));
    EXPECT_EQ("abc", TextOf(field));
    EXPECT_EQ(5, field->get_caretPosition()) << "the positions count the composition";
    field->set_caretPosition(0);
    EXPECT_EQ(3, field->m_CaretPosition) << "ignored while composing";

    field->set_contentType(Content::Standard);
    field->UpdateLabel();
    EXPECT_EQ("abcxy", Shown(field)) << "composed at the anchor";
    // The caret after the composition (x 0 in a label from -50) tells the input method where its window goes.
    DrawnFrame();
    EXPECT_EQ(0.0f, Input().compositionCursor.x);
    EXPECT_EQ(float(LudexEngine::Screen::get_height()) - 15.0f, Input().compositionCursor.y);
    Input().composition.clear();
    field->DeactivateInputField();
    field->UpdateLabel();
    EXPECT_EQ(0, Input().imeMode) << "automatic again";
    EXPECT_EQ("abc", Shown(field));
    EXPECT_EQ(0, field->m_DrawStart);
    EXPECT_EQ(3, field->m_DrawEnd);
}

TEST_F(UiInputFieldDrawTest, EditsWhileComposingGoByTheTextsOwnPositionsAndTheCompositionStaysAtTheAnchor)
{
    MakeStandaloneRig();
    Frame();
    InputField* field = DrawnField(InputField::LineType::SingleLine, "abc", Vector2f(100, 30));
    Focus(field);
    field->set_caretPosition(1);
    field->m_TouchKeyboardAllowsInPlaceEditing = true;
    Input().composition = u"xy";
    field->AppendChar(u'Z');
    EXPECT_EQ("aZbc", TextOf(field));
    EXPECT_EQ(2, field->m_CaretPosition);
    EXPECT_EQ(2, field->m_CaretSelectPosition);
    field->UpdateLabel();
    EXPECT_EQ("aZxybc", Shown(field)) << "the composition follows the typed character";

    field->m_CaretPosition = 0;
    field->m_CaretSelectPosition = 2;
    field->KeyPressed(InputFieldKey{127, 0, 0});  // delete the selection
    EXPECT_EQ("bc", TextOf(field));
    EXPECT_EQ(0, field->m_CaretPosition);
    EXPECT_EQ(0, field->m_CaretSelectPosition);
    Input().composition.clear();
}

TEST_F(UiInputFieldDrawTest, AMultiLineFieldScrollsByWholeLinesAndUpAndDownKeepTheColumn)
{
    MakeStandaloneRig();
    // Lines 12 high with tops at 15, 3, -9 and -21; two and a half fit in 30.
    InputField* field = DrawnField(InputField::LineType::MultiLineNewline, "abc\ndefg\nhi\njk");
    Focus(field);
    EXPECT_EQ(14, field->get_caretPosition());
    EXPECT_EQ("hi\njk", Shown(field));
    struct Step
    {
        int32_t keyCode;
        int32_t caret;
        const char* shown;
    };
    const Step steps[] = {
        {273, 11, "hi\njk"},                           // up from the end of "jk": the end of the shorter line above
        {273, 6, "defg\nhi"},                          // the same column on "defg": the window starts with its line
        {273, 2, "abc\ndefg"}, {273, 0, "abc\ndefg"},  // up on the first line goes to its start
        {274, 4, "abc\ndefg"}, {274, 9, "defg\nhi"},   // below the last line shown: that line becomes the last one
        {274, 12, "hi\njk"}, {274, 14, "hi\njk"},      // down on the last line goes to the end
    };
    for (const Step& step : steps)
    {
        field->KeyPressed(InputFieldKey{step.keyCode, 0, 0});
        field->UpdateLabel();
        EXPECT_EQ(step.caret, field->get_caretPosition()) << step.keyCode;
        EXPECT_EQ(step.shown, Shown(field)) << "caret " << step.caret;
    }
    // Shift extends the selection along the lines.
    field->KeyPressed(InputFieldKey{273, 1, 0});
    EXPECT_EQ(14, field->get_selectionAnchorPosition());
    EXPECT_EQ(11, field->get_selectionFocusPosition());
}

TEST_F(UiInputFieldDrawTest, PointsOfTheLabelMapToTheNearestCharacterBoundaryOfTheirLine)
{
    MakeStandaloneRig();
    // 60 high: all four lines show, with tops at 30, 18, 6 and -6; characters start at x -23.
    InputField* field = DrawnField(InputField::LineType::MultiLineNewline, "abc\ndefg\nhi\njk", Vector2f(45, 60));
    Focus(field);
    DrawnFrame();
    struct Case
    {
        float x, y;
        int32_t index;
    };
    const Case cases[] = {
        {-30, 25, 0},                      // left of the first character
        {-18.5f, 25, 0}, {-17.5f, 25, 1},  // either side of the middle of "a"
        {0, 25, 2}, {20, 25, 3},           // right of "abc": its line's end
        {0, 10, 6},                        // the second line, over "f"
        {-30, 100, 0},                     // above every line
        {0, -50, 14},                      // below every line: the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.index, field->GetCharacterIndexFromPosition(LudexEngine::Vector2{c.x, c.y}))
            << "(" << c.x << ", " << c.y << ")";

    // A single-line field answers for its one line whatever the height.
    InputField* single = DrawnField(InputField::LineType::SingleLine, "abcd");
    Focus(single);
    DrawnFrame();
    EXPECT_EQ(2, single->GetCharacterIndexFromPosition(LudexEngine::Vector2{0, 500}));
    EXPECT_EQ(4, single->GetCharacterIndexFromPosition(LudexEngine::Vector2{40, -500}));
}

namespace
{
    struct DrawnVertex
    {
        float x, y;
        uint8_t r, g, b, a;
        bool operator==(const DrawnVertex& o) const
        {
            return x == o.x && y == o.y && r == o.r && g == o.g && b == o.b && a == o.a;
        }
    };
    std::ostream& operator<<(std::ostream& out, const DrawnVertex& v)
    {
        return out << "(" << v.x << ", " << v.y << " #" << int(v.r) << "," << int(v.g) << "," << int(v.b) << ","
                   << int(v.a) << ")";
    }

    // The vertices of the field's caret object as its canvas renderer holds them.
    std::vector<DrawnVertex> CaretMeshOf(InputField* field)
    {
        std::vector<DrawnVertex> out;
        if (field->m_CachedInputRenderer.Get() == nullptr)
            return out;
        auto* renderer = static_cast<UI::CanvasRenderer*>(
            ScriptingObjectGetNativePtr(reinterpret_cast<ScriptingObjectPtr>(field->m_CachedInputRenderer.Get())));
        const SharedMeshData* mesh = renderer->GetMesh();
        if (mesh == nullptr)
            return out;
        const StridedPointer positions = mesh->vertexData.GetChannelData(kVertexPosition, 0);
        const StridedPointer colors = mesh->vertexData.GetChannelData(kVertexColor, 0);
        const uint32_t count = mesh->vertexData.GetVertexCount();
        for (uint32_t v = 0; v < count; ++v)
        {
            DrawnVertex d{};
            std::memcpy(&d.x, positions.data + v * positions.stride, 8);
            std::memcpy(&d.r, colors.data + v * colors.stride, 4);
            out.push_back(d);
        }
        return out;
    }
}

TEST_F(UiInputFieldDrawTest, TheCaretAndTheSelectionAreQuadsOnAChildBesideTheLabelClampedToItsRightEdge)
{
    MakeStandaloneRig();
    InputField* field = DrawnField(InputField::LineType::MultiLineNewline, "abc\ndefg");
    field->set_customCaretColor(true);
    Focus(field);
    DrawnFrame();
    ASSERT_NE(nullptr, field->m_CachedInputRenderer.Get()) << "made at the first rebuild";
    LudexEngine::GameObject* caret = field->m_CaretRectTrans->get_gameObject();
    EXPECT_EQ("Field Input Caret", LudexEngine::EventSystems::UiText::Utf8(caret->get_name()));
    EXPECT_EQ(field->get_transform(), caret->get_transform()->get_parent());
    EXPECT_EQ(caret->get_transform(), field->get_transform()->GetChild(0)) << "the first sibling";
    EXPECT_TRUE(
        LudexEngine::Vector2::op_Equality(LudexEngine::Vector2{45, 30}, field->m_CaretRectTrans->get_sizeDelta()))
        << "placed as the label";

    // The caret object follows the label when it moves, at the field's next frame.
    field->get_textComponent()->GetRectTransform()->set_anchoredPosition(LudexEngine::Vector2{5, -3});
    field->LateUpdate();
    EXPECT_TRUE(LudexEngine::Vector2::op_Equality(LudexEngine::Vector2{5, -3},
        field->m_CaretRectTrans->get_anchoredPosition()));
    field->get_textComponent()->GetRectTransform()->set_anchoredPosition(LudexEngine::Vector2{0, 0});
    field->LateUpdate();

    // The caret after "defg": x 17, on the second line (top 3, 12 high), one wide, in the caret colour.
    const DrawnVertex caretColour{0, 0, 50, 50, 50, 255};
    auto at = [&](float x, float y, const DrawnVertex& colour) {
        return DrawnVertex{x, y, colour.r, colour.g, colour.b, colour.a};
    };
    EXPECT_EQ((std::vector<DrawnVertex>{at(17, -9, caretColour), at(18, -9, caretColour), at(18, 3, caretColour),
                  at(17, 3, caretColour)}),
        CaretMeshOf(field));

    // Colours become bytes as every colour does, by truncation: 0.5 is 127, 0.999 is 254.
    field->set_caretColor(LudexEngine::Color{0.5f, 0.25f, 0.999f, 1.0f});
    field->UpdateLabel();
    DrawnFrame();
    EXPECT_EQ(at(17, -9, DrawnVertex{0, 0, 127, 63, 254, 255}), CaretMeshOf(field).at(0));

    // A selection over both lines: one rectangle per line, from its first to its last selected character.
    field->SelectAll();
    field->UpdateLabel();
    DrawnFrame();
    const DrawnVertex selection{0, 0, 168, 206, 255, 192};
    EXPECT_EQ(
        (std::vector<DrawnVertex>{at(-23, 3, selection), at(7, 3, selection), at(7, 15, selection),
            at(-23, 15, selection), at(-23, -9, selection), at(17, -9, selection), at(17, 3, selection),
            at(-23, 3, selection)}),
        CaretMeshOf(field));
    field->set_selectionColor(LudexEngine::Color{0.5f, 0.0f, 1.0f, 0.75f});
    field->UpdateLabel();
    DrawnFrame();
    EXPECT_EQ(at(-23, 3, DrawnVertex{0, 0, 127, 0, 255, 191}), CaretMeshOf(field).at(0));

    // Right-aligned, the end of the text lies past the rect's right edge (22.5): caret and selection stop there.
    InputField* right = DrawnField(InputField::LineType::SingleLine, "abcd");
    right->get_textComponent()->SetAlignment(2);
    right->set_customCaretColor(true);
    Focus(right);
    DrawnFrame();
    const std::vector<DrawnVertex> caretQuad = CaretMeshOf(right);
    ASSERT_EQ(4u, caretQuad.size());
    EXPECT_EQ(22.5f, caretQuad[0].x);
    EXPECT_EQ(23.5f, caretQuad[1].x);
    right->KeyPressed(InputFieldKey{278, 1, 0});  // shift+home selects the whole text
    right->UpdateLabel();
    DrawnFrame();
    const std::vector<DrawnVertex> highlight = CaretMeshOf(right);
    ASSERT_EQ(4u, highlight.size());
    EXPECT_EQ(22.5f, highlight[1].x);

    // Unfocused: an empty mesh.
    right->DeactivateInputField();
    DrawnFrame();
    EXPECT_TRUE(CaretMeshOf(right).empty());
}

TEST_F(UiInputFieldDrawTest, WithoutHiddenInputOnThisPlatformTheFieldDrawsNothingItself)
{
    MakeStandaloneRig();
    InputField* field = DrawnField(InputField::LineType::SingleLine, "abcd");
    field->set_shouldHideMobileInput(false);
    Focus(field);
    DrawnFrame();
    EXPECT_EQ(nullptr, field->m_CachedInputRenderer.Get());
    EXPECT_EQ(1, field->get_transform()->get_childCount()) << "only the label";
}

TEST_F(UiInputFieldDrawTest, PreferredSizesMeasureTheWholeTextWithoutComposition)
{
    MakeStandaloneRig();
    Frame();
    InputField* field = DrawnField(InputField::LineType::MultiLineNewline, "abcdefgh\nij");
    Input().composition = u"xyz";
    EXPECT_EQ(80.0f, field->GetPreferredWidth()) << "the longer line, unwrapped";
    // Wrapped at 45: "abcd", "efgh", "ij" is three lines of 12, less the last one's leading of 2.
    EXPECT_EQ(34.0f, field->GetPreferredHeight());
    EXPECT_EQ(1, field->GetLayoutPriority());
    EXPECT_EQ(-1.0f, field->GetFlexibleWidth());
    Input().composition.clear();
    field->set_textComponent(nullptr);
    EXPECT_EQ(0.0f, field->GetPreferredWidth());
    EXPECT_EQ(0.0f, field->GetPreferredHeight());
}

namespace
{
    void QueueDrawnKey(int32_t keyCode, char16_t character, int32_t modifiers = 0)
    {
        InputEvent event;
        event.type = InputEvent::kKeyDown;
        event.keyCode = uint16_t(keyCode);
        event.character = int16_t(character);
        event.modifiers = modifiers;
        GetGUIEventManager().QueueEvent(event);
    }
}

TEST_F(UiInputFieldDrawTest, QueuedKeyEventsEditTheFocusedFieldUntilOneEndsTheEditing)
{
    GetGUIEventManager().Clear();
    MakeStandaloneRig();
    InputField* field = DrawnField(InputField::LineType::SingleLine, "ab");
    field->OnUpdateSelected(nullptr);
    EXPECT_EQ(0, GetGUIEventManager().GetEventCount()) << "nothing is taken while unfocused";
    Focus(field);
    field->m_TouchKeyboardAllowsInPlaceEditing = true;  // a keyboard that lets keys through

    QueueDrawnKey(99, u'c');
    InputEvent keyUp;
    keyUp.type = InputEvent::kKeyUp;
    keyUp.keyCode = 100;
    keyUp.character = 'd';
    GetGUIEventManager().QueueEvent(keyUp);  // a release types nothing
    QueueDrawnKey(8, 0);                     // backspace
    QueueDrawnKey(101, u'e');
    QueueDrawnKey(13, u'\n');  // return ends a single-line edit
    QueueDrawnKey(102, u'f');  // left for whoever is next
    field->OnUpdateSelected(nullptr);
    EXPECT_EQ("abe", TextOf(field));
    EXPECT_FALSE(field->get_isFocused());
    EXPECT_EQ(1, GetGUIEventManager().GetEventCount());
    EXPECT_EQ(std::vector<std::string>{"end abe"}, FieldLog());

    // The select-all command, then a key that replaces the selection.
    GetGUIEventManager().Clear();
    Focus(field);
    field->m_TouchKeyboardAllowsInPlaceEditing = true;
    InputEvent command;
    command.type = 14;
    command.SetCommandName("SelectAll");
    GetGUIEventManager().QueueEvent(command);
    QueueDrawnKey(120, u'x');
    field->OnUpdateSelected(nullptr);
    EXPECT_EQ("x", TextOf(field));
    EXPECT_EQ("x", Shown(field)) << "the label follows";
    GetGUIEventManager().Clear();
}

TEST_F(UiInputFieldDrawTest, PressingAndDraggingSelectsAndDraggingPastTheEdgeScrolls)
{
    MakeStandaloneRig();
    InputField* field = DrawnField(InputField::LineType::SingleLine, "abcdefghij");
    Focus(field);
    field->KeyPressed(InputFieldKey{278, 0, 0});
    field->UpdateLabel();
    DrawnFrame();
    // Overlay canvas at scale 1: a screen point is the label's world position plus the local point.
    const LudexEngine::Vector3 origin = field->get_textComponent()->get_transform()->get_position();
    auto pointer = [&](float localX) {
        auto* data = ostrel::New<PointerEventData>(m_System);
        data->button = PointerButton::Left;
        data->position = LudexEngine::Vector2{origin.x + localX, origin.y};
        data->pressPosition = data->position;
        data->pointerPressRaycast.screenPosition = data->position;
        return data;
    };
    const LudexEngine::Vector2 local = field->ScreenToLocal(pointer(-17.5f)->position);
    EXPECT_EQ(-17.5f, local.x);
    EXPECT_EQ(0.0f, local.y);
    field->OnPointerDown(pointer(-17.5f));  // just right of the middle of "a"
    EXPECT_EQ(1, field->get_selectionAnchorPosition());
    EXPECT_EQ(1, field->get_selectionFocusPosition());

    field->OnBeginDrag(pointer(2.5f));
    field->OnDrag(pointer(2.5f));  // just right of the middle of "c"
    EXPECT_EQ(1, field->get_selectionAnchorPosition());
    EXPECT_EQ(3, field->get_selectionFocusPosition());
    EXPECT_EQ(nullptr, field->m_DragCoroutine.Get());

    // Past the right edge: the focus goes to the end of what shows, then the scroll moves it on.
    field->OnDrag(pointer(40.0f));
    EXPECT_NE(nullptr, field->m_DragCoroutine.Get());
    EXPECT_EQ(5, field->get_selectionFocusPosition());
    EXPECT_EQ("bcde", Shown(field));
    field->OnEndDrag(pointer(40.0f));
    EXPECT_FALSE(field->m_UpdateDrag);

    // A right button does nothing.
    auto* right = pointer(-17.5f);
    right->button = PointerButton::Right;
    field->OnPointerDown(right);
    EXPECT_EQ(5, field->get_selectionFocusPosition());
}

// The scroll of a drag past the edge runs a step at a time; a label destroyed between two steps ends it quietly.
TEST_F(UiInputFieldDrawTest, AScrollingDragEndsQuietlyWhenTheLabelIsDestroyed)
{
    auto* time = static_cast<TimeManager*>(
        Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    SetManagerInContext(kTimeManager, time);
    auto* calls = static_cast<DelayedCallManager*>(Object::Produce(TypeOf<DelayedCallManager>(),
        TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInContext(kDelayedCallManager, calls);
    auto frame = [&](float seconds) {
        SetTime(seconds);
        time->Update();
        calls->Update(DelayedCallManager::kRunDynamicFrameRate);
    };
    MakeStandaloneRig();
    InputField* field = DrawnField(InputField::LineType::SingleLine, "abcdefghij");
    Focus(field);
    field->KeyPressed(InputFieldKey{278, 0, 0});
    field->UpdateLabel();
    DrawnFrame();
    const LudexEngine::Vector3 origin = field->get_textComponent()->get_transform()->get_position();
    auto* data = ostrel::New<PointerEventData>(m_System);
    data->button = PointerButton::Left;
    data->position = LudexEngine::Vector2{origin.x + 40.0f, origin.y};
    data->pointerPressRaycast.screenPosition = data->position;
    field->OnBeginDrag(data);
    field->OnDrag(data);
    ASSERT_NE(nullptr, field->m_DragCoroutine.Get());
    const int32_t focus = field->get_selectionFocusPosition();
    for (int i = 1; i <= 4; ++i)
        frame(100.0f + 0.03f * float(i));
    EXPECT_LT(focus, field->get_selectionFocusPosition()) << "the scroll steps on";

    DestroyObjectHighLevel(m_Label);
    m_Label = nullptr;
    m_Log.Clear();
    for (int i = 1; i <= 4; ++i)
        frame(100.2f + 0.03f * float(i));
    EXPECT_EQ(nullptr, field->m_DragCoroutine.Get());
    EXPECT_EQ(std::vector<std::string>{}, m_Log.Messages());
    SetManagerInContext(kDelayedCallManager, nullptr);
    Object::DestroyObject(calls);
    SetManagerInContext(kTimeManager, nullptr);
    Object::DestroyObject(time);
}

TEST_F(UiInputFieldDrawTest, TheLabelFollowsItsTextComponentsChangesAlsoAfterTheSameComponentIsSetAgain)
{
    MakeStandaloneRig();
    InputField* field = DrawnField(InputField::LineType::SingleLine, "ab");
    LudexEngine::UI::Text* label = field->get_textComponent();
    // Whatever else writes the label, the field's handler on its vertices puts the field's text back.
    label->SetText(ostrel::NewString("zz"));
    EXPECT_EQ("ab", Shown(field));
    field->set_textComponent(label);
    label->SetText(ostrel::NewString("zz"));
    EXPECT_EQ("ab", Shown(field));
    // A component that is no longer the field's is left alone.
    field->set_textComponent(nullptr);
    label->SetText(ostrel::NewString("zz"));
    EXPECT_EQ("zz", LudexEngine::EventSystems::UiText::Utf8(label->GetText()));
}

TEST_F(UiInputFieldDrawTest, PastingAMegabyteOrBrokenUtf16IntoALimitedFieldKeepsTheLimit)
{
    GetGUIEventManager().Clear();
    MakeStandaloneRig();
    InputField* field = DrawnField(InputField::LineType::SingleLine, "");
    field->set_characterLimit(8);
    Focus(field);
    field->m_TouchKeyboardAllowsInPlaceEditing = true;
    InputField::set_clipboard(ostrel::NewString(std::string(1 << 20, 'p').c_str()));
    QueueDrawnKey(118, u'v', 2);  // ctrl+v
    field->OnUpdateSelected(nullptr);
    EXPECT_EQ(std::string(8, 'p'), TextOf(field));
    EXPECT_EQ("pppp", Shown(field)) << "the window still ends at the caret";

    // The system's buffer holds text: halves of surrogate pairs copied into it come back as replacement
    // characters, and the characters around them get in up to the limit.
    field->SelectAll();
    const std::u16string broken = {u'a', char16_t(0xD83D), u'b', char16_t(0xDE00), char16_t(0xDC00), u'c'};
    InputField::set_clipboard(ostrel::NewStringUTF16(broken.data(), int32_t(broken.size())));
    QueueDrawnKey(118, u'v', 2);
    field->OnUpdateSelected(nullptr);
    EXPECT_EQ(u"a\uFFFDb\uFFFD\uFFFDc", Units(field));
    GetGUIEventManager().Clear();
}

// A destroyed caret object counts as none and is made again; a destroyed label leaves the field editing its
// text without drawing it.
TEST_F(UiInputFieldDrawTest, DestroyedCaretObjectOrLabelCountAsNone)
{
    MakeStandaloneRig();
    InputField* field = DrawnField(InputField::LineType::SingleLine, "abc");
    Focus(field);
    DrawnFrame();
    ASSERT_NE(nullptr, field->m_CachedInputRenderer.Get());
    DestroyObjectHighLevel(static_cast<GameObject*>(field->m_CaretRectTrans->get_gameObject()->m_CachedPtr.value));
    m_Log.Clear();
    field->set_text(ostrel::NewString("abcd"));
    DrawnFrame();
    EXPECT_TRUE(LudexEngine::Object::op_Implicit(field->m_CachedInputRenderer.Get())) << "made again";
    EXPECT_EQ(std::vector<std::string>{}, m_Log.Messages());

    DestroyObjectHighLevel(m_Label);
    m_Label = nullptr;
    EXPECT_NO_THROW(field->set_text(ostrel::NewString("abcde")));
    EXPECT_EQ("abcde", TextOf(field));
    EXPECT_NO_THROW(DrawnFrame());
    EXPECT_NO_THROW(field->LateUpdate());
    EXPECT_NO_THROW(field->set_enabled(false));
    EXPECT_EQ(std::vector<std::string>{}, m_Log.Messages());
}

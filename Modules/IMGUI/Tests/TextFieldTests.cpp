// GUI text fields driven through the GUI manager: a click focuses the field, key events edit it
// (moves, selection, deletion, the clipboard), Tab and a single-line Return do not, the maximum
// length cuts the text back; on a device with an on-screen keyboard a touch opens it, its text is
// copied in on Repaint and the edit ends when it closes; masked text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Managed/LudexEngine.IMGUIModule/GUILayout.h"
#include "Managed/LudexEngine.IMGUIModule/TextEditor.h"
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/Public/GUIStyle.h"
#include "Modules/IMGUI/Tests/IMGUITestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/Application/ApplicationPlatform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Player/SystemClipboard.h"
#include "Runtime/Scripting/Scripting.h"

namespace IM = LudexEngine::IMGUIModule;

namespace TextFieldScripts
{
    using namespace LudexEngine::IMGUIModule;

    // Two fields side by side at (0, 0, 100, 20) and (200, 0, 100, 20).
    struct TwoFields : LudexEngine::MonoBehaviour
    {
        // Used by both fields and filled in by the fixture's SetUp, since OnGUI passes it on
        // unchecked.
        static inline ostrel::Ref<IM::GUIStyle> s_Style;
        // Gets one entry per OnGUI call: what MaskedText answered for the first field during that
        // event.
        static inline std::vector<std::u16string> s_Masked;
        // Null, the usual case, leaves the current skin in place.
        static inline ostrel::Ref<IM::GUISkin> s_Skin;
        // The texts live here between events; OnGUI hands them to the fields and stores what comes
        // back.
        ostrel::Ref<System::String> first, second;
        // Applies to the first field only, and -1 means no limit.
        int32_t maxLength;
        bool masked;
        // The id from the latest event, kept so that a test can compare it with the keyboard
        // control or look up the field's editor.
        int32_t firstID;

        // Runs both fields for one event. DoTextField edits the content object in place, so each
        // text is copied back straight after its field.
        void OnGUI()
        {
            if (s_Skin.Get() != nullptr)
                GUI::set_skin(s_Skin);
            const LudexEngine::Rect a{0.0f, 0.0f, 100.0f, 20.0f}, b{200.0f, 0.0f, 100.0f, 20.0f};
            // Ids are asked for in the same order in every event, the first field before the
            // second, so that each field finds its own id and editor again.
            firstID = GUIUtility::GetControlID(0, FocusType::Keyboard, a);
            IM::GUIContent* content = IM::GUIContent::Temp(first);
            System::String* shown = GUI::MaskedText(first, u'*');
            // Recorded before the field handles the event, so an entry shows the text as it stood
            // when the event arrived.
            s_Masked.push_back(std::u16string(shown->chars, size_t(shown->length)));
            // For a masked field the real text goes along as a separate argument; null there means
            // an ordinary field.
            GUI::DoTextField(a, firstID, content, false, maxLength, s_Style, masked ? first.Get() : nullptr, u'*');
            first = content->get_text();
            const int32_t secondID = GUIUtility::GetControlID(0, FocusType::Keyboard, b);
            // The first field's text has already been read back, so nothing depends on Temp
            // handing out a different object here.
            content = IM::GUIContent::Temp(second);
            GUI::DoTextField(b, secondID, content, false, -1, s_Style);
            second = content->get_text();
        }
    };

    // One layout text area, 100 x 40, in the skin's text area style.
    struct LayoutArea : LudexEngine::MonoBehaviour
    {
        // Passed on without a null check, unlike the skin of TwoFields, so a test sets it before
        // adding the script.
        static inline ostrel::Ref<IM::GUISkin> s_Skin;
        ostrel::Ref<System::String> text;

        void OnGUI()
        {
            GUI::set_skin(s_Skin);
            // Two options fix the size at 100 by 40, which a test later finds again in the
            // editor's position.
            GUILayoutOptions* options = GUILayoutOptions::New(2);
            (*options)[0] = GUILayout::Width(100.0f);
            (*options)[1] = GUILayout::Height(40.0f);
            text = GUILayout::TextArea(text, options);
        }
    };
}

// AddScript finds the classes by these names, so assembly, namespace and class must match its
// strings.
OSTREL_NAMESPACE(TextFieldScripts, "TextFieldTests.dll")

// clang-format off
OSTREL_CLASS(TextFieldScripts::TwoFields, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELD(s_Style, Private)
    OSTREL_FIELD(s_Skin, Private)
    OSTREL_FIELDS(first, second, maxLength, masked, firstID)
    OSTREL_METHODS(OnGUI)
}

OSTREL_CLASS(TextFieldScripts::LayoutArea, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELD(s_Skin, Private)
    OSTREL_FIELDS(text)
    OSTREL_METHODS(OnGUI)
}
// clang-format on

namespace
{
    using TextFieldScripts::TwoFields;

    std::u16string FieldUnits(System::String* s)
    {
        return s != nullptr ? std::u16string(s->chars, size_t(s->length)) : std::u16string();
    }

    // One on-screen keyboard whose text and status the test sets.
    struct FakeKeyboardPlatform : ApplicationPlatform
    {
        // Counts the calls to CreateKeyboard, so a test can tell a newly opened keyboard from one
        // still in use.
        int opened = 0;
        bool secure = false;
        // Starts as the field's text when the keyboard opens; a test then overwrites it to stand
        // for typing.
        core::string text;
        // Stays 0 while the user is typing; the test sets 1 to end the edit.
        int32_t status = 0;
        // Answers the platform itself as the handle. Since the one object serves for every
        // keyboard, opening another starts over with the new field's text and status 0.
        void* CreateKeyboard(const core::string& initial, const OnScreenKeyboardOptions& options,
            const core::string&) override
        {
            ++opened;
            secure = options.secure;
            text = initial;
            status = 0;
            return this;
        }
        core::string GetKeyboardText() override { return text; }
        int32_t GetKeyboardStatus() override { return status; }
    };

    // Creates scripts whose OnGUI is called through the GUI manager, and sends them events one at
    // a time. SetUp and TearDown also put back the global state that text fields use.
    class TextFieldTest : public IMGUITests::ManagedGUITest
    {
    protected:
        void SetUp() override
        {
            m_Mono = IMGUITests::MakeScriptingManager({"LudexEngine.dll", "LudexEngine.CoreModule.dll",
                "LudexEngine.TextRenderingModule.dll", "LudexEngine.IMGUIModule.dll", "TextFieldTests.dll"});
            // Events left in the queue by an earlier test would otherwise be delivered with the
            // first one sent here.
            GetGUIEventManager().Clear();
            m_Font = TextRenderingTests::MakeStaticFont();
            TwoFields::s_Style = ostrel::New<IM::GUIStyle>();
            static_cast<::GUIStyle*>(TwoFields::s_Style->m_Ptr.value)->font = m_Font->GetInstanceID();
            TwoFields::s_Masked.clear();
            // With 0 the key events edit the field directly. The touch test changes it to 1 for
            // the on-screen keyboard, and TearDown goes back to -1.
            IM::GUI::s_TextInputPath = 0;
            // No field owns the on-screen keyboard at the start; -1 is not the id of a field.
            IM::GUI::s_HotTextField = -1;
            SetSystemClipboard(core::string());
        }
        void TearDown() override
        {
            IM::GUI::s_TextInputPath = -1;
            // The static references are dropped before the loop below destroys the skins they
            // point to.
            TwoFields::s_Skin = nullptr;
            TextFieldScripts::LayoutArea::s_Skin = nullptr;
            // The touch test installs a platform that is a local variable of the test body, so the
            // global pointer must not stay behind.
            SetApplicationPlatform(nullptr);
            LudexEngine::GUIUtility::set_keyboardControl(0);
            // Goes from the newest object to the oldest. Looking each one up by id skips any that
            // were already destroyed along with another.
            for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
                if (Object* object = Object::FindInstanceIDInMemory(*it, false))
                    DestroyObjectHighLevel(object);
            GetGUIEventManager().Clear();
            TextRenderingTests::DestroyFont(m_Font);
            Object::DestroyObject(m_Mono);
        }

        // A game object running the test script of that class; answers the script's instance.
        template<typename T>
        T* AddScript(const char* className)
        {
            // The ids are recorded as soon as the objects exist, so TearDown removes them even if
            // a later step of the test fails.
            GameObject& go = CreateGameObject("GUI", "Transform", nullptr, nullptr);
            m_Objects.push_back(go.GetInstanceID());
            MonoScript* script = CreateMonoScriptForClass(
                Scripting::FindClassInAssembly("TextFieldTests.dll", "TextFieldScripts", className));
            m_Objects.push_back(script->GetInstanceID());
            auto* behaviour = static_cast<MonoBehaviour*>(AddComponent(go, TypeOf<MonoBehaviour>()));
            // The instance read below exists only once the script is set. The cast to T is
            // unchecked, so className has to name the same class as T.
            behaviour->SetScript(script);
            return reinterpret_cast<T*>(behaviour->GetInstance());
        }

        // The strings are set right after creation, before the first event, because OnGUI reads
        // the characters of the first field's masked text without a null check.
        TwoFields* AddFields(const char* first, const char* second)
        {
            auto* fields = AddScript<TwoFields>("TwoFields");
            fields->first = ostrel::NewString(first);
            fields->second = ostrel::NewString(second);
            fields->maxLength = -1;
            return fields;
        }

        // Queues a single event, has the GUI manager deliver it and clears the queue, so that
        // OnGUI has run when this returns and nothing is left for the next call.
        static void Send(int64_t type, float x, float y, int32_t keyCode = 0, char16_t character = 0,
            int32_t modifiers = 0)
        {
            InputEvent event(0);
            event.type = type;
            event.mousePosition = Vector2f(x, y);
            event.keyCode = uint16_t(keyCode);
            event.character = int16_t(character);
            event.modifiers = modifiers;
            // Fixed at a single click; a test that needs a double click builds its own event.
            event.clickCount = 1;
            GetGUIEventManager().QueueEvent(event);
            GUIManager::SendQueuedEvents();
            GetGUIEventManager().Clear();
        }

        static void Click(float x, float y)
        {
            // Both halves are sent: pressing places the cursor and takes the focus, releasing ends
            // the drag.
            Send(InputEvent::kMouseDown, x, y);
            Send(InputEvent::kMouseUp, x, y);
        }

        // The key event of a description, as the input layer queues it.
        static void Key(const char* description)
        {
            IM::Event* key = IM::Event::FromKeyDescription(ostrel::NewString(description));
            // Only the key's press is sent. The position is irrelevant, since keys go to the
            // control that has the keyboard.
            Send(InputEvent::kKeyDown, 0.0f, 0.0f, key->get_keyCode(), key->get_character(), key->get_modifiers());
        }

        // Typed text arrives as a character with key code 0, so no key binding can match it.
        static void Type(char16_t c) { Send(InputEvent::kKeyDown, 0.0f, 0.0f, 0, c); }

        // Repaint does not pass through the event queue, so it has its own call.
        static void Repaint() { GUIManager::RepaintDisplay(0); }

        // Holds instance ids instead of pointers, because destroying a game object may take others
        // with it.
        std::vector<int32_t> m_Objects;
        TextRendering::Font* m_Font = nullptr;
    };
}

TEST_F(TextFieldTest, AClickedFieldTakesTheKeysAndTheOtherFieldKeepsItsText)
{
    TwoFields* fields = AddFields("hello", "other");
    // The point is inside the first field, which is 100 wide, but right of its text, so the cursor
    // lands at the end. The first typed character shows this: "hello" becomes "hello!".
    Click(95.0f, 10.0f);
    EXPECT_EQ(fields->firstID, LudexEngine::GUIUtility::get_keyboardControl());
    // The steps build on one another. "^left" takes the cursor to the front, "#right" selects the
    // "h", which is copied, deleted and pasted back, and "^a" lets "z" replace everything. A row
    // without a key types its character.
    const struct
    {
        const char* key;
        char16_t character;
        // Tab and Return leave a single-line text alone, while Return with Alt, written "&return",
        // puts in a line feed.
        const char16_t* text;
    } steps[] = {
        {nullptr, u'!', u"hello!"},
        {"^left", 0, u"hello!"},
        {nullptr, u'X', u"Xhello!"},
        {"#right", 0, u"Xhello!"},
        {"^c", 0, u"Xhello!"},
        {"backspace", 0, u"Xello!"},
        {"^v", 0, u"Xhello!"},
        {"^a", 0, u"Xhello!"},
        {nullptr, u'z', u"z"},
        {"tab", 0, u"z"},
        {"return", 0, u"z"},
        {"&return", 0, u"z\n"},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.key != nullptr ? step.key : "character");
        if (step.key != nullptr)
            Key(step.key);
        else
            Type(step.character);
        EXPECT_EQ(std::u16string(step.text), FieldUnits(fields->first));
    }
    // Still the "h" from "^c": later selections and typing do not write to the clipboard.
    EXPECT_EQ(core::string("h"), GetSystemClipboard());
    EXPECT_EQ(u"other", FieldUnits(fields->second));

    // Clicking the second field moves the keys there.
    Click(290.0f, 10.0f);
    Type(u'?');
    EXPECT_EQ(u"z\n", FieldUnits(fields->first));
    EXPECT_EQ(u"other?", FieldUnits(fields->second));
}

TEST_F(TextFieldTest, TheMaximumLengthCutsTypedTextBack)
{
    TwoFields* fields = AddFields("abc", "");
    // Typing at the end makes "abcd" for a moment, which is cut back to three characters.
    fields->maxLength = 3;
    Click(95.0f, 10.0f);
    Type(u'd');
    EXPECT_EQ(u"abc", FieldUnits(fields->first));
}

TEST_F(TextFieldTest, ADoubleClickSelectsAWordWhenTheSkinAllowsIt)
{
    TwoFields* fields = AddFields("ab cd", "");
    IM::GUISkin* skin = LudexEngine::ScriptableObject::CreateInstanceFromType<IM::GUISkin>();
    m_Objects.push_back(skin->GetInstanceID());
    // Set before any event is sent, because OnGUI installs the skin at its start.
    TwoFields::s_Skin = skin;
    skin->get_settings()->doubleClickSelectsWord = false;
    // Built by hand because Send allows a click count of 1 only. It is queued twice, once for each
    // value of the setting.
    InputEvent down(0);
    down.type = InputEvent::kMouseDown;
    down.mousePosition = Vector2f(42.0f, 10.0f);
    down.clickCount = 2;
    GetGUIEventManager().QueueEvent(down);
    GUIManager::SendQueuedEvents();
    GetGUIEventManager().Clear();
    Send(InputEvent::kMouseUp, 42.0f, 10.0f);
    // With the setting off, the double click merely places the cursor, here after "c", so "x" goes
    // in between "c" and "d".
    Type(u'x');
    EXPECT_EQ(u"ab cxd", FieldUnits(fields->first));

    skin->get_settings()->doubleClickSelectsWord = true;
    // The text is now "ab cxd" and the same click selects "cxd". The drag to the front adds "ab",
    // so the whole text is selected and "y" replaces it.
    GetGUIEventManager().QueueEvent(down);
    GUIManager::SendQueuedEvents();
    GetGUIEventManager().Clear();
    // A drag to the left extends the selection by whole words.
    Send(InputEvent::kMouseDrag, 3.0f, 10.0f);
    Send(InputEvent::kMouseUp, 3.0f, 10.0f);
    Type(u'y');
    EXPECT_EQ(u"y", FieldUnits(fields->first));
}

// A masked field being edited draws its mask, and neither copies nor cuts its text.
TEST_F(TextFieldTest, AMaskedFieldShowsItsMaskWhileEditedAndKeepsItOffTheClipboard)
{
    TwoFields* fields = AddFields("pin", "other");
    fields->masked = true;
    Click(95.0f, 10.0f);
    // Stops the test if the click did not take the focus, since the keys below would then reach no
    // field.
    ASSERT_EQ(fields->firstID, LudexEngine::GUIUtility::get_keyboardControl());
    Type(u'7');
    // Masking concerns the drawing alone: the script still gets the real text.
    EXPECT_EQ(u"pin7", FieldUnits(fields->first));

    // The four contents converted last: the focused field's cursor and text are among them.
    std::vector<GUIContent*> slots;
    // Collects the addresses of the slots before drawing. They are read only after Repaint has
    // reused them; a slot that still says "marker" was not needed.
    for (int i = 0; i < 4; ++i)
        slots.push_back(&GetTemporaryGUIContent(
            reinterpret_cast<ScriptingObjectPtr>(IM::GUIContent::Temp(ostrel::NewString("marker")))));
    Repaint();
    std::vector<core::string> drawn;
    for (GUIContent* slot : slots)
        drawn.push_back(GUITextToUtf8(slot->text.data(), int32_t(slot->text.size())));
    // The text "pin7" has four characters and is drawn as four mask characters, while the real
    // text must not turn up in any slot.
    EXPECT_NE(drawn.end(), std::find(drawn.begin(), drawn.end(), core::string("****")));
    EXPECT_EQ(drawn.end(), std::find(drawn.begin(), drawn.end(), core::string("pin7")));

    // After selecting everything, neither copying nor cutting may replace this marker, and the cut
    // must leave the text whole as well.
    SetSystemClipboard(core::string("kept"));
    for (const char* key : {"^a", "^c", "^x"})
        Key(key);
    EXPECT_EQ(core::string("kept"), GetSystemClipboard());
    EXPECT_EQ(u"pin7", FieldUnits(fields->first));
}

TEST_F(TextFieldTest, ATouchOpensTheKeyboardWhoseTextComesBackOnRepaint)
{
    FakeKeyboardPlatform platform;
    // Platform and input path are in place before the first event, so the touch already finds a
    // keyboard to open.
    SetApplicationPlatform(&platform);
    IM::GUI::s_TextInputPath = 1;
    TwoFields* fields = AddFields("pin", "other");
    fields->masked = true;
    // Pressing alone opens the keyboard; no release is needed. The masked field asks for a secure
    // one.
    Send(InputEvent::kMouseDown, 10.0f, 10.0f);
    EXPECT_EQ(1, platform.opened);
    EXPECT_TRUE(platform.secure);
    EXPECT_EQ(fields->firstID, IM::GUI::s_HotTextField);
    platform.text = "1234";
    // Whatever the keyboard holds is copied into the field during this event, without any key
    // event.
    Repaint();
    EXPECT_EQ(u"1234", FieldUnits(fields->first));
    // A second Repaint is needed for the check below: OnGUI records the masked text before the
    // field copies the keyboard's, so the first one still recorded the mask of "pin".
    Repaint();
    // Repaint and MouseDown see mask characters; the other events see the text itself.
    EXPECT_EQ(u"****", TwoFields::s_Masked.back());
    Send(InputEvent::kKeyDown, 0.0f, 0.0f, 0, u'a');
    EXPECT_EQ(u"1234", TwoFields::s_Masked.back());

    // Touching the other field moves the keyboard there and detaches it from the first editor.
    Send(InputEvent::kMouseDown, 210.0f, 10.0f);
    EXPECT_EQ(2, platform.opened);
    // The first field's editor is fetched from the cache by its id and class, which answers the
    // one the field itself uses.
    EXPECT_EQ(nullptr, IM::StateObjectCache::GetStateObject<IM::TextEditor>(fields->firstID)->onScreenKeyboard.Get());
    platform.text = "typed";
    // Text and status change together, so this Repaint must still take over "typed" before it ends
    // the edit.
    platform.status = 1;
    Repaint();
    EXPECT_EQ(u"typed", FieldUnits(fields->second));
    EXPECT_EQ(u"1234", FieldUnits(fields->first));
    // The edit is over, so text that appears on the keyboard afterwards must not reach the field.
    platform.text = "later";
    Repaint();
    EXPECT_EQ(u"typed", FieldUnits(fields->second));
}

TEST_F(TextFieldTest, ALayoutTextAreaTakesReturnAsALineFeedInTheSkinsAreaStyle)
{
    IM::GUISkin* skin = LudexEngine::ScriptableObject::CreateInstanceFromType<IM::GUISkin>();
    m_Objects.push_back(skin->GetInstanceID());
    // The skin's own text area style gets the font with fixed metrics, because the layout area is
    // drawn with that style and not with the fixture's.
    static_cast<::GUIStyle*>(skin->get_textArea()->m_Ptr.value)->font = m_Font->GetInstanceID();
    // Set before the script is added, as its OnGUI hands the skin on in every event.
    TextFieldScripts::LayoutArea::s_Skin = skin;
    auto* area = AddScript<TextFieldScripts::LayoutArea>("LayoutArea");
    area->text = ostrel::NewString("ab");

    Click(300.0f, 30.0f);
    Type(u'x');
    EXPECT_EQ(u"ab", FieldUnits(area->text)) << "a click outside the area does not focus it";
    // Inside the area and right of "ab", so typing continues at the end: "abc", then the line
    // feed, then "d". The same Return key leaves a single-line field unchanged.
    Click(95.0f, 30.0f);
    Type(u'c');
    Key("return");
    Type(u'd');
    EXPECT_EQ(u"abc\nd", FieldUnits(area->text));
    // The focused control's id is also the key of its editor in the cache, so this answers the
    // editor that took the keys.
    IM::TextEditor* editor = IM::StateObjectCache::GetStateObject<IM::TextEditor>(
        LudexEngine::GUIUtility::get_keyboardControl());
    EXPECT_TRUE(editor->multiline);
    // The editor works with the skin's style object itself, and its position has the size given by
    // the two layout options.
    EXPECT_EQ(skin->get_textArea(), editor->style.Get());
    EXPECT_EQ(100.0f, editor->get_position().width);
    EXPECT_EQ(40.0f, editor->get_position().height);
}

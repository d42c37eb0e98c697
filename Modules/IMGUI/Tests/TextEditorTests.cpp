// The managed text editor: moves, selections and edits by operation code (tables), surrogate pairs,
// key bindings, focus, the clipboard, word selection by double click and the state-object cache.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Managed/LudexEngine.IMGUIModule/TextEditor.h"
#include "Modules/IMGUI/Fuzz/TextEditorFuzzDriver.h"
#include "Modules/IMGUI/Public/GUIStyle.h"
#include "Modules/IMGUI/Tests/IMGUITestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Player/SystemClipboard.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    namespace IM = LudexEngine::IMGUIModule;
    using Op = IM::TextEditOperation;

    // Copies the managed string as UTF-16 units, so a character outside the basic plane counts as
    // two. Null reads as empty, which means a comparison with u"" cannot tell the two apart.
    std::u16string Units(System::String* s)
    {
        return s != nullptr ? std::u16string(s->chars, size_t(s->length)) : std::u16string();
    }

    // Sets up scripting, an empty clipboard and a static font. Editor builds a styled editor in a
    // given state, so that a test can begin at the operation it is about.
    class TextEditorTest : public IMGUITests::ManagedGUITest
    {
    protected:
        void SetUp() override
        {
            m_Mono = IMGUITests::MakeScriptingManager(
                {"LudexEngine.dll", "LudexEngine.CoreModule.dll", "LudexEngine.IMGUIModule.dll"});
            // The clipboard is shared by the whole process; without this, text copied by an
            // earlier test would still be there.
            SetSystemClipboard(core::string());
            s_Font = TextRenderingTests::MakeStaticFont();
        }
        void TearDown() override
        {
            // Undone in the reverse order of SetUp: the font goes before the script manager.
            TextRenderingTests::DestroyFont(s_Font);
            Object::DestroyObject(m_Mono);
        }

        // A style measuring with a font of fixed metrics.
        static IM::GUIStyle* MeasuringStyle()
        {
            IM::GUIStyle* style = ostrel::New<IM::GUIStyle>();
            // The managed style wraps a native one, and the font is set there by instance id. Word
            // and line moves work on the text, but graphical moves need these metrics.
            static_cast<::GUIStyle*>(style->m_Ptr.value)->font = s_Font->GetInstanceID();
            return style;
        }

        // Builds a fresh editor with the given text and selection. Both indices count UTF-16
        // units, cursor is the moving end and select the fixed end; equal values mean no
        // selection.
        static IM::TextEditor* Editor(const std::u16string& text, int32_t cursor, int32_t select)
        {
            IM::TextEditor* editor = ostrel::New<IM::TextEditor>();
            // Not the keyboard control, so moves do not focus it.
            editor->controlID = 1234;
            editor->style = MeasuringStyle();
            // Text goes in before the indices, because the index setters limit their value to the
            // current text. Setting cursor 2 while the text is still empty would leave it at 0.
            editor->set_text(ostrel::NewStringUTF16(text.data(), int32_t(text.size())));
            editor->set_cursorIndex(cursor);
            editor->set_selectIndex(select);
            return editor;
        }

        // Static because the helper functions that build styles and editors are static too.
        static inline TextRendering::Font* s_Font = nullptr;
    };
}

// Runs one operation per row on a new editor, so no row depends on the one before it. Cut and Copy
// do write to the shared clipboard, but no row pastes. A new operation code needs only a new row.
TEST_F(TextEditorTest, OperationsMoveSelectAndEditByTheirCodes)
{
    // Rows give the state before, then the state after. With a selection, plain moves collapse it
    // to one side: MoveLeft on "abcd" with 3 and 1 gives 1 and 1, MoveRight with 1 and 3 gives 3
    // and 3.
    const struct
    {
        Op operation;
        const char16_t* text;
        // Selecting by word stops at the fixed end instead of crossing it: SelectWordLeft on "one
        // two" from 6 with the other end at 5 would reach 4, but gives 5 and 5. Paragraph
        // selection does the same, 7 and 6 giving 6 and 6. SelectParagraphBackward in the first
        // line moves both ends, so 1 and 1 become 0 and 0.
        int32_t cursor, select;
        // A surrogate pair is removed whole: Backspace at 3 in "a", the pair and "b" takes units 1
        // and 2 and leaves "ab" with the cursor at 1.
        const char16_t* textAfter;
        int32_t cursorAfter, selectAfter;
        // True just for the rows whose text changes. Moves, selections and Copy answer false, and
        // so does a deletion with nothing to remove, such as Delete at the end of the text.
        bool result;
    } cases[] = {
        {Op::MoveLeft, u"abcd", 2, 2, u"abcd", 1, 1, false},
        {Op::MoveLeft, u"abcd", 3, 1, u"abcd", 1, 1, false},
        {Op::MoveRight, u"abcd", 1, 3, u"abcd", 3, 3, false},
        {Op::MoveRight, u"ab\U0001F600", 2, 2, u"ab\U0001F600", 4, 4, false},
        {Op::MoveLeft, u"ab\U0001F600", 4, 4, u"ab\U0001F600", 2, 2, false},
        {Op::MoveLineStart, u"ab\ncd", 4, 4, u"ab\ncd", 3, 3, false},
        {Op::MoveLineEnd, u"ab\ncd\nef", 3, 3, u"ab\ncd\nef", 5, 5, false},
        {Op::MoveLineEnd, u"abc", 1, 1, u"abc", 3, 3, false},
        {Op::MoveTextStart, u"abc", 2, 2, u"abc", 0, 0, false},
        {Op::MoveTextEnd, u"abc", 0, 1, u"abc", 3, 3, false},
        {Op::MoveWordLeft, u"hello world", 11, 11, u"hello world", 6, 6, false},
        {Op::MoveWordLeft, u"hello world", 6, 6, u"hello world", 0, 0, false},
        {Op::MoveWordRight, u"hello world", 0, 0, u"hello world", 5, 5, false},
        {Op::MoveWordRight, u"hello world", 5, 5, u"hello world", 11, 11, false},
        {Op::MoveParagraphForward, u"ab\ncd\nef", 0, 0, u"ab\ncd\nef", 2, 2, false},
        {Op::MoveParagraphForward, u"ab\ncd\nef", 2, 2, u"ab\ncd\nef", 5, 5, false},
        {Op::MoveParagraphBackward, u"ab\ncd\nef", 7, 7, u"ab\ncd\nef", 6, 6, false},
        {Op::MoveParagraphBackward, u"ab\ncd\nef", 6, 6, u"ab\ncd\nef", 3, 3, false},
        {Op::MoveToStartOfNextWord, u"abc  def", 0, 0, u"abc  def", 5, 5, false},
        {Op::MoveToEndOfPreviousWord, u"abc def", 7, 7, u"abc def", 4, 4, false},
        {Op::SelectLeft, u"abcd", 2, 2, u"abcd", 1, 2, false},
        {Op::SelectRight, u"abcd", 2, 2, u"abcd", 3, 2, false},
        {Op::SelectTextStart, u"abcd", 2, 3, u"abcd", 0, 3, false},
        {Op::SelectTextEnd, u"abcd", 2, 1, u"abcd", 4, 1, false},
        {Op::SelectWordLeft, u"one two", 7, 7, u"one two", 4, 7, false},
        {Op::SelectWordLeft, u"one two", 6, 5, u"one two", 5, 5, false},
        {Op::SelectWordRight, u"one two", 0, 0, u"one two", 3, 0, false},
        {Op::SelectWordRight, u"one two", 1, 2, u"one two", 2, 2, false},
        {Op::SelectToStartOfNextWord, u"abc  def", 0, 0, u"abc  def", 5, 0, false},
        {Op::SelectToEndOfPreviousWord, u"abc def", 7, 7, u"abc def", 4, 7, false},
        {Op::SelectParagraphBackward, u"ab\ncd", 1, 1, u"ab\ncd", 0, 0, false},
        {Op::SelectParagraphBackward, u"ab\ncd\nef", 7, 7, u"ab\ncd\nef", 6, 7, false},
        {Op::SelectParagraphBackward, u"ab\ncd\nef", 7, 6, u"ab\ncd\nef", 6, 6, false},
        {Op::SelectParagraphForward, u"ab\ncd", 0, 0, u"ab\ncd", 2, 0, false},
        {Op::SelectParagraphForward, u"ab\ncd\nef", 0, 1, u"ab\ncd\nef", 1, 1, false},
        {Op::SelectParagraphForward, u"ab", 2, 0, u"ab", 2, 0, false},
        {Op::SelectAll, u"abc", 1, 1, u"abc", 0, 3, false},
        {Op::SelectNone, u"abc", 1, 3, u"abc", 1, 1, false},
        {Op::Delete, u"abc", 1, 1, u"ac", 1, 1, true},
        {Op::Delete, u"abc", 3, 3, u"abc", 3, 3, false},
        {Op::Delete, u"abcd", 3, 1, u"ad", 1, 1, true},
        {Op::Delete, u"a\U0001F600b", 1, 1, u"ab", 1, 1, true},
        {Op::Backspace, u"abc", 0, 0, u"abc", 0, 0, false},
        {Op::Backspace, u"abc", 2, 2, u"ac", 1, 1, true},
        {Op::Backspace, u"a\U0001F600b", 3, 3, u"ab", 1, 1, true},
        {Op::DeleteWordBack, u"abc def", 7, 7, u"abc ", 4, 4, true},
        {Op::DeleteWordBack, u"abc", 0, 0, u"abc", 0, 0, false},
        {Op::DeleteWordForward, u"abc  def", 0, 0, u"def", 0, 0, true},
        {Op::DeleteWordForward, u"abc", 3, 3, u"abc", 3, 3, false},
        {Op::DeleteLineBack, u"ab\ncd", 5, 5, u"ab\n", 3, 3, true},
        {Op::DeleteLineBack, u"ab\ncd", 3, 3, u"ab\ncd", 3, 3, false},
        {Op::Cut, u"abcd", 1, 3, u"ad", 1, 1, true},
        {Op::Copy, u"abcd", 1, 3, u"abcd", 1, 3, false},
    };
    for (const auto& c : cases)
    {
        IM::TextEditor* editor = Editor(c.text, c.cursor, c.select);
        const bool result = editor->PerformOperation(c.operation);
        // Names the operation code and the starting indices in a failure, since every row fails on
        // the same source lines.
        SCOPED_TRACE(
            testing::Message() << "operation " << int32_t(c.operation) << " at " << c.cursor << ", " << c.select);
        EXPECT_EQ(std::u16string(c.textAfter), Units(editor->get_text()));
        EXPECT_EQ(c.cursorAfter, editor->get_cursorIndex());
        EXPECT_EQ(c.selectAfter, editor->get_selectIndex());
        EXPECT_EQ(c.result, result);
        // Expected even where nothing moved, as for Backspace at index 0: running an operation
        // asks for the cursor to be brought into view.
        EXPECT_TRUE(editor->get_revealCursor());
    }
}

TEST_F(TextEditorTest, IndicesNeverSplitASurrogatePairAndStayInsideTheText)
{
    // The text has four units: "a", "b" and the two halves of one surrogate pair at 2 and 3.
    IM::TextEditor* editor = Editor(u"ab\U0001F600", 0, 0);
    // Index 3 lies between the two halves, so it is moved forward to 4, past the pair.
    editor->set_cursorIndex(3);
    EXPECT_EQ(4, editor->get_cursorIndex());
    editor->set_selectIndex(-5);
    EXPECT_EQ(0, editor->get_selectIndex());
    // Values beyond the text stop at its length, just as the negative one above stops at 0.
    editor->set_cursorIndex(99);
    EXPECT_EQ(4, editor->get_cursorIndex());
    // Replacing the text also corrects an index set earlier: the cursor was at 4 and the new text
    // has one unit.
    editor->set_text(ostrel::NewString("x"));
    EXPECT_EQ(1, editor->get_cursorIndex());
    // Null is accepted and reads back as no text, with the cursor drawn back to 0.
    editor->set_text(nullptr);
    EXPECT_EQ(u"", Units(editor->get_text()));
    EXPECT_EQ(0, editor->get_cursorIndex());
}

TEST_F(TextEditorTest, WordSearchesFollowTheCharacterClasses)
{
    IM::TextEditor* editor = Editor(u"abc  def", 0, 0);
    // From 0 the search passes "abc" and both blanks and stops at 5. From 5 there is no further
    // word, so it answers the text's length, 8.
    EXPECT_EQ(5, editor->FindStartOfNextWord(0));
    EXPECT_EQ(8, editor->FindStartOfNextWord(5));
    // A word with an apostrophe inside is one word.
    editor = Editor(u"x don't", 4, 4);
    // Starting inside "don't", the selection runs from 2, after the blank, to 7, the end of the
    // text.
    editor->SelectCurrentWord();
    EXPECT_EQ(7, editor->get_cursorIndex());
    EXPECT_EQ(2, editor->get_selectIndex());
    // Right after a word selection with the cursor at the word's end, SelectLeft moves the other end.
    editor->PerformOperation(Op::SelectLeft);
    // The ends were 7 and 2. They are exchanged first, then the cursor steps from 2 to 1 while 7
    // becomes the fixed end.
    EXPECT_EQ(1, editor->get_cursorIndex());
    EXPECT_EQ(7, editor->get_selectIndex());
}

// Covers what reaches the clipboard and what does not, then how pasted line breaks depend on the
// kind of editor. The marker "kept" shows that an operation left the clipboard alone.
TEST_F(TextEditorTest, CopyCutAndPasteGoThroughTheSystemClipboard)
{
    IM::TextEditor* editor = Editor(u"one two", 0, 3);
    editor->PerformOperation(Op::Copy);
    EXPECT_EQ(core::string("one"), GetSystemClipboard());

    SetSystemClipboard(core::string("kept"));
    // With no selection there is nothing to copy, and the clipboard must not be emptied by it.
    Editor(u"abc", 1, 1)->PerformOperation(Op::Copy);
    EXPECT_EQ(core::string("kept"), GetSystemClipboard());
    IM::TextEditor* password = Editor(u"secret", 0, 6);
    // In a password field Cut is refused as a whole: it answers false, and neither the clipboard
    // nor the text changes, though everything is selected.
    password->isPasswordField = true;
    EXPECT_FALSE(password->PerformOperation(Op::Cut));
    EXPECT_EQ(core::string("kept"), GetSystemClipboard());
    EXPECT_EQ(u"secret", Units(password->get_text()));

    // Holds the three kinds of line break. On a single line each becomes one blank, "\r\n" too, so
    // the 8 units shrink to 7. Pasted at index 1, they leave the cursor at 8.
    SetSystemClipboard(core::string("a\r\nb\nc\rd"));
    IM::TextEditor* single = Editor(u"[]", 1, 1);
    EXPECT_TRUE(single->PerformOperation(Op::Paste));
    EXPECT_EQ(u"[a b c d]", Units(single->get_text()));
    EXPECT_EQ(8, single->get_cursorIndex());
    IM::TextEditor* multi = Editor(u"", 0, 0);
    // A multiline editor takes the same text with its line breaks as they are.
    multi->multiline = true;
    EXPECT_TRUE(multi->PerformOperation(Op::Paste));
    EXPECT_EQ(u"a\r\nb\nc\rd", Units(multi->get_text()));

    // Pasting from an empty clipboard changes nothing and therefore answers false.
    SetSystemClipboard(core::string());
    EXPECT_FALSE(Editor(u"x", 1, 1)->PerformOperation(Op::Paste));

    // The game's clipboard tool: a fresh editor, focus selects all, copy; paste into an empty one.
    IM::TextEditor* tool = ostrel::New<IM::TextEditor>();
    tool->style = MeasuringStyle();
    // The text is set through the content object, without touching the indices. OnFocus then
    // selects it, which is what gives Copy something to take.
    tool->get_content()->set_text(ostrel::NewString("share me"));
    tool->OnFocus();
    tool->Copy();
    // This editor gets neither a style nor a text, so Paste has to work on one straight from its
    // constructor.
    IM::TextEditor* reader = ostrel::New<IM::TextEditor>();
    reader->Paste();
    EXPECT_EQ(u"share me", Units(reader->get_text()));
}

TEST_F(TextEditorTest, KeyEventsRunTheirBoundOperations)
{
    // One editor takes all the steps, so each row starts from the state the previous one left and
    // the order matters.
    IM::TextEditor* editor = Editor(u"hello world", 11, 11);
    // In a key description "^" stands for Control and "#" for Shift. The steps go from 11 back to
    // 6, select one unit, select all, cut, paste back what was cut, and delete "world" as a word,
    // leaving "hello " with the cursor at 6.
    const struct
    {
        const char* key;
        // A plain "a" is not bound to an operation, so the editor reports it as not handled and
        // leaves the text alone. The values in the "home" row are not compared, because that step
        // leaves the loop body early.
        bool handled;
        int32_t cursor, select;
        const char16_t* text;
    } steps[] = {
        {"^left", true, 6, 6, u"hello world"},
        {"#right", true, 7, 6, u"hello world"},
        {"^a", true, 0, 11, u"hello world"},
        {"^x", true, 0, 0, u""},
        {"^v", true, 11, 11, u"hello world"},
        {"^backspace", true, 6, 6, u"hello "},
        {"home", false, 6, 6, u"hello "},
        {"a", false, 6, 6, u"hello "},
        {"backspace", true, 5, 5, u"hello"},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.key);
        IM::Event* key = IM::Event::FromKeyDescription(ostrel::NewString(step.key));
        // The function-key bit does not take part in the lookup, and is given back afterwards.
        const int32_t modifiers = key->get_modifiers() | 0x20;
        key->set_modifiers(modifiers);
        if (std::string(step.key) == "home")
        {
            // Graphical line moves need the style's measuring; only check the binding here.
            EXPECT_TRUE(ostrel::New<IM::TextEditor>()->HandleKeyEvent(key));
            // The shared editor has not seen this key, so the next row still starts at 6.
            continue;
        }
        EXPECT_EQ(step.handled, editor->HandleKeyEvent(key));
        // The caller's event must come back unchanged, including the extra bit set above.
        EXPECT_EQ(modifiers, key->get_modifiers());
        EXPECT_EQ(step.cursor, editor->get_cursorIndex());
        EXPECT_EQ(step.select, editor->get_selectIndex());
        EXPECT_EQ(std::u16string(step.text), Units(editor->get_text()));
    }
}

TEST_F(TextEditorTest, AnUnimplementedCodeIsLoggedAndChangesNothing)
{
    LogCapture log;
    IM::TextEditor* editor = Editor(u"abc", 1, 1);
    // The cast makes an operation value from code 8, for which PerformOperation has no action. It
    // answers false and logs the number, and does not throw.
    EXPECT_FALSE(editor->PerformOperation(Op(8)));
    EXPECT_EQ(1, editor->get_cursorIndex());
    EXPECT_TRUE(log.Contains("Unimplemented: TextEditOperation 8"));
}

TEST_F(TextEditorTest, FocusFollowsTheKeyboardControl)
{
    IM::TextEditor* editor = Editor(u"abc", 1, 1);
    // Replaces the id given by Editor, so that this editor can become the keyboard control.
    editor->controlID = 42;
    // A value other than zero, so that the reset on losing focus can be seen.
    editor->scrollOffset = LudexEngine::Vector2{3.0f, 4.0f};
    LudexEngine::GUIUtility::set_keyboardControl(42);
    // The editor compares its id with the keyboard control at this call; setting the control alone
    // does not change hasFocus. Gaining focus on a single line selects the whole text, 0 to 3.
    editor->DetectFocusChange();
    EXPECT_TRUE(editor->hasFocus);
    EXPECT_EQ(0, editor->get_cursorIndex());
    EXPECT_EQ(3, editor->get_selectIndex());
    // Any other id means the focus is gone, and the scroll offset returns to 0 with it.
    LudexEngine::GUIUtility::set_keyboardControl(7);
    editor->DetectFocusChange();
    EXPECT_FALSE(editor->hasFocus);
    EXPECT_EQ(0.0f, editor->scrollOffset.x);
    // A multiline editor does not select its text on focus: the selection's end, 3 from the first
    // focus, is now 0.
    editor->multiline = true;
    LudexEngine::GUIUtility::set_keyboardControl(42);
    editor->DetectFocusChange();
    EXPECT_EQ(0, editor->get_selectIndex());
    // The keyboard control is global and this fixture's TearDown does not reset it, so the test
    // does.
    LudexEngine::GUIUtility::set_keyboardControl(0);
}

TEST_F(TextEditorTest, StateObjectsAreKeptPerControlIDAndReplacedByAnotherClass)
{
    // The cache keeps one object per id. Asking again with the same class answers the same object,
    // and another id gets its own.
    IM::TextEditor* first = IM::StateObjectCache::GetStateObject<IM::TextEditor>(900);
    EXPECT_EQ(first, IM::StateObjectCache::GetStateObject<IM::TextEditor>(900));
    EXPECT_NE(first, IM::StateObjectCache::GetStateObject<IM::TextEditor>(901));
    // Asking for id 900 with another class replaces the entry. The editor kept there is then
    // forgotten, so the last request makes a new one.
    IM::GUIContent* other = IM::StateObjectCache::GetStateObject<IM::GUIContent>(900);
    EXPECT_NE(static_cast<System::Object*>(first), static_cast<System::Object*>(other));
    EXPECT_NE(first, IM::StateObjectCache::GetStateObject<IM::TextEditor>(900));

    // Scripts ask by type and share the same objects.
    System::Type* editorType = ostrel::TypeObjectOf<IM::TextEditor>();
    IM::TextEditor* kept = IM::StateObjectCache::GetStateObject<IM::TextEditor>(902);
    // The lookup by type object reaches the same cache as the template, so an object made through
    // one is found through the other.
    EXPECT_EQ(static_cast<System::Object*>(kept), LudexEngine::GUIUtility::GetStateObject(editorType, 902));
    System::Object* made = LudexEngine::GUIUtility::GetStateObject(ostrel::TypeObjectOf<IM::GUIContent>(), 902);
    // Compares the exact class, to show that the type argument decides what is made.
    EXPECT_EQ(ostrel::DeclaredClassOf<IM::GUIContent>(), made->klass);
    EXPECT_EQ(made, LudexEngine::GUIUtility::GetStateObject(ostrel::TypeObjectOf<IM::GUIContent>(), 902));
    System::Object* editor = LudexEngine::GUIUtility::GetStateObject(editorType, 902);
    EXPECT_NE(static_cast<System::Object*>(kept), editor);
    // An object made from a type object alone must be fully constructed; the style is set by the
    // constructor, so null would mean it was skipped.
    EXPECT_NE(nullptr, static_cast<IM::TextEditor*>(editor)->style.Get()) << "its constructor ran";
    // A null type gives the caller a managed exception, not a null result.
    EXPECT_THROW(LudexEngine::GUIUtility::GetStateObject(nullptr, 902), ostrel::ManagedException);
}

namespace
{
    // Holds one fuzz field for the whole test. The field is made after the script manager and
    // destroyed before it.
    class TextEditorMutationTest : public IMGUITests::ManagedGUITest
    {
    protected:
        void SetUp() override
        {
            m_Mono = IMGUITests::MakeScriptingManager({"LudexEngine.dll", "LudexEngine.CoreModule.dll",
                "LudexEngine.TextRenderingModule.dll", "LudexEngine.IMGUIModule.dll"});
            m_Field = text_editor_fuzz::MakeField();
        }
        void TearDown() override
        {
            text_editor_fuzz::DestroyField(m_Field);
            // The runs work on global GUI state, so the keyboard control and the input path are
            // put back for the tests that follow.
            LudexEngine::GUIUtility::set_keyboardControl(0);
            IM::GUI::s_TextInputPath = -1;
            Object::DestroyObject(m_Mono);
        }

        text_editor_fuzz::Field m_Field;
    };
}

// The fuzz target's inputs: seeds and their mutations as events of a text field and its editor.
TEST_F(TextEditorMutationTest, MutatedEventsKeepTheEditorInItsText)
{
    LogCapture quiet;
    // The fixed seed makes the sequence of mutations the same in every run, so a failing iteration
    // number is enough to find its input again.
    std::mt19937 random(3301);
    const std::vector<std::vector<uint8_t>> seeds = text_editor_fuzz::Seeds();
    // Run answers null when its checks held and a message otherwise; ASSERT_STREQ accepts null
    // only against null. The seeds go first unchanged, which separates a broken seed from a
    // failure caused by a mutation.
    for (const std::vector<uint8_t>& seed : seeds)
        ASSERT_STREQ(nullptr, text_editor_fuzz::Run(m_Field, seed.data(), seed.size()))
            << TextEditorFuzz::FieldBox::s_Thrown;
    for (int iteration = 0; iteration < 600; ++iteration)
    {
        // A copy of the seeds in turn, so that mutations do not pile up in the seed itself.
        std::vector<uint8_t> bytes = seeds[size_t(iteration) % seeds.size()];
        // The limit is drawn anew at each test of the condition. The first pass is certain and a
        // fifth impossible, so an input gets one to four mutations, though not with equal chance.
        // Drawing the limit once before the loop would change the random sequence and with it all
        // later inputs.
        for (int m = 0; m < 1 + int(random() % 4); ++m)
            fuzz_support::Mutate(bytes, random);
        ASSERT_STREQ(nullptr, text_editor_fuzz::Run(m_Field, bytes.data(), bytes.size()))
            << "at iteration " << iteration << " " << TextEditorFuzz::FieldBox::s_Thrown;
    }
}

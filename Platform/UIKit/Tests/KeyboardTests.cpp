// The on-screen keyboard: typed edits under a character limit, refused emoji, the selection kept
// while the input is hidden, and the status a closing keyboard reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/UIKit/InputScript.h"
#include "Platform/UIKit/Keyboard.h"

namespace
{
    // The keyboard is one shared instance that outlives a test, so it is reset on both sides;
    // otherwise text or an open keyboard would be carried into the next test.
    class KeyboardTest : public ::testing::Test
    {
    protected:
        void SetUp() override { keyboard.Reset(); }
        void TearDown() override { keyboard.Reset(); }
        // The third argument of the keyboard's own Open is the multiline flag, so this helper
        // opens a single-line input. A limit of 0 means no limit.
        void Open(const char* text, int limit, int type = 0)
        {
            keyboard.Open(type, 1, 0, 0, 0, text, "", limit);
            keyboard.Show();
        }
        plat::Keyboard& keyboard = plat::Keyboard::Instance();
    };
}

TEST_F(KeyboardTest, TypingFillsUpToTheLimitAndRefusesEmoji)
{
    struct Case
    {
        const char* what;
        const char* start;
        // Counted in UTF-16 units: a four-byte UTF-8 character takes two. With "abcd" and limit 6,
        // the x makes 5 and the pair would make 7, so the pair is dropped whole and the text ends
        // at 5.
        int limit;
        const char* typed;
        const char* expected;
    };
    // An emoji refuses the whole edit, and that is decided before the text is cut to the limit: in
    // the row "abcd" with limit 5 the x alone would fit, yet it does not go in either.
    const Case cases[] = {
        {"what fits of a paste goes in", "abc", 5, "12345", "abc12"},
        {"no limit", "abc", 0, "12345", "abc12345"},
        {"a full text takes nothing", "abcde", 5, "x", "abcde"},
        {"a pair is never split at the limit", "abcd", 6, "x\xF0\xA0\x80\x80", "abcdx"},
        {"an emoji", "ab", 0, "\xF0\x9F\x98\x80", "ab"},
        {"an emoji past the limit is not cut in", "abcd", 5, "x\xF0\x9F\x98\x80", "abcd"},
        {"a keycap sequence", "ab", 0, "1\xE2\x83\xA3", "ab"},
        {"a listed symbol", "ab", 0, "\xC2\xA9", "ab"},
        {"accented letters are no emoji", "ab", 0, "\xC3\xA9", "ab\xC3\xA9"},
        {"broken UTF-8 becomes replacement characters", "", 0, "a\xC3", "a\xEF\xBF\xBD"},
        // A cut sequence does not take the character after it; an overlong form is no character.
        {"a cut sequence keeps what follows", "", 0,
            "\xC3"
            "b",
            "\xEF\xBF\xBD"
            "b"},
        {"an overlong form is refused", "", 0, "\xC0\xAF", "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases)
    {
        Open(c.start, c.limit);
        // True says that an open keyboard took the call, not that the text changed: the full text
        // and the refused emoji expect it too.
        EXPECT_TRUE(keyboard.Type(c.typed)) << c.what;
        EXPECT_EQ(c.expected, keyboard.GetText()) << c.what;
    }
    // A megabyte pasted under a limit keeps the limit.
    Open("", 8);
    // The temporary string lives until the end of this statement, so the pointer is good for the
    // whole call.
    keyboard.Type(std::string(1 << 20, 'z').c_str());
    EXPECT_EQ("zzzzzzzz", keyboard.GetText());

    // Typed over a selection, what fits replaces it; where nothing fits the selection still goes.
    struct Selected
    {
        const char* what;
        const char* start;
        int location, length;
        const char* typed;
        const char* expected;
    };
    // First row: without "bc" three characters stay, the limit of 5 leaves room for two, and "xy"
    // goes in at 1. Second row: opening does not cut the six characters; without "b" five remain,
    // so there is no room for x.
    const Selected selected[] = {{"two of three fit", "abcde", 1, 2, "xyz", "axyde"},
        {"nothing fits a text past its limit", "abcdef", 1, 1, "x", "acdef"}};
    for (const Selected& c : selected)
    {
        Open(c.start, 5);
        keyboard.SetSelection(c.location, c.length);
        EXPECT_TRUE(keyboard.Type(c.typed)) << c.what;
        EXPECT_EQ(c.expected, keyboard.GetText()) << c.what;
    }
}

TEST_F(KeyboardTest, AHiddenInputReplacesTheEnginesSelectionAndMovesItOn)
{
    // Asked for before opening, and still in force for the second Open below.
    keyboard.SetInputHiddenRequest(true);
    Open("abcd", 0);
    EXPECT_TRUE(keyboard.IsInputHidden());
    // Selects "c". X takes its place, and the selection collapses to a cursor behind it: 2 + 1 =
    // 3, length 0.
    keyboard.SetSelection(2, 1);
    keyboard.Type("X");
    EXPECT_EQ("abXd", keyboard.GetText());
    // Neither value is a possible result, so the checks fail if the call leaves one unwritten.
    int location = -1, length = -1;
    keyboard.GetSelection(&location, &length);
    EXPECT_EQ(3, location);
    EXPECT_EQ(0, length);

    // The number pad never hides its input.
    Open("12", 0, 4);
    EXPECT_FALSE(keyboard.IsInputHidden());
}

namespace
{
    // The delegate is a plain function without user data, so its record has to live outside the
    // test, which must clear it first.
    std::vector<std::string> s_ReportedTexts;
    void RecordReportedText(const char* utf8)
    {
        s_ReportedTexts.push_back(utf8);
    }
}

// Every edit the player makes is reported with the whole text, also when the keyboard completes it
// itself (the fitting part of a paste, a replaced hidden selection); a refused edit and the
// engine's own text are not.
TEST_F(KeyboardTest, EditsReportTheWholeTextAndTheEnginesOwnTextIsNotReported)
{
    s_ReportedTexts.clear();
    keyboard.SetDelegate(&RecordReportedText, nullptr);
    // With limit 5, "d" gives "abcd" and only the 1 of "123" still fits. The x meets a full text
    // and the emoji is refused, so neither is reported.
    Open("abc", 5);
    keyboard.Type("d");
    keyboard.Type("123");
    keyboard.Type("x");
    keyboard.Type("\xF0\x9F\x98\x80");
    keyboard.SetText("engine");
    keyboard.SetInputHiddenRequest(true);
    Open("abcd", 0);
    // Selects "bc" of the newly opened text, so Z leaves "aZd"; opening with "abcd" is itself no
    // report.
    keyboard.SetSelection(1, 2);
    keyboard.Type("Z");
    // The keyboard outlives the test, so the delegate is taken off again here.
    keyboard.SetDelegate(nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{"abcd", "abcd1", "aZd"}), s_ReportedTexts);
}

TEST_F(KeyboardTest, ClosingReportsDoneCancelledOrLostFocusAndACancelGivesBackTheInitialText)
{
    // A keyboard that was reset and never opened already reads as cancelled.
    EXPECT_EQ(plat::kKeyboardCanceled, keyboard.GetStatus());
    EXPECT_FALSE(keyboard.Type("x")) << "nothing open";
    Open("start", 0);
    EXPECT_EQ(plat::kKeyboardVisible, keyboard.GetStatus());
    keyboard.Type(" typed");
    keyboard.Done();
    EXPECT_EQ(plat::kKeyboardDone, keyboard.GetStatus());
    EXPECT_EQ("start typed", keyboard.GetText());
    EXPECT_FALSE(keyboard.IsActive());
    EXPECT_FALSE(keyboard.Type("more"));
    // Comes after Done on purpose: a late loss of focus must not overwrite the status the closing
    // has set.
    keyboard.LostFocus();
    EXPECT_EQ(plat::kKeyboardDone, keyboard.GetStatus()) << "only an open keyboard loses focus";

    Open("start", 0);
    keyboard.Type(" typed");
    keyboard.Cancel();
    EXPECT_EQ(plat::kKeyboardCanceled, keyboard.GetStatus());
    EXPECT_EQ("start", keyboard.GetText());

    Open("start", 0);
    keyboard.LostFocus();
    EXPECT_EQ(plat::kKeyboardLostFocus, keyboard.GetStatus());
}

TEST_F(KeyboardTest, SystemKeyboardFramesPlaceTheEditViewAndAnExternalKeyboardHidesIt)
{
    // A 768 x 1024 view with safe-area insets 10 and 20, the system keyboard 300 high along its bottom.
    const plat::KeyboardGameView view{768.0f, 1024.0f, 10.0f, 20.0f, 264.0f};
    // 724 + 300 = 1024, so the frame ends exactly at the bottom of the view.
    const plat::KeyboardRect frame{0.0f, 724.0f, 768.0f, 300.0f};
    struct Case
    {
        int multiline;
        float dpi;
        plat::KeyboardRect edit;
        float fieldWidth;
    };
    // The edit view sits on the keyboard's top edge. A single line is 40 high and takes the full
    // width: 724 - 40 = 684. Multiline stays within the insets, 768 - 10 - 20 = 738, and its
    // height depends on the dpi: 724 - 100 = 624 at 264, 724 - 75 = 649 at 326.
    const Case cases[] = {{0, 264.0f, {0.0f, 684.0f, 768.0f, 40.0f}, 768.0f - 30.0f - 174.0f},
        {1, 264.0f, {10.0f, 624.0f, 738.0f, 100.0f}, 120.0f}, {1, 326.0f, {10.0f, 649.0f, 738.0f, 75.0f}, 120.0f}};
    for (const Case& c : cases)
    {
        keyboard.Reset();
        keyboard.Open(0, 1, c.multiline, 0, 0, "abc", "", 0);
        keyboard.Show();
        EXPECT_FALSE(keyboard.IsEditViewVisible()) << "hidden until the system keyboard shows";
        plat::KeyboardGameView v = view;
        v.dpi = c.dpi;
        keyboard.SystemKeyboardWillShow(frame, v);
        keyboard.SystemKeyboardDidShow();
        ASSERT_TRUE(keyboard.IsEditViewVisible());
        const plat::KeyboardRect& e = keyboard.GetEditViewFrame();
        // The values are whole numbers that a float holds exactly, so they can be compared without
        // a tolerance.
        EXPECT_EQ((std::vector<float>{c.edit.x, c.edit.y, c.edit.width, c.edit.height}),
            (std::vector<float>{e.x, e.y, e.width, e.height}))
            << c.multiline << " " << c.dpi;
        EXPECT_EQ(c.fieldWidth, keyboard.GetTextFieldWidth());
        // The covered area runs from the top of the edit view to the bottom of the game view; for
        // a single line that is 1024 - 684 = 340, the 40 of the edit view plus the 300 of the
        // keyboard.
        const plat::KeyboardRect area = keyboard.QueryArea();
        EXPECT_EQ((std::vector<float>{0.0f, c.edit.y, 768.0f, 1024.0f - c.edit.y}),
            (std::vector<float>{area.x, area.y, area.width, area.height}));

        // An external keyboard moves the frame below the view: the edit view goes, the status stays.
        keyboard.SystemKeyboardDidChangeFrame(plat::KeyboardRect{0.0f, 1024.0f, 768.0f, 300.0f}, v);
        EXPECT_FALSE(keyboard.IsEditViewVisible());
        EXPECT_EQ(0.0f, keyboard.QueryArea().height);
        EXPECT_EQ(plat::kKeyboardVisible, keyboard.GetStatus());
        EXPECT_EQ(c.multiline != 0, keyboard.IsActive()) << "only the focused text view stays active";
        // Typing follows the open status, not IsActive: a single line is no longer active here and
        // still takes the d.
        EXPECT_TRUE(keyboard.Type("d"));
        EXPECT_EQ("abcd", keyboard.GetText());
    }

    // A hidden input keeps the edit view hidden; during a rotation the system hide changes nothing.
    keyboard.Reset();
    keyboard.SetInputHiddenRequest(true);
    Open("abc", 0);
    keyboard.SystemKeyboardWillShow(frame, view);
    EXPECT_FALSE(keyboard.IsEditViewVisible());
    // The system keyboard is still up, so withdrawing the request shows the edit view without
    // another frame being announced.
    keyboard.SetInputHiddenRequest(false);
    EXPECT_TRUE(keyboard.IsEditViewVisible());
    // Must be paired with FinishReorientation: between the two a system hide is ignored, and the
    // same call after it closes the input.
    plat::Keyboard::StartReorientation();
    keyboard.SystemKeyboardWillHide();
    EXPECT_TRUE(keyboard.IsEditViewVisible());
    EXPECT_TRUE(keyboard.IsActive());
    plat::Keyboard::FinishReorientation();
    keyboard.SystemKeyboardWillHide();
    EXPECT_FALSE(keyboard.IsEditViewVisible());
    EXPECT_FALSE(keyboard.IsActive());
}

TEST(KeyboardScriptTest, TypeTakesTheRestOfTheLineAsItStands)
{
    plat::InputScript script;
    core::string error;
    // The double space and the space before the line break belong to the argument. "@3" puts its
    // command on frame 3.
    const char* text = "type hello  world \n@3 keyboard-done\nkeyboard-cancel\n";
    ASSERT_TRUE(script.Parse(text, std::char_traits<char>::length(text), error)) << error.c_str();
    ASSERT_EQ(3u, script.GetCommands().size());
    EXPECT_EQ(plat::kInputType, script.GetCommands()[0].type);
    EXPECT_STREQ("hello  world ", script.GetCommands()[0].argument.c_str());
    EXPECT_EQ(plat::kInputKeyboardDone, script.GetCommands()[1].type);
    EXPECT_EQ(3u, script.GetCommands()[1].frame);

    const struct
    {
        const char* text;
        const char* error;
    } bad[] = {{"type\n", "input script line 1: 'type' needs an argument"},
        {"keyboard-done now\n", "input script line 1: too many arguments for 'keyboard-done'"}};
    for (const auto& b : bad)
    {
        plat::InputScript other;
        core::string message;
        EXPECT_FALSE(other.Parse(b.text, std::char_traits<char>::length(b.text), message));
        EXPECT_STREQ(b.error, message.c_str());
    }
}

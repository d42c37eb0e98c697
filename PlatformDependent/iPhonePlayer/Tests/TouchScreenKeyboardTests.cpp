// The engine's keyboard objects over the headless shell's keyboard, and the reachability answer.
#include <gtest/gtest.h>

#include <string>

#include "Platform/UIKit/Keyboard.h"
#include "Platform/UIKit/Reachability.h"
#include "PlatformDependent/iPhonePlayer/ApplicationPlatformIPhone.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/PlayerNotices.h"
#include "PlatformDependent/iPhonePlayer/TouchScreenKeyboard.h"
#include "Shell/ShellStandIns.h"

namespace
{
    // The shell's stand-ins, counting the requests to show the keyboard.
    class CountingShellStandIns : public ShellStandIns
    {
    public:
        void ShowKeyboard() override
        {
            ++shows;
            ShellStandIns::ShowKeyboard();
        }
        int shows = 0;
    };

    class TouchScreenKeyboardTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The shell goes in first, because the keyboard calls reach it through the installed
            // services. The keyboard and the notices live outside the fixture, so whatever an
            // earlier test left is dropped before the body runs.
            SetShellServices(&m_Shell);
            ForgetOnScreenKeyboard();
            DiscardPlayerNotices();
        }
        void TearDown() override
        {
            ForgetOnScreenKeyboard();
            DiscardPlayerNotices();
            // Uninstalled last: m_Shell dies with the fixture, and the installed pointer must not
            // outlive it.
            SetShellServices(nullptr);
        }

        CountingShellStandIns m_Shell;
        ApplicationPlatformIPhone m_Platform;
    };

    std::string KeyboardText(ApplicationPlatform& platform)
    {
        // The characters are copied into the result before temporaries of this expression are
        // destroyed, so no pointer into a passing string escapes.
        return platform.GetKeyboardText().c_str();
    }
}

// Follows one keyboard from nothing through opening, showing, sharing and hiding. The steps build
// on each other: the text and status seen at each point come from the calls before it.
TEST_F(TouchScreenKeyboardTest, ShownAtTheNextPendingRequestStepAndSharedByEveryObject)
{
    // No keyboard yet: inactive, cancelled, empty, setters ignored.
    EXPECT_FALSE(m_Platform.IsKeyboardActive());
    EXPECT_EQ(2, m_Platform.GetKeyboardStatus());
    m_Platform.SetKeyboardText(core::string("ignored"));
    EXPECT_EQ("", KeyboardText(m_Platform));

    OnScreenKeyboardOptions options;
    options.characterLimit = 0;
    void* first = m_Platform.CreateKeyboard(core::string("hello"), options, core::string("type here"));
    ASSERT_NE(nullptr, first);
    // Creating the object opens the shell's keyboard and marks a show request, which
    // ApplyPendingShellRequests turns into ShowKeyboard. The count therefore stays 0 here although
    // the keyboard already answers as active.
    EXPECT_EQ(0, m_Shell.shows) << "not shown within the call";
    EXPECT_TRUE(m_Platform.IsKeyboardActive()) << "an opened keyboard is active";
    ApplyPendingShellRequests();
    EXPECT_EQ(1, m_Shell.shows);
    EXPECT_TRUE(m_Platform.IsKeyboardActive());
    ApplyPendingShellRequests();
    EXPECT_EQ(1, m_Shell.shows) << "the request is carried out once";
    EXPECT_EQ("type here", std::string(static_cast<TouchScreenKeyboard*>(first)->GetPlaceholder().c_str()));

    // A second object addresses the same keyboard.
    void* second = m_Platform.CreateKeyboard(core::string("other"), options, core::string());
    // The call names no object, so the text goes to the one keyboard both objects address and
    // replaces "other".
    m_Platform.SetKeyboardText(core::string("shared"));
    EXPECT_EQ("shared", KeyboardText(m_Platform));

    // The limit is stored by the object it was set on; it bounds the player's edits, not the text set.
    m_Platform.SetKeyboardCharacterLimit(second, 3);
    // The second object stores 3 while the first still answers 0. "shared" has six units and stays
    // whole under the limit of 3.
    EXPECT_EQ(3, static_cast<TouchScreenKeyboard*>(second)->GetCharacterLimit());
    EXPECT_EQ(0, static_cast<TouchScreenKeyboard*>(first)->GetCharacterLimit());
    EXPECT_EQ("shared", KeyboardText(m_Platform));

    // Hiding goes through the lost-focus path, also once an external keyboard made the input inactive.
    plat::Keyboard::Instance().SystemKeyboardDidChangeFrame(plat::KeyboardRect{0.0f, 1024.0f, 768.0f, 300.0f},
        plat::KeyboardGameView{768.0f, 1024.0f});
    // The reported frame starts at y 1024, the bottom edge of a view 1024 high, so none of it
    // overlaps the view. Input turns inactive while the status stays 0; only the hide that follows
    // moves the status to 3.
    EXPECT_FALSE(m_Platform.IsKeyboardActive());
    EXPECT_EQ(0, m_Platform.GetKeyboardStatus());
    m_Platform.SetKeyboardActive(false);
    EXPECT_FALSE(m_Platform.IsKeyboardActive());
    EXPECT_EQ(3, m_Platform.GetKeyboardStatus());
    // Each pointer from CreateKeyboard has to be handed back once, even when several objects stand
    // for the same keyboard.
    m_Platform.DestroyKeyboard(first);
    m_Platform.DestroyKeyboard(second);
}

// Uses a text whose byte, character and UTF-16 counts all differ (seven, three and four), so
// counting in the wrong unit gives a wrong answer.
TEST_F(TouchScreenKeyboardTest, LimitAndSelectionCountUtf16UnitsAndStayInsideTheText)
{
    OnScreenKeyboardOptions options;
    // "a", a four-byte character (two units), "é" (one unit): four units.
    const char* text = "a\xF0\x9F\x98\x80\xC3\xA9";
    options.characterLimit = 2;
    void* keyboard = m_Platform.CreateKeyboard(core::string(text), options, core::string());
    EXPECT_EQ(text, KeyboardText(m_Platform)) << "the opening text is kept whole";
    // Past its limit the text can be shortened but not lengthened.
    plat::Keyboard& shell = plat::Keyboard::Instance();
    // Inserting "b" at the end would make five units, over the limit of 2 and longer than before,
    // so it is refused. Deleting the first unit leaves three, still over the limit but shorter, so
    // it is allowed. Both calls only ask, which is why the text is unchanged afterwards.
    EXPECT_FALSE(shell.ShouldChangeText(4, 0, u"b"));
    EXPECT_TRUE(shell.ShouldChangeText(0, 1, u""));
    EXPECT_EQ(text, KeyboardText(m_Platform));
    m_Platform.SetKeyboardCharacterLimit(keyboard, 0);
    m_Platform.SetKeyboardText(core::string(text));
    EXPECT_EQ(text, KeyboardText(m_Platform));

    struct Case
    {
        // The start is brought into 0 to 4 first, then the length into what remains: {0, 99}
        // becomes {0, 4}, {9, 1} lands at the end as {4, 0}, {-3, 1} keeps its length as {0, 1},
        // and a negative length becomes 0.
        int32_t start, length, expectedStart, expectedLength;
    } cases[] = {{1, 2, 1, 2}, {0, 99, 0, 4}, {-3, 1, 0, 1}, {9, 1, 4, 0}, {2, -1, 2, 0}};
    for (const Case& c : cases)
    {
        m_Platform.SetKeyboardSelection(c.start, c.length);
        // Starts at -1, which no case expects, so a getter that leaves its outputs alone fails.
        int32_t start = -1;
        int32_t length = -1;
        m_Platform.GetKeyboardSelection(start, length);
        EXPECT_EQ(c.expectedStart, start) << c.start << "," << c.length;
        EXPECT_EQ(c.expectedLength, length) << c.start << "," << c.length;
    }
    m_Platform.DestroyKeyboard(keyboard);
}

// The answers are 0 for no network, 1 for the WWAN kind and 2 for another network. Unreadable
// flags give 0 whatever they hold, and WWAN without the reachable flag gives 0 too. A required
// connection turns 2 into 0, but with WWAN set the answer is still 1.
TEST(InternetReachabilityTest, FlagsGiveTheNetworkKind)
{
    using namespace plat;
    struct Case
    {
        bool readable;
        uint32_t flags;
        int expected;
    } cases[] = {
        {false, kReachabilityReachable, 0},
        {true, 0, 0},
        {true, kReachabilityIsWWAN, 0},
        {true, kReachabilityReachable, 2},
        {true, kReachabilityReachable | kReachabilityIsWWAN, 1},
        {true, kReachabilityReachable | kReachabilityConnectionRequired, 0},
        {true, kReachabilityReachable | kReachabilityConnectionRequired | kReachabilityIsWWAN, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, InternetReachabilityFromFlags(c.readable, c.flags)) << c.readable << " " << c.flags;

    SetReachabilityQuery([](uint32_t&) { return false; });
    EXPECT_EQ(0, GetInternetReachability());
    SetReachabilityQuery([](uint32_t& flags) {
        flags = kReachabilityReachable;
        return true;
    });
    EXPECT_EQ(2, GetInternetReachability());
    // Null ends the use of the test's query, so the answer now depends on the machine. Both 0 and
    // 2 are accepted, as the test may run with or without a network.
    SetReachabilityQuery(nullptr);
    const int system = GetInternetReachability();
    EXPECT_TRUE(system == 0 || system == 2) << system;
}

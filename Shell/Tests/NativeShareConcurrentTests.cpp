// The glue's alert and share sheet: the items in order, the subject, the two image alerts, and an
// image read from the loopback server (its connection threads make this file threaded).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Platform/UIKit/ActivityView.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/Output.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/VirtualClock.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "Runtime/Player/Player.h"
#include "Shell/LudexAppController.h"
#include "Shell/NativeShare.h"
#include "Shell/Tests/AppControllerLaunch.h"
#include "Testing/LoopbackHttpServer.h"
#include "Testing/RecordingPlayerCoreServices.h"

namespace
{
    // Calls iOSNativeShare::withText and withTitle against the UIKit layer and checks what they
    // leave: a sheet with its items, or lines on the output. The fixture's SetUp resets the main
    // run loop, installs a virtual clock at 0 and hooks the output, so that AlertLines files alert
    // lines into m_Alerts, which the tests compare whole. Only the test that looks at the root
    // controller launches the app controller; the others share without one. A sheet is reached
    // through its share, so the share has to stay alive while its items are read.
    typedef std::vector<std::string> Lines;

    // The hook sees every output text but keeps those starting with "Alert ". Newlines at the end
    // are cut first, so the tests compare bare lines. A line shorter than six characters, even an
    // empty one, simply compares unequal.
    bool AlertLines(plat::OutputStream, const char* text, void* lines)
    {
        std::string line(text);
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (line.compare(0, 6, "Alert ") == 0)
            static_cast<Lines*>(lines)->push_back(line);
        return true;
    }

    // Copies up to the first NUL, which suits texts; image bytes are compared through their
    // iterators instead.
    std::string Text(const core::string& s)
    {
        return std::string(s.c_str());
    }

    class NativeShareConcurrentTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            plat::RunLoop::Main().Reset();
            plat::VirtualClock::Install(0);
            SetPlayerCoreServices(&m_Core);
            // The hook holds a pointer to m_Alerts, so TearDown has to take it out before the
            // fixture is destroyed.
            plat::SetOutputHook(&AlertLines, &m_Alerts);
            // A writable array, because mkdtemp replaces the X's in place.
            char folder[] = "/tmp/ludex-native-share-XXXXXX";
            ASSERT_NE(nullptr, mkdtemp(folder));
            m_Folder = folder;
        }
        void TearDown() override
        {
            // Unhooked first, so nothing printed while the shell shuts down reaches m_Alerts.
            plat::SetOutputHook(nullptr, nullptr);
            // Both pointers are still null here in a test that did not call Launch.
            EndAppController(m_Controller, m_Application);
            SetPlayerCoreServices(nullptr);
            LudexShutdownShell();
            plat::RunLoop::Main().Reset();
            plat::VirtualClock::Uninstall();
            // rmdir removes only an empty folder, so the one file the tests write goes first. A
            // test that writes another name must delete it too. Where no picture was written, the
            // failed remove is ignored.
            std::remove((m_Folder + "/picture.png").c_str());
            rmdir(m_Folder.c_str());
        }

        void Launch() { LaunchAppController(m_Controller, m_Application); }

        // The path is returned even when the file cannot be opened; a failed write then shows up
        // in the checks on the share.
        std::string WriteFile(const char* name, const std::string& bytes)
        {
            std::string path = m_Folder + "/" + name;
            if (FILE* file = std::fopen(path.c_str(), "wb"))
            {
                std::fwrite(bytes.data(), 1, bytes.size(), file);
                std::fclose(file);
            }
            return path;
        }

        Lines m_Alerts;
        Lines m_CoreLog;
        // Declared after m_CoreLog, whose address it takes, so the log is destroyed after the
        // recorder.
        RecordingPlayerCoreServices m_Core{&m_CoreLog};
        LudexAppController* m_Controller = nullptr;
        plat::Application* m_Application = nullptr;
        std::string m_Folder;
    };
}

TEST_F(NativeShareConcurrentTest, TheAlertHasTheTitleTheMessageAndOneOkButton)
{
    std::unique_ptr<iOSNativeShare> share = iOSNativeShare::withTitle("Saved", "Your picture is saved");
    ASSERT_NE(nullptr, share);
    // Comparing the whole list also catches a second alert.
    EXPECT_EQ((Lines{"Alert \"Saved\": Your picture is saved [OK: answered]"}), m_Alerts);
    EXPECT_EQ(nullptr, share->GetActivityViewController());
}

TEST_F(NativeShareConcurrentTest, TheSheetSharesTheNonEmptyItemsInOrderWithTheSubjectFromTheRootController)
{
    Launch();
    plat::ViewController* root = LudexGetRootViewController();
    ASSERT_NE(nullptr, root);
    // Just the eight signature bytes of a PNG, with no picture behind them: the sheet is expected
    // to carry the file's bytes unchanged.
    const std::string picture = WriteFile("picture.png", std::string("\x89PNG\r\n\x1a\n", 8));
    {
        // The inner block ends the share's life at its brace, before the last look at the root
        // controller; sheet and items are not used after it.
        std::unique_ptr<iOSNativeShare> share = iOSNativeShare::withText("I flew 120 m", "https://example.invalid/game",
            picture.c_str(), "My jump");
        plat::ActivityViewController* sheet = share->GetActivityViewController();
        ASSERT_NE(nullptr, sheet);
        EXPECT_EQ(sheet, root->GetPresentedViewController());
        const std::vector<plat::ActivityItem>& items = sheet->GetActivityItems();
        // Fatal, because the checks below index up to items[2].
        ASSERT_EQ(3u, items.size());
        EXPECT_EQ(plat::ActivityItem::kText, items[0].kind);
        EXPECT_EQ("I flew 120 m", Text(items[0].text));
        EXPECT_EQ(plat::ActivityItem::kURL, items[1].kind);
        EXPECT_EQ("https://example.invalid/game", Text(items[1].text));
        EXPECT_EQ(plat::ActivityItem::kImage, items[2].kind);
        EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8),
            std::string(items[2].imageData.begin(), items[2].imageData.end()));
        EXPECT_EQ("My jump", Text(sheet->GetValueForKey("subject")));
        EXPECT_TRUE(m_Alerts.empty());
    }
    // A share that goes away takes its sheet off the screen.
    EXPECT_EQ(nullptr, root->GetPresentedViewController());

    // Empty and missing texts are left out; no subject is an empty one.
    std::unique_ptr<iOSNativeShare> bare = iOSNativeShare::withText("", nullptr, "", nullptr);
    // A sheet is made even with no item left. The empty image path counts as no image, not as one
    // that cannot be found, so no alert comes either.
    ASSERT_NE(nullptr, bare->GetActivityViewController());
    EXPECT_TRUE(bare->GetActivityViewController()->GetActivityItems().empty());
    EXPECT_EQ("", Text(bare->GetActivityViewController()->GetValueForKey("subject")));
    EXPECT_TRUE(m_Alerts.empty());
}

TEST_F(NativeShareConcurrentTest, AnImageThatCannotBeHadIsReplacedByItsAlert)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.IsRunning());
    LoopbackHttpRoute found;
    found.body = std::string("GIF89a", 6);
    server.SetRoute("/picture.gif", found);
    LoopbackHttpRoute missing;
    missing.status = 404;
    missing.body = "not here";
    server.SetRoute("/gone.gif", missing);

    // No run loop is turned between this call and the checks, so the download has to be complete
    // by the time the items are read.
    std::unique_ptr<iOSNativeShare> downloaded = iOSNativeShare::withText("look", nullptr,
        server.Url("/picture.gif").c_str(), nullptr);
    const std::vector<plat::ActivityItem>& items = downloaded->GetActivityViewController()->GetActivityItems();
    // The null address adds no item, so the image follows the text directly at index 1.
    ASSERT_EQ(2u, items.size());
    EXPECT_EQ(plat::ActivityItem::kImage, items[1].kind);
    EXPECT_EQ(std::string("GIF89a"), std::string(items[1].imageData.begin(), items[1].imageData.end()));
    EXPECT_TRUE(m_Alerts.empty());

    struct Case
    {
        std::string image;
        const char* alert;
    };
    const Case cases[] = {
        {server.Url("/gone.gif"), "Alert \"Error\": Cannot load image [OK: answered]"},
        // Only http and https are read, also for a text that merely starts with "http".
        {"httpx://127.0.0.1/picture.gif", "Alert \"Error\": Cannot load image [OK: answered]"},
        {m_Folder + "/no-such-picture.png", "Alert \"Error\": Cannot find image [OK: answered]"},
        {m_Folder, "Alert \"Error\": Cannot find image [OK: answered]"},
    };
    for (const Case& c : cases)
    {
        // Alerts pile up over the cases; without this the second case would find two lines where
        // it expects one.
        m_Alerts.clear();
        std::unique_ptr<iOSNativeShare> share = iOSNativeShare::withText("look", nullptr, c.image.c_str(), "s");
        const std::vector<plat::ActivityItem>& left = share->GetActivityViewController()->GetActivityItems();
        // Losing the image does not lose the share: the text is still offered.
        ASSERT_EQ(1u, left.size()) << c.image;
        EXPECT_EQ(plat::ActivityItem::kText, left[0].kind) << c.image;
        EXPECT_EQ((Lines{c.alert}), m_Alerts) << c.image;
    }
}

// The platform layer's calls into the shell: safe answers without a shell, and each call reaching
// the installed one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PlatformDependent/iPhonePlayer/ApplicationPlatformIPhone.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/PlayerNotices.h"
#include "PlatformDependent/iPhonePlayer/ShellServices.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Application/LocalNotificationGlue.h"

namespace
{
    // Runs the platform layer against the default shell, which SetShellServices(nullptr) puts in
    // place, and against a RecordingShell that logs keyboard calls in order. The installed shell
    // and the queued notices are global, so the fixture resets both around its tests. The later
    // tests need no shell: they watch reference counts to see notification handles let go of their
    // contents, and check how platform strings and dictionaries treat UTF-8 and null.
    class RecordingShell : public ShellServices
    {
    public:
        void OpenKeyboard(int, int, int, int, int, const char* text, const char*, int) override
        {
            calls.push_back(std::string("open ") + text);
        }
        void ShowKeyboard() override { calls.push_back("show"); }
        void HideKeyboard() override { calls.push_back("hide"); }
        bool IsGyroscopeAvailable() override { return true; }
        const char* const* GetGameControllerNames(int* count) override
        {
            // Static, because the caller goes on reading the array after the call returns. The
            // null entry is inside the reported count of 2, so the reader has to cope with a
            // controller that has no name.
            static const char* const names[] = {"pad", nullptr};
            *count = 2;
            return names;
        }

        std::vector<std::string> calls;
    };

    class ShellServicesTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            SetShellServices(nullptr);
            DiscardPlayerNotices();
        }
        void TearDown() override
        {
            // This runs after the test body, when a shell local to the test is already destroyed,
            // so a test that installs one puts null back itself.
            SetShellServices(nullptr);
            DiscardPlayerNotices();
        }

        // Copies the engine's array into standard strings so that tests can compare the whole list
        // at once.
        std::vector<std::string> JoystickNames()
        {
            dynamic_array<core::string> names;
            GetJoystickNames(names);
            return std::vector<std::string>(names.begin(), names.end());
        }

        ApplicationPlatformIPhone m_Platform;
    };
}

TEST_F(ShellServicesTest, WithoutAShellTheAnswersAreThoseOfADeviceWithNothing)
{
    // Installing null leaves a default object in place, so callers need not test the pointer.
    ASSERT_NE(nullptr, GetShellServices());
    void* keyboard = m_Platform.CreateKeyboard("abc", OnScreenKeyboardOptions(), "");
    ApplyPendingShellRequests();
    m_Platform.SetKeyboardActive(true);
    EXPECT_FALSE(m_Platform.IsKeyboardActive());
    EXPECT_EQ(2, m_Platform.GetKeyboardStatus());
    EXPECT_STREQ("", m_Platform.GetKeyboardText().c_str());
    // Starting from -1 shows that both values are really written, not just left at zero.
    int32_t start = -1, length = -1;
    m_Platform.GetKeyboardSelection(start, length);
    EXPECT_EQ(0, start);
    EXPECT_EQ(0, length);
    m_Platform.DestroyKeyboard(keyboard);

    EXPECT_TRUE(JoystickNames().empty());
    EXPECT_FALSE(IsMultiTouchEnabled()) << "no game view";
    EXPECT_FALSE(IsGyroscopeAvailable());
    EXPECT_EQ(0, GetSelectedRenderingAPI());
}

TEST_F(ShellServicesTest, ThePlatformLayerCallsTheInstalledShellAndNullRestoresTheDefaults)
{
    RecordingShell shell;
    SetShellServices(&shell);
    void* keyboard = m_Platform.CreateKeyboard("abc", OnScreenKeyboardOptions(), "");
    EXPECT_EQ(std::vector<std::string>({"open abc"}), shell.calls) << "shown at the pending-request step";
    ApplyPendingShellRequests();
    // Hiding reaches the shell at once, whereas showing had to wait for ApplyPendingShellRequests.
    m_Platform.HideKeyboard();
    EXPECT_EQ(std::vector<std::string>({"open abc", "show", "hide"}), shell.calls);
    m_Platform.DestroyKeyboard(keyboard);
    EXPECT_TRUE(IsGyroscopeAvailable());
    // The null name becomes an empty string and keeps its place, so list positions still match the
    // shell's.
    EXPECT_EQ(std::vector<std::string>({"pad", ""}), JoystickNames());

    // Done while the local shell is still alive, so no pointer to it is left behind.
    SetShellServices(nullptr);
    EXPECT_FALSE(IsGyroscopeAvailable());
    EXPECT_TRUE(JoystickNames().empty());
}

TEST(PlayerNoticesTest, NotificationHandlesReleaseWhatTheyHoldWhenScriptsDropThem)
{
    // What the scripts' handle release does: the installed release, then the record's memory.
    auto drop = [](void* record, bool remote) {
        if (remote)
            ReleaseRemoteNotificationWrapper(record);
        else
            ReleaseLocalNotificationWrapper(record);
        LUDEX_FREE(kMemDefault, record);
    };
    // Must come before the drops, which go through the installed release functions.
    InstallNotificationWrapperReleasers();
    auto notification = std::make_shared<const plat::LocalNotification>();
    drop(NewLocalNotificationWrapper(notification), false);
    // The handle held a second reference while it lived; a count of 1 leaves just the local
    // variable.
    EXPECT_EQ(1, notification.use_count()) << "the handle's retain was released";

    plat::MutableDictionaryRef userInfo = CreateMutableDictionary(2);
    const core::string texts[3] = {"alert", "sound", core::string(200, 'x')};
    // The dictionary is shared with the handle in the same way, so its count must return to 1 too.
    drop(NewRemoteNotificationWrapper(texts, userInfo), true);
    EXPECT_EQ(1, userInfo.use_count());
    // A null record is accepted and does nothing that the test has to undo.
    ReleaseLocalNotificationWrapper(nullptr);
    // The release functions are global, so they are taken out again for later tests.
    SetNotificationWrapperReleasers(nullptr, nullptr);
}

TEST(PlayerNoticesTest, HeaderDictionariesAndPlatformStringsCarryUTF8)
{
    plat::MutableDictionaryRef headers = CreateMutableDictionary(4);
    SetDictionaryString(headers, "Accept", "text/plain");
    SetDictionaryString(headers, "Accept", "*/*");
    SetDictionaryString(headers, "X-Name", "\xC3\xA9t\xC3\xA9");
    // The byte 0xFF cannot occur in UTF-8, so the conversion fails and the key is left out. That
    // leaves "Accept" and "X-Name", a count of 2.
    SetDictionaryString(headers, "Bad", "\xFF");
    // A null dictionary is tolerated and the call has no effect.
    SetDictionaryString(nullptr, "Accept", "ignored");
    EXPECT_EQ(2u, headers->count()) << "a key set again is replaced; text that is not UTF-8 is not set";
    EXPECT_STREQ("*/*", headers->ObjectForKey("Accept")->UTF8String());
    EXPECT_EQ(nullptr, headers->ObjectForKey("Bad"));

    EXPECT_EQ(core::string("\xC3\xA9t\xC3\xA9"), NSStringToEngineString(headers->ObjectForKey("X-Name")));
    // A null platform string turns into an empty engine string.
    EXPECT_EQ(core::string(), NSStringToEngineString(nullptr));
}

// The application, SystemInfo and touch-screen keyboard calls over the platform interface the
// player installs: scripts' calls reach it with their arguments, and the managed checks stop bad
// input before the engine is asked. Keyboard objects have a finaliser, which starts the runtime's
// finaliser thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/LudexEngine.CoreModule/SystemInfo.h"
#include "Runtime/Application/ApplicationPlatform.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"

using namespace BindingsTests;

namespace
{
    // Answers like a device and records what it was asked.
    struct RecordingApplicationPlatform : ApplicationPlatform
    {
        std::vector<std::string> urls;
        std::vector<void*> destroyed;
        // One text shared by all keyboards of this platform: opening another keyboard overwrites
        // it, and the selection checks measure against it.
        std::string keyboardText;
        OnScreenKeyboardOptions lastOptions;
        std::string lastPlaceholder;
        int32_t status = 0;
        // Lets a test prove that a question was answered without reaching the device, by comparing
        // the count before and after.
        int statusQueries = 0;
        // -1 in both places marks that no selection arrived, as accepted selections start at 0 or
        // above.
        int32_t selection[2] = {-1, -1};
        int keyboards = 0;
        // Only the addresses matter: they stand in for native keyboard handles and are never read
        // or freed.
        int32_t storage[4] = {};

        // Only some of the answers are overridden. The others, such as the device name and
        // processor type, keep the base class's defaults, and the SystemInfo test relies on those.
        core::string GetApplicationVersion() override { return core::string("1.4.2"); }
        core::string GetApplicationIdentifier() override { return core::string("com.example.ragdoll"); }
        int GetSystemLanguage() override { return 41; }
        int GetInternetReachability() override { return 2; }
        void OpenURL(const core::string& url) override { urls.emplace_back(url.c_str()); }
        const char* GetDeviceModel() override { return "iPhone10,1"; }

        void* CreateKeyboard(const core::string& text, const OnScreenKeyboardOptions& options,
            const core::string& placeholder) override
        {
            // The arguments are references owned by the caller, so the texts are copied for checks
            // made after the call returns.
            keyboardText = text.c_str();
            lastOptions = options;
            lastPlaceholder = placeholder.c_str();
            // Hands out a non-null handle, distinct for the first four keyboards; the fifth would
            // get the first address again, as 4 % 4 is 0.
            return &storage[keyboards++ % 4];
        }
        void DestroyKeyboard(void* keyboard) override { destroyed.push_back(keyboard); }
        core::string GetKeyboardText() override { return core::string(keyboardText.c_str()); }
        void SetKeyboardText(const core::string& text) override { keyboardText = text.c_str(); }
        int32_t GetKeyboardStatus() override
        {
            ++statusQueries;
            return status;
        }
        void SetKeyboardSelection(int32_t start, int32_t length) override
        {
            selection[0] = start;
            selection[1] = length;
        }
    };

    class ApplicationPlatformBindingsTest : public BindingsTest
    {
    protected:
        void SetUp() override
        {
            BindingsTest::SetUp();
            // Only the address is handed over. The platform is a member of the fixture, so it
            // outlives its time as the installed one.
            SetApplicationPlatform(&m_Platform);
        }
        void TearDown() override
        {
            // Uninstalled before the base class tears down and before the member is destroyed, so
            // no later call can reach a dead platform.
            SetApplicationPlatform(nullptr);
            BindingsTest::TearDown();
        }

        static std::string Text(System::String* text)
        {
            // Gives a null string a visible form, so that the checks can tell it from an empty
            // one.
            return text != nullptr ? Str(FromOstrel(text)) : std::string("(null)");
        }

        RecordingApplicationPlatform m_Platform;
    };
}

TEST_F(ApplicationPlatformBindingsTest, ApplicationAnswersComeFromTheInstalledPlatform)
{
    using LudexEngine::Application;
    EXPECT_EQ("1.4.2", Text(Application::get_version()));
    EXPECT_EQ("com.example.ragdoll", Text(Application::get_identifier()));
    // The platform's plain numbers, 41 here and 2 for reachability, must arrive as the matching
    // managed enumerators.
    EXPECT_EQ(LudexEngine::SystemLanguage::ChineseTraditional, Application::get_systemLanguage());
    EXPECT_EQ(LudexEngine::NetworkReachability::ReachableViaLocalAreaNetwork, Application::get_internetReachability());
    // Before the player settings are loaded.
    EXPECT_EQ("", Text(Application::get_productName()));
    EXPECT_EQ("", Text(Application::get_cloudProjectId()));

    // The URL reaches the platform as it was given, quotes and all; null is the empty text.
    Application::OpenURL(ostrel::NewString("https://example.com/a b?q='x';rm -rf /"));
    Application::OpenURL(nullptr);
    EXPECT_EQ((std::vector<std::string>{"https://example.com/a b?q='x';rm -rf /", ""}), m_Platform.urls);

    // Without a platform: a device that answers nothing.
    SetApplicationPlatform(nullptr);
    // Without a platform the version is an empty string, not null.
    EXPECT_EQ("", Text(Application::get_version()));
    EXPECT_EQ(LudexEngine::SystemLanguage::Unknown, Application::get_systemLanguage());
    EXPECT_EQ(LudexEngine::NetworkReachability::NotReachable, Application::get_internetReachability());
    // Nothing is left to record this call; it only has to return without failing.
    Application::OpenURL(ostrel::NewString("https://example.com"));
}

TEST_F(ApplicationPlatformBindingsTest, SystemInfoDeviceAndGraphicsAnswers)
{
    using LudexEngine::SystemInfo;
    EXPECT_EQ("iPhone10,1", Text(SystemInfo::get_deviceModel()));
    EXPECT_EQ("(null)", Text(SystemInfo::get_deviceName())) << "no name gives a null string";
    // This platform does not override the processor type, so the text is the base class's default.
    // The frequency of 0 below has the same source.
    EXPECT_EQ("UNKNOWN", Text(SystemInfo::get_processorType()));
    EXPECT_EQ(0, SystemInfo::get_operatingSystemFamily());
    EXPECT_EQ(0, SystemInfo::get_processorFrequency());
    EXPECT_EQ(1, SystemInfo::get_deviceType());
    // These two come from the machine running the test, not from the recording platform, so only
    // their sign can be checked.
    EXPECT_GT(SystemInfo::get_processorCount(), 0);
    EXPECT_GT(SystemInfo::get_systemMemorySize(), 0);

    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are one global object that other tests share. The whole of it is copied
    // here and put back once the last change has been checked.
    const GraphicsCaps saved = caps;
    caps.vendorString = "Apple";
    caps.versionString = "Metal";
    // The shader level is derived from this value, not stored: 0x10cfeb has to come out as level
    // 45.
    caps.shaderCaps = 0x10cfeb;
    caps.copyTextureSupport = 31;
    caps.maxMRTs = 8;
    caps.maxTextureSize = 16384;
    caps.videoMemoryMB = 1024.0f;
    EXPECT_EQ("Apple", Text(SystemInfo::get_graphicsDeviceVendor()));
    EXPECT_EQ("Metal", Text(SystemInfo::get_graphicsDeviceVersion()));
    EXPECT_EQ(45, SystemInfo::get_graphicsShaderLevel());
    EXPECT_EQ(31, SystemInfo::get_copyTextureSupport());
    EXPECT_EQ(8, SystemInfo::get_supportedRenderTargetCount());
    EXPECT_EQ(16384, SystemInfo::get_maxTextureSize());
    EXPECT_EQ(1024, SystemInfo::get_graphicsMemorySize());
    EXPECT_EQ(0, SystemInfo::get_graphicsDeviceID());

    // Texture format 4 samples through graphics format 8 (RGBA8 UNorm).
    caps.formatUsage[8] = 0;
    EXPECT_FALSE(SystemInfo::SupportsTextureFormat(LudexEngine::TextureFormat::RGBA32));
    // Each format has one word of usage bits, and the sampling bit alone is enough for scripts to
    // see the texture format as supported.
    caps.formatUsage[8] = 1u << kUsageSample;
    EXPECT_TRUE(SystemInfo::SupportsTextureFormat(LudexEngine::TextureFormat::RGBA32));
    // A crunched format samples as the format it decrunches to (ETC RGB4 crunched: graphics format 118).
    caps.formatUsage[118] = 0;
    EXPECT_FALSE(SystemInfo::SupportsTextureFormat(LudexEngine::TextureFormat::ETC_RGB4Crunched));
    caps.formatUsage[118] = 1u << kUsageSample;
    EXPECT_TRUE(SystemInfo::SupportsTextureFormat(LudexEngine::TextureFormat::ETC_RGB4Crunched));
    // The default formats are those the device's table holds (the Metal device fills only that table).
    using LudexEngine::Experimental::Rendering::DefaultFormat;
    caps.InitDefaultFormats(true, 0);
    // With the first two entries of defaultFormat at 0, the LDR answer of 4 below cannot have come
    // from that table.
    caps.defaultFormat[0] = caps.defaultFormat[1] = caps.defaultRenderFormat[1] = 0;
    EXPECT_EQ(4, int(SystemInfo::GetGraphicsFormat(DefaultFormat::LDR)));
    // The render bit of format 48 is set before the defaults are filled again, so that the refill
    // can choose it: LDR then gives 8 and HDR gives 48.
    caps.formatUsage[48] = 1u << kUsageRender;
    caps.InitDefaultFormats(false, 0);
    EXPECT_EQ(8, int(SystemInfo::GetGraphicsFormat(DefaultFormat::LDR)));
    EXPECT_EQ(48, int(SystemInfo::GetGraphicsFormat(DefaultFormat::HDR)));
    caps = saved;

    // Both ends of the range and gaps inside it. The comparison with 0 means that the text must
    // begin with the exception's name; the rest of the message is left open.
    for (int32_t undefined : {0, 35, 72, 1000, -1})
    {
        const std::string raised = Describe(
            Raised([&] { SystemInfo::SupportsTextureFormat(LudexEngine::TextureFormat(undefined)); }));
        EXPECT_EQ(0u, raised.find("ArgumentException: ")) << undefined << ": " << raised;
    }
}

TEST_F(ApplicationPlatformBindingsTest, KeyboardObjectForwardsAndChecksItsArguments)
{
    using LudexEngine::TouchScreenKeyboard;
    using LudexEngine::TouchScreenKeyboardType;
    EXPECT_TRUE(TouchScreenKeyboard::get_isSupported()) << "platform 8";

    // The four flags are autocorrection, multiline, secure and alert. Multiline alone is false, so
    // mixing it up with a neighbour would show in the recorded options.
    TouchScreenKeyboard* keyboard = TouchScreenKeyboard::Open(ostrel::NewString("abcd"),
        TouchScreenKeyboardType::EmailAddress, true, false, true, true, ostrel::NewString("name"), 12);
    ASSERT_NE(nullptr, keyboard->keyboardPtr.value);
    EXPECT_EQ("abcd", m_Platform.keyboardText);
    EXPECT_EQ("name", m_Platform.lastPlaceholder);
    EXPECT_EQ(7, m_Platform.lastOptions.keyboardType);
    EXPECT_TRUE(m_Platform.lastOptions.autocorrection && !m_Platform.lastOptions.multiline &&
        m_Platform.lastOptions.secure && m_Platform.lastOptions.alert);
    EXPECT_EQ(12, m_Platform.lastOptions.characterLimit);

    // A selection must lie within the current text.
    struct SelectionCase
    {
        // The text is "abcd", length 4. Start 1 with length 3 ends at 4 and fits, and start 4 with
        // length 0 is a caret at the end, but 2 + 3 = 5 is too far. The last case would overflow a
        // 32-bit sum to a negative end and must still be refused.
        int32_t start, length;
        bool accepted;
    } cases[] = {{1, 3, true}, {0, 4, true}, {4, 0, true}, {2, 3, false}, {-1, 1, false}, {0, -1, false},
        {0x7fffffff, 1, false}};
    for (const SelectionCase& c : cases)
    {
        // Reset for each case, so a value left by an accepted selection cannot hide a call that
        // should not have happened.
        m_Platform.selection[0] = m_Platform.selection[1] = -1;
        ScriptingExceptionPtr raised = Raised([&] {
            keyboard->set_selection(LudexEngine::RangeInt{c.start, c.length});
        });
        if (c.accepted)
        {
            EXPECT_EQ(nullptr, raised) << c.start << "," << c.length << ": " << Describe(raised);
            EXPECT_EQ(c.start, m_Platform.selection[0]);
            EXPECT_EQ(c.length, m_Platform.selection[1]);
        }
        else
        {
            EXPECT_EQ(0u, Describe(raised).find("ArgumentOutOfRangeException")) << c.start << "," << c.length;
            EXPECT_EQ(-1, m_Platform.selection[0]) << "the engine is not asked";
        }
    }

    // Null becomes the empty text on its way to the platform.
    keyboard->set_text(nullptr);
    EXPECT_EQ("", m_Platform.keyboardText);

    // Done and cancelled from the status's low 16 bits.
    struct StatusCase
    {
        // 1 and 3 count as done only, while 2 is both done and cancelled. The higher bits are
        // ignored: 0x10002 behaves as 2, and 0x10000 as 0.
        int32_t status;
        bool done, canceled;
    } statuses[] = {{0, false, false}, {1, true, false}, {2, true, true}, {3, true, false}, {0x10000, false, false},
        {0x10002, true, true}};
    for (const StatusCase& c : statuses)
    {
        m_Platform.status = c.status;
        EXPECT_EQ(c.done, keyboard->get_done()) << c.status;
        EXPECT_EQ(c.canceled, keyboard->get_wasCanceled()) << c.status;
    }

    // Destroying twice frees the engine object once; afterwards the object refuses instance calls
    // and its done and cancelled tests answer false without asking the device.
    void* native = keyboard->keyboardPtr.value;
    keyboard->Destroy();
    keyboard->Destroy();
    // Comparing the whole list proves both that the right handle was freed and that the second
    // Destroy added nothing. The handle was saved beforehand because the object gives it up.
    EXPECT_EQ(std::vector<void*>{native}, m_Platform.destroyed);
    const int queries = m_Platform.statusQueries;
    EXPECT_FALSE(keyboard->get_done());
    EXPECT_FALSE(keyboard->get_wasCanceled());
    EXPECT_EQ(queries, m_Platform.statusQueries);
    // Unlike the two status tests, reading the text needs the native keyboard, so it raises and
    // names the missing instance.
    const std::string raised = Describe(Raised([&] { keyboard->get_text(); }));
    EXPECT_EQ(0u, raised.find("ArgumentNullException")) << raised;
    EXPECT_NE(std::string::npos, raised.find("_ludex_self")) << raised;
    // A negative selection is refused before the text is asked for, so also on a destroyed keyboard.
    const std::string negative = Describe(Raised([&] { keyboard->set_selection(LudexEngine::RangeInt{-1, 1}); }));
    EXPECT_EQ(0u, negative.find("ArgumentOutOfRangeException")) << negative;

    // The short form: no alert, empty placeholder, no limit.
    TouchScreenKeyboard* shortForm = TouchScreenKeyboard::Open(ostrel::NewString("x"), TouchScreenKeyboardType::Default,
        false, true, false);
    // The earlier Open left alert true, multiline false and a limit of 12, so none of these checks
    // can pass on leftover options.
    EXPECT_FALSE(m_Platform.lastOptions.alert);
    EXPECT_TRUE(m_Platform.lastOptions.multiline);
    EXPECT_EQ("", m_Platform.lastPlaceholder);
    EXPECT_EQ(0, m_Platform.lastOptions.characterLimit);
    // Destroyed while the platform is still installed, which leaves nothing for the finaliser to
    // free later.
    shortForm->Destroy();
}

TEST_F(ApplicationPlatformBindingsTest, SettingsAnswersFollowTheLoadedManagers)
{
    auto isDebugBuild = ICall<bool (*)()>("LudexEngine.Debug::get_isDebugBuild");
    ASSERT_NE(nullptr, isDebugBuild);
    // With no manager in the context the answer is false, not an error.
    EXPECT_FALSE(isDebugBuild()) << "no build settings yet";

    BuildSettings* build = ObjectModelTests::NewTestObject<BuildSettings>();
    PlayerSettings* player = ObjectModelTests::NewTestObject<PlayerSettings>();
    SetManagerInContext(kBuildSettings, build);
    SetManagerInContext(kPlayerSettings, player);
    player->productName = "Ragdoll Launch";
    player->cloudProjectId = "project-7";
    // Both values are tried on the same manager, which shows that the flag is read at every call
    // and not remembered from the first.
    for (bool debug : {true, false})
    {
        build->isDebugBuild = debug;
        EXPECT_EQ(debug, isDebugBuild());
    }
    EXPECT_EQ("Ragdoll Launch", Text(LudexEngine::Application::get_productName()));
    EXPECT_EQ("project-7", Text(LudexEngine::Application::get_cloudProjectId()));
    // The context slots are emptied before the objects are destroyed, so no later lookup can find
    // a dead manager.
    SetManagerInContext(kBuildSettings, nullptr);
    SetManagerInContext(kPlayerSettings, nullptr);
    Object::DestroyObject(build);
    Object::DestroyObject(player);
}

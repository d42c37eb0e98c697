// The subsystem manager over real plug-in folders: manifests read in folder order, descriptors
// accepted or rejected with their console lines, the test provider library opened by the dynamic
// loader, lifecycle registration, instances started and stopped, and the VR-support subsystems.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Modules/XR/Fuzz/XRManifestReading.h"
#include "Modules/XR/Subsystems/XRBuiltinKinds.h"
#include "Modules/XR/Tests/XRTestSupport.h"
#include "Modules/XR/XRManifest.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    // The hook lambdas capture nothing, so they count the reload notices in these statics.
    int s_XRReloadStarted = 0;
    int s_XRReloadCompleted = 0;

    // Each test fills its own plug-in folders, calls Discover and then works with the process-wide
    // manager. The hooks count the start and the end of each reload.
    struct XRManagerTest : ::testing::Test
    {
        void SetUp() override
        {
            // The statics outlive a test, so the counts have to begin again here.
            s_XRReloadStarted = s_XRReloadCompleted = 0;
            XRManagedHooks hooks = {};
            hooks.reloadSubsystemsStarted = [] { ++s_XRReloadStarted; };
            hooks.reloadSubsystemsCompleted = [] { ++s_XRReloadCompleted; };
            SetXRManagedHooks(&hooks);
        }
        void TearDown() override { SetXRManagedHooks(nullptr); }

        XRSubsystemManager& Manager() { return GetXRSubsystemManager(); }
        void Discover() { XRSubsystemManager::RegisterInterfacesAndDiscover(); }
        // Goes from id to descriptor to instance. The id has to come from a manifest that Discover
        // has already read.
        XRSubsystem* Create(const char* id) { return Manager().CreateSubsystem(Manager().FindNativeDescriptor(id)); }

        XRPluginFolder plugins;
        LogCapture log;
    };

    size_t XRLinePosition(const std::string& text, const std::string& line)
    {
        return text.find(line);
    }
}

TEST_F(XRManagerTest, WithoutPluginsDiscoveryFindsNothingAndStillBracketsTheReload)
{
    // A quiet console still hands the line to its hook.
    const bool wasVerbose = IsConsoleVerbose();
    // The verbosity is global, so it is changed only around Discover and then put back for later
    // tests.
    SetConsoleVerbose(false);
    Discover();
    SetConsoleVerbose(wasVerbose);
    // Compares the whole console text, so any extra line from an empty discovery would fail the
    // test.
    EXPECT_EQ(log.ConsoleText(), "[XR] Discovering subsystems at path " + plugins.Root() + "\n");
    EXPECT_TRUE(Manager().GetPlugins().empty());
    EXPECT_TRUE(Manager().GetNativeDescriptors().empty());
    // The kinds are known even when no manifest uses them.
    EXPECT_EQ(Manager().GetDescriptorKinds().size(), 12u);
    EXPECT_EQ(s_XRReloadStarted, 1);
    EXPECT_EQ(s_XRReloadCompleted, 1);
    EXPECT_TRUE(plugins.analytics.events.empty());
}

TEST_F(XRManagerTest, ManifestsAreReadInFolderOrderAndEachDescriptorIsAcceptedOrRejected)
{
    // This folder is added before "a-provider", yet the lines of "a-provider" are expected first.
    // The order therefore comes from the folder names and not from their creation.
    plugins.Add("b-empty-name", "{\"name\":\"\",\"libraryName\":\"X\",\"inputs\":[{\"id\":\"Never\"}]}");
    plugins.Add("a-provider", XRTestProviderManifest(), "XRTestProvider");
    plugins.Add("c-no-manifest", "");
    // Without a libraryName a descriptor needs managedInfo to be usable, so "Described" is
    // accepted and "Bare" is rejected.
    plugins.Add("d-managed-only",
        "{\"name\":\"ManagedOnly\",\"version\":\"2\",\"planes\":[{\"id\":\"Bare\"},{\"id\":\"Described\","
        "\"managedInfo\":{\"supportName\":\"Support\",\"supportVersion\":\"3\"}}]}");
    // The text breaks off in the middle of a value, so the JSON cannot be parsed.
    plugins.Add("e-damaged", "{\"name\":\"Damaged\",\"displays\":[{\"id\":");
    Discover();

    const std::string text = log.ConsoleText();
    const std::string a = plugins.Root() + "/a-provider/LudexSubsystemsManifest.json";
    const std::string b = plugins.Root() + "/b-empty-name/LudexSubsystemsManifest.json";
    const std::string e = plugins.Root() + "/e-damaged/LudexSubsystemsManifest.json";
    const std::string noLibrary =
        std::string("[XR] No library name supplied for plugin 'ManagedOnly' - we're assuming this plugin is meant ") +
        "only for managed providers. Native providers can't work without the \"libraryName\" field!\n";
    const std::string rejected =
        std::string(
            "[XR] Subsystem descriptor for 'Bare' in plugin 'ManagedOnly' doesn't have valid \"managedInfo\" ") +
        "data and the plugin lists no \"libraryName\", so this provider won't be available!\n";
    // Lines that contain a path are given by their beginning, because this list checks the order.
    // The full text of some of them is checked further down.
    const std::string expectedInOrder[] = {
        "[XR] Discovering subsystems at path ",
        "[XR] 1 'examples' descriptors matched in ",
        "[XR] 1 'inputs' descriptors matched in ",
        "[XR] No descriptors matched for  cameras in ",
        "[XR] 1 'displays' descriptors matched in ",
        "[XR] 1 'sessions' descriptors matched in ",
        "[XR] Failed to parse json header for ",
        noLibrary,
        "[XR] 2 'planes' descriptors matched in ",
        rejected,
        "[XR] Failed to parse json header for ",
    };
    size_t at = 0;
    for (const std::string& line : expectedInOrder)
    {
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n---\n" << text;
        // Going on one character past the match makes the two equal "Failed to parse" entries
        // match two different lines, the first for b-empty-name and the second for e-damaged.
        at = found + 1;
    }
    EXPECT_NE(XRLinePosition(text, "[XR] No descriptors matched for  cameras in " + a + ".\n"), std::string::npos);
    EXPECT_NE(XRLinePosition(text,
                  "[XR] Failed to parse json header for " + b + " (did you forget to include name field?)\n"),
        std::string::npos);
    EXPECT_NE(XRLinePosition(text, "[XR] Failed to parse json header for " + e), std::string::npos);
    // A folder without a manifest is passed over without a console line.
    EXPECT_EQ(text.find("c-no-manifest"), std::string::npos);
    // The empty name fails the header, so the inputs of that manifest are not looked at.
    EXPECT_EQ(text.find("Never"), std::string::npos);

    // The two are a-provider and d-managed-only. An empty name or damaged JSON leaves no plug-in
    // behind.
    ASSERT_EQ(Manager().GetPlugins().size(), 2u);
    EXPECT_EQ(Manager().GetPlugins()[0]->name, "LudexTestProvider");
    EXPECT_EQ(Manager().GetPlugins()[0]->manifestPath, a.c_str());
    EXPECT_TRUE(Manager().HasDisplayDescriptors());
    std::vector<std::string> ids;
    for (XRSubsystemDescriptor* descriptor : Manager().GetNativeDescriptors())
        ids.push_back(descriptor->id.c_str());
    // Descriptors follow the plug-in order and, inside one plug-in, the order of the kinds:
    // examples, inputs, displays, sessions. "Bare" is missing because it was rejected.
    EXPECT_EQ(ids, (std::vector<std::string>{"TestExample", "TestInput", "TestDisplay", "TestSession", "Described"}));
    // The cast relies on "TestExample" coming from the manifest's examples section.
    auto* example = static_cast<XRExampleSubsystemDescriptor*>(Manager().FindNativeDescriptor("TestExample"));
    EXPECT_TRUE(example->stereoscopicBackbuffer);
    EXPECT_FALSE(example->usePBufferEGL);
    // One event for each of the five accepted descriptors and none for the rejected "Bare".
    EXPECT_EQ(plugins.analytics.events.size(), 5u);
    EXPECT_EQ(plugins.analytics.events[0],
        "xrSubsystemInfo {\"id\":\"TestExample\",\"plugin_name\":"
        "\"LudexTestProvider\",\"version\":\"1.0\",\"library_name\":"
        "\"XRTestProvider\"}");
}

TEST_F(XRManagerTest, PropertiesKeepTheirTypes)
{
    XRSubsystemPlugin plugin;
    ReadXRPluginHeader(
        "{\"name\":\"P\",\"properties\":{\"text\":\"a\",\"int\":3,\"float\":0.5,\"flag\":true,"
        "\"none\":null,\"text\":\"last\"}}",
        plugin);
    // The JSON has six entries but "text" appears twice. The later value replaces the earlier one,
    // which leaves five.
    ASSERT_EQ(plugin.properties.size(), 5u);
    EXPECT_EQ(plugin.properties["text"].type, XRPluginProperty::kText);
    EXPECT_EQ(plugin.properties["text"].text, "last");
    EXPECT_EQ(plugin.properties["int"].type, XRPluginProperty::kInteger);
    EXPECT_EQ(plugin.properties["int"].number.integer, 3);
    EXPECT_EQ(plugin.properties["float"].type, XRPluginProperty::kFloat);
    // 0.5 has an exact binary form, so plain equality is enough.
    EXPECT_EQ(plugin.properties["float"].number.floating, 0.5);
    EXPECT_EQ(plugin.properties["flag"].type, XRPluginProperty::kBoolean);
    // A null value is kept as an empty text property and is not left out.
    EXPECT_EQ(plugin.properties["none"].type, XRPluginProperty::kText);
    EXPECT_TRUE(plugin.properties["none"].text.empty());
}

TEST_F(XRManagerTest, ASectionThatIsNotAnArrayIsReportedAndGivesNoDescriptors)
{
    // Index 1 is the kind that reads "inputs", so this line depends on the order in which the
    // kinds are listed. Here "inputs" holds an object where an array is expected.
    XRJsonObject* section = GetXRSubsystemManager().GetDescriptorKinds()[1]->CreateJsonObject(
        "{\"name\":\"P\",\"inputs\":{\"id\":\"X\"}}");
    EXPECT_EQ(section->GetCount(), 0);
    EXPECT_TRUE(log.Contains("Unexpected node type."));
    // The caller owns the object that CreateJsonObject returns and frees it under the kMemVR
    // label.
    LUDEX_DELETE(section, kMemVR);
}

TEST_F(XRManagerTest, TheProviderLibraryLoadsOnFirstUseAndItsSubsystemsStartAndStop)
{
    const std::string folder = plugins.Add("provider", XRTestProviderManifest(), "XRTestProvider");
    Discover();
    // Discovery reads the manifest only. The library is not opened until a subsystem needs it, so
    // there is no provider state yet.
    EXPECT_EQ(XRPluginFolder::ProviderState(folder, "XRTestProvider"), nullptr);

    XRSubsystem* display = Create("TestDisplay");
    ASSERT_NE(display, nullptr);
    XRTestProviderState* state = XRPluginFolder::ProviderState(folder, "XRTestProvider");
    ASSERT_NE(state, nullptr);
    // Creating the first subsystem loads the library once and initializes that one subsystem.
    // "TestInput" is not touched yet.
    EXPECT_EQ(state->loadCalls, 1);
    EXPECT_EQ(state->initializeCalls, 1);
    const std::string text = log.ConsoleText();
    EXPECT_NE(text.find("[XR] Loading plugin XRTestProvider for subsystem TestDisplay...\n"), std::string::npos);
    EXPECT_NE(text.find("[XR] LudexTestProvider successfully registered Provider for TestDisplay\n"),
        std::string::npos);

    EXPECT_EQ(display->Start(), 0);
    EXPECT_TRUE(display->IsRunning());
    // The provider gets the handle of this very instance, which is how it can tell its subsystems
    // apart.
    EXPECT_EQ(state->lastHandle, display->GetHandle());
    // Starting a running subsystem succeeds without calling the provider again, so startCalls
    // stays at 1.
    EXPECT_EQ(display->Start(), 0);
    EXPECT_EQ(state->startCalls, 1);
    display->Stop();
    EXPECT_FALSE(display->IsRunning());
    EXPECT_EQ(state->stopCalls, 1);
    const std::vector<std::string> expected = {"xrSubsystemStart {\"subsystem\":\"TestDisplay\"}",
        "xrSubsystemStop {\"subsystem\":\"TestDisplay\"}"};
    // Takes the last two events, because the ones before them were sent during discovery.
    const std::vector<std::string> lifecycle(plugins.analytics.events.end() - 2, plugins.analytics.events.end());
    EXPECT_EQ(lifecycle, expected);

    // A second request answers the same instance; the library is loaded once.
    log.Clear();
    EXPECT_EQ(Create("TestDisplay"), display);
    EXPECT_EQ(log.ConsoleText(), "[XR] Subsystem TestDisplay already instantiated, returning reference\n");
    XRSubsystem* input = Create("TestInput");
    ASSERT_NE(input, nullptr);
    // "TestInput" comes from the same library as the display, so creating it does not load the
    // library a second time.
    EXPECT_EQ(state->loadCalls, 1);

    EXPECT_EQ(input->Start(), 0);
    // The input is still running, so destroying it stops it first: stopCalls goes from 1 to 2 and
    // then shutdownCalls to 1. The display stays as the one remaining instance.
    EXPECT_EQ(Manager().DestroySubsystem(input), 1);
    EXPECT_EQ(state->stopCalls, 2);
    EXPECT_EQ(state->shutdownCalls, 1);
    EXPECT_EQ(Manager().GetInstances().size(), 1u);
    // The remaining display is shut down too, which brings shutdownCalls to 2.
    Manager().DestroyAllInstances();
    EXPECT_EQ(state->shutdownCalls, 2);
    EXPECT_TRUE(Manager().GetInstances().empty());
}

TEST_F(XRManagerTest, AFailedStartSendsItsEventAndLeavesTheInstanceStopped)
{
    const std::string folder = plugins.Add("provider", XRTestProviderManifest(), "XRTestProvider");
    Discover();
    XRSubsystem* input = Create("TestInput");
    ASSERT_NE(input, nullptr);
    // The state can be reached only once the library is loaded, so the failure is set after Create
    // and before Start.
    XRPluginFolder::ProviderState(folder, "XRTestProvider")->startResult = 1;
    // The provider's own result code is handed back by Start.
    EXPECT_EQ(input->Start(), 1);
    EXPECT_FALSE(input->IsRunning());
    // The start event is sent for a failed start as well, so it counts attempts and not successes.
    EXPECT_EQ(plugins.analytics.events.back(), "xrSubsystemStart {\"subsystem\":\"TestInput\"}");
}

TEST_F(XRManagerTest, AFailedInitializeLeavesNoInstance)
{
    const std::string folder = plugins.Add("provider", XRTestProviderManifest(), "XRTestProvider");
    Discover();
    // Creating this one first loads the library, which makes the provider state available for
    // changing the result of the next initialize.
    ASSERT_NE(Create("TestInput"), nullptr);
    // Any nonzero result is a failure. The 7 is there to be found again in the console line.
    XRPluginFolder::ProviderState(folder, "XRTestProvider")->initializeResult = 7;
    EXPECT_EQ(Create("TestDisplay"), nullptr);
    EXPECT_NE(log.ConsoleText().find("[XR] Failed to initialize subsystem TestDisplay [error: 7]\n"),
        std::string::npos);
    // The one left is "TestInput"; the failed display was not kept in the list.
    EXPECT_EQ(Manager().GetInstances().size(), 1u);
}

// A missing library, a library without the entry point and a name that leaves the plug-in folder
// are each reported; the subsystem is not created and the next plug-in still works.
TEST_F(XRManagerTest, LibrariesThatCannotBeLoadedAreReportedAndSkipped)
{
    // One way for a library to fail. `fileToCopy` is null when no library file is put in the
    // folder, and `expected` is a part of the console line that tells the reason.
    struct Case
    {
        const char* folder;
        const char* libraryName;
        const char* fileToCopy;
        const char* expected;
    };
    // The "escape" name leads into the "provider" folder added below, which does hold the test
    // library. The expected line shows that it is turned down for its name and not for a missing
    // file.
    const Case cases[] = {
        {"missing", "Missing", nullptr, "[XR] No library file for 'Missing' in "},
        {"no-entry", "NoEntry", LUDEX_XR_TEST_PROVIDER_NO_ENTRY_PATH, "has no entry point \"loadPlugin\"\n"},
        {"escape", "../provider/libXRTestProvider", nullptr,
            "[XR] Library name '../provider/libXRTestProvider' must be a file name inside the plugin folder\n"},
    };
    plugins.Add("provider", XRTestProviderManifest(), "XRTestProvider");
    // The folder name also serves as the plug-in name and begins the id, so the case "missing"
    // gets the input "missing-input".
    for (const Case& c : cases)
        plugins.Add(c.folder,
            std::string("{\"name\":\"") + c.folder + "\",\"libraryName\":\"" + c.libraryName +
                "\",\"inputs\":[{\"id\":\"" + c.folder + "-input\"}]}",
            c.fileToCopy ? c.libraryName : "", c.fileToCopy);
    Discover();
    for (const Case& c : cases)
    {
        // Cleared for each case, so a line from the case before cannot satisfy the checks.
        log.Clear();
        const std::string id = std::string(c.folder) + "-input";
        EXPECT_EQ(Create(id.c_str()), nullptr) << c.folder;
        const std::string text = log.ConsoleText();
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        // Each failure gives two lines: the particular reason checked above and this general one,
        // which names the library and the subsystem.
        EXPECT_NE(text.find(std::string("[XR] Unable to load plugin ") + c.libraryName + " for subsystem " + id),
            std::string::npos)
            << text;
    }
    // The three failures leave the manager able to load a good library afterwards.
    EXPECT_NE(Create("TestInput"), nullptr);
}

TEST_F(XRManagerTest, RegisterProviderChecksItsArguments)
{
    // 127 characters is the longest id accepted. One more, as in the second registration below, is
    // refused.
    const std::string longId(127, 'i');
    plugins.Add("provider",
        "{\"name\":\"P\",\"libraryName\":\"L\",\"inputs\":[{\"id\":\"" + longId + "\"},{\"id\":\"Short\"}]}");
    Discover();
    // Without captures these lambdas convert to the plain function pointers that the provider
    // struct holds.
    auto start = [](LudexSubsystemHandle, void*) { return int32_t(0); };
    auto stop = [](LudexSubsystemHandle, void*) {};
    LudexLifecycleProvider provider = {nullptr, start, start, stop, stop};
    // Registering loads no library, so it does not matter that "L" has no file. The result is 0
    // for success, 2 for a bad argument and 1 when no descriptor has this plug-in name and id.
    EXPECT_EQ(XRSubsystemManager::RegisterProvider("P", longId.c_str(), &provider), 0);
    EXPECT_EQ(Manager().FindNativeDescriptor(longId.c_str())->lifecycle.Start, provider.Start);
    EXPECT_EQ(XRSubsystemManager::RegisterProvider("P", (longId + "i").c_str(), &provider), 2);
    EXPECT_EQ(XRSubsystemManager::RegisterProvider(nullptr, "Short", &provider), 2);
    EXPECT_EQ(XRSubsystemManager::RegisterProvider("P", "Short", nullptr), 2);
    EXPECT_EQ(XRSubsystemManager::RegisterProvider("P", "Other", &provider), 1);
    // The id "Short" exists, but under plug-in "P". Both names have to match.
    EXPECT_EQ(XRSubsystemManager::RegisterProvider("Q", "Short", &provider), 1);
    LudexLifecycleProvider missingStop = provider;
    missingStop.Stop = nullptr;
    EXPECT_EQ(XRSubsystemManager::RegisterProvider("P", "Short", &missingStop), 2);
    // A refused provider leaves the descriptor as it was, without the callbacks that were valid
    // being stored.
    EXPECT_EQ(Manager().FindNativeDescriptor("Short")->lifecycle.Start, nullptr);
    const std::string text = log.ConsoleText();
    EXPECT_NE(text.find("[XR] pluginName or id longer than kLudexXRStringSize.\n"), std::string::npos);
    EXPECT_NE(text.find("[XR] Invalid LudexLifecycleProvider.\n"), std::string::npos);
    EXPECT_NE(text.find("[XR] P failed to register Provider for Other (json name or id doesn't match?)\n"),
        std::string::npos);
}

TEST_F(XRManagerTest, VRSupportCreatesOneSubsystemPerKindWhoseIdNamesTheDevice)
{
    // "TestDisplay" has no overrideLegacyVR flag and no device name in its id. The other three
    // have both.
    const std::string manifest =
        "{\"name\":\"LudexTestProvider\",\"libraryName\":\"XRTestProvider\",\"displays\":["
        "{\"id\":\"TestDisplay\"},{\"id\":\"cardboard-a\",\"overrideLegacyVR\":true},"
        "{\"id\":\"cardboard-b\",\"overrideLegacyVR\":true}],\"inputs\":[{\"id\":\"cardboard-in\","
        "\"overrideLegacyVR\":true}]}";
    plugins.Add("provider", manifest, "XRTestProvider");
    Discover();
    // The provider registers "TestDisplay" only: register the others as a plug-in would.
    auto ok = [](LudexSubsystemHandle, void*) { return int32_t(0); };
    auto nothing = [](LudexSubsystemHandle, void*) {};
    const LudexLifecycleProvider provider = {nullptr, ok, ok, nothing, nothing};
    for (const char* id : {"cardboard-a", "cardboard-b", "cardboard-in"})
        ASSERT_EQ(XRSubsystemManager::RegisterProvider("LudexTestProvider", id, &provider), 0);

    EXPECT_EQ(Manager().CreateVRSupportSubsystems("cardboard", 0), 0);
    EXPECT_EQ(Manager().CreateVRSupportSubsystems("cardboard", 2), 2);
    // "cardboard-b" fits as well as "cardboard-a", but one display is enough and the first in the
    // manifest is taken. These calls do not create "cardboard-in" either.
    ASSERT_EQ(Manager().GetInstances().size(), 1u);
    EXPECT_EQ(Manager().GetInstances()[0]->descriptor->id, "cardboard-a");
    EXPECT_TRUE(Manager().StartVRSupportSubsystems());
    EXPECT_TRUE(Manager().GetInstances()[0]->IsRunning());
    Manager().StopVRSupportSubsystems();
    EXPECT_FALSE(Manager().GetInstances()[0]->IsRunning());
    Manager().DestroyVRSupportSubsystems();
    EXPECT_TRUE(Manager().GetInstances().empty());
    // With no instances left there is nothing to start, and that counts as success.
    EXPECT_TRUE(Manager().StartVRSupportSubsystems());
}

TEST_F(XRManagerTest, AManagedProviderDescriptorLoadsItsSupportPluginAndGetsAContext)
{
    // The second plug-in names the first one in supportName. The match is on the plug-in name
    // "LudexTestProvider", not on the folder or the library name.
    plugins.Add("provider", XRTestProviderManifest(), "XRTestProvider");
    plugins.Add("uses-support",
        "{\"name\":\"Managed\",\"inputs\":[{\"id\":\"ManagedInput\",\"managedInfo\":{\"supportName\":"
        "\"LudexTestProvider\",\"supportVersion\":\"1.0\"}},{\"id\":\"Orphan\",\"managedInfo\":{\"supportName\":"
        "\"Nobody\",\"supportVersion\":\"9\"}}]}");
    Discover();
    log.Clear();
    // "Orphan" has managedInfo, so discovery accepts it. The missing support plug-in shows up when
    // the subsystem is created.
    EXPECT_EQ(Create("Orphan"), nullptr);
    EXPECT_NE(log.ConsoleText().find("[XR] Failed to find managed-provider support library 'Nobody' for subsystem "
                                     "provider 'Orphan' in plugin 'Managed'"),
        std::string::npos);

    // The support plug-in's library runs; the lifecycle comes from a registration for the
    // descriptor itself, as a managed layer would make it.
    auto start = [](LudexSubsystemHandle, void* argument) {
        // The callback serves as both initialize and start, so both have to receive a context that
        // names the subsystem. The wrong id would give 5, and a nonzero initialize would already
        // make Create fail.
        auto* context = static_cast<XRManagedProviderContext*>(argument);
        return int32_t(std::strcmp(context->subsystemId, "ManagedInput") == 0 ? 0 : 5);
    };
    auto nothing = [](LudexSubsystemHandle, void*) {};
    const LudexLifecycleProvider provider = {nullptr, start, start, nothing, nothing};
    // Registered under the descriptor's own plug-in, "Managed", and before Create, which
    // initializes the subsystem through these callbacks.
    ASSERT_EQ(XRSubsystemManager::RegisterProvider("Managed", "ManagedInput", &provider), 0);
    XRSubsystem* instance = Create("ManagedInput");
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(log.ConsoleText().find(
                  "[XR] Loading managed-provider support plugin 'XRTestProvider' for subsystem 'ManagedInput'...\n"),
        std::string::npos);
    EXPECT_EQ(instance->Start(), 0);
}

TEST(XRManifestMutation, MutatedManifestsNeverCrash)
{
    LogCapture log;
    const char* seed = XRManifestFuzzSeedText();
    // Checks the unchanged seed first, so the mutations below start from a manifest that is really
    // read.
    EXPECT_EQ(ReadXRManifestForFuzzing(reinterpret_cast<const uint8_t*>(seed), std::strlen(seed)), 4);
    // The fixed seed gives the same random sequence in each run, so a crash can be repeated.
    std::mt19937 random(192);
    for (int round = 0; round < 400; ++round)
    {
        // Each round starts again from the seed, so changes do not pile up. The bytes have no
        // terminating zero, which means the reader has to go by the size it is given.
        std::vector<uint8_t> bytes(seed, seed + std::strlen(seed));
        fuzz_support::Mutate(bytes, random);
        // The result is ignored, because a damaged manifest may be accepted or refused. The round
        // passes if the call returns.
        ReadXRManifestForFuzzing(bytes.data(), bytes.size());
    }
}

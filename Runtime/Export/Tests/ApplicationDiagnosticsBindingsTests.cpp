// The application, gradient, culling-group and diagnostics natives, resolved by name as compiled
// scripts resolve them; and the compiler service's table of them.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Export/Diagnostics/DiagnosticsUtilsBindings.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/Jobs/JobContext.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Sporan/SporanCompilerService.h"
#include "Testing/LogCapture.h"

namespace
{
    // Overlays the raw elements of the key array that scripts receive, so the field order and the
    // size of five floats must match the managed key. It also serves as the element size when the
    // array is addressed.
    struct ScriptKey
    {
        float r, g, b, a, time;
    };

    class ApplicationDiagnosticsBindingsTest : public BindingsTests::BindingsTest
    {
    };

    // This probe and SporanProbeB are never called. The compiler service test tells them apart by
    // address alone.
    void SporanProbeA() {}
    // Does nothing but occupy a place in the log callback list until the list is full.
    void FillerListener(void*, const LogEntry&, LogType, bool) {}
    void SporanProbeB() {}
}

TEST_F(ApplicationDiagnosticsBindingsTest, ApplicationVersionAndLogForwarderRegistration)
{
    auto version = ICall<ScriptingStringPtr (*)()>("LudexEngine.Application::get_ludexVersion");
    ASSERT_NE(nullptr, version);
    EXPECT_EQ("2019.2.18f1", Str(version()));

    auto defined = ICall<void (*)(uint8_t)>("LudexEngine.Application::SetLogCallbackDefined");
    // Counts are compared with this starting value, since other listeners may already be
    // registered.
    const uint32_t before = GlobalCallbacks::Get().logMessage.GetCount();
    defined(1);
    defined(1);
    EXPECT_EQ(before + 1, GlobalCallbacks::Get().logMessage.GetCount()) << "registered once";
    defined(0);
    EXPECT_EQ(before, GlobalCallbacks::Get().logMessage.GetCount());

    // A full list refuses with its error; the next call, with room again, registers.
    static char tags[CallbackArrayBase::kMaxCallback];
    // Each filler registers with the address of its own byte in tags, which makes every pair of
    // function and user data distinct, so each can be removed on its own. The array has
    // kMaxCallback bytes, enough even if the list starts empty.
    uint32_t fillers = 0;
    {
        LogCapture log;
        while (GlobalCallbacks::Get().logMessage.GetCount() < CallbackArrayBase::kMaxCallback)
        {
            GlobalCallbacks::Get().logMessage.Register(nullptr, &FillerListener, &tags[fillers]);
            ++fillers;
        }
        // The list is full at this point, so this call has to fail with the error and must not
        // remember itself as registered.
        defined(1);
        EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    }
    for (uint32_t i = 0; i < fillers; ++i)
        GlobalCallbacks::Get().logMessage.Unregister(&FillerListener, &tags[i]);
    ASSERT_EQ(before, GlobalCallbacks::Get().logMessage.GetCount());
    // If the refused call had been remembered as a success, this one would be taken for a repeat
    // and the count would stay at its old value.
    defined(1);
    EXPECT_EQ(before + 1, GlobalCallbacks::Get().logMessage.GetCount()) << "registered after the refusal";
    defined(0);
    EXPECT_EQ(before, GlobalCallbacks::Get().logMessage.GetCount());
}

TEST_F(ApplicationDiagnosticsBindingsTest, GradientNativesShareTheNativeGradient)
{
    auto init = ICall<Gradient* (*)()>("LudexEngine.Gradient::Init");
    auto cleanup = ICall<void (*)(Gradient*)>("LudexEngine.Gradient::Cleanup");
    auto equals = ICall<uint8_t (*)(Gradient*, Gradient*)>("LudexEngine.Gradient::Internal_Equals");
    auto colorKeys = ICall<ScriptingArrayPtr (*)(Gradient*)>("LudexEngine.Gradient::get_colorKeys");
    ASSERT_TRUE(init && cleanup && equals && colorKeys);

    Gradient* first = init();
    Gradient* second = init();
    Gradient* changed = init();
    // Alpha 0.5 is stored on purpose in a colour key: the check further down expects scripts to
    // read 1 there all the same.
    changed->GetKey(1) = ColorRGBAf(0.5f, 0.25f, 0.0f, 0.5f);
    // Times are stored as whole numbers out of 65535, so 32768 reads back as 32768 / 65535, just
    // above 0.5.
    changed->SetColorTime(1, 32768);
    struct Case
    {
        Gradient* a;
        Gradient* b;
        uint8_t expected;
    } cases[] = {{first, first, 1}, {first, nullptr, 0}, {first, second, 1}, {first, changed, 0}, {nullptr, nullptr, 1},
        {nullptr, first, 0}};
    // Equality is by content, as first and second are separate objects with the same keys. Null
    // equals only null, and neither side being null may raise, which is why each call runs inside
    // Raised.
    for (const Case& c : cases)
    {
        ScriptingExceptionPtr raised = Raised([&] { EXPECT_EQ(c.expected, equals(c.a, c.b)) << (c.b == first); });
        EXPECT_EQ(nullptr, raised) << Describe(raised);
    }

    // Freeing a released wrapper's gradient (address 0) does nothing; reading its keys is refused.
    EXPECT_EQ(nullptr, Raised([&] { cleanup(nullptr); }));
    EXPECT_EQ("ArgumentNullException: Value cannot be null.\nParameter name: _ludex_self",
        Describe(Raised([&] { colorKeys(nullptr); })));

    // The default gradient: white at 0 and at 1; alpha always 1 in the keys scripts see.
    ScriptingArrayPtr keys = colorKeys(first);
    ASSERT_EQ(2, ScriptingApi::ArrayLength(keys));
    const ScriptKey* key = static_cast<const ScriptKey*>(ScriptingArrayElementPtr(keys, sizeof(ScriptKey), 0));
    EXPECT_EQ((std::vector<float>{1, 1, 1, 1, 0}),
        (std::vector<float>{key[0].r, key[0].g, key[0].b, key[0].a, key[0].time}));
    EXPECT_EQ((std::vector<float>{1, 1, 1, 1, 1}),
        (std::vector<float>{key[1].r, key[1].g, key[1].b, key[1].a, key[1].time}));
    keys = colorKeys(changed);
    // The element pointer has to be fetched again, because the old one still points into the array
    // made for the first gradient.
    key = static_cast<const ScriptKey*>(ScriptingArrayElementPtr(keys, sizeof(ScriptKey), 0));
    EXPECT_EQ((std::vector<float>{0.5f, 0.25f, 0, 1, 32768 / 65535.0f}),
        (std::vector<float>{key[1].r, key[1].g, key[1].b, key[1].a, key[1].time}));
    // A stored count beyond the eight key slots gives the eight keys.
    changed->SetNumColorKeys(200);
    // The stored count of 200 is limited to kMaxKeys when the array is built, so no slot past the
    // eighth is read.
    EXPECT_EQ(int(Gradient::kMaxKeys), ScriptingApi::ArrayLength(colorKeys(changed)));

    // Each gradient from Init belongs to the caller and is freed by one Cleanup call.
    cleanup(first);
    cleanup(second);
    cleanup(changed);
}

TEST_F(ApplicationDiagnosticsBindingsTest, AnUndisposedCullingGroupIsReportedAndFreed)
{
    auto finalizerFailure = ICall<void (*)(CullingGroup*)>("LudexEngine.CullingGroup::FinalizerFailure");
    ASSERT_NE(nullptr, finalizerFailure);
    {
        // The null argument is refused before the error about a missing Dispose is written, so the
        // log stays empty.
        LogCapture quiet;
        EXPECT_EQ("ArgumentNullException: Value cannot be null.\nParameter name: _ludex_self",
            Describe(Raised([&] { finalizerFailure(nullptr); })));
        EXPECT_EQ(0u, quiet.Count());
    }
    // Taken before the group is created, so an equal count afterwards shows that the native call
    // freed it. The test must not delete the group itself.
    const int live = CullingGroup::GetLiveCount();
    CullingGroup* group = LUDEX_NEW(CullingGroup, kMemCulling)();
    LogCapture log;
    finalizerFailure(group);
    EXPECT_EQ(live, CullingGroup::GetLiveCount());
    ASSERT_EQ(1u, log.Count());
    const CapturedLogEntry entry = log.Entries()[0];
    EXPECT_EQ("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will "
              "likely result in a crash.",
        entry.message);
    EXPECT_EQ(LogType_Error, entry.type);
    EXPECT_EQ("Runtime/Export/Camera/CullingGroup:70", entry.file + ":" + std::to_string(entry.line));
}

TEST_F(ApplicationDiagnosticsBindingsTest, ForceCrashEndsTheProcessTheChosenWayOrRaises)
{
    // The cast lets numbers that name no category reach the function, which must raise with the
    // number in its message and leave the process running.
    for (int32_t category : {4, -1, 1000})
        EXPECT_EQ("ArgumentException: Invalid crash type: " + std::to_string(category),
            Describe(Raised([&] { DiagnosticsUtils_Bindings::ForceCrash(ForcedCrashCategory(category)); })));

    {
        // While this counter is in scope the fatal action is counted and does not end the process,
        // so the log entry can be examined after the call.
        ScopedFatalActionCounter fatal;
        LogCapture log;
        DiagnosticsUtils_Bindings::ForceCrash(kForcedCrashFatalError);
        EXPECT_EQ(1, fatal.Count());
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ("Intentionally caused fatal error", log.Messages()[0]);
        EXPECT_EQ(0x8011, log.Entries()[0].mode);
    }

    // In this style GoogleTest starts the test program anew for each death test and runs this test
    // again up to the dying statement, so the checks above also run in the child. Plain forking is
    // unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The address sanitizer turns the segmentation fault into its own report and exit: any death counts.
    EXPECT_DEATH(DiagnosticsUtils_Bindings::ForceCrash(kForcedCrashAccessViolation), "");
    // Stricter than the check before it: the process must end by SIGABRT itself, and any other
    // death fails.
    EXPECT_EXIT(DiagnosticsUtils_Bindings::ForceCrash(kForcedCrashAbort), testing::KilledBySignal(SIGABRT), "");
    EXPECT_DEATH(DiagnosticsUtils_Bindings::ForceCrash(kForcedCrashPureVirtualFunction), "pure virtual");
}

TEST_F(ApplicationDiagnosticsBindingsTest, TheCompilerServiceMirrorsEveryInternalCall)
{
    SporanCompilerService* service = GetSporanCompilerService();
    ASSERT_NE(nullptr, service);
    EXPECT_EQ(reinterpret_cast<const void*>(&CompiledJobAbort), service->FindFunction("sporan_abort"));
    // Taken before the two registrations under one name. The first adds an entry and the second
    // replaces its function, so the total may grow by only one.
    const size_t count = service->GetFunctionCount();
    ScriptingApi::RegisterInternalCall("SporanTests.Probe::Call", reinterpret_cast<const void*>(&SporanProbeA));
    EXPECT_EQ(reinterpret_cast<const void*>(&SporanProbeA), service->FindFunction("SporanTests.Probe::Call"));
    ScriptingApi::RegisterInternalCall("SporanTests.Probe::Call", reinterpret_cast<const void*>(&SporanProbeB));
    EXPECT_EQ(reinterpret_cast<const void*>(&SporanProbeB), service->FindFunction("SporanTests.Probe::Call"));
    EXPECT_EQ(count + 1, service->GetFunctionCount()) << "a second registration replaces the function";
    // An unknown name gives null, not an entry made by the lookup.
    EXPECT_EQ(nullptr, service->FindFunction("SporanTests.Probe::Missing"));
}

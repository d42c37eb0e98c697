/*
 * Calls the Application, DebugLogHandler and LudexLogWriter natives as scripts do, by looking each
 * up under its registered name and calling the pointer that comes back. The effects are then read
 * on the engine side: from an input manager put into the manager context, or from a LogCapture
 * that must be alive before the call it observes. Objects made by a test are destroyed by it, and
 * a manager leaves its context slot first.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/Input/InputManager.h"
#include "Testing/LogCapture.h"

using namespace BindingsTests;

namespace
{
    // Type, option, message and context. The lookup is by name only, so the compiler cannot check
    // this signature against the native function.
    typedef void (*InternalLog)(int32_t, int32_t, ScriptingStringPtr, ScriptingObjectPtr);

    class ApplicationBindingsTest : public BindingsTest
    {
    };
}

TEST_F(ApplicationBindingsTest, QuitSetsBothFlagsAndTheExitCode)
{
    InputManager* input = ObjectModelTests::NewTestObject<InputManager>();
    SetManagerInContext(kInputManager, input);
    ICall<void (*)(int32_t)>("LudexEngine.Application::Quit")(3);
    EXPECT_TRUE(input->ShouldQuit());
    EXPECT_TRUE(input->ShouldTerminate());
    EXPECT_EQ(input->GetExitCode(), 3);
    // The slot is emptied before the object is destroyed; otherwise the second Quit below would
    // reach a dead manager.
    SetManagerInContext(kInputManager, nullptr);
    Object::DestroyObject(input);
    // Without an input manager there is nothing to tell.
    ICall<void (*)(int32_t)>("LudexEngine.Application::Quit")(1);
}

TEST_F(ApplicationBindingsTest, PathsAndPlatform)
{
    const std::string data = Str(ICall<ScriptingStringPtr (*)()>("LudexEngine.Application::get_dataPath")());
    const std::string raw = Str(ICall<ScriptingStringPtr (*)()>("LudexEngine.Application::get_streamingAssetsPath")());
    EXPECT_EQ(raw, data + "/Raw");
    ASSERT_GE(data.size(), 4u);
    EXPECT_EQ(data.substr(data.size() - 4), "Data");
    EXPECT_EQ(ICall<int32_t (*)()>("LudexEngine.Application::get_platform")(), 8);
    EXPECT_EQ(Str(ICall<ScriptingStringPtr (*)()>("LudexEngine.Application::get_ludexVersion")()), "2019.2.18f1");
}

TEST_F(ApplicationBindingsTest, InternalLogMapsTypeAndOptionToModeBits)
{
    const InternalLog log = ICall<InternalLog>("LudexEngine.DebugLogHandler::Internal_Log");
    // Each expected mode is one bit for the type plus 0x4000, and option 1 adds 0x40000: type 2
    // with option 1 gives 0x44200. The undefined type 9 gets the same bits as type 1.
    const struct
    {
        int32_t type, option, mode;
    } kCases[] = {
        {0, 0, 0x100 | 0x4000},
        {1, 0, 0x200000 | 0x4000},
        {2, 1, 0x200 | 0x4000 | 0x40000},
        {3, 0, 0x400 | 0x4000},
        {4, 1, 0x20000 | 0x4000 | 0x40000},
        {9, 0, 0x200000 | 0x4000},
    };
    for (const auto& c : kCases)
    {
        // A new capture for each case keeps the expected count at one.
        LogCapture capture;
        log(c.type, c.option, ScriptingApi::NewString("from a script"), nullptr);
        ASSERT_EQ(capture.Count(), 1u) << c.type;
        const CapturedLogEntry entry = capture.Entries()[0];
        EXPECT_EQ(entry.mode, c.mode) << c.type;
        EXPECT_EQ(entry.message, "from a script");
        EXPECT_EQ(entry.file, "Runtime/Export/Debug/Debug.bindings");
        EXPECT_EQ(entry.line, 35);
        EXPECT_EQ(entry.instanceID, 0);
    }

    // A live context on the main thread names its object; a null message logs an empty text.
    BindingsProbe* probe = ObjectModelTests::NewTestObject<BindingsProbe>();
    ASSERT_NE(Wrap(probe), nullptr);
    ASSERT_EQ(Scripting::GetInstanceIDFromScriptingWrapper(Wrap(probe)), probe->GetInstanceID());
    LogCapture capture;
    log(3, 0, nullptr, Wrap(probe));
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Entries()[0].instanceID, probe->GetInstanceID());
    EXPECT_EQ(capture.Entries()[0].message, "");
    // The wrapper is fetched while the object lives. It outlasts the native object, and logging
    // with it afterwards must give instance ID 0, not the old one.
    const ScriptingObjectPtr wrapper = Wrap(probe);
    Object::DestroyObject(probe);
    log(3, 0, nullptr, wrapper);
    ASSERT_EQ(capture.Count(), 2u);
    EXPECT_EQ(capture.Entries()[1].instanceID, 0);
}

TEST_F(ApplicationBindingsTest, LogWriterPrintsWithoutALogEntry)
{
    LogCapture capture;
    const auto write = ICall<void (*)(ScriptingStringPtr)>("LudexEngine.LudexLogWriter::WriteStringToLudexLogImpl");
    write(ScriptingApi::NewString("100% done\n"));
    // Null adds nothing to the console text, and the percent sign before it must come out as
    // written, not be taken as a format.
    write(nullptr);
    EXPECT_EQ(capture.Count(), 0u);
    EXPECT_EQ(capture.ConsoleText(), "100% done\n");
}

// The managed end of the input update: the engine's calls reach the handlers in the managed
// class's static fields, and without handlers no update runs and the events count as consumed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/LudexEngine.InputModule/NativeInputSystem.h"
#include "Modules/Input/Private/InputSystem.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Mono/MonoManager.h"
#include "artifacts/iOS/codegenerator/InputScriptingProxies.h"

using LudexEngineInternal::Input::NativeInputEventBuffer;
using LudexEngineInternal::Input::NativeInputSystem;
using LudexEngineInternal::Input::NativeInputUpdateType;
using LudexEngineInternal::Input::NativeUpdateCallback;
using Proxy = Scripting::LudexEngineInternal::Input::NativeInputSystemProxy;

namespace
{
    // One shared log for all four handlers, because their order relative to each other is what the
    // tests check.
    std::vector<std::string> s_NativeInputCalls;

    // Keeps the low byte of each UTF-16 unit, which is enough for the ASCII texts used here. A
    // null string becomes an empty one.
    std::string NativeInputText(System::String* text)
    {
        std::string out;
        if (text != nullptr)
            for (int32_t i = 0; i < text->length; ++i)
                out += char(text->chars[i]);
        return out;
    }

    // Returning true lets the update go on; the other three handlers only log.
    bool RunUpdate(NativeInputUpdateType type)
    {
        s_NativeInputCalls.push_back("should " + std::to_string(int32_t(type)));
        return true;
    }
    void BeforeUpdate(NativeInputUpdateType type)
    {
        s_NativeInputCalls.push_back("before " + std::to_string(int32_t(type)));
    }
    void Discovered(int32_t id, System::String* descriptor)
    {
        s_NativeInputCalls.push_back("device " + std::to_string(id) + " " + NativeInputText(descriptor));
    }
    // The pointer leads to the buffer record, not to the events themselves, so the event count can
    // be read from it directly.
    void Update(NativeInputUpdateType type, System::IntPtr buffer)
    {
        const auto* record = static_cast<const NativeInputEventBuffer*>(buffer.value);
        s_NativeInputCalls.push_back(
            "update " + std::to_string(int32_t(type)) + " " + std::to_string(record->eventCount));
    }

    struct NativeInputSystemTest : ::testing::Test
    {
        // The managed runtime is started for the whole suite, while each test gets its own manager
        // and backend state.
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            // The manager is created for the input module's assembly, which holds the managed
            // class that the proxy looks up.
            m_Mono = Physics2DTests::NewModuleMonoManager("LudexEngine.InputModule.dll");
            InputSystem::DestroyState();
            InputSystem::CreateState();
            // With no table installed, updates go to the managed class itself; a table left from
            // another test would take the calls instead.
            InputSystem::SetManagedCalls(nullptr);
            s_NativeInputCalls.clear();
        }
        void TearDown() override
        {
            // The handlers sit in static fields and would outlast the test. They are cleared
            // before the manager is destroyed.
            NativeInputSystem::onUpdate = nullptr;
            NativeInputSystem::onBeforeUpdate = nullptr;
            NativeInputSystem::onShouldRunUpdate = nullptr;
            NativeInputSystem::onDeviceDiscovered = nullptr;
            InputSystem::DestroyState();
            InputSystem::CreateState();
            Object::DestroyObject(m_Mono);
        }
        MonoManager* m_Mono = nullptr;
    };
}

TEST_F(NativeInputSystemTest, WithoutHandlersNoUpdateRunsAndTheEventsCountAsConsumed)
{
    // If the class was not found, the checks below would say nothing about its behaviour, so the
    // test stops here.
    ASSERT_NE(nullptr, Proxy::Get().klass);
    // Starts as true so that the false below can only come from the call.
    bool run = true;
    Proxy::ShouldRunUpdate(1, run);
    EXPECT_FALSE(run);
    // With no handler set, both notifications simply return.
    Proxy::NotifyBeforeUpdate(1);
    Proxy::NotifyDeviceDiscovered(3, core::string("{}"));

    uint8_t bytes[64] = {};
    // The record claims 5 events in 60 of 64 bytes. Afterwards the two counts are zero, while the
    // buffer pointer and capacity are as before, so the backend can go on using its memory.
    NativeInputEventBuffer record{System::IntPtr{bytes}, 5, 60, 64};
    Proxy::NotifyUpdate(1, &record);
    EXPECT_EQ(0, record.eventCount);
    EXPECT_EQ(0, record.sizeInBytes);
    EXPECT_EQ(bytes, record.eventBuffer.value);
    EXPECT_EQ(64, record.capacityInBytes);

    // A null record is the one bad input tried here: the managed side throws, and the exception
    // comes back through the last argument.
    ScriptingExceptionPtr exception = nullptr;
    Proxy::NotifyUpdate(1, nullptr, &exception);
    EXPECT_NE(nullptr, exception);

    // The engine's update asks, is told no, and goes no further.
    InputSystem::QueueValueEvent(InputFourCC('T', 'E', 'X', 'T'), 0, 'a', 0);
    // The log stays empty because no handler is set; together with the direct calls above, this
    // covers the path from the engine's side.
    InputSystem::Update(kInputUpdateDynamic);
    EXPECT_TRUE(s_NativeInputCalls.empty());
}

TEST_F(NativeInputSystemTest, TheEnginesUpdateReachesTheHandlersInItsOrder)
{
    // Each delegate type is bound to a file-level function at compile time, so the handlers need
    // no target object.
    NativeInputSystem::onShouldRunUpdate =
        ostrel::NewDelegate<NativeInputSystem::ShouldRunUpdateCallback, &RunUpdate>();
    NativeInputSystem::onBeforeUpdate = ostrel::NewDelegate<NativeInputSystem::BeforeUpdateCallback, &BeforeUpdate>();
    NativeInputSystem::onDeviceDiscovered =
        ostrel::NewDelegate<NativeInputSystem::DeviceDiscoveredCallback, &Discovered>();
    NativeInputSystem::onUpdate = ostrel::NewDelegate<NativeUpdateCallback, &Update>();
    // Set through the managed property, which has to reach the backend's flag. Otherwise the
    // device line would be missing from the log.
    NativeInputSystem::set_hasDeviceDiscoveredCallback(true);
    const int32_t id = InputSystem::RegisterDevice(core::string("{\"type\":\"Keyboard\"}"), nullptr);
    InputSystem::QueueValueEvent(InputFourCC('T', 'E', 'X', 'T'), id, 'a', 0);
    InputSystem::Update(kInputUpdateDynamic);
    // The device is reported after the managed side agrees to run and before the before-update
    // call, so handlers know of it by the time its first event arrives. The update line ends with
    // the event count, 1.
    const std::vector<std::string> expected = {"should 1", "device 1 {\"type\":\"Keyboard\"}", "before 1",
        "update 1 1"};
    EXPECT_EQ(expected, s_NativeInputCalls);
}

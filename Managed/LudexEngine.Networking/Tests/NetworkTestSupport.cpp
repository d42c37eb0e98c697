/*
 * Gives the package's tests their common ground: SetUp puts a recording handler in place of the
 * logger's own, so that log lines land in a list the test can read, and TearDown puts the saved
 * handler back. The line list and the saved handler are shared by the whole process, so the two
 * must run in pairs. The other helpers turn writers into plain byte vectors and byte vectors into
 * readers, so that a test can state and compare exact bytes.
 */
#include "Managed/LudexEngine.Networking/Tests/NetworkTestSupport.h"

#include <cstdio>
#include <cstring>

#include "Managed/LudexEngine.Networking/NetworkConnection.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"

namespace NetworkTests
{
    namespace
    {
        // Cleared in SetUp and not in TearDown, so a test starts with no lines from the one
        // before.
        std::vector<std::string> s_NetworkLogLines;
        ostrel::Ref<LudexEngine::ILogHandler> s_NetworkSavedLogHandler;

        // The transport's internal calls, as the engine registers them at start-up.
        void RegisterTransportCalls()
        {
            // sizeof counts the terminating zero, hence the one less below: with it, a name would
            // have to equal the prefix instead of starting with it.
            constexpr char kPrefix[] = "LudexEngine_Networking_";
            for (const BindingRegistration* entry = GetBindingRegistrations(); entry != nullptr; entry = entry->next)
                if (std::strncmp(entry->name, kPrefix, sizeof(kPrefix) - 1) == 0)
                    entry->function();
        }
    }

    void NetworkRecordingLogHandler::LogFormat(LudexEngine::LogType type, LudexEngine::Object*, System::String*,
        LudexEngine::ObjectArray* args)
    {
        // Any type besides Warning and Error falls through to "log:".
        const char* kind = type == LudexEngine::LogType::Warning ? "warning:"
            : type == LudexEngine::LogType::Error
            ? "error:"
            : "log:";
        // The first argument is taken as the whole message and the format string is ignored. The
        // argument has to be a string, as the cast below does not check it.
        System::Object* message = args != nullptr && args->Length() > 0 ? (*args)[0].Get() : nullptr;
        s_NetworkLogLines.push_back(kind + LudexEngine::Networking::NetTextOf(static_cast<System::String*>(message)));
    }

    void NetworkTest::SetUpTestSuite()
    {
        CoreModuleTest::SetUpTestSuite();
        // Connections are finalisable: the runtime's finaliser thread starts with the first one. One made
        // here, before any test runs, starts it outside the tests.
        ostrel::New<LudexEngine::Networking::NetworkConnection>();
    }

    void NetworkTest::SetUp()
    {
        CoreModuleTest::SetUp();
        RegisterTransportCalls();
        s_NetworkLogLines.clear();
        LudexEngine::ILogger* logger = LudexEngine::Debug::get_logger();
        // Must be read before the recorder is set, or TearDown would restore the recorder itself.
        s_NetworkSavedLogHandler = logger->get_logHandler();
        logger->set_logHandler(reinterpret_cast<LudexEngine::ILogHandler*>(ostrel::New<NetworkRecordingLogHandler>()));
        // The level is static and a test may change it, so it is reset on both sides of a test.
        LudexEngine::Networking::LogFilter::currentLogLevel = LudexEngine::Networking::LogFilter::kInfo;
    }

    void NetworkTest::TearDown()
    {
        LudexEngine::Debug::get_logger()->set_logHandler(s_NetworkSavedLogHandler);
        s_NetworkSavedLogHandler = nullptr;
        LudexEngine::Networking::LogFilter::currentLogLevel = LudexEngine::Networking::LogFilter::kInfo;
        CoreModuleTest::TearDown();
    }

    std::vector<std::string>& NetworkTest::Lines()
    {
        return s_NetworkLogLines;
    }

    Bytes NetworkTest::Written(LudexEngine::Networking::NetworkWriter* writer)
    {
        LudexEngine::Networking::ByteArray* array = writer->ToArray();
        return Bytes(array->Data(), array->Data() + array->Length());
    }

    LudexEngine::Networking::ByteArray* NetworkTest::ArrayOf(const Bytes& bytes)
    {
        LudexEngine::Networking::ByteArray* array = LudexEngine::Networking::ByteArray::New(intptr_t(bytes.size()));
        // data() of an empty vector may be null, which memcpy does not accept even for zero bytes.
        if (!bytes.empty())
            std::memcpy(array->Data(), bytes.data(), bytes.size());
        return array;
    }

    LudexEngine::Networking::NetworkReader* NetworkTest::ReaderOver(const Bytes& bytes)
    {
        return ostrel::New<LudexEngine::Networking::NetworkReader>(ArrayOf(bytes));
    }

    std::string NetworkTest::Hex(const Bytes& bytes)
    {
        std::string text;
        for (uint8_t b : bytes)
        {
            // Room for a space, two digits and the terminator. The first byte goes without the
            // space, so {0x01, 0xAB} gives "01 AB".
            char digits[4];
            std::snprintf(digits, sizeof(digits), text.empty() ? "%02X" : " %02X", b);
            text += digits;
        }
        return text;
    }

    std::string NetworkTest::Utf8(System::String* text)
    {
        return LudexEngine::Networking::NetTextOf(text);
    }
}

OSTREL_NAMESPACE(NetworkTests, "NetworkTests.dll")

OSTREL_CLASS(NetworkTests::NetworkRecordingLogHandler, System::Object)
{
    // The recorder's C++ base is System::Object alone, so SetUp needs a reinterpret_cast; this
    // line is what declares the interface to the runtime.
    OSTREL_IMPLEMENTS(LudexEngine::ILogHandler)
    OSTREL_METHODS(LogFormat, LogException)
}

// The multiplayer package's tests: the fake engine, a log handler that records the package's
// lines, and byte helpers.
#pragma once

#include <string>
#include <vector>

#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"
#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/NetworkBuffer.h"

namespace NetworkTests
{
    typedef std::vector<uint8_t> Bytes;

    // Records "log:", "warning:" or "error:" and the text of each line.
    struct NetworkRecordingLogHandler : System::Object
    {
        void LogFormat(LudexEngine::LogType type, LudexEngine::Object*, System::String*,
            LudexEngine::ObjectArray* args);
        void LogException(System::Exception*, LudexEngine::Object*) {}
    };

    class NetworkTest : public CoreModuleTests::CoreModuleTest
    {
    protected:
        static void SetUpTestSuite();
        void SetUp() override;
        void TearDown() override;

        static std::vector<std::string>& Lines();
        static Bytes Written(LudexEngine::Networking::NetworkWriter* writer);
        static LudexEngine::Networking::ByteArray* ArrayOf(const Bytes& bytes);
        static LudexEngine::Networking::NetworkReader* ReaderOver(const Bytes& bytes);
        static LudexEngine::Networking::NetworkWriter* NewWriter()
        {
            return ostrel::New<LudexEngine::Networking::NetworkWriter>();
        }
        static std::string Hex(const Bytes& bytes);
        static std::string Utf8(System::String* text);
    };
}

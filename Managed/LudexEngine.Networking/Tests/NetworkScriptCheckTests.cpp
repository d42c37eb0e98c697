// The script channel check: the process's table of networked scripts, its rebuild from the script
// classes, the table a server sends each connecting client, and a client's comparison of the two.
#include "Managed/LudexEngine.Networking/LocalClient.h"
#include "Managed/LudexEngine.Networking/NetworkCrc.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkServerTestSupport.h"

using namespace LudexEngine::Networking;

namespace NetworkTests
{
    // Networked scripts that register themselves from their static initialisers; only the first
    // derives from NetworkBehaviour directly.
    struct CheckedScript : NetworkBehaviour
    {
        static void _cctor() { NetworkCrc::RegisterBehaviour(ostrel::NewString("CheckedScript"), 1); }
    };
    struct DerivedCheckedScript : CheckedScript
    {
        static void _cctor() { NetworkCrc::RegisterBehaviour(ostrel::NewString("DerivedCheckedScript"), 0); }
    };

    namespace
    {
        typedef std::vector<std::pair<std::string, uint8_t>> Table;

        ostrel::Array<CrcMessageEntry>* EntriesOf(const Table& table)
        {
            auto* entries = ostrel::Array<CrcMessageEntry>::New(intptr_t(table.size()));
            for (size_t i = 0; i < table.size(); ++i)
                (*entries)[intptr_t(i)] = CrcMessageEntry{ostrel::NewString(table[i].first.c_str()), table[i].second};
            return entries;
        }

        void Register(const Table& table)
        {
            for (const auto& [name, channel] : table)
                NetworkCrc::RegisterBehaviour(ostrel::NewString(name.c_str()), channel);
        }

        std::vector<std::string> DumpOf(const Table& local, const Table& remote)
        {
            std::vector<std::string> lines;
            for (const auto& [name, channel] : local)
                lines.push_back("log:Local script: " + name + " channel: " + std::to_string(channel));
            for (const auto& [name, channel] : remote)
                lines.push_back("log:Server script: " + name + " channel: " + std::to_string(channel));
            return lines;
        }

        std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
        {
            a.insert(a.end(), b.begin(), b.end());
            return a;
        }

        const Table kLocal = {{"Mover", 1}, {"Gun", 0}};

        // The class name of the managed exception the call raises, or "".
        template<typename Call>
        std::string RaisedClass(Call call)
        {
            try
            {
                call();
            }
            catch (const ostrel::ManagedException& e)
            {
                return ostrel_api_class_name(ostrel_api_object_class(e.Get()));
            }
            return "";
        }
    }

    class NetworkScriptCheckTest : public NetworkServerTest
    {
    protected:
        void SetUp() override
        {
            NetworkServerTest::SetUp();
            NetworkCrc::s_Instance = nullptr;
            NetworkClient::s_CrcMessage = nullptr;
        }
        void TearDown() override
        {
            NetworkCrc::s_Instance = nullptr;
            NetworkClient::s_CrcMessage = nullptr;
            NetworkServerTest::TearDown();
        }
        static std::vector<std::string> TakeLines()
        {
            std::vector<std::string> lines;
            lines.swap(Lines());
            return lines;
        }
    };

    TEST_F(NetworkScriptCheckTest, ValidateStopsAtTheFirstDifferenceAndDumpsBothTables)
    {
        const std::string mover = "log:Script: Mover Channel: 1";
        const std::string gun = "log:Script: Gun Channel: 0";
        const std::string countWarning =
            "warning:Network configuration mismatch: the client and the server have a different number of networked "
            "scripts";
        struct Case
        {
            const char* name;
            Table remote;
            int32_t channels;
            int32_t level;
            bool valid;
            std::vector<std::string> lines;
        };
        const Table changed = {{"Mover", 1}, {"Gun", 2}};
        const Table longer = {{"Mover", 1}, {"Gun", 0}, {"Shield", 0}};
        const Table renamed = {{"Gun", 0}, {"Shield", 1}};
        const Case cases[] = {
            {"equal", kLocal, 2, LogFilter::kDebug, true, {mover, gun}},
            {"equal, quiet", kLocal, 2, LogFilter::kInfo, true, {}},
            {"an unknown name with the same count", renamed, 2, LogFilter::kDebug, true,
                {gun, "log:Script: Shield Channel: 1"}},
            {"a channel changed", changed, 4, LogFilter::kDebug, false,
                Join({mover, "log:Script: Gun Channel: 2",
                         "error:Network configuration mismatch: script Gun sends on channel 0 here and on channel 2 on "
                         "the server"},
                    DumpOf(kLocal, changed))},
            {"one more on the server", longer, 2, LogFilter::kDebug, false,
                Join({countWarning}, DumpOf(kLocal, longer))},
            {"the count warning gated, the dump not", longer, 2, LogFilter::kError, false, DumpOf(kLocal, longer)},
            {"a channel the client lacks", kLocal, 1, LogFilter::kDebug, false,
                Join({mover,
                         "error:Network configuration mismatch: script Mover sends on channel 1, which this client's "
                         "configuration does not have"},
                    DumpOf(kLocal, kLocal))},
        };
        Register(kLocal);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            LogFilter::currentLogLevel = c.level;
            Lines().clear();
            EXPECT_EQ(c.valid, NetworkCrc::Validate(EntriesOf(c.remote), c.channels));
            EXPECT_EQ(c.lines, TakeLines());
        }

        // A null remote table (scripts reach both calls) raises the managed error; Dump has
        // written the local entries by then.
        LogFilter::currentLogLevel = LogFilter::kDebug;
        Lines().clear();
        EXPECT_EQ("NullReferenceException", RaisedClass([] { NetworkCrc::Validate(nullptr, 2); }));
        EXPECT_EQ(std::vector<std::string>{}, TakeLines());
        EXPECT_EQ("NullReferenceException", RaisedClass([] { NetworkCrc::Dump(nullptr); }));
        EXPECT_EQ(DumpOf(kLocal, {}), TakeLines());
    }

    TEST_F(NetworkScriptCheckTest, TheTableKeepsTheLastChannelAndIsRebuiltFromTheScriptClasses)
    {
        EXPECT_FALSE(NetworkCrc::get_ScriptCheckEnabled());
        Register({{"Mover", 1}, {"Mover", 3}, {"Stale", 0}});
        ScriptChannelTable* scripts = NetworkCrc::get_Scripts();
        EXPECT_EQ(2, scripts->get_Count());
        EXPECT_EQ(3, scripts->get_Item(ostrel::NewString("Mover")));

        // Only the class deriving from NetworkBehaviour directly registers itself again.
        // The table is emptied in place, so a table taken before sees the rebuild.
        NetworkCrc::ReinitializeScripts(ostrel_api_find_assembly("NetworkTests.dll"));
        EXPECT_EQ(scripts, NetworkCrc::get_Scripts());
        EXPECT_EQ(1, scripts->get_Count());
        EXPECT_EQ(1, scripts->get_Item(ostrel::NewString("CheckedScript")));
        EXPECT_FALSE(scripts->ContainsKey(ostrel::NewString("DerivedCheckedScript")));

        // No assembly: refused, and the table stays.
        EXPECT_EQ("ArgumentNullException", RaisedClass([] { NetworkCrc::ReinitializeScripts(nullptr); }));
        EXPECT_EQ(1, NetworkCrc::get_Scripts()->get_Count());
    }

    TEST_F(NetworkScriptCheckTest, TheServerSendsItsTableToEachConnectingClientOnlyWhenTheCheckIsOn)
    {
        // No table yet, then a table with the check off: nothing goes out.
        EXPECT_FALSE(NetworkServer::SendScriptCrcTable(nullptr));
        Register(kLocal);
        Connect({1});
        EXPECT_EQ(std::vector<int16_t>{}, Types(TakeFrames(1)));

        NetworkCrc::set_ScriptCheckEnabled(true);
        Connect({2});
        const std::vector<SentFrame> frames = TakeFrames(2);
        ASSERT_EQ(std::vector<int16_t>{int16_t(NetworkMessageType::Crc)}, Types(frames));
        EXPECT_EQ(0, frames[0].channelId);
        EXPECT_EQ("02 00 05 00 4D 6F 76 65 72 01 03 00 47 75 6E 00", Hex(frames[0].body));

        // With the check on, no connection is a caller's error.
        EXPECT_EQ("ArgumentNullException", RaisedClass([] { NetworkServer::SendScriptCrcTable(nullptr); }));
    }

    TEST_F(NetworkScriptCheckTest, TheHostsOwnClientChecksAgainstTheServersChannels)
    {
        Register(kLocal);
        NetworkCrc::set_ScriptCheckEnabled(true);
        LocalClient* client = ostrel::New<LocalClient>();
        client->ConnectToLocalServer(false);
        auto* toClient = NetworkServer::get_LocalConnectionList()->get_Item(0);
        LogFilter::currentLogLevel = LogFilter::kDebug;

        // The same table: one line per script, nothing else.
        Lines().clear();
        ASSERT_TRUE(NetworkServer::SendScriptCrcTable(toClient));
        client->Update();
        EXPECT_EQ((std::vector<std::string>{"log:Script: Mover Channel: 1", "log:Script: Gun Channel: 0"}),
            TakeLines());

        // The table changes here after the server sent its own: the client reports the difference.
        ASSERT_TRUE(NetworkServer::SendScriptCrcTable(toClient));
        Register({{"Gun", 1}});
        client->Update();
        EXPECT_EQ(1u,
            LinesContaining("error:Network configuration mismatch: script Gun sends on channel 1 here and on "
                            "channel 0 on the server"));
        EXPECT_EQ(4u, LinesContaining("log:Local script:") + LinesContaining("log:Server script:"));

        // The server's configuration has two channels; a script on a third is out of range.
        Register({{"Gun", 2}});
        Lines().clear();
        ASSERT_TRUE(NetworkServer::SendScriptCrcTable(toClient));
        client->Update();
        EXPECT_EQ(1u, LinesContaining("script Gun sends on channel 2, which this client's configuration"));
        EXPECT_TRUE(client->get_IsConnected());
    }
}

OSTREL_CLASS(NetworkTests::CheckedScript, LudexEngine::Networking::NetworkBehaviour)
{
    OSTREL_CCTOR(_cctor)
}
OSTREL_CLASS(NetworkTests::DerivedCheckedScript, NetworkTests::CheckedScript)
{
    OSTREL_CCTOR(_cctor)
}

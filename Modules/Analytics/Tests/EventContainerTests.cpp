// Archived event containers: the folder layout, reading the event lines back in chunks, the line
// tags, folder names and their sort order, and damaged or mutated archives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Modules/Analytics/Dispatcher/EventContainer.h"
#include "Modules/Analytics/Dispatcher/WebRequest/RestClient.h"
#include "Modules/Analytics/Tests/ArchiveFuzzInput.h"
#include "Modules/LudexWebRequest/Public/LudexWebRequestModule.h"
#include "Modules/LudexWebRequest/WebRequestClientHandlers.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

namespace
{
    // Gives each test an empty archive folder of its own. The process id and test name in the path
    // keep tests that run side by side from sharing files.
    class EventContainerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Must be noted before the file system is created, as TearDown destroys only one that
            // this fixture made.
            m_OwnFileSystem = GetVirtualFileSystem() == nullptr;
            if (m_OwnFileSystem)
                CreateVirtualFileSystem();
            m_Archive = std::filesystem::temp_directory_path() /
                ("ludex-containers-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
            // Clears what an ended run with the same process id and test name may have left, since
            // the tests compare exact folder lists.
            std::filesystem::remove_all(m_Archive);
            std::filesystem::create_directories(m_Archive);
        }

        void TearDown() override
        {
            std::filesystem::remove_all(m_Archive);
            if (m_OwnFileSystem)
                DestroyVirtualFileSystem();
        }

        core::string Archive() const { return core::string(m_Archive.c_str()); }

        // A missing file reads as an empty text, so comparing with "" cannot tell the two apart.
        // Binary mode keeps the line ends as written.
        std::string ReadText(const std::string& name, const char* file) const
        {
            std::ifstream in(m_Archive / name / file, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        }

        // Writes the files directly instead of through Archive, so a test can store lines of any
        // shape. An empty session leaves out the file "s". Existing "e" and "s" are replaced,
        // while other files in the folder, such as "p", stay.
        void WriteFolder(const std::string& name, const std::string& events, const std::string& session) const
        {
            std::filesystem::create_directories(m_Archive / name);
            std::ofstream(m_Archive / name / "e", std::ios::binary) << events;
            if (!session.empty())
                std::ofstream(m_Archive / name / "s", std::ios::binary) << session;
        }

        std::filesystem::path m_Archive;
        bool m_OwnFileSystem = false;
    };
}

TEST_F(EventContainerTest, ArchiveWritesTheFolderAndLoadReadsItBackAcrossChunkBorders)
{
    EventContainer container;
    container.SetFolder(Archive());
    container.SetSession(core::string("{\"appid\":\"a\"}"));
    container.SetFormatPrefix(core::string("2"));
    // Flags of 0 are written without a tag, and other flags as a number in front of the text, such
    // as "(5)" for the next event.
    container.AddEvent(core::string("{\"n\":1}"), 0);
    container.AddEvent(core::string("{\"n\":2,\"long\":\"" + std::string(40, 'x') + "\"}"), 5);
    container.AddEvent(core::string("{}"), 0);
    // A text that would read as a tag keeps its flags written.
    container.AddEvent(core::string("(7)x"), 0);
    container.dispatchedCount = 1;
    ASSERT_TRUE(container.Archive());
    EXPECT_FALSE(container.dirty);
    const std::string name = container.GetName().c_str();
    // Eight hex digits and the terminator. The padding with zeros gives the hash part of a folder
    // name a fixed width.
    char hash[9];
    std::snprintf(hash, sizeof(hash), "%08x", SessionTextHash(core::string("{\"appid\":\"a\"}")));
    EXPECT_EQ(std::to_string(container.GetId()) + "." + hash, name);

    // One small file per fact: "s" holds the session, "g" the format prefix, "c" the number of
    // events and "p" how many of them were dispatched.
    EXPECT_EQ("{\"appid\":\"a\"}", ReadText(name, "s"));
    EXPECT_EQ("2", ReadText(name, "g"));
    EXPECT_EQ("4", ReadText(name, "c"));
    EXPECT_EQ("1", ReadText(name, "p"));
    // The event file repeats the session and the prefix as its first two lines. The last event
    // needs its "(0)": written as "(7)x" alone, it would load as the text "x" with flags 7.
    EXPECT_EQ("(s)|{\"appid\":\"a\"}\n(g)|2\n{\"n\":1}\n(5){\"n\":2,\"long\":\"" + std::string(40, 'x') +
            "\"}\n{}\n(0)(7)x\n",
        ReadText(name, "e"));

    // Every chunk size from one byte up splits the lines somewhere else.
    for (size_t chunk : {size_t(1), size_t(3), size_t(7), size_t(2048)})
    {
        EventContainer loaded;
        loaded.SetFolder(Archive());
        // The buffer size is the chunk size. The second event takes 61 bytes with its tag and line
        // end, so a chunk of 7 splits it several times and a chunk of 1 splits even the tag, while
        // 2048 holds the whole file.
        std::vector<char> buffer(chunk);
        ASSERT_TRUE(loaded.Load(container.GetName(), buffer.data(), buffer.size())) << chunk;
        ASSERT_EQ(4u, loaded.GetEventCount()) << chunk;
        EXPECT_EQ(container.GetRecord().events, loaded.GetRecord().events);
        // The written "(0)" is gone again after loading, and the flags line up with the events by
        // position.
        EXPECT_EQ((std::vector<uint32_t>{0, 5, 0, 0}), loaded.GetRecord().flags);
        EXPECT_EQ("2", std::string(loaded.GetFormatPrefix().c_str()));
        EXPECT_EQ(container.GetSessionHash(), loaded.GetSessionHash());
        EXPECT_EQ(1u, loaded.dispatchedCount);
        // The second and the counter are part of the id in the folder name, so a loaded container
        // keeps the identity of the archived one.
        EXPECT_EQ(container.GetCreatedSecond(), loaded.GetCreatedSecond());
        EXPECT_EQ(container.GetCounter(), loaded.GetCounter());
    }
}

TEST_F(EventContainerTest, EventLinesParseByTheirTags)
{
    // A line "(12)" is an empty event with flags 12. "(x)abc" and "(s)abc" match no tag and stay
    // whole, the latter because the bar is missing. The empty line is skipped, in "(7)q)r" only
    // the first bracket closes the tag, and the last line is dropped for want of a line end.
    WriteFolder("1.00000001", "(12)\n(x)abc\n(s)abc\n\n(s)|sess\n(g)|3|http://h/e\n(7)q)r\n(-2)n\nno newline", "");
    EventContainer loaded;
    loaded.SetFolder(Archive());
    // Five bytes are fewer than most of these lines, so tags are also recognized across reads.
    char buffer[5];
    ASSERT_TRUE(loaded.Load(core::string("1.00000001"), buffer, sizeof(buffer)));
    const std::vector<core::string> events = {core::string(""), core::string("(x)abc"), core::string("(s)abc"),
        core::string("q)r"), core::string("n")};
    EXPECT_EQ(events, loaded.GetRecord().events);
    // A negative number wraps to 32 bits: -2 becomes 4294967294, which is 0xFFFFFFFE. It is
    // neither rejected nor set to 0.
    EXPECT_EQ((std::vector<uint32_t>{12, 0, 0, 7, 0xFFFFFFFEu}), loaded.GetRecord().flags);
    EXPECT_EQ("sess", std::string(loaded.GetSession().c_str()));
    EXPECT_EQ("3|http://h/e", std::string(loaded.GetFormatPrefix().c_str()));
    // The session text for the name comes from the record when "s" is missing.
    EXPECT_EQ(SessionTextHash(core::string("sess")), loaded.GetSessionHash());
}

TEST_F(EventContainerTest, FolderNamesGiveIdsHashesAndOneSortedNamePerKey)
{
    uint32_t second;
    uint16_t counter;
    // The last five digits before the dot are the counter and the rest is the second:
    // 170000000012345 splits into 1700000000 and 12345.
    ParseContainerId(core::string("170000000012345.0000002a"), second, counter);
    EXPECT_EQ(1700000000u, second);
    EXPECT_EQ(12345u, counter);
    // The part after the dot is read as hex. A name without a dot gives 0.
    EXPECT_EQ(0x2au, GetContainerSessionHash(core::string("42.0000002a")));
    EXPECT_EQ(0xffu, GetContainerSessionHash(core::string("42.000000ff")));
    EXPECT_EQ(0u, GetContainerSessionHash(core::string("42")));

    ContainerNameList list;
    // Two names share the key 5 and differ only in the hash, so one of them must go. "notes" has
    // no id but is kept.
    list.names = {core::string("5.00000001"), core::string("3.0000000a"), core::string("5.0000000b"),
        core::string("notes")};
    list.needsSorting = true;
    SortContainerNames(list);
    ASSERT_EQ(3u, list.names.size());
    EXPECT_EQ("notes", std::string(list.names[0].c_str()));
    EXPECT_EQ("3.0000000a", std::string(list.names[1].c_str()));
    // Only the key is compared, because the test leaves open which of the two names with key 5
    // survives.
    EXPECT_EQ(5u, ContainerSortKey(list.names[2]));

    // Ids of one second differ in the counter, which wraps after 65,536.
    SetContainerIdCounter(65535);
    EventContainer a;
    EventContainer b;
    a.AddEvent(core::string("{}"), 0);
    b.AddEvent(core::string("{}"), 0);
    // The first container gets the value that was set, and the next one 65535 + 1, which wraps to
    // 0 in 16 bits.
    EXPECT_EQ(65535u, a.GetCounter());
    EXPECT_EQ(0u, b.GetCounter());
}

TEST_F(EventContainerTest, MarkedAndDamagedFoldersAreToldApart)
{
    WriteFolder("2.00000001", "{\"a\":1}\n", "s");
    EXPECT_FALSE(IsContainerMarked(Archive(), core::string("2.00000001")));
    EXPECT_TRUE(MarkContainerDispatched(Archive(), core::string("2.00000001")));
    EXPECT_TRUE(IsContainerMarked(Archive(), core::string("2.00000001")));
    // Deleting removes the whole folder, also when it carries the dispatched mark.
    DeleteContainer(Archive(), core::string("2.00000001"));
    EXPECT_FALSE(std::filesystem::exists(m_Archive / "2.00000001"));

    // Neither events nor a session: the folder cannot be loaded. A folder named "s" in place of
    // the file is not read either.
    std::filesystem::create_directories(m_Archive / "3.00000001" / "s");
    // Opening and closing the stream leaves an empty "e", so the file exists but holds no event
    // line.
    std::ofstream(m_Archive / "3.00000001" / "e", std::ios::binary).close();
    EventContainer loaded;
    loaded.SetFolder(Archive());
    char buffer[64];
    EXPECT_FALSE(loaded.Load(core::string("3.00000001"), buffer, sizeof(buffer)));

    // A damaged progress file never counts events as sent.
    for (const char* progress : {"-3", "4294967297", "x"})
    {
        // Written anew in each round, so that only the progress text differs between the rounds.
        WriteFolder("4.00000001", "{\"a\":1}\n{\"a\":2}\n", "s");
        // 4294967297 is 2^32 + 1 and would become 1 if it were just cut to 32 bits, marking one
        // unsent event as sent. In the same way -3 would turn into a huge count.
        std::ofstream(m_Archive / "4.00000001" / "p", std::ios::binary | std::ios::trunc) << progress;
        EventContainer damaged;
        damaged.SetFolder(Archive());
        // Bad progress must not cost the events: the container still loads and starts again from
        // the first one.
        ASSERT_TRUE(damaged.Load(core::string("4.00000001"), buffer, sizeof(buffer))) << progress;
        EXPECT_EQ(0u, damaged.dispatchedCount) << progress;
    }
    // Removed so that the listing below can expect exactly one folder.
    DeleteContainer(Archive(), core::string("4.00000001"));

    ContainerNameList list;
    ListArchivedContainers(Archive(), list);
    // The folder that failed to load is still listed, so a failed Load leaves it on disk.
    ASSERT_EQ(1u, list.names.size());
    EXPECT_EQ("3.00000001", std::string(list.names[0].c_str()));
}

TEST_F(EventContainerTest, MutatedArchivesNeverCrash)
{
    // Bytes of value 1 split the input into four parts, the first being the event lines. The
    // literal is broken up because a hex escape takes in all hex digits that follow: "\x012" would
    // be the single byte 0x12.
    const std::string seed =
        "(s)|{\"a\":1}\n(g)|2\n{\"x\":1}\n(5){\"y\":2}\n\x01{\"a\":1}\x01"
        "2\x01"
        "1";
    // A fixed seed gives the same 300 inputs in each run, so the round number in a failure is
    // enough to find its input.
    std::mt19937 random(175);
    for (int round = 0; round < 300; ++round)
    {
        std::string input = seed;
        // Makes one to six edits, because the loop also runs for 0. An edit overwrites or inserts
        // one byte and does not remove any.
        for (int edits = int(random() % 6); edits >= 0; --edits)
        {
            const size_t at = input.empty() ? 0 : random() % input.size();
            // Mostly the bytes that the line format gives a meaning, so that edits hit tags and
            // part borders more often than random bytes would. The array has no terminator, so
            // sizeof counts just its nine entries, the zero byte included.
            const char bytes[] = {'\n', '(', ')', '|', '\x01', '7', '-', '\0', char(random())};
            const char c = bytes[random() % sizeof(bytes)];
            if (random() % 2 == 0 && !input.empty())
                input[at] = c;
            else
                input.insert(input.begin() + std::ptrdiff_t(at), c);
        }
        EXPECT_TRUE(ArchiveFuzz::RunArchiveFuzzInput(reinterpret_cast<const uint8_t*>(input.data()), input.size()))
            << round;
    }
}

TEST(RestHandlersTest, UploadHandlerReadsInPiecesAndDownloadHandlerForwardsOnce)
{
    using namespace LudexEngine::Analytics;
    WebRequestUploadHandler* upload = WebRequestUploadHandler::Create("0123456789", 10, "text/x");
    char out[4];
    std::vector<uint64_t> reads;
    // Ten bytes read four at a time give 4, 4 and 2, and the fourth read gives 0 to show the end.
    for (int i = 0; i < 4; ++i)
        reads.push_back(upload->Read(out, 4, 1));
    EXPECT_EQ((std::vector<uint64_t>{4, 4, 2, 0}), reads);
    EXPECT_EQ("text/x", std::string(upload->GetContentType().c_str()));
    upload->Release();
    WebRequestUploadHandler* empty = WebRequestUploadHandler::Create(nullptr, 0, "");
    // A handler without data answers 0xFFFFFFFF instead of 0, which sets it apart from one that
    // has been read to its end. Its progress counts as complete.
    EXPECT_EQ(0xFFFFFFFFu, empty->Read(out, 4, 1));
    EXPECT_EQ(1.0f, empty->GetProgress());
    empty->Release();

    struct Counter : IRestDownloaderListener
    {
        int done = 0;
        void OnRestDownloaderDone(RestDownloader&) override { ++done; }
    } counter;
    RestDownloader target(&counter);
    WebRequestDownloadHandler* download = WebRequestDownloadHandler::Create(&target);
    EXPECT_EQ(3u, download->ReceiveData("abc", 3));
    // Progress stays at one half while data arrives and reaches 1 only when the content is
    // complete.
    EXPECT_EQ(0.5f, download->GetProgress());
    download->CompleteContent();
    // An abort after completion must change nothing: the listener is told once and the downloader
    // does not become failed.
    download->OnAbort();
    EXPECT_EQ(1.0f, download->GetProgress());
    EXPECT_EQ(1, counter.done);
    EXPECT_FALSE(target.IsFailed());
    // Cuts the link to the downloader. The handler still exists until its release but takes no
    // more bytes.
    download->Detach();
    EXPECT_EQ(0u, download->ReceiveData("abc", 3));
    download->Release();
}

TEST_F(EventContainerTest, FileDownloaderKeepsTheFileUntilBytesArrive)
{
    using namespace LudexEngine::Analytics;
    // The folder "sub" does not exist yet, so the downloader has to create it for the file.
    const core::string path((m_Archive / "sub" / "config").c_str());
    {
        RestFileDownloader first;
        ASSERT_TRUE(first.Open(path));
        EXPECT_EQ(4u, first.OnData("long", 4));
    }
    {
        RestFileDownloader nothing;
        ASSERT_TRUE(nothing.Open(path));
        // Completing without data must leave the old content in place, so Open may not empty the
        // file.
        nothing.OnComplete();
    }
    EXPECT_EQ("long", ReadText("sub", "config"));
    {
        RestFileDownloader second;
        ASSERT_TRUE(second.Open(path));
        // The first bytes replace the old content as a whole. Written over it without emptying the
        // file, they would leave "abng".
        EXPECT_EQ(2u, second.OnData("ab", 2));
    }
    EXPECT_EQ("ab", ReadText("sub", "config"));
    // A file that cannot be written takes no bytes, and its handler passes that on, so the request
    // ends as failed rather than complete.
    RestFileDownloader blocked;
    // Open succeeds first, then a directory takes the place of the file, so the failure shows only
    // when the first bytes arrive.
    ASSERT_TRUE(blocked.Open(path));
    std::filesystem::remove(path.c_str());
    std::filesystem::create_directory(path.c_str());
    WebRequestDownloadHandler* download = WebRequestDownloadHandler::Create(&blocked);
    EXPECT_EQ(0u, download->ReceiveData("abc", 3));
    download->Release();
    EXPECT_TRUE(blocked.IsWriteFailed());
    // Opened again on a writable target, the same downloader takes bytes once more.
    std::filesystem::remove(path.c_str());
    // Open must also clear the earlier write failure, or the downloader would go on refusing
    // bytes.
    ASSERT_TRUE(blocked.Open(path));
    EXPECT_EQ(3u, blocked.OnData("xyz", 3));
    blocked.OnComplete();
    EXPECT_EQ("xyz", ReadText("sub", "config"));
}

namespace
{
    // A web module whose requests finish at once with the given status and headers.
    struct FinishedWebRequests : IWebRequest
    {
        // Lives on the heap and deletes itself in Release, so whoever got it from CreateRequest
        // must release it once and not use it afterwards.
        struct Request final : IWebClientRequest
        {
            std::vector<std::pair<std::string, std::string>> headers;
            int64_t status = 0;
            bool SetHeader(const char*, const char*) override { return true; }
            int32_t Begin() override { return 0; }
            // The state is the same from the start, so there is nothing to wait for after Begin.
            int32_t GetState() const override { return 3; }
            int64_t GetResponseCode() const override { return status; }
            size_t GetResponseHeaderCount() const override { return headers.size(); }
            bool GetResponseHeader(size_t index, core::string& name, core::string& value) const override
            {
                if (index >= headers.size())
                    return false;
                name = headers[index].first.c_str();
                value = headers[index].second.c_str();
                return true;
            }
            void Abort() override {}
            void Release() override { delete this; }
        };

        IWebClientRequest* CreateRequest(const char*, int32_t, const void*, size_t, const char*,
            IWebRequestSink*) override
        {
            Request* request = new Request();
            // Copies the headers, so setting "next" again affects later requests but not this one.
            // The sink is ignored, which means that no body arrives.
            request->headers = next;
            request->status = 200;
            return request;
        }

        std::vector<std::pair<std::string, std::string>> next;
    };
}

// Each request answers its own headers: a later request of the same client without an "ETag" does
// not answer the earlier one's, in any spelling of the name.
TEST(RestHandlersTest, EachRequestOfAClientAnswersItsOwnHeaders)
{
    using namespace LudexEngine::Analytics;
    // Kept so that the module installed before can be put back at the end, as the one in this test
    // is a local object.
    IWebRequest& previous = GetLudexWebRequestModule();
    FinishedWebRequests module;
    SetLudexWebRequestModule(&module);
    WebRequestRestClient client;
    client.SetUrl(core::string("http://127.0.0.1/config"));
    // The name is stored in lower case and looked up in three spellings, so a lookup that minds
    // the case would fail.
    module.next = {{"etag", "\"v1\""}};
    ASSERT_FALSE(client.Get());
    for (const char* name : {"ETag", "ETAG", "etag"})
    {
        const core::string* tag = client.GetResponseHeader(name);
        ASSERT_NE(nullptr, tag) << name;
        EXPECT_EQ("\"v1\"", std::string(tag->c_str())) << name;
    }
    // The second answer does carry a header, so the null below comes from the missing name and not
    // from an empty list.
    module.next = {{"Content-Length", "0"}};
    ASSERT_FALSE(client.Get());
    EXPECT_EQ(nullptr, client.GetResponseHeader("ETag"));
    EXPECT_EQ(200u, client.GetResponseCode());
    // The client is released while its module is still installed, and only then is the former
    // module put back.
    client.Release();
    SetLudexWebRequestModule(&previous);
}

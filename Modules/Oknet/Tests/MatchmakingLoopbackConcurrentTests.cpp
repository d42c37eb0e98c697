// The matchmaking client against a fake service on the loopback HTTP server: the forms each
// operation posts, the replies read into results and tokens, and the failures that reach the
// callback. The records on their own: failure texts, results made from responses, token texts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Managed/LudexEngine.CoreModule/SystemInfo.h"
#include "Managed/LudexEngine.JSONSerializeModule/JsonUtility.h"
#include "Managed/LudexEngine.Networking/Matchmaking.h"
#include "Managed/LudexEngine.Networking/NetworkTransport.h"
#include "Modules/LudexWebRequest/LudexWebRequest.h"
#include "Modules/LudexWebRequest/Tests/WebRequestScriptingTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Testing/LogCapture.h"
#include "Testing/LoopbackHttpServer.h"

namespace MatchmakingTests
{
    using namespace LudexEngine::Networking::Match;

    // What the callbacks were given.
    struct MatchReplies : System::Object
    {
        // Counts the answers of all three callback forms, so a test can tell one answer from none
        // or two. The other fields keep only the latest answer.
        int32_t calls;
        bool success;
        ostrel::Ref<System::String> info;
        ostrel::Ref<MatchInfo> match;
        ostrel::Ref<MatchListingList> listings;

        // The other two callbacks go through this one, so each answer counts once. It leaves match
        // and listings as they were: after a create and then a destroy, match still holds the
        // created match.
        void OnBasic(bool ok, System::String* text)
        {
            ++calls;
            success = ok;
            info = text;
        }
        void OnMatch(bool ok, System::String* text, MatchInfo* result)
        {
            OnBasic(ok, text);
            match = result;
        }
        void OnList(bool ok, System::String* text, MatchListingList* result)
        {
            OnBasic(ok, text);
            listings = result;
        }
    };
}

OSTREL_NAMESPACE(MatchmakingTests, "MatchmakingTests.dll")

OSTREL_CLASS(MatchmakingTests::MatchReplies, System::Object)
{
    OSTREL_FIELDS(calls, success, info, match, listings)
    OSTREL_METHODS(OnBasic, OnMatch, OnList)
}

using namespace MatchmakingTests;
using WebScriptTests::Str;
using WebScriptTests::Text;

namespace
{
    // The routine of the last request a client started and Run has not taken yet. Null after a
    // client call means that the client refused the call.
    System::Collections::IEnumerator* s_Started = nullptr;

    // Takes the place of the engine's coroutine start and only keeps the routine, for Run to step
    // by hand. Run checks for the null returned here.
    LudexEngine::Coroutine* RecordRoutine(MatchmakingClient*, System::Collections::IEnumerator* routine)
    {
        s_Started = routine;
        return nullptr;
    }

    // Installed as the platform source to make the client see an unsupported platform. TearDown
    // removes it again.
    int32_t Platform17()
    {
        return 17;
    }

    // Turns a form body back into plain text, so that the expected strings can be written
    // unescaped: "a%3Db+c" becomes "a=b c". A plus sign inside a token survives only if it was
    // sent as %2B, since a bare one becomes a space.
    std::string FormDecoded(const std::string& body)
    {
        std::string out;
        for (size_t i = 0; i < body.size(); ++i)
        {
            // Both digits must be inside the body, or substr would come up short; a percent sign
            // closer to the end is copied as it stands. For "%3D" the digits give 61, the equals
            // sign, and the loop then skips both.
            if (body[i] == '%' && i + 2 < body.size())
            {
                out += char(std::stoi(body.substr(i + 1, 2), nullptr, 16));
                i += 2;
            }
            else
                out += body[i] == '+' ? ' ' : body[i];
        }
        return out;
    }

    // The web request module's and the networking assembly's classes (replies fill records of the latter).
    MonoManager* NewMonoManager()
    {
        MonoManager* manager = Physics2DTests::Produce<MonoManager>();
        dynamic_array<core::string> names(kMemTempAlloc);
        dynamic_array<int32_t> types(kMemTempAlloc);
        for (const char* name : {"LudexEngine.dll", "LudexEngine.CoreModule.dll",
                 "LudexEngine.LudexWebRequestModule.dll", "LudexEngine.Networking.dll"})
        {
            names.push_back(core::string(name));
            // The name is already in the list here, so a size of 1 marks the first assembly and
            // the types come out as 0, 2, 2, 2.
            types.push_back(names.size() == 1 ? 0 : 2);
        }
        manager->SetAssemblyList(names, types);
        manager->AwakeFromLoad(0);
        // The caller has to destroy the manager; the fixture does it in TearDown.
        return manager;
    }

    // Every test gets its own server, script manager, client and reply record. The client's
    // coroutines are redirected to RecordRoutine, so a test calls an operation, passes the result
    // to Run, and reads m_Replies and the server's requests afterwards.
    class MatchmakingLoopbackConcurrent : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            m_Web.Start();
            m_Mono = NewMonoManager();
            MatchmakingClient::s_CoroutineStarter = &RecordRoutine;
            // The handler looks at m_CreateReply and m_Hold anew for each request, so a test
            // changes a reply by setting them before it calls the operation.
            m_Server.SetHandler("/match/", [this](const LoopbackHttpRequest& request) { return Reply(request); });
            m_Client = ostrel::New<MatchmakingClient>();
            m_Client->set_baseUri(Str(m_Server.Url("/").c_str()));
            m_Replies = ostrel::New<MatchReplies>();
        }
        void TearDown() override
        {
            // Both hooks are static and outlive the fixture; left in place they would change how
            // the client behaves in later tests.
            MatchmakingClient::s_CoroutineStarter = nullptr;
            LudexEngine::Networking::NetworkEnvironment::s_PlatformSource = nullptr;
            Object::DestroyObject(m_Mono);
            // The server is a member and is destroyed only after TearDown, so it still exists
            // while the web module stops.
            m_Web.Stop();
        }

        // Chooses the reply by the exact path: create answers what the test has set, list gives
        // two matches, join fails with an HTTP error, drop gives a body that is no JSON, and the
        // remaining operations succeed with the text "done".
        LoopbackHttpRoute Reply(const LoopbackHttpRequest& request)
        {
            LoopbackHttpRoute route;
            route.headers.push_back({"Content-Type", "application/json"});
            // Only a request that arrives while the flag is true is held. The route shares the
            // flag itself, so clearing it later lets that reply go.
            if (m_Hold->load())
                route.hold = m_Hold;
            if (request.path == "/match/create")
                route.body = m_CreateReply;
            else if (request.path == "/match/list")
                route.body =
                    "{\"success\":true,\"matches\":[{\"networkId\":1,\"name\":\"a\",\"maxSize\":4,"
                    "\"currentSize\":1,\"hostNodeId\":2,\"peers\":[{\"nodeId\":2,\"publicAddress\":"
                    "\"10.0.0.2\",\"hostPriority\":1}]},{\"networkId\":2,\"name\":\"b\"}]}";
            else if (request.path == "/match/join")
            {
                // The body is plain text, so the test can look for both the status and the
                // server's own words in the failure text.
                route.status = 500;
                route.body = "overloaded";
            }
            else if (request.path == "/match/drop")
                route.body = "not json";
            else
                route.body = "{\"success\":true,\"info\":\"done\"}";
            return route;
        }

        // Steps the routine the client started, waiting for each web request it yields.
        void Run(LudexEngine::Coroutine* started)
        {
            // Null is what RecordRoutine returns. If the client started nothing, the next check
            // leaves Run, but the calling test continues.
            EXPECT_EQ(nullptr, started);
            ASSERT_NE(nullptr, s_Started);
            ostrel::Ref<ostrel::CoroutineIterator> routine = reinterpret_cast<ostrel::CoroutineIterator*>(s_Started);
            // Emptied before the first step, so the next Run or null check sees only a routine
            // started after this one.
            s_Started = nullptr;
            BackgroundJobQueue* queue = GetBackgroundJobQueue();
            // Goes on until the routine ends, not just until its request is done: the tests read
            // the callback's values right after Run.
            while (routine->MoveNext())
            {
                // The cast is unchecked, so the routine may yield only async operations or null. A
                // null is not waited for; the routine is simply stepped again.
                auto* operation = static_cast<LudexEngine::AsyncOperation*>(routine->get_Current());
                // Each yielded operation has its own ten seconds. When they run out the routine is
                // stepped anyway, so a lost reply cannot hang the test.
                const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (operation != nullptr && !operation->get_isDone() && std::chrono::steady_clock::now() < limit)
                {
                    // No player loop runs here, so the main-thread jobs have to be run by hand.
                    // The wait of at most a millisecond keeps the loop from spinning.
                    queue->ExecuteMainThreadJobs();
                    queue->WaitForMainThreadJobs(std::chrono::milliseconds(1));
                }
                // Runs jobs that were queued between the last pass and the operation's completion,
                // before the routine continues.
                queue->ExecuteMainThreadJobs();
            }
        }

        // Needs at least one received request, since back() on an empty list is undefined.
        std::string LastBody() { return FormDecoded(m_Server.GetRequests().back().body); }

        // While true, replies wait before their body.
        std::shared_ptr<std::atomic<bool>> m_Hold = std::make_shared<std::atomic<bool>>(false);

        // Each call makes a new delegate on the same reply record, so calls adds up over all the
        // operations of a test.
        BasicResponseCallback* Basic()
        {
            return ostrel::NewDelegate<BasicResponseCallback, &MatchReplies::OnBasic>(m_Replies);
        }
        MatchInfoResponseCallback* Match()
        {
            return ostrel::NewDelegate<MatchInfoResponseCallback, &MatchReplies::OnMatch>(m_Replies);
        }
        MatchListResponseCallback* List()
        {
            return ostrel::NewDelegate<MatchListResponseCallback, &MatchReplies::OnList>(m_Replies);
        }

        // The body of the create reply; a test sets it before the create it is meant for.
        std::string m_CreateReply;
        WebScriptTests::WebModuleEnvironment m_Web;
        MonoManager* m_Mono = nullptr;
        LoopbackHttpServer m_Server;
        ostrel::Ref<MatchmakingClient> m_Client;
        ostrel::Ref<MatchReplies> m_Replies;
    };

    // The text form of a token with a recognisable byte pattern. Seed 5 gives 5, 12, 19 and so on,
    // wrapping at 256: byte 36 is 5 + 252 = 257, stored as 1. Equal seeds give equal texts, which
    // the tests use to compare.
    std::string TokenText(uint8_t seed)
    {
        ostrel::Ref<MatchAccessToken> token = ostrel::New<MatchAccessToken>();
        for (int32_t i = 0; i < MatchAccessToken::kLength; ++i)
            (*token->m_Bytes)[i] = uint8_t(seed + i * 7);
        return Text(token->GetByteString());
    }
}

// Listing posts the common fields then its own in order; the reply's matches become listings, and
// lists the reply leaves out are empty.
TEST_F(MatchmakingLoopbackConcurrent, ListingPostsItsFormAndReadsTheMatches)
{
    // Page 0 with 20 matches a page. The expected body names the size before the page number, the
    // reverse of the argument order.
    Run(m_Client->ListMatches(0, 20, Str(""), false, 0, 0, List()));
    ASSERT_EQ(1u, m_Server.GetRequestCount());
    const LoopbackHttpRequest request = m_Server.GetRequests()[0];
    EXPECT_EQ("POST", request.method);
    ASSERT_NE(nullptr, request.Header("X-Matchmaking-Client"));
    // The source id and the project id are asked for at run time, as the test cannot know them
    // beforehand.
    const std::string source = std::to_string(MatchAccessTokens::GetSourceId());
    // Compares the whole body, so a missing, extra or reordered field fails. Flags are sent as
    // "False", with a capital, and a request without a token sends 0 in its place.
    EXPECT_EQ("version=3&projectId=" + Text(LudexEngine::Application::get_cloudProjectId()) + "&sourceId=" + source +
            "&accessTokenString=0&domain=0&pageSize=20&pageNum=0&nameFilter=&filterOutPrivateMatches=False&eloScore=0",
        LastBody());
    ASSERT_EQ(1, m_Replies->calls);
    EXPECT_TRUE(m_Replies->success);
    // Checked with ASSERT because both listings are taken by index below.
    ASSERT_EQ(2, m_Replies->listings->get_Count());
    MatchListing* first = m_Replies->listings->get_Item(0);
    EXPECT_EQ(1u, first->networkId);
    EXPECT_EQ("a", Text(first->name));
    EXPECT_EQ(2u, first->hostNodeId);
    ASSERT_EQ(1, first->peers->get_Count());
    EXPECT_EQ("10.0.0.2", Text(first->peers->get_Item(0)->publicAddress));
    // The second match in the reply has only a network id and a name. Its lists are used without a
    // null check, so they have to exist.
    MatchListing* second = m_Replies->listings->get_Item(1);
    EXPECT_EQ(0, second->peers->get_Count());
    EXPECT_EQ(0, second->attributes->get_Count());
}

// A created match stores its token: destroying it sends that token, a network without one sends
// 64 zero bytes. A reply without a token text still succeeds, with an all-zero token.
TEST_F(MatchmakingLoopbackConcurrent, CreatedMatchesKeepTheirTokenForLaterOperations)
{
    const std::string token = TokenText(5);
    m_CreateReply = "{\"success\":true,\"address\":\"127.0.0.1\",\"port\":7777,\"networkId\":12345,"
                    "\"accessTokenString\":\"" +
        token + "\",\"nodeId\":3,\"usingRelay\":true}";
    // The request goes out before the network has a token, so it sends 0; the token to be stored
    // comes with the reply.
    Run(m_Client->CreateMatch(Str("room"), 4, true, Str("secret"), Str("1.1.1.1"), Str("2.2.2.2"), 7, 1, Match()));
    EXPECT_NE(std::string::npos,
        LastBody().find(
            "&accessTokenString=0&domain=1&name=room&size=4&advertise=True&"
            "password=secret&publicAddress=1.1.1.1&privateAddress=2.2.2.2&"
            "eloScore=7"))
        << LastBody();
    ASSERT_EQ(1, m_Replies->calls);
    EXPECT_TRUE(m_Replies->success);
    EXPECT_EQ(12345u, m_Replies->match->networkId);
    EXPECT_EQ(3u, m_Replies->match->nodeId);
    EXPECT_EQ(7777, m_Replies->match->port);
    EXPECT_TRUE(m_Replies->match->usingRelay);
    EXPECT_EQ(token, Text(m_Replies->match->accessToken->GetByteString()));

    // The caller gives only the network id 12345; the client has to find the token it kept from
    // the create reply.
    Run(m_Client->DestroyMatch(12345, 1, Basic()));
    EXPECT_NE(std::string::npos, LastBody().find("&accessTokenString=" + token + "&domain=1&networkID=12345"));
    EXPECT_TRUE(m_Replies->success);
    EXPECT_EQ("done", Text(m_Replies->info));
    // No match 999 was created, so there is no stored token to send.
    Run(m_Client->SetMatchAttributes(999, true, 0, Basic()));
    const std::string zeros = Text(ostrel::New<MatchAccessToken>()->GetByteString());
    // 64 bytes make 21 groups of three and one byte over, so 22 groups of four characters: 88.
    EXPECT_EQ(88u, zeros.size());
    EXPECT_NE(std::string::npos,
        LastBody().find("&accessTokenString=" + zeros + "&domain=0&networkID=999&isListed=True"));

    m_CreateReply = "{\"success\":true,\"networkId\":777,\"accessTokenString\":\"not base64!\",\"usingRelay\":12345}";
    // The server refuses this join, which leaves success false; the check after the create can
    // then pass only through the create's own answer.
    Run(m_Client->JoinMatch(777, Str(""), Str(""), Str(""), 0, 0, Match()));
    Run(m_Client->CreateMatch(Str("x"), 2, false, Str(""), Str(""), Str(""), 0, 0, Match()));
    EXPECT_TRUE(m_Replies->success);
    // A number for a flag is read as true.
    uint8_t relayed = 0;
    // Copies the raw byte, because a bool holding another value than 0 or 1 could still test as
    // true. Keeping the low byte of 12345 would give 57 here instead of 1.
    std::memcpy(&relayed, &m_Replies->match->usingRelay, 1);
    EXPECT_EQ(1, relayed);
    EXPECT_EQ(zeros, Text(MatchAccessTokens::GetAccessTokenForNetwork(777)->GetByteString()));
}

// HTTP errors and unreadable replies reach the callback as failures with the reason in the text;
// a missing callback or the unsupported platform sends nothing.
TEST_F(MatchmakingLoopbackConcurrent, FailuresReachTheCallbackAndMisuseSendsNothing)
{
    Run(m_Client->JoinMatch(5, Str("pw"), Str(""), Str(""), 0, 0, Match()));
    EXPECT_EQ(1, m_Replies->calls);
    EXPECT_FALSE(m_Replies->success);
    const std::string joined = Text(m_Replies->info);
    EXPECT_NE(std::string::npos, joined.find("overloaded")) << joined;
    EXPECT_NE(std::string::npos, joined.find("HTTP/1.1 500")) << joined;
    // A failed request still hands the callback a match record, an empty one with network id 0.
    EXPECT_EQ(0u, m_Replies->match->networkId);

    // This failure comes from reading the body as JSON; the request itself was sent with both ids,
    // as the last check on the body shows.
    Run(m_Client->DropConnection(5, 2, 0, Basic()));
    EXPECT_FALSE(m_Replies->success);
    EXPECT_NE(std::string::npos, Text(m_Replies->info).find("could not be read")) << Text(m_Replies->info);
    EXPECT_NE(std::string::npos, LastBody().find("&networkID=5&nodeID=2"));

    // The count before the refused calls; it has to be the same after them.
    const size_t sent = m_Server.GetRequestCount();
    LogCapture log;
    EXPECT_EQ(nullptr, m_Client->CreateMatch(Str("x"), 2, false, Str(""), Str(""), Str(""), 0, 0, nullptr));
    // Set only after the first refused call, so that one is due to the missing callback alone. The
    // next two have a callback and are refused for the platform.
    LudexEngine::Networking::NetworkEnvironment::s_PlatformSource = &Platform17;
    EXPECT_EQ(nullptr, m_Client->CreateMatch(Str("x"), 2, false, Str(""), Str(""), Str(""), 0, 0, Match()));
    EXPECT_EQ(nullptr, m_Client->ListMatches(0, 1, Str(""), false, 0, 0, List()));
    EXPECT_EQ(nullptr, s_Started);
    // One message for each refused call: the create without a callback, then the create and the
    // list on the unsupported platform.
    EXPECT_EQ(3u, log.Count());
    EXPECT_EQ(sent, m_Server.GetRequestCount());
}

// The operation's path is resolved against the base address, so a path the base carries is replaced;
// a record form without a callback stops at its one line before it reads the request, and one with
// a callback but no request raises NullReferenceException.
TEST_F(MatchmakingLoopbackConcurrent, PathsResolveAgainstTheBaseAndMissingRecordsAreRefused)
{
    // With the base path /service/v1 the request goes to /match/destroy, not to
    // /service/v1/match/destroy.
    m_Client->set_baseUri(Str(m_Server.Url("/service/v1").c_str()));
    Run(m_Client->DestroyMatch(3, 0, Basic()));
    ASSERT_GE(m_Server.GetRequestCount(), 1u);
    EXPECT_EQ("/match/destroy", m_Server.GetRequests().back().path);
    EXPECT_TRUE(m_Replies->success);

    const size_t sent = m_Server.GetRequestCount();
    LogCapture log;
    // The cast gives the null a record type, which selects the form that takes a request record.
    EXPECT_EQ(nullptr, m_Client->CreateMatch(static_cast<CreateMatchRequest*>(nullptr), nullptr));
    EXPECT_EQ(nullptr, m_Client->ListMatches(static_cast<ListMatchesRequest*>(nullptr), nullptr));
    EXPECT_EQ(2u, log.Count());
    // Here the callback is present, so the call gets as far as reading the missing request. The
    // managed exception reaches C++ as ManagedException.
    EXPECT_THROW(m_Client->DestroyMatch(static_cast<DestroyMatchRequest*>(nullptr), Basic()), ostrel::ManagedException);
    EXPECT_EQ(nullptr, s_Started);
    EXPECT_EQ(sent, m_Server.GetRequestCount());
}

// On an active game object the client runs its request as one of the behaviour's coroutines: the
// engine resumes it when the web request is done and the callback gets the reply.
TEST_F(MatchmakingLoopbackConcurrent, AClientOnAGameObjectAnswersThroughItsCoroutine)
{
    // Undoes the redirection from SetUp, so the client starts a real engine coroutine. This has to
    // come before the operation is called.
    MatchmakingClient::s_CoroutineStarter = nullptr;
    GameObject& holder = CreateGameObject("matchmaker", "Transform", nullptr);
    MonoScript* script = CreateMonoScriptForClass(
        Scripting::FindClass("LudexEngine.Networking.dll", "LudexEngine.Networking.Match", "MatchmakingClient"));
    ASSERT_NE(nullptr, script);
    auto* behaviour = static_cast<MonoBehaviour*>(AddComponent(holder, TypeOf<MonoBehaviour>()));
    ASSERT_NE(nullptr, behaviour);
    // The managed client is taken from the behaviour only after the script is set, since the
    // script decides its class. The cast below relies on that class being MatchmakingClient.
    behaviour->SetScript(script);
    auto* client = reinterpret_cast<MatchmakingClient*>(behaviour->GetInstance());
    ASSERT_NE(nullptr, client);
    // This is a different client from m_Client, so it needs the server's address too.
    client->set_baseUri(Str(m_Server.Url("/").c_str()));
    // The reply waits until the routine has yielded its request: one done before it would be resumed by the
    // player loop's delayed calls, which this test does not run.
    m_Hold->store(true);
    // A real coroutine comes back here, where RecordRoutine would have given null.
    EXPECT_NE(nullptr, client->DestroyMatch(4, 0, Basic()));
    // The call has returned, so the routine has already yielded its request and the reply may now
    // finish.
    m_Hold->store(false);
    BackgroundJobQueue* queue = GetBackgroundJobQueue();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for the callback and not for an operation, because the engine holds the routine and
    // the test cannot step it.
    while (m_Replies->calls == 0 && std::chrono::steady_clock::now() < limit)
    {
        queue->ExecuteMainThreadJobs();
        queue->WaitForMainThreadJobs(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(1, m_Replies->calls);
    EXPECT_TRUE(m_Replies->success);
    EXPECT_EQ("done", Text(m_Replies->info));
    EXPECT_EQ(1u, m_Server.GetRequestCount());
    // Destroys the object with its behaviour first, then the script that the behaviour uses.
    DestroyObjectHighLevel(&holder);
    Object::DestroyObject(script);
}

// Failure texts accumulate; a result made from a failed response is empty with an all-zero token; a
// listing shares its description's attribute map but not its peer list; text forms keep secrets out.
TEST_F(MatchmakingLoopbackConcurrent, RecordsCopyShareAndHideAsTheyShould)
{
    ostrel::Ref<CreateMatchResponse> failed = ostrel::New<CreateMatchResponse>();
    failed->accessTokenString = Str(TokenText(1).c_str());
    failed->SetFailure(Str("A"));
    // The second text is added to the first, so "A" and "B" read "AB".
    failed->SetFailure(Str("B"));
    EXPECT_FALSE(failed->success);
    EXPECT_EQ("AB", Text(failed->info));
    EXPECT_EQ(std::string::npos, Text(failed->ToString()).find(TokenText(1)));
    // Each response's line names its own type.
    EXPECT_EQ(0u, Text(failed->ToString()).rfind("CreateMatchResponse success:False", 0));
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // text begins with the type's name.
    EXPECT_EQ(0u, Text(ostrel::New<JoinMatchResponse>()->ToString()).rfind("JoinMatchResponse success:False", 0));
    // Without a token text the match record must still get a token, the all-zero one.
    failed->accessTokenString = nullptr;
    ostrel::Ref<MatchInfo> info = ostrel::New<MatchInfo>(failed.Get());
    EXPECT_EQ(0u, info->networkId);
    EXPECT_EQ(0, info->port);
    // 64 zero bytes are 512 bits. They fill 85 characters of six bits and leave two bits for one
    // more, so 86 times 'A' and two padding signs.
    EXPECT_EQ(std::string(86, 'A') + "==", Text(info->accessToken->GetByteString()));

    ostrel::Ref<MatchDescription> description = ostrel::New<MatchDescription>();
    description->peers->Add(ostrel::New<MatchPeerInfo>());
    ostrel::Ref<MatchListing> listing = ostrel::New<MatchListing>(description.Get());
    listing->attributes->Add(Str("mode"), 2);
    // The description keeps its single peer, so the listing has a list of its own, while the
    // attribute added above shows up in the description's map.
    listing->peers->Add(ostrel::New<MatchListingPeer>(ostrel::New<MatchPeerInfo>()));
    EXPECT_EQ(1, description->attributes->get_Count());
    EXPECT_EQ(1, description->peers->get_Count());

    ostrel::Ref<CreateMatchRequest> request = ostrel::New<CreateMatchRequest>();
    request->password = Str("hunter2");
    const std::string shown = Text(request->ToString());
    EXPECT_EQ(std::string::npos, shown.find("hunter2"));
    // The text says only that a password is set, which still helps in a log.
    EXPECT_NE(std::string::npos, shown.find("password:set"));

    // Four characters carry three bytes. A token this short is not valid, while a text with
    // padding in the middle is unreadable and still yields a valid token.
    EXPECT_EQ(3, ostrel::New<MatchAccessToken>(Str("AAEC"))->m_Bytes->Length());
    EXPECT_FALSE(ostrel::New<MatchAccessToken>(Str("AAEC"))->IsValid());
    EXPECT_TRUE(ostrel::New<MatchAccessToken>(Str("A=BC"))->IsValid());
}

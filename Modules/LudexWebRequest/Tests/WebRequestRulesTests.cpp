// The rules of web requests that need no network: header validation and store, response records and
// redirect accounting, status and error texts, the handlers, local-file URLs and the platform error map.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Modules/LudexWebRequest/Fuzz/WebRequestRulesFuzzDriver.h"
#include "Modules/LudexWebRequest/WebRequestHandlers.h"
#include "Modules/LudexWebRequest/WebRequestHeaders.h"
#include "Modules/LudexWebRequest/WebRequestTransports.h"
#include "Runtime/Utilities/Word.h"
#include "Testing/LoopbackHttpServer.h"

// Checks the parts of a web request that can be judged without a server, mostly by running tables
// of inputs against expected results. Headers enter a HeaderHelper through SetValidated or Set,
// and from there ApplyDefaultHeaders, redirect detection and the download handler read them. A
// StatusHelper tells whether a response ends the exchange, while a RedirectHelper keeps the
// running count against its limit. Upload and download handlers come from Create and are given
// back with Release. The certificate test needs a Perform call before it can validate, and the
// last test feeds mutated scripts to the fuzz driver.
TEST(WebRequestRules, HeaderValidationNamesTheFault)
{
    struct Case
    {
        const char* name;
        const char* value;
        int32_t expected;
    };
    // The table pins where parentheses may stand: User-Agent accepts a comment, From and
    // accept-language do not, and inside quotes a parenthesis is ordinary text even beside an
    // escaped quote. A line break passes as a fold, CR LF followed by a space, but not as a lone
    // feed or return.
    const std::vector<Case> cases = {
        {"X-Custom", "plain value", 0},
        {"content-length", "12", 0},
        {"User-Agent", "Game/1.0 (phone; test)", 0},
        {"From", "someone (comment)", kWebErrorHeaderValueInvalid},
        {"accept-language", "en (x)", kWebErrorHeaderValueInvalid},
        {"X-Quoted", "\"a (not a comment) \\\" b\"", 0},
        {"X-Folded", "first\r\n second", 0},
        {"X-Bare-Feed", "first\nsecond", kWebErrorHeaderValueInvalid},
        {"X-Lone-Return", "first\rsecond", kWebErrorHeaderValueInvalid},
        {"X-Unbalanced", "\"open", kWebErrorHeaderValueInvalid},
        {"X-Unbalanced", "(open", kWebErrorHeaderValueInvalid},
        {"X-Unbalanced", "close)", kWebErrorHeaderValueInvalid},
        {"X-Backslash", "a\\b", kWebErrorHeaderValueInvalid},
        {"X-Tab", "a\tb", kWebErrorHeaderValueInvalid},
        {"X-High", "caf\xc3\xa9", kWebErrorHeaderValueInvalid},
        {"X-Empty", "", 0},
        {"", "x", kWebErrorHeaderNameInvalid},
        {"With Space", "x", kWebErrorHeaderNameInvalid},
        {"With:Colon", "x", kWebErrorHeaderNameInvalid},
        {"Caf\xc3\xa9", "x", kWebErrorHeaderNameInvalid},
        {"X-Ludex-Version", "1", kWebErrorHeaderNameReserved},
        {"Host", "example", kWebErrorHeaderNameReserved},
        {"Content-Length", "12", kWebErrorHeaderNameReserved},
        {"Sec-Fetch-Mode", "cors", kWebErrorHeaderNameReserved},
        {"PROXY-Authorization", "x", kWebErrorHeaderNameReserved},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + ": " + c.value);
        HeaderHelper headers;
        EXPECT_EQ(c.expected, headers.SetValidated(c.name, c.value));
        // A refused header must leave the store untouched, so the count stays 0 for each error
        // code.
        EXPECT_EQ(c.expected == 0 ? 1u : 0u, headers.GetCount());
    }
}

TEST(WebRequestRules, HeaderStoreReplacesOrJoinsIgnoringCase)
{
    HeaderHelper headers;
    headers.SetValidated("X-Token", "one");
    // The name differs in case alone, so this replaces "one" instead of adding a second entry.
    headers.SetValidated("x-token", "two");
    ASSERT_EQ(1u, headers.GetCount());
    EXPECT_EQ("two", *headers.Find("X-TOKEN"));
    // With false as the last argument Set joins instead of replacing: "a" and then "b" under one
    // name read back as "a,b".
    headers.Set("Set-Cookie", "a", false);
    headers.Set("set-cookie", "b", false);
    EXPECT_EQ("a,b", *headers.Find("Set-Cookie"));
    EXPECT_EQ(nullptr, headers.Find("Missing"));

    UploadHandlerRaw* upload = UploadHandlerRaw::Create("x", 1);
    HeaderHelper defaults;
    ApplyDefaultHeaders(defaults, upload);
    EXPECT_EQ("application/octet-stream", *defaults.Find("Content-Type"));
    EXPECT_EQ(kWebRequestEngineVersion, *defaults.Find("X-Ludex-Version"));
    upload->SetContentType("text/plain");
    HeaderHelper typed;
    ApplyDefaultHeaders(typed, upload);
    EXPECT_EQ("text/plain", *typed.Find("Content-Type"));
    // An empty value still counts as present. ApplyDefaultHeaders must find the name and keep "",
    // not fill in the upload handler's text/plain.
    HeaderHelper kept;
    kept.SetValidated("Content-Type", "");
    ApplyDefaultHeaders(kept, upload);
    EXPECT_EQ("", *kept.Find("Content-Type"));
    upload->Release();
}

TEST(WebRequestRules, ResponseRecordsAndRedirectAccounting)
{
    StatusHelper record;
    // A record is not final while another response is to follow, as after 100 or a redirect. 304
    // and 306 lie in the 3xx range and still end the exchange, so a plain range check would break
    // the next loop.
    for (int64_t status : {300, 301, 302, 303, 305, 307, 308, 100, 101})
    {
        record.SetStatusCode(status);
        EXPECT_FALSE(record.IsFinal()) << status;
    }
    for (int64_t status : {200, 204, 304, 306, 404})
    {
        record.SetStatusCode(status);
        EXPECT_TRUE(record.IsFinal()) << status;
    }
    record.SetStatusCode(304);
    EXPECT_FALSE(record.IsRedirect());
    record.SetStatusCode(300);
    EXPECT_TRUE(record.IsRedirect());
    // The status alone is not enough to follow a redirect. The same 300 record turns into a
    // redirect response once a Location header is stored, here under a lower-case name.
    EXPECT_FALSE(IsRedirectResponse(record));
    record.GetHeaders().Set("location", "/x", true);
    EXPECT_TRUE(IsRedirectResponse(record));
    record.SetStatusCode(404);
    EXPECT_TRUE(record.IsError());

    RedirectHelper redirects;
    // The limit starts at 32, so 32 redirects pass. The 304 that follows is no redirect and
    // returns 0 even with the count full, while the 301 would be the 33rd and fails.
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(0, redirects.CountRedirect(302));
    EXPECT_EQ(0, redirects.CountRedirect(304));
    EXPECT_EQ(kWebErrorRedirectLimitExceeded, redirects.CountRedirect(301));
    EXPECT_EQ(kWebErrorRedirectLimitInvalid, redirects.SetLimit(129));
    // 129 is out of range, and 10 is refused at a point where 32 redirects have already been
    // counted.
    EXPECT_EQ(kWebErrorRedirectLimitInvalid, redirects.SetLimit(10));
    // A negative limit is stored as -1 and lifts the cap: the 307 below passes although the 301
    // before it had failed.
    EXPECT_EQ(0, redirects.SetLimit(-5));
    EXPECT_EQ(-1, redirects.GetLimit());
    EXPECT_EQ(0, redirects.CountRedirect(307));
}

TEST(WebRequestRules, RedirectLocationsResolveAgainstTheCurrentUrl)
{
    struct Case
    {
        const char* location;
        const char* expected;
    };
    // The base has a directory, a last segment and a query, so each relative form shows which part
    // it replaces: "next" replaces "page", "?page=2" keeps "page" but replaces the query, and an
    // empty location just drops the query.
    const char* base = "http://127.0.0.1:8080/a/b/page?q=1";
    for (const Case& c :
        {Case{"https://other.invalid/x", "https://other.invalid/x"}, Case{"//host.invalid/y", "http://host.invalid/y"},
            Case{"/root", "http://127.0.0.1:8080/root"}, Case{"next", "http://127.0.0.1:8080/a/b/next"},
            Case{"?page=2", "http://127.0.0.1:8080/a/b/page?page=2"}, Case{"", "http://127.0.0.1:8080/a/b/page"}})
    {
        EXPECT_EQ(c.expected, ResolveRedirectLocation(core::string(base), core::string(c.location))) << c.location;
    }
    // A base without any path still needs a slash between host and location.
    EXPECT_EQ("http://h.invalid/rel", ResolveRedirectLocation(core::string("http://h.invalid"), core::string("rel")));
}

TEST(WebRequestRules, StatusAndErrorTexts)
{
    EXPECT_STREQ("I'm a teapot", HttpStatusText(418));
    EXPECT_STREQ("Not Found", HttpStatusText(404));
    for (int64_t code : {103, 306, 419, 420, 425, 427, 430, 509})
        EXPECT_STREQ("Unknown HTTP status", HttpStatusText(code)) << code;
    EXPECT_STREQ("Unknown Error", GetWebErrorString(2));
    EXPECT_STREQ("Request aborted", GetWebErrorString(17));
    EXPECT_STREQ("No Internet Connection", GetWebErrorString(38));
    // Codes without a text give a null pointer, not an empty string, so a caller has to test the
    // result before using it. 1 and 39 sit just outside the codes 2 and 38 checked above.
    for (int64_t code : {0, 1, 39, -3})
        EXPECT_EQ(nullptr, GetWebErrorString(code)) << code;
    struct Case
    {
        int32_t platform;
        int32_t web;
    };
    // Several platform codes may share one web error: -1004 and -1005 both give 8, and -1001 and
    // -72007 both give 14. -1 gives 2, whose text above is "Unknown Error".
    for (const Case& c :
        {Case{-999, 17}, Case{-1001, 14}, Case{-1003, 7}, Case{-1004, 8}, Case{-1005, 8}, Case{-1009, 38},
            Case{-1203, 23}, Case{-1200, 16}, Case{-1016, 26}, Case{-72007, 14}, Case{306, 6}, Case{-1, 2}})
        EXPECT_EQ(c.web, MapPlatformError(c.platform)) << c.platform;
}

TEST(WebRequestRules, LocalFileUrls)
{
    struct Case
    {
        const char* url;
        bool local;
        const char* path;
    };
    for (const Case& c :
        {Case{"file:///var/x.txt", true, "/var/x.txt"}, Case{"file://localhost/var/x.txt", true, "/var/x.txt"},
            Case{"FILE://LocalHost/var/x.txt", true, "/var/x.txt"},
            Case{"file://127.0.0.1/var/x.txt", true, "/var/x.txt"}, Case{"file:////var/x.txt", false, "//var/x.txt"},
            Case{"file://server/x", false, "server/x"}, Case{"http://localhost/x", false, "http://localhost/x"}})
    {
        EXPECT_EQ(c.local, IsLocalFileUrl(c.url)) << c.url;
        EXPECT_EQ(c.path, LocalPathFromUrl(c.url)) << c.url;
    }
}

namespace
{
    // Accepts whatever it is shown, so a 0 from the transport means that the transport itself
    // refused the chain.
    struct CountingCertificateHandler final : CertificateHandler
    {
        int32_t ValidateCertificate(const WebCertificateChain&) override
        {
            ++calls;
            return 1;
        }
        int calls = 0;
    };

    // The DER of a test certificate's PEM file.
    std::vector<uint8_t> WebRulesTestCertificateDer(const char* file)
    {
        std::ifstream in(LoopbackHttpServer::TestCertificatePath(file));
        const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t begin = pem.find('\n') + 1;
        const size_t end = pem.find("-----END");
        // Base64 text is longer than the bytes it encodes, so the PEM's size is room enough; the
        // decoder's result then trims the buffer to the real length.
        std::vector<uint8_t> der(pem.size());
        der.resize(Base64Decode(pem.data() + begin, end - begin, der.data(), der.size()));
        return der;
    }
}

TEST(WebRequestRules, ACertificateHandlerJudgesOnlyChainsTheTlsReaderReads)
{
    const std::vector<uint8_t> leaf = WebRulesTestCertificateDer("leaf.pem");
    const std::vector<uint8_t> ca = WebRulesTestCertificateDer("ca.pem");
    // Makes sure the fixture was really read, since the cut and damaged copies below are made from
    // it.
    ASSERT_GT(leaf.size(), 100u);
    std::vector<uint8_t> cut(leaf.begin(), leaf.begin() + leaf.size() / 2);
    std::vector<uint8_t> damaged = leaf;
    // A DER certificate opens with the SEQUENCE tag 0x30. Writing 0x31 spoils the outermost
    // element and leaves the length unchanged.
    damaged[0] = 0x31;
    struct Case
    {
        const char* name;
        std::vector<const std::vector<uint8_t>*> chain;
        int32_t accepted;
    };
    const Case cases[] = {
        {"leaf and CA", {&leaf, &ca}, 1},
        {"cut leaf", {&cut, &ca}, 0},
        {"damaged CA", {&leaf, &damaged}, 0},
        {"no certificate", {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CountingCertificateHandler handler;
        // An aborted transport takes the hop's handlers and sends nothing.
        TransportiPhone transport;
        transport.Abort();
        HeaderHelper headers;
        StatusHelper response;
        const WebRequestHop hop{core::string("https://127.0.0.1/"), 0, kWebRequestMethodGet, core::string(), false,
            &headers, nullptr, nullptr, &response, &handler, nullptr};
        // The transport gets the certificate handler from the hop, so this call must come before
        // ValidateCertificate even though it fails.
        ASSERT_EQ(kWebErrorAborted, transport.Perform(hop));
        std::vector<const uint8_t*> pointers;
        std::vector<size_t> lengths;
        for (const std::vector<uint8_t>* certificate : c.chain)
        {
            pointers.push_back(certificate->data());
            lengths.push_back(certificate->size());
        }
        EXPECT_EQ(c.accepted, transport.ValidateCertificate(pointers.data(), lengths.data(), pointers.size()));
        // The handler accepts everything, so its call count equals the result: one call for a
        // readable chain, none when the transport refuses first.
        EXPECT_EQ(c.accepted, handler.calls);
    }
}

TEST(WebRequestRules, BufferHandlerReservesAnnouncedLengthsAndStopsAtItsMaximum)
{
    DownloadHandlerBuffer* empty = DownloadHandlerBuffer::Create();
    EXPECT_EQ(0.0f, empty->GetProgress());
    // With no announced length progress stays at 0 until completion, which sets it to 1 even for
    // an empty body.
    empty->CompleteContent();
    EXPECT_EQ(1.0f, empty->GetProgress());
    EXPECT_EQ(0u, empty->GetDataSize());
    empty->Release();

    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
    // The announced length is reserved in one step, so capacity is 1000 after the first piece, and
    // progress is 250 / 1000 = 0.25.
    buffer->ReceiveContentLengthHeader(1000);
    const std::string piece(250, 'p');
    EXPECT_EQ(250u, buffer->ReceiveData(piece.data(), piece.size()));
    EXPECT_EQ(1000u, buffer->GetCapacity());
    EXPECT_FLOAT_EQ(0.25f, buffer->GetProgress());
    // With 250 bytes held and a maximum of 600, the next piece fits whole (500), the third gives
    // only 100 and the fourth 0. The short count and the stored error both report the stop.
    buffer->SetMaxSize(600);
    EXPECT_EQ(250u, buffer->ReceiveData(piece.data(), piece.size()));
    EXPECT_EQ(100u, buffer->ReceiveData(piece.data(), piece.size()));
    EXPECT_EQ(0u, buffer->ReceiveData(piece.data(), piece.size()));
    EXPECT_EQ(600u, buffer->GetDataSize());
    EXPECT_EQ(kWebErrorOutOfMemory, buffer->GetError());
    buffer->Release();

    struct Case
    {
        const char* value;
        uint64_t expected;
    };
    // The length is read as a leading number: blanks and a plus sign are skipped and reading stops
    // at the first other character. Negative or unreadable text gives 0, yet the length still
    // counts as known.
    for (const Case& c : {Case{"-5", 0}, Case{"   42abc", 42}, Case{"+7", 7}, Case{"x", 0}})
    {
        HeaderHelper headers;
        headers.Set("Content-Length", c.value, true);
        headers.Set("Content-Type", "text/html", true);
        DownloadHandlerBuffer* handler = DownloadHandlerBuffer::Create();
        handler->OnHeadersReceived(headers);
        EXPECT_EQ(c.expected, handler->GetExpectedLength()) << c.value;
        EXPECT_TRUE(handler->IsContentLengthKnown());
        EXPECT_EQ("text/html", handler->GetContentType());
        handler->Release();
    }
}

TEST(WebRequestRules, RawUploadHandlerReadsInPieces)
{
    UploadHandlerRaw* empty = UploadHandlerRaw::Create(nullptr, 0);
    EXPECT_EQ(1.0f, empty->GetProgress());
    EXPECT_EQ(0u, empty->GetRemaining());
    char sink[8];
    // A handler without a body answers 0xFFFFFFFF, widened to 64 bits, whereas a body that has
    // been read to its end answers 0 below.
    EXPECT_EQ(uint64_t(0xFFFFFFFFu), empty->Read(sink, 1, sizeof(sink)));
    EXPECT_EQ(nullptr, empty->GetData());
    empty->Release();

    const std::string body = "abcdefghijklmnopqrst";
    UploadHandlerRaw* upload = UploadHandlerRaw::Create(body.data(), body.size());
    std::vector<uint64_t> reads;
    for (int i = 0; i < 4; ++i)
        reads.push_back(upload->Read(sink, 1, 7));
    EXPECT_EQ((std::vector<uint64_t>{7, 7, 6, 0}), reads);
    EXPECT_EQ(1.0f, upload->GetProgress());
    // Reset rewinds to the start, so Peek points at the first byte again.
    upload->Reset();
    // The length goes in as the most wanted and comes back as what is left: 20 of 1024, then 5
    // after advancing by 15.
    size_t length = 1024;
    EXPECT_EQ(upload->GetData(), upload->Peek(length));
    EXPECT_EQ(20u, length);
    upload->Advance(15);
    length = 1024;
    upload->Peek(length);
    EXPECT_EQ(5u, length);
    upload->Release();
}

// Damaged scripts of header, status, redirect and location operations keep every rule.
TEST(WebRequestRules, MutatedRuleScriptsKeepTheRules)
{
    // A fixed seed gives the same mutations on each run, so a failure can be repeated.
    std::mt19937 random(3121);
    for (const std::vector<uint8_t>& seed : web_request_rules_fuzz::Seeds())
    {
        // Run answers null when the rules hold. The unmutated script goes first, so a failure here
        // is not down to a mutation.
        EXPECT_EQ(nullptr, web_request_rules_fuzz::Run(seed.data(), seed.size()));
        for (int round = 0; round < 400; ++round)
        {
            // Each round starts again from the seed, so mutations do not pile up.
            std::vector<uint8_t> bytes = seed;
            fuzz_support::Mutate(bytes, random);
            const char* failure = web_request_rules_fuzz::Run(bytes.data(), bytes.size());
            EXPECT_EQ(nullptr, failure) << failure;
        }
    }
}

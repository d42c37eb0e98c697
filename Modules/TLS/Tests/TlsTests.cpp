// The TLS module over mbedTLS: error states, PEM and DER keys and certificate lists, verification
// against explicit CAs and the platform store, and client and server contexts handshaking in memory.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "Modules/TLS/Fuzz/CertificateParseFuzzDriver.h"
#include "Modules/TLS/Public/TLSModule.h"
#include "Modules/TLS/TLSContext.h"
#include "Modules/TLS/TLSCore.h"
#include "Modules/TLS/TLSModule.h"
#include "Modules/TLS/TLSVerify.h"
#include "Platform/Security/SecTrust.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LoopbackHttpServer.h"

namespace
{
    std::string TlsTestPem(const char* file)
    {
        return LoopbackHttpServer::ReadTestCertificate(file);
    }

    // A certificate list read from the test certificates' PEM files, freed with the holder.
    struct TlsTestList
    {
        // Both forms end in the vector constructor: tests write the file names in braces, while
        // TlsTestConnection picks its files at run time and passes a vector.
        explicit TlsTestList(std::initializer_list<const char*> files)
            : TlsTestList(std::vector<std::string>(files.begin(), files.end()))
        {
        }
        // Files are appended in the order given, so a chain must name its leaf first. The error
        // state keeps the first error, which lets the one check after the loop cover the creation
        // and the appends; it is an EXPECT because gtest's ASSERT macros can't be used in a
        // constructor.
        explicit TlsTestList(const std::vector<std::string>& files)
        {
            TlsErrorState err = TlsErrorStateCreate();
            list = TlsCertListCreate(&err);
            for (const std::string& file : files)
            {
                const std::string pem = TlsTestPem(file.c_str());
                TlsCertListAppendPem(list, pem.data(), pem.size(), &err);
            }
            EXPECT_EQ(err.code, kTlsErrorNone);
        }
        ~TlsTestList() { TlsCertListFree(list); }
        // A copy would hold the same pointer, and the two destructors would free the list twice.
        TlsTestList(const TlsTestList&) = delete;
        TlsTestList& operator=(const TlsTestList&) = delete;
        TlsRef Ref() const { return TlsRefOf(list); }
        TlsCertList* list = nullptr;
    };

    // The caller owns the returned key and frees it with TlsKeyFree. A parse error is reported
    // here together with the file name, but the test carries on with whatever the parser returned.
    TlsKey* TlsTestKey(const char* file)
    {
        TlsErrorState err = TlsErrorStateCreate();
        const std::string pem = TlsTestPem(file);
        TlsKey* key = TlsKeyParsePem(pem.data(), pem.size(), nullptr, 0, &err);
        EXPECT_EQ(err.code, kTlsErrorNone) << file;
        return key;
    }

    // One direction of an in-memory connection; an empty pipe reads as would-block.
    struct TlsTestPipe
    {
        std::deque<uint8_t> bytes;
    };

    // One side's view of the connection, passed to the callbacks as user data. The two ends name
    // the same pipes crosswise: what one calls out, the other calls in.
    struct TlsTestEnd
    {
        TlsTestPipe* in = nullptr;
        TlsTestPipe* out = nullptr;
    };

    // Hands over what the pipe holds, up to length, and may return less than was asked. An empty
    // pipe is reported through the error state, because a bare zero would not tell the caller to
    // try again later.
    size_t TlsTestRead(void* userData, uint8_t* buffer, size_t length, TlsErrorState* err)
    {
        auto* end = static_cast<TlsTestEnd*>(userData);
        if (end->in->bytes.empty())
        {
            TlsErrorStateRaise(err, kTlsErrorWouldBlock);
            return 0;
        }
        size_t n = 0;
        for (; n < length && !end->in->bytes.empty(); ++n)
        {
            buffer[n] = end->in->bytes.front();
            end->in->bytes.pop_front();
        }
        return n;
    }

    // Takes the full length every time, since the pipe grows as needed. Would-block therefore
    // comes from the reading side alone.
    size_t TlsTestWrite(void* userData, const uint8_t* bytes, size_t length, TlsErrorState*)
    {
        auto* end = static_cast<TlsTestEnd*>(userData);
        end->out->bytes.insert(end->out->bytes.end(), bytes, bytes + length);
        return length;
    }

    // A client and a server over two pipes; the server presents a leaf of the test certificates.
    struct TlsTestConnection
    {
        // The leaf name is a file prefix: "expired" loads expired.pem with ca.pem behind it and
        // expired-key.pem as the key. "self-signed" goes without ca.pem because no CA issued it.
        explicit TlsTestConnection(const char* leaf, const char* expectedName = "localhost",
            TlsProtocolRange range = TlsProtocolRange{0, 2})
            : chain(std::string(leaf) == "self-signed"
                      ? std::vector<std::string>{"self-signed.pem"}
                      : std::vector<std::string>{std::string(leaf) + ".pem", "ca.pem"})
        {
            // The contexts get the addresses of these two members, so the ends have to be wired up
            // first and the object must stay where it is. That is also why copying is deleted.
            clientEnd = TlsTestEnd{&toClient, &toServer};
            serverEnd = TlsTestEnd{&toServer, &toClient};
            key = TlsTestKey((std::string(leaf) + "-key.pem").c_str());
            TlsErrorState err = TlsErrorStateCreate();
            server = TlsContextCreateServer(range, TlsCallbacks{&TlsTestRead, &TlsTestWrite, &serverEnd}, chain.Ref(),
                TlsRefOf(key), &err);
            client = TlsContextCreateClient(range, TlsCallbacks{&TlsTestRead, &TlsTestWrite, &clientEnd}, expectedName,
                std::strlen(expectedName), &err);
            EXPECT_EQ(err.code, kTlsErrorNone);
        }
        // The contexts were created with references to the key and the chain, so they go first.
        // The chain is a member and is freed after this body has run.
        ~TlsTestConnection()
        {
            TlsContextFree(client);
            TlsContextFree(server);
            TlsKeyFree(key);
        }
        TlsTestConnection(const TlsTestConnection&) = delete;
        TlsTestConnection& operator=(const TlsTestConnection&) = delete;

        // Steps both ends until neither moves on; the errors are the last step's of each end.
        void Handshake()
        {
            // The limit turns a handshake that never settles into a failed expectation instead of
            // a hang.
            for (int round = 0; round < 50; ++round)
            {
                // Error states keep their first error, so without fresh ones a would-block from
                // the previous round would still be there after this step succeeded.
                clientErr = TlsErrorStateCreate();
                serverErr = TlsErrorStateCreate();
                // The client steps first because it speaks first in TLS; the server then finds the
                // client's bytes in its pipe within the same round.
                clientResult = TlsContextProcessHandshake(client, &clientErr);
                serverResult = TlsContextProcessHandshake(server, &serverErr);
                const bool clientWaits = clientErr.code == kTlsErrorWouldBlock;
                const bool serverWaits = serverErr.code == kTlsErrorWouldBlock;
                if (!clientWaits && !serverWaits)
                    return;
                // One end may finish while the other still waits, and then the loop goes on. A
                // real error on one end stops it even if the peer waits: with kTlsErrorInternal on
                // the client and would-block on the server, both codes are left for the test to
                // read.
                if ((!clientWaits && clientErr.code != kTlsErrorNone) ||
                    (!serverWaits && serverErr.code != kTlsErrorNone))
                    return;
            }
        }

        TlsTestPipe toClient;
        TlsTestPipe toServer;
        TlsTestEnd clientEnd;
        TlsTestEnd serverEnd;
        TlsTestList chain;
        TlsKey* key = nullptr;
        TlsContext* server = nullptr;
        TlsContext* client = nullptr;
        TlsErrorState clientErr{};
        TlsErrorState serverErr{};
        uint32_t clientResult = 0;
        uint32_t serverResult = 0;
    };

    // The test CA stands in the platform store for one test.
    struct TlsTestPlatformAnchors
    {
        TlsTestPlatformAnchors()
        {
            const std::string ca = TlsTestPem("ca.pem");
            SecTrustSetSystemAnchors(ca.data(), ca.size());
        }
        // Puts the store back even when an ASSERT leaves the test early; otherwise the test CA
        // would stay in it for the tests that run afterwards.
        ~TlsTestPlatformAnchors() { SecTrustSetSystemAnchors(nullptr, 0); }
        TlsTestPlatformAnchors(const TlsTestPlatformAnchors&) = delete;
        TlsTestPlatformAnchors& operator=(const TlsTestPlatformAnchors&) = delete;
    };
}

TEST(TlsModule, InterfaceTableAndCertificateReaderReachTheRuntimeAndOtherModules)
{
    const TlsInterface& table = GetTlsFunctionTable();
    EXPECT_EQ(table.invalidHandle, 1u);
    EXPECT_EQ(table.defaultProtocols.minimum, 0u);
    EXPECT_EQ(table.defaultProtocols.maximum, 2u);
    // The offsets pin the binary layout: a 16-byte head, then a row of function pointers. With
    // 8-byte pointers VerifyDefaultCA, at slot 14, sits at 16 + 14 * 8 = 128 and
    // RandomGenerateBytes, at slot 30, at 256. Inserting or reordering an entry in front of them
    // breaks these lines.
    EXPECT_EQ(offsetof(TlsInterface, ErrorStateCreate), 16u);
    EXPECT_EQ(offsetof(TlsInterface, RandomGenerateBytes), 16u + 30 * sizeof(void*));
    EXPECT_EQ(offsetof(TlsInterface, VerifyDefaultCA), 16u + 14 * sizeof(void*));
    EXPECT_EQ(table.TlsContextFree, &TlsContextFree);
    // Compares addresses, so the scripting side has to hand out this very table and not a copy
    // with equal contents.
    EXPECT_EQ(ScriptingApi::GetTlsInterface(), &table);
    // The module's initialisation installs the reader other modules check certificates with.
    EXPECT_TRUE(GetTLSModule().IsRegistered());
    // The length is given by hand because the last byte is zero, where a string function would
    // stop at 4.
    EXPECT_FALSE(GetTLSModule().ParsesAsCertificateDer(reinterpret_cast<const uint8_t*>("\x30\x03\x02\x01\x00"), 5));
}

TEST(TlsModule, ErrorStatesKeepTheFirstErrorAndBrokenStatesChangeNothing)
{
    TlsErrorState err = TlsErrorStateCreate();
    EXPECT_EQ(err.code, 0u);
    TlsErrorStateRaise(&err, kTlsErrorInvalidFormat);
    // The second raise must leave the first code in place. Code that raises a general error after
    // a specific one, as TlsVerifyDefaultCA does, relies on this.
    TlsErrorStateRaise(&err, kTlsErrorInternal);
    EXPECT_EQ(err.code, kTlsErrorInvalidFormat);
    // Has no expectation of its own: the call passes by returning from a null state.
    TlsErrorStateRaise(nullptr, kTlsErrorInternal);

    TlsErrorState broken = TlsErrorStateCreate();
    // One flipped bit in the marker is enough to make the state unusable, although its code still
    // reads as no error.
    broken.marker ^= 1;
    const TlsErrorState before = broken;
    const std::string pem = TlsTestPem("leaf.pem");
    EXPECT_EQ(TlsCertListCreate(&broken), nullptr);
    EXPECT_EQ(TlsKeyParsePem(pem.data(), pem.size(), nullptr, 0, &broken), nullptr);
    EXPECT_EQ(TlsKeyGetRef(nullptr, &broken), kTlsInvalidHandle);
    // The handles given here are not real lists. The call has to look at the error state before it
    // resolves them, which is the order TlsVerifyExplicitCA follows.
    EXPECT_EQ(TlsVerifyExplicitCA(1, 1, nullptr, 0, nullptr, nullptr, &broken), kTlsVerifyFailed);
    uint8_t random[4] = {};
    TlsRandomGenerateBytes(random, sizeof(random), &broken);
    // Compares the whole struct, so a call that raised its own error in the broken state would
    // show up, whichever field it wrote.
    EXPECT_EQ(std::memcmp(&broken, &before, sizeof(broken)), 0);
}

TEST(TlsModule, PemTextsAppendTheirBlocksOrReportTheirFormat)
{
    const std::string leaf = TlsTestPem("leaf.pem");
    const std::string ca = TlsTestPem("ca.pem");
    // The count is checked twice, as the return value of the append and as the length of the list
    // afterwards. In the last case a good block comes before a bad one: the call reports an error,
    // yet the first certificate stays in the list, so an append is not undone on failure.
    struct Case
    {
        const char* what;
        std::string text;
        size_t count;
        uint32_t code;
    };
    const std::vector<Case> cases = {
        {"two certificates", leaf + ca, 2, kTlsErrorNone},
        {"white space only", " \t\r\n\v\f ", 0, kTlsErrorNone},
        {"no begin marker", "certificate", 0, kTlsErrorInvalidFormat},
        {"empty base64", "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n", 0, kTlsErrorInvalidFormat},
        {"bad base64", "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n", 0, kTlsErrorInvalidFormat},
        {"not a certificate", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", 0,
            kTlsErrorInvalidFormat},
        {"good block then a bad one", leaf + "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", 1,
            kTlsErrorInvalidFormat},
    };
    for (const Case& c : cases)
    {
        TlsErrorState err = TlsErrorStateCreate();
        TlsCertList* list = TlsCertListCreate(&err);
        EXPECT_EQ(TlsCertListAppendPem(list, c.text.data(), c.text.size(), &err), c.count) << c.what;
        EXPECT_EQ(err.code, c.code) << c.what;
        EXPECT_EQ(TlsCertListCount(TlsRefOf(list)), c.count) << c.what;
        TlsCertListFree(list);
    }
    TlsErrorState err = TlsErrorStateCreate();
    EXPECT_EQ(TlsCertListAppendPem(nullptr, leaf.data(), leaf.size(), &err), 0u);
    EXPECT_EQ(err.code, kTlsErrorInvalidArgument);

    char type[33] = {};
    // Base64 turns four characters into three bytes, so a buffer as long as the PEM text has room
    // for the DER.
    std::vector<uint8_t> der(leaf.size());
    err = TlsErrorStateCreate();
    EXPECT_GT(TlsPemToDer(der.data(), der.size(), leaf.data(), leaf.size(), type, &err), 0u);
    EXPECT_STREQ(type, "CERTIFICATE");
}

TEST(TlsModule, CertificatesExportTheirDerAndListsIndexTheirNodes)
{
    TlsTestList chain{"leaf.pem", "ca.pem"};
    TlsErrorState err = TlsErrorStateCreate();
    const TlsRef leaf = TlsCertListGetCert(chain.Ref(), 0, &err);
    const TlsRef ca = TlsCertListGetCert(chain.Ref(), 1, &err);
    EXPECT_NE(leaf, kTlsInvalidHandle);
    EXPECT_NE(ca, kTlsInvalidHandle);
    // An index past the end gives the invalid handle but raises nothing, so a caller can walk a
    // list until it runs out. The invalid list handle near the end of this test does raise
    // kTlsErrorInvalidArgument.
    EXPECT_EQ(TlsCertListGetCert(chain.Ref(), 2, &err), kTlsInvalidHandle);
    EXPECT_EQ(err.code, kTlsErrorNone);

    const size_t length = TlsCertExportDer(leaf, nullptr, 0, &err);
    ASSERT_GT(length, 100u);
    std::vector<uint8_t> der(length);
    EXPECT_EQ(TlsCertExportDer(leaf, der.data(), der.size(), &err), length);
    EXPECT_EQ(err.code, kTlsErrorNone);
    // A buffer one byte short yields 0 and an overflow error, not a truncated certificate.
    EXPECT_EQ(TlsCertExportDer(leaf, der.data(), length - 1, &err), 0u);
    EXPECT_EQ(err.code, kTlsErrorBufferOverflow);

    // The exported bytes parse back into a list of one, and append to another list as they are.
    err = TlsErrorStateCreate();
    TlsCertList* parsed = TlsCertListParseDer(der.data(), der.size(), &err);
    ASSERT_NE(parsed, nullptr);
    TlsCertListAppend(parsed, ca, &err);
    EXPECT_EQ(TlsCertListCount(TlsRefOf(parsed)), 2u);
    TlsCertListFree(parsed);
    // The bytes are damaged after their last good use, and half of them are cut off as well. The
    // error then has to carry a nonzero reserved value beside the module's own code.
    der[10] ^= 0xFF;
    EXPECT_EQ(TlsCertListParseDer(der.data(), der.size() / 2, &err), nullptr);
    EXPECT_EQ(err.code, kTlsErrorInvalidFormat);
    EXPECT_NE(err.reserved, 0);

    TlsErrorState empty = TlsErrorStateCreate();
    TlsCertList* none = TlsCertListCreate(&empty);
    EXPECT_EQ(TlsCertListCount(TlsRefOf(none)), 0u);
    EXPECT_EQ(TlsCertListGetCert(TlsRefOf(none), 0, &empty), kTlsInvalidHandle);
    EXPECT_EQ(TlsCertListGetCert(kTlsInvalidHandle, 0, &empty), kTlsInvalidHandle);
    EXPECT_EQ(empty.code, kTlsErrorInvalidArgument);
    TlsCertListFree(none);
}

TEST(TlsModule, KeysParseFromPemAndDerWithTheirPassPhrases)
{
    TlsKey* key = TlsTestKey("leaf-key.pem");
    ASSERT_NE(key, nullptr);
    TlsErrorState err = TlsErrorStateCreate();
    const size_t length = TlsKeyExportDer(TlsRefOf(key), nullptr, 0, &err);
    ASSERT_GT(length, 0u);
    // mbedTLS writes a key's DER at the end of the buffer it is given. The seven spare bytes would
    // expose an export that left it there, because the parse below reads length bytes from the
    // front.
    std::vector<uint8_t> der(length + 7);
    ASSERT_EQ(TlsKeyExportDer(TlsRefOf(key), der.data(), der.size(), &err), length);
    TlsKey* again = TlsKeyParseDer(der.data(), length, nullptr, 0, &err);
    EXPECT_NE(again, nullptr);
    TlsKeyFree(again);
    EXPECT_EQ(TlsKeyExportDer(TlsRefOf(key), der.data(), 8, &err), 0u);
    EXPECT_EQ(err.code, kTlsErrorBufferOverflow);
    TlsKeyFree(key);

    err = TlsErrorStateCreate();
    der[2] ^= 0x5A;
    EXPECT_EQ(TlsKeyParseDer(der.data(), length / 2, nullptr, 0, &err), nullptr);
    EXPECT_EQ(err.code, kTlsErrorInvalidFormat);
    err = TlsErrorStateCreate();
    // An empty input counts as a bad argument, whereas the damaged one above counts as a bad
    // format.
    EXPECT_EQ(TlsKeyParseDer(der.data(), 0, nullptr, 0, &err), nullptr);
    EXPECT_EQ(err.code, kTlsErrorInvalidArgument);

    const std::string encrypted = TlsTestPem("leaf-key-encrypted.pem");
    // These are the values expected in err.reserved. They tell a wrong pass phrase from an absent
    // one, which share the code kTlsErrorInvalidPassword.
    constexpr int64_t kMismatch = -0x3B80;
    constexpr int64_t kRequired = -0x3C00;
    // passPhrase is what the caller gives, and null means none. defaultPassPhrase is the boot
    // setting, and null removes it. The setting is a fallback: in the last case it holds the right
    // phrase, yet the caller's wrong one is used and the parse fails.
    struct Case
    {
        const char* what;
        const char* passPhrase;
        const char* defaultPassPhrase;
        uint32_t code;
        int64_t mbedtlsCode;
    };
    // With no setting the built-in GUID is tried, so the key answers a mismatch, not a missing phrase.
    const Case cases[] = {
        {"no pass phrase, no setting", nullptr, nullptr, kTlsErrorInvalidPassword, kMismatch},
        {"no pass phrase, an empty setting", nullptr, "", kTlsErrorInvalidPassword, kRequired},
        {"no pass phrase, another default", nullptr, "0c4b8f6e-3d1a-4e2b-9f70-5a6c8d9e1b2f", kTlsErrorInvalidPassword,
            kMismatch},
        {"the default encrypted it", nullptr, "tls-test-pass", kTlsErrorNone, 0},
        {"the right pass phrase", "tls-test-pass", nullptr, kTlsErrorNone, 0},
        {"a wrong pass phrase", "wrong", "tls-test-pass", kTlsErrorInvalidPassword, kMismatch},
    };
    for (const Case& c : cases)
    {
        // The boot configuration is shared by the process, so each case sets its own value,
        // including null, before it parses.
        GetBootConfig().Set("tls-default-passphrase", c.defaultPassPhrase);
        err = TlsErrorStateCreate();
        TlsKey* parsed = TlsKeyParsePem(encrypted.data(), encrypted.size(), c.passPhrase,
            c.passPhrase != nullptr ? std::strlen(c.passPhrase) : 0, &err);
        EXPECT_EQ(err.code, c.code) << c.what;
        EXPECT_EQ(int64_t(err.reserved), c.mbedtlsCode) << c.what;
        EXPECT_EQ(parsed != nullptr, c.code == kTlsErrorNone) << c.what;
        // Also reached with a null key, in the cases where the parse is meant to fail.
        TlsKeyFree(parsed);
    }
    // Clears what the last case left behind, so that TlsDefaultPassPhrase answers with its
    // built-in value and later tests don't inherit the setting.
    GetBootConfig().Set("tls-default-passphrase", nullptr);
    const std::string guid = TlsDefaultPassPhrase();
    // Checks the shape and not the value: groups of 8, 4, 4, 4 and 12 digits with four hyphens
    // make 36 characters, which puts the hyphens at 8, 13, 18 and 23.
    EXPECT_EQ(guid.size(), 36u);
    EXPECT_EQ(guid.find_first_not_of("0123456789abcdef-"), std::string::npos) << guid;
    for (size_t hyphen : {8u, 13u, 18u, 23u})
        EXPECT_EQ(guid[hyphen], '-') << guid;
}

TEST(TlsModule, ExplicitCAVerificationSetsTheFailureBits)
{
    TlsTestList ca{"ca.pem"};
    // The result is compared for equality, so a faulty certificate must set its own bit and no
    // other. The first two cases show that a chain may leave out its CA or include it, as the
    // issuer is found in the trusted list either way.
    struct Case
    {
        const char* what;
        std::vector<const char*> chain;
        const char* name;
        uint32_t result;
    };
    const std::vector<Case> cases = {
        {"trusted leaf", {"leaf.pem"}, "localhost", 0},
        {"trusted leaf with its CA", {"leaf.pem", "ca.pem"}, "localhost", 0},
        {"wrong name", {"wrong-name.pem"}, "localhost", kTlsVerifyNameMismatch},
        {"expired", {"expired.pem"}, "localhost", kTlsVerifyExpired},
        {"self-signed", {"self-signed.pem"}, "localhost", kTlsVerifyNotTrusted},
    };
    for (const Case& c : cases)
    {
        // A vector of const char* fits neither constructor, so the list starts empty and the files
        // are appended one by one.
        TlsTestList chain(std::initializer_list<const char*>{});
        for (const char* file : c.chain)
        {
            TlsErrorState append = TlsErrorStateCreate();
            const std::string pem = TlsTestPem(file);
            TlsCertListAppendPem(chain.list, pem.data(), pem.size(), &append);
        }
        TlsErrorState err = TlsErrorStateCreate();
        EXPECT_EQ(TlsVerifyExplicitCA(chain.Ref(), ca.Ref(), c.name, std::strlen(c.name), nullptr, nullptr, &err),
            c.result)
            << c.what;
        // A rejected chain is a result and not an error: the bits say what is wrong while the
        // error state stays clear.
        EXPECT_EQ(err.code, kTlsErrorNone) << c.what;
    }
    TlsTestList wrongName{"wrong-name.pem"};
    TlsErrorState err = TlsErrorStateCreate();
    // The same certificate fails with a name mismatch in the table above. A length of ~0 switches
    // the name check off although a name is passed.
    EXPECT_EQ(TlsVerifyExplicitCA(wrongName.Ref(), ca.Ref(), "localhost", ~size_t(0), nullptr, nullptr, &err), 0u);
    EXPECT_EQ(TlsVerifyExplicitCA(kTlsInvalidHandle, ca.Ref(), nullptr, 0, nullptr, nullptr, &err), kTlsVerifyFailed);
    EXPECT_EQ(err.code, kTlsErrorInvalidArgument);
}

TEST(TlsModule, VerificationCallbacksSeeTheChainRootFirst)
{
    TlsTestList ca{"ca.pem"};
    TlsTestList chain{"leaf.pem"};
    struct Seen
    {
        std::vector<TlsRef> certificates;
        uint32_t answer = 0;
    } seen;
    // Passes on the verdict it is given and adds the test's answer. With an answer of 0 it changes
    // nothing, so the first run ends as it would without a callback.
    auto callback = [](void* userData, TlsRef certificate, uint32_t result, TlsErrorState*) -> uint32_t {
        auto* s = static_cast<Seen*>(userData);
        s->certificates.push_back(certificate);
        return result | s->answer;
    };
    TlsErrorState err = TlsErrorStateCreate();
    EXPECT_EQ(TlsVerifyExplicitCA(chain.Ref(), ca.Ref(), "localhost", 9, callback, &seen, &err), 0u);
    // The chain holds the leaf alone, so the second certificate comes from the trusted list. The
    // leaf is seen last, and its reference equals the chain's own because a list reference points
    // at its first certificate.
    ASSERT_EQ(seen.certificates.size(), 2u);
    EXPECT_EQ(seen.certificates.back(), chain.Ref());

    seen.answer = kTlsVerifyFailed;
    // A callback that answers kTlsVerifyFailed raises no error itself, so TlsVerifyExplicitCA adds
    // kTlsErrorUnknownVerifyFailure to explain the result.
    EXPECT_EQ(TlsVerifyExplicitCA(chain.Ref(), ca.Ref(), "localhost", 9, callback, &seen, &err), kTlsVerifyFailed);
    EXPECT_EQ(err.code, kTlsErrorUnknownVerifyFailure);

    EXPECT_EQ(TlsMapVerifyFlags(0), 0u);
    EXPECT_EQ(TlsMapVerifyFlags(0x0C), kTlsVerifyNameMismatch | kTlsVerifyNotTrusted);
    EXPECT_EQ(TlsMapVerifyFlags(0x80), kTlsVerifyNotDone);
    // 0x20000 lies inside the mask 0xFFF00. 0x1000000 on the next line lies outside all the masks
    // and tests the fallback for unknown flags.
    EXPECT_EQ(TlsMapVerifyFlags(0x20000), kTlsVerifyFatal);
    EXPECT_EQ(TlsMapVerifyFlags(0x1000000), kTlsVerifyFatal);
}

TEST(TlsModule, PlatformStoreVerificationUsesTheAnchorsItFinds)
{
    TlsTestList leaf{"leaf.pem"};
    TlsTestList selfSigned{"self-signed.pem"};
    TlsErrorState err = TlsErrorStateCreate();
    {
        // The block ends this object's life before the last check, which needs the store without
        // the test CA.
        TlsTestPlatformAnchors anchors;
        EXPECT_EQ(TlsVerifyDefaultCA(leaf.Ref(), "localhost", 9, nullptr, nullptr, &err), 0u);
        EXPECT_EQ(TlsVerifyDefaultCA(leaf.Ref(), "other.invalid", 13, nullptr, nullptr, &err), kTlsVerifyNameMismatch);
        EXPECT_EQ(TlsVerifyDefaultCA(selfSigned.Ref(), "localhost", 9, nullptr, nullptr, &err), kTlsVerifyNotTrusted);
        EXPECT_EQ(err.code, kTlsErrorNone);
    }
    // The system bundle does not hold the test CA.
    EXPECT_EQ(TlsVerifyDefaultCA(leaf.Ref(), "localhost", 9, nullptr, nullptr, &err) & kTlsVerifyNotTrusted,
        kTlsVerifyNotTrusted);
    EXPECT_EQ(err.code, kTlsErrorNone);
}

TEST(TlsModule, ClientAndServerHandshakeInMemoryAndExchangeData)
{
    // The client checks the server's chain against the platform store during the handshake, so the
    // test CA has to be there first.
    TlsTestPlatformAnchors anchors;
    TlsTestConnection connection("leaf");
    connection.Handshake();
    EXPECT_EQ(connection.clientErr.code, kTlsErrorNone);
    EXPECT_EQ(connection.serverErr.code, kTlsErrorNone);
    EXPECT_EQ(connection.clientResult, 0u);

    TlsErrorState err = TlsErrorStateCreate();
    // Both ends allow the range 0 to 2, so they should settle on its upper end.
    EXPECT_EQ(TlsContextGetProtocol(connection.client, &err), 2u);
    EXPECT_NE(TlsContextGetCipherSuite(connection.client, &err), kTlsInvalidCipherSuite);
    EXPECT_EQ(TlsContextGetCipherSuite(connection.client, &err), TlsContextGetCipherSuite(connection.server, &err));

    const std::string hello = "hello over TLS";
    EXPECT_EQ(TlsContextWrite(connection.client, reinterpret_cast<const uint8_t*>(hello.data()), hello.size(), &err),
        hello.size());
    uint8_t buffer[64] = {};
    // The buffer has room for 64 bytes but the message is 14 long. The read returns what has
    // arrived and doesn't wait for more.
    EXPECT_EQ(TlsContextRead(connection.server, buffer, sizeof(buffer), &err), hello.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), hello.size()), hello);
    EXPECT_EQ(err.code, kTlsErrorNone);

    // Nothing more to read: would-block, then the peer's close notification closes the reader for good.
    EXPECT_EQ(TlsContextRead(connection.server, buffer, sizeof(buffer), &err), 0u);
    EXPECT_EQ(err.code, kTlsErrorWouldBlock);
    // The would-block would otherwise stay in the state and hide the outcome of the calls that
    // follow.
    err = TlsErrorStateCreate();
    EXPECT_EQ(TlsContextNotifyClose(connection.client, &err), 0);
    EXPECT_EQ(TlsContextRead(connection.server, buffer, sizeof(buffer), &err), 0u);
    EXPECT_EQ(err.code, kTlsErrorStreamClosed);
    // The pipe is empty by now, so a reader that forgot the close notification would answer
    // would-block. Both repeats must still say closed.
    for (int i = 0; i < 2; ++i)
    {
        err = TlsErrorStateCreate();
        EXPECT_EQ(TlsContextRead(connection.server, buffer, sizeof(buffer), &err), 0u);
        EXPECT_EQ(err.code, kTlsErrorStreamClosed);
    }
    err = TlsErrorStateCreate();
    // The side that announced the close is bound by it too and can't write any more.
    EXPECT_EQ(TlsContextWrite(connection.client, buffer, 1, &err), 0u);
    EXPECT_EQ(err.code, kTlsErrorStreamClosed);
}

TEST(TlsModule, ClientsRefuseServersTheyCannotTrust)
{
    TlsTestPlatformAnchors anchors;
    struct Case
    {
        const char* leaf;
        const char* name;
        uint32_t bit;
    };
    // In the first case the certificate is good and the client expects another name; in the other
    // two the certificate itself is at fault.
    const Case cases[] = {
        {"leaf", "wrong.example.invalid", kTlsVerifyNameMismatch},
        {"expired", "localhost", kTlsVerifyExpired},
        {"self-signed", "localhost", kTlsVerifyNotTrusted},
    };
    for (const Case& c : cases)
    {
        TlsTestConnection connection(c.leaf, c.name);
        connection.Handshake();
        EXPECT_EQ(connection.clientErr.code, kTlsErrorInternal) << c.leaf;
        // Tests for the one bit, as a refused certificate may set others beside it.
        EXPECT_EQ(connection.clientResult & c.bit, c.bit) << c.leaf;
        TlsErrorState err = TlsErrorStateCreate();
        uint8_t byte = 0;
        // A refused handshake leaves the context unable to deliver data, so the caller can't read
        // from the server by ignoring the error.
        EXPECT_EQ(TlsContextRead(connection.client, &byte, 1, &err), 0u);
        EXPECT_EQ(err.code, kTlsErrorInvalidState) << c.leaf;
    }
}

// The trace sees the handshake's debug lines and buffer dumps, but no dump of key material.
TEST(TlsModule, TracesLeaveOutDumpsOfSecrets)
{
    TlsTestPlatformAnchors anchors;
    TlsTestConnection connection("leaf");
    std::vector<std::string> lines;
    TlsErrorState err = TlsErrorStateCreate();
    // Builds the string from pointer and length, so the text need not be terminated.
    auto trace = [](void* userData, TlsContext*, const char* text, size_t length) {
        static_cast<std::vector<std::string>*>(userData)->emplace_back(text, length);
    };
    TlsContextSetTraceCallback(connection.client, trace, &lines, &err);
    connection.Handshake();
    EXPECT_EQ(connection.clientResult, 0u);
    // Every run of hex lines follows a dump's title that is shown.
    auto isHex = [](const std::string& line) {
        const size_t at = line.find(": ");
        const std::string rest = line.compare(0, 2, "0x") == 0 && at != std::string::npos ? line.substr(at + 2) : line;
        return rest.size() > 5 && rest[4] == ':' && std::isxdigit(static_cast<unsigned char>(rest[0]));
    };
    size_t dumps = 0;
    // A title line opens a dump, hex rows keep it open and any other line closes it. A row found
    // outside a dump means its title was held back while its bytes got through.
    bool inDump = false;
    for (const std::string& line : lines)
    {
        for (const char* secret : {"secret", "key", "Secret", "Key"})
            EXPECT_FALSE(line.find("dumping '") != std::string::npos && line.find(secret) != std::string::npos) << line;
        if (line.find("dumping '") != std::string::npos)
        {
            ++dumps;
            inDump = true;
        }
        else if (isHex(line))
            EXPECT_TRUE(inDump) << line;
        else
            inDump = false;
    }
    // Without these two checks an empty trace would pass the loop above.
    EXPECT_GT(lines.size(), 20u);
    EXPECT_GT(dumps, 0u);
}

TEST(TlsModule, ServersAskClientsForCertificatesThroughTheCallbacks)
{
    TlsTestPlatformAnchors anchors;
    TlsTestConnection connection("leaf");
    // The client presents the self-signed certificate, which the server's callback trusts alone.
    TlsTestList clientChain{"self-signed.pem"};
    // A self-signed certificate is its own issuer, so the same file serves as the client's chain
    // and as the server's trusted list.
    TlsTestList ca{"self-signed.pem"};
    TlsKey* clientKey = TlsTestKey("self-signed-key.pem");
    // Holds references, not owned objects: clientChain and clientKey must outlive the handshake in
    // which the callback hands them out.
    struct Supplied
    {
        TlsRef chain;
        TlsRef key;
        int calls = 0;
    } supplied{clientChain.Ref(), TlsRefOf(clientKey)};
    auto certificate =
        [](void* userData, TlsContext*, const char*, size_t, const void*, size_t, TlsRef* chain, TlsRef* key,
            TlsErrorState*) {
            auto* s = static_cast<Supplied*>(userData);
            ++s->calls;
            *chain = s->chain;
            *key = s->key;
        };
    TlsErrorState err = TlsErrorStateCreate();
    TlsContextRequireClientAuth(connection.server, ca.Ref(), &err);
    TlsContextSetCertificateCallback(connection.client, certificate, &supplied, &err);
    TlsContextSetVerifyCallback(
        connection.server,
        [](void* userData, TlsContext*, TlsRef chain, TlsErrorState* verifyErr) -> uint32_t {
            // Passes no name and the ~0 length, because a client certificate is not tied to a host
            // name here.
            return TlsVerifyExplicitCA(chain, static_cast<TlsTestList*>(userData)->Ref(), nullptr, ~size_t(0), nullptr,
                nullptr, verifyErr);
        },
        &ca, &err);
    EXPECT_EQ(err.code, kTlsErrorNone);
    // Asking for client certificates is a server's job, so a client context refuses the call. The
    // handshake below uses its own error states and isn't touched by this error.
    TlsContextRequireClientAuth(connection.client, ca.Ref(), &err);
    EXPECT_EQ(err.code, kTlsErrorInvalidArgument);

    connection.Handshake();
    // Handshake steps the client over several rounds, yet the callback must be asked just once.
    EXPECT_EQ(supplied.calls, 1);
    EXPECT_EQ(connection.clientErr.code, kTlsErrorNone);
    EXPECT_EQ(connection.serverErr.code, kTlsErrorNone);
    EXPECT_EQ(connection.serverResult, 0u);
    TlsKeyFree(clientKey);
}

TEST(TlsModule, ContextsRefuseBadArguments)
{
    TlsTestList chain{"leaf.pem"};
    TlsKey* key = TlsTestKey("leaf-key.pem");
    TlsTestPipe in;
    TlsTestPipe out;
    TlsTestEnd end{&in, &out};
    const TlsCallbacks callbacks{&TlsTestRead, &TlsTestWrite, &end};

    TlsErrorState err = TlsErrorStateCreate();
    EXPECT_EQ(TlsContextCreateServer(TlsProtocolRange{0, 2}, callbacks, chain.Ref(), kTlsInvalidHandle, &err), nullptr);
    EXPECT_EQ(err.code, kTlsErrorInvalidArgument);
    err = TlsErrorStateCreate();
    EXPECT_EQ(TlsContextCreateClient(TlsProtocolRange{0, 2}, TlsCallbacks{nullptr, &TlsTestWrite, &end}, "a", 1, &err),
        nullptr);
    EXPECT_EQ(err.code, kTlsErrorInvalidArgument);
    err = TlsErrorStateCreate();
    // The highest protocol in use here is 2, so a maximum of 4 is refused, and err.reserved is
    // expected to hold that 4. The result isn't compared with null, but whatever came back is
    // freed.
    TlsContext* badRange = TlsContextCreateClient(TlsProtocolRange{1, 4}, callbacks, "a", 1, &err);
    EXPECT_EQ(err.code, kTlsErrorInvalidArgument);
    EXPECT_EQ(err.reserved, 4);
    TlsContextFree(badRange);

    err = TlsErrorStateCreate();
    TlsContext* client = TlsContextCreateClient(TlsProtocolRange{0, 2}, callbacks, "localhost", 9, &err);
    ASSERT_NE(client, nullptr);
    uint8_t byte = 0;
    // No handshake has run, so there is nothing to decrypt with; that is a wrong state and not a
    // would-block.
    EXPECT_EQ(TlsContextRead(client, &byte, 1, &err), 0u);
    EXPECT_EQ(err.code, kTlsErrorInvalidState);
    EXPECT_EQ(TlsContextGetProtocol(client, &err), kTlsProtocolNone);

    const int32_t suites[] = {0xC02B, 0xC02F};
    const int32_t badSuites[] = {0xC02B, int32_t(kTlsInvalidCipherSuite)};
    err = TlsErrorStateCreate();
    TlsContextSetCipherSuites(client, suites, 2, &err);
    EXPECT_EQ(err.code, kTlsErrorNone);
    // One invalid entry is enough to refuse the list, even though the first one was accepted a
    // moment ago.
    TlsContextSetCipherSuites(client, badSuites, 2, &err);
    EXPECT_EQ(err.code, kTlsErrorInvalidArgument);
    err = TlsErrorStateCreate();
    TlsContextSetVerifyCallback(client, nullptr, nullptr, &err);
    EXPECT_EQ(err.code, kTlsErrorInvalidArgument);
    err = TlsErrorStateCreate();
    EXPECT_EQ(TlsContextProcessHandshake(nullptr, &err), kTlsVerifyFailed);
    EXPECT_EQ(err.code, kTlsErrorInvalidArgument);

    // A trace callback sees the handshake's debug lines.
    int lines = 0;
    err = TlsErrorStateCreate();
    TlsContextSetTraceCallback(
        client, [](void* userData, TlsContext*, const char*, size_t) { ++*static_cast<int*>(userData); }, &lines, &err);
    // The client has no peer: it writes its first message to the out pipe, finds the in pipe empty
    // and reports would-block, with a result that says verification hasn't been done yet.
    EXPECT_EQ(TlsContextProcessHandshake(client, &err), kTlsVerifyNotDone);
    EXPECT_EQ(err.code, kTlsErrorWouldBlock);
    EXPECT_GT(lines, 0);
    TlsContextFree(client);
    TlsKeyFree(key);
}

TEST(TlsModule, RandomBytesFillTheBufferInPieces)
{
    // The size forces several pieces: 1024 + 1024 + 452 = 2500. The last offset checked below is
    // 2436, so its 64 bytes end exactly at the end of the buffer and would show a short final
    // piece.
    std::vector<uint8_t> bytes(2500, 0);
    TlsErrorState err = TlsErrorStateCreate();
    TlsRandomGenerateBytes(bytes.data(), bytes.size(), &err);
    EXPECT_EQ(err.code, kTlsErrorNone);
    // Each piece is filled: no 64-byte run of zeros survives in any of the three.
    for (size_t offset : {size_t(0), size_t(1024), size_t(2048), size_t(2436)})
    {
        // A single zero byte is normal in random data, so a whole run of 64 has to be zero before
        // a piece counts as unfilled.
        bool allZero = true;
        for (size_t i = offset; i < offset + 64; ++i)
            allZero = allZero && bytes[i] == 0;
        EXPECT_FALSE(allZero) << offset;
    }
    TlsRandomGenerateBytes(nullptr, 4, &err);
    EXPECT_EQ(err.code, kTlsErrorInvalidArgument);
}

// Mutated certificates and keys through the readers: the fuzz target's checks hold.
TEST(TlsModule, MutatedCertificatesAndKeysAreRefusedWithTheirCodes)
{
    // The fixed seed makes the mutations repeat from run to run, so the number in a failure
    // message leads back to the same input.
    std::mt19937 random(20261230);
    std::vector<std::vector<uint8_t>> seeds = certificate_parse_fuzz::Seeds();
    ASSERT_EQ(seeds.size(), 4u);
    for (const char* file : {"leaf.pem", "ca.pem", "leaf-key.pem"})
        seeds.push_back(fuzz_support::Bytes(TlsTestPem(file)));
    // The seeds have to pass unchanged first; otherwise a failure below couldn't be put down to a
    // mutation. Run returns null when its checks hold and a message when they don't.
    for (const std::vector<uint8_t>& seed : seeds)
        ASSERT_EQ(certificate_parse_fuzz::Run(seed.data(), seed.size()), nullptr);
    // A certificate with a huge field: a subject of 64 KiB claimed in a short buffer.
    std::vector<uint8_t> huge = seeds[0];
    // In DER a length byte of 0x83 says that three length bytes follow. The inserted 01 00 00 then
    // claim 65536 bytes, and the parser must refuse this without reading past the end.
    huge[1] = 0x83;
    huge.insert(huge.begin() + 2, {0x01, 0x00, 0x00});
    TlsErrorState err = TlsErrorStateCreate();
    EXPECT_EQ(TlsCertListParseDer(huge.data(), huge.size(), &err), nullptr);
    EXPECT_EQ(err.code, kTlsErrorInvalidFormat);
    for (int i = 0; i < 400; ++i)
    {
        // Works on a copy, so mutations don't pile up in the seeds. Four built-in seeds and three
        // files make seven, and 400 rounds give each of them 57 or 58 turns.
        std::vector<uint8_t> bytes = seeds[size_t(i) % seeds.size()];
        fuzz_support::Mutate(bytes, random);
        const char* failure = certificate_parse_fuzz::Run(bytes.data(), bytes.size());
        // gtest evaluates the streamed text only when the assertion fails, so a null failure is
        // never printed.
        ASSERT_EQ(failure, nullptr) << failure << " (mutation " << i << ")";
    }
}

// Certificate callbacks that answer one half only fail the handshake; a server's callback is asked for
// the name the client indicated.
TEST(TlsModule, CertificateCallbacksSupplyBothHalvesOrFailTheHandshake)
{
    TlsTestPlatformAnchors anchors;
    TlsTestList leafChain{"leaf.pem", "ca.pem"};
    TlsKey* leafKey = TlsTestKey("leaf-key.pem");
    struct Supplied
    {
        TlsRef chain;
        TlsRef key;
        std::string name;
    };
    auto certificate =
        [](void* userData, TlsContext*, const char* name, size_t length, const void*, size_t, TlsRef* chain,
            TlsRef* key, TlsErrorState*) {
            auto* s = static_cast<Supplied*>(userData);
            // Keeps a copy of the name, because the test compares it after the handshake has
            // returned.
            s->name.assign(name != nullptr ? name : "", length);
            *chain = s->chain;
            *key = s->key;
        };
    for (const bool withKey : {true, false})
    {
        // The server starts with a self-signed chain that the client would refuse. A good
        // handshake therefore shows that the callback's chain and key took its place.
        TlsTestConnection connection("self-signed");
        // With the key left out, the server has to fail by itself and not fall back to the
        // certificate it was created with.
        Supplied server{leafChain.Ref(), withKey ? TlsRefOf(leafKey) : kTlsInvalidHandle, ""};
        TlsErrorState err = TlsErrorStateCreate();
        TlsContextSetCertificateCallback(connection.server, certificate, &server, &err);
        connection.Handshake();
        EXPECT_EQ(server.name, "localhost");
        EXPECT_EQ(connection.serverErr.code, withKey ? kTlsErrorNone : kTlsErrorInternal) << withKey;
        EXPECT_EQ(connection.clientResult == 0, withKey);
    }

    TlsTestConnection connection("leaf");
    TlsTestList ca{"ca.pem"};
    Supplied client{leafChain.Ref(), kTlsInvalidHandle, ""};
    TlsErrorState err = TlsErrorStateCreate();
    // A client is asked for a certificate only if the server requests one, so without this call
    // its callback wouldn't run.
    TlsContextRequireClientAuth(connection.server, ca.Ref(), &err);
    TlsContextSetCertificateCallback(connection.client, certificate, &client, &err);
    connection.Handshake();
    EXPECT_EQ(connection.clientErr.code, kTlsErrorInternal);
    EXPECT_EQ(connection.clientResult, kTlsVerifyFailed);
    TlsKeyFree(leafKey);
}

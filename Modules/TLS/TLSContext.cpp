/*
 * Runs a TLS client or server connection on mbedTLS over the caller's read and write callbacks. A
 * context is created for one endpoint, given its optional callbacks, client CA list and cipher
 * suites, and then driven by TlsContextProcessHandshake; reading, writing and the close notice are
 * refused until that has finished. mbedTLS calls back into the hooks here, which find the context
 * through their data pointer and leave callback errors and the verification result in it for the
 * outer call to report. Errors travel in a TlsErrorState that the public functions taking one
 * check before they act.
 */
#include "Modules/TLS/TLSContext.h"

#include <cstring>
#include <new>

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/debug.h>
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

#include "Modules/TLS/TLSCore.h"
#include "Modules/TLS/TLSVerify.h"
#include "Runtime/Allocator/MemoryMacros.h"

// One connection with everything mbedTLS points into. The ssl and config members keep pointers to
// this object and its members, so it must stay at one address from creation to TlsContextFree.
struct TlsContext
{
    mbedtls_ssl_context ssl;
    mbedtls_ssl_config config;
    // The server's own copies of its chain and key; they stay empty on a client, whose certificate
    // comes from the certificate callback.
    mbedtls_x509_crt ownChain;
    mbedtls_pk_context ownKey;
    mbedtls_x509_crt clientAuthCAs;
    TlsCallbacks callbacks;
    // The server name a client connects to, null-terminated and owned by the context. It stays
    // null on a server.
    char* commonName;
    size_t commonNameLength;
    TlsCertificateCallback certificateCallback;
    void* certificateUserData;
    // The last judgement of TlsVerifyHook, or kTlsVerifyNotDone before there is one.
    // TlsContextVerifyResult combines it with mbedTLS's own flags.
    uint32_t verifyResult;
    TlsVerifyCallback verifyCallback;
    void* verifyUserData;
    TlsTraceCallback traceCallback;
    void* traceUserData;
    // Inside a buffer dump the trace leaves out.
    bool traceHidesDump;
    // What the read and write callbacks last reported. mbedTLS passes only an int through its
    // calls, so the full error waits here for TlsContextMapIo.
    TlsErrorState readError;
    TlsErrorState writeError;
    // Set once by TlsContextProcessHandshake and not cleared again; closed is set by a close
    // notice in either direction. TlsContextUsable tests both.
    bool handshakeDone;
    bool closed;
    // Set only while a verification runs in TlsVerifyHook, and null otherwise.
    mbedtls_x509_crt* certificateUnderVerification;
    // Zero-terminated and owned here, because mbedTLS keeps the pointer and does not copy the
    // list.
    int32_t* cipherSuites;
};

namespace
{
    // The hooks return these to mbedTLS and the results of its calls are compared with them, so
    // they must equal mbedTLS's own codes.
    constexpr int kTlsSslWantRead = -0x6900;
    constexpr int kTlsSslWantWrite = -0x6880;
    constexpr int kTlsSslPeerCloseNotify = -0x7880;
    constexpr size_t kTlsServerKeyScratch = 5679;
    // Left out when mbedTLS's flags are mapped. 0x100 is the bit TlsVerifyHook sets for a refusal,
    // whose actual reason is already in verifyResult.
    constexpr uint32_t kTlsIgnoredVerifyFlags = 0x80 | 0x100;

    // Gives mbedTLS's outgoing bytes to the write callback. Would-block becomes mbedTLS's
    // want-write code, which lets the operation be resumed; another error becomes -1 and ends it.
    // The callback may take fewer bytes than offered, since mbedTLS sends the rest in a further
    // call.
    int TlsSendHook(void* data, const unsigned char* bytes, size_t length)
    {
        auto* context = static_cast<TlsContext*>(data);
        context->writeError = TlsErrorStateCreate();
        const size_t written = context->callbacks.write(context->callbacks.userData, bytes, length,
            &context->writeError);
        if (context->writeError.marker == kTlsErrorStateMarker && context->writeError.code == kTlsErrorWouldBlock)
            return kTlsSslWantWrite;
        if (!TlsErrorStateUsable(&context->writeError))
            return -1;
        return int(written);
    }

    // The counterpart of TlsSendHook for incoming bytes, with want-read as the code that lets
    // mbedTLS resume later.
    int TlsRecvHook(void* data, unsigned char* buffer, size_t length)
    {
        auto* context = static_cast<TlsContext*>(data);
        context->readError = TlsErrorStateCreate();
        const size_t read = context->callbacks.read(context->callbacks.userData, buffer, length, &context->readError);
        if (context->readError.marker == kTlsErrorStateMarker && context->readError.code == kTlsErrorWouldBlock)
            return kTlsSslWantRead;
        if (!TlsErrorStateUsable(&context->readError))
            return -1;
        return int(read);
    }

    // mbedTLS calls this for each certificate of the peer's chain, with depth 0 for the peer's
    // own. The judgement is made once, at depth 0, by the verify callback or else by
    // TlsVerifyDefaultCA; the flags mbedTLS found itself are replaced at every depth.
    int TlsVerifyHook(void* data, mbedtls_x509_crt* certificate, int depth, uint32_t* flags)
    {
        auto* context = static_cast<TlsContext*>(data);
        if (depth != 0)
        {
            *flags = 0;
            return 0;
        }
        TlsErrorState local = TlsErrorStateCreate();
        context->certificateUnderVerification = certificate;
        uint32_t result = 0;
        if (context->verifyCallback != nullptr)
            result = context->verifyCallback(context->verifyUserData, context, TlsRefOf(certificate), &local);
        else
            result = TlsVerifyDefaultCA(TlsRefOf(certificate), context->commonName, context->commonNameLength, nullptr,
                nullptr, &local);
        context->certificateUnderVerification = nullptr;
        context->verifyResult = result;
        // An error in the verifier counts as a failed verification whatever result it returned,
        // and the nonzero return makes mbedTLS stop verifying.
        if (!TlsErrorStateUsable(&local))
        {
            context->verifyResult = kTlsVerifyFailed;
            *flags = 0x100;
            return -1;
        }
        *flags = result != 0 ? 0x100 : 0;
        return 0;
    }

    // A buffer dump of key material ("dumping 'master secret' (48 bytes)" and its hex lines) is left out
    // of the trace: the rest of the debug lines go to the callback as they are.
    bool TlsTraceDumpIsSecret(const char* text)
    {
        // The words are looked for from the title onwards, so text in front of it does not hide a
        // dump. The search is case-sensitive, hence both spellings.
        const char* title = std::strstr(text, "dumping '");
        if (title == nullptr)
            return false;
        for (const char* word : {"secret", "key", "Secret", "Key"})
            if (std::strstr(title, word) != nullptr)
                return true;
        return false;
    }

    // Recognises the hex lines that follow a dump title, which begin with a four-digit offset and
    // a colon. For "0x55d0: 0010:  a1 b2" the address is skipped first, and the rest has its colon
    // at index 4.
    bool TlsTraceIsDumpLine(const char* text)
    {
        // Lines may start with the connection's address ("0x...: ").
        if (text[0] == '0' && text[1] == 'x')
            if (const char* rest = std::strstr(text, ": "))
                text = rest + 2;
        const size_t length = std::strlen(text);
        // Also keeps the loop below off the terminator, which strchr would find in the digit
        // string and accept.
        if (length < 6)
            return false;
        for (size_t i = 0; i < 4; ++i)
            if (std::strchr("0123456789abcdef", text[i]) == nullptr)
                return false;
        return text[4] == ':';
    }

    // A title line decides whether its dump is hidden, the hex lines after it follow that
    // decision, and the first line that is neither ends it. The decision has to be kept in the
    // context because mbedTLS delivers a dump line by line.
    void TlsTraceHook(void* data, int, const char*, int, const char* text)
    {
        auto* context = static_cast<TlsContext*>(data);
        if (context->traceCallback == nullptr || text == nullptr)
            return;
        if (std::strstr(text, "dumping '") != nullptr)
        {
            context->traceHidesDump = TlsTraceDumpIsSecret(text);
            if (context->traceHidesDump)
                return;
        }
        else if (!TlsTraceIsDumpLine(text))
            context->traceHidesDump = false;
        else if (context->traceHidesDump)
            return;
        context->traceCallback(context->traceUserData, context, text, std::strlen(text));
    }

    // Lets the certificate callback choose the server's chain and key for the name the client
    // asked for. The hook is installed only once a non-null callback is set, so it calls it
    // without a test. A nonzero return makes mbedTLS end the handshake.
    int TlsServerNameHook(void* data, mbedtls_ssl_context* ssl, const unsigned char* name, size_t nameLength)
    {
        auto* context = static_cast<TlsContext*>(data);
        TlsErrorState local = TlsErrorStateCreate();
        TlsRef chain = kTlsInvalidHandle;
        TlsRef key = kTlsInvalidHandle;
        context->certificateCallback(context->certificateUserData, context, reinterpret_cast<const char*>(name),
            nameLength, nullptr, 0, &chain, &key, &local);
        TlsCertList* chainList = TlsCertFromRef(chain);
        TlsKey* ownKey = TlsKeyFromRef(key);
        // Both parts are needed here, unlike on a client. mbedTLS keeps the pointers, so the chain
        // and key must outlive the handshake.
        if (TlsErrorStateUsable(&local) && chainList != nullptr && ownKey != nullptr &&
            mbedtls_ssl_set_hs_own_cert(ssl, chainList, ownKey) == 0)
            return 0;
        TlsErrorStateRaise(&local, kTlsErrorInvalidArgument);
        return -1;
    }

    // Gate for the calls that need an established connection. A null context is an invalid
    // argument, an unfinished handshake an invalid state, and a connection closed by either side a
    // closed stream.
    bool TlsContextUsable(TlsContext* context, TlsErrorState* err)
    {
        if (!TlsErrorStateUsable(err))
            return false;
        if (context == nullptr)
            TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
        else if (!context->handshakeDone)
            TlsErrorStateRaise(err, kTlsErrorInvalidState);
        else if (context->closed)
            TlsErrorStateRaise(err, kTlsErrorStreamClosed);
        return TlsErrorStateUsable(err);
    }

    // Checks the context and the error state of a setter: false when it must do nothing.
    bool TlsContextSettable(TlsContext* context, const void* callback, TlsErrorState* err)
    {
        if (!TlsErrorStateUsable(err))
            return false;
        if (context == nullptr || callback == nullptr)
        {
            TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
            return false;
        }
        return true;
    }

    // Builds the part that clients and servers share. It returns null only for an error state
    // already in use or a missing read or write callback; later failures are left in err while the
    // building goes on, so that the returned context is fully initialised and TlsContextFree can
    // take it.
    TlsContext* TlsContextCreate(int endpoint, TlsProtocolRange range, TlsCallbacks callbacks, TlsErrorState* err)
    {
        if (!TlsErrorStateUsable(err))
            return nullptr;
        if (callbacks.read == nullptr || callbacks.write == nullptr)
        {
            TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
            return nullptr;
        }
        if (range.maximum < range.minimum)
            TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
        void* memory = LUDEX_MALLOC_ALIGNED(kMemSecure, sizeof(TlsContext), 16);
        // Zeroed memory is what makes the optional callbacks, commonName and cipherSuites start as
        // null, which the tests for them rely on.
        std::memset(memory, 0, sizeof(TlsContext));
        auto* context = new (memory) TlsContext();
        context->callbacks = callbacks;
        context->verifyResult = kTlsVerifyNotDone;
        context->readError = TlsErrorStateCreate();
        context->writeError = TlsErrorStateCreate();
        mbedtls_ssl_init(&context->ssl);
        mbedtls_ssl_config_init(&context->config);
        mbedtls_x509_crt_init(&context->ownChain);
        mbedtls_pk_init(&context->ownKey);
        mbedtls_x509_crt_init(&context->clientAuthCAs);
        mbedtls_ssl_config_defaults(&context->config, endpoint, MBEDTLS_SSL_TRANSPORT_STREAM,
            MBEDTLS_SSL_PRESET_DEFAULT);
        mbedtls_ssl_conf_rng(&context->config, mbedtls_ctr_drbg_random, TlsSharedRandom());
        // Versions count from 0 to 2 and mbedTLS's minor numbers from 1 to 3, so 0 becomes TLS 1.0
        // and 2 becomes TLS 1.2. TlsContextGetProtocol does the reverse.
        for (const uint32_t version : {range.minimum, range.maximum})
            if (version > 2)
                TlsErrorStateRaiseCode(err, kTlsErrorInvalidArgument, int(version));
        mbedtls_ssl_conf_min_version(&context->config, MBEDTLS_SSL_MAJOR_VERSION_3, int(range.minimum + 1));
        mbedtls_ssl_conf_max_version(&context->config, MBEDTLS_SSL_MAJOR_VERSION_3, int(range.maximum + 1));
        // The outcome does not come from this chain: TlsVerifyHook overwrites the flags mbedTLS
        // derives from it.
        mbedtls_ssl_conf_ca_chain(&context->config, TlsSharedEmptyCAChain(), nullptr);
        mbedtls_ssl_conf_verify(&context->config, &TlsVerifyHook, context);
        if (const int result = mbedtls_ssl_setup(&context->ssl, &context->config); result != 0)
            TlsErrorStateRaiseCode(err, kTlsErrorInternal, result);
        mbedtls_ssl_set_bio(&context->ssl, context, &TlsSendHook, &TlsRecvHook, nullptr);
        return context;
    }

    // mbedTLS answers 0 when it has nothing to object to and 0xFFFFFFFF when it has no result yet;
    // the hook's own verdict then stands alone. Otherwise the remaining flags are mapped and
    // added: 0x108 leaves 0x8, while 0x100 alone leaves nothing to map.
    uint32_t TlsContextVerifyResult(TlsContext* context)
    {
        const uint32_t flags = mbedtls_ssl_get_verify_result(&context->ssl);
        if (flags == 0 || flags == 0xFFFFFFFFu)
            return context->verifyResult;
        return context->verifyResult | TlsMapVerifyFlags(flags & ~kTlsIgnoredVerifyFlags);
    }

    // A client asked for its certificate: the callback supplies both parts, or neither.
    void TlsContextSupplyClientCertificate(TlsContext* context, TlsErrorState* err)
    {
        TlsErrorState local = TlsErrorStateCreate();
        TlsRef chain = kTlsInvalidHandle;
        TlsRef key = kTlsInvalidHandle;
        context->certificateCallback(context->certificateUserData, context, context->commonName,
            context->commonNameLength, nullptr, 0, &chain, &key, &local);
        TlsCertList* chainList = TlsCertFromRef(chain);
        TlsKey* ownKey = TlsKeyFromRef(key);
        // With neither part the handshake goes on without a client certificate; a chain without
        // its key, or a key without its chain, is a failure.
        if (!TlsErrorStateUsable(&local) || (chainList == nullptr) != (ownKey == nullptr))
        {
            context->verifyResult = kTlsVerifyFailed;
            err->code = kTlsErrorInternal;
            err->reserved = 0;
            return;
        }
        // The config stores pointers and takes no copy, so the supplied chain and key must live as
        // long as the context uses them.
        if (chainList != nullptr && mbedtls_ssl_conf_own_cert(&context->config, chainList, ownKey) != 0)
            TlsErrorStateRaise(err, kTlsErrorInternal);
    }
}

// Copies the chain and the key into the context, so the caller may free its own afterwards. Either
// a complete context is returned or, on an error at any step, null with the partly built one
// freed.
TlsContext* TlsContextCreateServer(TlsProtocolRange range, TlsCallbacks callbacks, TlsRef chain, TlsRef key,
    TlsErrorState* err)
{
    if (!TlsErrorStateUsable(err))
        return nullptr;
    const TlsCertList* chainList = TlsCertFromRef(chain);
    TlsKey* keyObject = TlsKeyFromRef(key);
    if (chainList == nullptr || keyObject == nullptr)
    {
        TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
        return nullptr;
    }
    TlsContext* context = TlsContextCreate(MBEDTLS_SSL_IS_SERVER, range, callbacks, err);
    if (context == nullptr)
        return nullptr;
    // An empty mbedTLS list still has a head node, whose raw.p is null; the second test stops
    // there.
    for (const TlsCertList* node = chainList; node != nullptr && node->raw.p != nullptr; node = node->next)
        if (const int result = mbedtls_x509_crt_parse_der(&context->ownChain, node->raw.p, node->raw.len); result != 0)
            TlsErrorStateRaiseCode(err, kTlsErrorInternal, result);
    // The key is copied by exporting it to DER and parsing that again.
    auto* scratch = static_cast<uint8_t*>(LUDEX_MALLOC(kMemTempAlloc, kTlsServerKeyScratch));
    const size_t keyLength = TlsKeyExportDer(key, scratch, kTlsServerKeyScratch, err);
    if (keyLength != 0)
        if (const int result = mbedtls_pk_parse_key(&context->ownKey, scratch, keyLength, nullptr, 0); result != 0)
            TlsErrorStateRaiseCode(err, kTlsErrorInternal, result);
    // The buffer held the private key in plain form, so it is cleared before the memory goes back
    // to the allocator.
    std::memset(scratch, 0, kTlsServerKeyScratch);
    LUDEX_FREE(kMemTempAlloc, scratch);
    if (TlsErrorStateUsable(err))
        if (const int result = mbedtls_ssl_conf_own_cert(&context->config, &context->ownChain, &context->ownKey);
            result != 0)
            TlsErrorStateRaiseCode(err, kTlsErrorInternal, result);
    if (TlsErrorStateUsable(err))
        return context;
    TlsContextFree(context);
    return nullptr;
}

// The name need not be null-terminated: nameLength bytes are copied and a terminator is added, as
// mbedTLS expects a C string. The same copy later serves the default verification and the client
// certificate callback.
TlsContext* TlsContextCreateClient(TlsProtocolRange range, TlsCallbacks callbacks, const char* name, size_t nameLength,
    TlsErrorState* err)
{
    if (!TlsErrorStateUsable(err))
        return nullptr;
    if (name == nullptr)
    {
        TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
        return nullptr;
    }
    TlsContext* context = TlsContextCreate(MBEDTLS_SSL_IS_CLIENT, range, callbacks, err);
    if (context == nullptr)
        return nullptr;
    context->commonName = static_cast<char*>(LUDEX_MALLOC(kMemSecure, nameLength + 1));
    std::memcpy(context->commonName, name, nameLength);
    context->commonName[nameLength] = 0;
    context->commonNameLength = nameLength;
    if (const int result = mbedtls_ssl_set_hostname(&context->ssl, context->commonName); result != 0)
    {
        TlsErrorStateRaiseCode(err, kTlsErrorInternal, result);
        TlsContextFree(context);
        return nullptr;
    }
    // mbedTLS leaves renegotiation off by default; a client with it enabled can follow a server's
    // request for a new handshake.
    mbedtls_ssl_conf_renegotiation(&context->config, MBEDTLS_SSL_RENEGOTIATION_ENABLED);
    return context;
}

// Works on a server context only. The CA certificates are parsed into the context, so the caller's
// list is not needed afterwards, and a second call adds to the earlier ones.
void TlsContextRequireClientAuth(TlsContext* context, TlsRef caList, TlsErrorState* err)
{
    if (!TlsErrorStateUsable(err))
        return;
    const TlsCertList* list = TlsCertFromRef(caList);
    if (context == nullptr || list == nullptr || context->config.endpoint != MBEDTLS_SSL_IS_SERVER)
    {
        TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
        return;
    }
    for (const TlsCertList* node = list; node != nullptr && node->raw.p != nullptr; node = node->next)
        if (const int result = mbedtls_x509_crt_parse_der(&context->clientAuthCAs, node->raw.p, node->raw.len);
            result != 0)
            TlsErrorStateRaiseCode(err, kTlsErrorInternal, result);
    mbedtls_ssl_conf_ca_chain(&context->config, &context->clientAuthCAs, nullptr);
    // Optional mode asks the client for a certificate but lets the handshake finish when it is
    // missing or refused. The caller has to read the outcome from the result of
    // TlsContextProcessHandshake.
    mbedtls_ssl_conf_authmode(&context->config, MBEDTLS_SSL_VERIFY_OPTIONAL);
}

void TlsContextSetCertificateCallback(TlsContext* context, TlsCertificateCallback callback, void* userData,
    TlsErrorState* err)
{
    if (!TlsContextSettable(context, reinterpret_cast<const void*>(callback), err))
        return;
    context->certificateCallback = callback;
    context->certificateUserData = userData;
    // A server consults the callback when the client sends a server name. A client needs no hook,
    // since TlsContextProcessHandshake calls it when the server has asked for a certificate.
    if (context->config.endpoint == MBEDTLS_SSL_IS_SERVER)
        mbedtls_ssl_conf_sni(&context->config, &TlsServerNameHook, context);
}

void TlsContextSetTraceCallback(TlsContext* context, TlsTraceCallback callback, void* userData, TlsErrorState* err)
{
    if (!TlsContextSettable(context, reinterpret_cast<const void*>(callback), err))
        return;
    context->traceCallback = callback;
    context->traceUserData = userData;
    // The threshold is global to mbedTLS, so this affects every connection in the process that has
    // a debug callback. Level 4 is the most detailed and includes the buffer dumps that
    // TlsTraceHook filters.
    mbedtls_debug_set_threshold(4);
    mbedtls_ssl_conf_dbg(&context->config, &TlsTraceHook, context);
}

void TlsContextSetVerifyCallback(TlsContext* context, TlsVerifyCallback callback, void* userData, TlsErrorState* err)
{
    if (!TlsContextSettable(context, reinterpret_cast<const void*>(callback), err))
        return;
    context->verifyCallback = callback;
    context->verifyUserData = userData;
}

void TlsContextSetCipherSuites(TlsContext* context, const int32_t* suites, size_t count, TlsErrorState* err)
{
    if (!TlsErrorStateUsable(err))
        return;
    if (context == nullptr || suites == nullptr || count == 0)
    {
        TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
        return;
    }
    // The whole list is checked before anything changes, so a rejected call leaves the earlier
    // suites in force.
    for (size_t i = 0; i < count; ++i)
        if (uint32_t(suites[i]) == kTlsInvalidCipherSuite)
        {
            TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
            return;
        }
    // One extra entry holds the 0 that ends the list for mbedTLS: two suites take three entries.
    auto* copy = static_cast<int32_t*>(LUDEX_MALLOC(kMemSecure, (count + 1) * sizeof(int32_t)));
    std::memcpy(copy, suites, count * sizeof(int32_t));
    copy[count] = 0;
    // The new list is installed before the old one is freed, so that the config does not point at
    // freed memory.
    mbedtls_ssl_conf_ciphersuites(&context->config, copy);
    if (context->cipherSuites != nullptr)
        LUDEX_FREE(kMemSecure, context->cipherSuites);
    context->cipherSuites = copy;
}

uint32_t TlsContextGetCipherSuite(TlsContext* context, TlsErrorState* err)
{
    if (!TlsContextUsable(context, err) || context->ssl.session == nullptr)
        return kTlsInvalidCipherSuite;
    return uint32_t(context->ssl.session->ciphersuite);
}

uint32_t TlsContextGetProtocol(TlsContext* context, TlsErrorState* err)
{
    if (!TlsContextUsable(context, err))
        return kTlsProtocolNone;
    const int minor = context->ssl.minor_ver;
    // TLS 1.2 has minor number 3 and is answered as 2; a number outside 1 to 3 is no known
    // protocol.
    return minor >= 1 && minor <= 3 ? uint32_t(minor - 1) : kTlsProtocolNone;
}

// Advances the handshake step by step until it is over, would block or fails. After
// kTlsErrorWouldBlock the caller calls again with a clean error state, and mbedTLS resumes from
// the state it kept. Once finished, further calls just return the verification result.
uint32_t TlsContextProcessHandshake(TlsContext* context, TlsErrorState* err)
{
    if (!TlsErrorStateUsable(err))
        return kTlsVerifyFailed;
    if (context == nullptr)
    {
        TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
        return kTlsVerifyFailed;
    }
    if (context->handshakeDone)
        return TlsContextVerifyResult(context);
    while (err->marker == kTlsErrorStateMarker)
    {
        if (context->ssl.state == MBEDTLS_SSL_HANDSHAKE_OVER)
        {
            context->handshakeDone = true;
            return TlsContextVerifyResult(context);
        }
        // By this state the client has read any certificate request, which sets client_auth, and
        // has not yet written its own certificate message. The certificate must be in the config
        // before that.
        if (context->config.endpoint == MBEDTLS_SSL_IS_CLIENT && context->certificateCallback != nullptr &&
            context->ssl.state == MBEDTLS_SSL_SERVER_HELLO_DONE && context->ssl.client_auth != 0)
        {
            TlsContextSupplyClientCertificate(context, err);
            if (!TlsErrorStateUsable(err))
                break;
        }
        const int result = mbedtls_ssl_handshake_step(&context->ssl);
        // 0 means that one step is complete, not the handshake; the state test at the top of the
        // loop decides that.
        if (result == 0)
            continue;
        if (result == kTlsSslWantRead || result == kTlsSslWantWrite)
            TlsErrorStateRaise(err, kTlsErrorWouldBlock);
        else
            TlsErrorStateRaiseCode(err, kTlsErrorInternal, result);
        break;
    }
    return TlsContextVerifyResult(context);
}

namespace
{
    // Turns an mbedTLS read or write result into a byte count and an error. The error of the
    // caller's callback is copied first because it says more than the code mbedTLS hands back. A
    // negative result gives 0 bytes.
    size_t TlsContextMapIo(TlsContext* context, int result, const TlsErrorState& callbackError, TlsErrorState* err)
    {
        if (callbackError.code != kTlsErrorNone || callbackError.marker != kTlsErrorStateMarker)
            *err = callbackError;
        if (result >= 0)
            return size_t(result);
        if (result == kTlsSslPeerCloseNotify)
        {
            // The peer ended the stream in an orderly way; later calls are stopped by
            // TlsContextUsable.
            context->closed = true;
            TlsErrorStateRaise(err, kTlsErrorStreamClosed);
        }
        else if (result == kTlsSslWantRead || result == kTlsSslWantWrite)
            TlsErrorStateRaise(err, kTlsErrorWouldBlock);
        else
            TlsErrorStateRaiseCode(err, kTlsErrorInternal, result);
        return 0;
    }
}

size_t TlsContextRead(TlsContext* context, uint8_t* buffer, size_t length, TlsErrorState* err)
{
    if (TlsErrorStateUsable(err) && buffer == nullptr)
        TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
    if (!TlsContextUsable(context, err) || length == 0)
        return 0;
    // mbedTLS can answer from data it has already buffered without calling the hook, so an old
    // callback error must not linger here.
    context->readError = TlsErrorStateCreate();
    const int result = mbedtls_ssl_read(&context->ssl, buffer, length);
    return TlsContextMapIo(context, result, context->readError, err);
}

// May take fewer bytes than given, so the caller continues from the returned count. After a
// would-block, mbedTLS expects the same bytes and length again.
size_t TlsContextWrite(TlsContext* context, const uint8_t* bytes, size_t length, TlsErrorState* err)
{
    if (TlsErrorStateUsable(err) && bytes == nullptr)
        TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
    // Stopping at length 0 matters: mbedTLS would send an empty record for it.
    if (!TlsContextUsable(context, err) || length == 0)
        return 0;
    context->writeError = TlsErrorStateCreate();
    const int result = mbedtls_ssl_write(&context->ssl, bytes, length);
    return TlsContextMapIo(context, result, context->writeError, err);
}

int TlsContextNotifyClose(TlsContext* context, TlsErrorState* err)
{
    if (!TlsContextUsable(context, err))
        return -1;
    // The connection counts as closed only once the notice has been sent. After a would-block it
    // stays open and the call can be repeated.
    const int result = mbedtls_ssl_close_notify(&context->ssl);
    if (result == 0)
        context->closed = true;
    else if (result == kTlsSslWantRead || result == kTlsSslWantWrite)
        TlsErrorStateRaise(err, kTlsErrorWouldBlock);
    else
        TlsErrorStateRaiseCode(err, kTlsErrorInternal, result);
    return result;
}

// Accepts null. It does not free a chain or key supplied through the certificate callback, as the
// context holds only pointers to those.
void TlsContextFree(TlsContext* context)
{
    if (context == nullptr)
        return;
    // mbedTLS traces its own clean-up: the caller's trace may be gone already.
    context->traceCallback = nullptr;
    // The connection goes before the config it uses, and the config before the chains, key and
    // suite list it points to.
    mbedtls_ssl_free(&context->ssl);
    mbedtls_ssl_config_free(&context->config);
    mbedtls_x509_crt_free(&context->ownChain);
    mbedtls_pk_free(&context->ownKey);
    mbedtls_x509_crt_free(&context->clientAuthCAs);
    if (context->commonName != nullptr)
        LUDEX_FREE(kMemSecure, context->commonName);
    if (context->cipherSuites != nullptr)
        LUDEX_FREE(kMemSecure, context->cipherSuites);
    // The object was built by placement new in allocator memory, so its destructor is called by
    // hand before the memory is released.
    context->~TlsContext();
    LUDEX_FREE(kMemSecure, context);
}

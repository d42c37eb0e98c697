// The TLS module's flat C interface: error states, handles, callbacks and the function table the
// managed runtime's secure sockets drive by position.
#pragma once

#include <cstddef>
#include <cstdint>

struct TlsContext;
struct mbedtls_pk_context;
struct mbedtls_x509_crt;
typedef mbedtls_pk_context TlsKey;
typedef mbedtls_x509_crt TlsCertList;

// A key, a certificate list or one certificate, referred to by its address; 1 is the invalid handle.
typedef uint64_t TlsRef;
constexpr TlsRef kTlsInvalidHandle = 1;

// Owned by the caller: usable while the marker is right and the code is 0.
struct TlsErrorState
{
    uint32_t marker;
    uint32_t code;
    // The mbedTLS code behind an invalid format, password or internal error.
    int64_t reserved;
};
static_assert(sizeof(TlsErrorState) == 16, "error states are 16 bytes");

enum TlsErrorCode : uint32_t
{
    kTlsErrorNone = 0,
    kTlsErrorInvalidArgument = 1,
    kTlsErrorInvalidFormat = 2,
    kTlsErrorInvalidPassword = 3,
    kTlsErrorInvalidState = 4,
    kTlsErrorBufferOverflow = 5,
    kTlsErrorInternal = 7,
    kTlsErrorRandomSource = 9,
    kTlsErrorStreamClosed = 10,
    kTlsErrorWouldBlock = 0x100001,
    kTlsErrorUnknownVerifyFailure = 0x100004,
};

// Verification result bits; 0 is trusted, all ones is the failure value.
enum TlsVerifyBits : uint32_t
{
    kTlsVerifyExpired = 1u << 0,
    kTlsVerifyRevoked = 1u << 1,
    kTlsVerifyNameMismatch = 1u << 2,
    kTlsVerifyNotTrusted = 1u << 3,
    kTlsVerifyFatal = 1u << 27,
    kTlsVerifyNotDone = 1u << 31,
    kTlsVerifyFailed = 0xFFFFFFFFu,
};

constexpr uint32_t kTlsInvalidCipherSuite = 0xFFFFFF;
constexpr uint32_t kTlsProtocolNone = 3;

// Protocols 0, 1 and 2: TLS 1.0, 1.1 and 1.2.
struct TlsProtocolRange
{
    uint32_t minimum;
    uint32_t maximum;
};

typedef size_t (*TlsReadCallback)(void* userData, uint8_t* buffer, size_t length, TlsErrorState* err);
typedef size_t (*TlsWriteCallback)(void* userData, const uint8_t* bytes, size_t length, TlsErrorState* err);
struct TlsCallbacks
{
    TlsReadCallback read;
    TlsWriteCallback write;
    void* userData;
};

// Supplies the own chain and key; both outputs start as the invalid handle.
typedef void (*TlsCertificateCallback)(void* userData, TlsContext* context, const char* name, size_t nameLength,
    const void* reserved, size_t reservedLength, TlsRef* outChain, TlsRef* outKey, TlsErrorState* err);
typedef uint32_t (*TlsVerifyCallback)(void* userData, TlsContext* context, TlsRef chain, TlsErrorState* err);
typedef void (*TlsTraceCallback)(void* userData, TlsContext* context, const char* text, size_t length);
// Called once per certificate of a chain, root first, with that certificate's own result.
typedef uint32_t (*TlsCertVerifyCallback)(void* userData, TlsRef certificate, uint32_t result, TlsErrorState* err);

struct TlsInterface
{
    TlsRef invalidHandle;
    TlsProtocolRange defaultProtocols;

    TlsErrorState (*ErrorStateCreate)();
    void (*ErrorStateRaise)(TlsErrorState* err, uint32_t code);
    TlsRef (*KeyGetRef)(TlsKey* key, TlsErrorState* err);
    TlsKey* (*KeyParseDer)(const uint8_t* bytes, size_t length, const char* passPhrase, size_t passPhraseLength,
        TlsErrorState* err);
    TlsKey* (*KeyParsePem)(const char* text, size_t length, const char* passPhrase, size_t passPhraseLength,
        TlsErrorState* err);
    void (*KeyFree)(TlsKey* key);
    size_t (*CertExportDer)(TlsRef certificate, uint8_t* buffer, size_t bufferLength, TlsErrorState* err);
    TlsRef (*CertListGetRef)(TlsCertList* list, TlsErrorState* err);
    TlsRef (*CertListGetCert)(TlsRef list, size_t index, TlsErrorState* err);
    TlsCertList* (*CertListCreate)(TlsErrorState* err);
    void (*CertListAppend)(TlsCertList* list, TlsRef certificate, TlsErrorState* err);
    void (*CertListAppendDer)(TlsCertList* list, const uint8_t* bytes, size_t length, TlsErrorState* err);
    size_t (*CertListAppendPem)(TlsCertList* list, const char* text, size_t length, TlsErrorState* err);
    void (*CertListFree)(TlsCertList* list);
    uint32_t (*VerifyDefaultCA)(TlsRef chain, const char* name, size_t nameLength, TlsCertVerifyCallback callback,
        void* userData, TlsErrorState* err);
    uint32_t (*VerifyExplicitCA)(TlsRef chain, TlsRef trusted, const char* name, size_t nameLength,
        TlsCertVerifyCallback callback, void* userData, TlsErrorState* err);
    TlsContext* (*TlsContextCreateServer)(TlsProtocolRange range, TlsCallbacks callbacks, TlsRef chain, TlsRef key,
        TlsErrorState* err);
    TlsContext* (*TlsContextCreateClient)(TlsProtocolRange range, TlsCallbacks callbacks, const char* name,
        size_t nameLength, TlsErrorState* err);
    void (*TlsContextRequireClientAuth)(TlsContext* context, TlsRef caList, TlsErrorState* err);
    void (*TlsContextSetCertificateCallback)(TlsContext* context, TlsCertificateCallback callback, void* userData,
        TlsErrorState* err);
    void (*TlsContextSetTraceCallback)(TlsContext* context, TlsTraceCallback callback, void* userData,
        TlsErrorState* err);
    void (*TlsContextSetVerifyCallback)(TlsContext* context, TlsVerifyCallback callback, void* userData,
        TlsErrorState* err);
    void (*TlsContextSetCipherSuites)(TlsContext* context, const int32_t* suites, size_t count, TlsErrorState* err);
    uint32_t (*TlsContextGetCipherSuite)(TlsContext* context, TlsErrorState* err);
    uint32_t (*TlsContextGetProtocol)(TlsContext* context, TlsErrorState* err);
    uint32_t (*TlsContextProcessHandshake)(TlsContext* context, TlsErrorState* err);
    size_t (*TlsContextRead)(TlsContext* context, uint8_t* buffer, size_t length, TlsErrorState* err);
    size_t (*TlsContextWrite)(TlsContext* context, const uint8_t* bytes, size_t length, TlsErrorState* err);
    int (*TlsContextNotifyClose)(TlsContext* context, TlsErrorState* err);
    void (*TlsContextFree)(TlsContext* context);
    void (*RandomGenerateBytes)(uint8_t* buffer, size_t length, TlsErrorState* err);
};

// Error states, keys, certificate lists, PEM decoding and random bytes of the TLS module.
#pragma once

#include "Modules/TLS/TLSTypes.h"

struct mbedtls_ctr_drbg_context;

constexpr uint32_t kTlsErrorStateMarker = 0x544C5345u;

TlsErrorState TlsErrorStateCreate();
void TlsErrorStateRaise(TlsErrorState* err, uint32_t code);
// Raises the code with the mbedTLS code behind it.
void TlsErrorStateRaiseCode(TlsErrorState* err, uint32_t code, int mbedtlsCode);
bool TlsErrorStateUsable(const TlsErrorState* err);

TlsRef TlsKeyGetRef(TlsKey* key, TlsErrorState* err);
TlsKey* TlsKeyParseDer(const uint8_t* bytes, size_t length, const char* passPhrase, size_t passPhraseLength,
    TlsErrorState* err);
TlsKey* TlsKeyParsePem(const char* text, size_t length, const char* passPhrase, size_t passPhraseLength,
    TlsErrorState* err);
void TlsKeyFree(TlsKey* key);
// The private key as DER at the buffer start; a null buffer gives the length needed.
size_t TlsKeyExportDer(TlsRef key, uint8_t* buffer, size_t bufferLength, TlsErrorState* err);

size_t TlsCertExportDer(TlsRef certificate, uint8_t* buffer, size_t bufferLength, TlsErrorState* err);
TlsRef TlsCertListGetRef(TlsCertList* list, TlsErrorState* err);
TlsRef TlsCertListGetCert(TlsRef list, size_t index, TlsErrorState* err);
TlsCertList* TlsCertListCreate(TlsErrorState* err);
void TlsCertListAppend(TlsCertList* list, TlsRef certificate, TlsErrorState* err);
void TlsCertListAppendDer(TlsCertList* list, const uint8_t* bytes, size_t length, TlsErrorState* err);
size_t TlsCertListAppendPem(TlsCertList* list, const char* text, size_t length, TlsErrorState* err);
void TlsCertListFree(TlsCertList* list);
TlsCertList* TlsCertListParseDer(const uint8_t* bytes, size_t length, TlsErrorState* err);
// Nodes of the list when its last node holds bytes, else 0.
size_t TlsCertListCount(TlsRef list);

// Decodes the first PEM block of the text; the type name (at most 32 characters) goes to typeName
// when given (33 bytes). Returns the DER length, 0 on failure.
size_t TlsPemToDer(uint8_t* destination, size_t destinationLength, const char* text, size_t textLength, char* typeName,
    TlsErrorState* err);

void TlsRandomGenerateBytes(uint8_t* buffer, size_t length, TlsErrorState* err);

// The shared random generator and the empty default CA chain (made on first use).
mbedtls_ctr_drbg_context* TlsSharedRandom();
TlsCertList* TlsSharedEmptyCAChain();

// The pass phrase keys are parsed with when the caller gives none: the boot setting
// "tls-default-passphrase", a 36-character GUID when the setting is absent or has no value.
const char* TlsDefaultPassPhrase();

// Pointers behind references; null for the invalid handle and for 0.
TlsKey* TlsKeyFromRef(TlsRef ref);
TlsCertList* TlsCertFromRef(TlsRef ref);
TlsRef TlsRefOf(const void* object);

// A scratch buffer on the stack below 2,000 bytes, else a TempAlloc block freed with it.
class TlsScratchBuffer
{
public:
    explicit TlsScratchBuffer(size_t size);
    ~TlsScratchBuffer();
    TlsScratchBuffer(const TlsScratchBuffer&) = delete;
    TlsScratchBuffer& operator=(const TlsScratchBuffer&) = delete;
    uint8_t* Data() { return m_Data; }
    size_t Size() const { return m_Size; }

private:
    uint8_t m_Stack[2000];
    uint8_t* m_Data;
    size_t m_Size;
    bool m_Heap;
};

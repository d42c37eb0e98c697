/*
 * Parses, exports and frees private keys and certificate lists through mbedTLS, decodes PEM and
 * fills buffers with random bytes. Functions on keys, certificates and random bytes that take an
 * error state do nothing unless it is usable, and raising keeps the first code, so a run of calls
 * can be checked once at the end. PEM text is decoded into a scratch buffer and then takes the
 * same path as DER. Keys and lists are heap blocks owned by the caller, while references are just
 * their addresses and keep nothing alive. The random generator and the empty CA chain live in one
 * shared state.
 */
#include "Modules/TLS/TLSCore.h"

#include <cstring>
#include <new>

#include <mbedtls/asn1.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>
#include <mbedtls/x509_crt.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    // mbedTLS codes the module tells apart.
    constexpr int kTlsPkPasswordRequired = -0x3C00;
    constexpr int kTlsPkPasswordMismatch = -0x3B80;
    constexpr int kTlsAsn1BufferTooSmall = -0x6C;
    constexpr int kTlsDrbgEntropyFailed = -0x34;
    constexpr int kTlsDrbgRequestTooBig = -0x36;
    // The generator refuses a single request above its configured maximum, 1024 bytes by default
    // in mbedTLS, so longer fills are cut into pieces of this size.
    constexpr size_t kTlsRandomPiece = 1024;
    // Room for measuring a key's DER length; a key that needs more is reported as a buffer
    // overflow.
    constexpr size_t kTlsKeyExportScratch = 5679;

    // The pass phrase setting; a key absent or given no value gives the built-in GUID.
    const BootConfigParameter<const char*> s_TlsDefaultPassPhrase("tls-default-passphrase",
        "5b0d7c2e-8a41-4f36-9e1d-3c7a2b64f018");

    // The generator keeps a pointer to the entropy context beside it for later reseeding, so the
    // two must live at fixed addresses and for the same time.
    struct TlsSharedState
    {
        TlsSharedState()
        {
            mbedtls_x509_crt_init(&emptyChain);
            mbedtls_entropy_init(&entropy);
            mbedtls_ctr_drbg_init(&drbg);
            // Seeding draws from the entropy context at once, so that one has to be initialised
            // first.
            mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy, nullptr, 0);
        }
        ~TlsSharedState()
        {
            // The generator goes before the entropy source it points to.
            mbedtls_ctr_drbg_free(&drbg);
            mbedtls_entropy_free(&entropy);
            mbedtls_x509_crt_free(&emptyChain);
        }
        // A copied generator would still point to the entropy context of the object it was copied
        // from.
        TlsSharedState(const TlsSharedState&) = delete;
        TlsSharedState& operator=(const TlsSharedState&) = delete;

        mbedtls_x509_crt emptyChain;
        mbedtls_entropy_context entropy;
        mbedtls_ctr_drbg_context drbg;
    };
    RuntimeStatic<TlsSharedState> s_TlsSharedState(kMemSecure, 16, "TLS", "TlsSharedState");

    // Gives an initialised context that holds no key yet. TlsKeyFree is its counterpart and uses
    // the same memory label.
    TlsKey* NewTlsKey()
    {
        void* memory = LUDEX_MALLOC_ALIGNED(kMemSecure, sizeof(mbedtls_pk_context), 16);
        auto* key = static_cast<mbedtls_pk_context*>(memory);
        mbedtls_pk_init(key);
        return key;
    }

    // An encrypted key (PKCS #8): a sequence whose first member is the algorithm, not a version number,
    // naming a PKCS #5 or PKCS #12 password-based scheme. Read from the structure: a trial decryption
    // with a wrong phrase passes its padding check by chance (about one key in 256).
    bool TlsKeyNeedsPassPhrase(const uint8_t* bytes, size_t length)
    {
        // The ASN.1 readers want a non-const cursor, but they only move it and do not write to the
        // bytes.
        unsigned char* p = const_cast<unsigned char*>(bytes);
        const unsigned char* end = bytes + length;
        size_t sequenceLength = 0;
        // The reader checks the stated length against the end, so the narrowed end below stays
        // inside the input.
        if (mbedtls_asn1_get_tag(&p, end, &sequenceLength, MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE) != 0)
            return false;
        end = p + sequenceLength;
        mbedtls_asn1_buf algorithm = {};
        mbedtls_asn1_buf parameters = {};
        // An unencrypted key has its version integer here, where an algorithm sequence is
        // expected, so the read fails and the answer is false.
        if (mbedtls_asn1_get_alg(&p, end, &algorithm, &parameters) != 0)
            return false;
        static const unsigned char kPkcs5[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x05};
        static const unsigned char kPkcs12Pbe[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x01};
        const auto names = [&algorithm](const unsigned char* prefix, size_t prefixLength) {
            // The identifier must be longer than the prefix, as the scheme's own number follows
            // it: 9 bytes can match the 8-byte prefix, exactly 8 cannot.
            return algorithm.len > prefixLength && std::memcmp(algorithm.p, prefix, prefixLength) == 0;
        };
        return names(kPkcs5, sizeof(kPkcs5)) || names(kPkcs12Pbe, sizeof(kPkcs12Pbe));
    }

    // The text up to its length or its first zero byte.
    size_t BoundedTextLength(const char* text, size_t length)
    {
        const void* zero = std::memchr(text, 0, length);
        return zero != nullptr ? size_t(static_cast<const char*>(zero) - text) : length;
    }

    // Works on text without a terminating zero, which strstr could not. Adding on the left of the
    // comparison avoids an underflow: with a length of 5 and a needle of 11, the loop does not
    // run.
    const char* FindInText(const char* text, size_t length, const char* needle)
    {
        const size_t needleLength = std::strlen(needle);
        for (size_t i = 0; i + needleLength <= length; ++i)
            if (std::memcmp(text + i, needle, needleLength) == 0)
                return text + i;
        return nullptr;
    }

    // The same characters as isspace in the C locale, but independent of the current locale and
    // valid for negative char values.
    bool IsPemSpace(char c)
    {
        return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
    }
}

// 1999 bytes stay in the member array, 2000 go to the heap. m_Heap records the choice so that the
// destructor frees only what was allocated.
TlsScratchBuffer::TlsScratchBuffer(size_t size) : m_Data(m_Stack), m_Size(size), m_Heap(size >= sizeof(m_Stack))
{
    if (m_Heap)
        m_Data = static_cast<uint8_t*>(LUDEX_MALLOC(kMemTempAlloc, size));
}

TlsScratchBuffer::~TlsScratchBuffer()
{
    if (m_Heap)
        LUDEX_FREE(kMemTempAlloc, m_Data);
}

// The marker is what makes a state usable; one that is merely zeroed is refused by
// TlsErrorStateUsable.
TlsErrorState TlsErrorStateCreate()
{
    return TlsErrorState{kTlsErrorStateMarker, kTlsErrorNone, 0};
}

// The first error wins: raising code 1 on a state that holds 2 leaves 2. A null state is ignored.
void TlsErrorStateRaise(TlsErrorState* err, uint32_t code)
{
    if (err != nullptr && err->code == kTlsErrorNone)
    {
        err->code = code;
        // Cleared so that no mbedTLS code from elsewhere seems to belong to this error.
        err->reserved = 0;
    }
}

void TlsErrorStateRaiseCode(TlsErrorState* err, uint32_t code, int mbedtlsCode)
{
    if (err != nullptr && err->code == kTlsErrorNone)
    {
        err->code = code;
        err->reserved = mbedtlsCode;
    }
}

// The entry check of the functions below. An earlier failure makes later calls with the same state
// return at once, without touching their arguments.
bool TlsErrorStateUsable(const TlsErrorState* err)
{
    return err != nullptr && err->marker == kTlsErrorStateMarker && err->code == kTlsErrorNone;
}

// The number carries no type, so the caller must pass a reference that was made from a key. The
// invalid handle 1 cannot collide with a real object, as keys and lists are allocated on 16-byte
// boundaries.
TlsKey* TlsKeyFromRef(TlsRef ref)
{
    return ref == kTlsInvalidHandle || ref == 0 ? nullptr : reinterpret_cast<TlsKey*>(uintptr_t(ref));
}

TlsCertList* TlsCertFromRef(TlsRef ref)
{
    return ref == kTlsInvalidHandle || ref == 0 ? nullptr : reinterpret_cast<TlsCertList*>(uintptr_t(ref));
}

// Null becomes the invalid handle, not 0. The reference owns nothing and is dead once the object
// is freed.
TlsRef TlsRefOf(const void* object)
{
    return object != nullptr ? TlsRef(reinterpret_cast<uintptr_t>(object)) : kTlsInvalidHandle;
}

const char* TlsDefaultPassPhrase()
{
    const char* value = s_TlsDefaultPassPhrase.Get();
    return value != nullptr ? value : s_TlsDefaultPassPhrase.GetDefault();
}

// The first call builds and seeds the shared state. The pointer stays owned by that state and must
// not be freed.
mbedtls_ctr_drbg_context* TlsSharedRandom()
{
    return &s_TlsSharedState->drbg;
}

TlsCertList* TlsSharedEmptyCAChain()
{
    return &s_TlsSharedState->emptyChain;
}

TlsRef TlsKeyGetRef(TlsKey* key, TlsErrorState* err)
{
    if (!TlsErrorStateUsable(err))
        return kTlsInvalidHandle;
    if (key == nullptr)
    {
        TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
        return kTlsInvalidHandle;
    }
    return TlsRefOf(key);
}

// Returns a new key for the caller to free with TlsKeyFree, or null with an error raised. An
// unencrypted key parses whatever the phrase is.
TlsKey* TlsKeyParseDer(const uint8_t* bytes, size_t length, const char* passPhrase, size_t passPhraseLength,
    TlsErrorState* err)
{
    if (!TlsErrorStateUsable(err))
        return nullptr;
    if (bytes == nullptr || length == 0)
    {
        TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
        return nullptr;
    }
    const char* phrase = passPhrase;
    size_t phraseLength = passPhraseLength;
    // A null or empty phrase is replaced by the default, so an encrypted key given without one is
    // still tried with that.
    if (phrase == nullptr || phraseLength == 0)
    {
        phrase = TlsDefaultPassPhrase();
        phraseLength = std::strlen(phrase);
    }
    TlsKey* key = NewTlsKey();
    const int result = mbedtls_pk_parse_key(key, bytes, length, reinterpret_cast<const unsigned char*>(phrase),
        phraseLength);
    if (result == 0)
        return key;
    // Only the key context is released here; the input bytes belong to the caller and can still be
    // examined below.
    TlsKeyFree(key);
    bool password = result == kTlsPkPasswordRequired || result == kTlsPkPasswordMismatch;
    int code = result;
    if (!password && TlsKeyNeedsPassPhrase(bytes, length))
    {
        // An encrypted key that does not parse: a wrong phrase can decrypt it to bytes whose padding
        // passes by chance (about one key in 256), which are no key either.
        password = true;
        code = kTlsPkPasswordMismatch;
    }
    // The phrase length is 0 here only when the default phrase is itself empty; the cause is then
    // given as a missing password instead of a wrong one. A failure that has nothing to do with a
    // password keeps the parser's own code under invalid format.
    TlsErrorStateRaiseCode(err, password ? kTlsErrorInvalidPassword : kTlsErrorInvalidFormat,
        password && phraseLength == 0 ? kTlsPkPasswordRequired : code);
    return nullptr;
}

TlsKey* TlsKeyParsePem(const char* text, size_t length, const char* passPhrase, size_t passPhraseLength,
    TlsErrorState* err)
{
    if (!TlsErrorStateUsable(err))
        return nullptr;
    if (text == nullptr || length == 0)
    {
        TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
        return nullptr;
    }
    // Base64 turns four characters into three bytes, so a buffer as long as the text has room for
    // the DER.
    TlsScratchBuffer der(length);
    // The PEM type name is not asked for: the DER parser decides whether the content is a key. On
    // 0 the error has already been raised.
    const size_t derLength = TlsPemToDer(der.Data(), der.Size(), text, length, nullptr, err);
    if (derLength == 0)
        return nullptr;
    return TlsKeyParseDer(der.Data(), derLength, passPhrase, passPhraseLength, err);
}

// Accepts null. The contents must go first, since mbedtls_pk_free reads the context that the
// second call releases. References to the key are invalid afterwards.
void TlsKeyFree(TlsKey* key)
{
    if (key == nullptr)
        return;
    mbedtls_pk_free(key);
    LUDEX_FREE(kMemSecure, key);
}

size_t TlsKeyExportDer(TlsRef keyRef, uint8_t* buffer, size_t bufferLength, TlsErrorState* err)
{
    if (!TlsErrorStateUsable(err))
        return 0;
    TlsKey* key = TlsKeyFromRef(keyRef);
    if (key == nullptr)
    {
        TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
        return 0;
    }
    // The mbedTLS writer has no mode that only measures, so the key is really written to a
    // temporary block and just the length is kept.
    if (buffer == nullptr)
    {
        auto* scratch = static_cast<uint8_t*>(LUDEX_MALLOC(kMemTempAlloc, kTlsKeyExportScratch));
        const int measured = mbedtls_pk_write_key_der(key, scratch, kTlsKeyExportScratch);
        LUDEX_FREE(kMemTempAlloc, scratch);
        if (measured >= 0)
            return size_t(measured);
        TlsErrorStateRaiseCode(err, measured == kTlsAsn1BufferTooSmall ? kTlsErrorBufferOverflow : kTlsErrorInternal,
            measured);
        return 0;
    }
    // A 120-byte key in a 200-byte buffer is written at offset 80 and then moved to 0. The two
    // ranges can overlap, which is why the move below is not a memcpy.
    const int written = mbedtls_pk_write_key_der(key, buffer, bufferLength);
    if (written < 0)
    {
        if (written == kTlsAsn1BufferTooSmall)
            TlsErrorStateRaise(err, kTlsErrorBufferOverflow);
        else
            TlsErrorStateRaiseCode(err, kTlsErrorInternal, written);
        return 0;
    }
    // The writer fills the buffer from its end.
    std::memmove(buffer, buffer + bufferLength - size_t(written), size_t(written));
    return size_t(written);
}

// Exports the one node referred to, not those linked after it. A null buffer asks for the length,
// and a node without bytes gives 0 with no error.
size_t TlsCertExportDer(TlsRef certificate, uint8_t* buffer, size_t bufferLength, TlsErrorState* err)
{
    if (!TlsErrorStateUsable(err))
        return 0;
    const TlsCertList* cert = TlsCertFromRef(certificate);
    if (cert == nullptr)
    {
        TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
        return 0;
    }
    if (buffer == nullptr)
        return cert->raw.len;
    if (bufferLength < cert->raw.len)
    {
        TlsErrorStateRaise(err, kTlsErrorBufferOverflow);
        return 0;
    }
    if (cert->raw.len != 0)
        std::memcpy(buffer, cert->raw.p, cert->raw.len);
    return cert->raw.len;
}

TlsRef TlsCertListGetRef(TlsCertList* list, TlsErrorState* err)
{
    if (!TlsErrorStateUsable(err))
        return kTlsInvalidHandle;
    if (list == nullptr)
    {
        TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
        return kTlsInvalidHandle;
    }
    return TlsRefOf(list);
}

// Walks index links from the head, so 0 is the first certificate. An index past the end returns
// the invalid handle without raising an error, which lets a caller loop until it sees that handle.
TlsRef TlsCertListGetCert(TlsRef listRef, size_t index, TlsErrorState* err)
{
    if (!TlsErrorStateUsable(err))
        return kTlsInvalidHandle;
    const TlsCertList* node = TlsCertFromRef(listRef);
    if (node == nullptr)
    {
        TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
        return kTlsInvalidHandle;
    }
    for (size_t i = 0; i < index && node != nullptr; ++i)
        node = node->next;
    // An empty list still has its head node, recognised by its missing bytes.
    if (node == nullptr || node->raw.p == nullptr)
        return kTlsInvalidHandle;
    return TlsRefOf(node);
}

// An empty list is one initialised node, not null. The parser fills this node with the first
// certificate and links new nodes for later ones.
TlsCertList* TlsCertListCreate(TlsErrorState* err)
{
    if (!TlsErrorStateUsable(err))
        return nullptr;
    void* memory = LUDEX_MALLOC_ALIGNED(kMemSecure, sizeof(mbedtls_x509_crt), 16);
    auto* list = static_cast<mbedtls_x509_crt*>(memory);
    mbedtls_x509_crt_init(list);
    return list;
}

void TlsCertListAppend(TlsCertList* list, TlsRef certificate, TlsErrorState* err)
{
    if (!TlsErrorStateUsable(err))
        return;
    const TlsCertList* cert = TlsCertFromRef(certificate);
    if (list == nullptr || cert == nullptr)
    {
        TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
        return;
    }
    // Parsing the bytes again gives the list its own copy, so the source certificate may be freed
    // afterwards. Only that certificate is added, not its successors.
    TlsCertListAppendDer(list, cert->raw.p, cert->raw.len, err);
}

void TlsCertListAppendDer(TlsCertList* list, const uint8_t* bytes, size_t length, TlsErrorState* err)
{
    if (!TlsErrorStateUsable(err))
        return;
    if (list == nullptr || bytes == nullptr || length == 0)
    {
        TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
        return;
    }
    // The parser adds at the end of the list; if it fails, it drops the node it started and leaves
    // the earlier certificates in place.
    const int result = mbedtls_x509_crt_parse_der(list, bytes, length);
    if (result != 0)
        TlsErrorStateRaiseCode(err, kTlsErrorInvalidFormat, result);
}

// Appends each block that parses and returns how many did. A bad block does not stop the others,
// so err can hold an error although the count is above 0: with three blocks and the second broken,
// the result is 2 and err describes the second.
size_t TlsCertListAppendPem(TlsCertList* list, const char* text, size_t length, TlsErrorState* err)
{
    if (!TlsErrorStateUsable(err))
        return 0;
    if (list == nullptr || text == nullptr || length == 0)
    {
        TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
        return 0;
    }
    // One buffer serves each block in turn, since no block is longer than the whole text.
    TlsScratchBuffer der(length);
    size_t count = 0;
    const char* searchFrom = text;
    for (;;)
    {
        const char* begin = FindInText(searchFrom, size_t(text + length - searchFrom), "-----BEGIN ");
        if (begin == nullptr)
            break;
        // Each block gets a fresh state: with a shared one, the first failure would make the calls
        // for later blocks return at once.
        TlsErrorState local = TlsErrorStateCreate();
        const size_t derLength = TlsPemToDer(der.Data(), der.Size(), begin, size_t(text + length - begin), nullptr,
            &local);
        if (derLength != 0)
            TlsCertListAppendDer(list, der.Data(), derLength, &local);
        // Assigned, not raised, so the last failing block's error is the one the caller sees.
        if (local.code != kTlsErrorNone)
            *err = local;
        else
            ++count;
        // One character past this marker is enough for the next search to find the following
        // block.
        searchFrom = begin + 1;
    }
    if (count != 0)
        return count;
    // Text of white space alone counts as an empty list: 0 and no error. Anything else raises
    // invalid format, unless a failed block has already left its own error.
    for (size_t i = 0; i < length; ++i)
        if (!IsPemSpace(text[i]))
        {
            TlsErrorStateRaise(err, kTlsErrorInvalidFormat);
            break;
        }
    return 0;
}

void TlsCertListFree(TlsCertList* list)
{
    if (list == nullptr)
        return;
    // Releases the contents and the linked nodes but not the head, which this module allocated and
    // frees itself.
    mbedtls_x509_crt_free(list);
    LUDEX_FREE(kMemSecure, list);
}

// Builds a new list of one certificate, owned by the caller. The bytes are copied, so the input
// need not outlive the call.
TlsCertList* TlsCertListParseDer(const uint8_t* bytes, size_t length, TlsErrorState* err)
{
    if (!TlsErrorStateUsable(err))
        return nullptr;
    if (bytes == nullptr || length == 0)
    {
        TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
        return nullptr;
    }
    TlsCertList* list = TlsCertListCreate(err);
    const int result = mbedtls_x509_crt_parse_der(list, bytes, length);
    if (result == 0)
        return list;
    TlsCertListFree(list);
    TlsErrorStateRaiseCode(err, kTlsErrorInvalidFormat, result);
    return nullptr;
}

size_t TlsCertListCount(TlsRef listRef)
{
    const TlsCertList* node = TlsCertFromRef(listRef);
    size_t count = 0;
    const TlsCertList* last = nullptr;
    for (; node != nullptr; node = node->next)
    {
        ++count;
        last = node;
    }
    // Without this check an empty list would count as 1 because of its head node.
    return last != nullptr && last->raw.p != nullptr ? count : 0;
}

size_t TlsPemToDer(uint8_t* destination, size_t destinationLength, const char* text, size_t textLength, char* typeName,
    TlsErrorState* err)
{
    if (!TlsErrorStateUsable(err))
        return 0;
    if (destination == nullptr || text == nullptr)
    {
        TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
        return 0;
    }
    // A length that includes a terminating zero is cut back to the text before it.
    const size_t length = BoundedTextLength(text, textLength);
    const char* begin = FindInText(text, length, "-----BEGIN ");
    if (begin == nullptr)
    {
        TlsErrorStateRaise(err, kTlsErrorInvalidFormat);
        return 0;
    }
    const char* typeStart = begin + std::strlen("-----BEGIN ");
    // The newline is part of the search, so an end marker counts only at the start of a line. Its
    // type is not compared with the opening one, and without an end marker the rest of the text is
    // taken as the body.
    const char* end = FindInText(typeStart, size_t(text + length - typeStart), "\n-----END ");
    const char* limit = end != nullptr ? end : text + length;
    // The type runs to the first dash: "-----BEGIN CERTIFICATE-----" gives "CERTIFICATE".
    const char* typeEnd = static_cast<const char*>(std::memchr(typeStart, '-', size_t(limit - typeStart)));
    if (typeEnd == nullptr)
        typeEnd = limit;
    if (typeName != nullptr)
    {
        // 32 characters and the closing zero fill the 33 bytes the caller provides.
        const size_t nameLength = size_t(typeEnd - typeStart) < 32 ? size_t(typeEnd - typeStart) : 32;
        std::memcpy(typeName, typeStart, nameLength);
        typeName[nameLength] = 0;
    }
    const char* body = typeEnd;
    // Steps over the dashes that close the opening line and the line break after them, up to the
    // first Base64 character.
    while (body < limit && (*body == '-' || IsPemSpace(*body)))
        ++body;
    if (body >= limit)
    {
        TlsErrorStateRaise(err, kTlsErrorInvalidFormat);
        return 0;
    }
    const size_t decoded = Base64Decode(body, size_t(limit - body), destination, destinationLength);
    // 0 is the failure value, so a body that decodes to nothing is an error as well.
    if (decoded == 0)
        TlsErrorStateRaise(err, kTlsErrorInvalidFormat);
    return decoded;
}

// A length of 0 succeeds without drawing anything, though the buffer must still not be null. If a
// piece fails, those before it have already been written.
void TlsRandomGenerateBytes(uint8_t* buffer, size_t length, TlsErrorState* err)
{
    if (!TlsErrorStateUsable(err))
        return;
    if (buffer == nullptr)
    {
        TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
        return;
    }
    mbedtls_ctr_drbg_context* drbg = TlsSharedRandom();
    // 2500 bytes are drawn as 1024, 1024 and 452.
    for (size_t offset = 0; offset < length; offset += kTlsRandomPiece)
    {
        const size_t piece = length - offset < kTlsRandomPiece ? length - offset : kTlsRandomPiece;
        const int result = mbedtls_ctr_drbg_random(drbg, buffer + offset, piece);
        if (result == 0)
            continue;
        if (result == kTlsDrbgEntropyFailed || result == kTlsDrbgRequestTooBig)
            TlsErrorStateRaiseCode(err, kTlsErrorRandomSource, result);
        else
            TlsErrorStateRaiseCode(err, kTlsErrorInternal, result);
        return;
    }
}

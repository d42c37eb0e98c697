// Arbitrary bytes through the TLS module's readers: PEM certificate lists, DER certificates and
// private keys (PEM and DER). A reader answers with its value or one of its error codes, never both;
// a parsed certificate's exported DER parses again to the same bytes. Shared by the fuzz target and
// the mutation test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecp.h>
#include <mbedtls/pk.h>
#include <mbedtls/x509_crt.h>

#include "Modules/TLS/TLSCore.h"

namespace certificate_parse_fuzz
{
    // The codes a reader may leave behind on arbitrary bytes. Anything else, such as
    // kTlsErrorInternal, makes Run report a failure, so a reader that gains a new error code needs
    // it added here.
    inline bool ReaderCode(uint32_t code)
    {
        return code == kTlsErrorNone || code == kTlsErrorInvalidArgument || code == kTlsErrorInvalidFormat ||
            code == kTlsErrorInvalidPassword;
    }

    // Every certificate of the list exports DER that parses back to itself.
    inline const char* CheckList(TlsCertList* list)
    {
        const size_t count = TlsCertListCount(TlsRefOf(list));
        for (size_t i = 0; i < count; ++i)
        {
            // A fresh error state for each certificate keeps an error from one from affecting the
            // checks of the next.
            TlsErrorState err = TlsErrorStateCreate();
            const TlsRef cert = TlsCertListGetCert(TlsRefOf(list), i, &err);
            // Called with no buffer, the export only answers the length it needs; the second call
            // must then write exactly that many bytes.
            const size_t length = TlsCertExportDer(cert, nullptr, 0, &err);
            std::vector<uint8_t> der(length);
            if (length == 0 || TlsCertExportDer(cert, der.data(), length, &err) != length)
                return "a listed certificate did not export";
            TlsCertList* again = TlsCertListParseDer(der.data(), der.size(), &err);
            if (again == nullptr)
                return "an exported certificate did not parse again";
            // mbedTLS keeps the DER bytes a certificate was parsed from in raw. The length is
            // compared first, so memcmp stays inside both buffers.
            const bool same = again->raw.len == length && std::memcmp(again->raw.p, der.data(), length) == 0;
            TlsCertListFree(again);
            if (!same)
                return "an exported certificate changed when parsed again";
        }
        return nullptr;
    }

    // Puts the same bytes through the PEM list reader, the DER certificate reader and both key
    // readers in turn. Returns null when every check holds, otherwise a string literal naming the
    // first one that failed, which the caller must not free.
    inline const char* Run(const uint8_t* data, size_t size)
    {
        const char* text = reinterpret_cast<const char*>(data);
        TlsErrorState err = TlsErrorStateCreate();
        TlsCertList* list = TlsCertListCreate(&err);
        const size_t count = TlsCertListAppendPem(list, text, size, &err);
        if (!ReaderCode(err.code))
            return "a PEM list raised an unexpected code";
        // The list was empty before the append, so the number of certificates appended must equal
        // its length, also when the append raised an error.
        if (count != TlsCertListCount(TlsRefOf(list)))
            return "a PEM list's count is not its length";
        // Whatever the list holds must survive the round trip, even if the append ended in an
        // error.
        const char* failure = CheckList(list);
        TlsCertListFree(list);
        if (failure != nullptr)
            return failure;

        err = TlsErrorStateCreate();
        TlsCertList* parsed = TlsCertListParseDer(data, size, &err);
        // The two tests are equal exactly when the answer is inconsistent: null with kTlsErrorNone
        // gives true == true (neither), and a certificate with an error code gives false == false
        // (both).
        if ((parsed == nullptr) == (err.code == kTlsErrorNone) || !ReaderCode(err.code))
            return "a DER certificate answered both or neither";
        failure = parsed != nullptr ? CheckList(parsed) : nullptr;
        TlsCertListFree(parsed);
        if (failure != nullptr)
            return failure;

        // Pass 0 reads the bytes as a DER key and pass 1 as a PEM key, both without a password.
        for (int pem = 0; pem < 2; ++pem)
        {
            err = TlsErrorStateCreate();
            TlsKey* key = pem != 0
                ? TlsKeyParsePem(text, size, nullptr, 0, &err)
                : TlsKeyParseDer(data, size, nullptr, 0, &err);
            if ((key == nullptr) == (err.code == kTlsErrorNone) || !ReaderCode(err.code))
                return "a key answered both or neither";
            TlsKeyFree(key);
        }
        return nullptr;
    }

    // A self-signed certificate and its key, as DER and PEM, written by mbedTLS with a fixed seed.
    inline std::vector<std::vector<uint8_t>> Seeds()
    {
        std::vector<std::vector<uint8_t>> seeds;
        mbedtls_ctr_drbg_context drbg;
        mbedtls_ctr_drbg_init(&drbg);
        // Stands in for a real entropy source so that the generator yields the same stream on each
        // run. The bytes wrap at 256: 7, 138, 13, 144 and so on.
        auto fixedEntropy = [](void*, unsigned char* out, size_t length) -> int {
            for (size_t i = 0; i < length; ++i)
                out[i] = uint8_t(i * 131 + 7);
            return 0;
        };
        mbedtls_pk_context key;
        mbedtls_pk_init(&key);
        mbedtls_x509write_cert writer;
        mbedtls_x509write_crt_init(&writer);
        const unsigned char serial[] = {1};
        // The four writers below share this buffer one after another, so each result is copied
        // into seeds before the next call overwrites it.
        std::vector<unsigned char> buffer(4096);
        // The steps depend on each other and stop at the first that fails; the seed list is then
        // empty, and the clean-up below still runs.
        if (mbedtls_ctr_drbg_seed(&drbg, fixedEntropy, nullptr, nullptr, 0) == 0 &&
            mbedtls_pk_setup(&key, mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY)) == 0 &&
            mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, mbedtls_pk_ec(key), mbedtls_ctr_drbg_random, &drbg) == 0)
        {
            mbedtls_x509write_crt_set_subject_key(&writer, &key);
            mbedtls_x509write_crt_set_issuer_key(&writer, &key);
            mbedtls_x509write_crt_set_subject_name(&writer, "CN=fuzz seed,O=Ludex");
            mbedtls_x509write_crt_set_issuer_name(&writer, "CN=fuzz seed,O=Ludex");
            mbedtls_x509write_crt_set_md_alg(&writer, MBEDTLS_MD_SHA256);
            mbedtls_x509write_crt_set_validity(&writer, "20200101000000", "20400101000000");
            mbedtls_x509write_crt_set_basic_constraints(&writer, 1, 0);
            mbedtls_mpi serialNumber;
            mbedtls_mpi_init(&serialNumber);
            mbedtls_mpi_read_binary(&serialNumber, serial, sizeof(serial));
            // The writer copies the number, so it can be freed right away.
            mbedtls_x509write_crt_set_serial(&writer, &serialNumber);
            mbedtls_mpi_free(&serialNumber);
            const int der = mbedtls_x509write_crt_der(&writer, buffer.data(), buffer.size(), mbedtls_ctr_drbg_random,
                &drbg);
            // mbedTLS writes DER backwards from the end of the buffer and returns its length: a
            // 400-byte certificate occupies offsets 3696 to 4095.
            if (der > 0)
                seeds.emplace_back(buffer.end() - der, buffer.end());
            // PEM, in contrast, starts at the front, ends with a null character and returns 0 on
            // success. strlen finds the length and leaves the terminator out of the seed.
            if (mbedtls_x509write_crt_pem(&writer, buffer.data(), buffer.size(), mbedtls_ctr_drbg_random, &drbg) == 0)
                seeds.emplace_back(buffer.begin(),
                    buffer.begin() + std::strlen(reinterpret_cast<char*>(buffer.data())));
            const int keyDer = mbedtls_pk_write_key_der(&key, buffer.data(), buffer.size());
            if (keyDer > 0)
                seeds.emplace_back(buffer.end() - keyDer, buffer.end());
            if (mbedtls_pk_write_key_pem(&key, buffer.data(), buffer.size()) == 0)
                seeds.emplace_back(buffer.begin(),
                    buffer.begin() + std::strlen(reinterpret_cast<char*>(buffer.data())));
        }
        // All three objects were initialised before the first step that can fail, so freeing them
        // is valid on either path.
        mbedtls_x509write_crt_free(&writer);
        mbedtls_pk_free(&key);
        mbedtls_ctr_drbg_free(&drbg);
        return seeds;
    }
}

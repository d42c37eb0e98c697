/*
 * Checks a certificate chain with mbedTLS against a list of trusted certificates and folds the
 * outcome into one result word. TlsVerifyDefaultCA first fills such a list from the platform's
 * trust evaluation and then hands it to TlsVerifyExplicitCA, so both entry points end in the same
 * mbedTLS call. The caller's error state runs through the whole path: it must be usable on entry,
 * and a result other than kTlsVerifyFailed comes back only if it is still usable at the end.
 */
#include "Modules/TLS/TLSVerify.h"

#include <cstring>

#include <mbedtls/x509_crt.h>

#include "Modules/TLS/TLSCore.h"
#include "Platform/Security/SecTrust.h"

namespace
{
    // The status mbedTLS gives for a chain it judged and turned down. TlsVerifyExplicitCA takes it
    // as a verdict and raises no error for it.
    constexpr int kTlsX509VerifyFailed = -0x2700;
    constexpr uint32_t kTlsBadCertOther = 0x100;

    // Carries the caller's callback, its data and the error state through the one data pointer
    // mbedTLS passes to its hook. It can live on the stack because the hook runs during the verify
    // call.
    struct TlsVerifyAdapter
    {
        TlsCertVerifyCallback callback;
        void* userData;
        TlsErrorState* err;
        uint32_t lastResult;
    };

    int TlsVerifyAdapterHook(void* data, mbedtls_x509_crt* certificate, int, uint32_t* flags)
    {
        auto* adapter = static_cast<TlsVerifyAdapter*>(data);
        const uint32_t result = adapter->callback(adapter->userData, TlsRefOf(certificate), TlsMapVerifyFlags(*flags),
            adapter->err);
        adapter->lastResult = result;
        // The callback's answer replaces mbedTLS's own flags: zero clears them, anything else
        // becomes one generic bit. If the error state is no longer usable, the -1 returned below
        // makes mbedTLS abandon the verification.
        const bool clean = TlsErrorStateUsable(adapter->err);
        *flags = result != 0 || !clean ? kTlsBadCertOther : 0;
        return clean ? 0 : -1;
    }

    // The platform's verdict: the anchors it found that the chain did not present, or false.
    bool TlsPlatformAnchors(TlsRef chain, TlsCertList* anchors, TlsErrorState* err)
    {
        CFMutableArrayRef presented = CFArrayCreateMutable(0);
        const size_t count = TlsCertListCount(chain);
        for (size_t i = 0; i < count; ++i)
        {
            const TlsRef cert = TlsCertListGetCert(chain, i, err);
            // Without a buffer the export just reports the length; the second call then fills a
            // buffer of that size.
            const size_t length = TlsCertExportDer(cert, nullptr, 0, err);
            TlsScratchBuffer der(length);
            TlsCertExportDer(cert, der.Data(), length, err);
            CFDataRef data = CFDataCreateWithBytesNoCopy(der.Data(), CFIndex(length));
            // An error from the lookup or from either export skips the platform's parser, so the
            // null check below covers those failures too.
            SecCertificateRef platformCert = TlsErrorStateUsable(err) ? SecCertificateCreateWithData(data) : nullptr;
            CFRelease(data);
            if (platformCert == nullptr)
            {
                TlsErrorStateRaise(err, kTlsErrorInvalidFormat);
                CFRelease(presented);
                return false;
            }
            CFArrayAppendValue(presented, AsCFType(platformCert));
            CFRelease(AsCFType(platformCert));
        }
        SecPolicyRef policy = SecPolicyCreateBasicX509();
        SecTrustRef trust = nullptr;
        // Stays invalid if the trust object can't be created, so usable becomes false and the
        // count is not asked of a null trust.
        SecTrustResultType result = kSecTrustResultInvalid;
        if (SecTrustCreateWithCertificates(presented, policy, &trust) == errSecSuccess)
            SecTrustEvaluate(trust, &result);
        CFRelease(AsCFType(policy));
        const bool usable = result == kSecTrustResultProceed || result == kSecTrustResultUnspecified ||
            result == kSecTrustResultRecoverableTrustFailure;
        const CFIndex evaluated = usable ? SecTrustGetCertificateCount(trust) : 0;
        auto appendPlatformCert = [&](CFIndex index) {
            CFDataRef data = SecCertificateCopyData(SecTrustGetCertificateAtIndex(trust, index));
            TlsCertListAppendDer(anchors, CFDataGetBytePtr(data), size_t(CFDataGetLength(data)), err);
            CFRelease(data);
        };
        if (evaluated > 1)
        {
            appendPlatformCert(evaluated - 1);
            for (CFIndex i = evaluated - 2; i >= 0; --i)
            {
                if (CFArrayContainsValue(presented, AsCFType(SecTrustGetCertificateAtIndex(trust, i))))
                    break;
                appendPlatformCert(i);
            }
        }
        if (trust != nullptr)
            CFRelease(AsCFType(trust));
        CFRelease(presented);
        return usable;
    }
}

// The low four bits pass through unchanged, so 0x0C stays 0x0C. A nonzero input never maps to
// zero: 0x1000000 matches none of the masks and falls back to kTlsVerifyFatal.
uint32_t TlsMapVerifyFlags(uint32_t flags)
{
    if (flags == 0)
        return 0;
    uint32_t result = flags & 0x0Fu;
    if ((flags & 0xC0u) != 0)
        result |= kTlsVerifyNotDone;
    if ((flags & 0x30u) != 0 || (flags & 0xFFF00u) != 0)
        result |= kTlsVerifyFatal;
    return result != 0 ? result : kTlsVerifyFatal;
}

uint32_t TlsVerifyExplicitCA(TlsRef chain, TlsRef trusted, const char* name, size_t nameLength,
    TlsCertVerifyCallback callback, void* userData, TlsErrorState* err)
{
    if (!TlsErrorStateUsable(err))
        return kTlsVerifyFailed;
    TlsCertList* peer = TlsCertFromRef(chain);
    TlsCertList* anchors = TlsCertFromRef(trusted);
    if (peer == nullptr || anchors == nullptr)
    {
        TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
        return kTlsVerifyFailed;
    }
    // A null name or a length of ~0 turns the name check off, which also keeps nameLength + 1 from
    // wrapping to zero. mbedTLS wants a terminated string, so "localhost" with length 9 is copied
    // into 10 bytes.
    const bool checkName = name != nullptr && nameLength != ~size_t(0);
    TlsScratchBuffer expected(checkName ? nameLength + 1 : 1);
    if (checkName)
        std::memcpy(expected.Data(), name, nameLength);
    expected.Data()[checkName ? nameLength : 0] = 0;
    const char* cn = checkName ? reinterpret_cast<const char*>(expected.Data()) : nullptr;

    uint32_t flags = 0;
    uint32_t result = 0;
    int status = 0;
    if (callback == nullptr)
    {
        status = mbedtls_x509_crt_verify_with_profile(peer, anchors, nullptr, &mbedtls_x509_crt_profile_default, cn,
            &flags, nullptr, nullptr);
        result = TlsMapVerifyFlags(flags);
    }
    else
    {
        TlsVerifyAdapter adapter{callback, userData, err, 0};
        status = mbedtls_x509_crt_verify_with_profile(peer, anchors, nullptr, &mbedtls_x509_crt_profile_default, cn,
            &flags, &TlsVerifyAdapterHook, &adapter);
        result = adapter.lastResult;
    }
    if (status != 0 && status != kTlsX509VerifyFailed)
        TlsErrorStateRaiseCode(err, kTlsErrorInternal, status);
    if (result == kTlsVerifyFailed)
    {
        TlsErrorStateRaise(err, kTlsErrorUnknownVerifyFailure);
        return kTlsVerifyFailed;
    }
    return TlsErrorStateUsable(err) ? result : kTlsVerifyFailed;
}

uint32_t TlsVerifyDefaultCA(TlsRef chain, const char* name, size_t nameLength, TlsCertVerifyCallback callback,
    void* userData, TlsErrorState* err)
{
    if (!TlsErrorStateUsable(err))
        return kTlsVerifyFailed;
    if (TlsCertFromRef(chain) == nullptr)
    {
        TlsErrorStateRaise(err, kTlsErrorInvalidArgument);
        return kTlsVerifyFailed;
    }
    TlsCertList* anchors = TlsCertListCreate(err);
    // The platform step can fail without raising anything; the raise below then supplies a code,
    // while an error raised earlier is kept.
    if (!TlsPlatformAnchors(chain, anchors, err) || !TlsErrorStateUsable(err))
    {
        TlsCertListFree(anchors);
        TlsErrorStateRaise(err, kTlsErrorInternal);
        return kTlsVerifyFailed;
    }
    const uint32_t result = TlsVerifyExplicitCA(chain, TlsRefOf(anchors), name, nameLength, callback, userData, err);
    TlsCertListFree(anchors);
    return result;
}

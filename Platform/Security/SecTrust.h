// A stand-in for the platform's certificate trust service and the reference-counted arrays and data
// objects it takes: certificates made from DER, a basic X.509 policy, and a trust object that builds
// the chain of presented certificates up to an anchor of the system store and evaluates it. The
// store is the ca-certificates bundle unless SecTrustSetSystemAnchors gives other anchors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

typedef int32_t OSStatus;
typedef long CFIndex;
constexpr OSStatus errSecSuccess = 0;
constexpr OSStatus errSecParam = -50;

// Reference-counted objects; CFRelease frees one at its last reference.
struct CFTypeObject
{
    CFTypeObject() = default;
    CFTypeObject(const CFTypeObject&) = delete;
    CFTypeObject& operator=(const CFTypeObject&) = delete;
    virtual ~CFTypeObject() = default;
    virtual bool Equals(const CFTypeObject& other) const { return this == &other; }
    int references = 1;
};

struct CFDataObject : CFTypeObject
{
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    std::vector<uint8_t> owned;
};

struct CFArrayObject : CFTypeObject
{
    std::vector<CFTypeObject*> values;
    ~CFArrayObject() override;
};

struct SecCertificateObject : CFTypeObject
{
    std::vector<uint8_t> der;
    bool Equals(const CFTypeObject& other) const override;
};

struct SecPolicyObject : CFTypeObject
{
};

struct SecTrustObject : CFTypeObject
{
    std::vector<std::vector<uint8_t>> presented;
    std::vector<SecCertificateObject*> chain;
    ~SecTrustObject() override;
};

typedef const CFTypeObject* CFTypeRef;
typedef const CFDataObject* CFDataRef;
typedef CFArrayObject* CFMutableArrayRef;
typedef const CFArrayObject* CFArrayRef;
typedef SecCertificateObject* SecCertificateRef;
typedef SecPolicyObject* SecPolicyRef;
typedef SecTrustObject* SecTrustRef;

// Evaluation results; the stand-in answers unspecified for a chain that ends at an anchor and
// verifies, recoverable failure for any other chain it could build, and fatal for no certificate.
enum SecTrustResultType : uint32_t
{
    kSecTrustResultInvalid = 0,
    kSecTrustResultProceed = 1,
    kSecTrustResultDeny = 3,
    kSecTrustResultUnspecified = 4,
    kSecTrustResultRecoverableTrustFailure = 5,
    kSecTrustResultFatalTrustFailure = 6,
};

void CFRelease(CFTypeRef object);
CFDataRef CFDataCreateWithBytesNoCopy(const uint8_t* bytes, CFIndex length);
const uint8_t* CFDataGetBytePtr(CFDataRef data);
CFIndex CFDataGetLength(CFDataRef data);
CFMutableArrayRef CFArrayCreateMutable(CFIndex capacity);
void CFArrayAppendValue(CFMutableArrayRef array, CFTypeRef value);
CFIndex CFArrayGetCount(CFArrayRef array);
CFTypeRef CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);
// Compares by value: certificates are equal when their DER bytes are.
bool CFArrayContainsValue(CFArrayRef array, CFTypeRef value);

// Null when the bytes are not one DER certificate.
SecCertificateRef SecCertificateCreateWithData(CFDataRef data);
// A new data object holding a copy of the certificate's DER.
CFDataRef SecCertificateCopyData(SecCertificateRef certificate);
SecPolicyRef SecPolicyCreateBasicX509();
OSStatus SecTrustCreateWithCertificates(CFArrayRef certificates, SecPolicyRef policy, SecTrustRef* trust);
OSStatus SecTrustEvaluate(SecTrustRef trust, SecTrustResultType* result);
// The evaluated chain, leaf first and the anchor last when one was found.
CFIndex SecTrustGetCertificateCount(SecTrustRef trust);
SecCertificateRef SecTrustGetCertificateAtIndex(SecTrustRef trust, CFIndex index);

// Replaces the system store by the PEM certificates of the text (null: back to the bundle).
void SecTrustSetSystemAnchors(const char* pem, size_t length);

inline CFTypeRef AsCFType(const CFTypeObject* object)
{
    return object;
}

/*
 * Decides whether a list of presented certificates leads to a trusted root, behind small
 * reference-counted data, array, certificate and trust objects. DER bytes become certificate
 * objects, an array of them goes into a trust object that copies their bytes, and SecTrustEvaluate
 * parses those copies, rebuilds the chain and stores it on the trust object for the chain getters.
 * The getters therefore answer zero or null until an evaluation has run. The anchors are shared by
 * the whole process behind one mutex and are read anew at each evaluation, so a change of anchors
 * counts from the next evaluation on.
 */
#include "Platform/Security/SecTrust.h"

#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <mbedtls/x509_crt.h>

namespace
{
    std::mutex s_SecAnchorLock;
    // Kept apart from the text because an override may hold no certificates at all, and that must
    // not fall back to the bundle.
    bool s_SecAnchorsOverridden = false;
    std::string s_SecAnchorPem;

    std::string SecSystemAnchorPem()
    {
        // Held while the text is copied out, so a concurrent SecTrustSetSystemAnchors cannot
        // change it halfway.
        std::lock_guard<std::mutex> guard(s_SecAnchorLock);
        if (s_SecAnchorsOverridden)
            return s_SecAnchorPem;
        // A bundle that cannot be opened yields an empty text, which SecTrustEvaluate treats as
        // having no anchors.
        std::ifstream in("/etc/ssl/certs/ca-certificates.crt", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The new object starts with one reference, which belongs to the caller: the chain vector
    // here, or the client of SecCertificateCreateWithData.
    SecCertificateObject* SecNewCertificate(const unsigned char* der, size_t length)
    {
        auto* certificate = new SecCertificateObject();
        certificate->der.assign(der, der + length);
        return certificate;
    }

    const mbedtls_x509_crt* SecFindIssuer(const mbedtls_x509_crt& child, const mbedtls_x509_crt* candidates)
    {
        // An initialised but unfilled mbedtls list still has one node, whose raw.p is null, so
        // that test is what makes an empty list match nothing.
        for (const mbedtls_x509_crt* c = candidates; c != nullptr && c->raw.p != nullptr; c = c->next)
            if (c->subject_raw.len == child.issuer_raw.len &&
                std::memcmp(c->subject_raw.p, child.issuer_raw.p, c->subject_raw.len) == 0)
                return c;
        return nullptr;
    }

    bool SecSameCertificate(const mbedtls_x509_crt& a, const mbedtls_x509_crt& b)
    {
        return a.raw.len == b.raw.len && std::memcmp(a.raw.p, b.raw.p, a.raw.len) == 0;
    }

    // Follows issuers through the presented certificates, then into the anchors; answers whether the
    // chain ended at an anchor.
    bool SecBuildChain(SecTrustObject& trust, const mbedtls_x509_crt& presented, const mbedtls_x509_crt& anchors)
    {
        // With a leaf and an intermediate presented and the root among the anchors, the first pass
        // pushes the leaf and moves to the intermediate, and the second pushes the intermediate
        // and then the root, giving a chain of three.
        const mbedtls_x509_crt* current = &presented;
        // The bound ends the walk when presented certificates name each other as issuers in a
        // circle.
        for (int depth = 0; depth < 16; ++depth)
        {
            trust.chain.push_back(SecNewCertificate(current->raw.p, current->raw.len));
            if (const mbedtls_x509_crt* anchor = SecFindIssuer(*current, &anchors))
            {
                // A self-signed certificate that is itself an anchor finds itself here and must
                // not appear twice in the chain.
                if (!SecSameCertificate(*anchor, *current))
                    trust.chain.push_back(SecNewCertificate(anchor->raw.p, anchor->raw.len));
                return true;
            }
            // The search starts after the leaf, which is the head of the presented list.
            const mbedtls_x509_crt* issuer = SecFindIssuer(*current, presented.next);
            if (issuer == nullptr || SecSameCertificate(*issuer, *current))
                return false;
            current = issuer;
        }
        return false;
    }
}

CFArrayObject::~CFArrayObject()
{
    for (CFTypeObject* value : values)
        CFRelease(value);
}

bool SecCertificateObject::Equals(const CFTypeObject& other) const
{
    const auto* certificate = dynamic_cast<const SecCertificateObject*>(&other);
    return certificate != nullptr && certificate->der == der;
}

SecTrustObject::~SecTrustObject()
{
    for (SecCertificateObject* certificate : chain)
        CFRelease(certificate);
}

void CFRelease(CFTypeRef object)
{
    auto* mutableObject = const_cast<CFTypeObject*>(object);
    // Deleting through the base pointer works because CFTypeObject has a virtual destructor;
    // arrays and trust objects release what they hold in theirs.
    if (mutableObject != nullptr && --mutableObject->references == 0)
        delete mutableObject;
}

CFDataRef CFDataCreateWithBytesNoCopy(const uint8_t* bytes, CFIndex length)
{
    // Nothing is copied and owned stays empty, so the caller's bytes must outlive the object.
    auto* data = new CFDataObject();
    data->bytes = bytes;
    data->length = length > 0 ? size_t(length) : 0;
    return data;
}

const uint8_t* CFDataGetBytePtr(CFDataRef data)
{
    return data != nullptr ? data->bytes : nullptr;
}

CFIndex CFDataGetLength(CFDataRef data)
{
    return data != nullptr ? CFIndex(data->length) : 0;
}

CFMutableArrayRef CFArrayCreateMutable(CFIndex)
{
    return new CFArrayObject();
}

void CFArrayAppendValue(CFMutableArrayRef array, CFTypeRef value)
{
    if (array == nullptr || value == nullptr)
        return;
    // The array takes a reference of its own, which its destructor gives back, so the caller still
    // has to release the one it holds.
    auto* retained = const_cast<CFTypeObject*>(value);
    ++retained->references;
    array->values.push_back(retained);
}

CFIndex CFArrayGetCount(CFArrayRef array)
{
    return array != nullptr ? CFIndex(array->values.size()) : 0;
}

CFTypeRef CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index)
{
    if (array == nullptr || index < 0 || size_t(index) >= array->values.size())
        return nullptr;
    // No reference is added: the pointer is good only as long as the array or another owner keeps
    // the element.
    return array->values[size_t(index)];
}

bool CFArrayContainsValue(CFArrayRef array, CFTypeRef value)
{
    if (array == nullptr || value == nullptr)
        return false;
    for (const CFTypeObject* element : array->values)
        if (element->Equals(*value))
            return true;
    return false;
}

SecCertificateRef SecCertificateCreateWithData(CFDataRef data)
{
    if (data == nullptr || data->bytes == nullptr || data->length == 0)
        return nullptr;
    // Parsed only to check the bytes; the object keeps the DER and SecTrustEvaluate parses it
    // again.
    mbedtls_x509_crt parsed;
    mbedtls_x509_crt_init(&parsed);
    const int result = mbedtls_x509_crt_parse_der(&parsed, data->bytes, data->length);
    mbedtls_x509_crt_free(&parsed);
    return result == 0 ? SecNewCertificate(data->bytes, data->length) : nullptr;
}

CFDataRef SecCertificateCopyData(SecCertificateRef certificate)
{
    if (certificate == nullptr)
        return nullptr;
    auto* data = new CFDataObject();
    data->owned = certificate->der;
    // Must follow the copy into owned, because bytes points into that vector.
    data->bytes = data->owned.data();
    data->length = data->owned.size();
    return data;
}

SecPolicyRef SecPolicyCreateBasicX509()
{
    return new SecPolicyObject();
}

OSStatus SecTrustCreateWithCertificates(CFArrayRef certificates, SecPolicyRef policy, SecTrustRef* trust)
{
    if (certificates == nullptr || policy == nullptr || trust == nullptr)
        return errSecParam;
    auto* created = new SecTrustObject();
    // Elements that are not certificates are skipped. The DER is copied, so the array may be
    // released right after this call.
    for (const CFTypeObject* value : certificates->values)
        if (const auto* certificate = dynamic_cast<const SecCertificateObject*>(value))
            created->presented.push_back(certificate->der);
    *trust = created;
    return errSecSuccess;
}

OSStatus SecTrustEvaluate(SecTrustRef trust, SecTrustResultType* result)
{
    if (trust == nullptr || result == nullptr)
        return errSecParam;
    // A repeated evaluation starts with an empty chain, which ends the life of certificates handed
    // out by SecTrustGetCertificateAtIndex unless someone else holds a reference.
    for (SecCertificateObject* certificate : trust->chain)
        CFRelease(certificate);
    trust->chain.clear();
    mbedtls_x509_crt presented;
    mbedtls_x509_crt anchors;
    mbedtls_x509_crt_init(&presented);
    mbedtls_x509_crt_init(&anchors);
    // An empty list counts as unparsed. After the first failure the short circuit skips the
    // remaining certificates.
    bool parsed = !trust->presented.empty();
    for (const std::vector<uint8_t>& der : trust->presented)
        parsed = parsed && mbedtls_x509_crt_parse_der(&presented, der.data(), der.size()) == 0;
    if (!parsed)
    {
        *result = kSecTrustResultFatalTrustFailure;
        mbedtls_x509_crt_free(&presented);
        // The call itself succeeded; the verdict is in result alone.
        return errSecSuccess;
    }
    const std::string pem = SecSystemAnchorPem();
    // For PEM input mbedtls wants the terminating null counted in the length, hence c_str() and
    // the extra one.
    if (!pem.empty())
        mbedtls_x509_crt_parse(&anchors, reinterpret_cast<const unsigned char*>(pem.c_str()), pem.size() + 1);
    // The walk matches names only; signatures and validity are checked by the mbedtls verification
    // after it, which runs only for an anchored chain.
    const bool anchored = SecBuildChain(*trust, presented, anchors);
    uint32_t flags = 0;
    const bool verified = anchored &&
        mbedtls_x509_crt_verify(&presented, &anchors, nullptr, nullptr, &flags, nullptr, nullptr) == 0;
    *result = verified ? kSecTrustResultUnspecified : kSecTrustResultRecoverableTrustFailure;
    // The chain holds copies of the DER, so both parsed lists can go here.
    mbedtls_x509_crt_free(&anchors);
    mbedtls_x509_crt_free(&presented);
    return errSecSuccess;
}

CFIndex SecTrustGetCertificateCount(SecTrustRef trust)
{
    return trust != nullptr ? CFIndex(trust->chain.size()) : 0;
}

SecCertificateRef SecTrustGetCertificateAtIndex(SecTrustRef trust, CFIndex index)
{
    if (trust == nullptr || index < 0 || size_t(index) >= trust->chain.size())
        return nullptr;
    // Borrowed from the trust object: valid until its next evaluation or its last release.
    return trust->chain[size_t(index)];
}

void SecTrustSetSystemAnchors(const char* pem, size_t length)
{
    std::lock_guard<std::mutex> guard(s_SecAnchorLock);
    s_SecAnchorsOverridden = pem != nullptr;
    // With a null text the length is ignored and the stored copy is emptied.
    s_SecAnchorPem.assign(pem != nullptr ? pem : "", pem != nullptr ? length : 0);
}

// The TLS module's certificate reader, for the modules that are handed certificates (the web request
// transport checks a server's chain with it before a certificate handler judges it). The TLS module
// installs itself when it initialises; until then the getter answers a do-nothing object that reads
// no certificate.
#pragma once

#include <cstddef>
#include <cstdint>

class ITLS
{
public:
    virtual ~ITLS() {}
    virtual bool IsRegistered() const { return false; }
    // Whether the bytes parse as an X.509 certificate in DER.
    virtual bool ParsesAsCertificateDer(const uint8_t* /*bytes*/, size_t /*length*/) { return false; }
};

ITLS& GetTLSModule();
// Null puts the do-nothing object back.
void SetTLSModule(ITLS* module);

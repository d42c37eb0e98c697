// Certificate verification of the TLS module: against an explicit CA list with mbedTLS, or against the
// platform's trust store, whose chain's anchors mbedTLS then verifies against.
#pragma once

#include "Modules/TLS/TLSTypes.h"

// mbedTLS verification flags as verify result bits.
uint32_t TlsMapVerifyFlags(uint32_t flags);
uint32_t TlsVerifyExplicitCA(TlsRef chain, TlsRef trusted, const char* name, size_t nameLength,
    TlsCertVerifyCallback callback, void* userData, TlsErrorState* err);
uint32_t TlsVerifyDefaultCA(TlsRef chain, const char* name, size_t nameLength, TlsCertVerifyCallback callback,
    void* userData, TlsErrorState* err);

// TLS contexts over mbedTLS: one end of a connection, stepped without blocking through the caller's
// read and write callbacks.
#pragma once

#include "Modules/TLS/TLSTypes.h"

// Each function declared here goes by address into the TlsInterface slot of the same name in
// TLSModule.cpp. The types must match exactly, so a changed parameter here needs the same change
// in TLSTypes.h or the assignment no longer compiles.
TlsContext* TlsContextCreateServer(TlsProtocolRange range, TlsCallbacks callbacks, TlsRef chain, TlsRef key,
    TlsErrorState* err);
TlsContext* TlsContextCreateClient(TlsProtocolRange range, TlsCallbacks callbacks, const char* name, size_t nameLength,
    TlsErrorState* err);
void TlsContextRequireClientAuth(TlsContext* context, TlsRef caList, TlsErrorState* err);
void TlsContextSetCertificateCallback(TlsContext* context, TlsCertificateCallback callback, void* userData,
    TlsErrorState* err);
void TlsContextSetTraceCallback(TlsContext* context, TlsTraceCallback callback, void* userData, TlsErrorState* err);
void TlsContextSetVerifyCallback(TlsContext* context, TlsVerifyCallback callback, void* userData, TlsErrorState* err);
void TlsContextSetCipherSuites(TlsContext* context, const int32_t* suites, size_t count, TlsErrorState* err);
uint32_t TlsContextGetCipherSuite(TlsContext* context, TlsErrorState* err);
uint32_t TlsContextGetProtocol(TlsContext* context, TlsErrorState* err);
uint32_t TlsContextProcessHandshake(TlsContext* context, TlsErrorState* err);
// The size_t result cannot be negative, so a failure has to be read from err and not from the
// count.
size_t TlsContextRead(TlsContext* context, uint8_t* buffer, size_t length, TlsErrorState* err);
size_t TlsContextWrite(TlsContext* context, const uint8_t* bytes, size_t length, TlsErrorState* err);
int TlsContextNotifyClose(TlsContext* context, TlsErrorState* err);
// Takes no error state, so a caller whose state already holds an error can still release the
// context.
void TlsContextFree(TlsContext* context);

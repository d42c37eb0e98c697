// The TLS module: its function table goes to the managed runtime when the module initialises.
#include "Modules/TLS/TLSModule.h"

#include "Modules/TLS/Public/TLSModule.h"
#include "Modules/TLS/TLSContext.h"
#include "Modules/TLS/TLSCore.h"
#include "Modules/TLS/TLSVerify.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

namespace
{
    // Slots are assigned by name, so the compiler checks each signature, while the managed side
    // reads them by position: reordering the struct in TLSTypes.h would compile here and still
    // break that reader.
    TlsInterface BuildTlsInterface()
    {
        // The braces zero the table first, so a slot added to the struct but not assigned here is
        // null and not garbage.
        TlsInterface table{};
        table.invalidHandle = kTlsInvalidHandle;
        // TLS 1.0 up to 1.2.
        table.defaultProtocols = TlsProtocolRange{0, 2};
        table.ErrorStateCreate = &TlsErrorStateCreate;
        table.ErrorStateRaise = &TlsErrorStateRaise;
        table.KeyGetRef = &TlsKeyGetRef;
        table.KeyParseDer = &TlsKeyParseDer;
        table.KeyParsePem = &TlsKeyParsePem;
        table.KeyFree = &TlsKeyFree;
        table.CertExportDer = &TlsCertExportDer;
        table.CertListGetRef = &TlsCertListGetRef;
        table.CertListGetCert = &TlsCertListGetCert;
        table.CertListCreate = &TlsCertListCreate;
        table.CertListAppend = &TlsCertListAppend;
        table.CertListAppendDer = &TlsCertListAppendDer;
        table.CertListAppendPem = &TlsCertListAppendPem;
        table.CertListFree = &TlsCertListFree;
        table.VerifyDefaultCA = &TlsVerifyDefaultCA;
        table.VerifyExplicitCA = &TlsVerifyExplicitCA;
        table.TlsContextCreateServer = &TlsContextCreateServer;
        table.TlsContextCreateClient = &TlsContextCreateClient;
        table.TlsContextRequireClientAuth = &TlsContextRequireClientAuth;
        table.TlsContextSetCertificateCallback = &TlsContextSetCertificateCallback;
        table.TlsContextSetTraceCallback = &TlsContextSetTraceCallback;
        table.TlsContextSetVerifyCallback = &TlsContextSetVerifyCallback;
        table.TlsContextSetCipherSuites = &TlsContextSetCipherSuites;
        table.TlsContextGetCipherSuite = &TlsContextGetCipherSuite;
        table.TlsContextGetProtocol = &TlsContextGetProtocol;
        table.TlsContextProcessHandshake = &TlsContextProcessHandshake;
        table.TlsContextRead = &TlsContextRead;
        table.TlsContextWrite = &TlsContextWrite;
        table.TlsContextNotifyClose = &TlsContextNotifyClose;
        table.TlsContextFree = &TlsContextFree;
        table.RandomGenerateBytes = &TlsRandomGenerateBytes;
        return table;
    }

    // The certificate reader other modules reach through Public/TLSModule.h.
    class TLSModule : public ITLS
    {
    public:
        bool IsRegistered() const override { return true; }
        // Parses into a temporary list and keeps only the yes or no. Null or empty input is
        // refused by the parser and gives false, and the error stays in the local state.
        bool ParsesAsCertificateDer(const uint8_t* bytes, size_t length) override
        {
            TlsErrorState err = TlsErrorStateCreate();
            TlsCertList* list = TlsCertListParseDer(bytes, length, &err);
            const bool parsed = list != nullptr && TlsErrorStateUsable(&err);
            // Needed on both paths: it frees the list after a success and accepts the null of a
            // failure.
            TlsCertListFree(list);
            return parsed;
        }
    };
    // A static object, so the pointer given out at initialisation needs no owner and is not freed
    // at cleanup.
    TLSModule s_TLSModule;

    // Makes a repeated initialisation do nothing until cleanup has run.
    bool s_TLSModuleInstalled = false;

    // This module has no work in the static phase.
    void TLSModuleStatic() {}

    void TLSModuleInitialize()
    {
        if (s_TLSModuleInstalled)
            return;
        s_TLSModuleInstalled = true;
        // The table is a function-local static, so the address stays valid until the program
        // exits.
        ScriptingApi::SetTlsInterface(&GetTlsFunctionTable());
        SetTLSModule(&s_TLSModule);
    }

    // Resetting the flag lets a later initialisation install everything again. Only the ITLS
    // pointer is withdrawn here; the function table stays with the scripting side.
    void TLSModuleCleanup()
    {
        s_TLSModuleInstalled = false;
        SetTLSModule(nullptr);
    }

    void RegisterTLSModule(ModuleRegistry& registry)
    {
        registry.staticCallbacks.Register(&TLSModuleStatic);
        registry.initializeCallbacks.Register(&TLSModuleInitialize);
        registry.cleanupCallbacks.Register(&TLSModuleCleanup);
    }
    StaticModuleRegistration s_TLSModuleRegistration("TLS", &RegisterTLSModule);
}

// The language guarantees that the static is built once, even when several threads make the first
// call together.
const TlsInterface& GetTlsFunctionTable()
{
    // mbedTLS here is built with its own pthread mutexes, so there are no threading functions to
    // install: the shared generator is serialised by those.
    static const TlsInterface s_TlsInterface = BuildTlsInterface();
    return s_TlsInterface;
}

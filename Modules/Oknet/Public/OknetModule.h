// The transport as the engine sees it: the engine's interface of a network module. The transport's
// manager installs itself while it runs (between a start and Cleanup); otherwise the getter answers a
// do-nothing object. Scripts reach the transport through the module's own bindings; the managed
// networking layer shares its error byte.
#pragma once

#include <cstdint>

// The error byte of every transport operation.
enum class TransportError : uint8_t
{
    Ok = 0,
    WrongHost = 1,
    WrongConnection = 2,
    WrongChannel = 3,
    NoResources = 4,
    BadMessage = 5,
    Timeout = 6,
    MessageTooLong = 7,
    WrongOperation = 8,
    VersionMismatch = 9,
    ChannelConfigMismatch = 10,
};

class INetwork
{
public:
    INetwork() = default;
    INetwork(const INetwork&) = delete;
    INetwork& operator=(const INetwork&) = delete;
    virtual ~INetwork();
    // Nothing in the engine calls these.
    virtual void NetworkUpdate();
    virtual void NetworkOnApplicationQuit();
};

INetwork& GetOknetModule();
// Installs the running transport; null puts the do-nothing object back.
void SetOknetModule(INetwork* module);

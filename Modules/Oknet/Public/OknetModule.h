// The transport as the engine sees it: the engine's interface of a network module. The transport's
// manager installs itself while it runs (between a start and Cleanup); otherwise the getter answers a
// do-nothing object. Scripts reach the transport through the module's own bindings.
#pragma once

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

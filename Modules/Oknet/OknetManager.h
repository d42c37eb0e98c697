// The one object through which the engine and scripts reach the native transport. It exists between a
// start (InitializeClass, InitializeClassWithConfig) and Cleanup; it is itself the net library manager,
// and adds the single-instance life cycle, the bridges from the configuration's two callbacks to managed
// delegates, the suspend notice, and the packet statistics scripts report.
#pragma once

#include <cstdint>

#include "Modules/Oknet/OknetNetLibraryManager.h"
#include "Modules/Oknet/Public/OknetModule.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

class OknetManager : public INetwork, public Oknet::NetLibraryManager
{
public:
    static constexpr int32_t kPacketStatCount = 255;

    // Starts the transport with the default global configuration unless it runs already.
    static OknetManager* InitializeClass();
    // Starts it from the record (null acts as InitializeClass); the record gets the delegate bridges.
    static OknetManager* InitializeClassWithConfig(OknetGlobalConfig* config);
    // Raises the managed null-reference error while the transport is stopped.
    static OknetManager& Get();
    // The manager, or null while stopped (native callers).
    static OknetManager* GetIfStarted();
    static bool IsStarted();
    static void Cleanup();

    // A strong handle on the delegate replaces the one held before; null empties the holder.
    static void SetNetworkEventAvailableCallback(ScriptingObjectPtr managedDelegate);
    static void SetConnectionReadyForSendCallback(ScriptingObjectPtr managedDelegate);
    // The bridges the configuration's callbacks are set to (any thread).
    static void NetworkEventAvailableBridge(int32_t hostId);
    static void ConnectionReadyForSendBridge(int32_t hostId, int32_t connectionId);

    // Direction 0 or 1 and an id from 0 to 254 store the message count; anything else is ignored.
    void SetPacketStat(int32_t direction, int32_t statId, int32_t messageCount, int32_t byteCount);
    int32_t GetPacketStat(int32_t direction, int32_t statId) const;
    static void SetMulticastLock(bool) {}

    void NetworkUpdate() override {}
    void NetworkOnApplicationQuit() override {}

private:
    explicit OknetManager(const OknetGlobalConfig& config);
    ~OknetManager() override;
    static OknetManager* Create(const OknetGlobalConfig& config);

    int32_t m_PacketStats[2][kPacketStatCount];
};

// The module's registration: an empty class list and a module-initialised flag.
bool IsOknetModuleInitialized();

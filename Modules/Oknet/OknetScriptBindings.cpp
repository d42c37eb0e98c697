// The native halves of the transport's internal calls: the wrappers of the configuration records
// (each managed wrapper keeps its record's address as its first field) and the static entry points
// of the scripts' transport API. Calls that need a running transport raise OknetManager::Get's error.
#include <cstdint>

#include "Modules/Oknet/OknetConfiguration.h"
#include "Modules/Oknet/OknetManager.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"

namespace
{
    // The caller passes the address of its own error byte, and writing through the returned
    // reference fills that byte directly, with nothing to copy back. This holds only while
    // TransportError occupies a single byte; a wider type would write past the caller's variable.
    // The pointer is not tested, so each entry point that takes an error must be given a valid
    // one.
    TransportError& ErrorOf(uint8_t* error)
    {
        return *reinterpret_cast<TransportError*>(error);
    }

    // The address stored in a wrapper carries no type, so nothing here can tell one kind of record
    // from another: the caller must name the Record that belongs to the wrapper it holds. Calls on
    // the wrapper itself keep the default parameter name, while calls that receive a wrapper as an
    // argument pass that argument's name, so that the error points at the right one.
    template<class Record>
    Record& RecordOf(ScriptingObjectPtr self, const char* parameterName = "_ludex_self")
    {
        void* native = ScriptingObjectGetNativePtr(self);
        // The return below dereferences the address, so this raise has to leave the function.
        if (native == nullptr)
            Scripting::RaiseArgumentNullException(parameterName);
        return *static_cast<Record*>(native);
    }

    // Names the record type once for the connection configuration calls; a wrapper with no record
    // raises under the default self name.
    OknetConnectionConfig& ConnectionConfigOf(ScriptingObjectPtr self)
    {
        return RecordOf<OknetConnectionConfig>(self);
    }

    // A managed byte array seen in place, with a length never past the array's own.
    struct ByteView
    {
        // Data() points into what this marshaller exposes, so the view must stay in scope until
        // the native call that uses the pointer has returned.
        BlittableArrayMarshaller<uint8_t> bytes;
        explicit ByteView(ScriptingArrayPtr array) : bytes(array) {}
        // An empty array gives null rather than a pointer with nothing behind it. Together with
        // Clamp, which then gives 0 for whatever length was asked, the callee sees the pair null
        // and 0.
        uint8_t* Data() { return bytes.empty() ? nullptr : bytes.data(); }
        int32_t Clamp(int32_t length) const
        {
            // The sign has to be tested before the cast below: -1 as a size_t is a huge number, so
            // it would count as too long and give the whole array's length instead of 0.
            if (length < 0)
                return 0;
            // For a 16-byte array, a length of 20 becomes 16 and a length of 10 stays 10.
            return size_t(length) > bytes.size() ? int32_t(bytes.size()) : length;
        }
        // Answers yes or no instead of shortening, for calls where a cut length would change the
        // meaning of the data. For a 16-byte array, 0 to 16 are held, while 17 and -1 are not.
        bool Holds(int32_t length) const { return length >= 0 && size_t(length) <= bytes.size(); }
    };

    // Only a C string is handed on, without its length, so the managed text ends at the first zero
    // character.
    ScriptingStringPtr NewText(const core::string& text)
    {
        return ScriptingApi::NewString(text.c_str());
    }

    // Connection configurations.
    void* ConnectionConfigInternal_InternalCreate()
    {
        // The raw address is the result, and the managed side owns it from here on: the record
        // lives until that address is passed to InternalDestroy.
        return OknetConfiguration::CreateConnectionConfig();
    }

    // Takes the address itself, not the wrapper, so it cannot reset the wrapper's field. The
    // managed side must forget the address afterwards, since a second call with it would release
    // the same record twice. A null address does nothing.
    void ConnectionConfigInternal_InternalDestroy(void* record)
    {
        if (record != nullptr)
            OknetConfiguration::DestroyConnectionConfig(static_cast<OknetConnectionConfig*>(record));
    }

    // Only the low 8 bits of qos go on, so it has to lie between 0 and 255; 256 would arrive as 0.
    uint8_t ConnectionConfigInternal_AddChannel(ScriptingObjectPtr self, int32_t qos)
    {
        return OknetConfiguration::AddChannel(ConnectionConfigOf(self), uint8_t(qos));
    }

    // The size goes through CheckPacketSize, whose verdict is returned to the script. That is why
    // packet size has no row in the table of plain setters.
    bool ConnectionConfigInternal_SetPacketSize(ScriptingObjectPtr self, uint16_t size)
    {
        return OknetConfiguration::CheckPacketSize(ConnectionConfigOf(self), size);
    }

    // The three path calls differ only in the configuration function they end in, so that function
    // is a template argument and the steps around it are shared.
    template<int32_t (*Set)(OknetConnectionConfig&, const char*)>
    int32_t SetPath(ScriptingObjectPtr self, ScriptingStringPtr path)
    {
        // Resolved before the string is marshalled, so a wrapper without a record raises before
        // the path is looked at.
        OknetConnectionConfig& config = ConnectionConfigOf(self);
        StringArgumentMarshaller text(path);
        // The C string belongs to the local marshaller and goes away with it, so Set must copy the
        // path if it is to outlast this call.
        return Set(config, text.GetCStringOrEmpty());
    }

    // This and the next two exist as plainly named functions because the registration macro forms
    // the function's name by joining class and member, which an instantiation of SetPath could not
    // match.
    int32_t ConnectionConfigInternal_SetSSLCertFilePath(ScriptingObjectPtr self, ScriptingStringPtr path)
    {
        return SetPath<&OknetConfiguration::SetSSLCertFilePath>(self, path);
    }

    int32_t ConnectionConfigInternal_SetSSLPrivateKeyFilePath(ScriptingObjectPtr self, ScriptingStringPtr path)
    {
        return SetPath<&OknetConfiguration::SetSSLPrivateKeyFilePath>(self, path);
    }

    int32_t ConnectionConfigInternal_SetSSLCAFilePath(ScriptingObjectPtr self, ScriptingStringPtr path)
    {
        return SetPath<&OknetConfiguration::SetSSLCAFilePath>(self, path);
    }

    bool ConnectionConfigInternal_MakeChannelsSharedOrder(ScriptingObjectPtr self, ScriptingArrayPtr channelIds)
    {
        OknetConnectionConfig& config = ConnectionConfigOf(self);
        ByteView ids(channelIds);
        // The script passes no separate length, so the array's own size is the count and needs no
        // clamping. An empty array arrives as null with a count of 0.
        return OknetConfiguration::MakeChannelsSharedOrder(config, ids.Data(), ids.bytes.size());
    }

// The plain setters: member, value type, the record part and field they store.
#define LUDEX_OKNET_CONNECTION_SETTERS(X) \
    X(FragmentSize, uint16_t, m_ProtocolRequired, m_FragmentSize) \
    X(ResendTimeout, uint32_t, m_ProtocolRequired, m_ResendTimeout) \
    X(DisconnectTimeout, uint32_t, m_ProtocolRequired, m_DisconnectTimeout) \
    X(ConnectTimeout, uint32_t, m_ProtocolRequired, m_ConnectTimeout) \
    X(MinUpdateTimeout, uint32_t, m_ProtocolOptional, m_MinUpdateTimeout) \
    X(PingTimeout, uint32_t, m_ProtocolRequired, m_PingTimeout) \
    X(ReducedPingTimeout, uint32_t, m_ProtocolRequired, m_ReducedPingTimeout) \
    X(AllCostTimeout, uint32_t, m_ProtocolRequired, m_AllCostTimeout) \
    X(NetworkDropThreshold, uint8_t, m_ProtocolOptional, m_NetworkDropThreshold) \
    X(OverflowDropThreshold, uint8_t, m_ProtocolOptional, m_OverflowDropThreshold) \
    X(MaxConnectionAttempt, uint8_t, m_ProtocolOptional, m_MaxConnectionAttempt) \
    X(AckDelay, uint32_t, m_ProtocolOptional, m_AckDelay) \
    X(SendDelay, uint32_t, m_ProtocolOptional, m_SendDelay) \
    X(MaxCombinedReliableMessageSize, uint16_t, m_ProtocolOptional, m_MaxCombinedReliableMessageSize) \
    X(MaxCombinedReliableMessageCount, uint16_t, m_ProtocolOptional, m_MaxCombinedReliableMessageAmount) \
    X(MaxSentMessageQueueSize, uint16_t, m_ProtocolOptional, m_MaxSentMessageQueueSize) \
    X(InitialBandwidth, uint32_t, m_ProtocolOptional, m_InitialBandwidth) \
    X(BandwidthPeakFactor, float, m_ProtocolOptional, m_BandwidthPeakFactor) \
    X(WebSocketReceiveBufferMaxSize, uint16_t, m_ProtocolOptional, m_WebSocketReceiveBufferMaxSize) \
    X(UdpSocketReceiveBufferMaxSize, uint32_t, m_ProtocolOptional, m_UdpSocketReceiveBufferMaxSize)

// Turns each row of the table into one function. The PingTimeout row, for example, becomes
// ConnectionConfigInternal_set_PingTimeout and writes m_ProtocolRequired.m_PingTimeout. Values are
// stored as given, with no range check. The field has its own column because it may differ from
// the member: MaxCombinedReliableMessageCount is stored in m_MaxCombinedReliableMessageAmount.
#define LUDEX_OKNET_CONNECTION_SETTER(member, type, part, field) \
    void ConnectionConfigInternal_set_##member(ScriptingObjectPtr self, type value) \
    { \
        ConnectionConfigOf(self).part.field = value; \
    }
    // The table itself stays defined after this, because the registrations at the end expand it
    // again. A new row therefore gains both its function and its registration.
    LUDEX_OKNET_CONNECTION_SETTERS(LUDEX_OKNET_CONNECTION_SETTER)
#undef LUDEX_OKNET_CONNECTION_SETTER

    void ConnectionConfigInternal_set_AcksType(ScriptingObjectPtr self, uint8_t value)
    {
        // Handed to CheckAcksType instead of being stored here, so it cannot be a table row. The
        // call returns nothing, so the script gets no result from the check.
        OknetConfiguration::CheckAcksType(ConnectionConfigOf(self), value);
    }

    void ConnectionConfigInternal_set_UsePlatformSpecificProtocols(ScriptingObjectPtr self, bool value)
    {
        // The flag is written as exactly 1 or 0, a conversion the table's plain assignment does
        // not spell out.
        ConnectionConfigOf(self).m_ProtocolRequired.m_UsePlatformSpecificProtocols = value ? 1 : 0;
    }

    // Host topologies.
    void* HostTopologyInternal_InternalCreate(ScriptingObjectPtr defaultConfig, int32_t maxDefaultConnections)
    {
        // A missing configuration raises under the name "config", since there is no topology
        // wrapper to blame yet. The connection count is narrowed to 16 bits and must fit in them:
        // 65536 would arrive as 0.
        return OknetConfiguration::CreateHostTopology(RecordOf<OknetConnectionConfig>(defaultConfig, "config"),
            uint16_t(maxDefaultConnections));
    }

    void HostTopologyInternal_InternalDestroy(void* record)
    {
        if (record != nullptr)
            OknetConfiguration::DestroyHostTopology(static_cast<OknetHostTopology*>(record));
    }

    uint16_t HostTopologyInternal_AddSpecialConnectionConfig(ScriptingObjectPtr self, ScriptingObjectPtr config)
    {
        // The topology is resolved first, so if both records are missing the error names the
        // topology's self rather than "config".
        OknetHostTopology& topology = RecordOf<OknetHostTopology>(self);
        return OknetConfiguration::AddSpecialConnectionConfig(topology,
            RecordOf<OknetConnectionConfig>(config, "config"));
    }

    // This setter and the two after it store the value unchecked; a wrapper without a record
    // raises before anything is written.
    void HostTopologyInternal_set_ReceivedMessagePoolSize(ScriptingObjectPtr self, uint16_t value)
    {
        RecordOf<OknetHostTopology>(self).m_ReceivedMessagePoolSize = value;
    }

    void HostTopologyInternal_set_SentMessagePoolSize(ScriptingObjectPtr self, uint16_t value)
    {
        RecordOf<OknetHostTopology>(self).m_SentMessagePoolSize = value;
    }

    void HostTopologyInternal_set_MessagePoolSizeGrowthFactor(ScriptingObjectPtr self, float value)
    {
        RecordOf<OknetHostTopology>(self).m_MessagePoolSizeGrowthFactor = value;
    }

    // Simulator settings.
    void* ConnectionSimulatorConfigInternal_InternalCreate(int32_t outMinDelay, int32_t outAvgDelay, int32_t inMinDelay,
        int32_t inAvgDelay, float packetLossPercentage)
    {
        // The outgoing delays come first, then the incoming ones, each as minimum and then
        // average. All four are plain integers, so the compiler would not notice a swapped pair.
        // There are no setters for this record, so these arguments are the script's one chance to
        // fill it.
        return OknetConfiguration::CreateSimulatorConfig(outMinDelay, outAvgDelay, inMinDelay, inAvgDelay,
            packetLossPercentage);
    }

    void ConnectionSimulatorConfigInternal_InternalDestroy(void* record)
    {
        if (record != nullptr)
            OknetConfiguration::DestroySimulatorConfig(static_cast<OknetSimulatorConfig*>(record));
    }

    // Global configurations.
    void* GlobalConfigInternal_InternalCreate()
    {
        // Does not go through OknetManager::Get, so a script can create and fill the record before
        // starting the transport with it.
        return OknetConfiguration::CreateGlobalConfig();
    }

    void GlobalConfigInternal_InternalDestroy(void* record)
    {
        if (record != nullptr)
            OknetConfiguration::DestroyGlobalConfig(static_cast<OknetGlobalConfig*>(record));
    }

// Two columns are enough here because the field is always the member's name with m_ in front; a
// row whose field is named otherwise would not compile. Like the connection table, it is expanded
// twice, for the functions and for their registrations.
#define LUDEX_OKNET_GLOBAL_SETTERS(X) \
    X(ThreadAwakeTimeout, uint32_t) \
    X(ReactorModel, uint8_t) \
    X(ReactorMaximumReceivedMessages, uint16_t) \
    X(ReactorMaximumSentMessages, uint16_t) \
    X(MaxPacketSize, uint16_t) \
    X(MaxHosts, uint16_t) \
    X(ThreadPoolSize, uint8_t) \
    X(MinTimerTimeout, uint32_t) \
    X(MaxTimerTimeout, uint32_t) \
    X(MinNetSimulatorTimeout, uint32_t) \
    X(MaxNetSimulatorTimeout, uint32_t)

// The MaxHosts row, for example, becomes GlobalConfigInternal_set_MaxHosts and writes m_MaxHosts.
#define LUDEX_OKNET_GLOBAL_SETTER(member, type) \
    void GlobalConfigInternal_set_##member(ScriptingObjectPtr self, type value) \
    { \
        RecordOf<OknetGlobalConfig>(self).m_##member = value; \
    }
    LUDEX_OKNET_GLOBAL_SETTERS(LUDEX_OKNET_GLOBAL_SETTER)
#undef LUDEX_OKNET_GLOBAL_SETTER

    // The transport's entry points.
    void NetworkTransport_InitializeClass()
    {
        // Called on the class and not through Get, which raises until the transport is running.
        OknetManager::InitializeClass();
    }

    void NetworkTransport_InitializeClassWithConfig(ScriptingObjectPtr config)
    {
        // Reads the address directly instead of through RecordOf, so a wrapper without a record
        // raises nothing here: the null pointer goes on, and InitializeClassWithConfig has to deal
        // with it.
        OknetManager::InitializeClassWithConfig(static_cast<OknetGlobalConfig*>(ScriptingObjectGetNativePtr(config)));
    }

    // The two unnamed integers keep the parameter list in step with the managed declaration. Their
    // values are ignored, and AddHost is given zeros in their place.
    int32_t NetworkTransport_AddHostInternal(ScriptingObjectPtr topology, ScriptingStringPtr address, int32_t port,
        int32_t, int32_t)
    {
        // Fetched before the arguments are examined, so with no transport running the script gets
        // that error even if the topology is missing too. The other entry points that use a
        // manager keep the same order.
        OknetManager& manager = OknetManager::Get();
        OknetHostTopology& record = RecordOf<OknetHostTopology>(topology, "topology");
        StringArgumentMarshaller text(address);
        // The address is read with GetCString, while the connect calls use GetCStringOrEmpty, so
        // the two groups may hand on a missing string differently. Keep that in mind before making
        // them alike.
        return manager.AddHost(&record, text.GetCString(), port, 0, 0);
    }

    int32_t NetworkTransport_AddWsHostInternal(ScriptingObjectPtr topology, ScriptingStringPtr address, int32_t port)
    {
        OknetManager& manager = OknetManager::Get();
        void* record = ScriptingObjectGetNativePtr(topology);
        // Checked by hand because RecordOf would raise an argument-null error; here the script
        // gets a null reference error with this message, unlike in AddHostInternal.
        if (record == nullptr)
            Scripting::RaiseNullReferenceException("topology is not defined");
        StringArgumentMarshaller text(address);
        return manager.AddWsHost(static_cast<OknetHostTopology*>(record), text.GetCString(), port);
    }

    // Returns nothing, so the error byte is the script's only way to learn how the call went.
    void NetworkTransport_ConnectAsNetworkHostInternal(int32_t hostId, ScriptingStringPtr address, int32_t port,
        uint64_t network, uint64_t source, uint16_t node, uint8_t* error)
    {
        OknetManager& manager = OknetManager::Get();
        StringArgumentMarshaller text(address);
        manager.ConnectAsNetworkHost(hostId, text.GetCStringOrEmpty(), port, network, source, node, ErrorOf(error));
    }

    int32_t NetworkTransport_ReceiveRelayEventFromHostInternal(int32_t hostId, uint8_t* error)
    {
        // The result is cast to a plain integer for the managed side, so its numeric values are
        // part of the contract with the scripts.
        return int32_t(OknetManager::Get().PopRelayHostData(hostId, ErrorOf(error)));
    }

    int32_t NetworkTransport_ConnectToNetworkPeerInternal(int32_t hostId, ScriptingStringPtr address, int32_t port,
        int32_t exceptionConnectionId, int32_t relaySlotId, uint64_t network, uint64_t source, uint16_t node,
        int32_t bytesPerSecond, float bucketSizeFactor, uint8_t* error)
    {
        OknetManager& manager = OknetManager::Get();
        StringArgumentMarshaller text(address);
        return manager.ConnectToNetworkPeer(hostId, text.GetCStringOrEmpty(), port, exceptionConnectionId, relaySlotId,
            network, source, node, bytesPerSecond, bucketSizeFactor, ErrorOf(error));
    }

    int32_t NetworkTransport_GetCurrentRTT(int32_t hostId, int32_t connectionId, uint8_t* error)
    {
        return OknetManager::Get().GetCurrentRTT(hostId, connectionId, ErrorOf(error));
    }

    ScriptingStringPtr NetworkTransport_GetConnectionInfo(int32_t hostId, int32_t connectionId, int32_t* port,
        uint64_t* network, uint16_t* node, uint8_t* error)
    {
        // Port, network and node are written straight into the caller's variables, so those
        // pointers must be valid too. The query runs to its end, error byte included, before the
        // managed string is made.
        return NewText(
            OknetManager::Get().GetConnectionInfo(hostId, connectionId, *port, *network, *node, ErrorOf(error)));
    }

    int32_t NetworkTransport_GetMaxPacketSize()
    {
        // There is no error byte here; a transport that is not running is reported by the raise
        // alone.
        return OknetManager::Get().GetMaxPacketSize();
    }

    bool NetworkTransport_RemoveHost(int32_t hostId)
    {
        return OknetManager::Get().RemoveHost(hostId);
    }

    bool NetworkTransport_IsStartedInternal()
    {
        // Asks the class instead of Get, so a stopped transport gives false rather than an error.
        return OknetManager::IsStarted();
    }

    int32_t NetworkTransport_Connect(int32_t hostId, ScriptingStringPtr address, int32_t port,
        int32_t exceptionConnectionId, uint8_t* error)
    {
        OknetManager& manager = OknetManager::Get();
        StringArgumentMarshaller text(address);
        return manager.Connect(hostId, text.GetCStringOrEmpty(), port, exceptionConnectionId, ErrorOf(error));
    }

    int32_t NetworkTransport_ConnectWithSimulatorInternal(int32_t hostId, ScriptingStringPtr address, int32_t port,
        int32_t exceptionConnectionId, uint8_t* error, ScriptingObjectPtr simulator)
    {
        OknetManager& manager = OknetManager::Get();
        // The simulator settings are required here and raise under the name "conf" when missing; a
        // script that wants none uses Connect instead.
        const OknetSimulatorConfig& record = RecordOf<OknetSimulatorConfig>(simulator, "conf");
        StringArgumentMarshaller text(address);
        return manager.ConnectWithSimulator(hostId, text.GetCStringOrEmpty(), port, exceptionConnectionId,
            ErrorOf(error), &record);
    }

    bool NetworkTransport_Disconnect(int32_t hostId, int32_t connectionId, uint8_t* error)
    {
        return OknetManager::Get().Disconnect(hostId, connectionId, ErrorOf(error));
    }

    // The address is a byte array here, not text, so it is passed on as bytes with a length. A
    // length of 128 with a 28-byte array goes on as 28, so the callee never reads beyond the
    // array.
    int32_t NetworkTransport_Internal_ConnectEndPoint(int32_t hostId, ScriptingArrayPtr address, int32_t length,
        int32_t exceptionConnectionId, uint8_t* error)
    {
        OknetManager& manager = OknetManager::Get();
        ByteView bytes(address);
        return manager.ConnectSockAddr(hostId, bytes.Data(), bytes.Clamp(length), exceptionConnectionId,
            ErrorOf(error));
    }

    bool NetworkTransport_SendWrapper(int32_t hostId, int32_t connectionId, int32_t channelId, ScriptingArrayPtr buffer,
        int32_t size, uint8_t* error)
    {
        OknetManager& manager = OknetManager::Get();
        ByteView bytes(buffer);
        // Lengths the transport refuses anyway keep its own errors; others must lie within the array.
        if (size > 0 && size <= kOknetMaxMessageLength && !bytes.Holds(size))
        {
            // Reached, for example, with a size of 100 and a 64-byte array, provided 100 is within
            // the limit. The call is refused rather than shortened, as a shortened message would
            // reach the other side incomplete, and Send is not called at all.
            ErrorOf(error) = TransportError::WrongOperation;
            return false;
        }
        // The size goes on unclamped. Past the check above it either fits the array or is zero,
        // negative or over the limit, so Send must reject the oversized and negative ones before
        // touching the bytes.
        return manager.Send(hostId, connectionId, channelId, bytes.Data(), size, ErrorOf(error));
    }

    // The receiving calls write into the managed array in place, never past its length.
    int32_t NetworkTransport_PopData(int32_t* hostId, int32_t* connectionId, int32_t* channelId,
        ScriptingArrayPtr buffer, int32_t bufferSize, int32_t* receivedSize, uint8_t* error)
    {
        OknetManager& manager = OknetManager::Get();
        ByteView bytes(buffer);
        // The clamped size is the room the manager may fill: a bufferSize of 4096 with a 1024-byte
        // array goes on as 1024. Host, connection, channel and received size are written through
        // the caller's pointers, so all of them must be valid.
        return int32_t(manager.PopData(*hostId, *connectionId, *channelId, bytes.Data(), bytes.Clamp(bufferSize),
            *receivedSize, ErrorOf(error)));
    }

    // Works like PopData, except that the host is chosen by the caller and passed by value instead
    // of being reported back.
    int32_t NetworkTransport_PopDataFromHost(int32_t hostId, int32_t* connectionId, int32_t* channelId,
        ScriptingArrayPtr buffer, int32_t bufferSize, int32_t* receivedSize, uint8_t* error)
    {
        OknetManager& manager = OknetManager::Get();
        ByteView bytes(buffer);
        return int32_t(manager.PopDataFromHost(hostId, *connectionId, *channelId, bytes.Data(), bytes.Clamp(bufferSize),
            *receivedSize, ErrorOf(error)));
    }

    void NetworkTransport_SetPacketStat(int32_t direction, int32_t statId, int32_t messageCount, int32_t byteCount)
    {
        OknetManager::Get().SetPacketStat(direction, statId, messageCount, byteCount);
    }

    void NetworkTransport_SetNetworkEventAvailableCallback(ScriptingObjectPtr callback)
    {
        // Set on the class, so a script can install the callback without a running transport.
        // Nothing here holds on to the managed object; keeping it reachable is up to the manager.
        // The same goes for the next setter.
        OknetManager::SetNetworkEventAvailableCallback(callback);
    }

    void NetworkTransport_SetConnectionReadyForSendCallback(ScriptingObjectPtr callback)
    {
        OknetManager::SetConnectionReadyForSendCallback(callback);
    }

    void NetworkTransport_Cleanup()
    {
        // Also called on the class, so cleaning up does not raise Get's error when no transport is
        // running.
        OknetManager::Cleanup();
    }

    bool NetworkTransport_StartBroadcastDiscoveryWithData(int32_t hostId, int32_t broadcastPort, int32_t key,
        int32_t version, int32_t subversion, ScriptingArrayPtr buffer, int32_t size, int32_t interval, uint8_t* error)
    {
        OknetManager& manager = OknetManager::Get();
        ByteView bytes(buffer);
        // A size beyond the array is cut to its length, not refused as in SendWrapper: 200 with a
        // 50-byte array broadcasts with 50.
        return manager.StartBroadcastDiscovery(hostId, broadcastPort, key, version, subversion, bytes.Data(),
            bytes.Clamp(size), interval, ErrorOf(error));
    }

    bool NetworkTransport_StartBroadcastDiscoveryWithoutData(int32_t hostId, int32_t broadcastPort, int32_t key,
        int32_t version, int32_t subversion, int32_t interval, uint8_t* error)
    {
        // Null with a length of 0 is exactly what the variant with data passes for an empty array,
        // so both end in the same manager call.
        return OknetManager::Get().StartBroadcastDiscovery(hostId, broadcastPort, key, version, subversion, nullptr, 0,
            interval, ErrorOf(error));
    }

    void NetworkTransport_StopBroadcastDiscovery()
    {
        OknetManager::Get().StopBroadcastDiscovery();
    }

    void NetworkTransport_SetBroadcastCredentials(int32_t hostId, int32_t key, int32_t version, int32_t subversion,
        uint8_t* error)
    {
        OknetManager::Get().SetBroadcastCredentials(hostId, key, version, subversion, ErrorOf(error));
    }

    ScriptingStringPtr NetworkTransport_GetBroadcastConnectionInfo(int32_t hostId, int32_t* port, uint8_t* error)
    {
        // The port and the error byte are filled in by the query before the text is turned into a
        // managed string.
        return NewText(OknetManager::Get().GetBroadcastConnectionInfo(hostId, *port, ErrorOf(error)));
    }

    void NetworkTransport_SetMulticastLock(bool enabled)
    {
        // Another call on the class that needs no running transport.
        OknetManager::SetMulticastLock(enabled);
    }

    void NetworkTransport_GetBroadcastConnectionMessageInternal(int32_t hostId, ScriptingArrayPtr buffer,
        int32_t bufferSize, int32_t* receivedSize, uint8_t* error)
    {
        OknetManager& manager = OknetManager::Get();
        ByteView bytes(buffer);
        // The message is written into the script's array, limited to the smaller of bufferSize and
        // the array's length. As nothing is returned, receivedSize and the error byte carry the
        // whole outcome.
        manager.GetBroadcastConnectionMessage(hostId, bytes.Data(), bytes.Clamp(bufferSize), *receivedSize,
            ErrorOf(error));
    }
}

// Joins the names so that one pair gives both sides: NetworkTransport and Connect tie the managed
// class name LudexEngine_Networking_NetworkTransport and its member Connect to the function
// NetworkTransport_Connect. A function must therefore be named class, underscore, member, or the
// line does not compile.
#define LUDEX_OKNET_CALL(ClassName, member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_Networking_##ClassName, member, &ClassName##_##member)

// The functions above are local to this source file, so their registrations have to stand here as
// well. One that is added without a line in this list cannot be called by the scripts.
LUDEX_OKNET_CALL(ConnectionConfigInternal, InternalCreate)
LUDEX_OKNET_CALL(ConnectionConfigInternal, InternalDestroy)
LUDEX_OKNET_CALL(ConnectionConfigInternal, AddChannel)
LUDEX_OKNET_CALL(ConnectionConfigInternal, SetPacketSize)
#define LUDEX_OKNET_CONNECTION_SETTER_CALL(member, type, part, field) \
    LUDEX_OKNET_CALL(ConnectionConfigInternal, set_##member)
LUDEX_OKNET_CONNECTION_SETTERS(LUDEX_OKNET_CONNECTION_SETTER_CALL)
#undef LUDEX_OKNET_CONNECTION_SETTER_CALL
LUDEX_OKNET_CALL(ConnectionConfigInternal, set_AcksType)
LUDEX_OKNET_CALL(ConnectionConfigInternal, set_UsePlatformSpecificProtocols)
LUDEX_OKNET_CALL(ConnectionConfigInternal, SetSSLCertFilePath)
LUDEX_OKNET_CALL(ConnectionConfigInternal, SetSSLPrivateKeyFilePath)
LUDEX_OKNET_CALL(ConnectionConfigInternal, SetSSLCAFilePath)
LUDEX_OKNET_CALL(ConnectionConfigInternal, MakeChannelsSharedOrder)

LUDEX_OKNET_CALL(HostTopologyInternal, InternalCreate)
LUDEX_OKNET_CALL(HostTopologyInternal, InternalDestroy)
LUDEX_OKNET_CALL(HostTopologyInternal, AddSpecialConnectionConfig)
LUDEX_OKNET_CALL(HostTopologyInternal, set_ReceivedMessagePoolSize)
LUDEX_OKNET_CALL(HostTopologyInternal, set_SentMessagePoolSize)
LUDEX_OKNET_CALL(HostTopologyInternal, set_MessagePoolSizeGrowthFactor)

LUDEX_OKNET_CALL(ConnectionSimulatorConfigInternal, InternalCreate)
LUDEX_OKNET_CALL(ConnectionSimulatorConfigInternal, InternalDestroy)

LUDEX_OKNET_CALL(GlobalConfigInternal, InternalCreate)
LUDEX_OKNET_CALL(GlobalConfigInternal, InternalDestroy)
#define LUDEX_OKNET_GLOBAL_SETTER_CALL(member, type) LUDEX_OKNET_CALL(GlobalConfigInternal, set_##member)
LUDEX_OKNET_GLOBAL_SETTERS(LUDEX_OKNET_GLOBAL_SETTER_CALL)
#undef LUDEX_OKNET_GLOBAL_SETTER_CALL

LUDEX_OKNET_CALL(NetworkTransport, InitializeClass)
LUDEX_OKNET_CALL(NetworkTransport, InitializeClassWithConfig)
LUDEX_OKNET_CALL(NetworkTransport, AddHostInternal)
LUDEX_OKNET_CALL(NetworkTransport, AddWsHostInternal)
LUDEX_OKNET_CALL(NetworkTransport, ConnectAsNetworkHostInternal)
LUDEX_OKNET_CALL(NetworkTransport, ReceiveRelayEventFromHostInternal)
LUDEX_OKNET_CALL(NetworkTransport, ConnectToNetworkPeerInternal)
LUDEX_OKNET_CALL(NetworkTransport, GetCurrentRTT)
LUDEX_OKNET_CALL(NetworkTransport, GetConnectionInfo)
LUDEX_OKNET_CALL(NetworkTransport, GetMaxPacketSize)
LUDEX_OKNET_CALL(NetworkTransport, RemoveHost)
LUDEX_OKNET_CALL(NetworkTransport, IsStartedInternal)
LUDEX_OKNET_CALL(NetworkTransport, Connect)
LUDEX_OKNET_CALL(NetworkTransport, ConnectWithSimulatorInternal)
LUDEX_OKNET_CALL(NetworkTransport, Disconnect)
LUDEX_OKNET_CALL(NetworkTransport, Internal_ConnectEndPoint)
LUDEX_OKNET_CALL(NetworkTransport, SendWrapper)
LUDEX_OKNET_CALL(NetworkTransport, PopData)
LUDEX_OKNET_CALL(NetworkTransport, PopDataFromHost)
LUDEX_OKNET_CALL(NetworkTransport, SetPacketStat)
LUDEX_OKNET_CALL(NetworkTransport, SetNetworkEventAvailableCallback)
LUDEX_OKNET_CALL(NetworkTransport, SetConnectionReadyForSendCallback)
LUDEX_OKNET_CALL(NetworkTransport, Cleanup)
LUDEX_OKNET_CALL(NetworkTransport, StartBroadcastDiscoveryWithData)
LUDEX_OKNET_CALL(NetworkTransport, StartBroadcastDiscoveryWithoutData)
LUDEX_OKNET_CALL(NetworkTransport, StopBroadcastDiscovery)
LUDEX_OKNET_CALL(NetworkTransport, SetBroadcastCredentials)
LUDEX_OKNET_CALL(NetworkTransport, GetBroadcastConnectionInfo)
LUDEX_OKNET_CALL(NetworkTransport, SetMulticastLock)
LUDEX_OKNET_CALL(NetworkTransport, GetBroadcastConnectionMessageInternal)
#undef LUDEX_OKNET_CALL

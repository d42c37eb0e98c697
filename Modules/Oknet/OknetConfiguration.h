// The transport's configuration records: the global configuration read when the transport starts, the
// connection configuration with its channels and shared-order groups, the host topology a host opens
// from, the simulator record, and the compiled forms a host makes when it opens, with the channel
// checksum two peers compare when they connect. All timeouts, delays and intervals are milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

typedef void (*OknetNetworkEventAvailableFunction)(int32_t hostId);
typedef void (*OknetConnectionReadyForSendFunction)(int32_t hostId, int32_t connectionId);

struct OknetGlobalConfig
{
    uint32_t m_ThreadAwakeTimeout = 10;
    uint8_t m_ReactorModel = 0;
    uint16_t m_ReactorMaximumReceivedMessages = 1024;
    uint16_t m_ReactorMaximumSentMessages = 1024;
    uint16_t m_MaxPacketSize = 2000;
    uint16_t m_MaxHosts = 16;
    uint8_t m_ThreadPoolSize = 1;
    uint32_t m_MinTimerTimeout = 1;
    uint32_t m_MaxTimerTimeout = 12000;
    uint32_t m_MinNetSimulatorTimeout = 1;
    uint32_t m_MaxNetSimulatorTimeout = 12000;
    OknetNetworkEventAvailableFunction m_NetworkEventAvailable;
    OknetConnectionReadyForSendFunction m_ConnectionReadyForSend;

    OknetGlobalConfig();
};

// The quality-of-service types of a channel.
enum class OknetQosType : uint8_t
{
    Unreliable = 0,
    UnreliableFragmented = 1,
    UnreliableSequenced = 2,
    Reliable = 3,
    ReliableFragmented = 4,
    ReliableSequenced = 5,
    StateUpdate = 6,
    ReliableStateUpdate = 7,
    AllCostDelivery = 8,
    UnreliableFragmentedSequenced = 9,
    ReliableFragmentedSequenced = 10,
};
constexpr uint8_t kOknetQosTypeCount = 11;

// Flag bits of a QoS type.
enum OknetQosFlags : uint8_t
{
    kOknetQosReliable = 0x01,
    kOknetQosFragmented = 0x02,
    kOknetQosStateUpdate = 0x04,
    kOknetQosSequenced = 0x08,
    kOknetQosAllCost = 0x10,
};

// One row of the QoS table: the flag byte and the bytes beyond the payload the packer reserves.
struct ChannelQosDescriptor
{
    uint8_t flags;
    uint8_t allowance;
};

// The part both peers must agree on; the channel checksum covers it.
struct OknetProtocolRequired
{
    uint16_t m_PacketSize = 1500;
    uint16_t m_FragmentSize = 500;
    uint32_t m_ResendTimeout = 1200;
    uint32_t m_DisconnectTimeout = 2000;
    uint32_t m_ConnectTimeout = 2000;
    uint32_t m_PingTimeout = 500;
    uint32_t m_ReducedPingTimeout = 100;
    uint32_t m_RelayConnectTimeout = 5000;
    uint32_t m_RelayPingTimeout = 5000;
    uint32_t m_AllCostTimeout = 20;
    uint8_t m_AcksType = 0;
    uint8_t m_HasReliableChannels = 0;
    uint8_t m_UsePlatformSpecificProtocols = 0;
};

// What each end may set its own way.
struct OknetProtocolOptional
{
    uint8_t m_NetworkDropThreshold = 5;
    uint8_t m_OverflowDropThreshold = 5;
    uint8_t m_MaxConnectionAttempt = 10;
    uint32_t m_AckDelay = 33;
    uint32_t m_SendDelay = 10;
    uint32_t m_MinUpdateTimeout = 10;
    uint16_t m_MaxCombinedReliableMessageSize = 100;
    uint16_t m_MaxCombinedReliableMessageAmount = 10;
    uint16_t m_MaxSentMessageQueueSize = 1024;
    uint32_t m_InitialBandwidth = 150000;
    float m_BandwidthPeakFactor = 2.0f;
    uint16_t m_WebSocketReceiveBufferMaxSize = 0;
    uint32_t m_UdpSocketReceiveBufferMaxSize = 0;
};

constexpr size_t kOknetPathCapacity = 1024;
constexpr uint8_t kOknetMaxChannels = 254;
constexpr uint16_t kOknetMaxSpecialConfigs = 65535;
constexpr uint16_t kOknetMinPacketSize = 38;
// Acknowledgement windows of 32 x type numbers exist for types 1 to 4; 0 means none (until a reliable channel).
constexpr uint8_t kOknetMaxAcksType = 4;

struct OknetChannelEntry
{
    uint8_t qos;
    uint8_t inSharedGroup;
};

typedef dynamic_array<uint8_t> OknetSharedOrderGroup;

struct OknetConnectionConfig
{
    OknetProtocolRequired m_ProtocolRequired;
    OknetProtocolOptional m_ProtocolOptional;
    char m_SSLCertFilePath[kOknetPathCapacity];
    char m_SSLPrivateKeyFilePath[kOknetPathCapacity];
    char m_SSLCAFilePath[kOknetPathCapacity];
    // The index of an entry is the channel id.
    dynamic_array<OknetChannelEntry> m_Channels;
    dynamic_array<OknetSharedOrderGroup> m_SharedOrderChannels;

    OknetConnectionConfig();
};

struct OknetHostTopology
{
    uint16_t m_MaxDefaultConnections = 0;
    uint16_t m_ReceivedMessagePoolSize = 1024;
    uint16_t m_SentMessagePoolSize = 1024;
    float m_MessagePoolSizeGrowthFactor = 0.75f;
    OknetConnectionConfig m_DefaultConfig;
    // Special connection id = position + 1.
    dynamic_array<OknetConnectionConfig> m_SpecialConnections;

    OknetHostTopology();
};

// Kept only: simulated connections are refused.
struct OknetSimulatorConfig
{
    int32_t m_OutMinDelay;
    int32_t m_OutAvgDelay;
    int32_t m_InMinDelay;
    int32_t m_InAvgDelay;
    float m_PacketLossPercentage;
};

struct OknetCompiledConnectionConfig
{
    OknetProtocolRequired m_ProtocolRequired;
    OknetProtocolOptional m_ProtocolOptional;
    char m_SSLCertFilePath[kOknetPathCapacity];
    char m_SSLPrivateKeyFilePath[kOknetPathCapacity];
    char m_SSLCAFilePath[kOknetPathCapacity];
    uint8_t m_ChannelCount = 0;
    // The channels' QoS types in channel order.
    dynamic_array<uint8_t> m_Channels;
    dynamic_array<OknetSharedOrderGroup> m_SharedOrderChannels;
    // Byte-swapped: the CRC's big-endian bytes in memory.
    uint32_t m_ChannelChecksum = 0;
    uint32_t m_LongestTimeout = 0;

    OknetCompiledConnectionConfig();
    // The CRC value itself.
    uint32_t GetChannelChecksum() const;
};

struct OknetCompiledTopology
{
    uint16_t m_MaxDefaultConnections = 0;
    uint16_t m_ReceivedMessagePoolSize = 0;
    uint16_t m_SentMessagePoolSize = 0;
    float m_MessagePoolSizeGrowthFactor = 0;
    OknetCompiledConnectionConfig m_DefaultConfig;
    uint16_t m_SpecialConfigCount = 0;
    dynamic_array<OknetCompiledConnectionConfig> m_SpecialConfigs;
    uint16_t m_ConnectionCount = 0;
    uint32_t m_TotalChannelCount = 0;
    uint32_t m_LongestTimeout = 0;
    uint16_t m_LargestPacketSize = 0;
    uint16_t m_SmallestUpdatePeriod = 0;

    OknetCompiledTopology();
};

namespace OknetConfiguration
{
    // Records are made and freed only through these (the Default memory label).
    OknetGlobalConfig* CreateGlobalConfig();
    void DestroyGlobalConfig(OknetGlobalConfig* config);
    OknetConnectionConfig* CreateConnectionConfig();
    void DestroyConnectionConfig(OknetConnectionConfig* config);
    // The default configuration is copied (as CopyConnectionConfig does).
    OknetHostTopology* CreateHostTopology(const OknetConnectionConfig& defaultConfig, uint16_t maxDefaultConnections);
    void DestroyHostTopology(OknetHostTopology* topology);
    OknetSimulatorConfig* CreateSimulatorConfig(int32_t outMinDelay, int32_t outAvgDelay, int32_t inMinDelay,
        int32_t inAvgDelay, float packetLossPercentage);
    void DestroySimulatorConfig(OknetSimulatorConfig* config);

    // A size above 37 is stored (true); a smaller one is logged and refused.
    bool CheckPacketSize(OknetConnectionConfig& config, uint16_t size);
    // A type of at most 4 is stored (true); a larger one, which would give no acknowledgement window, is
    // logged and refused.
    bool CheckAcksType(OknetConnectionConfig& config, uint8_t acksType);
    // The new channel's id; 0 with nothing added when 254 channels are present.
    uint8_t AddChannel(OknetConnectionConfig& config, uint8_t qos);
    bool MakeChannelsSharedOrder(OknetConnectionConfig& config, const uint8_t* channelIds, size_t count);
    // 0 when stored or for an empty path (nothing changes), 1024 when it does not fit.
    int32_t SetSSLCertFilePath(OknetConnectionConfig& config, const char* path);
    int32_t SetSSLPrivateKeyFilePath(OknetConnectionConfig& config, const char* path);
    int32_t SetSSLCAFilePath(OknetConnectionConfig& config, const char* path);
    // The new number of special configurations (its id), or 0 when 65535 are present.
    uint16_t AddSpecialConnectionConfig(OknetHostTopology& topology, const OknetConnectionConfig& config);

    // The checked copy the transport keeps.
    OknetGlobalConfig ValidateGlobalConfig(const OknetGlobalConfig& source);
    // The row of a QoS type; a type above 10 is logged and gets the row of type 0.
    const ChannelQosDescriptor& GetQosDescriptor(uint8_t qos);
    // The row without the log line, for readers of outside data (null above 10).
    const ChannelQosDescriptor* FindQosDescriptor(uint8_t qos);

    // The copy a topology keeps: derives the initial bandwidth and the acknowledgement type.
    void CopyConnectionConfig(OknetConnectionConfig& destination, const OknetConnectionConfig& source);
    void CompileConnectionConfig(OknetCompiledConnectionConfig& compiled, const OknetConnectionConfig& source);
    void CompileTopology(OknetCompiledTopology& compiled, const OknetHostTopology& topology);
}

/*
 * Builds, checks and copies the transport's configuration records, then compiles a topology into
 * the form a host works from. A caller fills a connection configuration through the setters;
 * CreateHostTopology and AddSpecialConnectionConfig then take it in through CopyConnectionConfig,
 * which also derives the reliable flag, the acknowledgement type and the initial bandwidth.
 * CompileTopology runs CompileConnectionConfig on the default and the special configurations and
 * folds their results into totals. Compiling takes the reliable flag as it finds it, so a
 * configuration has to pass through CopyConnectionConfig first.
 */
#include "Modules/Oknet/OknetConfiguration.h"

#include <algorithm>
#include <cstring>

#include "Modules/Oknet/OknetUtility.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
    // Empty callbacks for a global configuration that has none, so both pointers are non-null
    // after construction or validation and can be called without a test.
    void OknetConfigNoEvent(int32_t) {}
    void OknetConfigNoReadyForSend(int32_t, int32_t) {}

    // Rows are indexed by the numeric value of OknetQosType, so their order must follow the enum.
    // The flag byte combines OknetQosFlags: 0x0B for ReliableFragmentedSequenced is 0x01 + 0x02 +
    // 0x08.
    const ChannelQosDescriptor kOknetQosTable[kOknetQosTypeCount] = {
        {0x00, 3},  // Unreliable
        {0x02, 6},  // UnreliableFragmented
        {0x08, 4},  // UnreliableSequenced
        {0x01, 5},  // Reliable
        {0x03, 8},  // ReliableFragmented
        {0x09, 6},  // ReliableSequenced
        {0x04, 4},  // StateUpdate
        {0x05, 6},  // ReliableStateUpdate
        {0x11, 5},  // AllCostDelivery
        {0x0A, 6},  // UnreliableFragmentedSequenced
        {0x0B, 8},  // ReliableFragmentedSequenced
    };

    // Replaces a bandwidth of 0 by one full packet per update period: 1500 bytes every 10 ms give
    // 1500 * 1000 / 10 = 150000 bytes per second. A value already set is kept, and a period of 0
    // yields 0 instead of a division by zero.
    void OknetConfigApplyInitialBandwidth(OknetProtocolOptional& optional, const OknetProtocolRequired& required)
    {
        if (optional.m_InitialBandwidth != 0)
            return;
        optional.m_InitialBandwidth = optional.m_MinUpdateTimeout == 0
            ? 0
            : uint32_t(uint32_t(required.m_PacketSize) * 1000u / optional.m_MinUpdateTimeout);
    }

    // Copies the path with its terminator or leaves the field untouched. A null or empty path
    // counts as success, so it does not clear a path set earlier. At most 1023 characters fit.
    int32_t OknetConfigSetPath(char (&field)[kOknetPathCapacity], const char* path)
    {
        if (path == nullptr || path[0] == 0)
            return 0;
        const size_t length = std::strlen(path);
        if (length + 1 > kOknetPathCapacity)
            return int32_t(kOknetPathCapacity);
        std::memcpy(field, path, length + 1);
        return 0;
    }

    // Feeds the value as big-endian bytes, so that peers with different native byte orders get the
    // same checksum.
    void OknetConfigCrcU16(uint32_t& crc, uint16_t value)
    {
        uint8_t bytes[2];
        Oknet::WriteU16BE(bytes, value);
        crc = CRC32Update(crc, bytes, 2);
    }

    void OknetConfigCrcU32(uint32_t& crc, uint32_t value)
    {
        uint8_t bytes[4];
        Oknet::WriteU32BE(bytes, value);
        crc = CRC32Update(crc, bytes, 4);
    }

    // Both peers must feed the same fields in the same order and width, so any change here breaks
    // the match with a peer that lacks it. The optional settings and the shared-order groups are
    // not covered. m_Channels has to be filled before the call.
    uint32_t OknetConfigChecksum(OknetCompiledConnectionConfig& compiled)
    {
        OknetProtocolRequired& r = compiled.m_ProtocolRequired;
        uint32_t crc = CRC32Begin();
        crc = CRC32Update(crc, compiled.m_Channels.data(), compiled.m_Channels.size());
        OknetConfigCrcU16(crc, r.m_PacketSize);
        OknetConfigCrcU16(crc, r.m_FragmentSize);
        for (uint32_t timeout : {r.m_ResendTimeout, r.m_DisconnectTimeout, r.m_ConnectTimeout, r.m_PingTimeout,
                 r.m_ReducedPingTimeout, r.m_RelayConnectTimeout, r.m_RelayPingTimeout, r.m_AllCostTimeout})
            OknetConfigCrcU32(crc, timeout);
        // Without a reliable channel the type enters as 0, so peers that differ only in type 1
        // against type 3 still match. The second byte marks type 2 and is read before the type is
        // cleared below.
        const uint8_t ackBytes[2] = {uint8_t(r.m_HasReliableChannels ? r.m_AcksType : 0),
            uint8_t(r.m_AcksType == 2 ? 1 : 0)};
        crc = CRC32Update(crc, ackBytes, 2);
        // The flag is set by CopyConnectionConfig, not by AddChannel. A configuration compiled
        // without that copy would arrive with the flag still 0 and lose the acknowledgement type
        // AddChannel gave it.
        if (!r.m_HasReliableChannels)
            r.m_AcksType = 0;
        crc = CRC32Update(crc, &r.m_UsePlatformSpecificProtocols, 1);
        return CRC32End(crc);
    }
}

OknetGlobalConfig::OknetGlobalConfig()
    : m_NetworkEventAvailable(&OknetConfigNoEvent), m_ConnectionReadyForSend(&OknetConfigNoReadyForSend)
{
}

// The paths are value-initialized, so one that was never set reads as an empty string and the
// fixed-size copies read only defined bytes.
OknetConnectionConfig::OknetConnectionConfig()
    : m_SSLCertFilePath()
    , m_SSLPrivateKeyFilePath()
    , m_SSLCAFilePath()
    , m_Channels(kMemDefault)
    , m_SharedOrderChannels(kMemDynamicArray)
{
}

OknetHostTopology::OknetHostTopology() : m_SpecialConnections(kMemDefault) {}

OknetCompiledConnectionConfig::OknetCompiledConnectionConfig()
    : m_SSLCertFilePath()
    , m_SSLPrivateKeyFilePath()
    , m_SSLCAFilePath()
    , m_Channels(kMemOknet)
    , m_SharedOrderChannels(kMemOknet)
{
}

// Swapping a second time gives back the plain CRC: 0x11223344 is stored as 0x44332211.
uint32_t OknetCompiledConnectionConfig::GetChannelChecksum() const
{
    return Oknet::ByteSwap32(m_ChannelChecksum);
}

OknetCompiledTopology::OknetCompiledTopology() : m_SpecialConfigs(kMemOknet) {}

OknetGlobalConfig* OknetConfiguration::CreateGlobalConfig()
{
    return LUDEX_NEW(OknetGlobalConfig, kMemDefault)();
}

void OknetConfiguration::DestroyGlobalConfig(OknetGlobalConfig* config)
{
    LUDEX_DELETE(config, kMemDefault);
}

OknetConnectionConfig* OknetConfiguration::CreateConnectionConfig()
{
    return LUDEX_NEW(OknetConnectionConfig, kMemDefault)();
}

void OknetConfiguration::DestroyConnectionConfig(OknetConnectionConfig* config)
{
    LUDEX_DELETE(config, kMemDefault);
}

// The topology holds its own copy, so later changes to defaultConfig do not reach it.
OknetHostTopology* OknetConfiguration::CreateHostTopology(const OknetConnectionConfig& defaultConfig,
    uint16_t maxDefaultConnections)
{
    OknetHostTopology* topology = LUDEX_NEW(OknetHostTopology, kMemDefault)();
    topology->m_MaxDefaultConnections = maxDefaultConnections;
    CopyConnectionConfig(topology->m_DefaultConfig, defaultConfig);
    return topology;
}

void OknetConfiguration::DestroyHostTopology(OknetHostTopology* topology)
{
    LUDEX_DELETE(topology, kMemDefault);
}

OknetSimulatorConfig* OknetConfiguration::CreateSimulatorConfig(int32_t outMinDelay, int32_t outAvgDelay,
    int32_t inMinDelay, int32_t inAvgDelay, float packetLossPercentage)
{
    // The braces below fill the members in declaration order. The four delays share one type, so
    // reordering them in the struct would still compile but mix up the values.
    OknetSimulatorConfig* config = LUDEX_NEW(OknetSimulatorConfig, kMemDefault)();
    *config = {outMinDelay, outAvgDelay, inMinDelay, inAvgDelay, packetLossPercentage};
    return config;
}

void OknetConfiguration::DestroySimulatorConfig(OknetSimulatorConfig* config)
{
    LUDEX_DELETE(config, kMemDefault);
}

bool OknetConfiguration::CheckPacketSize(OknetConnectionConfig& config, uint16_t size)
{
    if (size < kOknetMinPacketSize)
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_CONFIGURATION, "Packet size {%d} is too small, min MTU {%d}", int(size),
            int(kOknetMinPacketSize));
        return false;
    }
    config.m_ProtocolRequired.m_PacketSize = size;
    return true;
}

// Type 0 passes even when a reliable channel is present; CopyConnectionConfig raises it to 1
// later.
bool OknetConfiguration::CheckAcksType(OknetConnectionConfig& config, uint8_t acksType)
{
    if (acksType > kOknetMaxAcksType)
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_CONFIGURATION, "Acks type {%d} is not supported, max acks type {%d}",
            int(acksType), int(kOknetMaxAcksType));
        return false;
    }
    config.m_ProtocolRequired.m_AcksType = acksType;
    return true;
}

// The limit of 254 keeps the ids (0 to 253) and the channel count within a uint8_t. The first
// channel also gets id 0, so only the growth of m_Channels tells it from a refusal.
uint8_t OknetConfiguration::AddChannel(OknetConnectionConfig& config, uint8_t qos)
{
    if (config.m_Channels.size() >= kOknetMaxChannels)
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_CONFIGURATION, "exceeded channel limit, maximum allowed channels is 255");
        return 0;
    }
    config.m_Channels.push_back(OknetChannelEntry{qos, 0});
    // An unknown type is stored as given but looked up as Unreliable, so it does not turn
    // acknowledgements on. A reliable type raises the acknowledgement type from 0 to 1 and leaves
    // one chosen earlier alone.
    const ChannelQosDescriptor& row = GetQosDescriptor(qos);
    if ((row.flags & kOknetQosReliable) != 0 && config.m_ProtocolRequired.m_AcksType == 0)
        config.m_ProtocolRequired.m_AcksType = 1;
    return uint8_t(config.m_Channels.size() - 1);
}

// Checks all ids before it changes anything, so a refused call marks no channel and adds no group.
// inSharedGroup carries membership from one call to the next, which is how a channel of an earlier
// group is refused.
bool OknetConfiguration::MakeChannelsSharedOrder(OknetConnectionConfig& config, const uint8_t* channelIds, size_t count)
{
    if (count == 0)
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_CONFIGURATION, "Empty channels list for order sharing channel");
        return false;
    }
    const size_t channelCount = config.m_Channels.size();
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t id = channelIds[i];
        if (id >= channelCount)
        {
            OKNET_LOG_ERROR(OKNET_SOURCE_CONFIGURATION,
                "Channel num out of range max channel {%d} requested channel {%d}", int(channelCount) - 1, int(id));
            return false;
        }
        const OknetChannelEntry& channel = config.m_Channels[id];
        // The flags are 0 for Unreliable and 1 for Reliable, and each other row has a bit worth 2
        // or more, so one comparison admits just those two types.
        if (GetQosDescriptor(channel.qos).flags >= 2)
        {
            OKNET_LOG_ERROR(OKNET_SOURCE_CONFIGURATION,
                "Only reliable and unreliable channels are allowed to share order; but for channel {%d} qos is {%d}",
                int(id), int(channel.qos));
            return false;
        }
        if (channel.inSharedGroup)
        {
            OKNET_LOG_ERROR(OKNET_SOURCE_CONFIGURATION, "Channel {%d} has been already added", int(id));
            return false;
        }
    }
    OknetSharedOrderGroup group(kMemDynamicArray);
    for (size_t i = 0; i < count; ++i)
    {
        config.m_Channels[channelIds[i]].inSharedGroup = 1;
        group.push_back(channelIds[i]);
    }
    config.m_SharedOrderChannels.push_back(std::move(group));
    return true;
}

int32_t OknetConfiguration::SetSSLCertFilePath(OknetConnectionConfig& config, const char* path)
{
    return OknetConfigSetPath(config.m_SSLCertFilePath, path);
}

int32_t OknetConfiguration::SetSSLPrivateKeyFilePath(OknetConnectionConfig& config, const char* path)
{
    return OknetConfigSetPath(config.m_SSLPrivateKeyFilePath, path);
}

int32_t OknetConfiguration::SetSSLCAFilePath(OknetConnectionConfig& config, const char* path)
{
    return OknetConfigSetPath(config.m_SSLCAFilePath, path);
}

// The id is the list's new size, so ids start at 1 and 0 is free to mean refusal.
uint16_t OknetConfiguration::AddSpecialConnectionConfig(OknetHostTopology& topology,
    const OknetConnectionConfig& config)
{
    if (topology.m_SpecialConnections.size() >= kOknetMaxSpecialConfigs)
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_CONFIGURATION, "exceeded special config limit, maximum allowed channels is 65535");
        return 0;
    }
    OknetConnectionConfig& copy = topology.m_SpecialConnections.emplace_back();
    CopyConnectionConfig(copy, config);
    return uint16_t(topology.m_SpecialConnections.size());
}

// Works on a copy, so the caller's record is unchanged. Values out of range are corrected, not
// refused: 300 hosts become 255, and whatever thread pool size comes in, 1 goes out.
OknetGlobalConfig OknetConfiguration::ValidateGlobalConfig(const OknetGlobalConfig& source)
{
    OknetGlobalConfig config = source;
    if (config.m_NetworkEventAvailable == nullptr)
        config.m_NetworkEventAvailable = &OknetConfigNoEvent;
    if (config.m_ConnectionReadyForSend == nullptr)
        config.m_ConnectionReadyForSend = &OknetConfigNoReadyForSend;
    if (config.m_ThreadPoolSize > 1)
    {
        OKNET_LOG_WARNING(OKNET_SOURCE_CONFIGURATION,
            "Worker thread pool size can be > 1 only for server platforms: Win, OSX or Linux");
        config.m_ThreadPoolSize = 1;
    }
    // The managed layer refuses 0; a record filled natively is given its one worker.
    if (config.m_ThreadPoolSize == 0)
        config.m_ThreadPoolSize = 1;
    if (config.m_MaxHosts >= 256)
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_CONFIGURATION, "maximum hosts should be <= %d", 255);
        config.m_MaxHosts = 255;
    }
    // A timer wheel needs a resolution: 0 would divide by zero when it is made.
    if (config.m_MinTimerTimeout == 0)
        config.m_MinTimerTimeout = 1;
    return config;
}

const ChannelQosDescriptor& OknetConfiguration::GetQosDescriptor(uint8_t qos)
{
    if (qos >= kOknetQosTypeCount)
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_HOST, "Error: wrong qos type: {%d} Unreliable will use instead", int(qos));
        return kOknetQosTable[0];
    }
    return kOknetQosTable[qos];
}

// CopyConnectionConfig uses this form to pass over an unknown type without logging it.
const ChannelQosDescriptor* OknetConfiguration::FindQosDescriptor(uint8_t qos)
{
    return qos < kOknetQosTypeCount ? &kOknetQosTable[qos] : nullptr;
}

void OknetConfiguration::CopyConnectionConfig(OknetConnectionConfig& destination, const OknetConnectionConfig& source)
{
    // A self-copy would hand memcpy overlapping buffers, which it does not allow.
    if (&destination == &source)
        return;
    destination.m_ProtocolRequired = source.m_ProtocolRequired;
    destination.m_ProtocolOptional = source.m_ProtocolOptional;
    std::memcpy(destination.m_SSLCertFilePath, source.m_SSLCertFilePath, kOknetPathCapacity);
    std::memcpy(destination.m_SSLPrivateKeyFilePath, source.m_SSLPrivateKeyFilePath, kOknetPathCapacity);
    std::memcpy(destination.m_SSLCAFilePath, source.m_SSLCAFilePath, kOknetPathCapacity);
    destination.m_Channels = source.m_Channels;
    OknetConfigApplyInitialBandwidth(destination.m_ProtocolOptional, destination.m_ProtocolRequired);
    destination.m_SharedOrderChannels = source.m_SharedOrderChannels;
    OknetProtocolRequired& required = destination.m_ProtocolRequired;
    // The flag is only raised here, so one already set in the source survives even when no channel
    // is reliable.
    for (const OknetChannelEntry& channel : destination.m_Channels)
    {
        const ChannelQosDescriptor* row = FindQosDescriptor(channel.qos);
        if (row != nullptr && (row->flags & kOknetQosReliable) != 0)
            required.m_HasReliableChannels = 1;
    }
    // Must follow the scan, which may just have set the flag. Type 0 would leave a reliable
    // channel without an acknowledgement window.
    if (required.m_HasReliableChannels && required.m_AcksType == 0)
        required.m_AcksType = 1;
    OknetConfigApplyInitialBandwidth(destination.m_ProtocolOptional, destination.m_ProtocolRequired);
}

// compiled may hold an earlier result: its fields are all overwritten and the channel list is
// cleared before it is filled. Of each channel only the QoS byte is kept, since the groups are
// copied separately.
void OknetConfiguration::CompileConnectionConfig(OknetCompiledConnectionConfig& compiled,
    const OknetConnectionConfig& source)
{
    compiled.m_ProtocolRequired = source.m_ProtocolRequired;
    compiled.m_ProtocolOptional = source.m_ProtocolOptional;
    std::memcpy(compiled.m_SSLCertFilePath, source.m_SSLCertFilePath, kOknetPathCapacity);
    std::memcpy(compiled.m_SSLPrivateKeyFilePath, source.m_SSLPrivateKeyFilePath, kOknetPathCapacity);
    std::memcpy(compiled.m_SSLCAFilePath, source.m_SSLCAFilePath, kOknetPathCapacity);
    OknetConfigApplyInitialBandwidth(compiled.m_ProtocolOptional, compiled.m_ProtocolRequired);
    compiled.m_SharedOrderChannels = source.m_SharedOrderChannels;
    compiled.m_ChannelCount = uint8_t(source.m_Channels.size());
    compiled.m_Channels.clear();
    for (const OknetChannelEntry& channel : source.m_Channels)
        compiled.m_Channels.push_back(channel.qos);
    // Has to follow the channel loop, because the checksum reads compiled.m_Channels. The call may
    // also clear the compiled acknowledgement type.
    compiled.m_ChannelChecksum = Oknet::ByteSwap32(OknetConfigChecksum(compiled));
    const OknetProtocolRequired& r = compiled.m_ProtocolRequired;
    // The longest of the timeouts plus one update period: 5000 + 10 = 5010 ms with the defaults.
    compiled.m_LongestTimeout =
        std::max({r.m_ResendTimeout, r.m_DisconnectTimeout, r.m_ConnectTimeout, r.m_PingTimeout, r.m_ReducedPingTimeout,
            r.m_RelayConnectTimeout, r.m_RelayPingTimeout, r.m_AllCostTimeout}) +
        compiled.m_ProtocolOptional.m_MinUpdateTimeout;
}

// Special configurations keep their positions, so the one with id n is found at index n - 1. The
// default configuration is compiled first because the totals start from it.
void OknetConfiguration::CompileTopology(OknetCompiledTopology& compiled, const OknetHostTopology& topology)
{
    compiled.m_MaxDefaultConnections = topology.m_MaxDefaultConnections;
    compiled.m_ReceivedMessagePoolSize = topology.m_ReceivedMessagePoolSize;
    compiled.m_SentMessagePoolSize = topology.m_SentMessagePoolSize;
    compiled.m_MessagePoolSizeGrowthFactor = topology.m_MessagePoolSizeGrowthFactor;
    CompileConnectionConfig(compiled.m_DefaultConfig, topology.m_DefaultConfig);
    compiled.m_SpecialConfigCount = uint16_t(topology.m_SpecialConnections.size());
    compiled.m_SpecialConfigs.clear();
    compiled.m_SpecialConfigs.resize(topology.m_SpecialConnections.size());
    for (size_t i = 0; i < topology.m_SpecialConnections.size(); ++i)
        CompileConnectionConfig(compiled.m_SpecialConfigs[i], topology.m_SpecialConnections[i]);

    const OknetCompiledConnectionConfig& d = compiled.m_DefaultConfig;
    // One connection is counted beyond the default and special ones, and it takes the default
    // configuration's channels. With 8 default connections of 2 channels and one special of 3,
    // there are 8 + 1 + 1 = 10 connections and 9 * 2 + 3 = 21 channels.
    compiled.m_ConnectionCount = uint16_t(topology.m_MaxDefaultConnections + compiled.m_SpecialConfigCount + 1);
    uint32_t channels = (uint32_t(topology.m_MaxDefaultConnections) + 1) * d.m_ChannelCount;
    uint32_t longest = d.m_LongestTimeout;
    uint16_t largest = d.m_ProtocolRequired.m_PacketSize;
    // Starts from the default configuration, as a minimum started from 0 would stay 0.
    uint32_t smallest = d.m_ProtocolOptional.m_MinUpdateTimeout;
    for (const OknetCompiledConnectionConfig& special : compiled.m_SpecialConfigs)
    {
        channels += special.m_ChannelCount;
        longest = std::max(longest, special.m_LongestTimeout);
        largest = std::max(largest, special.m_ProtocolRequired.m_PacketSize);
        smallest = std::min(smallest, special.m_ProtocolOptional.m_MinUpdateTimeout);
    }
    compiled.m_TotalChannelCount = channels;
    compiled.m_LongestTimeout = longest;
    compiled.m_LargestPacketSize = largest;
    compiled.m_SmallestUpdatePeriod = uint16_t(smallest);
}

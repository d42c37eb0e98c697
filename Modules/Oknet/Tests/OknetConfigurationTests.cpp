/*
 * Checks the configuration layer of Oknet through its static OknetConfiguration functions, without
 * opening a socket or starting a host. The tests fill connection, topology and global records,
 * pass them through the add, check, copy, compile and validate steps, and compare the resulting
 * fields with literal numbers. Where a step can refuse its input, the test also checks that the
 * earlier value stays in place. A LogCapture declared at the start of such a test collects the
 * messages, which are compared word for word, so rewording a message in the library breaks a test
 * here. Compiling is the last step and yields the totals, limits and channel checksum that the
 * later tests work out by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Oknet/OknetConfiguration.h"
#include "Runtime/Utilities/CRC32.h"
#include "Testing/LogCapture.h"

namespace
{
    // AddChannel and the channel entries take the QoS type as a raw byte, which also lets a test
    // pass a number that no enumerator has, such as 11.
    uint8_t OknetCfgQos(OknetQosType type)
    {
        return uint8_t(type);
    }

    // Compiles into a fresh record on each call, so nothing from an earlier configuration can leak
    // into the comparison. It reads the checksum through GetChannelChecksum because the field
    // itself is held byte-swapped.
    uint32_t OknetCfgChecksumOf(const OknetConnectionConfig& config)
    {
        OknetCompiledConnectionConfig compiled;
        OknetConfiguration::CompileConnectionConfig(compiled, config);
        return compiled.GetChannelChecksum();
    }
}

TEST(OknetConfigurationTests, NewRecordsHaveTheirDefaults)
{
    const OknetGlobalConfig global;
    EXPECT_EQ(10u, global.m_ThreadAwakeTimeout);
    EXPECT_EQ(1024, global.m_ReactorMaximumReceivedMessages);
    EXPECT_EQ(2000, global.m_MaxPacketSize);
    EXPECT_EQ(16, global.m_MaxHosts);
    EXPECT_EQ(12000u, global.m_MaxTimerTimeout);
    // An ASSERT, since the next line calls through the pointer. It returns from the test before
    // the Create calls below, so a failure here leaves nothing undestroyed.
    ASSERT_NE(nullptr, global.m_NetworkEventAvailable);
    // The default callback must be callable as well as present; the host number 3 is arbitrary and
    // no effect is checked.
    global.m_NetworkEventAvailable(3);
    OknetConnectionConfig* config = OknetConfiguration::CreateConnectionConfig();
    EXPECT_EQ(1500, config->m_ProtocolRequired.m_PacketSize);
    EXPECT_EQ(500, config->m_ProtocolRequired.m_FragmentSize);
    EXPECT_EQ(0, config->m_ProtocolRequired.m_AcksType);
    EXPECT_EQ(150000u, config->m_ProtocolOptional.m_InitialBandwidth);
    EXPECT_FLOAT_EQ(2.0f, config->m_ProtocolOptional.m_BandwidthPeakFactor);
    EXPECT_EQ(0, config->m_SSLCAFilePath[0]);
    EXPECT_TRUE(config->m_Channels.empty());
    OknetHostTopology* topology = OknetConfiguration::CreateHostTopology(*config, 8);
    EXPECT_EQ(8, topology->m_MaxDefaultConnections);
    EXPECT_EQ(1024, topology->m_SentMessagePoolSize);
    EXPECT_FLOAT_EQ(0.75f, topology->m_MessagePoolSizeGrowthFactor);
    OknetConfiguration::DestroyHostTopology(topology);
    OknetConfiguration::DestroyConnectionConfig(config);
}

// Reliable channels raise the acknowledgement type, unreliable ones do not; unknown types are logged and
// stored; the 255th channel is refused.
TEST(OknetConfigurationTests, ChannelsSetTheAcknowledgementTypeUpToTheChannelLimit)
{
    LogCapture log;
    OknetConnectionConfig config;
    EXPECT_EQ(0, OknetConfiguration::AddChannel(config, OknetCfgQos(OknetQosType::Unreliable)));
    EXPECT_EQ(0, config.m_ProtocolRequired.m_AcksType);
    EXPECT_EQ(1, OknetConfiguration::AddChannel(config, OknetCfgQos(OknetQosType::Reliable)));
    EXPECT_EQ(1, config.m_ProtocolRequired.m_AcksType);
    // The known types are numbered 0 to 10, so 11 is the first unknown one. The channel is still
    // added and takes the next id, 2.
    EXPECT_EQ(2, OknetConfiguration::AddChannel(config, 11));
    EXPECT_EQ(std::vector<std::string>{"Error: wrong qos type: {11} Unreliable will use instead"}, log.Messages());
    EXPECT_EQ(11, config.m_Channels[2].qos);
    EXPECT_EQ("Modules/Oknet/OknetHost", log.Entries()[0].file);
    // Without this the QoS error would still be in the log, and the exact one-message comparison
    // after the limit is reached would fail.
    log.Clear();
    // Three channels exist already, so the loop adds ids 3 to 252. The next call returns 253 and
    // makes 254 channels, and the one after it is refused.
    while (config.m_Channels.size() < 253)
        OknetConfiguration::AddChannel(config, 0);
    EXPECT_EQ(253, OknetConfiguration::AddChannel(config, 0));
    // A refused channel returns 0, which is also the id of the first channel, so the unchanged
    // size and the logged error are what show the refusal.
    EXPECT_EQ(0, OknetConfiguration::AddChannel(config, 0));
    EXPECT_EQ(254u, config.m_Channels.size());
    EXPECT_EQ(std::vector<std::string>{"exceeded channel limit, maximum allowed channels is 255"}, log.Messages());
    EXPECT_EQ(kLogModeError, log.Entries()[0].mode);
    EXPECT_EQ("Modules/Oknet/OknetConfiguration", log.Entries()[0].file);
}

TEST(OknetConfigurationTests, PacketSizesAndPathsAreCheckedBeforeTheyAreStored)
{
    LogCapture log;
    OknetConnectionConfig config;
    // 37 and 38 lie on either side of the minimum. The refused size leaves the default of 1500 in
    // place.
    EXPECT_FALSE(OknetConfiguration::CheckPacketSize(config, 37));
    EXPECT_EQ(1500, config.m_ProtocolRequired.m_PacketSize);
    EXPECT_EQ(std::vector<std::string>{"Packet size {37} is too small, min MTU {38}"}, log.Messages());
    EXPECT_TRUE(OknetConfiguration::CheckPacketSize(config, 38));
    EXPECT_EQ(38, config.m_ProtocolRequired.m_PacketSize);

    // With its terminator this path takes 1024 bytes and is the longest one accepted; one
    // character more is refused.
    const std::string fits(1023, 'a');
    const std::string tooLong(1024, 'b');
    EXPECT_EQ(0, OknetConfiguration::SetSSLCertFilePath(config, fits.c_str()));
    EXPECT_EQ(fits, config.m_SSLCertFilePath);
    EXPECT_EQ(1024, OknetConfiguration::SetSSLCertFilePath(config, tooLong.c_str()));
    // An empty path reports success like a stored one but does not clear the field: the
    // 1023-character path is still there afterwards.
    EXPECT_EQ(0, OknetConfiguration::SetSSLCertFilePath(config, ""));
    EXPECT_EQ(fits, config.m_SSLCertFilePath);
    EXPECT_EQ(0, OknetConfiguration::SetSSLPrivateKeyFilePath(config, "key.pem"));
    EXPECT_EQ(0, OknetConfiguration::SetSSLCAFilePath(config, "ca.pem"));
    EXPECT_STREQ("ca.pem", config.m_SSLCAFilePath);
}

TEST(OknetConfigurationTests, AcknowledgementTypesWithoutAWindowAreRefused)
{
    const struct
    {
        uint8_t type;
        bool stored;
    } cases[] = {{0, true}, {1, true}, {4, true}, {5, false}, {200, false}, {255, false}};
    for (const auto& c : cases)
    {
        LogCapture log;
        OknetConnectionConfig config;
        // None of the cases uses 2, so the field shows whether the call stored its argument or
        // left the old value alone.
        config.m_ProtocolRequired.m_AcksType = 2;
        EXPECT_EQ(c.stored, OknetConfiguration::CheckAcksType(config, c.type)) << int(c.type);
        EXPECT_EQ(c.stored ? c.type : 2, config.m_ProtocolRequired.m_AcksType) << int(c.type);
        // std::to_string widens the byte to an int, so 5 appears in the message as a digit and not
        // as a control character; the int casts in the failure output do the same.
        const std::vector<std::string> expected = c.stored
            ? std::vector<std::string>{}
            : std::vector<std::string>{
                  "Acks type {" + std::to_string(c.type) + "} is not supported, max acks type {4}"};
        EXPECT_EQ(expected, log.Messages()) << int(c.type);
        EXPECT_EQ(c.stored ? 0u : 1u, log.CountOfType(LogType_Error)) << int(c.type);
    }
}

TEST(OknetConfigurationTests, SharedOrderGroupsTakeOnlyFreeReliableOrUnreliableChannels)
{
    LogCapture log;
    OknetConnectionConfig config;
    // The ids follow the order of these calls: 0 reliable, 1 unreliable, 2 reliable, 3 reliable
    // sequenced. The cases below depend on that order.
    OknetConfiguration::AddChannel(config, OknetCfgQos(OknetQosType::Reliable));
    OknetConfiguration::AddChannel(config, OknetCfgQos(OknetQosType::Unreliable));
    OknetConfiguration::AddChannel(config, OknetCfgQos(OknetQosType::Reliable));
    OknetConfiguration::AddChannel(config, OknetCfgQos(OknetQosType::ReliableSequenced));
    const uint8_t first[] = {0, 1};
    EXPECT_TRUE(OknetConfiguration::MakeChannelsSharedOrder(config, first, 2));
    EXPECT_EQ(1, config.m_Channels[0].inSharedGroup);
    ASSERT_EQ(1u, config.m_SharedOrderChannels.size());
    EXPECT_EQ(2u, config.m_SharedOrderChannels[0].size());

    struct Case
    {
        std::vector<uint8_t> ids;
        const char* message;
    };
    // Every list that is not empty starts with channel 2, which is free and of an allowed type, so
    // the failure comes from the second id. Channel 1 is in the first group, channel 3 has QoS 5,
    // and 9 is beyond the last id, 3. This is what makes the later check of channel 2's flag
    // meaningful: an implementation that set flags while still checking would leave it marked.
    const Case cases[] = {
        {{}, "Empty channels list for order sharing channel"},
        {{2, 1}, "Channel {1} has been already added"},
        {{2, 3}, "Only reliable and unreliable channels are allowed to share order; but for channel {3} qos is {5}"},
        {{2, 9}, "Channel num out of range max channel {3} requested channel {9}"},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        EXPECT_FALSE(OknetConfiguration::MakeChannelsSharedOrder(config, c.ids.data(), c.ids.size()));
        EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages());
    }
    // A failed group changes no flag.
    EXPECT_EQ(0, config.m_Channels[2].inSharedGroup);
    EXPECT_EQ(1u, config.m_SharedOrderChannels.size());
}

TEST(OknetConfigurationTests, CopiesDeriveTheBandwidthAndTheAcknowledgementType)
{
    OknetConnectionConfig source;
    source.m_ProtocolOptional.m_InitialBandwidth = 0;
    source.m_ProtocolRequired.m_PacketSize = 1440;
    source.m_ProtocolOptional.m_MinUpdateTimeout = 10;
    // Pushed straight into the vector, so AddChannel never raises the acknowledgement type of the
    // source; the 1 found in the copy must come from CopyConnectionConfig.
    source.m_Channels.push_back(OknetChannelEntry{uint8_t(OknetQosType::Reliable), 0});
    OknetConnectionConfig copy;
    OknetConfiguration::CopyConnectionConfig(copy, source);
    // A bandwidth of 0 is replaced by one full packet per update period: 1440 bytes every 10 ms is
    // 1440 * 1000 / 10 = 144000 bytes a second.
    EXPECT_EQ(144000u, copy.m_ProtocolOptional.m_InitialBandwidth);
    EXPECT_EQ(1, copy.m_ProtocolRequired.m_HasReliableChannels);
    EXPECT_EQ(1, copy.m_ProtocolRequired.m_AcksType);
    // With a period of 0 there is nothing to divide by, and the bandwidth stays 0. The target is
    // the same record as before, so the 144000 must also be overwritten.
    source.m_ProtocolOptional.m_MinUpdateTimeout = 0;
    OknetConfiguration::CopyConnectionConfig(copy, source);
    EXPECT_EQ(0u, copy.m_ProtocolOptional.m_InitialBandwidth);
}

// The checksum is CRC-32 over the QoS bytes and the required fields, big-endian, with the two
// acknowledgement bytes and the platform flag; the optional fields do not enter it.
TEST(OknetConfigurationTests, TheChannelChecksumCoversWhatBothPeersMustAgreeOn)
{
    OknetConnectionConfig config;
    OknetConfiguration::AddChannel(config, OknetCfgQos(OknetQosType::Unreliable));
    OknetConfiguration::AddChannel(config, OknetCfgQos(OknetQosType::StateUpdate));
    // Written by hand: QoS 0 and 6, 1500 and 500, the eight default timeouts, acks 0 and 0, flag 0.
    const uint8_t expected[] = {0x00, 0x06, 0x05, 0xDC, 0x01, 0xF4, 0x00, 0x00, 0x04, 0xB0, 0x00, 0x00, 0x07, 0xD0,
        0x00, 0x00, 0x07, 0xD0, 0x00, 0x00, 0x01, 0xF4, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x13, 0x88, 0x00, 0x00,
        0x13, 0x88, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00};
    OknetCompiledConnectionConfig compiled;
    OknetConfiguration::CompileConnectionConfig(compiled, config);
    EXPECT_EQ(ComputeCRC32(expected, sizeof(expected)), compiled.GetChannelChecksum());
    // Kept byte-swapped: big-endian bytes in memory.
    const uint8_t* stored = reinterpret_cast<const uint8_t*>(&compiled.m_ChannelChecksum);
    // The highest byte comes first in memory whatever the byte order of the machine: a checksum of
    // 0x11223344 would be held as 11 22 33 44.
    EXPECT_EQ(uint8_t(compiled.GetChannelChecksum() >> 24), stored[0]);
    EXPECT_EQ(2, compiled.m_ChannelCount);
    // The longest timeout of the configuration is 5000, and compiling adds 10 to it.
    EXPECT_EQ(5000u + 10u, compiled.m_LongestTimeout);

    const uint32_t base = OknetCfgChecksumOf(config);
    OknetConnectionConfig optional = config;
    optional.m_ProtocolOptional.m_AckDelay = 1;
    optional.m_ProtocolOptional.m_MaxSentMessageQueueSize = 7;
    EXPECT_EQ(base, OknetCfgChecksumOf(optional));
    OknetConnectionConfig fragment = config;
    fragment.m_ProtocolRequired.m_FragmentSize = 501;
    EXPECT_NE(base, OknetCfgChecksumOf(fragment));
    OknetConnectionConfig swapped = config;
    // The same two types in another order give another checksum, because the QoS bytes are hashed
    // by channel position: 0, 6 becomes 6, 0.
    std::swap(swapped.m_Channels[0], swapped.m_Channels[1]);
    EXPECT_NE(base, OknetCfgChecksumOf(swapped));

    // A reliable channel counts its acknowledgement type only once the copy has noted it.
    OknetConnectionConfig reliable;
    OknetConfiguration::AddChannel(reliable, OknetCfgQos(OknetQosType::Reliable));
    OknetCompiledConnectionConfig direct;
    OknetConfiguration::CompileConnectionConfig(direct, reliable);
    // AddChannel has already raised the type in the source to 1, yet the directly compiled record
    // holds 0. CopyConnectionConfig sets m_HasReliableChannels, so a configuration should go
    // through it before its checksum is compared with a peer's.
    EXPECT_EQ(0, direct.m_ProtocolRequired.m_AcksType);
    OknetConnectionConfig copied;
    OknetConfiguration::CopyConnectionConfig(copied, reliable);
    OknetConnectionConfig twice = copied;
    twice.m_ProtocolRequired.m_AcksType = 2;
    EXPECT_NE(OknetCfgChecksumOf(copied), OknetCfgChecksumOf(twice));
}

TEST(OknetConfigurationTests, TopologiesCompileWithTheirTotals)
{
    OknetConnectionConfig three;
    for (int i = 0; i < 3; ++i)
        OknetConfiguration::AddChannel(three, 0);
    // Larger than the 5 of the second configuration, so the smallest update period cannot come
    // from the default one.
    three.m_ProtocolOptional.m_MinUpdateTimeout = 30;
    OknetConnectionConfig two;
    OknetConfiguration::AddChannel(two, 0);
    OknetConfiguration::AddChannel(two, 0);
    two.m_ProtocolRequired.m_PacketSize = 1200;
    two.m_ProtocolOptional.m_MinUpdateTimeout = 5;
    OknetConnectionConfig four;
    for (int i = 0; i < 4; ++i)
        OknetConfiguration::AddChannel(four, 0);
    four.m_ProtocolRequired.m_DisconnectTimeout = 9000;
    four.m_ProtocolRequired.m_PacketSize = 1800;

    OknetHostTopology* topology = OknetConfiguration::CreateHostTopology(three, 8);
    // Special configurations are numbered from 1 in the order they are added.
    EXPECT_EQ(1, OknetConfiguration::AddSpecialConnectionConfig(*topology, two));
    EXPECT_EQ(2, OknetConfiguration::AddSpecialConnectionConfig(*topology, four));
    OknetCompiledTopology compiled;
    OknetConfiguration::CompileTopology(compiled, *topology);
    // Eight default connections and two special ones, plus one extra entry, make 11.
    EXPECT_EQ(11, compiled.m_ConnectionCount);
    // The extra entry counts with the default layout: 9 entries of 3 channels are 27, and the
    // special ones add 2 + 4, giving 33.
    EXPECT_EQ(9u * 3u + 6u, compiled.m_TotalChannelCount);
    EXPECT_EQ(2, compiled.m_SpecialConfigCount);
    // This maximum and the packet size come from the last special configuration and the minimum
    // from the first, so a compile step that looked at the default alone would fail all three
    // checks.
    EXPECT_EQ(9000u + 10u, compiled.m_LongestTimeout);
    EXPECT_EQ(1800, compiled.m_LargestPacketSize);
    EXPECT_EQ(5, compiled.m_SmallestUpdatePeriod);
    OknetConfiguration::DestroyHostTopology(topology);
}

TEST(OknetConfigurationTests, TheGlobalConfigurationIsValidatedWhenCopied)
{
    LogCapture log;
    OknetGlobalConfig source;
    source.m_MaxHosts = 300;
    source.m_ThreadPoolSize = 4;
    source.m_NetworkEventAvailable = nullptr;
    const OknetGlobalConfig checked = OknetConfiguration::ValidateGlobalConfig(source);
    EXPECT_EQ(255, checked.m_MaxHosts);
    EXPECT_EQ(1, checked.m_ThreadPoolSize);
    EXPECT_NE(nullptr, checked.m_NetworkEventAvailable);
    // Two messages for three corrections: the missing callback is replaced without a log entry.
    // The ASSERT also guards the indexing below, and the order is fixed, with the thread pool
    // before the hosts.
    ASSERT_EQ(2u, log.Count());
    EXPECT_EQ("Worker thread pool size can be > 1 only for server platforms: Win, OSX or Linux", log.Messages()[0]);
    EXPECT_EQ(LogType_Warning, log.Entries()[0].type);
    EXPECT_EQ("maximum hosts should be <= 255", log.Messages()[1]);
    EXPECT_EQ(LogType_Error, log.Entries()[1].type);

    // A resolution or a worker count of 0 would leave the transport without a wheel or a worker.
    source = OknetGlobalConfig();
    source.m_MinTimerTimeout = 0;
    source.m_ThreadPoolSize = 0;
    const OknetGlobalConfig repaired = OknetConfiguration::ValidateGlobalConfig(source);
    EXPECT_EQ(1u, repaired.m_MinTimerTimeout);
    EXPECT_EQ(1, repaired.m_ThreadPoolSize);
}

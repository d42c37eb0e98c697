// Packet-level duplicate and loss detection of a connection: 512 bits, bit k meaning that the packet
// whose id is k less than the newest was received.
#pragma once

#include <cstdint>

class OknetPacketHistory
{
public:
    static constexpr uint32_t kBits = 512;

    // Before Start every id is accepted and nothing is counted.
    void Clear();
    // Marks all 512 ages received and makes id the newest.
    void Start(uint16_t id);
    // True for a duplicate. lost is the number of packets skipped by a newer id, −1 when the id is more
    // than 512 ahead (nothing changes then).
    bool Check(uint16_t id, int32_t& lost);

    bool IsValid() const { return m_Valid; }
    uint16_t GetNewest() const { return m_Newest; }
    bool IsReceived(uint32_t age) const { return age < kBits && ((m_Bits[age / 64] >> (age % 64)) & 1) != 0; }

private:
    void Shift(uint32_t count);

    uint64_t m_Bits[kBits / 64] = {};
    uint16_t m_Newest = 0;
    bool m_Valid = false;
};

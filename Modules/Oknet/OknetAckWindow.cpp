/*
 * Remembers which of the latest 512 packet ids arrived, so that repeats can be told from new
 * packets and gaps counted. Start fills the window with ones so that ids from before it do not
 * count as lost. A newer id within reach ages the window through Shift, while an older one only
 * sets its bit.
 */
#include "Modules/Oknet/OknetAckWindow.h"

void OknetPacketHistory::Clear()
{
    for (uint64_t& word : m_Bits)
        word = 0;
    m_Newest = 0;
    m_Valid = false;
}

void OknetPacketHistory::Start(uint16_t id)
{
    for (uint64_t& word : m_Bits)
        word = ~uint64_t(0);
    m_Newest = id;
    m_Valid = true;
}

// Ages grow by count: bit k moves to k + count; bits past 511 fall off.
void OknetPacketHistory::Shift(uint32_t count)
{
    const uint32_t words = count / 64;
    const uint32_t bits = count % 64;
    // Runs from the top down because each word is built from lower ones not yet overwritten.
    for (int i = int(kBits / 64) - 1; i >= 0; --i)
    {
        const int from = i - int(words);
        uint64_t value = from >= 0 ? m_Bits[from] << bits : 0;
        // With bits at 0 the right shift would be by 64, which is undefined.
        if (bits != 0 && from - 1 >= 0)
            value |= m_Bits[from - 1] >> (64 - bits);
        m_Bits[i] = value;
    }
}

bool OknetPacketHistory::Check(uint16_t id, int32_t& lost)
{
    lost = 0;
    if (!m_Valid)
        return false;
    const uint16_t d = uint16_t(id - m_Newest);
    if (d >= 1 && d <= 32766)
    {
        if (d > kBits)
        {
            lost = -1;
            return false;
        }
        // The d oldest ages (512 − d to 511) leave the window: the clear ones were lost.
        int32_t missing = 0;
        for (uint32_t age = kBits - d; age < kBits; ++age)
            if (!IsReceived(age))
                ++missing;
        lost = missing;
        Shift(d);
        m_Bits[0] |= 1;
        m_Newest = id;
        return false;
    }
    const uint16_t age = uint16_t(m_Newest - id);
    if (age >= kBits)
        return false;
    uint64_t& word = m_Bits[age / 64];
    const uint64_t bit = uint64_t(1) << (age % 64);
    const bool duplicate = (word & bit) != 0;
    word |= bit;
    return duplicate;
}

/*
 * Keeps camera IDs and their sort keys in two parallel arrays, with a map from ID to key. Adding
 * inserts at the sorted position; removing finds the place by key and zeroes only its ID, so both
 * arrays still line up. Compact squeezes the gaps out when GetIDs reads the list or when too many
 * pile up.
 */
#include "Runtime/Camera/CameraRenderOrder.h"

#include <algorithm>
#include <cmath>

CameraRenderOrder::CameraRenderOrder() : m_IDs(kMemRenderer), m_Order(kMemRenderer) {}

bool CameraRenderOrder::Before(const Key& a, const Key& b)
{
    // NaN compares false with everything, which would break the strict ordering the binary
    // searches need, so it is ranked by hand.
    const bool aNaN = std::isnan(a.depth), bNaN = std::isnan(b.depth);
    if (aNaN != bNaN)
        return bNaN;
    if (!aNaN && a.depth != b.depth)
        return a.depth < b.depth;
    return a.joined < b.joined;
}

void CameraRenderOrder::Add(int32_t instanceID, float depth)
{
    const Key key{depth, m_Joined++};
    // The latest joiner sorts last among its depth.
    const size_t at = size_t(std::upper_bound(m_Order.begin(), m_Order.end(), key, &Before) - m_Order.begin());
    m_IDs.insert(m_IDs.begin() + at, instanceID);
    m_Order.insert(m_Order.begin() + at, key);
    m_Front = std::min(m_Front, at);
    m_Keys.emplace(instanceID, key);
}

bool CameraRenderOrder::Remove(int32_t instanceID)
{
    const auto found = m_Keys.find(instanceID);
    if (found == m_Keys.end())
        return false;
    // Join numbers make keys unique, so this lands exactly on the camera's place. The search reads
    // the map entry, so it must precede the erase.
    const size_t at = size_t(
        std::lower_bound(m_Order.begin(), m_Order.end(), found->second, &Before) - m_Order.begin());
    m_Keys.erase(found);
    m_IDs[at] = 0;
    ++m_Empty;
    while (m_Front < m_IDs.size() && m_IDs[m_Front] == 0)
        ++m_Front;
    // Empty places never outnumber the cameras for long.
    if (m_Empty > m_Keys.size() + 16)
        Compact();
    return true;
}

int32_t CameraRenderOrder::GetFirst() const
{
    return m_Front < m_IDs.size() ? m_IDs[m_Front] : 0;
}

const dynamic_array<int32_t>& CameraRenderOrder::GetIDs() const
{
    if (m_Empty != 0)
        Compact();
    return m_IDs;
}

void CameraRenderOrder::Compact() const
{
    size_t kept = 0;
    for (size_t i = 0; i < m_IDs.size(); ++i)
    {
        if (m_IDs[i] == 0)
            continue;
        m_IDs[kept] = m_IDs[i];
        m_Order[kept] = m_Order[i];
        ++kept;
    }
    m_IDs.resize_uninitialized(kept);
    m_Order.resize_uninitialized(kept);
    m_Empty = 0;
    m_Front = 0;
}

void CameraRenderOrder::Clear()
{
    m_IDs.clear();
    m_Order.clear();
    m_Keys.clear();
    m_Empty = 0;
    m_Front = 0;
}

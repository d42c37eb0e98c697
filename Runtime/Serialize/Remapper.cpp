/*
 * Hands out instance IDs for stored objects and translates them back. An ID comes either from a
 * pair of mirrored maps, filled on first request, or from one preallocated range where arithmetic
 * replaces the entries. Both draw on the same counter, which only rises, so the two kinds cannot
 * collide. Lookups in either direction try the range before the maps.
 */
#include "Runtime/Serialize/Remapper.h"

#include <cstdlib>

#include "Runtime/Logging/LogAssert.h"

int32_t Remapper::GetOrCreateInstanceID(const SerializedObjectIdentifier& identifier)
{
    if (identifier.serializedFileIndex == -1)
        return 0;
    if (identifier.serializedFileIndex == m_PreallocatedFileIndex)
    {
        // Compared before doubling: a local ID from file content may be any 64-bit value.
        const int64_t local = identifier.localIdentifierInFile;
        if (local >= 0 && local <= (int64_t(m_PreallocatedEnd) - m_PreallocatedStart) / 2)
            return int32_t(m_PreallocatedStart + 2 * local);
    }
    auto found = m_FileToInstance.find(identifier);
    if (found != m_FileToInstance.end())
        return found->second;
    // Steps of two from zero keep the IDs even: the first is 2, the next 4.
    ReserveIDs(2);
    const int32_t id = m_HighestInstanceID;
    m_FileToInstance.emplace(identifier, id);
    m_InstanceToFile.emplace(id, identifier);
    return id;
}

bool Remapper::IsInPreallocatedRange(int32_t instanceID) const
{
    return m_PreallocatedFileIndex != -1 && instanceID >= m_PreallocatedStart && instanceID <= m_PreallocatedEnd;
}

bool Remapper::InstanceIDToSerializedObjectIdentifier(int32_t instanceID, SerializedObjectIdentifier& out) const
{
    if (IsInPreallocatedRange(instanceID))
    {
        out = SerializedObjectIdentifier(m_PreallocatedFileIndex, (int64_t(instanceID) - m_PreallocatedStart) / 2);
        return true;
    }
    auto found = m_InstanceToFile.find(instanceID);
    if (found != m_InstanceToFile.end())
    {
        out = found->second;
        return true;
    }
    out = SerializedObjectIdentifier(-1, 0);
    return false;
}

void Remapper::Remove(int32_t instanceID)
{
    auto found = m_InstanceToFile.find(instanceID);
    if (found == m_InstanceToFile.end())
        return;
    // The key is read from the entry that the next line destroys, so this erase comes first. IDs
    // of the preallocated range have no entry and return above.
    m_FileToInstance.erase(found->second);
    m_InstanceToFile.erase(found);
}

bool Remapper::PreallocateRange(int32_t fileIndex, int64_t highestLocalID, int32_t& outStart, int32_t& outEnd)
{
    // Local IDs come from file content: a range that cannot hold them is refused, never an exit.
    if (highestLocalID < 0 || highestLocalID > 0x3fffffff || !CanReserveIDs(2 + 2 * highestLocalID))
        return false;
    // Moves past the last ID handed out. With the counter at 100 and highestLocalID 3, the range
    // is 102 to 108, and local ID 3 maps to 102 + 2 * 3 = 108.
    ReserveIDs(2);
    outStart = m_HighestInstanceID;
    ReserveIDs(int32_t(2 * highestLocalID));
    outEnd = m_HighestInstanceID;
    m_PreallocatedStart = outStart;
    m_PreallocatedEnd = outEnd;
    m_PreallocatedFileIndex = fileIndex;
    return true;
}

void Remapper::ClearPreallocatedRange()
{
    // The counter stays where it is, so IDs of the dropped range are not handed out again.
    m_PreallocatedStart = 0;
    m_PreallocatedEnd = 0;
    m_PreallocatedFileIndex = -1;
}

void Remapper::ReserveIDs(int32_t n)
{
    if (!CanReserveIDs(n))
    {
        LUDEX_LOG_ERROR("The highest instance ID in the Remapper has overflown. The application will now exit.");
        std::abort();
    }
    m_HighestInstanceID += n;
}

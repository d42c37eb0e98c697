// Two-way table between instance IDs and objects stored in serialized files. Stored objects get
// positive even IDs, handed out lazily and never twice; a whole file loaded at once can take a
// preallocated range whose IDs follow from the local IDs by arithmetic, without map entries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/hash_map.h"

struct SerializedObjectIdentifier
{
    int32_t serializedFileIndex = -1;
    int64_t localIdentifierInFile = 0;

    SerializedObjectIdentifier() = default;
    SerializedObjectIdentifier(int32_t file, int64_t local) : serializedFileIndex(file), localIdentifierInFile(local) {}

    bool operator<(const SerializedObjectIdentifier& o) const
    {
        if (serializedFileIndex != o.serializedFileIndex)
            return serializedFileIndex < o.serializedFileIndex;
        return localIdentifierInFile < o.localIdentifierInFile;
    }
    bool operator==(const SerializedObjectIdentifier& o) const
    {
        return serializedFileIndex == o.serializedFileIndex && localIdentifierInFile == o.localIdentifierInFile;
    }
};

struct SerializedObjectIdentifierHash
{
    uint32_t operator()(const SerializedObjectIdentifier& identifier) const
    {
        return core::hash<uint64_t>()(uint64_t(identifier.localIdentifierInFile)) ^
            core::hash<uint32_t>()(uint32_t(identifier.serializedFileIndex));
    }
};

// Not locked: the persistent manager calls it under its main mutex.
class Remapper
{
public:
    int32_t GetOrCreateInstanceID(const SerializedObjectIdentifier& identifier);
    bool InstanceIDToSerializedObjectIdentifier(int32_t instanceID, SerializedObjectIdentifier& out) const;
    void Remove(int32_t instanceID);

    // Every local ID 0..highestLocalID of the file gets start + 2 x local ID. Returns false, reserving
    // nothing, when the range does not fit in the instance IDs left or highestLocalID is negative.
    bool PreallocateRange(int32_t fileIndex, int64_t highestLocalID, int32_t& outStart, int32_t& outEnd);
    void ClearPreallocatedRange();
    bool IsInPreallocatedRange(int32_t instanceID) const;

    // Raises the highest ID by n; exhausting the instance IDs ends the process.
    void ReserveIDs(int32_t n);
    // Whether n more IDs fit.
    bool CanReserveIDs(int64_t n) const { return n >= 0 && int64_t(0x7fffffff) - m_HighestInstanceID >= n; }

    int32_t GetHighestInstanceID() const { return m_HighestInstanceID; }
    int32_t GetPreallocatedFileIndex() const { return m_PreallocatedFileIndex; }
    size_t GetMappedCount() const { return m_InstanceToFile.size(); }

private:
    // Hash tables, not trees: never walked, and a node per entry made a load's most allocations.
    core::hash_map<SerializedObjectIdentifier, int32_t, SerializedObjectIdentifierHash> m_FileToInstance{
        kMemSerialization};
    core::hash_map<int32_t, SerializedObjectIdentifier> m_InstanceToFile{kMemSerialization};
    int32_t m_HighestInstanceID = 0;
    int32_t m_PreallocatedStart = 0;
    int32_t m_PreallocatedEnd = 0;
    int32_t m_PreallocatedFileIndex = -1;
};

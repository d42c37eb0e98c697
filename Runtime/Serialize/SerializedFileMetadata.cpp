/*
 * Parses the header and metadata of a serialized file into the tables that lookups and object
 * reads use. LoadHeaderAndMetadata locates the metadata, reads it into one buffer and gives it to
 * ParseMetadata, whose steps move one shared cursor through the fields in stored order, so a step
 * that takes a byte too many or too few shifts what follows. Older versions store class, stripped
 * flag and script with the object; the object loop moves these onto type entries and appends
 * entries where objects disagree. PatchObjectTypes runs last, since it needs types, scripts and
 * externals together.
 */
#include "Runtime/Serialize/SerializedFile.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializationCaching/FileCacherRead.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"

namespace
{
    // Four big-endian 32-bit fields, then the byte order flag at offset 16 and three more bytes.
    // Versions before 9 use just the first 16 bytes, yet 20 are read for them too.
    constexpr uint32_t kHeaderSize = 20;
    constexpr int32_t kMonoBehaviourClassID = 114;
    constexpr int32_t kScriptedObjectClassID = 218;
    // Entries of this class without a script index skip the layout comparison, so objects with a
    // stored tree go through the converting reader.
    constexpr int32_t kNeverComparableClassID = 2089858483;

    // Format versions, named by what each adds to the stored layout.
    enum : int32_t
    {
        kVersionHasExternalGUIDs = 5,        // external references carry a GUID and a type
        kVersionHasUserInformation = 5,      // a user information text ends the metadata
        kVersionHasExternalLeadingText = 6,  // a dropped text opens each external reference
        kVersionHasEngineVersion = 7,        // also the 4-byte field after the types, up to 13
        kVersionHasTargetPlatform = 8,
        kVersionHasMetadataFirst = 9,      // metadata after the header; data offset and byte order in the header
        kVersionHasScriptReferences = 11,  // objects carry a script index instead of 2 skipped bytes
        kVersionHasTypeTreeFlag = 13,
        kVersionHasTypeHashes = 13,
        kVersionHas64BitLocalIDs = 14,  // aligned; the field after the types is gone
        kVersionHasObjectStrippedFlag = 15,
        kVersionHasTypeIndices = 16,  // objects name types by index; types carry the stripped flag; no types allowed
        kVersionHasTypeScriptIndex =
            17,  // types carry the script index; objects lose class, script index and stripped flag
        kVersionHasRefTypes = 20,
    };

    // Header fields are big-endian whatever the byte order of the metadata: the bytes 00 00 00 14
    // give 20 on any host.
    uint32_t ReadBigEndian32(const uint8_t* p)
    {
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    }

    const ClassDescriptor* ClassOfID(int32_t id)
    {
        if (id == -1)
            return nullptr;
        if (const ClassDescriptor* c = FindTypeByPersistentTypeID(id))
            return c;
        return GetTypeByPersistentTypeID(id);
    }

    // The reverse of ClassOfID for known classes. An unknown class gives -1, so two unknown
    // classes compare as equal.
    int32_t IDOfClass(const ClassDescriptor* c)
    {
        return c ? c->GetPersistentTypeID() : -1;
    }
}

// Bounded reads of the metadata in the file's byte order; any read past the end fails the parse.
struct SerializedFile::MetadataCursor
{
    const uint8_t* begin;
    const uint8_t* cursor;
    const uint8_t* end;
    bool swap;
    // Stays set once a read has failed, and later fixed-size reads then give zeros. Callers can
    // thus read several fields in a row and test it once, before using the values for sizes or
    // indices.
    bool failed = false;

    bool Bytes(void* out, size_t n)
    {
        // Compares against the bytes left instead of forming cursor + n, which could point past
        // the buffer or wrap for a large n.
        if (failed || size_t(end - cursor) < n)
        {
            failed = true;
            std::memset(out, 0, n);
            return false;
        }
        std::memcpy(out, cursor, n);
        cursor += n;
        return true;
    }

    template<class T>
    T Read()
    {
        T value{};
        if (Bytes(&value, sizeof(T)) && swap)
        {
            // Reverses the whole value, so one template serves 2, 4 and 8-byte fields. For a
            // single byte the reversal changes nothing.
            uint8_t* b = reinterpret_cast<uint8_t*>(&value);
            std::reverse(b, b + sizeof(T));
        }
        return value;
    }

    Hash128 ReadHash()
    {
        Hash128 h;
        for (int i = 0; i < 4; ++i)
            h.u32[i] = Read<uint32_t>();
        return h;
    }

    void Skip(size_t n)
    {
        if (failed || size_t(end - cursor) < n)
            failed = true;
        else
            cursor += n;
    }

    void Align()
    {
        // Counted from the start of the metadata, not from the file or the memory address: at
        // offset 5 this skips 3 bytes to reach 8, and at offset 8 it skips none.
        const size_t offset = size_t(cursor - begin);
        Skip(((offset + 3) & ~size_t(3)) - offset);
    }

    // Up to the NUL or the end of the metadata; the NUL is skipped.
    core::string ReadString()
    {
        const uint8_t* start = cursor;
        // A text without a terminator ends at the end of the metadata and does not set failed, so
        // a caller that needs more fields notices through its next read.
        while (cursor < end && *cursor != 0)
            ++cursor;
        core::string s(reinterpret_cast<const char*>(start), size_t(cursor - start));
        if (cursor < end)
            ++cursor;
        return s;
    }
};

// An object entry as stored, before its type is resolved.
struct SerializedFile::StoredObjectEntry
{
    SerializedObjectEntry entry{};
    uint32_t byteStart = 0;
    // The persistent ID of a type before version 16, an index into the type list from then on.
    uint32_t typeID = 0;
    int32_t classID = -1;
    int16_t scriptIndex = -1;
    bool stripped = false;

    // The fields of format version v; kept in the class body so the object loop inlines it.
    bool Read(MetadataCursor& c, int v)
    {
        // The fields differ in number and width by version: an entry takes 20 bytes in version 10,
        // 25 in version 15 and 23 in version 16, the last two followed by padding up to the next
        // aligned entry.
        if (v >= kVersionHas64BitLocalIDs)
        {
            c.Align();
            entry.localID = c.Read<int64_t>();
        }
        else
        {
            entry.localID = c.Read<int32_t>();
        }
        byteStart = c.Read<uint32_t>();
        entry.byteSize = c.Read<uint32_t>();
        typeID = c.Read<uint32_t>();
        if (v < kVersionHasTypeIndices)
            classID = c.Read<int16_t>();
        if (v < kVersionHasScriptReferences)
            c.Skip(2);
        else if (v < kVersionHasTypeScriptIndex)
            scriptIndex = c.Read<int16_t>();
        if (v >= kVersionHasObjectStrippedFlag && v < kVersionHasTypeScriptIndex)
            stripped = c.Read<uint8_t>() != 0;
        return !c.failed;
    }
};

int SerializedFile::LoadHeaderAndMetadata()
{
    // A readEnd given by the caller may lie beyond the real data, so the smaller bound is the one
    // used for the range checks.
    const uint64_t readEnd = std::min<uint64_t>(m_ReadEnd, m_Reader->GetFileLength());
    if (readEnd < kHeaderSize || uint64_t(m_ReadOffset) + kHeaderSize > readEnd)
        return kSerializedFileLoadError;
    uint8_t base[kHeaderSize];
    if (!ReadFromCacher(m_Reader, base, m_ReadOffset, kHeaderSize))
        return kSerializedFileLoadError;
    const uint32_t metadataSize = ReadBigEndian32(base);
    const uint32_t fileSize = ReadBigEndian32(base + 4);
    const uint32_t version = ReadBigEndian32(base + 8);
    uint32_t dataOffset = ReadBigEndian32(base + 12);
    if (metadataSize == 0xFFFFFFFFu || version == 1)
        return kSerializedFileLoadError;
    // Tested before the remaining fields are interpreted, because a newer format may give them
    // another meaning and the user should then get the message about the version.
    if (version > uint32_t(kSerializedFileCurrentVersion))
        return kSerializedFileLoadNewerVersion;
    m_FormatVersion = int32_t(version);

    // Every range is checked in 64 bits against the bytes that exist.
    const uint64_t fileEnd = uint64_t(m_ReadOffset) + fileSize;
    // The sum is 64 bits wide: an offset of 0xF0000000 plus a size of 0x20000000 would wrap to
    // 0x10000000 in 32 bits and pass.
    if (fileEnd > readEnd)
        return kSerializedFileLoadError;

    uint8_t endianess = 0;
    uint64_t metadataStart = 0;
    uint64_t metadataLength = 0;
    // Objects have to end at or before this position, counted from the start of the serialized
    // file. With the metadata in front that is the file's end; the older layout lowers it below.
    uint32_t objectLimit = fileSize;
    if (version >= kVersionHasMetadataFirst)
    {
        if (dataOffset > fileSize || fileSize == 0 || fileSize == 0xFFFFFFFFu)
            return kSerializedFileLoadError;
        if (uint64_t(kHeaderSize) + metadataSize > fileSize)
            return kSerializedFileLoadError;
        endianess = base[16];
        metadataStart = uint64_t(m_ReadOffset) + kHeaderSize;
        metadataLength = metadataSize;
    }
    else
    {
        // Here the metadata closes the file and starts with its byte order flag. It needs at least
        // that byte, and 16 header bytes must remain in front of it.
        if (metadataSize == 0 || metadataSize > fileSize || fileSize - metadataSize < kHeaderSize - 4)
            return kSerializedFileLoadError;
        if (!ReadFromCacher(m_Reader, &endianess, uint64_t(m_ReadOffset) + fileSize - metadataSize, 1))
            return kSerializedFileLoadError;
        // With a file size of 1000 and a metadata size of 200, the flag is at 800, the metadata
        // covers 801 to 999, which is 199 bytes, and objects must end by 800.
        metadataStart = uint64_t(m_ReadOffset) + fileSize - metadataSize + 1;
        metadataLength = metadataSize - 1;
        // In this layout object positions already count from the start of the file, so nothing is
        // added to them.
        dataOffset = 0;
        objectLimit = fileSize - metadataSize;
    }
    if (endianess > 1)
        return kSerializedFileLoadError;
    // Must be set before ParseMetadata, whose cursor, type trees and script extraction use it. It
    // also replaces the value taken from the caller's options.
    m_SwapEndianess = endianess != 0;
    dynamic_array<uint8_t> metadata(kMemSerialization);
    metadata.resize_uninitialized(size_t(metadataLength));
    // In one read, straight into the buffer (the range lies within the file, checked above).
    if (metadataLength > 0 && !m_Reader->DirectRead(metadata.data(), size_t(metadataStart), size_t(metadataLength)))
        return kSerializedFileLoadError;
    if (!ParseMetadata(metadata.data(), metadata.data() + metadataLength, dataOffset, objectLimit))
        return kSerializedFileLoadError;
    // Needs the complete tables: the decision looks from a type entry to its script and from there
    // to the external file.
    PatchObjectTypes();
    return kSerializedFileLoadSuccess;
}

bool SerializedFile::ParseMetadata(const uint8_t* begin, const uint8_t* end, uint32_t dataOffset, uint32_t objectLimit)
{
    const int v = m_FormatVersion;
    MetadataCursor c{begin, begin, end, m_SwapEndianess};
    if (!ReadEngineAndTarget(c))
        return false;
    if (!ReadTypeList(c, m_Types, v >= kVersionHasTypeIndices))
        return false;
    if (!ReadObjectTable(c, dataOffset, objectLimit))
        return false;
    // Comes after the object table because a file without objects is accepted whatever its engine
    // version.
    if (!CheckEngineVersionWithoutTypeTrees())
        return false;
    if (v >= kVersionHasScriptReferences && !ReadScriptReferences(c))
        return false;
    if (!ReadExternalReferences(c))
        return false;
    if (v >= kVersionHasRefTypes && !ReadTypeList(c, m_RefTypes, true))
    {
        LUDEX_LOG_ERROR("Unable to load reference type information from this file.");
        return false;
    }
    // The user information text is read and dropped.
    if (v >= kVersionHasUserInformation)
        c.ReadString();
    // The metadata has to be used up exactly. Leftover bytes mean that some field was read with
    // the wrong layout, so the tables cannot be relied on.
    if (c.failed || c.cursor != c.end)
        return false;
    // Waits until the end, because type entries and objects name script indices before the number
    // of scripts is known.
    DropUnknownScriptIndices();
    return true;
}

bool SerializedFile::ReadEngineAndTarget(MetadataCursor& c)
{
    const int v = m_FormatVersion;
    if (v >= kVersionHasEngineVersion)
        m_EngineVersion = c.ReadString();
    // Versions before 13 have no flag and store a tree with each type.
    m_EnableTypeTree = true;
    if (v >= kVersionHasTargetPlatform)
    {
        m_TargetPlatform = c.Read<int32_t>();
        // Without this test a truncated file would be reported as made for build target 0.
        if (c.failed)
            return false;
        if (m_TargetPlatform != kSerializedFileTargetPlatform)
        {
            LUDEX_LOG_ERROR(
                "The file can not be loaded because it was created for another build target that is not compatible with this platform.\nPlease make sure to build AssetBundles using the build target platform that it is used by.\nFile's Build target is: %d\n",
                m_TargetPlatform);
            return false;
        }
        if (v >= kVersionHasTypeTreeFlag)
            m_EnableTypeTree = c.Read<uint8_t>() != 0;
    }
    return true;
}

bool SerializedFile::ReadTypeList(MetadataCursor& c, std::vector<SerializedType>& types, bool countMayBeZero)
{
    const int32_t count = c.Read<int32_t>();
    if (c.failed)
        return false;
    // Versions before 16 need at least one type, and ResolveTypeByStoredID relies on it when it
    // falls back to entry 0.
    if (count <= 0 && !countMayBeZero)
    {
        LUDEX_LOG_ERROR("Unable to load type information from this file.");
        return false;
    }
    if (count < 0)
        return false;
    // Each entry takes at least 4 bytes.
    if (uint64_t(count) * 4 > uint64_t(c.end - c.cursor))
        return false;
    // Reserving comes after the size test, so a false count such as 0x7FFFFFFF with 100 bytes left
    // is refused before memory is requested for it.
    types.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        // A local entry owns its tree until the move, so a failed read frees the partly built tree
        // on return.
        SerializedType t;
        if (!ReadTypeEntry(c, t))
            return false;
        types.push_back(std::move(t));
    }
    return true;
}

bool SerializedFile::ReadTypeEntry(MetadataCursor& c, SerializedType& t)
{
    const int v = m_FormatVersion;
    int32_t id = c.Read<int32_t>();
    // Keeps the ID exactly as stored, before negative ones become -1: objects of versions before
    // 16 refer to the type by this raw value.
    t.persistentTypeID = id;
    if (v < kVersionHasTypeIndices && id < 0)
        id = -1;
    if (v >= kVersionHasTypeIndices)
        t.isStrippedType = c.Read<uint8_t>() != 0;
    if (v >= kVersionHasTypeScriptIndex)
        t.scriptTypeIndex = c.Read<int16_t>();
    if (v >= kVersionHasTypeHashes)
    {
        // The script hash is present just for these entries, and its test must match the stored
        // format: a wrong answer shifts the type hash and what follows by 16 bytes. In versions 13
        // to 15 the script index is still -1 here, so the ID alone decides.
        if (id == -1 || id == kMonoBehaviourClassID || t.scriptTypeIndex >= 0)
            t.scriptHash = c.ReadHash();
        t.typeHash = c.ReadHash();
        if (id == kNeverComparableClassID && t.scriptTypeIndex < 0)
            t.typeTreeComparable = false;
    }
    if (c.failed)
        return false;
    t.type = ClassOfID(id);
    if (m_EnableTypeTree)
    {
        t.typeTree = new TypeTree(kMemTypeTree);
        if (!t.typeTree->Read(c.cursor, c.end, v, m_SwapEndianess))
            return false;
    }
    return true;
}

bool SerializedFile::ReadObjectTable(MetadataCursor& c, uint32_t dataOffset, uint32_t objectLimit)
{
    const int v = m_FormatVersion;
    // The 4-byte field after the types.
    if (v >= kVersionHasEngineVersion && v < kVersionHas64BitLocalIDs)
        c.Skip(4);
    const int32_t objectCount = c.Read<int32_t>();
    // Twelve bytes is below the real entry size, which is 20 or more in the versions handled here.
    // It is a rough bound that keeps the reservation in proportion to the metadata.
    if (c.failed || objectCount < 0 || uint64_t(objectCount) * 12 > uint64_t(c.end - c.cursor))
        return false;
    m_Objects.reserve(size_t(objectCount));
    // Per type: whether an object has set its stripped flag and script index yet (before 17).
    std::vector<bool> typeSeen(m_Types.size(), false);
    bool ascending = true;
    if (v >= kVersionHasTypeScriptIndex)
    {
        // Entries hold only {ID, start, size, type index}: read straight into the table. They are
        // 20 bytes, so once the first is aligned they all are; when the whole table fits, no field
        // needs its own check.
        c.Align();
        const size_t kEntrySize = 20;
        // With a 4-byte aligned start, entries begin at offsets such as 40, 60 and 80, so no
        // padding occurs between them and a fixed step is correct.
        if (!c.failed && uint64_t(objectCount) * kEntrySize <= uint64_t(c.end - c.cursor))
        {
            const uint8_t* p = c.cursor;
            const size_t typeCount = m_Types.size();
            const bool swap = c.swap;
            const size_t first = m_Objects.size();
            m_Objects.resize(first + size_t(objectCount));
            SerializedObjectEntry* out = m_Objects.data() + first;
            for (int32_t i = 0; i < objectCount; ++i, p += kEntrySize)
            {
                int64_t localID;
                uint32_t fields[3];
                // Copied out, as the buffer gives no guarantee that an 8-byte value lies at a
                // suitably aligned address.
                std::memcpy(&localID, p, 8);
                std::memcpy(fields, p + 8, 12);
                if (swap)
                {
                    localID = int64_t(__builtin_bswap64(uint64_t(localID)));
                    for (uint32_t& f : fields)
                        f = __builtin_bswap32(f);
                }
                const uint64_t absoluteStart = uint64_t(dataOffset) + fields[0];
                // The end is computed in 64 bits, so start plus size cannot wrap below the limit.
                // Passing the test also proves that absoluteStart fits the 32-bit field it is
                // stored in.
                if (fields[2] >= typeCount || absoluteStart + fields[1] > objectLimit)
                {
                    // Removes the whole batch, including entries not filled yet, so no unchecked
                    // type index remains in the table.
                    m_Objects.resize(first);
                    return false;
                }
                // Equal IDs count as not ascending too. With IDs 5, 5 the hint of FindObject would
                // return the first entry on one call and the second on the next; without the hint
                // the binary search gives the first both times.
                if (first + size_t(i) > 0 && m_Objects[first + size_t(i) - 1].localID >= localID)
                    ascending = false;
                out[i] = SerializedObjectEntry{localID, uint32_t(absoluteStart), fields[1], fields[2]};
            }
            c.cursor = p;
            m_ObjectsAscending = ascending;
            return true;
        }
        // Taken when the table does not fit the remaining bytes; the checked reads then return
        // false at the latest on the entry that runs past the end.
        for (int32_t i = 0; i < objectCount; ++i)
        {
            c.Align();
            const int64_t localID = c.Read<int64_t>();
            const uint32_t byteStart = c.Read<uint32_t>();
            const uint32_t byteSize = c.Read<uint32_t>();
            const uint32_t typeIndex = c.Read<uint32_t>();
            if (c.failed || typeIndex >= m_Types.size())
                return false;
            const uint64_t absoluteStart = uint64_t(dataOffset) + byteStart;
            if (absoluteStart + byteSize > objectLimit)
                return false;
            if (!m_Objects.empty() && m_Objects.back().localID >= localID)
                ascending = false;
            m_Objects.push_back(SerializedObjectEntry{localID, uint32_t(absoluteStart), byteSize, typeIndex});
        }
        m_ObjectsAscending = ascending;
        return true;
    }
    for (int32_t i = 0; i < objectCount; ++i)
    {
        StoredObjectEntry stored;
        if (!stored.Read(c, v))
            return false;

        if (v >= kVersionHasTypeIndices)
        {
            // The one bounds check for version 16, where the stored value is the index itself.
            // Later code uses typeIndex unchecked.
            if (stored.typeID >= m_Types.size())
                return false;
            stored.entry.typeIndex = stored.typeID;
        }
        else
            ResolveTypeByStoredID(stored, typeSeen);

        // Before 11 the script of a script object is stored in its data.
        if (v < kVersionHasScriptReferences && stored.classID == kMonoBehaviourClassID &&
            !ExtractObjectScript(stored, dataOffset))
            return false;
        // Follows script extraction, which fills in the scriptIndex that is compared here for
        // versions before 11.
        if (v < kVersionHasTypeScriptIndex && !ApplyObjectTypeSettings(stored, typeSeen))
            return false;

        SerializedObjectEntry& e = stored.entry;
        const uint64_t absoluteStart = uint64_t(dataOffset) + stored.byteStart;
        if (absoluteStart + e.byteSize > objectLimit)
            return false;
        e.byteStart = uint32_t(absoluteStart);
        if (!m_Objects.empty() && m_Objects.back().localID >= e.localID)
            ascending = false;
        m_Objects.push_back(e);
    }
    m_ObjectsAscending = ascending;
    return true;
}

void SerializedFile::ResolveTypeByStoredID(StoredObjectEntry& stored, std::vector<bool>& typeSeen)
{
    // Gives the object the entry whose stored ID it names, then makes sure that entry has the
    // object's class. An ID that matches none falls back to entry 0, and the class test below
    // corrects the choice when the class differs.
    const int32_t classID = stored.classID;
    uint32_t index = 0;
    for (size_t t = 0; t < m_Types.size(); ++t)
        if (uint32_t(m_Types[t].persistentTypeID) == stored.typeID)
        {
            index = uint32_t(t);
            break;
        }
    stored.entry.typeIndex = index;
    SerializedType& t = m_Types[index];
    if (!t.type || t.type->GetPersistentTypeID() == -1)
    {
        // The entry's own ID led to no class, so the object's class ID is used instead. The stored
        // tree was not written under that ID, so the entry is excluded from the layout comparison.
        t.type = ClassOfID(classID);
        t.typeTreeComparable = false;
    }
    if (IDOfClass(t.type) != classID)
    {
        // For example, an entry of class 1 named by an object of class 4: the object gets an entry
        // of class 4 created from this one. The entry is fetched again by index, since appending
        // may move m_Types and leave t dangling.
        const uint32_t match = FindOrCreateSerializedTypeForClass(ClassOfID(classID), stored.stripped,
            stored.scriptIndex, int32_t(index));
        m_Types[match].typeTreeComparable = false;
        stored.entry.typeIndex = match;
        typeSeen.resize(m_Types.size(), false);
    }
}

bool SerializedFile::ExtractObjectScript(StoredObjectEntry& stored, uint32_t dataOffset)
{
    ScriptReference script;
    const SerializedType& t = m_Types[stored.entry.typeIndex];
    const uint64_t start = uint64_t(dataOffset) + stored.byteStart;
    // The object's range has not been checked at this point, so the start is tested before it is
    // narrowed to 32 bits. Without a stored tree the pointer's position cannot be found.
    if (!t.typeTree || start > 0xFFFFFFFFull ||
        !ExtractScriptPointer(t, uint32_t(start), stored.entry.byteSize, script))
    {
        LUDEX_LOG_ERROR("Script extraction failure");
        return false;
    }
    // Files this old have no script list, so it is built from the objects. Three objects with
    // scripts A, B, A get the indices 0, 1, 0.
    size_t s = 0;
    for (; s < m_Scripts.size(); ++s)
        if (m_Scripts[s].fileIndex == script.fileIndex && m_Scripts[s].localID == script.localID)
            break;
    if (s == m_Scripts.size())
        m_Scripts.push_back(script);
    stored.scriptIndex = int16_t(s);
    return true;
}

bool SerializedFile::ApplyObjectTypeSettings(StoredObjectEntry& stored, std::vector<bool>& typeSeen)
{
    SerializedObjectEntry& e = stored.entry;
    // Entries may have been appended since the last object; the new slots start as not seen.
    if (e.typeIndex >= typeSeen.size())
        typeSeen.resize(m_Types.size(), false);
    SerializedType& t = m_Types[e.typeIndex];
    // The first object decides the entry's stripped flag and script index, as these versions store
    // neither with the type. Later objects are compared with that choice.
    if (!typeSeen[e.typeIndex])
    {
        typeSeen[e.typeIndex] = true;
        t.isStrippedType = stored.stripped;
        t.scriptTypeIndex = stored.scriptIndex;
    }
    else if (t.isStrippedType != stored.stripped)
    {
        LUDEX_LOG_ERROR("Invalid serialized file. File: \"%s\"", m_Path.c_str());
        return false;
    }
    else if (t.scriptTypeIndex != stored.scriptIndex)
    {
        // Same class but another script: if the first object of an entry has script 0 and this one
        // script 2, it moves to an entry for script 2, which later objects with script 2 then
        // find.
        e.typeIndex = FindOrCreateSerializedTypeForClass(t.type, stored.stripped, stored.scriptIndex,
            int32_t(e.typeIndex));
        typeSeen.resize(m_Types.size(), false);
        // The new entry already carries this object's settings; marking it keeps the next object
        // from overwriting them.
        typeSeen[e.typeIndex] = true;
    }
    return true;
}

bool SerializedFile::CheckEngineVersionWithoutTypeTrees() const
{
    // Without stored trees objects are read with the running layout and nothing can convert them,
    // so the engine version has to agree. Files with trees, empty files and builtin resources are
    // exempt.
    if (m_Objects.empty() || m_EnableTypeTree || (m_Options & kSerializedFileIsBuiltinResources))
        return true;
    const char* text = m_EngineVersion.c_str();
    const char* lineFeed = std::strchr(text, '\n');
    // With a line feed in the text, just the part after it counts: "2019.2.18f1\n2" is accepted
    // and "2019.2.18f1\n3" is not. Without one the whole text must be equal.
    const bool ok = lineFeed
        ? std::strcmp(lineFeed + 1, "2") == 0
        : std::strcmp(text, kSerializedFileNoTreeEngineVersion) == 0;
    if (!ok)
    {
        LUDEX_LOG_ERROR(
            "Invalid serialized file version. File: \"%s\". Expected version: 2019.2.18f1. Actual version: %s.",
            m_Path.c_str(), text);
        return false;
    }
    return true;
}

bool SerializedFile::ReadScriptReferences(MetadataCursor& c)
{
    const int32_t count = c.Read<int32_t>();
    // Eight bytes, two 32-bit numbers, is the smallest entry; from version 14 an entry takes 12
    // bytes plus any padding.
    if (c.failed || count < 0 || uint64_t(count) * 8 > uint64_t(c.end - c.cursor))
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptReference s;
        s.fileIndex = c.Read<int32_t>();
        if (m_FormatVersion >= kVersionHas64BitLocalIDs)
        {
            // The padding sits between the two fields, so aligning before fileIndex instead would
            // read the ID from the wrong place.
            c.Align();
            s.localID = c.Read<int64_t>();
        }
        else
        {
            s.localID = c.Read<int32_t>();
        }
        m_Scripts.push_back(s);
    }
    return true;
}

bool SerializedFile::ReadExternalReferences(MetadataCursor& c)
{
    const int v = m_FormatVersion;
    const int32_t count = c.Read<int32_t>();
    // An entry holds at least one byte of text, so a count above the number of bytes left cannot
    // be right.
    if (c.failed || count < 0 || uint64_t(count) > uint64_t(c.end - c.cursor))
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        ExternalReference ref;
        if (v >= kVersionHasExternalLeadingText)
            c.ReadString();
        if (v >= kVersionHasExternalGUIDs)
        {
            for (uint32_t& word : ref.guid.data)
                word = c.Read<uint32_t>();
            ref.type = c.Read<int32_t>();
        }
        ref.pathName = c.ReadString();
        // Tested per entry, so that a false count stops at the first missing field and does not
        // fill the list with empty references.
        if (c.failed)
            return false;
        AddExternalRef(ref);
    }
    return true;
}

// A script index that names no script reference counts as none.
void SerializedFile::DropUnknownScriptIndices()
{
    for (SerializedType& t : m_Types)
        if (t.scriptTypeIndex >= 0 && size_t(t.scriptTypeIndex) >= m_Scripts.size())
            t.scriptTypeIndex = -1;
}

bool SerializedFile::ExtractScriptPointer(const SerializedType& type, uint32_t byteStart, uint32_t byteSize,
    ScriptReference& out) const
{
    // Walks the top-level fields and adds up their sizes to find where m_Script lies in the
    // object's data.
    uint64_t offset = 0;
    for (TypeTreeIterator child = type.typeTree->Root().Children(); child; child = child.Next())
    {
        const TypeTreeNode& node = child.GetNode();
        // A field of variable size makes the following offsets unknown, so the search gives up
        // instead of reading a wrong pointer.
        if (node.byteSize == -1)
            return false;
        if (std::strcmp(child.Name(), "m_Script") == 0)
        {
            // The pointer must lie inside the object's own bytes.
            if (offset + 8 > byteSize)
                return false;
            // The type of the first operand makes the sum 64 bits wide, so it cannot wrap before
            // the comparison with the file length.
            const uint64_t position = uint64_t(m_ReadOffset) + byteStart + offset;
            if (position + 8 > m_Reader->GetFileLength())
                return false;
            int32_t words[2];
            if (!ReadFromCacher(m_Reader, words, size_t(position), 8))
                return false;
            // The block source returns the bytes as stored, so the two words are swapped one by
            // one; swapping all eight bytes together would also exchange index and ID.
            if (m_SwapEndianess)
                for (int32_t& w : words)
                    w = int32_t(__builtin_bswap32(uint32_t(w)));
            out.fileIndex = words[0];
            out.localID = words[1];
            return true;
        }
        offset += uint64_t(uint32_t(node.byteSize));
        // Padding follows the flagged field: fields of 4, 8 and 1 byte end at 13, and the next one
        // then starts at 16.
        if (node.metaFlags & 0x4000)
            offset = (offset + 3) & ~uint64_t(3);
    }
    return false;
}

uint32_t SerializedFile::FindOrCreateSerializedTypeForClass(const ClassDescriptor* type, bool isStripped,
    int16_t scriptTypeIndex, int32_t sourceIndex)
{
    // Returns an index and not a reference, because a later append may move the entries. Classes
    // are compared by ID, so an unknown class, with ID -1, matches other unknown ones.
    const int32_t id = IDOfClass(type);
    for (size_t i = 0; i < m_Types.size(); ++i)
    {
        const SerializedType& t = m_Types[i];
        if (IDOfClass(t.type) == id && t.isStrippedType == isStripped && t.scriptTypeIndex == scriptTypeIndex)
        {
            // A match is reused if there is no source or the source has the same class. For a
            // source of another class a new entry is appended, since the tree of an existing match
            // may come from somewhere else.
            if (sourceIndex < 0 || IDOfClass(m_Types[size_t(sourceIndex)].type) == id)
                return uint32_t(i);
        }
    }
    SerializedType added;
    added.type = type;
    added.isStrippedType = isStripped;
    added.scriptTypeIndex = scriptTypeIndex;
    added.persistentTypeID = id;
    if (sourceIndex >= 0 && size_t(sourceIndex) < m_Types.size())
    {
        const SerializedType& source = m_Types[size_t(sourceIndex)];
        if (source.typeHash != Hash128())
        {
            added.typeHash = source.typeHash;
            if (source.typeTree)
            {
                // The new entry needs a TypeTree object of its own, as the destructor of an entry
                // deletes the one it points to.
                added.typeTree = new TypeTree(kMemTypeTree);
                added.typeTree->SharePayload(*source.typeTree);
            }
        }
    }
    // Has to come after the last use of source, which refers into the same vector and may dangle
    // once it grows.
    m_Types.push_back(std::move(added));
    return uint32_t(m_Types.size() - 1);
}

namespace
{
    // Script components and whatever derives from them host a managed script object.
    bool IsScriptHostingClass(const ClassDescriptor* type)
    {
        const ClassDescriptor* host = FindTypeByPersistentTypeID(kMonoBehaviourClassID);
        // If the host class is not registered, or has no runtime index yet, no class counts as
        // hosting a script and the derivation test is not made.
        return host != nullptr && host->runtimeTypeIndex != ClassDescriptor::kUndefinedRuntimeTypeIndex &&
            type->IsDerivedFrom(host);
    }
}

bool SerializedFile::PatchedClassID(const SerializedType& t, int32_t& newID) const
{
    // Unknown and script-hosting classes change by their script alone; other classes change by the
    // alias table alone.
    if (!t.type || IsScriptHostingClass(t.type))
    {
        if (t.scriptTypeIndex < 0 || size_t(t.scriptTypeIndex) >= m_Scripts.size())
            return false;
        const ScriptReference& script = m_Scripts[size_t(t.scriptTypeIndex)];
        // External files are numbered from 1 here, so fileIndex 1 means m_Externals[0]. Zero and
        // negative values name no external file and leave the class as it is.
        if (script.fileIndex < 1 || size_t(script.fileIndex - 1) >= m_Externals.size())
            return false;
        const ExternalReference& ext = *m_Externals[size_t(script.fileIndex - 1)];
        const bool defaultResources =
            (ext.guid.data[0] == 0 && ext.guid.data[1] == 0 && ext.guid.data[2] == 14 && ext.guid.data[3] == 0) ||
            ext.pathName == "library/ludex default resources";
        // Both must hold: the script ID, and an external file recognised by either its GUID or its
        // path.
        if (script.localID != 12000 || !defaultResources)
            return false;
        newID = kScriptedObjectClassID;
        return true;
    }
    newID = GetCurrentClassID(t.type->GetPersistentTypeID());
    // True just when an alias led to another ID, so classes that were never renumbered keep their
    // entry.
    return newID != t.type->GetPersistentTypeID();
}

void SerializedFile::PatchObjectTypes()
{
    // Whether an object changes class depends on its type entry only: decided once per entry
    // present before patching (patching appends entries, which no object refers to yet).
    const size_t typeCount = m_Types.size();
    dynamic_array<int32_t> newIDs(kMemTempAlloc);
    dynamic_array<uint8_t> patched(kMemTempAlloc);
    newIDs.resize_initialized(typeCount, -1);
    patched.resize_initialized(typeCount);
    bool any = false;
    for (size_t k = 0; k < typeCount; ++k)
    {
        patched[k] = PatchedClassID(m_Types[k], newIDs[k]) ? 1 : 0;
        any |= patched[k] != 0;
    }
    // Leaves the tables untouched in the common case, without a pass over the objects.
    if (!any)
        return;
    // Visits an object once, so its index still belongs to the entries present at the start and
    // stays inside both arrays. The new entry gets script index -1, because the replaced class no
    // longer depends on the script.
    for (SerializedObjectEntry& e : m_Objects)
        if (patched[e.typeIndex])
            e.typeIndex = FindOrCreateSerializedTypeForClass(ClassOfID(newIDs[e.typeIndex]),
                m_Types[e.typeIndex].isStrippedType, -1, int32_t(e.typeIndex));
}

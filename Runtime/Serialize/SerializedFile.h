// One opened serialized file: the header and metadata (types with their stored trees, the object
// table, script and external references) of every accepted format version, and the reading of
// single objects with the streamed reader when the stored layout equals the running one, or with
// the converting reader otherwise. Every count, index and offset read from the file is checked; a
// malformed file is refused with an error code.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialize/SerializationCaching/ResourceImage.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/LudexGUID.h"
#include "Runtime/Utilities/dynamic_array.h"

class CacheReaderBase;
class Object;
class StreamedReadTransfer;
class TypeTree;
struct ClassDescriptor;

// Side files next to a serialized file, by kind: 0 "resG", 1 "res", 2 "resS".
extern const char* const kResourceImageExtensions[3];

// A class attribute naming the persistent type IDs the class had before (data: FormerClassIDs).
extern const char kFormerClassIDsAttributeKey;
struct FormerClassIDs
{
    int32_t count;
    const int32_t* ids;
};

struct SerializedObjectEntry
{
    int64_t localID;
    uint32_t byteStart;
    uint32_t byteSize;
    uint32_t typeIndex;
};

struct ScriptReference
{
    int32_t fileIndex = -1;
    int64_t localID = 0;
};

struct ExternalReference
{
    core::string pathName;
    int32_t type = 0;
    LudexGUID guid;
};

struct SerializedType
{
    SerializedType() = default;
    SerializedType(const SerializedType&) = delete;
    SerializedType& operator=(const SerializedType&) = delete;
    SerializedType(SerializedType&& o) noexcept { *this = std::move(o); }
    SerializedType& operator=(SerializedType&& o) noexcept;
    ~SerializedType();

    const ClassDescriptor* type = nullptr;
    Hash128 scriptHash;
    Hash128 typeHash;
    bool isStrippedType = false;
    bool typeTreeComparable = true;
    int16_t scriptTypeIndex = -1;
    TypeTree* typeTree = nullptr;
    int32_t layoutState = -1;
    // The class ID as stored (before version 16 also the key objects refer to the type by).
    int32_t persistentTypeID = -1;
};

enum
{
    kSerializedFileAlwaysSet = 0x100,
    kSerializedFileSwapEndianess = 0x200,
    kSerializedFileIsBuiltinResources = 0x1000000,
};

enum SerializedFileLoadResult
{
    kSerializedFileLoadSuccess = 0,
    kSerializedFileLoadNewerVersion = 1,
    kSerializedFileLoadTooLarge = 2,
    kSerializedFileLoadError = -1,
};

enum
{
    kSerializedFileMinimumVersion = 2,
    kSerializedFileCurrentVersion = 20,
    kSerializedFileTargetPlatform = 9,
};

extern const char* const kSerializedFileNoTreeEngineVersion;  // "2019.2.18f1"

// Names the script of an object that hosts one for the layout check's message, and answers whether it
// hosts one. Scripting installs it; until then no object hosts a script. Null restores that default.
using LayoutCheckScriptNameFunction = bool (*)(const Object& object, core::string& scriptName);
void SetLayoutCheckScriptNameFunction(LayoutCheckScriptNameFunction function);

class SerializedFile
{
public:
    explicit SerializedFile(MemLabelId label = kMemSerialization);
    ~SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // Opens a file on disk (readEnd 0xFFFFFFFF: to the end of the file). Returns a load result. The
    // file takes ownership of the given resource images.
    int InitializeRead(const char* path, ResourceImageGroup* images, size_t cacheSize, bool readAhead, uint32_t options,
        uint32_t readOffset = 0, uint32_t readEnd = 0xFFFFFFFFu);
    // The same over bytes in memory (copied); path names the file in messages.
    int InitializeReadFromMemory(const char* path, const void* data, size_t size, uint32_t options,
        uint32_t readOffset = 0, uint32_t readEnd = 0xFFFFFFFFu);

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    bool IsAvailable(int64_t localID) const { return FindObject(localID) != nullptr; }
    const ClassDescriptor* GetTypeOfObject(int64_t localID) const;
    void GetAllFileIDs(dynamic_array<int64_t>& out) const;
    int64_t GetHighestID() const { return m_Objects.empty() ? 0 : m_Objects.back().localID; }
    bool GetProduceData(int64_t localID, const ClassDescriptor*& type, ScriptReference& script,
        MemLabelId& label) const;
    // The label objects produced from this file are allocated with.
    void SetMemoryLabel(MemLabelId label) { m_Label = label; }

    // Reads the object's bytes into an existing object.
    void ReadObject(int64_t localID, int32_t mode, bool isPersistent, TypeTree** outTree, bool* didUseConvertingReader,
        Object& object);

    ExternalReference* AddExternalRef(const ExternalReference& ref);

    // Find-or-add of a type entry (class, stripped flag, script index, source entry or -1).
    uint32_t FindOrCreateSerializedTypeForClass(const ClassDescriptor* type, bool isStripped, int16_t scriptTypeIndex,
        int32_t sourceIndex);

    static void BuildClassIDAliasTable();
    static void ClearClassIDAliasTable();
    static void AddClassIDAlias(int32_t formerID, int32_t currentID);
    static int32_t GetCurrentClassID(int32_t id);

    const std::vector<SerializedObjectEntry>& GetObjects() const { return m_Objects; }
    const std::vector<SerializedType>& GetTypes() const { return m_Types; }
    const std::vector<SerializedType>& GetRefTypes() const { return m_RefTypes; }
    const std::vector<ScriptReference>& GetScripts() const { return m_Scripts; }
    const std::vector<ExternalReference*>& GetExternals() const { return m_Externals; }
    int32_t GetFormatVersion() const { return m_FormatVersion; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    bool IsSwapEndianess() const { return m_SwapEndianess; }
    bool IsTypeTreeEnabled() const { return m_EnableTypeTree; }
    uint32_t GetOptions() const { return m_Options; }
    const core::string& GetEngineVersion() const { return m_EngineVersion; }
    const core::string& GetPath() const { return m_Path; }
    const ResourceImageGroup& GetResourceImages() const { return m_ResourceImages; }
    // The file's block source. Releases the block the object reads keep locked, so the caller may
    // lock blocks of its own.
    CacheReaderBase* GetReadFile()
    {
        DropKeptReader();
        return m_Reader;
    }
    // Replaces the block source; the caller keeps the replaced one and puts it back before the file
    // is read without the new one or destroyed.
    void SetReadFile(CacheReaderBase* reader)
    {
        DropKeptReader();
        m_Reader = reader;
    }

private:
    int LoadHeaderAndMetadata();
    struct MetadataCursor;
    struct StoredObjectEntry;

    bool ParseMetadata(const uint8_t* begin, const uint8_t* end, uint32_t dataOffset, uint32_t objectLimit);
    // The steps of the metadata, in stored order; false fails the load.
    bool ReadEngineAndTarget(MetadataCursor& c);
    bool ReadTypeList(MetadataCursor& c, std::vector<SerializedType>& types, bool countMayBeZero);
    bool ReadTypeEntry(MetadataCursor& c, SerializedType& t);
    bool ReadObjectTable(MetadataCursor& c, uint32_t dataOffset, uint32_t objectLimit);
    void ResolveTypeByStoredID(StoredObjectEntry& stored, std::vector<bool>& typeSeen);
    bool ExtractObjectScript(StoredObjectEntry& stored, uint32_t dataOffset);
    bool ApplyObjectTypeSettings(StoredObjectEntry& stored, std::vector<bool>& typeSeen);
    bool CheckEngineVersionWithoutTypeTrees() const;
    bool ReadScriptReferences(MetadataCursor& c);
    bool ReadExternalReferences(MetadataCursor& c);
    void DropUnknownScriptIndices();
    bool ExtractScriptPointer(const SerializedType& type, uint32_t byteStart, uint32_t byteSize,
        ScriptReference& out) const;
    // The class an object of this type entry becomes, when it changes.
    bool PatchedClassID(const SerializedType& t, int32_t& newID) const;
    void PatchObjectTypes();
    const SerializedObjectEntry* FindObject(int64_t localID) const;
    void LayoutCheck(const ClassDescriptor* type, const Object& object, uint32_t expected, int64_t read) const;
    void LogLoadResult(int result) const;
    // Unlocks and frees the kept reader; while it is in use it is only marked to go when that read ends.
    void DropKeptReader();
    void CompareStoredLayout(SerializedType& t, Object& object);
    void ReadObjectConverting(const SerializedObjectEntry& e, const SerializedType& t, uint64_t start, uint32_t flags,
        Object& object);
    void ReadObjectWithOwnReader(const SerializedObjectEntry& e, const SerializedType& t, uint64_t start,
        uint32_t flags, Object& object);
    struct KeptReaderScope;

    std::vector<SerializedType> m_Types;
    std::vector<SerializedType> m_RefTypes;
    MemLabelId m_Label;
    uint32_t m_ReadOffset;
    uint32_t m_ReadEnd;
    std::vector<SerializedObjectEntry> m_Objects;
    // Objects are mostly asked for in stored order: the entry after the last one found is tried
    // first when the table ascends strictly (the binary search's answer is then the same).
    bool m_ObjectsAscending = false;
    mutable std::atomic<size_t> m_NextObjectHint{0};
    bool m_SwapEndianess;
    uint32_t m_Options;
    bool m_EnableTypeTree;
    int32_t m_TargetPlatform;
    std::vector<ScriptReference> m_Scripts;
    std::vector<ExternalReference*> m_Externals;
    dynamic_array<uint8_t> m_Bytes;
    CacheReaderBase* m_Reader;
    // The streamed reader of the last object read, still holding its block: the next object mostly
    // lies in the same block and continues on it. Any other read of the file's blocks drops it first.
    StreamedReadTransfer* m_KeptReader = nullptr;
    bool m_KeptReaderInUse = false;
    bool m_KeptReaderStale = false;
    ResourceImageGroup m_ResourceImages;
    std::atomic<int32_t> m_RefCount;
    int32_t m_FormatVersion;
    core::string m_EngineVersion;
    core::string m_Path;
};

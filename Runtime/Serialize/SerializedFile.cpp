/*
 * Opens a serialized file from disk or memory, finds objects in its table and reads single objects
 * into existing instances. Both open paths create the block source m_Reader, then let
 * LoadHeaderAndMetadata fill the type, object, script and external tables that lookups depend on.
 * ReadObject finds the entry, compares the stored layout with the running one at most once per
 * comparable type entry, and picks a streamed or converting reader. Consecutive streamed reads can
 * share one kept reader that holds a block of m_Reader, so other block users drop it first. A
 * process-wide table maps former class IDs to current ones.
 */
#include "Runtime/Serialize/SerializedFile.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializationCaching/FileCacherRead.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Utilities/Word.h"

const char* const kResourceImageExtensions[3] = {"resG", "res", "resS"};
// Attributes are recognised by the address of this variable, so its value is irrelevant, but there
// must be exactly one definition of it.
const char kFormerClassIDsAttributeKey = 0;
const char* const kSerializedFileNoTreeEngineVersion = "2019.2.18f1";

namespace
{
    // One below 0xFFFFFFFF, so an accepted length fits in 32 bits and cannot be confused with the
    // readEnd value that means "to the end of the file".
    constexpr uint64_t kMaximumFileLength = 0xFFFFFFFEull;
    // Files larger than the asked block size are read in blocks of up to this many bytes: every
    // block is one read, and a file of many small objects otherwise costs a read per few objects.
    constexpr uint64_t kLargeFileBlockSize = 128 * 1024;

    std::unordered_map<int32_t, int32_t>& AliasTable()
    {
        // Built on first use, so aliases can be added before main without depending on the
        // initialisation order of globals.
        static std::unordered_map<int32_t, int32_t> table;
        return table;
    }
}

// Takes over the other entry's tree and nulls its pointer, so a single entry deletes it. Growing
// m_Types moves entries through here; without the hand-over two destructors would free the same
// tree.
SerializedType& SerializedType::operator=(SerializedType&& o) noexcept
{
    if (this != &o)
    {
        delete typeTree;
        type = o.type;
        scriptHash = o.scriptHash;
        typeHash = o.typeHash;
        isStrippedType = o.isStrippedType;
        typeTreeComparable = o.typeTreeComparable;
        scriptTypeIndex = o.scriptTypeIndex;
        typeTree = o.typeTree;
        layoutState = o.layoutState;
        persistentTypeID = o.persistentTypeID;
        o.typeTree = nullptr;
    }
    return *this;
}

SerializedType::~SerializedType()
{
    delete typeTree;
}

SerializedFile::SerializedFile(MemLabelId label)
    : m_Label(label)
    , m_ReadOffset(0)
    , m_ReadEnd(0)
    , m_SwapEndianess(false)
    , m_Options(0)
    , m_EnableTypeTree(true)
    , m_TargetPlatform(-2)
    , m_Bytes(label)
    , m_Reader(nullptr)
    , m_RefCount(1)
    , m_FormatVersion(0)
{
}

SerializedFile::~SerializedFile()
{
    // Goes before m_Reader, because the kept reader still holds a block of that source and has to
    // give it back while the source exists.
    delete m_KeptReader;
    delete m_Reader;
    for (ExternalReference* e : m_Externals)
        delete e;
    for (ResourceImage*& image : m_ResourceImages.resourceImages)
    {
        delete image;
        image = nullptr;
    }
}

// The constructor starts the count at 1 for the creator, and the last Release deletes the object,
// so a counted file has to be allocated with new. The acquire-release order makes the other
// holders' writes visible to the thread that deletes.
void SerializedFile::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int SerializedFile::InitializeRead(const char* path, ResourceImageGroup* images, size_t cacheSize, bool readAhead,
    uint32_t options, uint32_t readOffset, uint32_t readEnd)
{
    m_Path = path ? path : "";
    m_ReadOffset = readOffset;
    const uint64_t fileLength = GetFileLength(m_Path.c_str());
    // Blocks come through the read manager; without one running the file is read whole.
    if (GetAsyncReadManager())
    {
        // Never larger than the file needs (rounded to whole pages), so small files keep small blocks.
        if (fileLength > cacheSize && cacheSize < kLargeFileBlockSize)
            cacheSize = size_t(std::min(kLargeFileBlockSize, (fileLength + 4095) & ~uint64_t(4095)));
        // For example, a 10000-byte file asked for with 4096-byte blocks gets 12288, one block
        // over the whole file, and a 1000000-byte file gets 131072. A requested size of 128 KiB or
        // more is passed on unchanged.
        m_Reader = new FileCacherRead(m_Label, m_Path.c_str(), cacheSize, readAhead);
    }
    else
    {
        // A file that is too long or cannot be read leaves the buffer empty; the length check
        // below or the header check in LoadHeaderAndMetadata then produces the error code.
        if (fileLength > kMaximumFileLength || !ReadFileToArray(m_Bytes, m_Path.c_str()))
            m_Bytes.clear();
        m_Reader = new MemoryCacheReader(m_Bytes);
    }
    // The length on disk counts as well, since the buffer of an overlong file was just emptied and
    // the reader over it no longer shows why the load must be refused.
    const uint64_t length = m_Reader == nullptr ? 0 : std::max<uint64_t>(m_Reader->GetFileLength(), fileLength);
    if (length > kMaximumFileLength)
    {
        LogLoadResult(kSerializedFileLoadTooLarge);
        return kSerializedFileLoadTooLarge;
    }
    // An explicit readEnd is not compared with the length here; LoadHeaderAndMetadata uses the
    // smaller of the two.
    m_ReadEnd = readEnd == 0xFFFFFFFFu ? uint32_t(length) : readEnd;
    if (images)
        m_ResourceImages = *images;
    m_Options = options | kSerializedFileAlwaysSet;
    m_SwapEndianess = (options & kSerializedFileSwapEndianess) != 0;
    const int result = LoadHeaderAndMetadata();
    if (result != kSerializedFileLoadSuccess)
        LogLoadResult(result);
    return result;
}

int SerializedFile::InitializeReadFromMemory(const char* path, const void* data, size_t size, uint32_t options,
    uint32_t readOffset, uint32_t readEnd)
{
    m_Path = path ? path : "";
    m_ReadOffset = readOffset;
    if (uint64_t(size) > kMaximumFileLength)
    {
        LogLoadResult(kSerializedFileLoadTooLarge);
        return kSerializedFileLoadTooLarge;
    }
    m_Bytes.resize_uninitialized(size);
    // Empty input may come with a null pointer, which memcpy must not be given even for zero
    // bytes. The load then fails on the minimum header size.
    if (size != 0)
        std::memcpy(m_Bytes.data(), data, size);
    m_Reader = new MemoryCacheReader(m_Bytes);
    m_ReadEnd = readEnd == 0xFFFFFFFFu ? uint32_t(size) : readEnd;
    m_Options = options | kSerializedFileAlwaysSet;
    m_SwapEndianess = (options & kSerializedFileSwapEndianess) != 0;
    const int result = LoadHeaderAndMetadata();
    if (result != kSerializedFileLoadSuccess)
        LogLoadResult(result);
    return result;
}

void SerializedFile::LogLoadResult(int result) const
{
    if (result == kSerializedFileLoadNewerVersion)
    {
        LUDEX_LOG_ERROR(
            "Failed to load '%s' because it was serialized with a newer version of Ludex. (Has a higher SerializedFile version)",
            m_Path.c_str());
    }
    else if (result == kSerializedFileLoadTooLarge)
    {
        const uint64_t length = m_Reader ? m_Reader->GetFileLength() : GetFileLength(m_Path.c_str());
        LUDEX_LOG_ERROR(
            "Serialized file size of %s (%llu bytes) exceeds maximum. File name: '%s'.  Serialized files over %s (%llu bytes) cannot be loaded by the player.  Some likely ways to reduce this are utilizing asset bundles, re-balancing asset locations, or limiting their serialized size e.g. limiting the maximum texture sizes.",
            FormatBytes(int64_t(length)).c_str(), (unsigned long long)length, m_Path.c_str(),
            FormatBytes(int64_t(4294967295ll)).c_str(), 4294967295ull);
    }
    else if (result != kSerializedFileLoadSuccess)
    {
        LUDEX_LOG_ERROR("Unknown error occurred while loading '%s'.", m_Path.c_str());
    }
}

const SerializedObjectEntry* SerializedFile::FindObject(int64_t localID) const
{
    // With IDs 10, 20, 30 in the table, finding 10 sets the hint to 1, and a following request for
    // 20 is answered without a search. Relaxed order is enough: the entry's ID is compared before
    // use, so an outdated hint costs a binary search and cannot give a wrong object.
    const size_t hint = m_NextObjectHint.load(std::memory_order_relaxed);
    if (m_ObjectsAscending && hint < m_Objects.size() && m_Objects[hint].localID == localID)
    {
        m_NextObjectHint.store(hint + 1, std::memory_order_relaxed);
        return &m_Objects[hint];
    }
    auto it = std::lower_bound(m_Objects.begin(), m_Objects.end(), localID,
        [](const SerializedObjectEntry& e, int64_t id) { return e.localID < id; });
    if (it == m_Objects.end() || it->localID != localID)
        return nullptr;
    m_NextObjectHint.store(size_t(it - m_Objects.begin()) + 1, std::memory_order_relaxed);
    return &*it;
}

const ClassDescriptor* SerializedFile::GetTypeOfObject(int64_t localID) const
{
    const SerializedObjectEntry* e = FindObject(localID);
    // Null has two meanings here: the file has no such object, or it has one whose class is
    // unknown to this program. The index needs no check, because loading refuses or resolves
    // indices outside m_Types.
    return e ? m_Types[e->typeIndex].type : nullptr;
}

void SerializedFile::GetAllFileIDs(dynamic_array<int64_t>& out) const
{
    out.reserve(out.size() + m_Objects.size());
    // Appends to what the caller already has in out, and leaves out objects that could not be
    // created: those of an unknown class and those of a class without a factory.
    for (const SerializedObjectEntry& e : m_Objects)
        if (m_Types[e.typeIndex].type && m_Types[e.typeIndex].type->HasFactory())
            out.push_back(e.localID);
}

bool SerializedFile::GetProduceData(int64_t localID, const ClassDescriptor*& type, ScriptReference& script,
    MemLabelId& label) const
{
    const SerializedObjectEntry* e = FindObject(localID);
    if (!e)
        return false;
    const SerializedType& t = m_Types[e->typeIndex];
    type = t.type;
    script = ScriptReference();
    // Stays -1 when the type entry has no script, which is how a caller tells "no script" from a
    // real reference.
    script.fileIndex = -1;
    if (t.scriptTypeIndex >= 0 && size_t(t.scriptTypeIndex) < m_Scripts.size())
        script = m_Scripts[size_t(t.scriptTypeIndex)];
    label = m_Label;
    return true;
}

// Stores a copy that the file owns and deletes in its destructor. The list holds pointers, so the
// returned one stays valid when later references make the list grow.
ExternalReference* SerializedFile::AddExternalRef(const ExternalReference& ref)
{
    m_Externals.push_back(new ExternalReference(ref));
    return m_Externals.back();
}

namespace
{
    bool NoScriptHost(const Object& /*object*/, core::string& /*scriptName*/)
    {
        return false;
    }
    // Never holds null, since the setter swaps null for the default; LayoutCheck can therefore
    // call it without a test.
    std::atomic<LayoutCheckScriptNameFunction> s_LayoutCheckScriptName{&NoScriptHost};
}

void SetLayoutCheckScriptNameFunction(LayoutCheckScriptNameFunction function)
{
    s_LayoutCheckScriptName.store(function != nullptr ? function : &NoScriptHost);
}

void SerializedFile::LayoutCheck(const ClassDescriptor* type, const Object& object, uint32_t expected,
    int64_t read) const
{
    core::string scriptName(kMemString);
    // The unknown class is handled first because the later branches dereference type. The script
    // question comes before the factory one, so that an object hosting a script is reported by its
    // script name and not as a builtin class.
    if (!type)
        LUDEX_LOG_ERROR("Mismatched serialization in an unknown class. (Read %d bytes but expected %d bytes)",
            int(read), int(expected));
    else if (s_LayoutCheckScriptName.load()(object, scriptName))
        LUDEX_LOG_ERROR(
            "A scripted object (%s) has a different serialization layout when loading. (Read %d bytes "
            "but expected %d bytes)\nDid you #ifdef LUDEX_EDITOR a section of your serialized properties "
            "in any of your scripts?",
            scriptName.c_str(), int(read), int(expected));
    else if (type->HasFactory())
        LUDEX_LOG_ERROR("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
            type->GetName(), int(read), int(expected));
    else
        LUDEX_LOG_ERROR(
            "Mismatched serialization in the unknown class with type id '%d'. (Read %d bytes but expected %d bytes)",
            type->GetPersistentTypeID(), int(read), int(expected));
}

void SerializedFile::DropKeptReader()
{
    // A read further up the call stack is still working with this reader, so deleting it now would
    // leave that read with a dangling pointer. KeptReaderScope does the deletion once that read
    // ends.
    if (m_KeptReaderInUse)
    {
        m_KeptReaderStale = true;
        return;
    }
    delete m_KeptReader;
    m_KeptReader = nullptr;
    m_KeptReaderStale = false;
}

// Marks the kept reader busy for one read; a read that did not finish (or during which another
// read of the file ran) drops it, so its block is never trusted afterwards.
struct SerializedFile::KeptReaderScope
{
    explicit KeptReaderScope(SerializedFile& file) : owner(file) { owner.m_KeptReaderInUse = true; }
    ~KeptReaderScope()
    {
        // Cleared first: with the flag still set, DropKeptReader would just mark the reader stale
        // and keep it.
        owner.m_KeptReaderInUse = false;
        if (!finished || owner.m_KeptReaderStale)
            owner.DropKeptReader();
    }
    SerializedFile& owner;
    bool finished = false;
};

// The rare paths of ReadObject stay out of line: its frame and entry stay small for the common one.
[[gnu::noinline]] void SerializedFile::CompareStoredLayout(SerializedType& t, Object& object)
{
    TypeTree running(kMemTypeTree);
    GenerateTypeTree(&object, m_Options | 0x2000, running);
    // The result is stored in the type entry, so later objects of it skip the comparison: 0 means
    // equal layouts, 1 means different ones or no stored tree, and -1 means not compared yet.
    t.layoutState = t.typeTree && TypeTreeEqual(t.typeTree->Root(), running.Root()) ? 0 : 1;
}

[[gnu::noinline]] void SerializedFile::ReadObjectConverting(const SerializedObjectEntry& e, const SerializedType& t,
    uint64_t start, uint32_t flags, Object& object)
{
    DropKeptReader();
    SafeBinaryRead reader;
    reader.Setup(t.typeTree->Root(), int64_t(start), int64_t(e.byteSize), flags, object.GetMemoryLabel());
    reader.InitRead(*m_Reader);
    object.Reset();
    object.VirtualTransfer(reader);
    // Just an overrun is reported here, while the streamed reads also report a read that came out
    // short.
    if (reader.GetBytesRead() > int64_t(e.byteSize))
        LayoutCheck(t.type, object, e.byteSize, reader.GetBytesRead());
}

// A read nested in another read of this file: a reader of its own.
[[gnu::noinline]] void SerializedFile::ReadObjectWithOwnReader(const SerializedObjectEntry& e, const SerializedType& t,
    uint64_t start, uint32_t flags, Object& object)
{
    DropKeptReader();
    StreamedReadTransfer reader(flags, object.GetMemoryLabel());
    CachedReader& cache = reader.GetCachedReader();
    cache.InitRead(*m_Reader, size_t(start), e.byteSize);
    object.VirtualTransfer(reader);
    // End gives an absolute position, so the start is subtracted to get the object's own byte
    // count.
    const size_t read = cache.End() - size_t(start);
    if (read != e.byteSize)
        LayoutCheck(t.type, object, e.byteSize, int64_t(read));
}

void SerializedFile::ReadObject(int64_t localID, int32_t mode, bool isPersistent, TypeTree** outTree,
    bool* didUseConvertingReader, Object& object)
{
    if (didUseConvertingReader)
        *didUseConvertingReader = false;
    const SerializedObjectEntry* e = FindObject(localID);
    if (!e)
        return;
    // Not const, because the first read of a type entry records the comparison result in it.
    SerializedType& t = m_Types[e->typeIndex];
    if (m_EnableTypeTree && t.typeTreeComparable && t.layoutState == -1)
        CompareStoredLayout(t, object);
    uint32_t flags = m_Options | TransferInstructionFlags::PersistentReferences;
    if (m_SwapEndianess)
        flags |= TransferInstructionFlags::SwapByteOrder;
    if (mode == 1)
        flags |= TransferInstructionFlags::LoadingThread;
    // The flag is an atomic read-modify-write: skipped when it already holds the value.
    if (object.IsPersistent() != isPersistent)
        Object::SetIsPersistent(&object, isPersistent);

    // Entry positions count from the start of the serialized file, which may lie inside a larger
    // one: with m_ReadOffset 4096 and byteStart 256 the object begins at 4352.
    const uint64_t start = uint64_t(m_ReadOffset) + e->byteStart;
    if (e->byteSize == 0)
    {
        object.Reset();
    }
    else if (t.typeTree && (t.layoutState != 0 || m_SwapEndianess))
    {
        // Also the way for types that are not comparable: their layoutState stays -1, which is not
        // 0. Equal layouts still come here when the byte order differs.
        ReadObjectConverting(*e, t, start, flags, object);
        if (didUseConvertingReader)
            *didUseConvertingReader = true;
    }
    else if (!t.typeTree && m_SwapEndianess)
    {
        // Other-order data cannot be read without its layout.
    }
    else if (!m_KeptReaderInUse)
    {
        // Set before the transfer, so an object that reads another object of this file while
        // loading is sent to ReadObjectWithOwnReader and does not disturb this reader.
        KeptReaderScope scope(*this);
        StreamedReadTransfer* reader = m_KeptReader;
        if (reader && reader->GetCachedReader().ResumeReadInBlock(*m_Reader, size_t(start), e->byteSize))
        {
            // The reader still carries the settings of the previous object. Whatever a transfer
            // can change has to be reset here, or it would leak into this object.
            reader->SetFlags(flags);
            reader->SetMemLabel(object.GetMemoryLabel());
            reader->SetUserData(nullptr);
            reader->SetManagedReferenceRegistry(nullptr);
            reader->SetVersion(1);
        }
        else
        {
            // The kept block does not serve this object, so the old reader goes before a new one
            // starts on the same source.
            delete m_KeptReader;
            m_KeptReader = reader = new StreamedReadTransfer(flags, object.GetMemoryLabel());
            reader->GetCachedReader().InitRead(*m_Reader, size_t(start), e->byteSize);
        }
        object.VirtualTransfer(*reader);
        const size_t read = reader->GetCachedReader().EndKeepingBlock() - size_t(start);
        // Set once the block has been kept properly; if the transfer is left early, the scope sees
        // false and drops the reader.
        scope.finished = true;
        if (read != e->byteSize)
            LayoutCheck(t.type, object, e->byteSize, int64_t(read));
    }
    else
        ReadObjectWithOwnReader(*e, t, start, flags, object);
    // The tree still belongs to the type entry, so the caller must not delete it or use it after
    // the file is gone.
    if (outTree)
        *outTree = t.typeTree;
    if (m_Options & kSerializedFileIsBuiltinResources)
        object.SetHideFlags(63);
}

void SerializedFile::AddClassIDAlias(int32_t formerID, int32_t currentID)
{
    // A former ID registered twice ends up with the class added last.
    AliasTable()[formerID] = currentID;
}

void SerializedFile::BuildClassIDAliasTable()
{
    const RuntimeTypeArray& types = GetRuntimeTypeArray();
    for (uint32_t i = 0; i < types.count && i < 2048; ++i)
    {
        const ClassDescriptor* c = types.types[i];
        if (!c || !c->attributes)
            continue;
        for (uint32_t a = 0; a < c->attributeCount; ++a)
        {
            if (c->attributes[a].typeKey != &kFormerClassIDsAttributeKey || !c->attributes[a].data)
                continue;
            const FormerClassIDs* former = static_cast<const FormerClassIDs*>(c->attributes[a].data);
            for (int32_t k = 0; k < former->count; ++k)
                AddClassIDAlias(former->ids[k], c->GetPersistentTypeID());
        }
    }
}

void SerializedFile::ClearClassIDAliasTable()
{
    AliasTable().clear();
}

int32_t SerializedFile::GetCurrentClassID(int32_t id)
{
    // Negative IDs collapse to -1, which stands for no class. Others are looked up a single time:
    // with aliases 5 to 6 and 6 to 7, asking for 5 gives 6. An ID without an alias is returned
    // unchanged.
    if (id < 0)
        return -1;
    const auto& table = AliasTable();
    auto it = table.find(id);
    return it == table.end() ? id : it->second;
}

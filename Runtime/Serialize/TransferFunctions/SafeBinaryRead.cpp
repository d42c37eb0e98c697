/*
 * Reads an object by following the type tree stored for its bytes, so fields may have moved, been
 * renamed or changed type since they were written. Setup fixes the tree and byte range and must
 * precede InitRead; then BeginTransfer finds a field by name and pushes a frame with its position,
 * and EndTransfer pops it. SkipNode measures the fields passed over on the way. When the stored
 * type differs from the requested one, a converter is looked up in a process-wide table filled on
 * first lookup. ReadAt refuses bytes outside the range and gives zeros instead.
 */
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/TransferNameConversions.h"

namespace
{
    typedef std::map<std::pair<std::string, std::string>, ConversionFunction> ConversionMap;

    ConversionMap& Conversions()
    {
        // Built on first use, so conversions registered from another file's static initialisers
        // find a map that exists.
        static ConversionMap map;
        return map;
    }

    // Reads the stored value of type From at the current field and stores it as To.
    template<class From, class To>
    bool Convert(void* data, SafeBinaryRead& transfer)
    {
        // The source type decides how many bytes are read, and the cast then follows C++ rules: a
        // UInt64 of 4294967297 requested as int keeps its low 32 bits and becomes 1.
        From value{};
        transfer.ReadValueAt(transfer.CurrentPosition(), value);
        if constexpr (std::is_same_v<To, bool>)
            *static_cast<bool*>(data) = value != From(0);
        else  // NOLINTNEXTLINE(bugprone-signed-char-misuse): an SInt8 is a number and keeps its sign
            *static_cast<To*>(data) = static_cast<To>(value);
        return true;
    }

    template<class From>
    bool ConvertToClassPointer(void* data, SafeBinaryRead& transfer)
    {
        From value{};
        transfer.ReadValueAt(transfer.CurrentPosition(), value);
        // A signed -1 widens to -1, but a uint16_t holding the same bits widens to 65535 and needs
        // its own test.
        const bool none = std::is_same_v<From, uint16_t> ? value == From(0xFFFF) : int64_t(value) == -1;
        *static_cast<const ClassDescriptor**>(data) = none ? nullptr : ClassPointerFromPersistentTypeID(int32_t(value));
        return true;
    }

    template<class From>
    void RegisterIntegerTargets(const char* from)
    {
        RegisterConversion(from, "UInt64", &Convert<From, uint64_t>);
        RegisterConversion(from, "SInt64", &Convert<From, int64_t>);
        RegisterConversion(from, "int", &Convert<From, int32_t>);
        RegisterConversion(from, "unsigned int", &Convert<From, uint32_t>);
        RegisterConversion(from, "UInt16", &Convert<From, uint16_t>);
        RegisterConversion(from, "SInt16", &Convert<From, int16_t>);
        RegisterConversion(from, "UInt8", &Convert<From, uint8_t>);
        RegisterConversion(from, "SInt8", &Convert<From, int8_t>);
        RegisterConversion(from, "bool", &Convert<From, bool>);
    }

    // Set once the standard conversions are in the table, so a reader that sees it sees them all.
    std::atomic<bool> g_ConversionsRegistered{false};
    // Held while the standard table is filled or cleared. RegisterConversion runs under it during
    // filling and std::mutex is not recursive, so RegisterConversion must not lock it again.
    std::mutex g_ConversionsMutex;

    // Whether the name is one of the list's ("a\0b\0\0"; null is empty).
    bool SafeReadFormerNamesContain(const char* formerNames, const char* name)
    {
        if (formerNames == nullptr)
            return false;
        // Each step jumps over a name and its terminator: the list in the example goes from a to b
        // to an empty string, which ends the loop.
        for (const char* former = formerNames; *former != 0; former += std::strlen(former) + 1)
            if (std::strcmp(former, name) == 0)
                return true;
        return false;
    }
}

void RegisterConversion(const char* storedType, const char* requestedType, ConversionFunction converter)
{
    // Replaces an earlier entry for the same pair, so the first lookup, which adds the standard
    // conversions, overwrites a custom one registered before it under a standard pair.
    Conversions()[{storedType, requestedType}] = converter;
}

void UnregisterConversion(const char* storedType, const char* requestedType)
{
    Conversions().erase({storedType, requestedType});
}

void RegisterStandardConversions()
{
    std::lock_guard<std::mutex> lock(g_ConversionsMutex);
    if (g_ConversionsRegistered.load(std::memory_order_relaxed))
        return;
    RegisterConversion("float", "double", &Convert<float, double>);
    RegisterConversion("double", "float", &Convert<double, float>);
    RegisterConversion("int", "float", &Convert<int32_t, float>);
    RegisterIntegerTargets<uint64_t>("UInt64");
    RegisterIntegerTargets<int32_t>("int");
    RegisterIntegerTargets<uint32_t>("unsigned int");
    RegisterIntegerTargets<uint16_t>("UInt16");
    RegisterIntegerTargets<int16_t>("SInt16");
    RegisterIntegerTargets<uint8_t>("UInt8");
    RegisterIntegerTargets<int8_t>("SInt8");
    RegisterIntegerTargets<uint8_t>("bool");
    RegisterConversion("SInt16", "Type*", &ConvertToClassPointer<int16_t>);
    RegisterConversion("UInt16", "Type*", &ConvertToClassPointer<uint16_t>);
    RegisterConversion("int", "Type*", &ConvertToClassPointer<int32_t>);
    RegisterConversion("unsigned int", "Type*", &ConvertToClassPointer<uint32_t>);
    g_ConversionsRegistered.store(true, std::memory_order_release);
}

void ClearConversions()
{
    std::lock_guard<std::mutex> lock(g_ConversionsMutex);
    Conversions().clear();
    // A later start registers them again: an engine started a second time in the process would
    // otherwise read every field stored under another type as missing.
    g_ConversionsRegistered.store(false, std::memory_order_release);
}

size_t GetConversionCount()
{
    // Does not trigger registration: before the first lookup the standard entries are not counted,
    // and afterwards they alone make 3 + 8 * 9 + 4 = 79.
    return Conversions().size();
}

ConversionFunction FindConversion(const char* storedType, const char* requestedType)
{
    if (!g_ConversionsRegistered.load(std::memory_order_acquire))
        RegisterStandardConversions();
    const ConversionMap& map = Conversions();
    auto it = map.find({storedType, requestedType});
    return it == map.end() ? nullptr : it->second;
}

SafeBinaryRead::SafeBinaryRead()
    : m_ByteStart(0), m_ByteSize(0), m_FurthestPosition(0), m_TypelessPosition(0), m_DidReadLastProperty(false)
{
    m_Frames.reserve(64);
    m_Arrays.reserve(64);
}

void SafeBinaryRead::Setup(const TypeTreeIterator& root, int64_t byteStart, int64_t byteSize, uint32_t flags,
    MemLabelId label)
{
    m_Root = root;
    m_ByteStart = byteStart;
    m_ByteSize = byteSize;
    m_FurthestPosition = byteStart;
    m_TypelessPosition = byteStart;
    m_Flags = flags;
    m_MemLabel = label;
    m_Frames.clear();
    m_Arrays.clear();
}

void SafeBinaryRead::InitRead(CacheReaderBase& source)
{
    m_Cache.InitRead(source, size_t(m_ByteStart), size_t(m_ByteSize));
}

void SafeBinaryRead::SwapBytes(void* value, size_t size)
{
    uint8_t* b = static_cast<uint8_t*>(value);
    for (size_t i = 0; i < size / 2; ++i)
        std::swap(b[i], b[size - 1 - i]);
}

void SafeBinaryRead::ReadAt(int64_t position, void* buffer, size_t size)
{
    if (size == 0)
        return;
    const int64_t end = m_ByteStart + m_ByteSize;
    // The room is found by subtraction once position is known to lie in range, so a huge size
    // cannot overflow a sum. With start 100 and size 20, 8 bytes fit at 112 but not at 113.
    if (m_Cache.IsOutOfBounds() || position < m_ByteStart || position > end || int64_t(size) > end - position)
    {
        std::memset(buffer, 0, size);
        m_Cache.ReportOutOfBounds();
        return;
    }
    m_Cache.SetPosition(size_t(position));
    m_Cache.ReadBytes(buffer, size);
    if (position + int64_t(size) > m_FurthestPosition)
        m_FurthestPosition = position + int64_t(size);
}

void SafeBinaryRead::SkipNode(const TypeTreeIterator& node, int64_t& position, int depth)
{
    const TypeTreeNode& n = node.GetNode();
    if (IsPastEnd(position) || depth > 256)
    {
        // One beyond the end, since the end itself is a valid place for a last field to finish;
        // ReadAt refuses reads from here. The depth limit bounds the recursion on deeply nested
        // trees.
        position = m_ByteStart + m_ByteSize + 1;
        return;
    }
    // A fixed size can be jumped over in one step unless a child aligns, as that padding depends
    // on where the node starts.
    if (n.byteSize != -1 && !(n.metaFlags & TransferMetaFlags::ChildAligns))
    {
        position += n.byteSize;
    }
    else if (n.IsArray())
    {
        int32_t count = 0;
        ReadValueAt(position, count);
        position += 4;
        TypeTreeIterator element = node.Children();
        if (element)
            element = element.Next();
        const int64_t left = m_ByteStart + m_ByteSize - position;
        // Counts each element as at least one byte: with 10 bytes left, 11 elements are refused
        // before any loop starts.
        if (count < 0 || int64_t(count) > left)
        {
            if (count != 0)
                m_Cache.ReportOutOfBounds();
            position = m_ByteStart + m_ByteSize + 1;
            return;
        }
        if (element)
        {
            const TypeTreeNode& e = element.GetNode();
            if (e.byteSize != -1 && !(e.metaFlags & (TransferMetaFlags::AlignAfter | TransferMetaFlags::ChildAligns)))
                position += int64_t(count) * e.byteSize;
            else
                for (int32_t i = 0; i < count && !IsPastEnd(position); ++i)
                    SkipNode(element, position, depth + 1);
        }
    }
    else
    {
        for (TypeTreeIterator child = node.Children(); child && !IsPastEnd(position); child = child.Next())
            SkipNode(child, position, depth + 1);
    }
    // Rounds up to a multiple of 4: 13 becomes 16 and 16 stays.
    if (n.metaFlags & TransferMetaFlags::AlignAfter)
        position = (position - 0 + 3) & ~int64_t(3);
}

// Finds the named field in the open frame and pushes a frame for it. On kNotFound nothing was
// pushed, so EndTransfer must not follow; every other result needs one. Callers read positive
// results as they are and pass negative ones to the converter, if there is one.
int SafeBinaryRead::BeginTransfer(const char* name, const char* typeName, ConversionFunction* converter,
    bool acceptAnyType)
{
    if (converter)
        *converter = nullptr;
    m_DidReadLastProperty = false;
    // Former names serve one call only; cleared here, they cannot match a field nested inside the
    // one they were given for.
    const char* formerNames = m_FormerNames;
    m_FormerNames = nullptr;

    if (m_Frames.empty())
    {
        if (!m_Root)
            return kNotFound;
        if (std::strcmp(m_Root.Name(), name) != 0)
            LUDEX_LOG_ERROR("name != m_OldBaseType.Name()");
        m_Frames.push_back(Frame{m_Root, typeName, m_ByteStart, 1, m_Root.Children(), m_ByteStart});
        return kMatchesType;
    }

    Frame& frame = m_Frames.back();
    TypeTreeIterator match;
    int64_t position = frame.cachedPosition;
    // Resumes at the field found last, so fields asked for in stored order are not searched from
    // the start. That field itself is included, which lets an array's element node match again for
    // each element.
    for (TypeTreeIterator child = frame.cachedChild; child; child = child.Next())
    {
        if (std::strcmp(child.Name(), name) == 0)
        {
            match = child;
            break;
        }
        SkipNode(child, position, 0);
    }
    if (!match)
    {
        const TransferNameConversions* renames = TransferNameConversions::Get();
        const TransferNameConversions::OldNames* oldNames = renames && frame.typeName
            ? renames->Find(frame.typeName, name)
            : nullptr;
        // The field may lie before the cached one or carry an older name, so the search starts
        // again from the first child, with the position reset to match.
        position = frame.position;
        for (TypeTreeIterator child = frame.node.Children(); child; child = child.Next())
        {
            const char* childName = child.Name();
            if (std::strcmp(childName, name) == 0 || TransferNameConversions::Contains(oldNames, childName) ||
                SafeReadFormerNamesContain(formerNames, childName))
            {
                match = child;
                break;
            }
            SkipNode(child, position, 0);
        }
    }
    if (!match)
        return kNotFound;

    // Saved before the element offset is added below: for an array's element node this stays the
    // place of element 0, from which index * size is counted.
    frame.cachedChild = match;
    frame.cachedPosition = position;

    const TypeTreeNode& node = match.GetNode();
    const bool fixedSize = node.byteSize != -1 &&
        !(node.metaFlags & (TransferMetaFlags::AlignAfter | TransferMetaFlags::ChildAligns));
    if (frame.node.GetNode().IsArray() && match != frame.node.Children() && !m_Arrays.empty())
    {
        ArrayPosition& array = m_Arrays.back();
        const int32_t index = array.elementIndex;
        if (!fixedSize)
        {
            int64_t p = position;
            int32_t i = 0;
            // Elements of varying size have no stride, so the walk goes on from the last one
            // found: from element 4 to 5 it skips one, not five.
            if (array.cachedElementIndex <= index && array.cachedBytePosition >= 0)
            {
                p = array.cachedBytePosition;
                i = array.cachedElementIndex;
            }
            for (; i < index && !IsPastEnd(p); ++i)
                SkipNode(match, p, 0);
            array.cachedElementIndex = index;
            array.cachedBytePosition = p;
            position = p;
        }
        else
        {
            // With elements of 12 bytes starting at 104, index 3 lies at 104 + 36 = 140.
            position = position + int64_t(index) * node.byteSize;
        }
        array.elementIndex = index + 1;
    }

    // The push may move the stored frames, so the frame reference above must not be used after it.
    m_Frames.push_back(Frame{match, typeName, position, 1, match.Children(), position});

    if (acceptAnyType || std::strcmp(match.Type(), typeName) == 0)
        return fixedSize ? kFastPathMatchesType : kMatchesType;
    if (converter)
        *converter = FindConversion(match.Type(), typeName);
    return kNeedConversion;
}

void SafeBinaryRead::EndTransfer()
{
    if (!m_Frames.empty())
        m_Frames.pop_back();
    m_DidReadLastProperty = true;
}

// Leaves the array's frame open with its element counter at 0. The size is as stored and
// unchecked, so callers here pass it through CheckedCount before using it.
int SafeBinaryRead::BeginArrayTransfer(const char* name, const char* typeName, int32_t& size)
{
    if (BeginTransfer(name, typeName, nullptr, true) == kNotFound)
        return kNotFound;
    ConversionFunction converter = nullptr;
    const int result = BeginTransfer("size", "int", &converter, false);
    if (result > 0)
        ReadValueAt(CurrentPosition(), size);
    else if (result < 0 && converter)
        converter(&size, *this);
    if (result != kNotFound)
        EndTransfer();
    // Both -1 and 0x7fffffff fail the test for a remembered element, so the first one is found
    // from the array's start.
    m_Arrays.push_back(ArrayPosition{0, -1, 0x7fffffff});
    return kMatchesType;
}

void SafeBinaryRead::EndArrayTransfer()
{
    if (!m_Arrays.empty())
        m_Arrays.pop_back();
    EndTransfer();
}

int32_t SafeBinaryRead::CheckedCount(int32_t count)
{
    // The array node's frame: elements follow its 4-byte count.
    const Frame& frame = m_Frames.back();
    // The least room one element can take: its fixed size, or 1 byte when the size varies. With 40
    // bytes left and 12-byte elements, 3 pass (36) and 4 do not (48).
    int64_t minimum = 1;
    TypeTreeIterator element = frame.node.Children();
    if (element && (element = element.Next()) && element.GetNode().byteSize >= 0)
        minimum = element.GetNode().byteSize;
    const int64_t left = m_ByteStart + m_ByteSize - (frame.position + 4);
    const bool fits = minimum > 0 ? int64_t(count) * minimum <= left : count <= kMaxCountOfEmptyElements;
    if (count < 0 || left < 0 || !fits)
    {
        if (count != 0)
            m_Cache.ReportOutOfBounds();
        return 0;
    }
    return count;
}

void SafeBinaryRead::TransferString(core::string& data)
{
    int32_t size = int32_t(data.size());
    if (BeginArrayTransfer("Array", "Array", size) == kNotFound)
        return;
    size = CheckedCount(size);
    data.resize(size_t(size));
    if (size > 0)
        ReadElements(data.data(), size);
    EndArrayTransfer();
}

void SafeBinaryRead::TransferPPtr(int32_t& instanceID, const ClassDescriptor* expected)
{
    LocalSerializedObjectIdentifier local;
    local.localSerializedFileIndex = 0;
    local.localIdentifierInFile = 0;
    Transfer(local.localSerializedFileIndex, "m_FileID");
    Transfer(local.localIdentifierInFile, "m_PathID");
    int32_t id = local.localSerializedFileIndex;
    // Without this flag the file index field is itself taken as the instance ID; with it the file
    // and path pair is looked up, and the ID is 0 when there is no manager.
    if (m_Flags & TransferInstructionFlags::PersistentReferences)
    {
        PersistentManager* pm = GetPersistentManagerPtr();
        id = 0;
        if (pm)
            pm->InstanceIDFromStoredRef(-1, local, id, 0);
    }
    instanceID = ResolveTypedReference(id, expected, (m_Flags & TransferInstructionFlags::LoadingThread) != 0);
}

void SafeBinaryRead::TransferTypelessDataHeader(int32_t& count, const char* name, uint32_t)
{
    int32_t size = 0;
    if (BeginArrayTransfer(name, "TypelessData", size) == kNotFound)
    {
        count = 0;
        return;
    }
    count = CheckedCount(size);
    // Kept for TransferTypelessDataData, which runs after this frame is closed; the bytes begin
    // behind the 4-byte count.
    m_TypelessPosition = CurrentPosition() + 4;
    EndArrayTransfer();
}

void SafeBinaryRead::TransferTypelessDataData(int32_t count, void* buffer, uint32_t)
{
    if (count > 0 && buffer)
        ReadAt(m_TypelessPosition, buffer, size_t(count));
}

void SafeBinaryRead::TransferStreamingInfo(StreamingInfo& info, const char* name, uint32_t)
{
    ConversionFunction converter = nullptr;
    const int result = BeginTransfer(name, "StreamingInfo", &converter, true);
    if (result == kNotFound)
        return;
    if (result > 0)
    {
        Transfer(info.offset, "offset");
        Transfer(info.size, "size");
        Transfer(info.path, "path");
    }
    else if (converter)
    {
        converter(&info, *this);
    }
    EndTransfer();
}

void SafeBinaryRead::SetVersion(int32_t version)
{
    // A frame starts at version 1, so a type that does not call this counts as version 1; call it
    // before asking IsCurrentVersion.
    if (!m_Frames.empty())
        m_Frames.back().version = version;
}

bool SafeBinaryRead::IsCurrentVersion() const
{
    return m_Frames.empty() || m_Frames.back().node.GetNode().version == m_Frames.back().version;
}

bool SafeBinaryRead::IsVersion(int32_t version) const
{
    return !m_Frames.empty() && m_Frames.back().node.GetNode().version == version;
}

bool SafeBinaryRead::IsOldVersion(int32_t version) const
{
    // Includes the given version itself: stored version 2 is old for 2 and 3, but not for 1.
    return !m_Frames.empty() && m_Frames.back().node.GetNode().version <= version;
}

// State and operations every transfer kind shares, and the transfer and meta flags.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

// Transfer flags: bits of a transfer's flags word.
namespace TransferInstructionFlags
{
    enum : uint32_t
    {
        NoTransferInstructionFlags = 0,
        PersistentReferences = 0x1,
        SkipOptionalIndex = 0x20,
        SkipSerializationCallbacks = 0x80,
        SwapByteOrder = 0x200,
        CopyingObject = 0x4000,
        LoadingThread = 0x800000,
        // The object comes from a built-in resource file (the file's own open flag).
        BuiltinResourceFile = 0x1000000,
    };
}

// Meta flags: bits passed with each field visit.
namespace TransferMetaFlags
{
    enum : uint32_t
    {
        NoTransferFlags = 0,
        StrongReference = 0x40,
        IndexOptional = 0x1000,
        AlignAfter = 0x4000,
        ChildAligns = 0x8000,
    };
}

// Elements that take no bytes (a class none of whose fields is stored) cannot have their count
// checked against the bytes left; a count above this is taken as corrupt.
enum
{
    kMaxCountOfEmptyElements = 1 << 20,
};

struct ClassDescriptor;

class TransferBase
{
public:
    explicit TransferBase(uint32_t flags = 0, MemLabelId label = kMemDefault)
        : m_Flags(flags), m_UserData(nullptr), m_MemLabel(label), m_ManagedReferenceRegistry(nullptr), m_Version(1)
    {
    }

    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    bool NeedsInstanceIDRemapping() const { return (m_Flags & TransferInstructionFlags::PersistentReferences) != 0; }
    bool IsLoadingThread() const { return (m_Flags & TransferInstructionFlags::LoadingThread) != 0; }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* data) { m_UserData = data; }
    MemLabelId GetMemLabel() const { return m_MemLabel; }
    void SetMemLabel(MemLabelId label) { m_MemLabel = label; }
    // The registry of by-reference script fields while a script instance is transferred.
    void* GetManagedReferenceRegistry() const { return m_ManagedReferenceRegistry; }
    void SetManagedReferenceRegistry(void* registry) { m_ManagedReferenceRegistry = registry; }

    // The streamed kinds never see an old layout.
    void SetVersion(int32_t version) { m_Version = version; }
    bool IsCurrentVersion() const { return true; }
    bool IsVersion(int32_t version) const { return version == m_Version; }
    bool IsOldVersion(int32_t) const { return false; }

protected:
    uint32_t m_Flags;
    void* m_UserData;
    MemLabelId m_MemLabel;
    void* m_ManagedReferenceRegistry;
    int32_t m_Version;
};

// Resolves a reference read from data: 0 when the object is there and not of the expected class.
int32_t ResolveTypedReference(int32_t instanceID, const ClassDescriptor* expected, bool threaded);

/*
 * Turns shader property names into integer ids and back through one process-wide registry. Until
 * StaticInitialize creates it, Init queues requests, which are then replayed in call order.
 * Afterwards Register looks a name up under the read lock and takes the write lock just to add a
 * new one. Built-in names get their tagged table index, while the others index an array that
 * GetName reads. StaticCleanup frees the name copies, so pointers from GetName to ordinary names
 * last until then.
 */
#include "Runtime/GfxDevice/FastPropertyName.h"

#include <cstring>
#include <map>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    const char* const kNonInitPropertyName = "<noninit>";

    struct CStringLess
    {
        // Compares the text, since the default order of const char* keys would compare addresses
        // and miss equal names held elsewhere.
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };

    typedef std::map<const char*, int32_t, CStringLess,
        stl_allocator<std::pair<const char* const, int32_t>, kMemShaderId>>
        NameMap;

    struct Registry
    {
        // Owns the copied key strings, built-in names included; ordinaryNames shares the pointers
        // of the ordinary ones.
        NameMap names;
        dynamic_array<const char*> ordinaryNames{kMemDynamicArray};
        // Equals ordinaryNames.size() whenever the write lock is free, so an ordinary id is also
        // its array index.
        int32_t nextId = 0;
    };

    Registry* s_Registry = nullptr;
    ReadWriteSpinLock s_Lock;

    // Registrations made before the registry exists, in call order.
    struct PendingEntry
    {
        FastPropertyName* property;
        const char* name;
    };
    constexpr size_t kMaxPending = 512;
    // Constant-initialized like the count, so constructors of globals in other source files can
    // queue here whatever order they run in.
    PendingEntry s_Pending[kMaxPending];
    size_t s_PendingCount = 0;

    int32_t BuiltinIdOf(const char* name)
    {
        int index;
        if (FindBuiltinVector(name, &index))
            return kShaderPropertyBuiltinVectorTag | index;
        if (FindBuiltinMatrix(name, &index))
            return kShaderPropertyBuiltinMatrixTag | index;
        if (FindBuiltinTexture(name, &index))
            return kShaderPropertyBuiltinTextureTag | index;
        return kShaderPropertyIdUnset;
    }

    int32_t Register(const char* name)
    {
        // The placeholder GetName gives for an unset id maps back to unset and never takes an id.
        if (std::strcmp(name, kNonInitPropertyName) == 0)
            return kShaderPropertyIdUnset;
        {
            ReadWriteSpinLock::AutoReadLock lock(s_Lock);
            NameMap::const_iterator it = s_Registry->names.find(name);
            if (it != s_Registry->names.end())
                return it->second;
        }

        const int32_t builtinId = BuiltinIdOf(name);
        const bool builtin = builtinId != kShaderPropertyIdUnset;
        // The key is copied because the caller's text may not outlive the call; allocating before
        // the write lock keeps that lock short.
        const size_t length = std::strlen(name) + 1;
        char* copy = static_cast<char*>(LUDEX_MALLOC_ALIGNED(kMemShader, length, 16));
        std::memcpy(copy, name, length);

        ReadWriteSpinLock::AutoWriteLock lock(s_Lock);
        // With nextId at 7, a new ordinary name takes 7 and is pushed to slot 7. If the insert
        // finds the name already there, nextId drops back to 7 under the same lock, leaving no
        // gap.
        const int32_t id = builtin ? builtinId : s_Registry->nextId++;
        std::pair<NameMap::iterator, bool> inserted = s_Registry->names.insert(NameMap::value_type(copy, id));
        if (inserted.second)
        {
            if (!builtin)
                s_Registry->ordinaryNames.push_back(copy);
            return id;
        }
        // Another thread registered the name between the lookup and the insertion.
        LUDEX_FREE(kMemShader, copy);
        if (!builtin)
            --s_Registry->nextId;
        return inserted.first->second;
    }

    void StaticInitializeFastPropertyName(void*)
    {
        FastPropertyName::StaticInitialize();
    }
    void StaticCleanupFastPropertyName(void*)
    {
        FastPropertyName::StaticCleanup();
    }

    RegisterRuntimeInitializeAndCleanup s_FastPropertyNameRegistration(StaticInitializeFastPropertyName,
        StaticCleanupFastPropertyName, 0);
}

void FastPropertyName::Init(const char* name)
{
    if (s_Registry == nullptr)
    {
        // Keeps the property's address, so the object must stay alive and in place until start-up.
        // When the queue is full, the id stays unset.
        if (s_PendingCount < kMaxPending)
            s_Pending[s_PendingCount++] = PendingEntry{this, name};
        else
            LUDEX_LOG_ERROR("Too many shader property names registered before start-up: %s", name);
        return;
    }
    index = Register(name);
}

const char* FastPropertyName::GetName() const
{
    if (index == kShaderPropertyIdUnset)
        return kNonInitPropertyName;
    // The top two bits select the table: 0x40000005 is entry 5 of the built-in vectors.
    switch (KindOf(index))
    {
        case kShaderPropertyBuiltinVector: return GetBuiltinVectorName(BuiltinIndexOf(index));
        case kShaderPropertyBuiltinMatrix: return GetBuiltinMatrixName(BuiltinIndexOf(index));
        case kShaderPropertyBuiltinTexture: return GetBuiltinTextureName(BuiltinIndexOf(index));
        case kShaderPropertyOrdinary: break;
    }
    if (s_Registry == nullptr)
        return kNonInitPropertyName;
    ReadWriteSpinLock::AutoReadLock lock(s_Lock);
    if (static_cast<size_t>(index) < s_Registry->ordinaryNames.size())
        return s_Registry->ordinaryNames[index];
    return kNonInitPropertyName;
}

void FastPropertyName::StaticInitialize()
{
    // Must precede the first Register call, which searches the built-in names.
    InitBuiltinParamNames();
    if (s_Registry != nullptr)
        return;
    s_Registry = LUDEX_NEW(Registry, kMemShader)();
    Register("");
    for (size_t i = 0; i < s_PendingCount; ++i)
        s_Pending[i].property->index = Register(s_Pending[i].name);
    s_PendingCount = 0;
}

void FastPropertyName::StaticCleanup()
{
    if (s_Registry != nullptr)
    {
        // Frees each copy once through the map; ordinaryNames holds the same pointers and must not
        // free them again.
        for (NameMap::value_type& entry : s_Registry->names)
            LUDEX_FREE(kMemShader, const_cast<char*>(entry.first));
        LUDEX_DELETE(s_Registry, kMemShader);
        s_Registry = nullptr;
    }
    CleanupBuiltinParamNames();
}

int32_t PropertyIdFromName(const char* name)
{
    // A temporary must not be queued: before start-up there is no id to give.
    if (s_Registry == nullptr)
        return kShaderPropertyIdUnset;
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

uint32_t PropertyNameHash(const char* name)
{
    return ComputeCRC32(name, std::strlen(name)) & 0x0FFFFFFFu;
}

void PropertyIdFromNameHash(int32_t& outId, uint32_t hash)
{
    outId = kShaderPropertyIdUnset;
    if (s_Registry == nullptr)
        return;
    ReadWriteSpinLock::AutoReadLock lock(s_Lock);
    // Hashes every registered name again on each call, so the cost grows with the registry. There
    // is no early exit, which lets the last match win.
    for (const NameMap::value_type& entry : s_Registry->names)
    {
        if (PropertyNameHash(entry.first) == hash)
            outId = entry.second;
    }
}

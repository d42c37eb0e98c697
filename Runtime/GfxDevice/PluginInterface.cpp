/*
 * Maps GUIDs to interface pointers behind a table of four functions. The by-halves calls build a
 * GUID and forward to the other two, so all four work on one map. Start-up creates the map and
 * fills the table; after shutdown the getter returns null, and a table pointer kept from before
 * finds nothing and adds nothing.
 */
#include "Runtime/GfxDevice/PluginInterface.h"

#include <map>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    struct GuidLess
    {
        bool operator()(const LudexInterfaceGUID& a, const LudexInterfaceGUID& b) const
        {
            // The high halves decide unless they are equal: {1, 9} sorts before {2, 0}, and {2, 0}
            // before {2, 5}.
            return a.high != b.high ? a.high < b.high : a.low < b.low;
        }
    };
    typedef std::map<LudexInterfaceGUID, void*, GuidLess,
        stl_allocator<std::pair<const LudexInterfaceGUID, void*>, kMemPermanentId>>
        InterfaceMap;

    InterfaceMap* s_Interfaces = nullptr;
    PluginInterfaceRegistry s_RegistryTable = {};
    bool s_RegistryReady = false;

    void* FindInterfaceImpl(LudexInterfaceGUID guid)
    {
        if (s_Interfaces == nullptr)
            return nullptr;
        auto found = s_Interfaces->find(guid);
        return found == s_Interfaces->end() ? nullptr : found->second;
    }

    void AddInterfaceImpl(LudexInterfaceGUID guid, void* interfacePointer)
    {
        // emplace leaves an existing entry untouched, which is what makes the first registration
        // win.
        if (s_Interfaces)
            s_Interfaces->emplace(guid, interfacePointer);
    }

    void* FindInterfaceByHalvesImpl(uint64_t high, uint64_t low)
    {
        return FindInterfaceImpl(LudexInterfaceGUID{high, low});
    }

    void AddInterfaceByHalvesImpl(uint64_t high, uint64_t low, void* interfacePointer)
    {
        AddInterfaceImpl(LudexInterfaceGUID{high, low}, interfacePointer);
    }

    void CreatePluginInterfaceRegistry(void*)
    {
        s_Interfaces = LUDEX_NEW(InterfaceMap, kMemPermanent)();
        s_RegistryTable = {FindInterfaceImpl, AddInterfaceImpl, FindInterfaceByHalvesImpl, AddInterfaceByHalvesImpl};
        s_RegistryReady = true;
    }

    void DestroyPluginInterfaceRegistry(void*)
    {
        s_RegistryReady = false;
        LUDEX_DELETE(s_Interfaces, kMemPermanent);
        // The table functions test this pointer, so it must not keep the address of the deleted
        // map.
        s_Interfaces = nullptr;
    }

    RegisterRuntimeInitializeAndCleanup s_PluginInterfaceRegistration(CreatePluginInterfaceRegistry,
        DestroyPluginInterfaceRegistry, -10);
}

PluginInterfaceRegistry* GetPluginInterfaceRegistry()
{
    return s_RegistryReady ? &s_RegistryTable : nullptr;
}

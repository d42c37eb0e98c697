// The global manager that names tags, the 32 layer slots and the ordered sorting layers.
#pragma once

#include <map>
#include <string_view>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

// Transfer passes name and uniqueID but not locked, so reading stored data leaves locked at
// whatever value the entry already had, which is 0 for a new one.
struct SortingLayerEntry
{
    core::string name;
    uint32_t uniqueID = 1;
    uint8_t locked = 0;

    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(uniqueID, "uniqueID");
    }
};

class TagManager : public GlobalGameManager
{
    LUDEX_DECLARE_OBJECT(TagManager, GlobalGameManager)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    enum : uint32_t
    {
        // With all bits set, this value lies outside both the layer slots 0 to 31 and the user tag
        // range, so it can't be mistaken for a real result.
        kNotFound = 0xFFFFFFFFu,
        kFirstUserTag = 20000,
        kLastUserTag = 30000,
        kLayerCount = 32,
        // With 32 slots, user layers can take 8 to 31, which is 24 of them.
        kFirstUserLayer = 8,
    };

    TagManager(MemLabelId label, ObjectCreationMode mode);
    ~TagManager() override;

    void Reset() override { RegisterBuiltinTagsAndLayers(); }
    bool ShouldIgnoreInGarbageDependencyTracking() const override { return true; }

    void RegisterBuiltinTagsAndLayers();
    void AddTag(uint32_t id, const core::string& name);
    void AddLayerName(uint32_t index, const core::string& name);

    uint32_t FindTagID(std::string_view name) const;
    const core::string& GetTagName(uint32_t id) const;
    uint32_t FindLayerIndex(std::string_view name) const;
    const core::string& GetLayerName(uint32_t index) const;

    uint32_t SortingLayerValueToUniqueID(int32_t value) const;
    uint32_t SortingLayerNameToUniqueID(std::string_view name) const;
    int32_t GetSortingLayerIndexFromUniqueID(uint32_t uniqueID) const;
    bool HasSortingLayerUniqueID(uint32_t uniqueID) const;
    void EnsureDefaultSortingLayer();
    // Places a sorting layer at `index` of the order (clamped to the end); for tools that author content.
    void InsertSortingLayer(size_t index, const core::string& name, uint32_t uniqueID);

    const dynamic_array<SortingLayerEntry>& GetSortingLayers() const { return m_SortingLayers; }
    int32_t GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }

private:
    // The is_transparent marker lets the maps be searched with a string_view directly, without
    // building a core::string for the lookup. Names compare byte by byte, so case matters.
    struct NameLess
    {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return a < b; }
    };
    typedef std::map<core::string, uint32_t, NameLess> NameToID;
    typedef std::map<uint32_t, core::string> IDToName;

    void LocateDefaultSortingLayer();

    // Tags are looked up in both directions, so a tag has to be in this map and in m_TagIDToName
    // for FindTagID and GetTagName to agree.
    NameToID* m_TagNameToID;
    IDToName* m_TagIDToName;
    NameToID* m_LayerNameToIndex;
    // The layer number is the array index, so it has to stay below kLayerCount.
    core::string m_LayerNames[kLayerCount];
    dynamic_array<SortingLayerEntry> m_SortingLayers;
    // This is a position in m_SortingLayers, not a unique ID, so it goes stale when the order
    // changes: a default at 0 sits at 1 once another layer is inserted at index 0.
    int32_t m_DefaultSortingLayerIndex;
};

TagManager& GetTagManager();
TagManager* GetTagManagerPtr();

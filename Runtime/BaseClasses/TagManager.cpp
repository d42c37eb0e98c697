/*
 * Holds the tag names, layer names and sorting layers, and serializes the user-defined part of
 * them. Tags are kept in two maps, one per direction; layers in a name map plus an array of slots.
 * The built-in names are registered at construction and again at the start of every read, and the
 * user's names are then added on top. Sorting layers are an ordered list in which unique ID 0
 * marks the default; layer values count from the default's position, so m_DefaultSortingLayerIndex
 * must be refreshed whenever the list changes.
 */
#include "Runtime/BaseClasses/TagManager.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_CLASS(TagManager, GlobalGameManager, 78, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(TagManager)

namespace
{
    const char* const kSourceFile = "Runtime/BaseClasses/TagManager";

    const core::string& EmptyString()
    {
        // The getters return references, so a failed lookup needs a string that outlives the call.
        static const core::string empty(kMemString);
        return empty;
    }
}

TagManager::TagManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_SortingLayers(kMemDynamicArray), m_DefaultSortingLayerIndex(0)
{
    m_TagNameToID = LUDEX_NEW(NameToID, kMemResource)();
    m_TagIDToName = LUDEX_NEW(IDToName, kMemResource)();
    m_LayerNameToIndex = LUDEX_NEW(NameToID, kMemResource)();
    RegisterBuiltinTagsAndLayers();
}

TagManager::~TagManager()
{
    LUDEX_DELETE(m_TagNameToID, kMemResource);
    LUDEX_DELETE(m_TagIDToName, kMemResource);
    LUDEX_DELETE(m_LayerNameToIndex, kMemResource);
}

// Everything is emptied first because AddTag and AddLayerName never replace an existing entry;
// without that, a repeated read would keep the old names.
void TagManager::RegisterBuiltinTagsAndLayers()
{
    m_TagNameToID->clear();
    m_TagIDToName->clear();
    m_LayerNameToIndex->clear();
    for (core::string& name : m_LayerNames)
        name.clear();
    m_SortingLayers.clear();

    SortingLayerEntry defaultLayer;
    defaultLayer.name = "Default";
    defaultLayer.uniqueID = 0;
    m_SortingLayers.push_back(defaultLayer);
    m_DefaultSortingLayerIndex = 0;

    // The IDs are explicit and do not follow the order of the rows: "Player" comes last but has ID
    // 6.
    static const struct
    {
        const char* name;
        uint32_t id;
    } kTags[] = {{"Untagged", 0}, {"Respawn", 1}, {"Finish", 2}, {"EditorOnly", 3}, {"MainCamera", 5},
        {"GameController", 7}, {"Player", 6}};
    for (const auto& tag : kTags)
        AddTag(tag.id, core::string(tag.name));

    // Slots that are not listed, such as 3, keep an empty name.
    static const struct
    {
        const char* name;
        uint32_t index;
    } kLayers[] = {{"Default", 0}, {"TransparentFX", 1}, {"Ignore Raycast", 2}, {"Water", 4}, {"UI", 5}};
    for (const auto& layer : kLayers)
        AddLayerName(layer.index, core::string(layer.name));
}

// The first registration wins in each map separately. If a user tag is also called "Player", the
// name still finds 6, while the new ID maps to "Player" as well. Several empty names are normal
// for unused tags and are not logged as duplicates.
void TagManager::AddTag(uint32_t id, const core::string& name)
{
    if (!m_TagNameToID->emplace(name, id).second && !name.empty())
        LogFormattedWithMode(kLogModeLog, kSourceFile, 114, GetInstanceID(),
            "Default GameObject Tag: %s already registered", name.c_str());
    if (!m_TagIDToName->emplace(id, name).second)
        LogFormattedWithMode(kLogModeLog, kSourceFile, 117, GetInstanceID(),
            "Default GameObject Tag for name: %s already registered", name.c_str());
}

void TagManager::AddLayerName(uint32_t index, const core::string& name)
{
    if (!m_LayerNameToIndex->emplace(name, index).second && !name.empty())
        LogFormattedWithMode(kLogModeLog, kSourceFile, 126, GetInstanceID(),
            "Default GameObject BitMask: %s already registered", name.c_str());
    if (index >= kLayerCount)
        return;
    if (!m_LayerNames[index].empty())
        LogFormattedWithMode(kLogModeLog, kSourceFile, 131, GetInstanceID(),
            "Default GameObject BitMask for name: %s already registered", name.c_str());
    else
        m_LayerNames[index] = name;
}

// A miss gives kNotFound and not 0, because 0 is the ID of "Untagged".
uint32_t TagManager::FindTagID(std::string_view name) const
{
    auto it = m_TagNameToID->find(name);
    return it != m_TagNameToID->end() ? it->second : kNotFound;
}

const core::string& TagManager::GetTagName(uint32_t id) const
{
    auto it = m_TagIDToName->find(id);
    return it != m_TagIDToName->end() ? it->second : EmptyString();
}

uint32_t TagManager::FindLayerIndex(std::string_view name) const
{
    auto it = m_LayerNameToIndex->find(name);
    return it != m_LayerNameToIndex->end() ? it->second : kNotFound;
}

const core::string& TagManager::GetLayerName(uint32_t index) const
{
    if (index < kLayerCount)
        return m_LayerNames[index];
    LogFormattedWithMode(kLogModeError, kSourceFile, 354, 0, "Layer index out of bounds");
    return EmptyString();
}

// The value is relative to the default layer. With four layers and the default at index 2, value
// -1 gives position 1, while value 2 gives position 4, which is out of range and falls back to the
// default's ID 0. The sum is 64-bit so that an extreme value cannot overflow.
uint32_t TagManager::SortingLayerValueToUniqueID(int32_t value) const
{
    const int64_t position = int64_t(value) + m_DefaultSortingLayerIndex;
    if (position < 0 || position >= int64_t(m_SortingLayers.size()))
        return 0;
    return m_SortingLayers[size_t(position)].uniqueID;
}

// An unknown name gives 0, the same answer as for the default layer, so the result alone does not
// tell whether the name exists.
uint32_t TagManager::SortingLayerNameToUniqueID(std::string_view name) const
{
    if (name.empty())
        return 0;
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (std::string_view(entry.name) == name)
            return entry.uniqueID;
    return 0;
}

// The inverse of SortingLayerValueToUniqueID: with the default at index 2, the layer at index 0
// gives -2. An unknown ID gives 0, like the default; HasSortingLayerUniqueID tells the two apart.
int32_t TagManager::GetSortingLayerIndexFromUniqueID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].uniqueID == uniqueID)
            return int32_t(i) - m_DefaultSortingLayerIndex;
    return 0;
}

bool TagManager::HasSortingLayerUniqueID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return true;
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.uniqueID == uniqueID)
            return true;
    return false;
}

void TagManager::EnsureDefaultSortingLayer()
{
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.uniqueID == 0)
            return;
    SortingLayerEntry defaultLayer;
    defaultLayer.name = "Default";
    defaultLayer.uniqueID = 0;
    m_SortingLayers.insert(m_SortingLayers.begin(), defaultLayer);
    m_DefaultSortingLayerIndex = 0;
}

void TagManager::InsertSortingLayer(size_t index, const core::string& name, uint32_t uniqueID)
{
    EnsureDefaultSortingLayer();
    SortingLayerEntry entry;
    entry.name = name;
    entry.uniqueID = uniqueID;
    // An index past the end appends. The index applies to the list after
    // EnsureDefaultSortingLayer, which may just have put an entry in front.
    m_SortingLayers.insert(m_SortingLayers.begin() + std::min(index, m_SortingLayers.size()), entry);
    // Inserting at or before the default moves it: with the default at 0, an insert at 0 leaves it
    // at 1, and the new layer gets value -1.
    LocateDefaultSortingLayer();
}

// Leaves the index alone when no entry has ID 0, so both callers run EnsureDefaultSortingLayer
// first.
void TagManager::LocateDefaultSortingLayer()
{
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].uniqueID == 0)
        {
            m_DefaultSortingLayerIndex = int32_t(i);
            return;
        }
}

template<class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // The fields below are names and numbers without object references, so a remap has nothing to
    // do after the base class.
    if (transfer.IsRemapPPtrTransfer())
        return;
    if constexpr (TransferFunction::kIsReading)
    {
        // Readers that look fields up by name say whether the data held each one.
        constexpr bool kLooksUpFields = requires
        {
            transfer.DidReadLastProperty();
        };
        // Readers without a field lookup take the fields in stream order and count each as
        // present. The call sits under if constexpr because it would not compile for them.
        auto didRead = [&]() {
            if constexpr (kLooksUpFields)
                return transfer.DidReadLastProperty();
            else
                return true;
        };

        dynamic_array<core::string> tags(kMemDynamicArray);
        RegisterBuiltinTagsAndLayers();
        transfer.Transfer(tags, "tags");
        if (didRead())
            for (size_t i = 0; i < tags.size(); ++i)
                AddTag(uint32_t(kFirstUserTag + i), tags[i]);

        if (kLooksUpFields && transfer.IsOldVersion(1))
        {
            // Version 1 stored one field per layer slot; the built-in slots keep their defaults.
            for (uint32_t i = 0; i < kLayerCount; ++i)
            {
                char name[64];
                std::snprintf(name, sizeof(name), i < kFirstUserLayer ? "Builtin Layer %d" : "User Layer %d", int(i));
                core::string value = m_LayerNames[i];
                // Built-in slots are transferred too, but their values are dropped below.
                transfer.Transfer(value, name);
                if (didRead() && i >= kFirstUserLayer)
                    AddLayerName(i, value);
            }
        }
        else
        {
            dynamic_array<core::string> layers(kMemDynamicArray);
            for (const core::string& name : m_LayerNames)
                layers.push_back(name);
            transfer.Transfer(layers, "layers");
            if (didRead())
            {
                // Stored data may hold more or fewer layers than there are slots: extra ones are
                // ignored, and missing user slots stay empty after the reset.
                const size_t layerCount = layers.size() < kLayerCount ? layers.size() : size_t(kLayerCount);
                for (size_t i = kFirstUserLayer; i < layerCount; ++i)
                    AddLayerName(uint32_t(i), layers[i]);
            }
        }

        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
        // The lock state does not survive a read: each entry starts unlocked.
        for (SortingLayerEntry& entry : m_SortingLayers)
            entry.locked = 0;
        EnsureDefaultSortingLayer();
        LocateDefaultSortingLayer();
    }
    else
    {
        dynamic_array<core::string> tags(kMemDynamicArray);
        // Flag bit 0 leaves empty tags out. Reading numbers tags by position, so "A", "", "B"
        // comes back with "B" one ID lower.
        const bool skipEmpty = (transfer.GetFlags() & 1) != 0;
        // Relies on the map being ordered by ID: the walk starts at the first user tag and stops
        // after kLastUserTag, leaving out the built-in tags that a read registers itself.
        for (auto it = m_TagIDToName->lower_bound(kFirstUserTag);
             it != m_TagIDToName->end() && it->first <= kLastUserTag; ++it)
            if (!(skipEmpty && it->second.empty()))
                tags.push_back(it->second);
        transfer.Transfer(tags, "tags");

        dynamic_array<core::string> layers(kMemDynamicArray);
        // Every slot is written, empty and built-in ones included, so that a name's position in
        // the array is its layer index.
        for (const core::string& name : m_LayerNames)
            layers.push_back(name);
        transfer.Transfer(layers, "layers");

        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    }
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(TagManager)

TagManager* GetTagManagerPtr()
{
    return static_cast<TagManager*>(GetManagerFromContext(kTagManager));
}
TagManager& GetTagManager()
{
    // Dereferences without a check, so the manager must already exist; use GetTagManagerPtr where
    // it may not.
    return *GetTagManagerPtr();
}

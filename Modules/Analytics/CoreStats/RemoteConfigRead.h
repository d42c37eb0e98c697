// Reading script fields from the remote configuration's value tree: the transfer object of one
// application to one object, its named reads and the value readers of every field type.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Modules/Analytics/CoreStats/RemoteConfigStore.h"
#include "Runtime/Serialize/JSON/JSONValueMembers.h"
#include "Runtime/Utilities/dynamic_array.h"

class ManagedReferencesRegistry;

// An engine object in the tree: {"m_FileID", "m_PathID"}, resolved to an instance ID.
struct RemoteConfigObjectReference
{
    int32_t instanceID = 0;
};

// The scalar conversions of a node: integers keep the low bits of their width.
uint64_t RemoteConfigIntegerBits(const RemoteConfigValue& node);
double RemoteConfigFloating(const RemoteConfigValue& node);
// Booleans read as the low byte of an integer instead.
template<class T>
concept RemoteConfigInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// Value records start their array elements zeroed; new keyframes start as new keys do (weights 1/3).
template<class T>
constexpr bool kRemoteConfigZeroedElement = std::is_class_v<T>&& std::is_trivially_copyable_v<T> &&
    !std::is_same_v<T, Keyframe>;

class RemoteConfigRead
{
public:
    // References are file-local identifiers the persistent manager converts.
    static constexpr uint32_t kPersistentReferences = 0x1;
    // Serialization callbacks are not invoked.
    static constexpr uint32_t kSkipSerializationCallbacks = 0x80;

    RemoteConfigRead(uint32_t transferFlags, ManagedReferencesRegistry* references, const RemoteConfigMap* map)
        : flags(transferFlags), registry(references), currentMap(map)
    {
    }

    // Looks key up in the current map; when found, runs fill with the node current (its members
    // the current map when it is an object, none otherwise) and answers true.
    template<class Fill>
    bool Read(const char* key, Fill&& fill)
    {
        found = false;
        const RemoteConfigValue* node = currentMap != nullptr
            ? RemoteConfigStore::FindValue(*currentMap, key)
            : nullptr;
        if (node == nullptr)
            return false;
        const RemoteConfigValue* savedNode = current;
        const RemoteConfigMap* savedMap = currentMap;
        Enter(*node);
        fill(*node);
        current = savedNode;
        currentMap = savedMap;
        found = true;
        return true;
    }

    // The tree has no meta flags: they are taken for the shared member lists and not consulted.
    template<class T>
    bool Transfer(T& value, const char* key, uint32_t /*metaFlags*/ = 0)
    {
        return Read(key, [&](const RemoteConfigValue& node) { ReadValue(node, value); });
    }

    // Found with an array: one element each, read from a zeroed value; found with anything else:
    // no elements. Answers whether the key was found.
    template<class T, class Container>
    bool TransferArray(Container& values, const char* key)
    {
        return Read(key, [&](const RemoteConfigValue& node) { ReadElements<T>(node, values); });
    }

    template<class T, class Container>
    void ReadElements(const RemoteConfigValue& node, Container& values)
    {
        values.clear();
        if (node.type != RemoteConfigValue::kArray && node.type != RemoteConfigValue::kMixedArray)
            return;
        values.resize(node.elements.size());
        for (size_t i = 0; i < node.elements.size(); ++i)
        {
            // Members an element lacks read as 0, not as what its constructor leaves (w = 1 of a
            // quaternion, or nothing at all of a matrix).
            if constexpr (kRemoteConfigZeroedElement<T>)
                std::memset(static_cast<void*>(&values[i]), 0, sizeof(T));
            ReadElement(node.elements[i], values[i]);
        }
    }

    // The element node current while fill runs.
    template<class Fill>
    void ReadElementWith(const RemoteConfigValue& element, Fill&& fill)
    {
        const RemoteConfigValue* savedNode = current;
        const RemoteConfigMap* savedMap = currentMap;
        Enter(element);
        fill();
        current = savedNode;
        currentMap = savedMap;
    }

    template<class T>
    void ReadElement(const RemoteConfigValue& element, T& value)
    {
        ReadElementWith(element, [&] { ReadValue(element, value); });
    }

    // Integers keep the low bits of their width (RemoteConfigIntegerBits).
    template<RemoteConfigInteger T>
    void ReadValue(const RemoteConfigValue& node, T& v)
    {
        v = T(RemoteConfigIntegerBits(node));
    }
    void ReadValue(const RemoteConfigValue& node, bool& v);
    void ReadValue(const RemoteConfigValue& node, float& v);
    void ReadValue(const RemoteConfigValue& node, double& v);
    void ReadValue(const RemoteConfigValue& node, core::string& v);
    // One packed value: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
    void ReadValue(const RemoteConfigValue& node, ColorRGBA32& v);
    void ReadValue(const RemoteConfigValue& node, RemoteConfigObjectReference& v);
    // Structured values: their members as JSON names them, read as version 1.
    template<class T>
        requires JSONHasMembers<T>
    void ReadValue(const RemoteConfigValue&, T& v) { JSONTransferMembers(*this, v); }
    template<class T>
    void ReadValue(const RemoteConfigValue& node, dynamic_array<T>& v)
    {
        ReadElements<T>(node, v);
    }

    // The tree carries no versions: every query answers 1, and declared versions and meta flags
    // change nothing.
    void SetVersion(int32_t) {}
    int32_t GetVersion() const { return 1; }
    void AddOwnMetaFlags(uint32_t) {}

    // The defaults rebuilt values start from.
    static AnimationCurve DefaultCurve();
    static GUIStyle DefaultStyle();

    uint32_t flags;
    ManagedReferencesRegistry* registry;
    bool found = false;
    const RemoteConfigValue* current = nullptr;
    const RemoteConfigMap* currentMap;

private:
    void Enter(const RemoteConfigValue& node)
    {
        current = &node;
        currentMap = node.type == RemoteConfigValue::kObject ? &node.members : nullptr;
    }
};

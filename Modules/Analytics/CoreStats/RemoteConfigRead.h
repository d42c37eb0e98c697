// Reading script fields from the remote configuration's value tree: the transfer object of one
// application to one object, its named reads and the value readers of every field type.
#pragma once

#include <cstdint>
#include <vector>

#include "Modules/Analytics/Public/RemoteConfigStore.h"
#include "Modules/IMGUI/Public/GUIStyle.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/JSON/JSONTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

class ManagedReferencesRegistry;

// An engine object in the tree: {"m_FileID", "m_PathID"}, resolved to an instance ID.
struct RemoteConfigObjectReference
{
    int32_t instanceID = 0;
};

class RemoteConfigRead
{
public:
    enum Flags : uint32_t
    {
        // References are file-local identifiers the persistent manager converts.
        kPersistentReferences = 0x1,
        // Serialization callbacks are not invoked.
        kSkipSerializationCallbacks = 0x80,
    };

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

    template<class T>
    bool Transfer(T& value, const char* key)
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
            ReadElement(node.elements[i], values[i]);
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

    void ReadValue(const RemoteConfigValue& node, int8_t& v);
    void ReadValue(const RemoteConfigValue& node, uint8_t& v);
    void ReadValue(const RemoteConfigValue& node, int16_t& v);
    void ReadValue(const RemoteConfigValue& node, uint16_t& v);
    void ReadValue(const RemoteConfigValue& node, int32_t& v);
    void ReadValue(const RemoteConfigValue& node, uint32_t& v);
    void ReadValue(const RemoteConfigValue& node, int64_t& v);
    void ReadValue(const RemoteConfigValue& node, uint64_t& v);
    void ReadValue(const RemoteConfigValue& node, bool& v);
    void ReadValue(const RemoteConfigValue& node, float& v);
    void ReadValue(const RemoteConfigValue& node, double& v);
    void ReadValue(const RemoteConfigValue& node, core::string& v);
    void ReadValue(const RemoteConfigValue& node, Vector2f& v);
    void ReadValue(const RemoteConfigValue& node, Vector3f& v);
    void ReadValue(const RemoteConfigValue& node, Vector4f& v);
    void ReadValue(const RemoteConfigValue& node, Quaternionf& v);
    void ReadValue(const RemoteConfigValue& node, JSONInt2& v);
    void ReadValue(const RemoteConfigValue& node, JSONInt3& v);
    void ReadValue(const RemoteConfigValue& node, ColorRGBAf& v);
    void ReadValue(const RemoteConfigValue& node, ColorRGBA32& v);
    void ReadValue(const RemoteConfigValue& node, Rectf& v);
    void ReadValue(const RemoteConfigValue& node, RectInt& v);
    void ReadValue(const RemoteConfigValue& node, AABB& v);
    void ReadValue(const RemoteConfigValue& node, JSONBoundsInt& v);
    void ReadValue(const RemoteConfigValue& node, Matrix4x4f& v);
    void ReadValue(const RemoteConfigValue& node, JSONBitField& v);
    void ReadValue(const RemoteConfigValue& node, JSONPropertyName& v);
    void ReadValue(const RemoteConfigValue& node, SphericalHarmonicsL2& v);
    void ReadValue(const RemoteConfigValue& node, RectOffset& v);
    void ReadValue(const RemoteConfigValue& node, Keyframe& v);
    void ReadValue(const RemoteConfigValue& node, AnimationCurve& v);
    void ReadValue(const RemoteConfigValue& node, Gradient& v);
    void ReadValue(const RemoteConfigValue& node, GUIStyleState& v);
    void ReadValue(const RemoteConfigValue& node, GUIStyle& v);
    void ReadValue(const RemoteConfigValue& node, RemoteConfigObjectReference& v);

    // The defaults rebuilt values start from.
    static AnimationCurve DefaultCurve();
    static Keyframe DefaultKeyframe();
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

// The scalar conversions of a node: integers keep the low bits of their width.
uint64_t RemoteConfigIntegerBits(const RemoteConfigValue& node);
double RemoteConfigFloating(const RemoteConfigValue& node);

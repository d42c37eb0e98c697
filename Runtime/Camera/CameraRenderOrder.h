// The render manager's list of cameras in rendering order: by depth, equal depths in the order they joined (a depth
// that is not a number after every number). A camera that leaves marks its place empty until the list is next read,
// and each place is found by its key, so joining and leaving cost the same however many cameras are listed.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/dynamic_array.h"

class CameraRenderOrder
{
public:
    CameraRenderOrder();

    // After the listed cameras of the same depth; the camera must not be listed.
    void Add(int32_t instanceID, float depth);
    // False when the camera is not listed.
    bool Remove(int32_t instanceID);
    bool Contains(int32_t instanceID) const { return m_Keys.find(instanceID) != m_Keys.end(); }
    size_t GetCount() const { return m_Keys.size(); }
    // The first camera, 0 when there is none.
    int32_t GetFirst() const;
    // The listed cameras in order, with no empty places.
    const dynamic_array<int32_t>& GetIDs() const;
    void Clear();

private:
    struct Key
    {
        float depth;
        uint64_t joined;
    };
    static bool Before(const Key& a, const Key& b);
    void Compact() const;

    // Empty places hold 0, keeping their keys so that the order stays sorted.
    mutable dynamic_array<int32_t> m_IDs;
    mutable dynamic_array<Key> m_Order;
    mutable size_t m_Empty = 0;
    // No place before it holds a camera.
    mutable size_t m_Front = 0;
    uint64_t m_Joined = 0;
    std::unordered_map<int32_t, Key, std::hash<int32_t>, std::equal_to<int32_t>,
        stl_allocator<std::pair<const int32_t, Key>, kMemRendererId>>
        m_Keys;
};

#pragma once

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

// A 2D outline made of one or more paths of points; consumers treat every path as closed.
// Every path the polygon creates or replaces carries the polygon's memory label.
class Polygon2D
{
public:
    typedef dynamic_array<Vector2f> TPath;

    explicit Polygon2D(MemLabelId label = kMemDefault);

    void SetPathCount(int count);
    void SetPath(int index, const TPath& points);
    // One path holding the square of half-size 1: (-1, -1), (1, -1), (1, 1), (-1, 1).
    void SetDefault();

    int GetPathCount() const { return static_cast<int>(m_Paths.size()); }
    const TPath& GetPath(int index) const { return m_Paths[index]; }
    TPath& GetPath(int index) { return m_Paths[index]; }
    size_t GetPathCapacity() const { return m_Paths.capacity(); }
    size_t GetTotalPointCount() const;
    MemLabelId GetMemoryLabel() const { return m_Paths.get_memory_label(); }

private:
    dynamic_array<TPath> m_Paths;
};

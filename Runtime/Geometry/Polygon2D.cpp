/*
 * Edits a polygon held as an array of point paths. SetPathCount grows or shrinks that array, and
 * both SetPath and SetDefault call it when a path has to exist first. Paths that are created or
 * replaced take the label of the outer array.
 */
#include "Runtime/Geometry/Polygon2D.h"

#include "Runtime/Logging/LogAssert.h"

namespace
{
    void LogPathIndexError()
    {
        LogMessageWithMode("Failed setting path. Index is out of bounds.", kLogModeError, "Runtime/Geometry/Polygon2D",
            27);
    }
}  // namespace

Polygon2D::Polygon2D(MemLabelId label) : m_Paths(label) {}

size_t Polygon2D::GetTotalPointCount() const
{
    size_t total = 0;
    for (size_t i = 0; i < m_Paths.size(); ++i)
        total += m_Paths[i].size();
    return total;
}

void Polygon2D::SetPathCount(int count)
{
    if (count < 0)
        count = 0;
    const size_t wanted = static_cast<size_t>(count);
    if (wanted > m_Paths.capacity())
        m_Paths.reserve(wanted);
    // Shrinking drops paths from the back, so those below the new count keep their points.
    while (m_Paths.size() > wanted)
        m_Paths.pop_back();
    while (m_Paths.size() < wanted)
        m_Paths.emplace_back(m_Paths.get_memory_label());
}

void Polygon2D::SetPath(int index, const TPath& points)
{
    // Index 0 works on an empty polygon because its first path is created before the range check;
    // index 1 would still be rejected.
    if (index == 0 && m_Paths.empty())
        SetPathCount(1);
    if (index < 0 || static_cast<size_t>(index) >= m_Paths.size())
    {
        LogPathIndexError();
        return;
    }

    const MemLabelId label = m_Paths.get_memory_label();
    TPath& path = m_Paths[index];
    if (&path == &points)
    {
        // Setting a path to itself keeps its points; it only moves them under the polygon's label.
        if (path.get_memory_label() != label)
        {
            TPath copy(label);
            copy.reserve(path.size());
            copy.assign(path.begin(), path.end());
            path.swap(copy);
        }
        return;
    }

    // The self-assignment case has already returned, so clearing path cannot wipe the source
    // points.
    path.clear_dealloc();
    path.set_memory_label(label);
    path.reserve(points.size());
    path.assign(points.begin(), points.end());
}

void Polygon2D::SetDefault()
{
    SetPathCount(1);
    TPath& path = m_Paths[0];
    if (path.capacity() < 4)
        path.reserve(4);
    path.push_back(Vector2f(-1.0f, -1.0f));
    path.push_back(Vector2f(1.0f, -1.0f));
    path.push_back(Vector2f(1.0f, 1.0f));
    path.push_back(Vector2f(-1.0f, 1.0f));
}

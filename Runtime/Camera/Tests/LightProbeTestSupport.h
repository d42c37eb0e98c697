// Probe-mesh cells for the light probe tests.
#pragma once

#include <vector>

#include "Runtime/Camera/LightProbes.h"

namespace LightProbeTests
{
    // The inverse of the columns (v0 - v3, v1 - v3, v2 - v3), stored as the search reads it.
    inline ProbeTetrahedron InnerTetrahedron(const std::vector<Vector3f>& p, int a, int b, int c, int d)
    {
        ProbeTetrahedron t{{a, b, c, d}, {-1, -1, -1, -1}, {}};
        const Vector3f c0 = p[a] - p[d], c1 = p[b] - p[d], c2 = p[c] - p[d];
        const float det = Dot(c0, Cross(c1, c2));
        // Rows of the inverse: (c1 x c2, c2 x c0, c0 x c1) / det.
        const Vector3f rows[3] = {Cross(c1, c2) / det, Cross(c2, c0) / det, Cross(c0, c1) / det};
        for (int i = 0; i < 3; ++i)
        {
            t.matrix[i] = rows[i].x;
            t.matrix[i + 3] = rows[i].y;
            t.matrix[i + 6] = rows[i].z;
        }
        return t;
    }
}

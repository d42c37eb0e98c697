// Probe-mesh cells for the light probe tests, and a probe set of one large tetrahedron whose probes
// hold a linear field, so that every point inside interpolates to the field's exact value.
#pragma once

#include <vector>

#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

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

    // The field probe i carries in coefficient k of its red channel.
    inline float Field(const Vector3f& p, int k)
    {
        return 1.0f + float(k) + p.x + 2.0f * p.y + 3.0f * p.z;
    }

    struct LinearProbeSet
    {
        LinearProbeSet()
        {
            positions = {Vector3f(-40, -40, -40), Vector3f(120, -40, -40), Vector3f(-40, 120, -40),
                Vector3f(-40, -40, 120)};
            rays.assign(positions.size(), Vector3f(0, 0, 0));
            cells.push_back(InnerTetrahedron(positions, 0, 1, 2, 3));
            baked.resize(positions.size());
            realtime.resize(positions.size());
            for (size_t i = 0; i < positions.size(); ++i)
            {
                baked[i].SetZero();
                realtime[i].SetZero();
                for (int k = 0; k < 9; ++k)
                {
                    baked[i].GetCoefficient(0, k) = Field(positions[i], k);
                    baked[i].GetCoefficient(2, k) = 2.0f;
                    realtime[i].GetCoefficient(1, k) = Field(positions[i], k);
                }
            }
            context.mesh.tetrahedra = cells.data();
            context.mesh.tetrahedronCount = 1;
            context.mesh.positions = positions.data();
            context.mesh.positionCount = positions.size();
            context.mesh.hullRays = rays.data();
            context.bakedSH = baked.data();
            context.realtimeSH = realtime.data();
            context.realtimeCount = realtime.size();
            context.realtimeWeight = 1.0f;
        }
        std::vector<Vector3f> positions;
        std::vector<Vector3f> rays;
        std::vector<ProbeTetrahedron> cells;
        std::vector<SphericalHarmonicsL2> baked;
        std::vector<SphericalHarmonicsL2> realtime;
        LightProbeContext context;
    };
}

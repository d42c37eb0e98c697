// Visible reflection probes and render nodes built by hand for the per-object probe tests.
#pragma once

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Camera/PerObjectReflectionProbes.h"
#include "Runtime/Graphics/RenderNode.h"

namespace PerObjectProbeTests
{
    struct ProbeSet
    {
        std::vector<CameraReflectionProbe> probes;

        int32_t Count() const { return int32_t(probes.size()); }
        // The probe's data index is its position; its texture ID names it in the records.
        CameraReflectionProbe& Add(const Vector3f& center, const Vector3f& halfExtents, int32_t importance,
            int32_t texture, bool boxProjection = false)
        {
            CameraReflectionProbe probe;
            probe.record.texture = texture;
            probe.record.decodeValues = Vector4f(1, 1, 0, 0);
            probe.record.importance = importance;
            probe.record.boxProjection = boxProjection;
            probe.record.transform.SetTranslate(center);
            probe.bounds = ReflectionProbeBounds{center, halfExtents};
            probe.probeIndex = int64_t(probes.size());
            probe.visible = true;
            probes.push_back(probe);
            return probes.back();
        }
    };

    // Records are compared byte for byte, as the draw's state cache compares them.
    template<typename T>
    bool SameBytes(const T& a, const T& b)
    {
        const void* left = &a;
        const void* right = &b;
        return std::memcmp(left, right, sizeof(T)) == 0;
    }

    inline ReflectionProbeRecord MakeDefaultRecord()
    {
        // Every field starts at zero; the record has no padding.
        ReflectionProbeRecord record;
        for (ReflectionProbeEntry& entry : record.probes)
        {
            entry.boxExtents = Vector3f(INFINITY, INFINITY, INFINITY);
            entry.textureID = 900;
            entry.hdrDecode = Vector4f(1, 1, 0, 0);
        }
        record.blendFactor = 1.0f;
        return record;
    }

    // A cube of the given half size whose renderer uses probes in `usage` (flag bits 13-14).
    inline RenderNode MakeProbeNode(const Vector3f& center, float halfSize, int32_t usage)
    {
        RenderNode node;
        node.worldAABB = AABB(center, Vector3f(halfSize, halfSize, halfSize));
        node.probeBounds = node.worldAABB;
        node.rendererFlags = uint32_t(usage) << 13;
        return node;
    }
}

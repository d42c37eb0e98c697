// Visible-light lists and render nodes built by hand for the per-object light tests and bench.
#pragma once

#include <random>
#include <vector>

#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/PerObjectLightCulling.h"
#include "Runtime/Graphics/RenderNode.h"

namespace PerObjectLightTests
{
    // Adds a light to a visible-light list; lights are added group by group, in the list's order of kinds.
    inline ActiveLight& AddLight(ActiveLights& active, ActiveLightCount kind, int32_t type, const Vector3f& position,
        float range, float importance = 1.0f)
    {
        SharedLightData* data = SharedLightData::Create(kMemRenderer);
        data->m_Type = type;
        data->m_Range = range;
        data->localToWorld.SetTranslate(position);
        data->worldToLocal.SetTranslate(-position);
        data->Precalc();
        ActiveLight light;
        light.light = data;  // the list's reference, dropped by ActiveLights
        light.type = type;
        light.cullingMask = ~0u;
        light.position = position;
        light.range = range;
        light.importance = importance;
        light.bounds = AABB(position, Vector3f(range, range, range));
        light.onScreen = kind < kOffscreenSpotLightCount;
        light.offScreen = !light.onScreen;
        size_t at = 0;
        for (int k = 0; k <= kind; ++k)
            at += size_t(active.counts[k]);
        active.lights.insert(active.lights.begin() + at, light);
        ++active.counts[kind];
        return active.lights[at];
    }

    struct LightList
    {
        ActiveLights active;

        ActiveLight& Add(ActiveLightCount kind, int32_t type, const Vector3f& position, float range,
            float importance = 1.0f)
        {
            return AddLight(active, kind, type, position, range, importance);
        }
    };

    inline RenderNode MakeNode(const Vector3f& center, float halfSize = 0.5f)
    {
        RenderNode node;
        node.worldMatrix.SetTranslate(center);
        node.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(halfSize, halfSize, halfSize));
        node.worldAABB = AABB(center, Vector3f(halfSize, halfSize, halfSize));
        return node;
    }

    // Nodes and lights spread over a box of side 2 × extent: `lights` point and spot lights (every
    // fourth a spot looking down +z), two directional lights first.
    inline void MakeScene(int nodeCount, int lightCount, float extent, std::vector<RenderNode>& nodes,
        LightList& lights)
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> p(-extent, extent);
        std::uniform_real_distribution<float> r(2.0f, 12.0f);
        nodes.clear();
        nodes.reserve(size_t(nodeCount));
        for (int i = 0; i < nodeCount; ++i)
        {
            nodes.push_back(MakeNode(Vector3f(p(random), p(random), p(random))));
            nodes.back().layer = uint32_t(i % 4);
        }
        lights.Add(kDirectionalLightCount, kLightDirectional, Vector3f(0, 0, 0), 0.0f, 2.0f);
        lights.Add(kDirectionalLightCount, kLightDirectional, Vector3f(0, 0, 0), 0.0f, 1.0f).cullingMask = 0x5;
        for (int i = 2; i < lightCount; ++i)
        {
            const bool spot = i % 4 == 0;
            const bool offscreen = i % 7 == 0;
            const ActiveLightCount kind = spot
                ? (offscreen ? kOffscreenSpotLightCount : kOnscreenSpotLightCount)
                : (offscreen ? kOffscreenPointLightCount : kOnscreenPointLightCount);
            ActiveLight& light = lights.Add(kind, spot ? kLightSpot : kLightPoint,
                Vector3f(p(random), p(random), p(random)), r(random), r(random));
            light.renderMode = i % 11 == 0 ? 1 : 0;
        }
    }
}

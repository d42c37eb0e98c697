// Transient renderers for draw requests without a renderer component; they live in a list until
// the list's camera (or every camera, for the scene's own list) has rendered.
#pragma once

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Utilities/dynamic_array.h"

class IntermediateRenderer : public BaseRenderer
{
public:
    IntermediateRenderer(int32_t layer, int32_t materialInstanceID, const AABB& worldBounds);
    ~IntermediateRenderer() override = default;

    int32_t GetLayer() const override { return m_Layer; }
    int32_t GetMaterialCount() const override { return 1; }
    int32_t GetMaterial(int32_t) const override { return m_Material; }

private:
    int32_t m_Layer;
    int32_t m_Material;
};

// A list of intermediate renderers with their world bounds; owns the renderers.
class IntermediateRenderers
{
public:
    explicit IntermediateRenderers(MemLabelId label);
    ~IntermediateRenderers();
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

    // Takes ownership.
    void Add(IntermediateRenderer* renderer);
    // Destroys the renderers from `startIndex` on.
    void Clear(size_t startIndex);

    size_t GetCount() const { return m_Renderers.size(); }
    IntermediateRenderer* GetRenderer(size_t index) const { return m_Renderers[index]; }
    const AABB& GetBounds(size_t index) const { return m_Bounds[index]; }

private:
    dynamic_array<IntermediateRenderer*> m_Renderers;
    dynamic_array<AABB> m_Bounds;
    MemLabelId m_Label;
};

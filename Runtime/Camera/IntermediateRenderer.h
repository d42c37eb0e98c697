// Transient renderers for draw requests without a renderer component; they live in a list until
// the list's camera (or every camera, for the scene's own list) has rendered.
#pragma once

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Utilities/dynamic_array.h"

// A renderer as culling sees it (the renderer scene and the intermediate lists keep one each).
struct SceneNode
{
    BaseRenderer* renderer;
    int32_t layer;
    // The LOD group's index in the low 28 bits, and the mask of the group's levels listing the renderer.
    uint32_t lodIndex;
    uint32_t lodMask;
    // Which LOD-group manager's record holds the node's LOD group.
    uint16_t lodManagerIndex;
    uint8_t needsWillRenderObject;
    uint8_t removed;
    uint8_t shadowCastingMode;
    uint8_t dynamicOccludee;
    // Index in baked occlusion data; -1 for a dynamic renderer.
    int32_t staticIndex;
};

// Centre 0 and the most negative extents: contains nothing, and the plane tests never pass it.
AABB GetInvalidRendererBounds();

class IntermediateRenderer : public BaseRenderer
{
public:
    IntermediateRenderer();
    IntermediateRenderer(int32_t layer, int32_t materialInstanceID, const AABB& worldBounds);
    ~IntermediateRenderer() override = default;

    // Layers of 32 and above become 0; bounds with a non-finite component give the invalid box.
    void Initialize(const Matrix4x4f& matrix, const AABB& localBounds, int32_t materialInstanceID, int32_t layer,
        int32_t shadowCastingMode, bool receiveShadows);

    int32_t GetLayer() const override { return m_Layer; }
    int32_t GetMaterialCount() const override { return 1; }
    int32_t GetMaterial(int32_t) const override { return m_Material; }
    int32_t AddAsRenderNode(RenderNodeQueue& queue) override;
    // Destroys the renderer and gives its memory back; kinds from a pool override it.
    virtual void DestroyRenderer(MemLabelId label);

private:
    int32_t m_Layer;
    int32_t m_Material;
};

// A list of intermediate renderers with their scene nodes and world bounds; owns the renderers.
class IntermediateRenderers
{
public:
    explicit IntermediateRenderers(MemLabelId label);
    ~IntermediateRenderers();
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

    // Takes ownership. While the list is locked (culled, or the scene runs callbacks) it logs an
    // error and destroys the renderer instead.
    void Add(IntermediateRenderer* renderer);
    // Destroys the renderers from index n on.
    void Resize(size_t n);
    void Clear(size_t startIndex) { Resize(startIndex); }

    void SetLocked(bool locked) { m_Lock += locked ? 1 : -1; }
    bool IsLocked() const { return m_Lock > 0; }

    size_t GetCount() const { return m_Renderers.size(); }
    IntermediateRenderer* GetRenderer(size_t index) const { return m_Renderers[index]; }
    const AABB& GetBounds(size_t index) const { return m_Bounds[index]; }
    const SceneNode* GetNodes() const { return m_Nodes.data(); }
    const AABB* GetBoundsArray() const { return m_Bounds.data(); }

private:
    dynamic_array<IntermediateRenderer*> m_Renderers;
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    MemLabelId m_Label;
    int32_t m_Lock;
};

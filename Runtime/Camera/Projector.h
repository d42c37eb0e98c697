// Projectors: a component that throws its material onto the renderers inside its frustum. While a
// camera's node queue is prepared, each enabled projector the render manager lists adds one node
// after the ordinary ones; the forward loop runs it at its render queue, and it redraws every
// affected node with the projector's material and the projector matrices.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/Matrix4x4.h"

class Camera;
class Material;
class RenderNodeQueue;
struct CullResults;
struct RenderNode;
struct ShaderPassContext;
struct SharedMaterialData;

class Projector : public Behaviour
{
    LUDEX_DECLARE_OBJECT(Projector, Behaviour)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    Projector(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AttachToManagers() override;
    void DetachFromManagers() override;

    float GetNearClipPlane() const { return m_NearClipPlane; }
    void SetNearClipPlane(float value) { m_NearClipPlane = value; }
    float GetFarClipPlane() const { return m_FarClipPlane; }
    void SetFarClipPlane(float value) { m_FarClipPlane = value; }
    float GetFieldOfView() const { return m_FieldOfView; }
    void SetFieldOfView(float value) { m_FieldOfView = value; }
    float GetAspectRatio() const { return m_AspectRatio; }
    void SetAspectRatio(float value) { m_AspectRatio = value; }
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool value) { m_Orthographic = value; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float value) { m_OrthographicSize = value; }
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers; }
    void SetIgnoreLayers(uint32_t mask) { m_IgnoreLayers = mask; }
    Material* GetMaterial() const;
    // Also moves the projector to the new material's render queue in the render manager's list.
    void SetMaterial(Material* material);

    // The render queue the projector's node runs at: its material's (2000 without one).
    int32_t GetRenderQueue() const;
    // The projector's projection: perspective, or orthographic of half-height size and half-width
    // aspect x size.
    Matrix4x4f GetProjectionMatrix() const;

private:
    float m_NearClipPlane;
    float m_FarClipPlane;
    float m_FieldOfView;
    float m_AspectRatio;
    bool m_Orthographic;
    float m_OrthographicSize;
    uint32_t m_IgnoreLayers;
    int32_t m_Material;
};

// Computed per projector and queue.
struct ProjectorMatrices
{
    // Object space to projector texture space (0 to 1 across the frustum).
    Matrix4x4f projector;
    // x: local z / far.
    Matrix4x4f distance;
    // x: (local z - near) / (far - near).
    Matrix4x4f clip;
    // The frustum the affected nodes are culled with.
    Matrix4x4f culling;
    Material* material;
    int32_t zero;
    // The material shader's instance ID.
    int32_t shaderID;
};

// The record a projector node points at, after the affected node indices in the queue's memory.
struct ProjectorNodeRecord
{
    SharedMaterialData* sharedMaterialData;  // one reference, dropped by the clean-up
    int32_t affectedCount;
    const uint32_t* affected;
    ProjectorMatrices matrices;
};

void CalculateProjectorMatrices(const Projector& projector, Material& material, ProjectorMatrices& out);

// What the current camera lets through: its culling mask, its scenes and whether it renders with a
// replacement shader. Null: no camera, nothing filtered.
struct ProjectorCameraFilter
{
    uint32_t cullingMask;
    uint64_t sceneMask;
    bool replacementShader;
};

// Adds the projector's node at the slot when it projects onto nodes [0, queue.size()); true when
// it did. `value` is the render queue stored with the projector in the render manager's list.
bool AddProjectorNode(int32_t value, size_t slot, const Projector& projector, RenderNodeQueue& queue,
    const ProjectorCameraFilter* camera);
// Every listed projector in order, after the queue's ordinary nodes; the number of nodes added
// (also stored as the queue's extra node count).
int32_t AddProjectorNodes(RenderNodeQueue& queue, const CullResults* results);
// The node's draw callback: every affected node again with each pass of the projector's material.
void RenderProjectorNode(const RenderNodeQueue& queue, uint32_t nodeIndex, ShaderPassContext& context);
// The node's clean-up: drops the shared material data reference.
void ReleaseProjectorNode(RenderNode& node);

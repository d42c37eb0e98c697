/*
 * Projects a material onto the render nodes that a projector's frustum meets, by drawing those
 * nodes a second time. An enabled projector sits in the render manager's list under its render
 * queue. AddProjectorNodes walks that list for the current camera, and AddProjectorNode culls the
 * queue's nodes and leaves a record with their indices and the matrices in the queue's scratch
 * memory. RenderProjectorNode reads the record when the node's turn comes, and
 * ReleaseProjectorNode gives back its material reference. The indices point into the same queue,
 * so its nodes must keep their places from adding to drawing.
 */
#include "Runtime/Camera/Projector.h"

#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraSerialize.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_CLASS(Projector, Behaviour, 1103, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Projector)

namespace
{
    // The built-in matrices the projector writes before each affected node.
    enum
    {
        kBuiltinMatProjector = 11,
        kBuiltinMatProjectorDistance = 12,
        kBuiltinMatProjectorClip = 13,
    };
    // Scenes have no culling masks yet: every projector is in the default one.
    constexpr uint64_t kProjectorSceneMask = uint64_t(1) << 63;
    // A projector without a material is still listed under this queue, though AddProjectorNode
    // gives it no node.
    constexpr int32_t kDefaultProjectorQueue = 2000;

    ProfilerMarker s_ProjectorRender(0, "Projector.Render", 8);

    // "PPtr<Material>".
    struct ProjectorMaterialRef
    {
        // A reference, so that reading a file writes straight into the projector's ID field.
        int32_t& instanceID;
        static const char* GetTypeString() { return "PPtr<Material>"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The transfer accepts an ID of any object type; GetMaterial does the narrowing cast
            // when the ID is used.
            transfer.TransferPPtr(instanceID, TypeOf<Object>());
        }
    };

    // NaN fails every ordered comparison, so it has to be replaced before the range limits in
    // CheckConsistency can be relied on.
    float FiniteOr(float value, float fallback)
    {
        return std::isfinite(value) ? value : fallback;
    }

    // The right operand acts on a point first, so the matrix products below read from right to
    // left.
    Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        Matrix4x4f out;
        MultiplyMatrices4x4(a, b, out);
        return out;
    }

    Matrix4x4f Translate(float x, float y, float z)
    {
        Matrix4x4f m;
        m.SetTranslate(Vector3f(x, y, z));
        return m;
    }

    Matrix4x4f Scale(float x, float y, float z)
    {
        Matrix4x4f m;
        m.SetScale(Vector3f(x, y, z));
        return m;
    }

    // The identity with its first row (0, 0, 1, 0): x takes the local z.
    Matrix4x4f DepthToX()
    {
        Matrix4x4f m = Matrix4x4f::identity;
        m.Get(0, 0) = 0.0f;
        m.Get(0, 2) = 1.0f;
        return m;
    }

    bool PassesCamera(const Projector& projector, const ProjectorCameraFilter* camera)
    {
        if (camera == nullptr)
            return true;
        const GameObject* go = projector.GetGameObjectPtr();
        // A projector without a game object counts as being on layer 0.
        const uint32_t layer = go != nullptr ? go->GetLayer() : 0;
        // The mask with 31 keeps the shift inside the 32 bits of the culling mask. Layer 5, for
        // instance, tests bit value 32.
        if ((camera->cullingMask & (1u << (layer & 31))) == 0)
            return false;
        if ((camera->sceneMask & kProjectorSceneMask) == 0)
            return false;
        // A camera that renders with a replacement shader shows no projectors at all.
        return !camera->replacementShader;
    }

    // Missing material data, or a shader without its ShaderLab part, counts as not ignoring, so
    // such a slot is still projected onto.
    bool IgnoresProjectors(const SharedMaterialData* data)
    {
        const Shader* shader = data != nullptr ? data->shader : nullptr;
        const ShaderLabShader* lab = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
        return lab != nullptr && lab->ignoreProjector;
    }
}

Projector::Projector(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_NearClipPlane(0.1f)
    , m_FarClipPlane(100.0f)
    , m_FieldOfView(60.0f)
    , m_AspectRatio(1.0f)
    , m_Orthographic(false)
    , m_OrthographicSize(10.0f)
    , m_IgnoreLayers(0)
    , m_Material(0)
{
}

// These are the constructor's defaults again; a change to one list has to be made in the other as
// well.
void Projector::Reset()
{
    Super::Reset();
    m_NearClipPlane = 0.1f;
    m_FarClipPlane = 100.0f;
    m_FieldOfView = 60.0f;
    m_AspectRatio = 1.0f;
    m_Orthographic = false;
    m_OrthographicSize = 10.0f;
    m_IgnoreLayers = 0;
    m_Material = 0;
}

void Projector::CheckConsistency()
{
    Super::CheckConsistency();
    // Stored values that would give a projection without a volume (or non-finite matrices).
    m_NearClipPlane = FiniteOr(m_NearClipPlane, 0.1f);
    // Only a perspective projection needs a near plane in front of the projector. An orthographic
    // one may start at zero or behind it.
    if (!m_Orthographic && !(m_NearClipPlane >= 0.01f))
        m_NearClipPlane = 0.01f;
    m_FarClipPlane = FiniteOr(m_FarClipPlane, 100.0f);
    // This needs the final near plane, so it comes after the lines above. Near 5 with far 3 gives
    // far 5.01, and the gap keeps the division by far minus near in CalculateProjectorMatrices
    // away from zero.
    if (!(m_FarClipPlane >= m_NearClipPlane + 0.01f))
        m_FarClipPlane = m_NearClipPlane + 0.01f;
    // The upper limit stays under 180 degrees, where the tangent of the half angle has no finite
    // value.
    m_FieldOfView = std::fmin(std::fmax(FiniteOr(m_FieldOfView, 60.0f), 0.00001f), 179.0f);
    m_AspectRatio = std::fmin(std::fmax(FiniteOr(m_AspectRatio, 1.0f), 0.00001f), 100000.0f);
    m_OrthographicSize = FiniteOr(m_OrthographicSize, 10.0f);
    // Only sizes close to zero are replaced, since they would collapse the volume. Larger negative
    // sizes are kept with their sign.
    if (std::fabs(m_OrthographicSize) < 0.00001f)
        m_OrthographicSize = 0.00001f;
}

template<class TransferFunction>
void Projector::Transfer(TransferFunction& transfer)
{
    // The order and names of these calls are the stored layout, so moving or renaming one changes
    // what existing data reads as.
    Super::Transfer(transfer);
    transfer.Transfer(m_NearClipPlane, "m_NearClipPlane");
    transfer.Transfer(m_FarClipPlane, "m_FarClipPlane");
    transfer.Transfer(m_FieldOfView, "m_FieldOfView");
    transfer.Transfer(m_AspectRatio, "m_AspectRatio");
    TransferCameraBool(transfer, m_Orthographic, "m_Orthographic");
    // Padding after the bool, so that the float that follows starts at an aligned offset.
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "m_OrthographicSize");
    transfer.Transfer(m_IgnoreLayers, "m_IgnoreLayers");
    ProjectorMaterialRef material{m_Material};
    transfer.Transfer(material, "m_Material");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Projector)

void Projector::AttachToManagers()
{
    // The queue is worked out once here and stored with the entry; SetMaterial has to register
    // again to change it.
    GetRenderManager().AddProjector(*this, GetRenderQueue());
}

void Projector::DetachFromManagers()
{
    GetRenderManager().RemoveProjector(*this);
}

Material* Projector::GetMaterial() const
{
    // The ID is looked up on every call and no pointer is kept, so a material that was destroyed
    // in the meantime comes back as null.
    return m_Material != 0 ? dynamic_ludex_cast<Material>(Object::IDToPointerThreadSafe(m_Material, false)) : nullptr;
}

void Projector::SetMaterial(Material* material)
{
    // Stored first, because GetRenderQueue below reads the material through this ID.
    m_Material = material != nullptr ? material->GetInstanceID() : 0;
    RenderManager& manager = GetRenderManager();
    // A projector that is not listed is left out; AttachToManagers will read the queue of the new
    // material then.
    if (manager.HasProjector(*this))
        manager.AddProjector(*this, GetRenderQueue());
}

int32_t Projector::GetRenderQueue() const
{
    Material* material = GetMaterial();
    return material != nullptr ? material->GetActualRenderQueue() : kDefaultProjectorQueue;
}

Matrix4x4f Projector::GetProjectionMatrix() const
{
    Matrix4x4f projection;
    // Aspect 2 and size 10 give a volume from -20 to 20 in x and -10 to 10 in y.
    if (m_Orthographic)
        projection.SetOrtho(-m_AspectRatio * m_OrthographicSize, m_AspectRatio * m_OrthographicSize,
            -m_OrthographicSize, m_OrthographicSize, m_NearClipPlane, m_FarClipPlane);
    else
        projection.SetPerspective(m_FieldOfView, m_AspectRatio, m_NearClipPlane, m_FarClipPlane);
    return projection;
}

void CalculateProjectorMatrices(const Projector& projector, Material& material, ProjectorMatrices& out)
{
    // A projector without a transform projects from the world origin along the world's z axis.
    Matrix4x4f worldToLocal = Matrix4x4f::identity;
    if (const GameObject* go = projector.GetGameObjectPtr())
        if (const Transform* transform = go->QueryComponent<Transform>())
            worldToLocal = transform->GetWorldToLocalMatrix();
    const Matrix4x4f projection = projector.GetProjectionMatrix();
    const float nearPlane = projector.GetNearClipPlane();
    const float farPlane = projector.GetFarClipPlane();
    // The scale flips z because the projection looks down negative z while the projector faces
    // positive local z. Halving x and y before the projection and adding 0.5 after it, which the
    // divide by w turns into a plain 0.5, maps -1 to 0 and 1 to 1. The input is still world space
    // here; RenderProjectorNode appends each node's world matrix.
    out.projector = Multiply(Multiply(Translate(0.5f, 0.5f, 0.0f), projection),
        Multiply(Scale(0.5f, 0.5f, -1.0f), worldToLocal));
    // A point 25 units in front of a projector with far plane 100 gets x = 0.25.
    out.distance = Multiply(DepthToX(),
        Multiply(Scale(1.0f / farPlane, 1.0f / farPlane, 1.0f / farPlane), worldToLocal));
    const float range = 1.0f / (farPlane - nearPlane);
    // Near 10, far 110 and a local z of 60 give (60 - 10) / 100 = 0.5. The translation must act
    // before the scale, or near would be subtracted from an already scaled depth.
    out.clip = Multiply(Multiply(DepthToX(), Scale(range, range, range)),
        Multiply(Translate(-nearPlane, -nearPlane, -nearPlane), worldToLocal));
    // The plain projection without the step to texture space, so the planes taken from it bound
    // the real frustum, in world space like the nodes' boxes.
    out.culling = Multiply(projection, Multiply(Scale(1.0f, 1.0f, -1.0f), worldToLocal));
    out.material = &material;
    out.zero = 0;
    const Shader* shader = material.GetShader();
    out.shaderID = shader != nullptr ? shader->GetInstanceID() : 0;
}

bool AddProjectorNode(int32_t value, size_t slot, const Projector& projector, RenderNodeQueue& queue,
    const ProjectorCameraFilter* camera)
{
    Material* material = projector.GetMaterial();
    if (material == nullptr || !PassesCamera(projector, camera))
        return false;
    ProjectorMatrices matrices;
    CalculateProjectorMatrices(projector, *material, matrices);
    FrustumPlane frustum[6];
    ExtractFrustumPlanes(matrices.culling, frustum);
    Plane planes[6];
    for (int i = 0; i < 6; ++i)
        planes[i] = Plane(frustum[i].x, frustum[i].y, frustum[i].z, frustum[i].w);

    // The affected nodes go to the queue's memory first; a projector that meets none keeps nothing.
    const size_t count = queue.size();
    // Each set bit leaves out one layer: a mask of 4 skips the nodes on layer 2.
    const uint32_t ignored = projector.GetIgnoreLayers();
    dynamic_array<uint32_t> affected(kMemTempAlloc);
    for (size_t i = 0; i < count; ++i)
    {
        const RenderNode& node = queue[i];
        // Shadows-only renderers are never drawn, so nothing is projected onto them either.
        if (((node.rendererFlags >> 6) & 3u) == 3u || (ignored & (1u << (node.layer & 31))) != 0)
            continue;
        if (AABBIntersectsFrustum(node.worldAABB, planes))
            affected.push_back(uint32_t(i));
    }
    // The new node goes into room the queue has already reserved; nothing here makes the queue
    // grow.
    if (affected.empty() || slot >= queue.capacity())
        return false;
    uint32_t* indices = static_cast<uint32_t*>(queue.AllocateScratch(affected.size() * sizeof(uint32_t)));
    ProjectorNodeRecord* record = static_cast<ProjectorNodeRecord*>(queue.AllocateScratch(sizeof(ProjectorNodeRecord)));
    // Both allocations are checked before the material data is fetched, so a failure here leaves
    // no reference to drop.
    if (indices == nullptr || record == nullptr)
        return false;
    // The temporary array ends with this function, while the node needs the indices until it is
    // drawn.
    std::memcpy(indices, affected.data(), affected.size() * sizeof(uint32_t));
    // From here on nothing can fail, so the reference taken is certain to end up in a node whose
    // clean-up releases it.
    record->sharedMaterialData = material->GetSharedMaterialData();
    record->affectedCount = int32_t(affected.size());
    record->affected = indices;
    record->matrices = matrices;

    RenderNode& node = queue.GetNodes()[slot];
    // The slot may hold old memory; clearing it makes every field not set below read as zero or
    // null.
    std::memset(static_cast<void*>(&node), 0, sizeof(RenderNode));
    node.nodeKind = 2;
    // For a projector node this field holds the render queue passed in as `value`, not a game
    // object layer.
    node.layer = uint32_t(value);
    node.customData = record;
    node.draw = &RenderProjectorNode;
    node.cleanup = &ReleaseProjectorNode;
    return true;
}

int32_t AddProjectorNodes(RenderNodeQueue& queue, const CullResults* results)
{
    ProjectorCameraFilter filter{};
    const ProjectorCameraFilter* camera = nullptr;
    if (const Camera* current = GetRenderManager().GetCurrentCamera())
    {
        filter.cullingMask = current->GetCullingMask();
        // Without cull results the projectors' own scene bit is used, so the scene test passes and
        // only the culling mask can reject.
        filter.sceneMask = results != nullptr ? results->sceneCullParameters.sceneCullingMask : kProjectorSceneMask;
        filter.replacementShader = results != nullptr && results->replacementShader != nullptr;
        camera = &filter;
    }
    int32_t added = 0;
    const size_t first = queue.size();
    // A slot is used up only by success. If the first free slot is 40 and the second of three
    // projectors adds nothing, the first goes to 40, the third to 41, and the result is 2.
    for (const RenderManager::ProjectorEntry& entry : GetRenderManager().GetProjectors())
        if (entry.projector != nullptr &&
            AddProjectorNode(entry.queue, first + size_t(added), *entry.projector, queue, camera))
            queue.SetExtraNodeCount(++added);
    return added;
}

void RenderProjectorNode(const RenderNodeQueue& queue, uint32_t nodeIndex, ShaderPassContext& context)
{
    const RenderNode* nodes = queue.GetNodes();
    const ProjectorNodeRecord* record = static_cast<const ProjectorNodeRecord*>(nodes[nodeIndex].customData);
    // The material again by its ID: a script may have destroyed it since the node was added.
    const int32_t materialID = record != nullptr && record->sharedMaterialData != nullptr
        ? record->sharedMaterialData->materialInstanceID
        : 0;
    Material* resolved = materialID != 0
        ? dynamic_ludex_cast<Material>(Object::IDToPointerThreadSafe(materialID, false))
        : nullptr;
    // Leaving before the profiler marker begins keeps its Begin and End paired.
    if (resolved == nullptr)
        return;
    s_ProjectorRender.Begin();
    Material& material = *resolved;
    Shader* shader = material.GetShader();
    const ShaderLabShader* lab = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    GfxDevice& device = GetGfxDevice();
    // Saved here and put back after the loop, so that the nodes drawn after this one find the view
    // and projection unchanged.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    // A count of 0 also covers a missing shader, so the pass loop never reaches the use of `lab`
    // below.
    const int passCount = lab != nullptr && lab->GetSubShaderCount() > 0 ? material.GetPassCount() : 0;
    for (int32_t a = 0; a < record->affectedCount; ++a)
    {
        const uint32_t index = record->affected[a];
        const RenderNode& node = nodes[index];
        // Nodes without this callback cannot be drawn again with another material and are passed
        // over.
        if (node.drawCallback == nullptr)
            continue;
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        // The world matrix is appended on the right, which makes the stored world-space matrices
        // take object-space vertices.
        builtins.SetMatrixParam(kBuiltinMatProjector, Multiply(record->matrices.projector, node.worldMatrix));
        builtins.SetMatrixParam(kBuiltinMatProjectorDistance, Multiply(record->matrices.distance, node.worldMatrix));
        builtins.SetMatrixParam(kBuiltinMatProjectorClip, Multiply(record->matrices.clip, node.worldMatrix));
        device.SetWorldMatrixAndType(node.worldMatrix, uint32_t(node.transformType));
        for (int p = 0; p < passCount; ++p)
        {
            // A negative result means the pass was not set up, so nothing is drawn with it.
            if (material.SetPassWithShader(p, context, lab->firstUsableSubShader) < 0)
                continue;
            // The node's own materials decide which slots take part, though the projector's
            // material does the drawing. Three slots, one of them ignoring projectors, and two
            // passes make 4 draws.
            for (int32_t slot = 0; slot < node.materialCount && node.materials != nullptr; ++slot)
                if (!IgnoresProjectors(node.materials[slot].sharedMaterialData))
                    node.drawCallback(nodes, index, 0, int32_t(RenderNodeSubMeshForSlot(node, slot)));
        }
    }
    device.SetViewMatrix(savedView);
    device.SetProjectionMatrix(savedProjection);
    s_ProjectorRender.End();
}

void ReleaseProjectorNode(RenderNode& node)
{
    ProjectorNodeRecord* record = static_cast<ProjectorNodeRecord*>(node.customData);
    // The pointer is cleared at the end, so a second call does nothing. The record itself lies in
    // the queue's scratch memory and is not freed here.
    if (record == nullptr)
        return;
    if (record->sharedMaterialData != nullptr)
        record->sharedMaterialData->Release();
    record->sharedMaterialData = nullptr;
    node.customData = nullptr;
}

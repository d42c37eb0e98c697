// Executing a rendering command buffer: the per-run state that resolves the buffer's objects, the
// walk over the stream, and the restore of the device state the commands changed.
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBufferState.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderNode.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"

// The ID goes into a PPtr, whose conversion yields the object, and the cast turns an object of
// another class into null. The body stands in this source file, so each T that other sources use
// needs an explicit instantiation below, or the link fails.
template<class T>
T* ResolveRenderCommandObject(int32_t instanceID)
{
    PPtr<Object> reference;
    reference.SetInstanceID(instanceID);
    return dynamic_ludex_cast<T>(static_cast<Object*>(reference));
}
template RenderTexture* ResolveRenderCommandObject<RenderTexture>(int32_t);
template Texture* ResolveRenderCommandObject<Texture>(int32_t);
template Material* ResolveRenderCommandObject<Material>(int32_t);
template Renderer* ResolveRenderCommandObject<Renderer>(int32_t);
template Mesh* ResolveRenderCommandObject<Mesh>(int32_t);
template ComputeShader* ResolveRenderCommandObject<ComputeShader>(int32_t);

// The key joins mode, ID and text: mode 2, ID 0 and text "x" give "2:0:x". A text with a changing
// part, such as another buffer name, is a new key and is logged again. The set is static, so a
// message stays silenced across runs and buffers.
void LogRenderCommandOnce(int32_t mode, int32_t instanceID, const core::string& text)
{
    static std::mutex s_Lock;
    static std::set<std::string> s_Seen;
    const std::string key = std::to_string(mode) + ":" + std::to_string(instanceID) + ":" + text.c_str();
    {
        // The lock covers just the look-up and insert. It is released before the log call, so a
        // log handler that leads back here does not wait on a mutex its own thread holds.
        std::lock_guard<std::mutex> lock(s_Lock);
        if (!s_Seen.insert(key).second)
            return;
    }
    LogMessageWithMode(text.c_str(), mode, __FILE__, __LINE__, instanceID);
}

namespace
{
    void LogOnce(int32_t mode, int32_t instanceID, const core::string& text)
    {
        LogRenderCommandOnce(mode, instanceID, text);
    }

    template<class... Args>
    core::string Format(const char* format, Args... args)
    {
        // Text beyond 1023 characters is cut off, since snprintf keeps one byte for the
        // terminator. The arguments pass through C varargs, so strings must come as char pointers
        // and each type must match the format.
        char text[1024];
        std::snprintf(text, sizeof(text), format, args...);
        return core::string(text);
    }

    // Execute starts with -1 as the previous command, which gives the empty string here. A null
    // name is replaced too, because the result goes to a %s format.
    const char* CommandNameOrNone(int32_t type)
    {
        const char* name = type >= 0 ? GetRenderCommandName(uint32_t(type)) : nullptr;
        return name ? name : "";
    }

    // The answer only decides whether Execute logs an error; the command has already been applied
    // by then. Numbers outside the ranges, 14 for instance, count as unsuitable, so a new command
    // type must be listed here to run on an async queue without the message.
    bool IsAsyncSuitable(uint32_t type)
    {
        return (type >= 9 && type <= 13) || type == 22 || type == 26 || type == 27 || (type >= 29 && type <= 37) ||
            (type >= 41 && type <= 45);
    }

    template<class T>
    T* ResolveAs(int32_t instanceID)
    {
        return ResolveRenderCommandObject<T>(instanceID);
    }

    // What the run saves before the first command and puts back after the last.
    struct SavedDeviceState
    {
        float depthBias = 0, slopeBias = 0;
        bool scissorOn = false;
        RectInt scissor;
        Matrix4x4f view, world, projection;
        // Plain pointers taken out of the device's handles, with unused slots null; no reference
        // is held on the surfaces.
        RenderSurfaceBase* colors[kMaxSupportedRenderTargets] = {};
        RenderSurfaceBase* depth = nullptr;
        int colorCount = 0;
        RenderTexture* owner = nullptr;
        int32_t cubeFace = -1;
        uint8_t passFlag = 0;
    };

    void SaveState(GfxDevice& device, ShaderPassContext& context, SavedDeviceState& saved)
    {
        device.GetGlobalDepthBias(saved.depthBias, saved.slopeBias);
        saved.scissorOn = device.IsScissorEnabled();
        saved.scissor = device.GetScissorRect();
        saved.view = device.GetViewMatrix();
        saved.world = device.GetWorldMatrix();
        saved.projection = device.GetProjectionMatrix();
        RenderSurfaceHandle colors[kMaxSupportedRenderTargets];
        RenderSurfaceHandle depth;
        saved.colorCount = device.GetActiveRenderTargets(colors, &depth);
        // The count comes from the device, so the copy is also bounded by the size of the array.
        for (int i = 0; i < saved.colorCount && i < kMaxSupportedRenderTargets; ++i)
            saved.colors[i] = colors[i].object;
        saved.depth = depth.object;
        saved.owner = RenderTexture::GetActiveFromDevice(0);
        saved.cubeFace = GetActiveRenderTargetCubeFace();
        // The caller's value must be kept before the next line overwrites it with 1 for the length
        // of the run; Execute puts it back at the end.
        saved.passFlag = context.applyStencil;
        context.applyStencil = 1;
    }
}

// Resolves each table once, so that commands can find objects by table index. m_Temporaries may
// point at m_OwnTemporaries, which is constructed after it; that works because only the address is
// taken here.
RenderingCommandBufferState::RenderingCommandBufferState(const RenderingCommandBuffer& buffer,
    dynamic_array<RenderingCommandBuffer::TempRT>* callerTemporaries, RenderTexture* cameraTargetOverride)
    : m_Buffer(buffer)
    , m_SetUp(false)
    , m_Temporaries(callerTemporaries ? callerTemporaries : &m_OwnTemporaries)
    , m_OwnTemporaries(kMemTempAlloc)
    , m_RenderTextures(kMemTempAlloc)
    , m_Textures(kMemTempAlloc)
    , m_Materials(kMemTempAlloc)
    , m_MaterialData(kMemTempAlloc)
    , m_NodeIndices(kMemTempAlloc)
{
    // An ID that does not resolve still pushes null. With IDs A, B, C and B gone, the list is A,
    // null, C, so index 2 in a command still means C.
    for (int32_t id : buffer.GetRenderTextureTable())
        m_RenderTextures.push_back(ResolveAs<RenderTexture>(id));
    for (int32_t id : buffer.GetTextureTable())
        m_Textures.push_back(ResolveAs<Texture>(id));
    for (int32_t id : buffer.GetMaterialTable())
    {
        Material* material = ResolveAs<Material>(id);
        m_Materials.push_back(material);
        // The shared data carries a reference that the destructor gives back. A missing material
        // takes a null slot in both lists, so one index serves both.
        m_MaterialData.push_back(material ? material->GetSharedMaterialData() : nullptr);
    }
    Camera* camera = GetRenderManager().GetCurrentCamera();
    // Cleared first because there may be no current camera. A slot that stays null makes
    // GetAndCheckRT warn and fail, except the camera target's, where null is a valid answer.
    for (int i = 0; i < kBuiltinRTCount; ++i)
        m_Builtins[i] = nullptr;
    if (camera != nullptr)
    {
        m_Builtins[kBuiltinRTCameraTarget] = dynamic_ludex_cast<RenderTexture>(camera->GetTargetTexture());
        m_Builtins[kBuiltinRTDepth] = camera->GetCameraTexture(kCameraTextureDepth);
        m_Builtins[kBuiltinRTDepthNormals] = camera->GetCameraTexture(kCameraTextureDepthNormals);
        // The running render loop's temporaries, by the type the loop gave them in the camera's stack.
        for (int type = kBuiltinRTFirstLoopTarget; type <= kBuiltinRTLastLoopTarget; ++type)
            m_Builtins[type] = camera->GetCameraTexture(type);
    }
    // Comes after the camera's own target is stored, so the caller's override wins; it also
    // applies when no camera is current.
    if (cameraTargetOverride != nullptr)
        m_Builtins[kBuiltinRTCameraTarget] = cameraTargetOverride;
    m_SetUp = true;
}

// Releases the run's own temporaries only. When the caller passed a list, m_OwnTemporaries stays
// empty and the textures left in that list outlive the run, for the caller to use or release.
RenderingCommandBufferState::~RenderingCommandBufferState()
{
    if (RenderBufferManager* manager = GetRenderBufferManagerPtr())
        for (const RenderingCommandBuffer::TempRT& pair : m_OwnTemporaries)
            if (pair.texture)
                manager->ReleaseTempBuffer(pair.texture);
    m_OwnTemporaries.clear_dealloc();
    for (SharedMaterialData* data : m_MaterialData)
        if (data)
            data->Release();
}

// Must run before the commands that look up nodes: until then GetQueue gives null and GetNodeIndex
// gives -1. The queue is kept by pointer, so it must live as long as those look-ups.
void RenderingCommandBufferState::PrepareDrawRequests(RenderNodeQueue& queue)
{
    m_Queue = &queue;
    const dynamic_array<RenderCommandDrawRequest>& requests = m_Buffer.GetDrawRequests();
    m_NodeIndices.resize_initialized(requests.size(), -1);
    for (size_t i = 0; i < requests.size(); ++i)
        m_NodeIndices[i] = AddRequestNode(queue, requests[i]);
}

// The renderer ID is tried first and the mesh ID only when no renderer resolves. A request that
// cannot be drawn returns -1, and the remaining requests are still prepared.
int32_t RenderingCommandBufferState::AddRequestNode(RenderNodeQueue& queue, const RenderCommandDrawRequest& request)
{
    Material* material = GetMaterial(request.materialIndex);
    if (material == nullptr)
        return -1;
    if (Renderer* renderer = ResolveAs<Renderer>(request.rendererID))
    {
        // Both calls precede AddAsRenderNode, so that the node is built from the renderer's
        // current state.
        renderer->EnsureTransformUpToDate();
        renderer->PrepareSingleRenderer();
        return renderer->AddAsRenderNode(queue);
    }
    Mesh* mesh = ResolveAs<Mesh>(request.meshID);
    if (mesh == nullptr)
        return -1;
    // Tested before the mesh data is prepared, so a rejected request adds nothing to the queue.
    if ((request.flags & kRenderCommandRequestInstanced) && !material->m_EnableInstancingVariants)
    {
        LogOnce(kLogModeError, material->GetInstanceID(),
            Format("CommandBuffer: material '%s' cannot be used with DrawMeshInstanced because it doesn't enable "
                   "instancing.",
                material->GetName()));
        return -1;
    }
    // Uploads pending mesh changes; the node keeps the mesh's shared data until the queue is cleared.
    MeshRenderNodeData* data = PrepareMeshRenderNodeData(queue, *mesh, nullptr);
    if (data == nullptr)
        return -1;
    // The node is added only once its data exists, so the failures above leave no half-filled node
    // in the queue.
    RenderNode& node = queue.Add();
    // With the identity matrix, mesh space and world space coincide, so the mesh bounds serve as
    // both boxes.
    node.worldMatrix = Matrix4x4f::identity;
    node.localAABB = node.worldAABB = mesh->GetBounds();
    node.instanceID = mesh->GetInstanceID();
    node.customData = data;
    SetMeshRenderNodeCallbacks(node);
    // The node just added is the last one. If a caller's queue already held 5 nodes, the size is
    // now 6 and the index 5, so a request number must go through GetNodeIndex and cannot be used
    // as a node index.
    return int32_t(queue.size() - 1);
}

int32_t RenderingCommandBufferState::GetNodeIndex(int32_t request) const
{
    return request >= 0 && size_t(request) < m_NodeIndices.size() ? m_NodeIndices[request] : -1;
}

Material* RenderingCommandBufferState::GetMaterial(int32_t index) const
{
    // Null covers both an index outside the table, such as -1 for no material, and a material that
    // did not resolve.
    return index >= 0 && size_t(index) < m_Materials.size() ? m_Materials[index] : nullptr;
}

SharedMaterialData* RenderingCommandBufferState::GetMaterialData(int32_t index) const
{
    return index >= 0 && size_t(index) < m_MaterialData.size() ? m_MaterialData[index] : nullptr;
}

RenderTexture* RenderingCommandBufferState::GetRenderTexture(int32_t index) const
{
    return index >= 0 && size_t(index) < m_RenderTextures.size() ? m_RenderTextures[index] : nullptr;
}

Texture* RenderingCommandBufferState::GetTexture(int32_t index) const
{
    return index >= 0 && size_t(index) < m_Textures.size() ? m_Textures[index] : nullptr;
}

RenderingCommandBuffer::TempRT* RenderingCommandBufferState::FindTempRTPair(int32_t nameID)
{
    if (!m_SetUp)
    {
        LogMessageWithMode(
            Format("CommandBufferState %s FindTempRTPair %s called while command buffer is not setup "
                   "for execution",
                m_Buffer.GetName().c_str(), RenderCommandPropertyName(nameID))
                .c_str(),
            kLogModeError, __FILE__, __LINE__);
        return nullptr;
    }
    // The first match wins when a name occurs twice. The result points into the array, so it must
    // not be kept across a change to the list.
    for (RenderingCommandBuffer::TempRT& pair : *m_Temporaries)
        if (pair.nameID == nameID)
            return &pair;
    return nullptr;
}

// The built-in type is tried first, then the name. The caller's table entry survives only when
// neither applies, so callers must load inOut before the call. A true result can still come with a
// null texture.
bool RenderingCommandBufferState::GetAndCheckRT(int32_t builtinType, int32_t nameID, const char* context,
    RenderTexture*& inOut)
{
    if (!m_SetUp)
    {
        LogMessageWithMode(
            Format("CommandBufferState %s GetAndCheckRT called while command buffer is not setup for execution",
                m_Buffer.GetName().c_str())
                .c_str(),
            kLogModeError, __FILE__, __LINE__);
        return false;
    }
    if (builtinType == kBuiltinRTCurrentActive)
    {
        // Read from the device at this moment and not from m_Builtins, because earlier commands of
        // the run may have changed the active target.
        inOut = RenderTexture::GetActiveFromDevice(0);
        return true;
    }
    if (builtinType >= kBuiltinRTCameraTarget && builtinType <= kBuiltinRTLastLoopTarget)
    {
        inOut = m_Builtins[builtinType];
        // A null camera target is passed on as success, since it stands for the back buffer. For
        // the other built-ins null means that the texture is not there.
        if (inOut != nullptr || builtinType == kBuiltinRTCameraTarget)
            return true;
        LogOnce(kLogModeScriptingWarning, 0,
            Format("CommandBuffer: built-in render texture type %i not found while executing %s (%s)", builtinType,
                m_Buffer.GetName().c_str(), context));
        return false;
    }
    // With no name either, the table entry that the caller put into inOut is the answer, null
    // included.
    if (nameID == -1)
        return true;
    if (RenderingCommandBuffer::TempRT* pair = FindTempRTPair(nameID); pair && pair->texture)
    {
        inOut = pair->texture;
        return true;
    }
    // Clears the table entry too, so a caller that goes on after a failure does not pick up an
    // unrelated texture.
    inOut = nullptr;
    LogOnce(kLogModeScriptingWarning, 0,
        Format("CommandBuffer: temporary render texture %s not found while executing %s (%s)",
            RenderCommandPropertyName(nameID), m_Buffer.GetName().c_str(), context));
    return false;
}

void RenderingCommandBuffer::Execute(ShaderPassContext& context, RenderNodeQueue* queue, uint32_t flags,
    dynamic_array<TempRT>* temporaries, int32_t queueType, RenderTexture* cameraTargetOverride)
{
    // An empty stream returns before anything is resolved or saved, so the device, the context and
    // the caller's queue stay untouched.
    if (m_Stream.GetSize() == 0)
        return;
    // Without a caller's queue the request nodes live for this run only.
    std::optional<RenderNodeQueue> ownQueue;
    // The optional is declared before the state, so it is destroyed after it, and the state's
    // queue pointer stays valid for the whole run.
    if (queue == nullptr && !m_DrawRequests.empty())
        queue = &ownQueue.emplace(kMemRenderer);
    RenderingCommandBufferState state(*this, temporaries, cameraTargetOverride);
    if (queue != nullptr && !m_DrawRequests.empty())
        state.PrepareDrawRequests(*queue);
    GfxDevice& device = GetGfxDevice();
    SavedDeviceState saved;
    SaveState(device, context, saved);
    device.SetCommandQueueType(queueType);
    const bool async = queueType != kRenderCommandQueueGraphics;
    // The missing flag is only reported; the commands still run on the requested queue.
    if (async && (m_ExecutionFlags & kRenderCommandExecutionAsyncCompute) == 0)
        LogOnce(kLogModeError, 0,
            Format("CommandBuffer '%s' is being executed on an async compute queue but does not have the "
                   "CommandBufferExecutionFlag AsyncCompute. Use CommandBuffer.SetExecutionFlags() to fix this.",
                m_Name.c_str()));

    RenderCommandWalk walk(m_Stream.GetData(), m_Stream.GetSize());
    RenderCommandEffects effects;
    int32_t previous = -1;
    uint32_t type = 0;
    while (walk.NextType(type))
    {
        if (type >= kRenderCommandTypeCount)
        {
            // The stream stores no record lengths, so the walk cannot step over a type it does not
            // know and has to end here.
            LogOnce(kLogModeError, 0,
                Format("Unknown RenderingCommandBuffer command: %d (previous command: %s) in %s", int(type),
                    CommandNameOrNone(previous), m_Name.c_str()));
            break;
        }
        // A false result ends the walk with a break and not a return, because the state changed so
        // far must still be restored below.
        if (!ApplyRenderCommand(type, walk, state, context, device, effects))
            break;
        if (async && !IsAsyncSuitable(type))
            LogOnce(kLogModeError, 0,
                Format("Command buffer %s contains at least one command (command type: %s) that is not suitable to be "
                       "executed in async compute: (previous command: %s)",
                    m_Name.c_str(), GetRenderCommandName(type), CommandNameOrNone(previous)));
        previous = int32_t(type);
    }
    // Done before the no-restore exit, so the device returns to the graphics queue in either case.
    if (async)
        device.SetCommandQueueType(kRenderCommandQueueGraphics);
    if (flags & kRenderCommandExecuteNoRestore)
        return;
    // The effects remember one texture, the last whose shadow sampling took effect, and its mode
    // and filter are put back here.
    if (effects.shadowSampled != nullptr)
    {
        effects.shadowSampled->SetShadowSamplingMode(0);
        effects.shadowSampled->SetFilterMode(effects.shadowFilterMode);
    }
    // Skipped when no command changed the targets, which spares the device a needless activation.
    if (effects.renderTargetsChanged)
        RenderTexture::SetActiveMRT(saved.colorCount, saved.colors, saved.depth, saved.owner, 0, saved.cubeFace, 0, 0);
    context.applyStencil = saved.passFlag;
    device.SetGlobalDepthBias(saved.depthBias, saved.slopeBias);
    if (effects.scissorChanged)
    {
        // The saved rectangle is applied only if the scissor was on before the run; otherwise the
        // test is switched off.
        if (saved.scissorOn)
            device.SetScissorRect(saved.scissor);
        else
            device.DisableScissor();
    }
    // Matrices go back after the targets, with projection before view as in RunViewProjection and
    // the world matrix last.
    device.SetProjectionMatrix(saved.projection);
    device.SetViewMatrix(saved.view);
    device.SetWorldMatrix(saved.world);
    // The built-ins the matrices give (the camera's clip planes) follow them back.
    UpdateCameraClipPlanes(device);
}

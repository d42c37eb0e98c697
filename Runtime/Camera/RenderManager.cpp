#include "Runtime/Camera/RenderManager.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraMarkers.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderLoops/DeferredUtils.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/ScriptableRuntimeReflectionSystem.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/GrabPass.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
    // What a grab pass copies: the viewport of the camera now rendering, in the format the camera
    // renders into, beside the format it would render into with HDR.
    bool GrabStateOfCurrentCamera(GrabCameraState& out)
    {
        const Camera* camera = GetRenderManager().GetCurrentCamera();
        if (camera == nullptr)
            return false;
        out.pixelViewport = camera->GetScreenViewportRectInt();
        out.targetColorFormat = Camera::GetDefaultColorFormat(camera->GetHDR(), false, true);
        out.hdrTargetColorFormat = Camera::GetDefaultColorFormat(true, false, true);
        out.allowDynamicResolution = camera->WantsDynamicResolution();
        out.rendersVRStereo = camera->IsVREnabledForCamera();
        if (out.rendersVRStereo)
        {
            IVRDevice& vr = GetVRDevice();
            out.eyeTextureRect = RectInt(0, 0, vr.GetEyeTextureWidth(), vr.GetEyeTextureHeight());
        }
        return true;
    }

    RenderManager::OnRenderObjectCallback g_OnRenderObjectCallback = nullptr;

    Camera* CameraFromID(int32_t instanceID)
    {
        return dynamic_cast<Camera*>(static_cast<Object*>(PPtr<Object>::FromInstanceID(instanceID)));
    }

    bool RemoveCameraID(dynamic_array<int32_t>& list, int32_t instanceID)
    {
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (list[i] == instanceID)
            {
                list.erase(list.begin() + i);
                return true;
            }
        }
        return false;
    }
}

RenderManager::RenderManager()
    : m_CurrentCamera(0)
    , m_CamerasToAdd(kMemRenderer)
    , m_CamerasToRemove(kMemRenderer)
    , m_Projectors(kMemRenderer)
    , m_InsideRenderOrCull(false)
{
    m_OnRenderObjects.prev = &m_OnRenderObjects;
    m_OnRenderObjects.next = &m_OnRenderObjects;
    SetGrabCurrentCameraFunction(&GrabStateOfCurrentCamera);
}

RenderManager::~RenderManager()
{
    SetGrabCurrentCameraFunction(nullptr);
    while (m_OnRenderObjects.next != &m_OnRenderObjects)
        static_cast<BehaviourListNode*>(m_OnRenderObjects.next)->RemoveFromList();
}

// A behaviour joins at the front: the latest added is called first.
void RenderManager::AddOnRenderObject(BehaviourListNode& node)
{
    node.RemoveFromList();
    node.prev = &m_OnRenderObjects;
    node.next = m_OnRenderObjects.next;
    m_OnRenderObjects.next->prev = &node;
    m_OnRenderObjects.next = &node;
}

void RenderManager::InvokeOnRenderObjectCallbacks()
{
    if (g_OnRenderObjectCallback == nullptr)
        return;
    BehaviourListIterator iterator(m_OnRenderObjects);
    while (BehaviourListNode* node = iterator.GetNext())
        g_OnRenderObjectCallback(*node->behaviour);
}

size_t RenderManager::GetOnRenderObjectCount() const
{
    size_t count = 0;
    for (const BehaviourListLink* l = m_OnRenderObjects.next; l != &m_OnRenderObjects; l = l->next)
        ++count;
    return count;
}

RenderManager::OnRenderObjectCallback RenderManager::SetOnRenderObjectCallback(OnRenderObjectCallback callback)
{
    const OnRenderObjectCallback previous = g_OnRenderObjectCallback;
    g_OnRenderObjectCallback = callback;
    return previous;
}

void RenderManager::AddCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceID();
    if (m_InsideRenderOrCull)
    {
        RemoveCameraID(m_CamerasToRemove, id);
        m_CamerasToAdd.push_back(id);
        return;
    }
    RemoveCameraID(m_CamerasToAdd, id);
    RemoveCameraID(m_CamerasToRemove, id);
    if (!m_Cameras.Remove(id))
        m_OffScreenCameras.Remove(id);
    (camera.GetTargetTexture() != nullptr ? m_OffScreenCameras : m_Cameras).Add(id, camera.GetDepth());
}

void RenderManager::UnlistCamera(int32_t instanceID)
{
    if (!m_Cameras.Remove(instanceID))
        m_OffScreenCameras.Remove(instanceID);
    if (m_CurrentCamera == instanceID)
        m_CurrentCamera = m_Cameras.GetFirst();
}

void RenderManager::RemoveCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceID();
    RemoveCameraID(m_CamerasToAdd, id);
    RemoveCameraID(m_CamerasToRemove, id);
    if (m_InsideRenderOrCull)
    {
        m_CamerasToRemove.push_back(id);
        return;
    }
    UnlistCamera(id);
}

void RenderManager::ProcessPendingCameras()
{
    dynamic_array<int32_t> removals(kMemTempAlloc);
    removals.swap(m_CamerasToRemove);
    for (int32_t id : removals)
        UnlistCamera(id);
    dynamic_array<int32_t> additions(kMemTempAlloc);
    additions.swap(m_CamerasToAdd);
    for (int32_t id : additions)
        if (Camera* camera = CameraFromID(id))
            AddCamera(*camera);
}

Camera* RenderManager::GetCurrentCamera() const
{
    return CameraFromID(m_CurrentCamera);
}

void RenderManager::SetCurrentCamera(Camera* camera)
{
    m_CurrentCamera = camera ? camera->GetInstanceID() : 0;
}

void RenderManager::RenderOneCamera(Camera& camera, bool stereo, AfterDrawingCallback callback, void* data)
{
    if (stereo && camera.GetEnabled() && camera.IsStereoEnabled() && GetVRDevice().IsRegistered())
    {
        // The eye loop culls, draws and clears the camera's intermediate renderers itself.
        SetCurrentCamera(&camera);
        camera.RenderStereo(kCameraRenderSetViewport, 0, Camera::GetDefaultPerformEyeRenderFunction());
        return;
    }
    DeferredMarkerScope marker(CameraMarkers::gRender, GetGfxDevice());
    SetCurrentCamera(&camera);
    // The camera's callbacks may destroy it: after each step it is looked up by its ID.
    const int32_t id = camera.GetInstanceID();
    {
        // The results keep the renderer scene locked until they go.
        CameraCullResults results;
        if (camera.GetEnabled())
            camera.CullForFrame(results);
        if (Camera::IsAlive(id) && camera.GetEnabled())
        {
            camera.UpdateVelocity();
            camera.Render(results, kCameraRenderSetViewport, callback, data);
        }
    }
    // Intermediate renderers asked for this camera last one render; a camera destroyed meanwhile
    // left its list behind while its cull results locked it.
    if (Camera::IsAlive(id))
        GetIntermediateRendererManager().ClearIntermediateRenderers(id, 0);
    else
        GetIntermediateRendererManager().RemoveCamera(id);
}

namespace
{
    struct AfterDrawing
    {
        RenderManager::AfterDrawingCallback callback;
        void* data;
    };

    void CallAfterDrawing(Camera&, void* userData)
    {
        const AfterDrawing* after = static_cast<const AfterDrawing*>(userData);
        if (after->callback != nullptr)
            after->callback(after->data);
    }
}

void RenderManager::RenderCameraList(const dynamic_array<int32_t>& ids, bool onScreen, int displayIndex,
    AfterDrawingCallback callback, void* data)
{
    // A copy: scripts in the callbacks may change the lists.
    dynamic_array<int32_t> order(ids, kMemTempAlloc);
    if (IsScriptableRenderPipelineActive())
    {
        RenderCameraListWithPipeline(order, onScreen, displayIndex, callback, data);
        return;
    }
    // Changes made meanwhile wait until the list is done.
    m_InsideRenderOrCull = true;
    dynamic_array<Camera*> cameras(kMemTempAlloc);
    if (!onScreen || displayIndex == 0)
        for (int32_t id : order)
            if (Camera* camera = CameraFromID(id); camera != nullptr && camera->GetEnabled())
                cameras.push_back(camera);
    RenderCameraStacks(cameras, onScreen, callback, data);
    // Realtime probes update after the off-screen cameras, while camera changes still wait.
    if (!onScreen)
        ScriptableRuntimeReflectionSystem::TickRealtimeReflectionProbes();
    m_InsideRenderOrCull = false;
    ProcessPendingCameras();
}

void RenderManager::RenderCameraListWithPipeline(const dynamic_array<int32_t>& order, bool onScreen, int displayIndex,
    AfterDrawingCallback callback, void* data)
{
    // A managed pipeline gets the cameras at once and draws them itself; each on-screen camera still
    // shows its marker. On-screen cameras go on display 0, or with -1 (any display).
    const bool collect = !onScreen || displayIndex == 0 || displayIndex == -1;
    dynamic_array<Camera*> cameras(kMemTempAlloc);
    for (int32_t id : order)
    {
        Camera* camera = CameraFromID(id);
        if (camera == nullptr)
            continue;
        if (onScreen)
            DeferredMarkerScope marker(CameraMarkers::gRender, GetGfxDevice());
        if (collect && camera->GetEnabled())
            cameras.push_back(camera);
    }
    // The frame's on-screen call reaches the pipeline even with no camera to hand; off-screen
    // cameras go only when there are some. Realtime probes update once the off-screen cameras are
    // collected: a camera the update enables renders from the next frame.
    if (!onScreen)
    {
        ScriptableRuntimeReflectionSystem::TickRealtimeReflectionProbes();
        if (cameras.empty())
            return;
    }
    // The pipeline sees the renderers as they stand, and changes it made settle after it. A locked
    // scene (a pipeline run from inside a cull) keeps its changes until it unlocks.
    RendererScene& scene = GetRendererScene();
    if (!scene.IsLocked())
        scene.ApplyPendingChangesAndRebuild();
    AfterDrawing after = {callback, data};
    {
        ScriptableRenderContext context;
        context.Render(cameras.data(), cameras.size(), &CallAfterDrawing, &after);
    }
    if (!scene.IsLocked())
        scene.ApplyPendingChanges();
}

void RenderManager::RenderCameraStacks(const dynamic_array<Camera*>& cameras, bool stereo,
    AfterDrawingCallback callback, void* data)
{
    dynamic_array<CameraStack> stacks(kMemTempAlloc);
    BuildCameraStacks(cameras, stacks);
    CameraStackState* previous = m_CurrentStackState;
    for (size_t i = 0; i < stacks.size(); ++i)
    {
        CameraStackState state;
        state.SetupFromStack(stacks[i], i == 0);
        m_CurrentStackState = &state;
        for (int32_t id : stacks[i].cameras)
        {
            // A camera disabled by an earlier one's callbacks is skipped.
            Camera* camera = CameraFromID(id);
            if (camera == nullptr || !camera->GetEnabled())
                continue;
            state.SetCurrentCamera(camera);
            RenderOneCamera(*camera, stereo, callback, data);
            if (!Camera::IsAlive(id))
                state.SetCurrentCamera(nullptr);
        }
        state.SubmitStereoFrame();
        state.ReleaseTemporaries();
        m_CurrentStackState = previous;
    }
}

void RenderManager::RenderOffscreenCameras()
{
    RenderCameraList(m_OffScreenCameras.GetIDs(), false, 0, nullptr, nullptr);
}

void RenderManager::RenderCameras(int displayIndex, AfterDrawingCallback callback, void* data)
{
    RenderCameraList(m_Cameras.GetIDs(), true, displayIndex, callback, data);
}

int32_t RenderManager::s_MotionVectorCameras = 0;

bool RenderManager::AnyCameraWantsMotionVectors() const
{
    if (s_MotionVectorCameras == 0)
        return false;
    for (const dynamic_array<int32_t>* list : {&m_Cameras.GetIDs(), &m_OffScreenCameras.GetIDs()})
        for (int32_t id : *list)
            if (const Camera* camera = CameraFromID(id))
                if (camera->GetEnabled() && (camera->GetDepthTextureMode() & kDepthTexMotionVectorsBit) != 0)
                    return true;
    return false;
}

void RenderManager::UpdateCameraMotionHistory()
{
    for (const dynamic_array<int32_t>* list : {&m_Cameras.GetIDs(), &m_OffScreenCameras.GetIDs()})
        for (int32_t id : *list)
            if (Camera* camera = CameraFromID(id))
                camera->CopyNonJitteredToPreviousViewProjection();
}

void RenderManager::ResetAspectOfOnScreenCameras()
{
    for (int32_t id : m_Cameras.GetIDs())
        if (Camera* camera = CameraFromID(id))
            if (camera->GetImplicitAspect())
                camera->ResetAspect();
}

int32_t RenderManager::GetAllCameras(Camera** out, int32_t capacity) const
{
    int32_t written = 0;
    for (const dynamic_array<int32_t>* list : {&m_Cameras.GetIDs(), &m_OffScreenCameras.GetIDs()})
        for (int32_t id : *list)
            // A camera destroyed while the frame renders stays listed until the frame ends.
            if (Camera* camera = CameraFromID(id); camera != nullptr && written < capacity)
                out[written++] = camera;
    return written;
}

void RenderManager::Cleanup()
{
    // The manager is left as a new one would be: nothing linked, nothing listed, nothing current.
    while (m_OnRenderObjects.next != &m_OnRenderObjects)
        static_cast<BehaviourListNode*>(m_OnRenderObjects.next)->RemoveFromList();
    m_Cameras.Clear();
    m_OffScreenCameras.Clear();
    m_CamerasToAdd.clear_dealloc();
    m_CamerasToRemove.clear_dealloc();
    m_Projectors.clear_dealloc();
    m_CurrentCamera = 0;
    m_CurrentStereoEye = 0;
    m_CurrentStackState = nullptr;
    m_InsideRenderOrCull = false;
}

void RenderManager::AddProjector(Projector& projector, int32_t queue)
{
    RemoveProjector(projector);
    size_t at = m_Projectors.size();
    for (size_t i = 0; i < m_Projectors.size(); ++i)
        if (m_Projectors[i].queue > queue)
        {
            at = i;
            break;
        }
    m_Projectors.insert(m_Projectors.begin() + at, ProjectorEntry{&projector, queue});
}

void RenderManager::RemoveProjector(Projector& projector)
{
    for (size_t i = 0; i < m_Projectors.size(); ++i)
        if (m_Projectors[i].projector == &projector)
        {
            m_Projectors.erase(m_Projectors.begin() + i);
            return;
        }
}

bool RenderManager::HasProjector(const Projector& projector) const
{
    for (const ProjectorEntry& entry : m_Projectors)
        if (entry.projector == &projector)
            return true;
    return false;
}

RenderManager& GetRenderManager()
{
    static RenderManager manager;
    return manager;
}

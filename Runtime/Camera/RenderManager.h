// The render manager: the enabled cameras in rendering order (off-screen cameras, those with a
// target texture, apart from the on-screen ones), the current camera, the frame's camera rendering,
// and the behaviours that render objects after the cameras. Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/Camera/CameraRenderOrder.h"
#include "Runtime/GameObjects/BehaviourManager.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class CameraStackState;
class Projector;

class RenderManager
{
public:
    typedef void (*OnRenderObjectCallback)(Behaviour& behaviour);
    typedef void (*AfterDrawingCallback)(void* data);

    RenderManager();
    ~RenderManager();
    RenderManager(const RenderManager&) = delete;
    RenderManager& operator=(const RenderManager&) = delete;

    // Unlinks the node first; it joins at the front.
    void AddOnRenderObject(BehaviourListNode& node);
    // Calls the callback for every node in list order; nodes may leave or join meanwhile.
    void InvokeOnRenderObjectCallbacks();
    size_t GetOnRenderObjectCount() const;

    // Returns the callback it replaces.
    static OnRenderObjectCallback SetOnRenderObjectCallback(OnRenderObjectCallback callback);

    // While cameras render, additions and removals wait in pending lists until the frame's
    // rendering ends. Equal depths keep their insertion order.
    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    void ProcessPendingCameras();

    Camera* GetCurrentCamera() const;
    void SetCurrentCamera(Camera* camera);
    // The state of the camera stack being rendered; null outside one.
    CameraStackState* GetCurrentStackState() const { return m_CurrentStackState; }
    void SetCurrentStackState(CameraStackState* state) { m_CurrentStackState = state; }
    // The stereo eye the current camera renders (0 left, 1 right), as the VR device last set it.
    int32_t GetCurrentStereoEye() const { return m_CurrentStereoEye; }
    void SetCurrentStereoEye(int32_t eye) { m_CurrentStereoEye = eye; }

    void RenderOffscreenCameras();
    // Cameras render on display 0 only; a managed pipeline also takes them for -1 (any display).
    void RenderCameras(int displayIndex, AfterDrawingCallback callback = nullptr, void* data = nullptr);
    bool IsInsideRenderOrCull() const { return m_InsideRenderOrCull; }

    bool AnyCameraWantsMotionVectors() const;
    // False while no camera (listed or not) has motion vectors in its depth texture mode, so the
    // time step reads one word; the cameras keep the count.
    static bool MayAnyCameraWantMotionVectors() { return s_MotionVectorCameras != 0; }
    static void CountMotionVectorCamera(int32_t change) { s_MotionVectorCameras += change; }
    void UpdateCameraMotionHistory();
    void ResetAspectOfOnScreenCameras();

    int32_t GetAllCamerasCount() const { return int32_t(m_Cameras.GetCount() + m_OffScreenCameras.GetCount()); }
    // On-screen cameras first, then off-screen ones; returns how many were written (at most capacity).
    int32_t GetAllCameras(Camera** out, int32_t capacity) const;
    const dynamic_array<int32_t>& GetOnScreenCameraIDs() const { return m_Cameras.GetIDs(); }
    const dynamic_array<int32_t>& GetOffScreenCameraIDs() const { return m_OffScreenCameras.GetIDs(); }

    // The enabled projectors, each with the render queue its node runs at, in ascending queue order
    // (equal queues keep their order). Adding a listed projector moves it to the new queue.
    struct ProjectorEntry
    {
        Projector* projector;
        int32_t queue;
    };
    void AddProjector(Projector& projector, int32_t queue);
    void RemoveProjector(Projector& projector);
    bool HasProjector(const Projector& projector) const;
    const dynamic_array<ProjectorEntry>& GetProjectors() const { return m_Projectors; }

    // Forgets every camera, projector and OnRenderObject behaviour (class clean-up).
    void Cleanup();

private:
    void RenderCameraList(const dynamic_array<int32_t>& ids, bool onScreen, int displayIndex,
        AfterDrawingCallback callback, void* data);
    void RenderCameraListWithPipeline(const dynamic_array<int32_t>& order, bool onScreen, int displayIndex,
        AfterDrawingCallback callback, void* data);
    // Off-screen cameras render without the stereo eye loop (`stereo` false).
    void RenderOneCamera(Camera& camera, bool stereo, AfterDrawingCallback callback, void* data);
    void RenderCameraStacks(const dynamic_array<Camera*>& cameras, bool stereo, AfterDrawingCallback callback,
        void* data);
    void UnlistCamera(int32_t instanceID);

    BehaviourListLink m_OnRenderObjects;
    int32_t m_CurrentCamera;
    int32_t m_CurrentStereoEye = 0;
    CameraStackState* m_CurrentStackState = nullptr;
    CameraRenderOrder m_Cameras;
    CameraRenderOrder m_OffScreenCameras;
    dynamic_array<int32_t> m_CamerasToAdd;
    dynamic_array<int32_t> m_CamerasToRemove;
    dynamic_array<ProjectorEntry> m_Projectors;
    bool m_InsideRenderOrCull;

    static int32_t s_MotionVectorCameras;
};

RenderManager& GetRenderManager();

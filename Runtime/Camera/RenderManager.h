// The render manager's list of behaviours that render objects after the cameras: intrusive
// behaviour nodes appended at the tail, each called through the installed callback.
#pragma once

#include "Runtime/GameObjects/BehaviourManager.h"

class RenderManager
{
public:
    typedef void (*OnRenderObjectCallback)(Behaviour& behaviour);

    RenderManager();
    ~RenderManager();
    RenderManager(const RenderManager&) = delete;
    RenderManager& operator=(const RenderManager&) = delete;

    // Unlinks the node first.
    void AddOnRenderObject(BehaviourListNode& node);
    // Calls the callback for every node in list order; nodes may leave or join meanwhile.
    void InvokeOnRenderObjectCallbacks();
    size_t GetOnRenderObjectCount() const;

    static void SetOnRenderObjectCallback(OnRenderObjectCallback callback);

private:
    BehaviourListLink m_OnRenderObjects;
};

RenderManager& GetRenderManager();

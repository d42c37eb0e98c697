// A debugging aid for NetworkTransform: on a peer that receives the object's state it keeps a marker
// (a copy of a prefab) at the received target every fixed step, and after rendering draws a line from
// the object to the target and, for rigid bodies, the object's and the target's right directions.
#pragma once

#include "Managed/LudexEngine.CoreModule/Material.h"
#include "Managed/LudexEngine.Networking/NetworkTransform.h"

namespace LudexEngine::Networking
{
    struct NetworkTransformVisualizer : NetworkBehaviour
    {
        // A built-in shader every player carries: the vertex colour over a white texture.
        static constexpr const char* kLineShaderName = "Sprites/Default";
        static constexpr int32_t kLineMaterialHideFlags = 61;

        ostrel::Ref<GameObject> m_MarkerPrefab;
        ostrel::Ref<NetworkTransform> m_WatchedTransformSync;
        ostrel::Ref<GameObject> m_MarkerInstance;

        static inline ostrel::Ref<Material> s_SharedLineMaterial;

        void _ctor() {}

        GameObject* get_MarkerPrefab() { return m_MarkerPrefab; }
        void set_MarkerPrefab(GameObject* value) { m_MarkerPrefab = value; }
        NetworkTransform* get_WatchedTransformSync() { return m_WatchedTransformSync; }
        GameObject* get_MarkerInstance() { return m_MarkerInstance; }
        static Material* get_SharedLineMaterial() { return s_SharedLineMaterial; }

        // The marker is made before a client starts the object, dropped once the peer knows it is the
        // server or the owner of a self-moving object, and destroyed with the object or the component.
        void OnBeforeClientStartImpl() { CreateMarker(); }
        void OnClientStartImpl() { DropOwnMarker(); }
        void OnObjectDestroyedImpl() { DestroyMarker(); }
        void OnDestroy() { DestroyMarker(); }

        void CreateMarker();
        void DropOwnMarker();
        void DestroyMarker();
        void FixedUpdate();
        void OnRenderObject();
        static void EnsureLineMaterial();

    private:
        bool WatchedIsOwnerDriven();
        // Identity, or the target's turn about z for a 2-D body (the engine has no 3-D body).
        Quaternion TargetRotation();
    };
}

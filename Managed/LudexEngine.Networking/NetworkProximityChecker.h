// Limits an object's observers to the connections whose player is near it: distance tests for the
// observer check, physics overlap queries for rebuilds at a fixed interval, and on a host the
// object's renderers hidden or shown locally.
#pragma once

#include "Managed/LudexEngine.Networking/NetworkBehaviour.h"

namespace LudexEngine::Networking
{
    struct ProximityMethodKind : System::Object
    {
        static constexpr int32_t Physics3D = 0;
        static constexpr int32_t Physics2D = 1;
    };

    struct NetworkProximityChecker : NetworkBehaviour
    {
        int32_t m_VisibleRange;
        float m_RefreshInterval;
        int32_t m_ProximityMethod;
        bool m_AlwaysHidden;
        float m_LastRefreshTime;

        void _ctor();

        int32_t get_VisibleRange() { return m_VisibleRange; }
        void set_VisibleRange(int32_t value) { m_VisibleRange = value; }
        float get_RefreshInterval() { return m_RefreshInterval; }
        void set_RefreshInterval(float value) { m_RefreshInterval = value; }
        int32_t get_ProximityMethod() { return m_ProximityMethod; }
        void set_ProximityMethod(int32_t value) { m_ProximityMethod = value; }
        bool get_AlwaysHidden() { return m_AlwaysHidden; }
        void set_AlwaysHidden(bool value) { m_AlwaysHidden = value; }
        float get_LastRefreshTime() { return m_LastRefreshTime; }

        // Rebuilds the observers once the interval has passed, while a server runs.
        void Update();
        bool CheckObserverImpl(NetworkConnection* connection);
        bool RebuildObserverSetImpl(ConnectionList* observers, bool initialize);
        void OnLocalVisibilityImpl(bool visible);

        // Every renderer of the object and of its children, depth first.
        static void SetRenderersVisible(GameObject* gameObject, bool visible);
    };
}

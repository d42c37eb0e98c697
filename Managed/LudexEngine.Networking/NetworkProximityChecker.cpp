/*
 * Restricts which connections observe a networked object to those whose players are near it. While
 * the server is active, Update asks the object's identity for an observer rebuild at a fixed
 * interval. RebuildObserverSetImpl fills the list it is handed from a physics overlap query around
 * the object, whereas CheckObserverImpl answers for a single connection by measuring the distance
 * to its player. Both obey the same range and the same always-hidden switch. Local visibility is
 * separate and only toggles renderers down the object's hierarchy.
 */
#include "Managed/LudexEngine.Networking/NetworkProximityChecker.h"

#include "Managed/LudexEngine.CoreModule/Renderer.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"
#include "Managed/LudexEngine.Networking/NetworkTransport.h"
#include "Managed/LudexEngine.Networking/PlayerController.h"
#include "Managed/LudexEngine.Physics2DModule/Physics2DModule.h"
#include "Managed/LudexEngine.PhysicsModule/PhysicsModule.h"

namespace LudexEngine::Networking
{
    namespace
    {
        // Adds the connection once: the observers form a set.
        void AddObserverOnce(ConnectionList* observers, NetworkConnection* connection)
        {
            if (connection == nullptr)
                return;
            for (int32_t i = 0; i < observers->get_Count(); ++i)
                if (observers->get_Item(i) == connection)
                    return;
            observers->Add(connection);
        }

        // A template because the 3D and 2D queries return arrays of different collider types. A
        // player with three colliders in range turns up three times here but is added once.
        template<typename ColliderArray>
        void AddCollidersOwners(ConnectionList* observers, ColliderArray* colliders)
        {
            for (int64_t i = 0; colliders != nullptr && i < colliders->Length(); ++i)
            {
                Component* collider = (*colliders)[i];
                // A destroyed collider can still be a non-null reference, so the engine's own
                // liveness test is used instead of a pointer comparison.
                if (!Object::op_Implicit(collider))
                    continue;
                // Only the collider's own game object is searched: a collider on a child object
                // counts only if that child carries an identity itself.
                NetworkIdentity* identity = collider->get_gameObject()->GetComponent<NetworkIdentity>();
                if (Object::op_Implicit(identity))
                    AddObserverOnce(observers, identity->get_ConnectionToClient());
            }
        }
    }

    void NetworkProximityChecker::_ctor()
    {
        m_VisibleRange = 10;
        m_RefreshInterval = 1.0f;
        m_ProximityMethod = ProximityMethodKind::Physics3D;
    }

    void NetworkProximityChecker::Update()
    {
        if (!NetworkServer::get_IsActive())
            return;
        const float now = NetworkEnvironment::GameTime();
        // With an interval of 1 and a last refresh at 5.0, time 6.0 still returns and 6.1
        // refreshes. The next wait then runs from 6.1, so late frames are not caught up.
        if (now - m_LastRefreshTime <= m_RefreshInterval)
            return;
        if (NetworkIdentity* identity = get_Identity())
            identity->RebuildObservers(false);
        m_LastRefreshTime = now;
    }

    bool NetworkProximityChecker::CheckObserverImpl(NetworkConnection* connection)
    {
        if (m_AlwaysHidden || connection == nullptr)
            return false;
        PlayerControllerList* players = connection->get_PlayerControllers();
        for (int32_t i = 0; players != nullptr && i < players->get_Count(); ++i)
        {
            PlayerController* player = players->get_Item(i);
            if (player == nullptr || !Object::op_Implicit(player->GameObject))
                continue;
            const Vector3 offset = player->GameObject->get_transform()->get_position() -
                get_transform()->get_position();
            // The first live player decides, and later ones are not measured. The bound is
            // exclusive: at range 10, a distance of 9.9 passes and exactly 10 does not.
            return offset.get_magnitude() < float(m_VisibleRange);
        }
        return false;
    }

    // Returns true when the list has been filled here, and false, with the list untouched, for an
    // unrecognised proximity method.
    bool NetworkProximityChecker::RebuildObserverSetImpl(ConnectionList* observers, bool)
    {
        if (m_AlwaysHidden)
        {
            // Even a hidden object keeps its owning connection, if it has one, as an observer.
            NetworkIdentity* identity = get_Identity();
            if (Object::op_Implicit(identity))
                AddObserverOnce(observers, identity->get_ConnectionToClient());
            return true;
        }
        const Vector3 position = get_transform()->get_position();
        const float radius = float(m_VisibleRange);
        // The query tests collider volumes, not transform positions: at range 10, a sphere
        // collider of radius 1 centred 10.5 away is still found.
        if (m_ProximityMethod == ProximityMethodKind::Physics3D)
            AddCollidersOwners(observers, PhysicsModule::Physics::OverlapSphere(position, radius));
        else if (m_ProximityMethod == ProximityMethodKind::Physics2D)
            AddCollidersOwners(observers,
                Physics2DModule::Physics2D::OverlapCircleAll(Vector2{position.x, position.y}, radius));
        else
            return false;
        return true;
    }

    void NetworkProximityChecker::OnLocalVisibilityImpl(bool visible)
    {
        // Only rendering changes; the game object stays active, so its scripts keep running.
        SetRenderersVisible(get_gameObject(), visible);
    }

    // Recurses through children at every depth. Earlier enabled states are not remembered, so
    // showing the object also enables renderers that were individually switched off.
    void NetworkProximityChecker::SetRenderersVisible(GameObject* gameObject, bool visible)
    {
        ostrel::Array<ostrel::Ref<Renderer>>* renderers = gameObject->GetComponents<Renderer>();
        for (int64_t i = 0; renderers != nullptr && i < renderers->Length(); ++i)
            if (Object::op_Implicit((*renderers)[i]))
                (*renderers)[i]->set_enabled(visible);
        Transform* transform = gameObject->get_transform();
        const int32_t children = transform->get_childCount();
        for (int32_t i = 0; i < children; ++i)
            SetRenderersVisible(transform->GetChild(i)->get_gameObject(), visible);
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::Networking::NetworkProximityChecker, LudexEngine::Networking::NetworkBehaviour)
{
    // The attribute lets the private settings be serialized; the last refresh time goes without
    // it, being running state.
    OSTREL_FIELD(m_VisibleRange, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_RefreshInterval, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ProximityMethod, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_AlwaysHidden, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_LastRefreshTime, Private)
    OSTREL_CTOR()
    OSTREL_OVERRIDES(CheckObserver, RebuildObserverSet, OnLocalVisibility)
    OSTREL_METHODS(get_VisibleRange, set_VisibleRange, get_RefreshInterval, set_RefreshInterval, get_ProximityMethod,
        set_ProximityMethod, get_AlwaysHidden, set_AlwaysHidden, get_LastRefreshTime, Update, SetRenderersVisible)
}

OSTREL_CLASS(LudexEngine::Networking::ProximityMethodKind, System::Object, Sealed)
{
}
// clang-format on

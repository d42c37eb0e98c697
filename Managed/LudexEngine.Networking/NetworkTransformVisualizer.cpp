/*
 * Places a marker at the target a NetworkTransform last received and draws lines from the object
 * towards it. CreateMarker runs first and sets up the watched component, the marker and the line
 * material; DropOwnMarker may then take the marker away again. FixedUpdate and OnRenderObject work
 * only while a marker exists, so losing it switches both off. The line material is static and
 * shared between visualizers, while each marker belongs to one of them.
 */
#include "Managed/LudexEngine.Networking/NetworkTransformVisualizer.h"

#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/Graphics.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/Quaternion.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Managed/LudexEngine.Networking/NetworkClient.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"

namespace LudexEngine::Networking
{
    namespace
    {
        constexpr int32_t kLineSegments = 1;

        // The colour is set before the vertices because it applies to those that follow. The
        // caller must have activated a material pass first, as OnRenderObject does with SetPass.
        void DrawLine(Vector3 from, Vector3 to, Color color)
        {
            GL::Begin(kLineSegments);
            GL::Color(color);
            GL::Vertex3(from.x, from.y, from.z);
            GL::Vertex3(to.x, to.y, to.z);
            GL::End();
        }
    }

    // Without a prefab nothing is set up: the watched component stays unset too, and the later
    // steps return early.
    void NetworkTransformVisualizer::CreateMarker()
    {
        if (!Object::op_Implicit(m_MarkerPrefab))
            return;
        m_WatchedTransformSync = GetComponent<NetworkTransform>();
        EnsureLineMaterial();
        // The marker starts unturned at the object's own position; the first FixedUpdate that
        // passes its checks moves it to the target.
        m_MarkerInstance = Object::Instantiate<GameObject>(m_MarkerPrefab, get_transform()->get_position(),
            Quaternion{0, 0, 0, 1});
    }

    bool NetworkTransformVisualizer::WatchedIsOwnerDriven()
    {
        return Object::op_Implicit(m_WatchedTransformSync) && m_WatchedTransformSync->get_LocalPlayerAuthority();
    }

    // Authority is not asked here, unlike in FixedUpdate: an owner-driven object or a server peer
    // is enough to remove the marker.
    void NetworkTransformVisualizer::DropOwnMarker()
    {
        if (Object::op_Implicit(m_MarkerInstance) && (WatchedIsOwnerDriven() || get_IsServer()))
            Object::Destroy(m_MarkerInstance);
    }

    // Called both when the networked object is destroyed and when the component is, so it must
    // cope with a marker that is already gone. The shared material is left alone because other
    // visualizers may draw with it.
    void NetworkTransformVisualizer::DestroyMarker()
    {
        if (Object::op_Implicit(m_MarkerInstance))
            Object::Destroy(m_MarkerInstance);
    }

    // The bodies looked at are those of the watched object, not the marker's. With neither body
    // the result is identity, which OnRenderObject takes as "no directions to draw".
    Quaternion NetworkTransformVisualizer::TargetRotation()
    {
        Quaternion rotation{0, 0, 0, 1};
        if (!Object::op_Implicit(m_WatchedTransformSync))
            return rotation;
        if (Object::op_Implicit(m_WatchedTransformSync->get_Body3D()))
            rotation = m_WatchedTransformSync->get_TargetRotation3D();
        // With both bodies the 2-D angle decides.
        if (Object::op_Implicit(m_WatchedTransformSync->get_Body2D()))
            rotation = Quaternion::Euler(0, 0, m_WatchedTransformSync->get_TargetRotation2D());
        return rotation;
    }

    void NetworkTransformVisualizer::FixedUpdate()
    {
        // A marker is moved only while networking runs, the object is live on this peer, and the
        // peer is not itself the owner driving it.
        if (!Object::op_Implicit(m_MarkerInstance) ||
            (!NetworkServer::get_IsActive() && !NetworkClient::get_Active()) || (!get_IsServer() && !get_IsClient()) ||
            (get_HasAuthority() && WatchedIsOwnerDriven()))
            return;
        // Without the transform component there is nothing to follow.
        if (!Object::op_Implicit(m_WatchedTransformSync))
            return;
        Transform* marker = m_MarkerInstance->get_transform();
        marker->set_position(m_WatchedTransformSync->get_TargetPosition());
        if (Object::op_Implicit(m_WatchedTransformSync->get_Body3D()))
        {
            auto* body = m_MarkerInstance->GetComponent<PhysicsModule::Rigidbody>();
            if (Object::op_Implicit(body))
                body->set_velocity(m_WatchedTransformSync->get_TargetVelocity());
        }
        if (Object::op_Implicit(m_WatchedTransformSync->get_Body2D()))
        {
            auto* body = m_MarkerInstance->GetComponent<Physics2DModule::Rigidbody2D>();
            // The 2-D body takes only x and y: a target velocity of (3, 4, 5) becomes (3, 4).
            const Vector3 velocity = m_WatchedTransformSync->get_TargetVelocity();
            if (Object::op_Implicit(body))
                body->set_velocity(Vector2{velocity.x, velocity.y});
        }
        marker->set_rotation(TargetRotation());
    }

    void NetworkTransformVisualizer::OnRenderObject()
    {
        // An update time of 0 means there is no target to show yet. The material may also be
        // unset, when its shader was not found.
        if (!Object::op_Implicit(m_MarkerInstance) || !Object::op_Implicit(m_WatchedTransformSync) ||
            (WatchedIsOwnerDriven() && get_HasAuthority()) || m_WatchedTransformSync->get_LastClientUpdateTime() == 0 ||
            !Object::op_Implicit(s_SharedLineMaterial))
            return;
        const Vector3 position = get_transform()->get_position();
        // The pass must be active before the first DrawLine, since immediate-mode vertices are
        // drawn with the current one.
        s_SharedLineMaterial->SetPass(0);
        DrawLine(position, m_WatchedTransformSync->get_TargetPosition(), Color{1, 1, 1, 1});
        const Quaternion rotation = TargetRotation();
        // An identity target ends the drawing after the white line. Otherwise yellow shows the
        // object's right direction and green the target's, each one unit long.
        if (Quaternion::op_Equality(rotation, Quaternion{0, 0, 0, 1}))
            return;
        DrawLine(position, position + get_transform()->get_right(), Color::get_yellow());
        DrawLine(position, position + Quaternion::op_Multiply(rotation, Vector3{1, 0, 0}), Color{0, 1, 0, 1});
    }

    // Builds the material once for all visualizers. If the shader is missing the static stays
    // unset, so markers still move but no lines appear, and the next CreateMarker tries and warns
    // again.
    void NetworkTransformVisualizer::EnsureLineMaterial()
    {
        if (Object::op_Implicit(s_SharedLineMaterial))
            return;
        Shader* shader = Shader::Find(ostrel::NewString(kLineShaderName));
        if (!Object::op_Implicit(shader))
        {
            Debug::LogWarning(ostrel::NewString("NetworkTransformVisualizer: no line shader, no lines are drawn"));
            return;
        }
        Material* material = ostrel::New<Material>(shader);
        material->set_hideFlags(HideFlags(kLineMaterialHideFlags));
        material->SetInt(ostrel::NewString("_DepthWrite"), 0);
        // Stored last, so the shared field never holds a material that is only partly set up.
        s_SharedLineMaterial = material;
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::Networking::NetworkTransformVisualizer, LudexEngine::Networking::NetworkBehaviour)
{
    // Only the prefab is serialized; the other fields are filled at run time.
    OSTREL_FIELD(m_MarkerPrefab, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_WatchedTransformSync, Private)
    OSTREL_FIELD(m_MarkerInstance, Private)
    OSTREL_FIELD(s_SharedLineMaterial, Private)
    OSTREL_CTOR()
    OSTREL_OVERRIDES(OnBeforeClientStart, OnClientStart, OnObjectDestroyed)
    OSTREL_METHODS(get_MarkerPrefab, set_MarkerPrefab, get_SharedLineMaterial, CreateMarker, DropOwnMarker,
        DestroyMarker, FixedUpdate, OnRenderObject, OnDestroy, EnsureLineMaterial)
}
// clang-format on

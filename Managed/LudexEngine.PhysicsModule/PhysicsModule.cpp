// The 3D physics scripting API and its declarations.
#include "Managed/LudexEngine.PhysicsModule/PhysicsModule.h"

#include <cstddef>
#include <cstring>

#include "Runtime/Camera/IRaycast.h"

using namespace ostrel;

namespace LudexEngine::PhysicsModule
{
    using LudexEngine::Object;

    static_assert(sizeof(RaycastHit) == sizeof(::RaycastHit), "the hit's layout is the native one");
    static_assert(offsetof(RaycastHit, m_Distance) == offsetof(::RaycastHit, distance));
    static_assert(offsetof(RaycastHit, m_Collider) == offsetof(::RaycastHit, collider));

    namespace
    {
        using ColliderArray = Array<Ref<Collider>>;
        const int32_t kDefaultRaycastLayers = ~4;
        const float kInfinity = 3.4028235e38f;

        OSTREL_ICALL(s_BodyGetVelocity, "LudexEngine.Rigidbody::get_velocity_Injected(LudexEngine.Vector3&)",
            void(Rigidbody*, Vector3*))
        OSTREL_ICALL(s_BodySetVelocity, "LudexEngine.Rigidbody::set_velocity_Injected(LudexEngine.Vector3&)",
            void(Rigidbody*, Vector3*))
        OSTREL_ICALL(s_BodyGetAngularVelocity,
            "LudexEngine.Rigidbody::get_angularVelocity_Injected(LudexEngine.Vector3&)", void(Rigidbody*, Vector3*))
        OSTREL_ICALL(s_BodySetAngularVelocity,
            "LudexEngine.Rigidbody::set_angularVelocity_Injected(LudexEngine.Vector3&)", void(Rigidbody*, Vector3*))
        OSTREL_ICALL(s_BodySetUseGravity, "LudexEngine.Rigidbody::set_useGravity(System.Boolean)",
            void(Rigidbody*, uint8_t))
        OSTREL_ICALL(s_BodySetIsKinematic, "LudexEngine.Rigidbody::set_isKinematic(System.Boolean)",
            void(Rigidbody*, uint8_t))
        OSTREL_ICALL(s_BodyGetPosition, "LudexEngine.Rigidbody::get_position_Injected(LudexEngine.Vector3&)",
            void(Rigidbody*, Vector3*))
        OSTREL_ICALL(s_BodySetPosition, "LudexEngine.Rigidbody::set_position_Injected(LudexEngine.Vector3&)",
            void(Rigidbody*, Vector3*))
        OSTREL_ICALL(s_BodyGetRotation, "LudexEngine.Rigidbody::get_rotation_Injected(LudexEngine.Quaternion&)",
            void(Rigidbody*, Quaternion*))
        OSTREL_ICALL(s_BodySetRotation, "LudexEngine.Rigidbody::set_rotation_Injected(LudexEngine.Quaternion&)",
            void(Rigidbody*, Quaternion*))
        OSTREL_ICALL(s_BodyMovePosition, "LudexEngine.Rigidbody::MovePosition_Injected(LudexEngine.Vector3&)",
            void(Rigidbody*, Vector3*))
        OSTREL_ICALL(s_BodyMoveRotation, "LudexEngine.Rigidbody::MoveRotation_Injected(LudexEngine.Quaternion&)",
            void(Rigidbody*, Quaternion*))
        OSTREL_ICALL(s_BodyAddForce,
            "LudexEngine.Rigidbody::AddForce_Injected(LudexEngine.Vector3&,LudexEngine.ForceMode)",
            void(Rigidbody*, Vector3*, int32_t))

        OSTREL_ICALL(s_ColliderGetEnabled, "LudexEngine.Collider::get_enabled()", bool(Collider*))
        OSTREL_ICALL(s_ColliderSetEnabled, "LudexEngine.Collider::set_enabled(System.Boolean)",
            void(Collider*, uint8_t))
        OSTREL_ICALL(s_ColliderSetIsTrigger, "LudexEngine.Collider::set_isTrigger(System.Boolean)",
            void(Collider*, uint8_t))

        OSTREL_ICALL(s_ControllerMove, "LudexEngine.CharacterController::Move_Injected(LudexEngine.Vector3&)",
            int32_t(CharacterController*, Vector3*))
        OSTREL_ICALL(s_ControllerGetVelocity,
            "LudexEngine.CharacterController::get_velocity_Injected(LudexEngine.Vector3&)",
            void(CharacterController*, Vector3*))
        OSTREL_ICALL(s_ControllerGetCollisionFlags, "LudexEngine.CharacterController::get_collisionFlags()",
            int32_t(CharacterController*))

        OSTREL_ICALL(s_BoxGetCenter, "LudexEngine.BoxCollider::get_center_Injected(LudexEngine.Vector3&)",
            void(BoxCollider*, Vector3*))
        OSTREL_ICALL(s_BoxSetCenter, "LudexEngine.BoxCollider::set_center_Injected(LudexEngine.Vector3&)",
            void(BoxCollider*, Vector3*))
        OSTREL_ICALL(s_BoxSetSize, "LudexEngine.BoxCollider::set_size_Injected(LudexEngine.Vector3&)",
            void(BoxCollider*, Vector3*))

        OSTREL_ICALL(s_RaycastTest,
            "LudexEngine.PhysicsScene::Internal_RaycastTest_Injected(LudexEngine.PhysicsScene&,LudexEngine.Ray&,"
            "System.Single,System.Int32,LudexEngine.QueryTriggerInteraction)",
            bool(PhysicsScene*, Ray*, float, int32_t, int32_t))
        OSTREL_ICALL(s_Raycast,
            "LudexEngine.PhysicsScene::Internal_Raycast_Injected(LudexEngine.PhysicsScene&,LudexEngine.Ray&,"
            "System.Single,LudexEngine.RaycastHit&,System.Int32,LudexEngine.QueryTriggerInteraction)",
            bool(PhysicsScene*, Ray*, float, RaycastHit*, int32_t, int32_t))
        OSTREL_ICALL(s_RaycastNonAlloc,
            "LudexEngine.PhysicsScene::Internal_RaycastNonAlloc_Injected(LudexEngine.PhysicsScene&,"
            "LudexEngine.Ray&,LudexEngine.RaycastHit[],System.Single,System.Int32,"
            "LudexEngine.QueryTriggerInteraction)",
            int32_t(PhysicsScene*, Ray*, Array<RaycastHit>*, float, int32_t, int32_t))
        OSTREL_ICALL(s_DefaultPhysicsScene,
            "LudexEngine.Physics::get_defaultPhysicsScene_Injected(LudexEngine.PhysicsScene&)", void(PhysicsScene*))
        OSTREL_ICALL(s_RaycastAll,
            "LudexEngine.Physics::Internal_RaycastAll_Injected(LudexEngine.PhysicsScene&,LudexEngine.Ray&,"
            "System.Single,System.Int32,LudexEngine.QueryTriggerInteraction)",
            Array<RaycastHit>*(PhysicsScene*, Ray*, float, int32_t, int32_t))
        OSTREL_ICALL(s_OverlapSphere,
            "LudexEngine.Physics::OverlapSphere_Internal_Injected(LudexEngine.PhysicsScene&,LudexEngine.Vector3&,"
            "System.Single,System.Int32,LudexEngine.QueryTriggerInteraction)",
            ColliderArray*(PhysicsScene*, Vector3*, float, int32_t, int32_t))

        Ray MakeRay(Vector3 origin, Vector3 direction)
        {
            Ray ray;
            ray._ctor(origin, direction);
            return ray;
        }
    }

    Collider* RaycastHit::get_collider()
    {
        return As<Collider>(Object::FindObjectFromInstanceID(m_Collider));
    }

    Collider* ContactPoint::get_thisCollider()
    {
        return As<Collider>(Object::FindObjectFromInstanceID(m_ThisColliderInstanceID));
    }

    Collider* ContactPoint::get_otherCollider()
    {
        return As<Collider>(Object::FindObjectFromInstanceID(m_OtherColliderInstanceID));
    }

    ContactPoint Collision::GetContact(int32_t index)
    {
        Array<ContactPoint>* contacts = m_LegacyContacts.Get() != nullptr
            ? m_LegacyContacts.Get()
            : m_ReusedContacts.Get();
        if (index < 0 || index >= m_ContactCount || contacts == nullptr || index >= contacts->Length())
            ThrowNew("System", "ArgumentOutOfRangeException",
                "Cannot get contact at index. There are no contacts at this index.");
        return contacts->Data()[index];
    }

    Array<ContactPoint>* Collision::get_contacts()
    {
        if (m_LegacyContacts.Get() != nullptr)
            return m_LegacyContacts;
        const int32_t count = m_ContactCount;
        Array<ContactPoint>* contacts = Array<ContactPoint>::New(count);
        if (count > 0)
        {
            Array<ContactPoint>* buffer = m_ReusedContacts;
            if (buffer == nullptr)
                ostrel_aot_throw_null_reference();
            if (buffer->Length() < count)
                ThrowNew("System", "ArgumentException",
                    "Destination array was not long enough. Check destIndex and length, and the array's lower bounds.");
            std::memcpy(contacts->Data(), buffer->Data(), size_t(count) * sizeof(ContactPoint));
        }
        return contacts;
    }

    bool PhysicsScene::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
        QueryTriggerInteraction queryTriggerInteraction)
    {
        Ray ray = MakeRay(origin, direction);
        return s_RaycastTest(this, &ray, maxDistance, layerMask, int32_t(queryTriggerInteraction));
    }

    bool PhysicsScene::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance,
        int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction)
    {
        Ray ray = MakeRay(origin, direction);
        return s_Raycast(this, &ray, maxDistance, &hitInfo, layerMask, int32_t(queryTriggerInteraction));
    }

    int32_t PhysicsScene::Raycast(Vector3 origin, Vector3 direction, Array<RaycastHit>* raycastHits, float maxDistance,
        int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction)
    {
        Ray ray = MakeRay(origin, direction);
        return s_RaycastNonAlloc(this, &ray, raycastHits, maxDistance, layerMask, int32_t(queryTriggerInteraction));
    }

    PhysicsScene Physics::get_defaultPhysicsScene()
    {
        PhysicsScene scene{};
        s_DefaultPhysicsScene(&scene);
        return scene;
    }

    Array<RaycastHit>* Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance)
    {
        PhysicsScene scene = get_defaultPhysicsScene();
        Ray ray = MakeRay(origin, direction);
        return s_RaycastAll(&scene, &ray, maxDistance, kDefaultRaycastLayers, 0);
    }

    bool Physics::Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance, int32_t layerMask)
    {
        return get_defaultPhysicsScene().Raycast(ray.origin, ray.direction, hitInfo, maxDistance, layerMask,
            QueryTriggerInteraction::UseGlobal);
    }

    Array<RaycastHit>* Physics::RaycastAll(Ray ray, float maxDistance, int32_t layerMask)
    {
        PhysicsScene scene = get_defaultPhysicsScene();
        return s_RaycastAll(&scene, &ray, maxDistance, layerMask, 0);
    }

    int32_t Physics::RaycastNonAlloc(Ray ray, Array<RaycastHit>* results, float maxDistance, int32_t layerMask)
    {
        return get_defaultPhysicsScene().Raycast(ray.origin, ray.direction, results, maxDistance, layerMask,
            QueryTriggerInteraction::UseGlobal);
    }

    ColliderArray* Physics::OverlapSphere(Vector3 position, float radius)
    {
        PhysicsScene scene = get_defaultPhysicsScene();
        return s_OverlapSphere(&scene, &position, radius, -1, 0);
    }

    Vector3 Rigidbody::get_velocity()
    {
        Vector3 v{};
        s_BodyGetVelocity(this, &v);
        return v;
    }
    void Rigidbody::set_velocity(Vector3 value)
    {
        s_BodySetVelocity(this, &value);
    }
    Vector3 Rigidbody::get_angularVelocity()
    {
        Vector3 v{};
        s_BodyGetAngularVelocity(this, &v);
        return v;
    }
    void Rigidbody::set_angularVelocity(Vector3 value)
    {
        s_BodySetAngularVelocity(this, &value);
    }
    void Rigidbody::set_useGravity(bool value)
    {
        s_BodySetUseGravity(this, value ? 1 : 0);
    }
    void Rigidbody::set_isKinematic(bool value)
    {
        s_BodySetIsKinematic(this, value ? 1 : 0);
    }
    Vector3 Rigidbody::get_position()
    {
        Vector3 v{};
        s_BodyGetPosition(this, &v);
        return v;
    }
    void Rigidbody::set_position(Vector3 value)
    {
        s_BodySetPosition(this, &value);
    }
    Quaternion Rigidbody::get_rotation()
    {
        Quaternion q{};
        s_BodyGetRotation(this, &q);
        return q;
    }
    void Rigidbody::set_rotation(Quaternion value)
    {
        s_BodySetRotation(this, &value);
    }
    void Rigidbody::MovePosition(Vector3 position)
    {
        s_BodyMovePosition(this, &position);
    }
    void Rigidbody::MoveRotation(Quaternion rotation)
    {
        s_BodyMoveRotation(this, &rotation);
    }
    void Rigidbody::AddForce(Vector3 force, ForceMode mode)
    {
        s_BodyAddForce(this, &force, int32_t(mode));
    }

    bool Collider::get_enabled()
    {
        return s_ColliderGetEnabled(this);
    }
    void Collider::set_enabled(bool value)
    {
        s_ColliderSetEnabled(this, value ? 1 : 0);
    }
    void Collider::set_isTrigger(bool value)
    {
        s_ColliderSetIsTrigger(this, value ? 1 : 0);
    }

    Vector3 BoxCollider::get_center()
    {
        Vector3 v{};
        s_BoxGetCenter(this, &v);
        return v;
    }
    void BoxCollider::set_center(Vector3 value)
    {
        s_BoxSetCenter(this, &value);
    }
    void BoxCollider::set_size(Vector3 value)
    {
        s_BoxSetSize(this, &value);
    }

    CollisionFlags CharacterController::Move(Vector3 motion)
    {
        return CollisionFlags(s_ControllerMove(this, &motion));
    }
    Vector3 CharacterController::get_velocity()
    {
        Vector3 v{};
        s_ControllerGetVelocity(this, &v);
        return v;
    }
    CollisionFlags CharacterController::get_collisionFlags()
    {
        return CollisionFlags(s_ControllerGetCollisionFlags(this));
    }
}

OSTREL_NAMESPACE(LudexEngine::PhysicsModule, "LudexEngine.PhysicsModule.dll", "LudexEngine")

OSTREL_ENUM(LudexEngine::PhysicsModule::ForceMode)
{
    OSTREL_ENUM_VALUES(Force, Impulse, VelocityChange, Acceleration)
}

OSTREL_ENUM(LudexEngine::PhysicsModule::QueryTriggerInteraction)
{
    OSTREL_ENUM_VALUES(UseGlobal, Ignore, Collide)
}

OSTREL_ENUM(LudexEngine::PhysicsModule::CollisionFlags)
{
    OSTREL_ENUM_VALUES(None, Sides, Above, Below)
}

OSTREL_STRUCT(LudexEngine::PhysicsModule::RaycastHit)
{
    OSTREL_FIELD(m_Point, Private)
    OSTREL_FIELD(m_Normal, Private)
    OSTREL_FIELD(m_FaceID, Private)
    OSTREL_FIELD(m_Distance, Private)
    OSTREL_FIELD(m_UV, Private)
    OSTREL_FIELD(m_Collider, Private)
    OSTREL_METHODS(get_point, get_normal, get_distance, get_collider)
}

OSTREL_STRUCT(LudexEngine::PhysicsModule::PhysicsScene)
{
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_OVERLOAD(Raycast,
        bool(LudexEngine::Vector3, LudexEngine::Vector3, float, int32_t,
            LudexEngine::PhysicsModule::QueryTriggerInteraction))
    OSTREL_OVERLOAD(Raycast,
        bool(LudexEngine::Vector3, LudexEngine::Vector3, LudexEngine::PhysicsModule::RaycastHit&, float, int32_t,
            LudexEngine::PhysicsModule::QueryTriggerInteraction))
    OSTREL_OVERLOAD(Raycast,
        int32_t(LudexEngine::Vector3, LudexEngine::Vector3, ostrel::Array<LudexEngine::PhysicsModule::RaycastHit>*,
            float, int32_t, LudexEngine::PhysicsModule::QueryTriggerInteraction))
}

OSTREL_CLASS(LudexEngine::PhysicsModule::Physics, System::Object, Sealed)
{
    OSTREL_METHODS(get_defaultPhysicsScene, RaycastNonAlloc, OverlapSphere)
    OSTREL_STATIC_OVERLOAD(Raycast, bool(LudexEngine::Ray, LudexEngine::PhysicsModule::RaycastHit&, float, int32_t))
    OSTREL_STATIC_OVERLOAD(RaycastAll,
        ostrel::Array<LudexEngine::PhysicsModule::RaycastHit>*(LudexEngine::Vector3, LudexEngine::Vector3, float))
    OSTREL_STATIC_OVERLOAD(RaycastAll,
        ostrel::Array<LudexEngine::PhysicsModule::RaycastHit>*(LudexEngine::Ray, float, int32_t))
}

OSTREL_CLASS(LudexEngine::PhysicsModule::Rigidbody, LudexEngine::Component, Sealed)
{
    OSTREL_METHODS(get_velocity, set_velocity, get_angularVelocity, set_angularVelocity, set_useGravity,
        set_isKinematic, get_position, set_position, get_rotation, set_rotation, MovePosition, MoveRotation)
    OSTREL_OVERLOAD(AddForce, void(LudexEngine::Vector3))
    OSTREL_OVERLOAD(AddForce, void(LudexEngine::Vector3, LudexEngine::PhysicsModule::ForceMode))
}

OSTREL_CLASS(LudexEngine::PhysicsModule::Collider, LudexEngine::Component)
{
    OSTREL_METHODS(get_enabled, set_enabled, set_isTrigger)
}

OSTREL_CLASS(LudexEngine::PhysicsModule::BoxCollider, LudexEngine::PhysicsModule::Collider, Sealed)
{
    OSTREL_METHODS(get_center, set_center, set_size)
}

OSTREL_CLASS(LudexEngine::PhysicsModule::CharacterController, LudexEngine::PhysicsModule::Collider, Sealed)
{
    OSTREL_METHODS(Move, get_velocity, get_collisionFlags, get_isGrounded)
}

OSTREL_STRUCT(LudexEngine::PhysicsModule::ContactPoint)
{
    OSTREL_FIELD(m_Point, Internal)
    OSTREL_FIELD(m_Normal, Internal)
    OSTREL_FIELD(m_ThisColliderInstanceID, Internal)
    OSTREL_FIELD(m_OtherColliderInstanceID, Internal)
    OSTREL_FIELD(m_Separation, Internal)
    OSTREL_METHODS(get_point, get_normal, get_separation, get_thisCollider, get_otherCollider)
}

OSTREL_CLASS(LudexEngine::PhysicsModule::Collision, System::Object)
{
    OSTREL_FIELD(m_Impulse, Internal)
    OSTREL_FIELD(m_RelativeVelocity, Internal)
    OSTREL_FIELD(m_Rigidbody, Internal)
    OSTREL_FIELD(m_Collider, Internal)
    OSTREL_FIELD(m_ContactCount, Internal)
    OSTREL_FIELD(m_ReusedContacts, Internal)
    OSTREL_FIELD(m_LegacyContacts, Internal)
    OSTREL_METHODS(get_impulse, get_relativeVelocity, get_rigidbody, get_collider, get_contactCount, GetContact,
        get_contacts)
}

OSTREL_CLASS(LudexEngine::PhysicsModule::ControllerColliderHit, System::Object, Sealed)
{
    OSTREL_FIELD(m_Controller, Internal)
    OSTREL_FIELD(m_Collider, Internal)
    OSTREL_FIELD(m_Point, Internal)
    OSTREL_FIELD(m_Normal, Internal)
    OSTREL_FIELD(m_MoveDirection, Internal)
    OSTREL_FIELD(m_MoveLength, Internal)
    OSTREL_FIELD(m_Push, Internal)
    OSTREL_METHODS(get_controller, get_collider, get_point, get_normal, get_moveDirection, get_moveLength)
}

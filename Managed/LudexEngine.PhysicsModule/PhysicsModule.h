// "LudexEngine.PhysicsModule.dll": the 3D physics scripting API. Bodies, colliders, the box
// collider and the character controller forward to the module's internal calls; the scene handle
// and the static queries run the scene queries. Value records cross to the natives by address in
// the layouts the natives use (RaycastHit is the 44-byte hit record).
#pragma once

#include <limits>

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Quaternion.h"
#include "Managed/LudexEngine.CoreModule/Rect.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LudexEngine::PhysicsModule
{
    // The declaration is needed early because RaycastHit::get_collider returns a Collider pointer
    // before the type is defined further down. A pointer is all that works up to that point; code
    // that uses Collider's members must follow the full definition.
    struct Collider;

    // The values are not contiguous: 3 and 4 are unassigned and Acceleration is 5. Keep the
    // explicit numbers, and do not use a mode as a table index or loop over the range.
    enum class ForceMode : int32_t
    {
        Force = 0,
        Impulse = 1,
        VelocityChange = 2,
        Acceleration = 5,
    };

    // UseGlobal is zero, so a zeroed value defers to the settings instead of forcing triggers in
    // or out. The shorter query forms of Physics pass it for the same effect.
    enum class QueryTriggerInteraction : int32_t
    {
        UseGlobal = 0,
        Ignore = 1,
        Collide = 2,
    };

    // These are bits, not alternatives, and one result can combine several: touching a wall while
    // standing gives Sides | Below, 1 + 4 = 5. Comparing with == therefore misses combined
    // results, so test a single bit with a mask. A scoped enum has no built-in & operator, which
    // is why get_isGrounded casts both sides to int32_t.
    enum class CollisionFlags : int32_t
    {
        None = 0,
        Sides = 1,
        Above = 2,
        Below = 4,
    };

    // Field order and types are fixed, because the record is shared with native code byte for
    // byte. The offsets are point 0, normal 12, face 24, distance 28, UV 32 and collider 40, and
    // the last four bytes bring it to 44. Adding, reordering or widening a field would shift every
    // later one, and would also change the stride of the arrays that RaycastAll and
    // RaycastNonAlloc work with.
    struct RaycastHit
    {
        Vector3 m_Point;
        Vector3 m_Normal;
        int32_t m_FaceID;
        float m_Distance;
        Vector2 m_UV;
        // A number rather than an object reference, so a stored hit does not keep its collider
        // alive. That is why get_collider has to resolve it and may come back with null even for a
        // hit that was valid when it was made.
        int32_t m_Collider;

        Vector3 get_point() { return m_Point; }
        Vector3 get_normal() { return m_Normal; }
        float get_distance() { return m_Distance; }
        // The hit collider while it lives, else null.
        Collider* get_collider();
    };

    // A small value that wraps a handle: copying it copies the number, not the scene, and two
    // copies name the same scene. Identity rests on m_Handle alone.
    struct PhysicsScene
    {
        int32_t m_Handle;

        bool Equals(PhysicsScene other) const { return m_Handle == other.m_Handle; }
        // Only a boxed scene equals a scene.
        bool EqualsImpl(System::Object* other) const;
        // Uses the same field as Equals, so equal scenes hash equally. If Equals ever compares
        // something else, this must change with it.
        int32_t GetHashCodeImpl() const { return m_Handle; }
        System::String* ToStringImpl() const;

        // The three overloads differ in what they report: whether something was hit, the same with
        // one hit record, or an int32_t together with an array the caller supplies. None has
        // default arguments here; the defaults live in the shorter forms of Physics.
        bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
            QueryTriggerInteraction queryTriggerInteraction);
        bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance, int32_t layerMask,
            QueryTriggerInteraction queryTriggerInteraction);
        int32_t Raycast(Vector3 origin, Vector3 direction, ostrel::Array<RaycastHit>* raycastHits, float maxDistance,
            int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction);
    };

    // The queries of the default scene, read anew for every query. The shorter forms fill in the
    // defaults: no distance limit, every layer but layer 2 (every layer for the sphere), triggers as
    // the settings say.
    struct Physics : System::Object
    {
        static constexpr float kNoLimit = std::numeric_limits<float>::infinity();
        // In two's complement -5 is ~4, so every bit is set except bit 2. Layer 2 gives -5 & (1 <<
        // 2) = 0 and is skipped, while layer 3 gives -5 & (1 << 3) = 8 and is tested.
        static constexpr int32_t kDefaultRaycastLayers = -5;
        using Hits = ostrel::Array<RaycastHit>;

        static PhysicsScene get_defaultPhysicsScene();
        // The complete form that the three shorter ones below call. They call it directly and not
        // one another, so a default changed inside one of them does not reach the others; change
        // the shared constants to move them together.
        static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
            QueryTriggerInteraction queryTriggerInteraction);
        static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask)
        {
            return Raycast(origin, direction, maxDistance, layerMask, QueryTriggerInteraction::UseGlobal);
        }
        // The third argument is a distance, never a mask. An integer mask passed here converts
        // silently to float: 256 would mean a ray 256 units long against the default layers. To
        // give a mask, the distance must be given too, with kNoLimit if there is no limit.
        static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance)
        {
            return Raycast(origin, direction, maxDistance, kDefaultRaycastLayers, QueryTriggerInteraction::UseGlobal);
        }
        static bool Raycast(Vector3 origin, Vector3 direction)
        {
            return Raycast(origin, direction, kNoLimit, kDefaultRaycastLayers, QueryTriggerInteraction::UseGlobal);
        }
        // The hit record comes before the distance, which keeps this family apart from the one
        // above: an lvalue RaycastHit in third place selects it, a number selects the other.
        static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance,
            int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction);
        static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance,
            int32_t layerMask)
        {
            return Raycast(origin, direction, hitInfo, maxDistance, layerMask, QueryTriggerInteraction::UseGlobal);
        }
        static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance)
        {
            return Raycast(origin, direction, hitInfo, maxDistance, kDefaultRaycastLayers,
                QueryTriggerInteraction::UseGlobal);
        }
        static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo)
        {
            return Raycast(origin, direction, hitInfo, kNoLimit, kDefaultRaycastLayers,
                QueryTriggerInteraction::UseGlobal);
        }
        // The Ray families repeat the origin and direction ones with a single argument in place of
        // two. Their shorter forms end in the full Ray form, so a change made to the origin and
        // direction shortcuts must be repeated here.
        static bool Raycast(Ray ray, float maxDistance, int32_t layerMask,
            QueryTriggerInteraction queryTriggerInteraction);
        static bool Raycast(Ray ray, float maxDistance, int32_t layerMask)
        {
            return Raycast(ray, maxDistance, layerMask, QueryTriggerInteraction::UseGlobal);
        }
        static bool Raycast(Ray ray, float maxDistance)
        {
            return Raycast(ray, maxDistance, kDefaultRaycastLayers, QueryTriggerInteraction::UseGlobal);
        }
        static bool Raycast(Ray ray)
        {
            return Raycast(ray, kNoLimit, kDefaultRaycastLayers, QueryTriggerInteraction::UseGlobal);
        }
        static bool Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance, int32_t layerMask,
            QueryTriggerInteraction queryTriggerInteraction);
        static bool Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance, int32_t layerMask)
        {
            return Raycast(ray, hitInfo, maxDistance, layerMask, QueryTriggerInteraction::UseGlobal);
        }
        static bool Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance)
        {
            return Raycast(ray, hitInfo, maxDistance, kDefaultRaycastLayers, QueryTriggerInteraction::UseGlobal);
        }
        static bool Raycast(Ray ray, RaycastHit& hitInfo)
        {
            return Raycast(ray, hitInfo, kNoLimit, kDefaultRaycastLayers, QueryTriggerInteraction::UseGlobal);
        }
        // Returns an array instead of filling one from the caller, so there is no capacity to
        // choose. RaycastNonAlloc is the counterpart that works on a caller's array.
        static Hits* RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
            QueryTriggerInteraction queryTriggerInteraction);
        static Hits* RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask)
        {
            return RaycastAll(origin, direction, maxDistance, layerMask, QueryTriggerInteraction::UseGlobal);
        }
        static Hits* RaycastAll(Vector3 origin, Vector3 direction, float maxDistance)
        {
            return RaycastAll(origin, direction, maxDistance, kDefaultRaycastLayers,
                QueryTriggerInteraction::UseGlobal);
        }
        static Hits* RaycastAll(Vector3 origin, Vector3 direction)
        {
            return RaycastAll(origin, direction, kNoLimit, kDefaultRaycastLayers, QueryTriggerInteraction::UseGlobal);
        }
        static Hits* RaycastAll(Ray ray, float maxDistance, int32_t layerMask,
            QueryTriggerInteraction queryTriggerInteraction);
        static Hits* RaycastAll(Ray ray, float maxDistance, int32_t layerMask)
        {
            return RaycastAll(ray, maxDistance, layerMask, QueryTriggerInteraction::UseGlobal);
        }
        static Hits* RaycastAll(Ray ray, float maxDistance)
        {
            return RaycastAll(ray, maxDistance, kDefaultRaycastLayers, QueryTriggerInteraction::UseGlobal);
        }
        static Hits* RaycastAll(Ray ray)
        {
            return RaycastAll(ray, kNoLimit, kDefaultRaycastLayers, QueryTriggerInteraction::UseGlobal);
        }
        // The result is a count-like int32_t and not the array's length, so a caller that reuses a
        // larger array should not take its length for the number of hits.
        static int32_t RaycastNonAlloc(Ray ray, Hits* results, float maxDistance, int32_t layerMask,
            QueryTriggerInteraction queryTriggerInteraction);
        static int32_t RaycastNonAlloc(Ray ray, Hits* results, float maxDistance, int32_t layerMask)
        {
            return RaycastNonAlloc(ray, results, maxDistance, layerMask, QueryTriggerInteraction::UseGlobal);
        }
        static int32_t RaycastNonAlloc(Ray ray, Hits* results, float maxDistance)
        {
            return RaycastNonAlloc(ray, results, maxDistance, kDefaultRaycastLayers,
                QueryTriggerInteraction::UseGlobal);
        }
        static int32_t RaycastNonAlloc(Ray ray, Hits* results)
        {
            return RaycastNonAlloc(ray, results, kNoLimit, kDefaultRaycastLayers, QueryTriggerInteraction::UseGlobal);
        }
        // The results array sits between the direction and the distance, as hitInfo does in the
        // single-hit forms. Both RaycastNonAlloc families keep that order.
        static int32_t RaycastNonAlloc(Vector3 origin, Vector3 direction, Hits* results, float maxDistance,
            int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction);
        static int32_t RaycastNonAlloc(Vector3 origin, Vector3 direction, Hits* results, float maxDistance,
            int32_t layerMask)
        {
            return RaycastNonAlloc(origin, direction, results, maxDistance, layerMask,
                QueryTriggerInteraction::UseGlobal);
        }
        static int32_t RaycastNonAlloc(Vector3 origin, Vector3 direction, Hits* results, float maxDistance)
        {
            return RaycastNonAlloc(origin, direction, results, maxDistance, kDefaultRaycastLayers,
                QueryTriggerInteraction::UseGlobal);
        }
        static int32_t RaycastNonAlloc(Vector3 origin, Vector3 direction, Hits* results)
        {
            return RaycastNonAlloc(origin, direction, results, kNoLimit, kDefaultRaycastLayers,
                QueryTriggerInteraction::UseGlobal);
        }
        static ostrel::Array<ostrel::Ref<Collider>>* OverlapSphere(Vector3 position, float radius, int32_t layerMask,
            QueryTriggerInteraction queryTriggerInteraction);
        static ostrel::Array<ostrel::Ref<Collider>>* OverlapSphere(Vector3 position, float radius)
        {
            // The mask is -1, all bits set, and not kDefaultRaycastLayers. Layer 2 is therefore
            // included here: -1 & 4 is 4, while -5 & 4 is 0. Replacing it with the raycast default
            // would drop that layer from overlap results.
            return OverlapSphere(position, radius, -1, QueryTriggerInteraction::UseGlobal);
        }
    };

    // Declares no fields of its own, so nothing about the body is cached in this object; values
    // come and go through the accessors.
    struct Rigidbody : Component
    {
        Vector3 get_velocity();
        void set_velocity(Vector3 value);
        Vector3 get_angularVelocity();
        void set_angularVelocity(Vector3 value);
        void set_useGravity(bool value);
        void set_isKinematic(bool value);
        Vector3 get_position();
        void set_position(Vector3 value);
        Quaternion get_rotation();
        void set_rotation(Quaternion value);
        void MovePosition(Vector3 position);
        void MoveRotation(Quaternion rotation);
        // Without a mode the vector is applied as ForceMode::Force, value 0. Pass the mode
        // explicitly for an impulse or a velocity change.
        void AddForce(Vector3 force) { AddForce(force, ForceMode::Force); }
        void AddForce(Vector3 force, ForceMode mode);
    };

    // The common base of the box collider and the character controller. Queries and collision
    // records hand out Collider pointers, so either kind can stand behind one.
    struct Collider : Component
    {
        bool get_enabled();
        void set_enabled(bool value);
        void set_isTrigger(bool value);
    };

    struct BoxCollider : Collider
    {
        Vector3 get_center();
        void set_center(Vector3 value);
        void set_size(Vector3 value);
    };

    struct CharacterController : Collider
    {
        CollisionFlags Move(Vector3 motion);
        Vector3 get_velocity();
        CollisionFlags get_collisionFlags();
        // Asks for the flags again on each call and tests only the Below bit, so other contacts do
        // not disturb the answer: flags 5 (Sides and Below) give 5 & 4 = 4, grounded; flags 3
        // (Sides and Above) give 3 & 4 = 0, not grounded.
        bool get_isGrounded() { return (int32_t(get_collisionFlags()) & int32_t(CollisionFlags::Below)) != 0; }
    };

    // One contact of a collision, seen from the collider that received the message.
    struct ContactPoint
    {
        // As in RaycastHit, the order and width of the fields matter, since these records are
        // written as array elements. The two colliders are kept as instance IDs, so a contact
        // holds no references and its getters must look the objects up.
        Vector3 m_Point;
        Vector3 m_Normal;
        int32_t m_ThisColliderInstanceID;
        int32_t m_OtherColliderInstanceID;
        float m_Separation;

        Vector3 get_point() { return m_Point; }
        Vector3 get_normal() { return m_Normal; }
        float get_separation() { return m_Separation; }
        Collider* get_thisCollider();
        Collider* get_otherCollider();
    };

    // What the collision messages hand a script: the other side of the pair. The engine writes the
    // fields; the contacts are in the reused array (shared by every message while callbacks are
    // reused, its first m_ContactCount entries count) or in a fresh one of exactly that length.
    struct Collision : System::Object
    {
        // Field order and types here are a contract with the engine code that fills them in, so
        // changing them needs a matching change there.
        Vector3 m_Impulse;
        Vector3 m_RelativeVelocity;
        ostrel::Ref<Rigidbody> m_Rigidbody;
        ostrel::Ref<Collider> m_Collider;
        // This, and not the length of the reused array, bounds the contacts. With a reused array
        // of 8 entries and a count of 3, entries 3 to 7 do not belong to this collision.
        int32_t m_ContactCount;
        // Because the array is shared, a script that keeps a Collision beyond its callback may
        // find a later message's contacts in it. Take what is needed during the callback, or keep
        // the array that get_contacts returns.
        ostrel::Ref<ostrel::Array<ContactPoint>> m_ReusedContacts;
        ostrel::Ref<ostrel::Array<ContactPoint>> m_LegacyContacts;

        Vector3 get_impulse() { return m_Impulse; }
        Vector3 get_relativeVelocity() { return m_RelativeVelocity; }
        Rigidbody* get_rigidbody() { return m_Rigidbody.Get(); }
        Collider* get_collider() { return m_Collider.Get(); }
        int32_t get_contactCount() { return m_ContactCount; }
        // Valid indexes run from 0 to m_ContactCount - 1. Looping with get_contactCount and this
        // method avoids the array copy that get_contacts makes while contacts are reused.
        ContactPoint GetContact(int32_t index);
        // The contacts as an array of their own: the fresh array, or a copy of the reused one's.
        ostrel::Array<ContactPoint>* get_contacts();
    };

    // What "OnControllerColliderHit" hands a script: one shape the controller's move touched.
    struct ControllerColliderHit : System::Object
    {
        // Unlike the hit and contact records, this one holds object references, so its getters
        // return them directly without resolving an ID.
        ostrel::Ref<CharacterController> m_Controller;
        ostrel::Ref<Collider> m_Collider;
        Vector3 m_Point;
        Vector3 m_Normal;
        Vector3 m_MoveDirection;
        float m_MoveLength;
        int32_t m_Push;

        CharacterController* get_controller() { return m_Controller.Get(); }
        Collider* get_collider() { return m_Collider.Get(); }
        Vector3 get_point() { return m_Point; }
        Vector3 get_normal() { return m_Normal; }
        Vector3 get_moveDirection() { return m_MoveDirection; }
        float get_moveLength() { return m_MoveLength; }
    };
}

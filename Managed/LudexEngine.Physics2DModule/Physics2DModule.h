// "LudexEngine.Physics2DModule.dll": the 2D physics scripting API. The static queries with their
// defaults and the layer-and-depth filter they build, the scene handle, the value records the
// natives fill, the collision record's lazy contact array, and the components, most of whose
// members forward to the module's internal calls. Value records cross to the natives by address in
// the layouts the natives use (Modules/Physics2D/Public/Physics2DQueryTypes.h).
#pragma once

#include "Managed/LudexEngine.CoreModule/Rect.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"

namespace LudexEngine
{
    namespace Physics2DModule
    {
        // Declared ahead of their definitions because RaycastHit2D and Collision2D below return
        // pointers to them; a pointer needs only the name, while calling a member needs the full
        // type.
        struct Collider2D;
        struct Rigidbody2D;

        // The underlying type is fixed at 32 bits because these values pass through get_bodyType
        // and set_bodyType as plain integers. Keep the numbers as they are; reordering the names
        // without them would change what a stored or passed value means.
        enum class RigidbodyType2D : int32_t
        {
            Dynamic = 0,
            Kinematic = 1,
            Static = 2,
        };

        // The overloads of AddForce and AddForceAtPosition without a mode use Force. In physics
        // terms a force acts over time and an impulse changes momentum at once: on a mass of 2, a
        // force of 10 held for 0.02 seconds adds 0.1 to the speed, an impulse of 10 adds 5.
        enum class ForceMode2D : int32_t
        {
            Force = 0,
            Impulse = 1,
        };

        // Which colliders a query keeps.
        struct ContactFilter2D
        {
            // Copied from the settings when CreateLayerDepthFilter runs, so a filter kept across a
            // change of get_queriesHitTriggers goes on using the old answer. Build it again to
            // pick up the new one.
            bool m_UseTriggers;
            bool m_UseLayerMask;
            bool m_UseDepth;
            bool m_UseOutsideDepth;
            bool m_UseNormalAngle;
            bool m_UseOutsideNormalAngle;
            // One bit per layer. DefaultRaycastLayers, -5, has every bit set but bit 2, so -5 & (1
            // << 2) is 0 and layer 2 drops out, while -5 & (1 << 3) is 8 and layer 3 stays.
            LayerMask m_LayerMask;
            float m_MinDepth;
            float m_MaxDepth;
            float m_MinNormalAngle;
            float m_MaxNormalAngle;

            // A filter on the mask and the depth range; triggers as the settings say now.
            static ContactFilter2D CreateLayerDepthFilter(int32_t layerMask, float minDepth, float maxDepth);
            // Non-finite depths become the float range, angles are kept in 0..359.9999, and each
            // range is put in order.
            void CheckConsistency();
        };

        // One hit of a query; all zero means none.
        struct RaycastHit2D
        {
            // The record crosses by address, and arrays of it are filled element after element, so
            // the order and size of the fields are part of the contract with the natives. A field
            // added or moved on this side alone would shift the ones after it.
            Vector2 centroid;
            Vector2 point;
            Vector2 normal;
            float distance;
            float fraction;
            // An id, not a pointer, so a stored hit does not keep its collider alive. After the
            // collider is destroyed the id can still be nonzero while get_collider answers null;
            // test the hit itself rather than comparing this field with 0.
            int32_t collider;

            // The getters return copies: changing a component of the returned vector leaves the
            // hit as it was.
            Vector2 get_point() { return point; }
            Vector2 get_normal() { return normal; }
            // A miss is all zero and so reads as distance 0, nearer than other hits. Make the
            // truth test before comparing distances.
            float get_distance() { return distance; }
            // The hit collider while it lives, else null.
            Collider2D* get_collider();
            // The truth test: a live collider was hit.
            static bool op_Implicit(RaycastHit2D hit);
        };

        struct ContactPoint2D
        {
            Vector2 point;
            Vector2 normal;
            Vector2 relativeVelocity;
            float separation;
            float normalImpulse;
            float tangentImpulse;
            // These four are ids like the one in RaycastHit2D, not references, so holding a
            // contact point keeps none of the objects alive.
            int32_t collider;
            int32_t otherCollider;
            int32_t rigidbody;
            int32_t otherRigidbody;
            // A whole 32-bit integer, unlike the bool flags of ContactFilter2D. Take its width
            // from the native record, not from the yes-or-no meaning.
            int32_t enabled;

            Vector2 get_point() { return point; }
        };

        // Degrees, the lower limit first.
        struct JointAngleLimits2D
        {
            float m_LowerAngle;
            float m_UpperAngle;

            // Each setter writes its own field without looking at the other, so the caller keeps
            // the order: set_min(30) on limits of 0 and 20 leaves 30 and 20. The change stays in
            // this copy until the record is passed to HingeJoint2D::set_limits.
            void set_min(float value) { m_LowerAngle = value; }
            void set_max(float value) { m_UpperAngle = value; }
        };

        // Degrees per second, then the maximum torque.
        struct JointMotor2D
        {
            float m_MotorSpeed;
            // Holds a torque although the name says force; set_maxMotorTorque is what writes it.
            float m_MaximumMotorForce;

            // Changes this record only. The joint sees the new speed once the whole record goes
            // through WheelJoint2D::set_motor, so fill both fields first.
            void set_motorSpeed(float value) { m_MotorSpeed = value; }
            void set_maxMotorTorque(float value) { m_MaximumMotorForce = value; }
        };

        // A 2D physics world by handle; handle 0 is the default world.
        struct PhysicsScene2D
        {
            // The only state of the scene, so copying the struct copies a handle and not a world.
            // A zero-initialised scene already names the default world.
            int32_t m_Handle;

            RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask);
            // The colliders the 3D ray meets, nearest first, written into results; the count written.
            int32_t GetRayIntersection(Ray ray, float distance, ostrel::Array<RaycastHit2D>* results,
                int32_t layerMask);
            // Equal to a boxed scene of the same handle only.
            bool Equals(System::Object* other) const { return EqualsImpl(other); }
            // Since only a boxed scene can match, null and boxed values of other types are
            // unequal, even a boxed integer with the same number as the handle.
            bool EqualsImpl(System::Object* other) const;
            System::String* ToString() const { return ToStringImpl(); }
            System::String* ToStringImpl() const;

            // The _Internal forms take their records by value and pair with the _Injected forms
            // below, which take references. The by-value parameters give each call its own
            // addressable copies, so the caller may pass temporaries.
            static RaycastHit2D Linecast_Internal(PhysicsScene2D physicsScene, Vector2 start, Vector2 end,
                ContactFilter2D contactFilter);
            static RaycastHit2D Raycast_Internal(PhysicsScene2D physicsScene, Vector2 origin, Vector2 direction,
                float distance, ContactFilter2D contactFilter);
            // An array cannot grow, so its length limits how many hits can be stored. Read the
            // results by the count returned, not by the length: with 10 slots and a count of 3,
            // only entries 0 to 2 belong to this query.
            static int32_t RaycastArray_Internal(PhysicsScene2D physicsScene, Vector2 origin, Vector2 direction,
                float distance, ContactFilter2D contactFilter, ostrel::Array<RaycastHit2D>* results);
            static int32_t RaycastList_Internal(PhysicsScene2D physicsScene, Vector2 origin, Vector2 direction,
                float distance, ContactFilter2D contactFilter,
                System::Collections::Generic::List<RaycastHit2D>* results);
            // Takes a bare mask instead of a ContactFilter2D, so a depth range or a trigger choice
            // cannot be passed here. The ray arrives split into its origin and direction.
            static int32_t GetRayIntersectionArray_Internal(PhysicsScene2D physicsScene, Vector3 origin,
                Vector3 direction, float distance, int32_t layerMask, ostrel::Array<RaycastHit2D>* results);
            static Collider2D* OverlapPoint_Internal(PhysicsScene2D physicsScene, Vector2 point,
                ContactFilter2D contactFilter);

            // The internal calls themselves, their records by reference.
            static void Linecast_Internal_Injected(PhysicsScene2D& physicsScene, Vector2& start, Vector2& end,
                ContactFilter2D& contactFilter, ostrel::Out<RaycastHit2D> ret);
            // Scalars such as distance go by value, records by reference, and the hit comes back
            // through ret instead of as a return value. The parameter order and kinds must match
            // the native side, which the compiler cannot check.
            static void Raycast_Internal_Injected(PhysicsScene2D& physicsScene, Vector2& origin, Vector2& direction,
                float distance, ContactFilter2D& contactFilter, ostrel::Out<RaycastHit2D> ret);
            static int32_t RaycastArray_Internal_Injected(PhysicsScene2D& physicsScene, Vector2& origin,
                Vector2& direction, float distance, ContactFilter2D& contactFilter,
                ostrel::Array<RaycastHit2D>* results);
            static int32_t RaycastList_Internal_Injected(PhysicsScene2D& physicsScene, Vector2& origin,
                Vector2& direction, float distance, ContactFilter2D& contactFilter,
                System::Collections::Generic::List<RaycastHit2D>* results);
            static int32_t GetRayIntersectionArray_Internal_Injected(PhysicsScene2D& physicsScene, Vector3& origin,
                Vector3& direction, float distance, int32_t layerMask, ostrel::Array<RaycastHit2D>* results);
            // Answers the collider object directly, not an id inside a record, so it needs no ret
            // parameter.
            static Collider2D* OverlapPoint_Internal_Injected(PhysicsScene2D& physicsScene, Vector2& point,
                ContactFilter2D& contactFilter);
        };

        // The argument of the collision messages; the engine writes its fields.
        struct Collision2D : System::Object
        {
            // The four objects are held as ids, so keeping the message argument does not keep them
            // alive, and the getters have to look the objects up when called.
            int32_t m_Collider;
            int32_t m_OtherCollider;
            int32_t m_Rigidbody;
            int32_t m_OtherRigidbody;
            Vector2 m_RelativeVelocity;
            int32_t m_Enabled;
            // Kept apart from the length of m_ReusedContacts, because a buffer used again for
            // several collisions need not be exactly as long as the current contact list.
            int32_t m_ContactCount;
            ostrel::Ref<ostrel::Array<ContactPoint2D>> m_ReusedContacts;
            // The array get_contacts has made, empty until its first call. Because later calls
            // answer it unchanged, a collision object filled again for another contact must have
            // this cleared, or it would hand out the earlier contacts. Callers share the array, so
            // one caller's writes are seen by the next.
            ostrel::Ref<ostrel::Array<ContactPoint2D>> m_LegacyContacts;

            Collider2D* get_collider();
            Rigidbody2D* get_rigidbody();
            Transform* get_transform();
            GameObject* get_gameObject();
            Vector2 get_relativeVelocity() { return m_RelativeVelocity; }
            // Made once from the contact buffer; every later call answers the same array.
            ostrel::Array<ContactPoint2D>* get_contacts();
        };

        // Declares no fields of its own: the getters and setters work on state held by the engine.
        // get_position answers a copy, so moving the body means reading the vector, changing it
        // and passing it to set_position.
        struct Rigidbody2D : Component
        {
            Vector2 get_position();
            void set_position(Vector2 value);
            float get_rotation();
            void set_rotation(float value);
            void MovePosition(Vector2 position);
            // Forwards to a separately named call, which leaves the plain name free for script use
            // while the native entry keeps a distinct one.
            void MoveRotation(float angle) { MoveRotation_Angle(angle); }
            void MoveRotation_Angle(float angle);
            Vector2 get_velocity();
            void set_velocity(Vector2 value);
            float get_angularVelocity();
            void set_angularVelocity(float value);
            void set_inertia(float value);
            RigidbodyType2D get_bodyType();
            void set_bodyType(RigidbodyType2D value);
            // False for Static as well as Dynamic, so a false answer does not mean that the body
            // is Dynamic; use get_bodyType to tell the two apart.
            bool get_isKinematic() { return get_bodyType() == RigidbodyType2D::Kinematic; }
            void set_isKinematic(bool value);
            bool IsTouchingLayers(int32_t layerMask);
            void AddForce(Vector2 force) { AddForce(force, ForceMode2D::Force); }
            void AddForce(Vector2 force, ForceMode2D mode);
            void AddForceAtPosition(Vector2 force, Vector2 position)
            {
                AddForceAtPosition(force, position, ForceMode2D::Force);
            }
            void AddForceAtPosition(Vector2 force, Vector2 position, ForceMode2D mode);

            // The vector forms of the members above, with the value passed by address. Members
            // that carry only a float, an enum or a mask need no such twin.
            void get_position_Injected(ostrel::Out<Vector2> ret);
            void set_position_Injected(Vector2& value);
            void MovePosition_Injected(Vector2& position);
            void get_velocity_Injected(ostrel::Out<Vector2> ret);
            void set_velocity_Injected(Vector2& value);
            void AddForce_Injected(Vector2& force, ForceMode2D mode);
            void AddForceAtPosition_Injected(Vector2& force, Vector2& position, ForceMode2D mode);
        };

        struct Collider2D : Behaviour
        {
            // Empty, as the class declares no fields to set up.
            void _ctor() {}
            void set_isTrigger(bool value);
            void set_offset(Vector2 value);
            void set_offset_Injected(Vector2& value);
        };

        struct CircleCollider2D : Collider2D
        {
            // A radius is a single float and crosses by value, which is why there is no _Injected
            // pair here as there is for the box's size.
            float get_radius();
            void set_radius(float value);
        };

        struct BoxCollider2D : Collider2D
        {
            void set_size(Vector2 value);
            void set_size_Injected(Vector2& value);
        };

        struct Joint2D : Behaviour
        {
            void set_connectedBody(Rigidbody2D* value);
            void set_breakForce(float value);
            Vector2 get_reactionForce();
            void get_reactionForce_Injected(ostrel::Out<Vector2> ret);
        };

        // Adds the anchor shared by the hinge and wheel joints; a joint type without one can
        // derive from Joint2D directly.
        struct AnchoredJoint2D : Joint2D
        {
            void set_anchor(Vector2 value);
            void set_anchor_Injected(Vector2& value);
        };

        struct HingeJoint2D : AnchoredJoint2D
        {
            // Replaces both limits in one call, so fill m_LowerAngle and m_UpperAngle before
            // passing the record, even when only one of them changes.
            void set_limits(JointAngleLimits2D value);
            void set_limits_Injected(JointAngleLimits2D& value);
            float get_jointAngle();
        };

        struct WheelJoint2D : AnchoredJoint2D
        {
            // The switch is not part of JointMotor2D and so has its own call, apart from the speed
            // and torque in set_motor.
            void set_useMotor(bool value);
            void set_motor(JointMotor2D value);
            void set_motor_Injected(JointMotor2D& value);
            float get_jointSpeed();
        };

        // The static front for scripts. The public queries take no scene, while the _Internal
        // forms need one; get_defaultPhysicsScene supplies handle 0.
        struct Physics2D : System::Object
        {
            // Every layer but layer 2.
            static constexpr int32_t DefaultRaycastLayers = -5;

            // Kept for scripts that reach for it; nothing reads it.
            static inline ostrel::Ref<System::Collections::Generic::List<Rigidbody2D*>> m_LastDisabledRigidbody2D;
            // The static constructor. The list above is the only static state here that is not a
            // constant.
            static void _cctor();

            // Built in place from the constant handle, with no call into the engine.
            static PhysicsScene2D get_defaultPhysicsScene() { return PhysicsScene2D{0}; }
            static bool get_queriesHitTriggers();
            // Layers outside 0..31 raise ArgumentOutOfRangeException.
            static void IgnoreLayerCollision(int32_t layer1, int32_t layer2, bool ignore);
            // The range check belongs to IgnoreLayerCollision, so go through that one. Layer 31 is
            // the last valid layer, matching the 32 bits of a mask; 32 or -1 raises there.
            static void IgnoreLayerCollision_Internal(int32_t layer1, int32_t layer2, bool ignore);

            // The second vector is an end point, not a direction. From (1, 1) to (4, 5) the line
            // covers 5 units, the same stretch as a Raycast from (1, 1) along (0.6, 0.8) with
            // distance 5.
            static RaycastHit2D Linecast(Vector2 start, Vector2 end, int32_t layerMask);
            static RaycastHit2D Raycast(Vector2 origin, Vector2 direction);
            // The third argument is the distance, even if the caller passes an integer:
            // Raycast(origin, direction, 256) converts 256 to a length and does not treat it as a
            // mask. To give a mask, pass the distance first.
            static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance);
            static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask);
            static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask,
                float minDepth);
            static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask,
                float minDepth, float maxDepth);
            // The filter forms return a count and write into the caller's storage, so one buffer
            // can serve many queries. The filter's type is what tells this overload from the one
            // taking a distance and a mask.
            static int32_t Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter,
                ostrel::Array<RaycastHit2D>* results);
            static int32_t Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter,
                ostrel::Array<RaycastHit2D>* results, float distance);
            // Differs from the array form only in the type of results, so a bare nullptr there is
            // ambiguous and does not compile.
            static int32_t Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter,
                System::Collections::Generic::List<RaycastHit2D>* results, float distance);

            // The colliders a 3D ray meets in the default world, nearest first.
            static ostrel::Array<RaycastHit2D>* GetRayIntersectionAll(Ray ray);
            static ostrel::Array<RaycastHit2D>* GetRayIntersectionAll(Ray ray, float distance);
            // The array itself is the answer and its length is the number of hits.
            // GetRayIntersectionArray instead fills an array the caller supplies and returns the
            // count.
            static ostrel::Array<RaycastHit2D>* GetRayIntersectionAll(Ray ray, float distance, int32_t layerMask);
            static int32_t GetRayIntersectionArray(Ray ray, ostrel::Array<RaycastHit2D>* results);
            static int32_t GetRayIntersectionArray(Ray ray, ostrel::Array<RaycastHit2D>* results, float distance);
            static int32_t GetRayIntersectionArray(Ray ray, ostrel::Array<RaycastHit2D>* results, float distance,
                int32_t layerMask);
            static ostrel::Array<RaycastHit2D>* GetRayIntersectionAll_Internal(PhysicsScene2D physicsScene,
                Vector3 origin, Vector3 direction, float distance, int32_t layerMask);

            static Collider2D* OverlapPoint(Vector2 point, int32_t layerMask);
            // The elements are references to colliders, so unlike RaycastHit2D they need no lookup
            // from an id.
            static ostrel::Array<ostrel::Ref<Collider2D>>* OverlapPointAll(Vector2 point, int32_t layerMask);
            static ostrel::Array<ostrel::Ref<Collider2D>>* OverlapPointAll_Internal(PhysicsScene2D physicsScene,
                Vector2 point, ContactFilter2D contactFilter);
            // Takes neither mask nor depth, so the filter that OverlapCircleAll_Internal requires
            // has to come from defaults.
            static ostrel::Array<ostrel::Ref<Collider2D>>* OverlapCircleAll(Vector2 point, float radius);
            static ostrel::Array<ostrel::Ref<Collider2D>>* OverlapCircleAll_Internal(PhysicsScene2D physicsScene,
                Vector2 point, float radius, ContactFilter2D contactFilter);

            static ostrel::Array<RaycastHit2D>* GetRayIntersectionAll_Internal_Injected(PhysicsScene2D& physicsScene,
                Vector3& origin, Vector3& direction, float distance, int32_t layerMask);
            // The array is returned directly, since it is already a reference; only the scene,
            // point and filter records go by address.
            static ostrel::Array<ostrel::Ref<Collider2D>>* OverlapPointAll_Internal_Injected(
                PhysicsScene2D& physicsScene, Vector2& point, ContactFilter2D& contactFilter);
            static ostrel::Array<ostrel::Ref<Collider2D>>* OverlapCircleAll_Internal_Injected(
                PhysicsScene2D& physicsScene, Vector2& point, float radius, ContactFilter2D& contactFilter);
        };
    }

    using Physics2DModule::AnchoredJoint2D;
    using Physics2DModule::BoxCollider2D;
    using Physics2DModule::CircleCollider2D;
    using Physics2DModule::Collider2D;
    using Physics2DModule::Collision2D;
    using Physics2DModule::ContactFilter2D;
    using Physics2DModule::ContactPoint2D;
    using Physics2DModule::ForceMode2D;
    using Physics2DModule::HingeJoint2D;
    using Physics2DModule::Joint2D;
    using Physics2DModule::JointAngleLimits2D;
    using Physics2DModule::JointMotor2D;
    using Physics2DModule::Physics2D;
    using Physics2DModule::PhysicsScene2D;
    using Physics2DModule::RaycastHit2D;
    using Physics2DModule::Rigidbody2D;
    using Physics2DModule::RigidbodyType2D;
    using Physics2DModule::WheelJoint2D;
}

// Headless 2D worlds for the physics tests: the object model started once, fresh settings in the
// manager table for each test, game objects built inactive and woken as a tree, and steps of the
// default scene.
#pragma once

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/CircleCollider2D.h"
#include "Modules/Physics2D/HingeJoint2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsScene2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Modules/Physics2D/Tests/StoredLayouts2D.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/dynamic_array.h"

class MonoManager;

namespace Physics2DTests
{
    // Runs the start-up nodes, registers the classes and their message handlers.
    void EnsureEngineStarted();
    // EnsureEngineStarted, the managed runtime started once, and every internal call registered.
    void EnsureManagedRuntimeStarted();
    // A script manager, awake, over the engine's two assemblies and one module's.
    MonoManager* NewModuleMonoManager(const char* moduleAssembly);

    template<class T>
    T* Produce()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    // Bytes of an object written with the streamed writer.
    dynamic_array<uint8_t> WriteObject(Object& object);
    // Reads bytes into an object with the streamed reader.
    void ReadObject(Object& object, const dynamic_array<uint8_t>& bytes);

    // A material with the given values, read from bytes as a loaded asset is.
    PhysicsMaterial2D* MakeMaterial(float friction, float bounciness);

    // A figure of 11 bodies: the pelvis at the root, chest and legs below it, head and arms below
    // the chest; each limb hangs on a limited hinge to the body above it in the hierarchy.
    struct Ragdoll
    {
        GameObject* root = nullptr;
        std::vector<Rigidbody2D*> bodies;
        std::vector<HingeJoint2D*> hinges;
    };

    class Physics2DTest : public ::testing::Test
    {
    protected:
        void SetUp() override;
        void TearDown() override;

        // An inactive game object with a transform at the local pose, under parent when given.
        GameObject& NewObject(const char* name, GameObject* parent = nullptr, Vector3f position = Vector3f(0, 0, 0),
            float zDegrees = 0.0f, Vector3f scale = Vector3f(1, 1, 1));
        template<class T>
        T& Add(GameObject& go)
        {
            return *static_cast<T*>(AddComponentTo(go, TypeOf<T>()));
        }
        BoxCollider2D& AddBox(GameObject& go, Vector2f size, Vector2f offset = Vector2f(0, 0));
        CircleCollider2D& AddCircle(GameObject& go, float radius, Vector2f offset = Vector2f(0, 0));
        // Rewrites a component's stored fields through its stored layout, before it wakes.
        template<class Stored, class Target, class Edit>
        void Configure(Target& target, Edit edit)
        {
            Stored* stored = Produce<Stored>();
            if constexpr (std::is_same_v<Target, BoxCollider2D>)
                stored->box = true;
            ReadStreamed(target, *stored);
            edit(*stored);
            ReadStreamed(*stored, target);
            target.CheckConsistency();
            Object::DestroyObject(stored);
        }
        // Activates the object and its children in one activation, as loading wakes a tree.
        void Wake(GameObject& go);
        // A static ground box 20 wide and 1 high, its top at y = 0.
        GameObject& MakeGround();
        void Destroy(GameObject& go);
        // Destroys every root object the test made.
        void DestroyRoots();

        // A ragdoll whose pelvis stands at (x, y), not yet awake; interpolate sets every body's mode.
        Ragdoll MakeRagdoll(float x, float y, int32_t interpolate = 0);
        // A time manager in the manager table, removed again after the test.
        TimeManager& UseTimeManager();

        // Steps the default scene.
        bool Step(float dt = 0.02f);
        void StepFor(int steps, float dt = 0.02f);

        PhysicsManager2D& Manager() { return *GetPhysicsManager2D(); }
        PhysicsScene2D& Scene() { return *Manager().GetDefaultScene(); }
        Physics2DSettings& Settings() { return *m_Settings; }

        Physics2DSettings* m_Settings = nullptr;

    private:
        Component* AddComponentTo(GameObject& go, const ClassDescriptor* type);
        std::vector<int32_t> m_Roots;
        std::vector<int32_t> m_Assets;
        TimeManager* m_Time = nullptr;
    };

    float ZDegrees(const Transform& transform);
}

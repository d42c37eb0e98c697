// 3D physics scenes for the module's tests: a manager in the manager table for each test, game
// objects built inactive and woken as a tree, a probe that records the contact and trigger
// messages its object receives, and the scripted kit swapped in for contract tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsScene.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/PhysicsKitScript.h"

namespace PhysicsTests
{
    void EnsureEngineStarted();

    template<class T>
    T* Produce()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    // One message as a probe saw it: the receiving object, the message, the other object's name,
    // the side byte of a collision and the step's write-back state when it arrived.
    struct PhysicsMessage
    {
        std::string self;
        std::string message;
        std::string other;
        int side = -1;
        int contacts = 0;
        uint32_t restrictions = 0;
        float receiverY = 0.0f;
    };

    class PhysicsProbe : public Component
    {
        LUDEX_DECLARE_OBJECT(PhysicsProbe, Component)
    public:
        PhysicsProbe(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        static std::vector<PhysicsMessage> s_Log;
        // Called after each message is recorded, when set.
        static void (*s_OnMessage)();
        static void InitializeClass();
    };

    // Brings the kit down and up again, with a script installed (or none, for Bullet).
    void RestartKit(physx::PxKitScript* script);

    class PhysicsTest : public ::testing::Test
    {
    protected:
        void SetUp() override;
        void TearDown() override;

        GameObject& NewObject(const char* name, GameObject* parent = nullptr, Vector3f position = Vector3f(0, 0, 0));
        template<class T>
        T& Add(GameObject& go)
        {
            return *static_cast<T*>(AddComponentTo(go, TypeOf<T>()));
        }
        BoxCollider& AddBox(GameObject& go, Vector3f size);
        SphereCollider& AddSphere(GameObject& go, float radius);
        void Probe(GameObject& go) { Add<PhysicsProbe>(go); }
        // Activates the object and its children in one activation, as loading wakes a tree.
        void Wake(GameObject& go);
        void DestroyRoots();
        TimeManager& Time();

        // Steps the default scene by dt, as the fixed update does.
        void Step(float dt = 0.02f);
        PhysicsManager& Manager() { return *m_Manager; }
        PhysicsScene& Scene() { return *PhysicsManager::GetDefaultPhysicsScene(); }
        const std::vector<PhysicsMessage>& Log() const { return PhysicsProbe::s_Log; }
        std::vector<std::string> Messages(const char* self = nullptr) const;
        void ClearLog() { PhysicsProbe::s_Log.clear(); }

        PhysicsManager* m_Manager = nullptr;

    private:
        Component* AddComponentTo(GameObject& go, const ClassDescriptor* type);
        std::vector<int32_t> m_Roots;
        TimeManager* m_Time = nullptr;
    };

    // The same with the scripted kit: scenes step on the host's dispatcher and report what is queued.
    class ScriptedPhysicsTest : public PhysicsTest
    {
    protected:
        void SetUp() override;
        void TearDown() override;
        physx::PxKitScript m_Script;
    };
}

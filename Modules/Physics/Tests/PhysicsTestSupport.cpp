/*
 * Builds a small 3D physics world for each test and records the messages its objects receive.
 * SetUp puts a fresh manager in the manager table; a test then creates inactive objects, adds
 * colliders and probes, wakes the tree and steps the scene. The probe's handlers turn each message
 * into an entry of one static log, which is shared by all tests and therefore cleared at both ends
 * of a test. TearDown removes the objects before the manager, since their actors live in its
 * scene. The scripted fixture wraps the same sequence in two kit restarts.
 */
#include "Modules/Physics/Tests/PhysicsTestSupport.h"

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"

namespace PhysicsTests
{
    namespace
    {
        // A null component, or one without a game object, gives an empty name instead of failing
        // inside a message callback.
        std::string NameOf(const Component* component)
        {
            const GameObject* go = component ? component->GetGameObjectPtr() : nullptr;
            return go ? std::string(go->GetName()) : std::string();
        }

        // Read while the message is being delivered, so it holds the height at that moment and not
        // after the step. Without a transform it is 0, which can't be told from a real height of
        // 0.
        float ReceiverY(void* receiver)
        {
            const Component* probe = static_cast<PhysicsProbe*>(receiver);
            const Transform* t = probe->GetGameObjectPtr() ? probe->GetGameObject().QueryTransform() : nullptr;
            return t ? t->GetPosition().y : 0.0f;
        }

        // The message is a template argument because the callback isn't told which message it
        // serves: each instantiation is a function of its own that knows its name.
        template<const MessageIdentifier* Message>
        void OnTriggerProbe(void* receiver, int32_t, MessageArgument& argument)
        {
            PhysicsMessage entry;
            entry.self = NameOf(static_cast<PhysicsProbe*>(receiver));
            entry.message = Message->name;
            entry.other = NameOf(argument.GetData<Collider*>());
            entry.restrictions = GetExecutionRestrictions();
            entry.receiverY = ReceiverY(receiver);
            PhysicsProbe::s_Log.push_back(entry);
            // Runs after the entry is stored, so the hook finds the current message at the back of
            // the log.
            if (PhysicsProbe::s_OnMessage)
                PhysicsProbe::s_OnMessage();
        }

        template<const MessageIdentifier* Message>
        void OnCollisionProbe(void* receiver, int32_t, MessageArgument& argument)
        {
            const ContactPairRecord* record = argument.GetData<const ContactPairRecord*>();
            PhysicsMessage entry;
            entry.self = NameOf(static_cast<PhysicsProbe*>(receiver));
            entry.message = Message->name;
            entry.side = record->side;
            // The record holds both colliders and the receiver's side, so the other one sits at
            // the opposite index: side 0 takes colliders[1], side 1 takes colliders[0].
            entry.other = NameOf(record->colliders[record->side == 0 ? 1 : 0]);
            entry.contacts = int(record->contacts.size());
            entry.restrictions = GetExecutionRestrictions();
            entry.receiverY = ReceiverY(receiver);
            PhysicsProbe::s_Log.push_back(entry);
            if (PhysicsProbe::s_OnMessage)
                PhysicsProbe::s_OnMessage();
        }
    }

    std::vector<PhysicsMessage> PhysicsProbe::s_Log;
    void (*PhysicsProbe::s_OnMessage)() = nullptr;

    // Trigger messages carry a Collider pointer and collision messages a ContactPairRecord
    // pointer. Each message has to be paired with the handler template that reads its type, or
    // GetData would read the argument as something else.
    void PhysicsProbe::InitializeClass()
    {
        MessageHandler& handler = GetMessageHandler();
        const ClassDescriptor* type = TypeOf<PhysicsProbe>();
        handler.RegisterMessageCallback(type, kOnTriggerEnter, &OnTriggerProbe<&kOnTriggerEnter>,
            kOnTriggerEnter.parameterType);
        handler.RegisterMessageCallback(type, kOnTriggerStay, &OnTriggerProbe<&kOnTriggerStay>,
            kOnTriggerStay.parameterType);
        handler.RegisterMessageCallback(type, kOnTriggerExit, &OnTriggerProbe<&kOnTriggerExit>,
            kOnTriggerExit.parameterType);
        handler.RegisterMessageCallback(type, kOnCollisionEnter, &OnCollisionProbe<&kOnCollisionEnter>,
            kOnCollisionEnter.parameterType);
        handler.RegisterMessageCallback(type, kOnCollisionStay, &OnCollisionProbe<&kOnCollisionStay>,
            kOnCollisionStay.parameterType);
        handler.RegisterMessageCallback(type, kOnCollisionExit, &OnCollisionProbe<&kOnCollisionExit>,
            kOnCollisionExit.parameterType);
    }

    LUDEX_IMPLEMENT_CLASS_FULL(PhysicsProbe, Component, 955301, "", &ProduceObjectOfType<PhysicsProbe>, false, false,
        &PhysicsProbe::InitializeClass, nullptr, nullptr)

    void EnsureEngineStarted()
    {
        // One start for every module's tests in the executable.
        Physics2DTests::EnsureEngineStarted();
    }

    // The script is swapped between cleanup and start, so no object made by one kit is ever
    // handled by the other.
    void RestartKit(physx::PxKitScript* script)
    {
        PhysicsManager::CleanupClass();
        physx::PxSetKitScript(script);
        PhysicsManager::InitializeClass();
    }

    void PhysicsTest::SetUp()
    {
        EnsureEngineStarted();
        ASSERT_NE(nullptr, GetPhysicsKit());
        m_Manager = Produce<PhysicsManager>();
        m_Manager->Reset();
        // Entered in the table before it awakes, so code that looks up the physics manager during
        // the wake finds this one.
        SetManagerInContext(kPhysicsManager, m_Manager);
        m_Manager->AwakeFromLoad(0);
        PhysicsProbe::s_Log.clear();
    }

    void PhysicsTest::TearDown()
    {
        DestroyRoots();
        if (m_Time)
        {
            // The table entry is cleared before the object is destroyed, so the table never points
            // at a dead manager. The physics manager below goes in the same order.
            SetManagerInContext(kTimeManager, nullptr);
            Object::DestroyObject(m_Time);
            m_Time = nullptr;
        }
        // Every actor went with its component.
        EXPECT_TRUE(Scene().IsEmpty());
        SetManagerInContext(kPhysicsManager, nullptr);
        Object::DestroyObject(m_Manager);
        m_Manager = nullptr;
        PhysicsProbe::s_Log.clear();
    }

    // Only objects without a parent are remembered for cleanup; children go with their root. The
    // object stays inactive until Wake, so components can be added and set up first.
    GameObject& PhysicsTest::NewObject(const char* name, GameObject* parent, Vector3f position)
    {
        GameObject* go = Produce<GameObject>();
        go->Reset();
        go->SetName(name);
        AddComponent(*go, TypeOf<Transform>());
        Transform& transform = *go->QueryTransform();
        if (parent)
            transform.SetParent(parent->QueryTransform(), false);
        else
            m_Roots.push_back(go->GetInstanceID());
        // Set after the parent, so the position is relative to it: under an unrotated, unscaled
        // parent at (0, 5, 0), a child given (1, 0, 0) ends at (1, 5, 0).
        transform.SetLocalPosition(position);
        return *go;
    }

    Component* PhysicsTest::AddComponentTo(GameObject& go, const ClassDescriptor* type)
    {
        return AddComponent(go, type);
    }

    BoxCollider& PhysicsTest::AddBox(GameObject& go, Vector3f size)
    {
        BoxCollider& box = Add<BoxCollider>(go);
        box.SetSize(size);
        return box;
    }

    SphereCollider& PhysicsTest::AddSphere(GameObject& go, float radius)
    {
        SphereCollider& sphere = Add<SphereCollider>(go);
        sphere.SetRadius(radius);
        return sphere;
    }

    // Walks the tree with a stack and marks the descendants active while the root is still
    // inactive. The root comes last, so the whole tree wakes at once; activating it first would
    // wake each child separately.
    void PhysicsTest::Wake(GameObject& go)
    {
        std::vector<GameObject*> pending{&go};
        while (!pending.empty())
        {
            GameObject* g = pending.back();
            pending.pop_back();
            if (g != &go)
                g->Activate();
            Transform* t = g->QueryTransform();
            for (int i = 0; t && i < t->GetChildrenCount(); ++i)
                pending.push_back(t->GetChild(i).GetGameObjectPtr());
        }
        go.Activate();
    }

    // Roots are kept as instance ids, not pointers, so one that a test has already destroyed is
    // looked up as null and skipped. Clearing the list lets a test call this itself before
    // TearDown does.
    void PhysicsTest::DestroyRoots()
    {
        for (int32_t id : m_Roots)
            if (GameObject* root = PPtr<GameObject>::FromInstanceID(id))
                DestroyObjectHighLevel(root);
        m_Roots.clear();
    }

    // Made on first use, so a test that needs a time manager in the table has to call this before
    // the code that reads it.
    TimeManager& PhysicsTest::Time()
    {
        if (!m_Time)
        {
            m_Time = Produce<TimeManager>();
            m_Time->Reset();
            SetManagerInContext(kTimeManager, m_Time);
        }
        return *m_Time;
    }

    void PhysicsTest::Step(float dt)
    {
        Manager().Simulate(Manager().GetDefaultPhysicsSceneHandle(), dt);
    }

    // Gives "receiver message other" in order of arrival, for one receiver or, with null, for all.
    // Side and contact count are left out, so entries that differ only there look the same.
    std::vector<std::string> PhysicsTest::Messages(const char* self) const
    {
        std::vector<std::string> out;
        for (const PhysicsMessage& entry : Log())
            if (!self || entry.self == self)
                out.push_back(entry.self + " " + entry.message + " " + entry.other);
        return out;
    }

    void ScriptedPhysicsTest::SetUp()
    {
        EnsureEngineStarted();
        // Has to come before the base SetUp, which makes its manager on whichever kit is running.
        RestartKit(&m_Script);
        PhysicsTest::SetUp();
    }

    void ScriptedPhysicsTest::TearDown()
    {
        // The base goes first because its cleanup still works on the scripted kit's scene. The
        // restart then removes the script before the member m_Script is destroyed.
        PhysicsTest::TearDown();
        RestartKit(nullptr);
    }
}

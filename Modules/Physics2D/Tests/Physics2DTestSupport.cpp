/*
 * Starts the engine once per process and gives each physics test a fresh set of settings on the
 * shared default scene. Tests build inactive objects, configure them, activate the tree with Wake
 * and then step the scene. Root objects and materials are remembered by instance ID, so that
 * TearDown can destroy them and check that the scene is empty again for the next test. Materials
 * are made by a free function, which reaches the running fixture's list through a file-level
 * pointer.
 */
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

#include <cmath>

#include <box2d/b2_world.h>

#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace Physics2DTests
{
    namespace
    {
        // The stored form of a material: the name, then the two values.
        struct StoredMaterial
        {
            core::string name;
            float friction;
            float bounciness;
            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(name, "m_Name");
                // Pads after the name, whose length varies, so that the floats start on an aligned
                // offset. The order and padding here define the bytes that MakeMaterial has the
                // real material read, so they must match its layout.
                transfer.Align();
                transfer.Transfer(friction, "friction");
                transfer.Transfer(bounciness, "bounciness");
            }
        };

        // Points at the running fixture's m_Assets between SetUp and TearDown and is null
        // otherwise.
        std::vector<int32_t>* g_Materials = nullptr;
    }

    void EnsureEngineStarted()
    {
        static bool started = false;
        if (started)
            return;
        // Set before the work starts, so a nested call returns instead of starting again.
        started = true;
        RunAllInitializers();
        RegisterMessageParameterTypes();
        // The order matters: classes are registered before the type table is built from them, and
        // message registration is opened before the static initializers run and completed after
        // them.
        TypeManager::Get().RegisterAllStaticClasses();
        TypeManager::Get().BuildRuntimeTypeTable();
        GetMessageHandler().BeginRegistration(TypeOf<Object>());
        TypeManager::Get().CallStaticInitializers();
        GetMessageHandler().Initialize();
    }

    void EnsureManagedRuntimeStarted()
    {
        EnsureEngineStarted();
        static bool started = false;
        if (!started)
        {
            // The flag is set before the start is tried, so a failed start is reported once and
            // not tried again.
            started = true;
            const char* argv[] = {""};
            ASSERT_TRUE(ScriptingRuntime::Start("Data/Managed", "Data/Managed", 1, argv));
        }
        RegisterAllInternalCalls();
    }

    MonoManager* NewModuleMonoManager(const char* moduleAssembly)
    {
        MonoManager* manager = Produce<MonoManager>();
        // The two lists run in parallel: the type at an index belongs to the assembly name at the
        // same index, so they must grow together.
        dynamic_array<core::string> names(kMemTempAlloc);
        names.push_back(core::string("LudexEngine.dll"));
        names.push_back(core::string("LudexEngine.CoreModule.dll"));
        names.push_back(core::string(moduleAssembly));
        dynamic_array<int32_t> types(kMemTempAlloc);
        types.push_back(0);
        types.push_back(2);
        types.push_back(2);
        manager->SetAssemblyList(names, types);
        manager->AwakeFromLoad(0);
        // The manager is not recorded for clean-up here, so it is left to the caller.
        return manager;
    }

    dynamic_array<uint8_t> WriteObject(Object& object)
    {
        return TransferTests::WriteStreamed(object);
    }

    void ReadObject(Object& object, const dynamic_array<uint8_t>& bytes)
    {
        TransferTests::ReadStreamed(object, bytes, kMemBaseObject);
    }

    PhysicsMaterial2D* MakeMaterial(float friction, float bounciness)
    {
        StoredMaterial stored{core::string("material"), friction, bounciness};
        const dynamic_array<uint8_t> bytes = TransferTests::WriteStreamed(stored);
        PhysicsMaterial2D* material = Produce<PhysicsMaterial2D>();
        // Reset gives the object its defaults before the stored bytes overwrite them.
        material->Reset();
        ReadObject(*material, bytes);
        // Applies the clamps, so the material may differ from the arguments: a friction of -1
        // comes out as 0.
        material->CheckConsistency();
        // Outside a running fixture nothing is recorded, and the caller must destroy the material.
        if (g_Materials)
            g_Materials->push_back(material->GetInstanceID());
        return material;
    }

    float ZDegrees(const Transform& transform)
    {
        // Converts radians to degrees: 1.5708 becomes about 90.
        return ZAngleOfRotation(transform.GetRotation()) * 57.29578f;
    }

    void Physics2DTest::SetUp()
    {
        EnsureEngineStarted();
        // Manager() and Scene() dereference these pointers unchecked, so a missing one must stop
        // the test here.
        ASSERT_NE(nullptr, GetPhysicsManager2D());
        ASSERT_NE(nullptr, GetPhysicsManager2D()->GetDefaultScene());
        m_Settings = Produce<Physics2DSettings>();
        m_Settings->Reset();
        SetManagerInContext(kPhysics2DSettings, m_Settings);
        // The default scene outlives each test, so applying the fresh settings replaces gravity
        // and solver values that an earlier test left behind.
        m_Settings->AwakeFromLoad(0);
        g_Materials = &m_Assets;
    }

    void Physics2DTest::DestroyRoots()
    {
        // IDs are kept instead of pointers because a test may have destroyed a root itself; the
        // lookup then gives null and the root is skipped.
        for (int32_t id : m_Roots)
            if (GameObject* root = PPtr<GameObject>::FromInstanceID(id))
                DestroyObjectHighLevel(root);
        // Lets a test call this itself, with TearDown then finding nothing left to do.
        m_Roots.clear();
    }

    void Physics2DTest::TearDown()
    {
        // Objects go before the materials their colliders may refer to, and the settings go last,
        // after the checks on the scene.
        DestroyRoots();
        for (int32_t id : m_Assets)
            Object::DestroyObject(PPtr<Object>::FromInstanceID(id));
        m_Assets.clear();
        g_Materials = nullptr;
        Manager().SetFixedStepClock(nullptr);
        if (m_Time)
        {
            // The table entry is cleared before the object is destroyed, so the table never holds
            // a dangling pointer.
            SetManagerInContext(kTimeManager, nullptr);
            Object::DestroyObject(m_Time);
            m_Time = nullptr;
        }
        // Every body and fixture went with its component.
        EXPECT_TRUE(Scene().IsEmpty());
        EXPECT_TRUE(Scene().GetContacts()->GetPairs().empty());
        // An empty scene still has one body in its world, so 1 and not 0 means that nothing was
        // left behind.
        EXPECT_EQ(1, Scene().GetWorld()->GetBodyCount());
        SetManagerInContext(kPhysics2DSettings, nullptr);
        Object::DestroyObject(m_Settings);
        m_Settings = nullptr;
    }

    GameObject& Physics2DTest::NewObject(const char* name, GameObject* parent, Vector3f position, float zDegrees,
        Vector3f scale)
    {
        GameObject* go = Produce<GameObject>();
        go->Reset();
        go->SetName(name);
        AddComponent(*go, TypeOf<Transform>());
        Transform& transform = *go->QueryTransform();
        // Only roots are recorded, since children are destroyed along with them. The pose is set
        // after the parent, so it is relative to that parent.
        if (parent)
            transform.SetParent(parent->QueryTransform(), false);
        else
            m_Roots.push_back(go->GetInstanceID());
        transform.SetLocalPosition(position);
        transform.SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), zDegrees * 0.017453292f));
        transform.SetLocalScale(scale);
        return *go;
    }

    Component* Physics2DTest::AddComponentTo(GameObject& go, const ClassDescriptor* type)
    {
        return AddComponent(go, type);
    }

    BoxCollider2D& Physics2DTest::AddBox(GameObject& go, Vector2f size, Vector2f offset)
    {
        BoxCollider2D& box = Add<BoxCollider2D>(go);
        box.SetSize(size);
        box.SetOffset(offset);
        return box;
    }

    CircleCollider2D& Physics2DTest::AddCircle(GameObject& go, float radius, Vector2f offset)
    {
        CircleCollider2D& circle = Add<CircleCollider2D>(go);
        circle.SetRadius(radius);
        circle.SetOffset(offset);
        return circle;
    }

    void Physics2DTest::Wake(GameObject& go)
    {
        // Children take the flag first; the root's activation then wakes the whole tree once.
        std::vector<GameObject*> pending{&go};
        while (!pending.empty())
        {
            GameObject* g = pending.back();
            pending.pop_back();
            // The starting object is left for last: while it is inactive, activating a child only
            // sets the child's own flag.
            if (g != &go)
                g->Activate();
            Transform* t = g->QueryTransform();
            for (int i = 0; t && i < t->GetChildrenCount(); ++i)
                pending.push_back(t->GetChild(i).GetGameObjectPtr());
        }
        go.Activate();
    }

    GameObject& Physics2DTest::MakeGround()
    {
        // Centred at -0.5 with a height of 1, which puts the top at 0.
        GameObject& ground = NewObject("ground", nullptr, Vector3f(0, -0.5f, 0));
        AddBox(ground, Vector2f(20, 1));
        Wake(ground);
        return ground;
    }

    void Physics2DTest::Destroy(GameObject& go)
    {
        DestroyObjectHighLevel(&go);
    }

    TimeManager& Physics2DTest::UseTimeManager()
    {
        // Repeated calls within a test return the same manager.
        if (!m_Time)
        {
            m_Time = Produce<TimeManager>();
            m_Time->Reset();
            SetManagerInContext(kTimeManager, m_Time);
        }
        return *m_Time;
    }

    Ragdoll Physics2DTest::MakeRagdoll(float x, float y, int32_t interpolate)
    {
        // The parent is an index into kLimbs, or -1 for the root, and must name an earlier row,
        // because its object is looked up while the table is walked. Adding or moving a row means
        // renumbering the parents after it. Positions are relative to the parent: lowerArmL has
        // parent 3, upperArmL, and so sits at x = -0.45 - 0.5 = -0.95 from the chest.
        struct Limb
        {
            const char* name;
            int parent;
            Vector2f local;
            Vector2f size;  // a circle when y is 0: x is the radius
            Vector2f anchor;
            float lower, upper;
        };
        static const Limb kLimbs[] = {
            {"pelvis", -1, Vector2f(0, 0), Vector2f(0.4f, 0.5f), Vector2f(0, 0), 0, 0},
            {"chest", 0, Vector2f(0, 0.7f), Vector2f(0.4f, 0.8f), Vector2f(0, -0.4f), -30, 30},
            {"head", 1, Vector2f(0, 0.7f), Vector2f(0.25f, 0), Vector2f(0, -0.25f), -40, 40},
            {"upperArmL", 1, Vector2f(-0.45f, 0.1f), Vector2f(0.5f, 0.16f), Vector2f(0.25f, 0), -90, 90},
            {"lowerArmL", 3, Vector2f(-0.5f, 0), Vector2f(0.5f, 0.16f), Vector2f(0.25f, 0), 0, 120},
            {"upperArmR", 1, Vector2f(0.45f, 0.1f), Vector2f(0.5f, 0.16f), Vector2f(-0.25f, 0), -90, 90},
            {"lowerArmR", 5, Vector2f(0.5f, 0), Vector2f(0.5f, 0.16f), Vector2f(-0.25f, 0), -120, 0},
            {"upperLegL", 0, Vector2f(-0.12f, -0.55f), Vector2f(0.16f, 0.56f), Vector2f(0, 0.28f), -60, 60},
            {"lowerLegL", 7, Vector2f(0, -0.6f), Vector2f(0.16f, 0.56f), Vector2f(0, 0.28f), -120, 0},
            {"upperLegR", 0, Vector2f(0.12f, -0.55f), Vector2f(0.16f, 0.56f), Vector2f(0, 0.28f), -60, 60},
            {"lowerLegR", 9, Vector2f(0, -0.6f), Vector2f(0.16f, 0.56f), Vector2f(0, 0.28f), -120, 0},
        };
        Ragdoll ragdoll;
        std::vector<GameObject*> objects;
        for (const Limb& limb : kLimbs)
        {
            GameObject* parent = limb.parent >= 0 ? objects[size_t(limb.parent)] : nullptr;
            // Only the pelvis uses x and y; the other limbs follow through the hierarchy.
            const Vector3f position = parent ? Vector3f(limb.local.x, limb.local.y, 0) : Vector3f(x, y, 0);
            GameObject& go = NewObject(limb.name, parent, position);
            Rigidbody2D& body = Add<Rigidbody2D>(go);
            // With 0 the body keeps its default mode and is not rewritten.
            if (interpolate)
                Configure<StoredRigidbody2D>(body, [interpolate](StoredRigidbody2D& r) {
                    r.interpolate = interpolate;
                });
            if (limb.size.y == 0)
                AddCircle(go, limb.size.x);
            else
                AddBox(go, limb.size);
            // The pelvis has no hinge, so there are 10 hinges for 11 bodies, and hinges[i] belongs
            // to bodies[i + 1].
            if (parent)
            {
                HingeJoint2D& hinge = Add<HingeJoint2D>(go);
                hinge.SetAnchor(limb.anchor);
                JointAngleLimits2D limits;
                limits.m_LowerAngle = limb.lower;
                limits.m_UpperAngle = limb.upper;
                hinge.SetLimits(limits);
                // The parent's body already exists, since its row was built earlier.
                hinge.SetConnectedBody(parent->QueryComponent<Rigidbody2D>()->GetInstanceID());
                ragdoll.hinges.push_back(&hinge);
            }
            objects.push_back(&go);
            ragdoll.bodies.push_back(&body);
        }
        // Nothing is awake yet; the caller can still configure the parts and then passes the root
        // to Wake.
        ragdoll.root = objects[0];
        return ragdoll;
    }

    bool Physics2DTest::Step(float dt)
    {
        return Manager().Simulate(&Scene(), dt);
    }

    void Physics2DTest::StepFor(int steps, float dt)
    {
        // Covers steps times dt of simulated time, such as 5 * 0.02 = 0.1, and ignores the result
        // of each step.
        for (int i = 0; i < steps; ++i)
            Step(dt);
    }
}

// Arbitrary bytes read as one stored object of a small 2D world (the settings, a material, a body,
// a circle, a box, a hinge, fixed or wheel joint, an edge or an area effector), which then wakes and
// steps twice. The world is a ground box and a body with a box and a circle; a body with its box
// and the joint under test is added for a joint, a child with a circle and an edge for the edge and
// the body, the area effector on the ground for itself. The first byte picks the object and the
// reader (bit 7: the converting reader over the class's own tree); the rest is the object's data
// after its game object reference. Shared by the fuzz target and the mutation test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Modules/Physics2D/AreaEffector2D.h"
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/CircleCollider2D.h"
#include "Modules/Physics2D/EdgeCollider2D.h"
#include "Modules/Physics2D/FixedJoint2D.h"
#include "Modules/Physics2D/HingeJoint2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsScene2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Modules/Physics2D/WheelJoint2D.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Transform/Transform.h"

namespace physics2d_fuzz
{
    enum Target
    {
        kSettings,
        kMaterial,
        kBody,
        kCircle,
        kBox,
        kHinge,
        kEdge,
        kFixed,
        kWheel,
        kArea,
        kTargetCount
    };

    const int kMaxSteppedIterations = 100;

    template<class T>
    T* Produce()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    inline GameObject& NewObject(const char* name, GameObject* parent, const Vector3f& position)
    {
        GameObject* go = Produce<GameObject>();
        go->Reset();
        go->SetName(name);
        AddComponent(*go, TypeOf<Transform>());
        if (parent)
            go->QueryTransform()->SetParent(parent->QueryTransform(), false);
        go->QueryTransform()->SetLocalPosition(position);
        return *go;
    }

    template<class T>
    T& Add(GameObject& go)
    {
        return *static_cast<T*>(AddComponent(go, TypeOf<T>()));
    }

    // The bytes a component's data begins with: its game object's reference.
    inline void AppendReference(dynamic_array<uint8_t>& bytes, const GameObject& go)
    {
        const int32_t fileID = go.GetInstanceID();
        const int64_t pathID = 0;
        uint8_t raw[12];
        std::memcpy(raw, &fileID, 4);
        std::memcpy(raw + 4, &pathID, 8);
        bytes.insert(bytes.end(), raw, raw + 12);
    }

    inline void Read(Object& object, const dynamic_array<uint8_t>& bytes, bool converting)
    {
        if (!converting)
        {
            ReadObjectFromVector(&object, bytes);
            return;
        }
        TypeTree tree(kMemTypeTree);
        if (!GenerateTypeTree(&object, 0, tree))
            return;
        MemoryCacheReader source(bytes);
        SafeBinaryRead read;
        read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
        read.InitRead(source);
        object.VirtualTransfer(read);
    }

    // Returns where the body ended (x + y).
    inline float Run(const uint8_t* data, size_t size)
    {
        PhysicsManager2D* manager = GetPhysicsManager2D();
        if (size == 0 || !manager || !manager->GetDefaultScene())
            return 0.0f;
        const int target = (data[0] & 0x7F) % kTargetCount;
        const bool converting = (data[0] & 0x80) != 0;

        Physics2DSettings* settings = Produce<Physics2DSettings>();
        settings->Reset();
        SetManagerInContext(kPhysics2DSettings, settings);
        settings->AwakeFromLoad(0);
        PhysicsMaterial2D* material = Produce<PhysicsMaterial2D>();
        material->Reset();
        GameObject& ground = NewObject("ground", nullptr, Vector3f(0.0f, -0.5f, 0.0f));
        Add<BoxCollider2D>(ground).SetSize(Vector2f(20.0f, 1.0f));
        GameObject& root = NewObject("body", nullptr, Vector3f(0.0f, 1.0f, 0.0f));
        Rigidbody2D& body = Add<Rigidbody2D>(root);
        BoxCollider2D& box = Add<BoxCollider2D>(root);
        CircleCollider2D& circle = Add<CircleCollider2D>(root);
        // Only what the object under test needs: making and destroying the rest took most of a run.
        GameObject* child = nullptr;
        EdgeCollider2D* edge = nullptr;
        if (target == kEdge || target == kBody)
        {
            child = &NewObject("child", &root, Vector3f(1.0f, 0.0f, 0.0f));
            Add<CircleCollider2D>(*child);
            edge = &Add<EdgeCollider2D>(*child);
        }
        GameObject* limb = nullptr;
        Object* joint = nullptr;
        WheelJoint2D* wheel = nullptr;
        if (target == kHinge || target == kFixed || target == kWheel)
        {
            limb = &NewObject("limb", nullptr, Vector3f(1.0f, 2.0f, 0.0f));
            Add<Rigidbody2D>(*limb);
            Add<BoxCollider2D>(*limb);
            if (target == kHinge)
                joint = &Add<HingeJoint2D>(*limb);
            else if (target == kFixed)
                joint = &Add<FixedJoint2D>(*limb);
            else
                joint = wheel = &Add<WheelJoint2D>(*limb);
        }
        AreaEffector2D* area = target == kArea ? &Add<AreaEffector2D>(ground) : nullptr;

        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        Object* object = settings;
        if (target == kMaterial)
            object = material;
        else if (target == kBody)
            object = &body;
        else if (target == kCircle)
            object = &circle;
        else if (target == kBox)
            object = &box;
        else if (target == kEdge)
            object = edge;
        else if (joint)
            object = joint;
        else if (target == kArea)
            object = area;
        GameObject* owner = &root;
        if (limb)
            owner = limb;
        else if (target == kEdge)
            owner = child;
        else if (target == kArea)
            owner = &ground;
        if (target >= kBody)
            AppendReference(bytes, *owner);
        bytes.insert(bytes.end(), data + 1, data + size);
        Read(*object, bytes, converting);
        object->CheckConsistency();
        if (target == kSettings)
            settings->AwakeFromLoad(0);
        body.SetMaterial(material);

        if (child)
            child->Activate();
        root.Activate();
        ground.Activate();
        if (limb)
            limb->Activate();
        // Whatever body the data named, the wheel turns on the main one.
        if (wheel)
            wheel->SetConnectedBody(body.GetInstanceID());
        // Stored settings may ask the solver for up to a million iterations a step, which took most of
        // the target's time: such a world is read and woken but not stepped.
        if (settings->GetVelocityIterations() <= kMaxSteppedIterations &&
            settings->GetPositionIterations() <= kMaxSteppedIterations)
        {
            for (int i = 0; i < 2; ++i)
                manager->Simulate(manager->GetDefaultScene(), 0.02f);
        }
        const Vector3f end = root.QueryTransform()->GetPosition();

        if (limb)
            DestroyObjectHighLevel(limb);
        DestroyObjectHighLevel(&root);
        DestroyObjectHighLevel(&ground);
        Object::DestroyObject(material);
        SetManagerInContext(kPhysics2DSettings, nullptr);
        Object::DestroyObject(settings);
        return end.x + end.y;
    }
}

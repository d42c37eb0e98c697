// Arbitrary bytes read as the stored 3D physics settings, which then take effect in a small scene (a
// ground box, a ball and a box body) stepped three times, with the layer matrix asked for every pair
// of layers. The first byte picks the reader (bit 0: the converting reader over the class's own
// tree); the rest is the manager's data. Shared by the fuzz target and the mutation test.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsScene.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Transform/Transform.h"

namespace physics_fuzz
{
    template<class T>
    T* Produce()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    inline GameObject& NewObject(const char* name, const Vector3f& position)
    {
        GameObject& go = CreateGameObject(name, "Transform", nullptr);
        go.QueryTransform()->SetPosition(position);
        return go;
    }

    // The manager's stored bytes with default values.
    inline dynamic_array<uint8_t> SeedBytes()
    {
        PhysicsManager* manager = Produce<PhysicsManager>();
        manager->Reset();
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToVector(*manager, bytes);
        Object::DestroyObject(manager);
        return bytes;
    }

    inline void ReadManager(PhysicsManager& manager, const uint8_t* data, size_t size, bool converting)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(data, data + size);
        if (!converting)
        {
            ReadObjectFromVector(&manager, bytes);
            return;
        }
        TypeTree tree(kMemTypeTree);
        if (!GenerateTypeTree(&manager, 0, tree))
            return;
        MemoryCacheReader source(bytes);
        SafeBinaryRead read;
        read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
        read.InitRead(source);
        manager.VirtualTransfer(read);
    }

    inline void Run(const uint8_t* data, size_t size)
    {
        if (size == 0 || !GetPhysicsKit())
            return;
        PhysicsManager* manager = Produce<PhysicsManager>();
        manager->Reset();
        ReadManager(*manager, data + 1, size - 1, (data[0] & 1) != 0);
        manager->CheckConsistency();
        SetManagerInContext(kPhysicsManager, manager);
        manager->AwakeFromLoad(0);
        // New scene settings reach the kit when the emptied scene is made again.
        PhysicsManager::RecreateEmptyScenes();
        GameObject& ground = NewObject("ground", Vector3f(0, -0.5f, 0));
        static_cast<BoxCollider*>(AddComponent(ground, TypeOf<BoxCollider>()))->SetSize(Vector3f(10, 1, 10));
        GameObject& ball = NewObject("ball", Vector3f(0, 1, 0));
        AddComponent(ball, TypeOf<SphereCollider>());
        AddComponent(ball, TypeOf<Rigidbody>());
        GameObject& box = NewObject("box", Vector3f(0.2f, 2.5f, 0));
        box.SetLayer(uint32_t(data[0] >> 3) & 31u);
        AddComponent(box, TypeOf<BoxCollider>());
        AddComponent(box, TypeOf<Rigidbody>());
        for (int i = 0; i < 3; ++i)
            manager->FixedUpdate();
        int ignored = 0;
        for (int a = 0; a < 32; ++a)
            for (int b = 0; b < 32; ++b)
                ignored += manager->GetIgnoreLayerCollision(a, b) ? 1 : 0;
        (void)ignored;
        DestroyObjectHighLevel(&box);
        DestroyObjectHighLevel(&ball);
        DestroyObjectHighLevel(&ground);
        SetManagerInContext(kPhysicsManager, nullptr);
        Object::DestroyObject(manager);
        PhysicsManager::RecreateEmptyScenes();
    }
}

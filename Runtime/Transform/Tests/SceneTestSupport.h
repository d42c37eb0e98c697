// Builds small scenes for the game object and transform tests: game objects with transforms,
// linked into trees before they awake, as loading does.
#pragma once

#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

namespace SceneTests
{
    class SceneBuilder
    {
    public:
        ~SceneBuilder() { DestroyAll(); }

        // A game object with a transform under parent (null for a root), not yet awake.
        GameObject& Add(const char* name, GameObject* parent = nullptr)
        {
            GameObject* go = static_cast<GameObject*>(
                Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
            go->Reset();
            go->SetName(name);
            Transform* t = static_cast<Transform*>(
                Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
            t->Reset();
            go->AppendComponentNoAwake(t);
            if (parent)
            {
                parent->QueryTransform()->AppendChildWithoutStorage(t);
                go->Activate();  // own flag only: the parent is not active yet
            }
            else
            {
                m_Roots.push_back(go);
                m_RootIDs.push_back(go->GetInstanceID());
            }
            return *go;
        }

        // Activates every root: the trees get their storage and join the active lists.
        void ActivateRoots()
        {
            for (GameObject* root : m_Roots)
                root->Activate();
        }

        // A tree of the given depth (a chain) under one root; returns the transforms root first.
        std::vector<Transform*> AddChain(const char* rootName, int depth)
        {
            std::vector<Transform*> chain;
            GameObject* parent = &Add(rootName);
            chain.push_back(parent->QueryTransform());
            for (int i = 1; i < depth; ++i)
            {
                parent = &Add("link", parent);
                chain.push_back(parent->QueryTransform());
            }
            return chain;
        }

        void DestroyAll()
        {
            for (int32_t id : m_RootIDs)
                if (GameObject* root = PPtr<GameObject>::FromInstanceID(id))
                    DestroyObjectHighLevel(root);
            m_Roots.clear();
            m_RootIDs.clear();
        }

        std::vector<GameObject*>& Roots() { return m_Roots; }

    private:
        std::vector<GameObject*> m_Roots;
        std::vector<int32_t> m_RootIDs;
    };
}

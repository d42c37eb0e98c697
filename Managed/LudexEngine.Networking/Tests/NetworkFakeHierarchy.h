// Transforms for the fake engine: one per game object, with a parent, a local position and a local
// rotation; world placement is composed through the parents. Also the engine's own quaternion math.
// Register the natives in a suite's set-up: internal calls stay resolved for the process, so a suite
// that uses them needs a process of its own (CTest gives each suite one).
#pragma once

#include <map>

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"

namespace NetworkTests
{
    struct FakeHierarchy
    {
        struct Node
        {
            LudexEngine::GameObject* owner;
            LudexEngine::Transform* parent;
            LudexEngine::Vector3 localPosition;
            LudexEngine::Quaternion localRotation;
        };
        std::map<LudexEngine::GameObject*, LudexEngine::Transform*> byObject;
        std::map<LudexEngine::Transform*, Node> nodes;

        // The game object's transform, made at the origin on first use.
        LudexEngine::Transform* TransformOf(LudexEngine::GameObject* gameObject);
        void SetParent(LudexEngine::GameObject* child, LudexEngine::GameObject* parent);
        Node& NodeOf(LudexEngine::GameObject* gameObject) { return nodes[TransformOf(gameObject)]; }
        LudexEngine::Vector3 WorldPosition(LudexEngine::Transform* transform);
        LudexEngine::Quaternion WorldRotation(LudexEngine::Transform* transform);

        // The hierarchy the natives read (none: transforms answer the origin and nothing moves).
        static inline FakeHierarchy* s_Current = nullptr;
        static void RegisterNatives();
        // Set by a suite before it starts the runtime: another suite of this process started it first
        // and may have resolved the transform calls to natives of its own.
        static inline bool s_SharedProcess = false;
    };
}

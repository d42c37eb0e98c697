// A component that records the transform messages its game object receives, in one shared log,
// and can run a transform operation from its destroy and deactivate hooks.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Runtime/GameObjects/Component.h"
#include "Runtime/GameObjects/GameObject.h"

namespace TransformTests
{
    extern std::vector<std::string> g_Log;

    class TransformMessageRecorder : public Component
    {
        LUDEX_DECLARE_OBJECT(TransformMessageRecorder, Component)
    public:
        TransformMessageRecorder(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        void WillDestroyComponent() override
        {
            if (onDestroy)
                onDestroy();
        }
        void Deactivate(int32_t) override
        {
            if (onDeactivate)
                onDeactivate();
        }
        std::function<void()> onDestroy;
        std::function<void()> onDeactivate;
        std::function<void()> onDimensionsChange;
        static void InitializeClass();
    };

    TransformMessageRecorder* AddRecorder(GameObject& go);
    // Records the hierarchy events of the given kinds for every entry of root's hierarchy.
    struct HierarchyEventProbe
    {
        HierarchyEventProbe();
        ~HierarchyEventProbe();
        void Watch(Transform& root);
        int32_t systems[3];
    };
}

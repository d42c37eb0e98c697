/*
 * Walks the transform tree with an explicit stack, notes instance IDs parent first, and looks each
 * ID up again just before sending.
 */
#include "Modules/UI/UIMessages.h"

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace UI
{
    void SendMessageToHierarchy(GameObject& root, const MessageIdentifier& message)
    {
        // The handlers may change the hierarchy: the objects are collected first and kept by ID.
        dynamic_array<int32_t> ids(kMemTempAlloc);
        dynamic_array<Transform*> stack(kMemTempAlloc);
        if (Transform* t = root.QueryComponent<Transform>())
            stack.push_back(t);
        else
            ids.push_back(root.GetInstanceID());
        while (!stack.empty())
        {
            Transform* t = stack.back();
            stack.pop_back();
            ids.push_back(t->GetGameObject().GetInstanceID());
            // Pushed last to first so that the first child is popped next: with children A and B,
            // A and its descendants are visited before B.
            for (int i = t->GetChildrenCount() - 1; i >= 0; --i)
                stack.push_back(&t->GetChild(i));
        }
        for (int32_t id : ids)
        {
            // An earlier handler may have destroyed this object, so an ID that no longer resolves
            // is skipped.
            GameObject* go = dynamic_ludex_cast<GameObject>(Object::IDToPointerThreadSafe(id, false));
            if (go == nullptr)
                continue;
            MessageArgument argument;
            go->SendMessageAny(message, argument);
        }
    }
}

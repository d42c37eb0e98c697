// The base of everything a game object holds: adds the owning game object and the operations
// through which the game object drives its components.
#pragma once

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"

class GameObject;

namespace Ludex
{
    class Component : public EditorExtension
    {
        LUDEX_DECLARE_OBJECT(Component, EditorExtension)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        Component(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode), m_GameObject(nullptr) {}

        virtual uint32_t GetSupportedMessages(int32_t /*classIndex*/) { return 0; }
        virtual void SupportedMessagesDidChange(uint32_t /*mask*/) {}
        virtual void WillDestroyComponent() {}
        virtual void Deactivate(int32_t /*deactivateMode*/) {}
        virtual bool HasEnabledProperty() const { return false; }
        virtual bool GetEnabled() const { return true; }
        virtual void SetEnabled(bool enabled);

        const char* GetName() const override;
        void SetName(const char* name) override;
        void AwakeFromLoad(int32_t) override {}
        void CheckConsistency() override;

        GameObject* GetGameObjectPtr() const { return m_GameObject; }
        GameObject& GetGameObject() const { return *m_GameObject; }
        void SetGameObjectInternal(GameObject* go) { m_GameObject = go; }
        int32_t GetGameObjectInstanceID() const;

        void SendMessageAny(const MessageIdentifier& message, MessageArgument& argument);

    protected:
        GameObject* m_GameObject;
    };
}

using Ludex::Component;

// Delivers a message to one object only.
void SendMessageDirect(Object& target, const MessageIdentifier& message, MessageArgument& argument);

/*
 * Ties a component to its game object: name, instance ID and messages go through the owner, and
 * the owner reference is loaded and repaired here. Transfer restores the pointer from the stored
 * reference, and CheckConsistency makes the game object list the component if it does not. A
 * component without an owner answers for itself or does nothing.
 */
#include "Runtime/GameObjects/Component.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace Ludex
{
    LUDEX_IMPLEMENT_CLASS(Component, EditorExtension, 2, "Ludex")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Component)

    void Component::SetEnabled(bool)
    {
        LogFormattedWithMode(kLogModeScriptingWarning, "Runtime/BaseClasses/Component", __LINE__, GetInstanceID(),
            "Component of class '%s' does not support SetEnabled calls. Do not call SetEnabled on this class.",
            GetClassName());
    }

    const char* Component::GetName() const
    {
        return m_GameObject ? m_GameObject->GetName() : GetClassName();
    }

    // The name belongs to the game object, so its other components report the new one too.
    void Component::SetName(const char* name)
    {
        if (m_GameObject)
            m_GameObject->SetName(name);
    }

    int32_t Component::GetGameObjectInstanceID() const
    {
        return m_GameObject ? m_GameObject->GetInstanceID() : 0;
    }

    void Component::CheckConsistency()
    {
        Super::CheckConsistency();
        if (!m_GameObject)
            return;
        if (m_GameObject->HoldsComponent(this))
            return;
        LogFormattedWithMode(kLogModeError, "Runtime/BaseClasses/Component", __LINE__, m_GameObject->GetInstanceID(),
            "CheckConsistency: GameObject does not reference component %s. Fixing.", GetClassName());
        // Not woken here: a repaired object wakes with the rest of its loaded batch.
        m_GameObject->AddComponentInternal(this, false);
    }

    void Component::SendMessageAny(const MessageIdentifier& message, MessageArgument& argument)
    {
        if (m_GameObject)
            m_GameObject->SendMessageAny(message, argument);
    }

    template<class TransferFunction>
    void Component::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        // With this flag the owner field is neither written nor read, and the pointer stays as it
        // is.
        if (transfer.GetFlags() & TransferInstructionFlags::CopyingObject)
            return;
        PPtr<GameObject> go(m_GameObject);
        transfer.Transfer(go, "m_GameObject", 0x41);
        // For a remapping transfer the compile-time constant does not decide: it is asked at run
        // time whether the pointer must be looked up again. The constexpr branch keeps that call
        // out of the other transfer types.
        bool apply = TransferFunction::kIsReading;
        if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
            apply = transfer.IsReadingPPtr();
        if (apply)
            m_GameObject = dynamic_ludex_cast<GameObject>(
                ResolveImmediateReference(go.GetInstanceID(), transfer.IsLoadingThread()));
    }

    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Component)
}

// A class with no handler for the message gets no call, and the sender is not told.
void SendMessageDirect(Object& target, const MessageIdentifier& message, MessageArgument& argument)
{
    MessageHandler& handler = GetMessageHandler();
    if (handler.WillHandleMessage(target.GetRuntimeTypeIndex(), message.messageID))
        handler.HandleMessage(&target, target.GetRuntimeTypeIndex(), message.messageID, argument);
}

#include "Runtime/GameObjects/Behaviour.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_CLASS_FULL(Behaviour, Component, 8, "", nullptr, true, false, &CreateBehaviourManagers, nullptr,
    &DestroyBehaviourManagers)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Behaviour)

namespace
{
    bool IsGameObjectActive(const Behaviour& behaviour)
    {
        GameObject* go = behaviour.GetGameObjectPtr();
        return go && go->IsActive();
    }
}

void Behaviour::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    RefreshManagerMembership(IsGameObjectActive(*this));
}

void Behaviour::Deactivate(int32_t)
{
    if (m_AddedToManagers)
    {
        m_AddedToManagers = 0;
        DetachFromManagers();
    }
}

void Behaviour::SetEnabled(bool value)
{
    if ((m_Enabled != 0) == value)
        return;
    m_Enabled = value ? 1 : 0;
    RefreshManagerMembership(IsGameObjectActive(*this));
}

void Behaviour::RefreshManagerMembership(bool active)
{
    if (active)
    {
        if (m_AddedToManagers == (m_Enabled != 0 ? 1 : 0))
            return;
        if (m_Enabled)
        {
            m_AddedToManagers = 1;
            AttachToManagers();
        }
        else
        {
            m_AddedToManagers = 0;
            DetachFromManagers();
        }
    }
    else if (m_AddedToManagers)
    {
        m_AddedToManagers = 0;
        DetachFromManagers();
    }
}

template<class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", 0x101);
    transfer.Align();
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Behaviour)

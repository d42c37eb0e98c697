// The component that can be switched on and off: registered with its update managers exactly
// while it is enabled and its game object is active.
#pragma once

#include "Runtime/GameObjects/BehaviourManager.h"
#include "Runtime/GameObjects/Component.h"

class Behaviour : public Component
{
    LUDEX_DECLARE_OBJECT(Behaviour, Component)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    Behaviour(MemLabelId label, ObjectCreationMode mode) : Component(label, mode), m_Enabled(1), m_AddedToManagers(0) {}

    void AwakeFromLoad(int32_t awakeMode) override;
    void Deactivate(int32_t deactivateMode) override;
    bool HasEnabledProperty() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    void SetEnabled(bool value) override;

    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}

    // Each concrete behaviour joins and leaves the managers it uses.
    virtual void AttachToManagers() = 0;
    virtual void DetachFromManagers() = 0;

    void RefreshManagerMembership(bool active);
    bool IsAddedToManagers() const { return m_AddedToManagers != 0; }

protected:
    uint8_t m_Enabled;
    uint8_t m_AddedToManagers;
};

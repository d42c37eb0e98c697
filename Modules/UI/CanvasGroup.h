// Fades, and switches interaction and raycast blocking for, the UI graphics below it.
#pragma once

#include "Runtime/GameObjects/Behaviour.h"

class Transform;

namespace UI
{
    class Canvas;

    class CanvasGroup : public Behaviour
    {
        LUDEX_DECLARE_OBJECT(CanvasGroup, Behaviour)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        CanvasGroup(MemLabelId label, ObjectCreationMode mode);

        void AwakeFromLoad(int32_t awakeMode) override;
        void CheckConsistency() override;
        void AttachToManagers() override;
        void DetachFromManagers() override;

        // Stores the value clamped to [0, 1]; an enabled group then tells its hierarchy.
        void SetAlpha(float value);
        float GetAlpha() const { return m_Alpha; }
        bool GetInteractable() const { return m_Interactable; }
        bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
        bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
        void SetInteractable(bool value) { m_Interactable = value; }
        void SetBlocksRaycasts(bool value) { m_BlocksRaycasts = value; }
        void SetIgnoreParentGroups(bool value);

        // Sends "OnCanvasGroupChanged" to the group's game object and its descendants when active.
        void NotifyChanged();

    private:
        float m_Alpha;
        bool m_Interactable;
        bool m_BlocksRaycasts;
        bool m_IgnoreParentGroups;
    };

    // The product of the enabled groups' alphas from start upward (through stop, when given), times
    // inherited; a group that ignores its parents ends the walk without inherited.
    float CalculateGroupAlpha(Transform* start, Transform* stop, float inherited);
}

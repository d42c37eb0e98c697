/*
 * Holds a group's alpha and flags, and tells the hierarchy below its game object when the alpha or
 * the parent-ignoring flag may have changed. Loading, attaching, detaching and two of the setters
 * lead to NotifyChanged, which stays silent on an inactive object. CalculateGroupAlpha is the
 * reading side: it walks up the transforms and multiplies what the enabled groups hold.
 */
#include "Modules/UI/CanvasGroup.h"

#include "Modules/UI/UIMessages.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

namespace UI
{
    LUDEX_IMPLEMENT_MODULE_CLASS(CanvasGroup, Behaviour, 225, "UI", "UI")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(CanvasGroup)

    namespace
    {
        float ClampUnit(float value)
        {
            // The negated test also catches NaN, which compares false with everything, and turns
            // it into 0.
            if (!(value >= 0.0f))
                return 0.0f;
            return value > 1.0f ? 1.0f : value;
        }
    }

    CanvasGroup::CanvasGroup(MemLabelId label, ObjectCreationMode mode)
        : Behaviour(label, mode)
        , m_Alpha(1.0f)
        , m_Interactable(true)
        , m_BlocksRaycasts(true)
        , m_IgnoreParentGroups(false)
    {
    }

    template<class TransferFunction>
    void CanvasGroup::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Alpha, "m_Alpha");
        transfer.Transfer(m_Interactable, "m_Interactable");
        transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts");
        transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups");
        transfer.Align();
    }
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(CanvasGroup)

    void CanvasGroup::AwakeFromLoad(int32_t awakeMode)
    {
        Super::AwakeFromLoad(awakeMode);
        // The message is left out only when bits 1 and 4 are both set: mode 5 is silent, modes 1
        // and 4 notify.
        if ((awakeMode & 5) != 5)
            NotifyChanged();
    }

    void CanvasGroup::CheckConsistency()
    {
        Super::CheckConsistency();
        // Loaded data can hold any float, so the range is restored here.
        m_Alpha = ClampUnit(m_Alpha);
    }

    void CanvasGroup::AttachToManagers()
    {
        NotifyChanged();
    }

    void CanvasGroup::DetachFromManagers()
    {
        NotifyChanged();
    }

    void CanvasGroup::SetAlpha(float value)
    {
        if (value == m_Alpha)
            return;
        m_Alpha = ClampUnit(value);
        if (GetEnabled())
            NotifyChanged();
    }

    void CanvasGroup::SetIgnoreParentGroups(bool value)
    {
        if (value == m_IgnoreParentGroups)
            return;
        m_IgnoreParentGroups = value;
        if (GetEnabled())
            NotifyChanged();
    }

    void CanvasGroup::NotifyChanged()
    {
        GameObject* go = GetGameObjectPtr();
        if (go == nullptr || !go->IsActive())
            return;
        SendMessageToHierarchy(*go, kOnCanvasGroupChanged);
    }

    float CalculateGroupAlpha(Transform* start, Transform* stop, float inherited)
    {
        if (start == nullptr)
            return inherited;
        // With alphas 0.5 and 0.8 on the way up and 0.5 inherited, the result is 0.4 * 0.5 = 0.2;
        // if the 0.8 group ignores its parents it is 0.4.
        float result = 1.0f;
        for (Transform* t = start; t != nullptr; t = t->GetParent())
        {
            GameObject* go = t->GetGameObjectPtr();
            CanvasGroup* group = go ? go->QueryComponent<CanvasGroup>() : nullptr;
            if (group != nullptr && group->GetEnabled())
            {
                result *= group->GetAlpha();
                if (group->GetIgnoreParentGroups())
                    return result;
            }
            // Tested after the multiplication, so the group on stop itself still counts.
            if (t == stop)
                break;
        }
        return result * inherited;
    }
}

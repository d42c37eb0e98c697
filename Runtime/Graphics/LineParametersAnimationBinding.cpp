/*
 * Each renderer class gets one float binding, built from two accessor templates and kept in its
 * own static slot, so the line and trail sides share code but no state. Initialize fills the slot
 * and registers it with the animation module, Get reads it, and Cleanup deletes it. Pointers
 * obtained from Get must not be used after Cleanup.
 */
#include "Runtime/Graphics/LineParametersAnimationBinding.h"

#include "Modules/Animation/Public/AnimationModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/LineParameters.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/TrailRenderer.h"

namespace
{
    typedef GenericPropertyBindingT<16> WidthBinding;

    WidthBinding* s_LineBinding = nullptr;
    WidthBinding* s_TrailBinding = nullptr;

    template<class RendererClass>
    float GetWidthMultiplier(Object& o)
    {
        return static_cast<RendererClass&>(o).GetParameters().widthMultiplier;
    }

    // Going through GetWritableParameters matters for a line renderer: it also marks the transform
    // dirty, and the width is part of the bounds.
    template<class RendererClass>
    void SetWidthMultiplier(Object& o, float value)
    {
        static_cast<RendererClass&>(o).GetWritableParameters().widthMultiplier = value;
    }

    template<class RendererClass>
    void InitializeWidthBinding(WidthBinding*& slot, int32_t bindingType)
    {
        IAnimation& animation = GetAnimationModule();
        if (!animation.IsRegistered())
            return;
        // A repeated call keeps the existing binding and registers it again, so a pointer already
        // returned by Get stays valid.
        if (slot == nullptr)
        {
            slot = LUDEX_NEW(WidthBinding, kMemAnimation)();
            slot->Register("m_Parameters.widthMultiplier", TypeOf<float>(), &GetWidthMultiplier<RendererClass>,
                &SetWidthMultiplier<RendererClass>, 0);
        }
        animation.RegisterAnimationBinding(TypeOf<RendererClass>(), bindingType, slot);
    }

    void CleanupWidthBinding(WidthBinding*& slot)
    {
        // The slot is still null when Initialize returned early, and null again after a first
        // cleanup.
        if (slot == nullptr)
            return;
        LUDEX_DELETE(slot, kMemAnimation);
        slot = nullptr;
    }
}

namespace LineParametersAnimationBinding
{
    void Initialize()
    {
        InitializeWidthBinding<LineRenderer>(s_LineBinding, kBindingType);
    }
    void Cleanup()
    {
        CleanupWidthBinding(s_LineBinding);
    }
    GenericPropertyBindingT<16>* Get()
    {
        return s_LineBinding;
    }
}

namespace TrailRendererParametersAnimationBinding
{
    void Initialize()
    {
        InitializeWidthBinding<TrailRenderer>(s_TrailBinding, kBindingType);
    }
    void Cleanup()
    {
        CleanupWidthBinding(s_TrailBinding);
    }
    GenericPropertyBindingT<16>* Get()
    {
        return s_TrailBinding;
    }
}

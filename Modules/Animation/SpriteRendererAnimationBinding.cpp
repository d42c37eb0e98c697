#include "Modules/Animation/SpriteRendererAnimationBinding.h"

#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/SpriteRenderer.h"

namespace
{
    typedef GenericPropertyBindingT<16> SpriteColorProperties;
    SpriteColorProperties* s_SpriteColorBinding = nullptr;

    SpriteRenderer& AsSpriteRenderer(Object& o)
    {
        return static_cast<SpriteRenderer&>(o);
    }

    template<int Channel>
    float GetSpriteColorChannel(Object& o)
    {
        return AsSpriteRenderer(o).GetColor().GetPtr()[Channel];
    }

    template<int Channel>
    void SetSpriteColorChannel(Object& o, float value)
    {
        SpriteRenderer& renderer = AsSpriteRenderer(o);
        ColorRGBAf color = renderer.GetColor();
        color.GetPtr()[Channel] = value;
        renderer.SetColor(color);
    }
}

namespace SpriteRendererAnimationBinding
{
    void Initialize()
    {
        GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache();
        if (cache == nullptr || s_SpriteColorBinding != nullptr)
            return;
        s_SpriteColorBinding = LUDEX_NEW(SpriteColorProperties, kMemAnimation)();
        const ClassDescriptor* floatType = TypeOf<float>();
        s_SpriteColorBinding->Register("m_Color.r", floatType, &GetSpriteColorChannel<0>, &SetSpriteColorChannel<0>, 0);
        s_SpriteColorBinding->Register("m_Color.g", floatType, &GetSpriteColorChannel<1>, &SetSpriteColorChannel<1>, 0);
        s_SpriteColorBinding->Register("m_Color.b", floatType, &GetSpriteColorChannel<2>, &SetSpriteColorChannel<2>, 0);
        s_SpriteColorBinding->Register("m_Color.a", floatType, &GetSpriteColorChannel<3>, &SetSpriteColorChannel<3>, 0);
        cache->RegisterIAnimationBinding(TypeOf<SpriteRenderer>(), kBindingType, s_SpriteColorBinding);
    }

    void Cleanup()
    {
        if (s_SpriteColorBinding == nullptr)
            return;
        LUDEX_DELETE(s_SpriteColorBinding, kMemAnimation);
        s_SpriteColorBinding = nullptr;
    }

    IAnimationBinding* Get()
    {
        return s_SpriteColorBinding;
    }
}

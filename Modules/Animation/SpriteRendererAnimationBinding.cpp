#include "Modules/Animation/SpriteRendererAnimationBinding.h"

#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"

namespace
{
    // The colour channels as float properties, and "m_Sprite" as the one object-reference property.
    class SpriteRendererProperties : public GenericPropertyBindingT<16>
    {
    public:
        typedef GenericPropertyBindingT<16> Base;

        SpriteRendererProperties() : m_SpriteHash(ComputeCRC32("m_Sprite", 8)) {}

        float ReadFloat(const BoundCurve& curve) const override
        {
            return curve.propertyIndex == kSpriteProperty ? 0.0f : Base::ReadFloat(curve);
        }
        void WriteFloat(const BoundCurve& curve, float value) const override
        {
            if (curve.propertyIndex != kSpriteProperty)
                Base::WriteFloat(curve, value);
        }
        int32_t ReadObjectReference(const BoundCurve& curve) const override
        {
            if (curve.propertyIndex != kSpriteProperty)
                return 0;
            return static_cast<SpriteRenderer*>(curve.targetObject)->GetSpritePPtr().GetInstanceID();
        }
        void WriteObjectReference(const BoundCurve& curve, int32_t instanceID) const override
        {
            if (curve.propertyIndex != kSpriteProperty)
                return;
            // A damaged clip may key any object: only sprites (or none) reach the renderer.
            Object* object = PPtr<Object>::FromInstanceID(instanceID);
            if (instanceID != 0 && (object == nullptr || !object->Is<Sprite>()))
                return;
            static_cast<SpriteRenderer*>(curve.targetObject)->SetSprite(PPtr<Sprite>::FromInstanceID(instanceID));
        }
        bool ResolvePath(const core::string& path, bool isObjectReference, GenericBinding& out) const override
        {
            if (!isObjectReference)
                return Base::ResolvePath(path, false, out);
            if (ComputeCRC32(path.c_str(), path.size()) != m_SpriteHash)
                return false;
            out.attribute = m_SpriteHash;
            out.customFlags = 0;
            return true;
        }
        const ClassDescriptor* BindProperty(Object& target, const GenericBinding& binding,
            int32_t& propertyIndex) const override
        {
            if (!binding.isObjectReference)
                return Base::BindProperty(target, binding, propertyIndex);
            if (binding.attribute != m_SpriteHash)
                return nullptr;
            propertyIndex = kSpriteProperty;
            return TypeOf<Sprite>();
        }

    private:
        // Past the float table, so a float access of the sprite curve never reaches a colour channel.
        static constexpr int32_t kSpriteProperty = 16;
        uint32_t m_SpriteHash;
    };

    SpriteRendererProperties* s_Binding = nullptr;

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
        if (cache == nullptr || s_Binding != nullptr)
            return;
        s_Binding = LUDEX_NEW(SpriteRendererProperties, kMemAnimation)();
        const ClassDescriptor* floatType = TypeOf<float>();
        s_Binding->Register("m_Color.r", floatType, &GetSpriteColorChannel<0>, &SetSpriteColorChannel<0>, 0);
        s_Binding->Register("m_Color.g", floatType, &GetSpriteColorChannel<1>, &SetSpriteColorChannel<1>, 0);
        s_Binding->Register("m_Color.b", floatType, &GetSpriteColorChannel<2>, &SetSpriteColorChannel<2>, 0);
        s_Binding->Register("m_Color.a", floatType, &GetSpriteColorChannel<3>, &SetSpriteColorChannel<3>, 0);
        cache->RegisterIAnimationBinding(TypeOf<SpriteRenderer>(), kBindingType, s_Binding);
    }

    void Cleanup()
    {
        if (s_Binding == nullptr)
            return;
        LUDEX_DELETE(s_Binding, kMemAnimation);
        s_Binding = nullptr;
    }

    IAnimationBinding* Get()
    {
        return s_Binding;
    }
}

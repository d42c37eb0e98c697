/*
 * Lets object-reference curves drive the sprite of a sprite renderer through one binding object
 * shared by the whole module. ResolvePath accepts a property by the CRC-32 of its name and stores
 * that hash in the binding, BindProperty turns the hash into a property index, and the
 * object-reference read and write act only on curves with that index. Initialize needs the binding
 * cache to exist first; Cleanup resets the pointer, so a later Initialize creates a new object.
 */
#include "Modules/Animation/SpriteRendererAnimationBinding.h"

#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"

namespace
{
    // "m_Sprite" as the one object-reference property; float curves (the colour's included) bind
    // through the renderer's stored fields.
    class SpriteRendererProperties : public GenericPropertyBindingT<16>
    {
    public:
        // The length 8 counts the characters without the terminator, as path.size() does in
        // ResolvePath; the two hashes match only because both leave it out.
        SpriteRendererProperties() : m_SpriteHash(ComputeCRC32("m_Sprite", 8)) {}

        float ReadFloat(const BoundCurve&) const override { return 0.0f; }
        void WriteFloat(const BoundCurve&, float) const override {}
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
            // ID 0 skips the type check and clears the sprite. A nonzero ID that finds no object
            // returns early, so the renderer keeps the sprite it had.
            if (instanceID != 0 && (object == nullptr || !object->Is<Sprite>()))
                return;
            static_cast<SpriteRenderer*>(curve.targetObject)->SetSprite(PPtr<Sprite>::FromInstanceID(instanceID));
        }
        bool ResolvePath(const core::string& path, bool isObjectReference, GenericBinding& out) const override
        {
            if (!isObjectReference || ComputeCRC32(path.c_str(), path.size()) != m_SpriteHash)
                return false;
            out.attribute = m_SpriteHash;
            out.customFlags = 0;
            return true;
        }
        const ClassDescriptor* BindProperty(Object&, const GenericBinding& binding,
            int32_t& propertyIndex) const override
        {
            if (!binding.isObjectReference || binding.attribute != m_SpriteHash)
                return nullptr;
            propertyIndex = kSpriteProperty;
            // This is the type of the value the curve carries, not of the renderer it is bound to;
            // null above means the property is refused.
            return TypeOf<Sprite>();
        }

    private:
        static constexpr int32_t kSpriteProperty = 0;
        uint32_t m_SpriteHash;
    };

    SpriteRendererProperties* s_Binding = nullptr;
}

namespace SpriteRendererAnimationBinding
{
    void Initialize()
    {
        GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache();
        // The second condition makes repeated calls harmless: one object is created and registered
        // until Cleanup.
        if (cache == nullptr || s_Binding != nullptr)
            return;
        s_Binding = LUDEX_NEW(SpriteRendererProperties, kMemAnimation)();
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

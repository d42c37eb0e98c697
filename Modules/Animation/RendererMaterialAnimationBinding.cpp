/*
 * Turns the text path of a material curve into a compact attribute and then into reads and writes
 * on a renderer. ResolvePath packs a name hash, a component and a kind into the attribute;
 * BindProperty swaps the hash for the shader property id; ReadFloat and WriteFloat unpack that
 * bound value on each access. Writes land in the renderer's custom property sheet, which reads
 * consult before the materials. One shared binding object serves all curves and exists between
 * Initialize and Cleanup.
 */
#include "Modules/Animation/RendererMaterialAnimationBinding.h"

#include <cstring>

#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/GraphicsModuleHelpers.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/SharedPropertySheet.h"
#include "Runtime/Shaders/Material.h"

namespace
{
    namespace rma = RendererMaterialAnimationBinding;

    constexpr char kMaterialPathPrefix[] = "material.";
    constexpr size_t kMaterialPathPrefixLength = sizeof(kMaterialPathPrefix) - 1;

    // "r", "g", "b", "a" are colour components; "x", "y", "z", "w" vector components.
    bool ParseMaterialComponent(char c, uint32_t& component, uint32_t& kind)
    {
        static const char kColor[] = "rgba";
        static const char kVector[] = "xyzw";
        // Both strings share one index, so "g" and "y" each give component 1 and differ only in
        // kind.
        for (uint32_t i = 0; i < 4; ++i)
        {
            if (c == kColor[i] || c == kVector[i])
            {
                component = i;
                kind = c == kColor[i] ? rma::kColorComponent : rma::kVectorComponent;
                return true;
            }
        }
        return false;
    }

    Material* RendererMaterialAt(const Renderer& renderer, int32_t slot)
    {
        // The slot's instance ID may resolve to nothing or to an object of another type; both give
        // null, which callers treat as a slot to skip.
        Object* object = PPtr<Object>::FromInstanceID(renderer.GetMaterial(slot));
        return object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
    }

    class RendererMaterialProperties : public IAnimationBinding
    {
    public:
        float ReadFloat(const BoundCurve& curve) const override
        {
            const Renderer& renderer = static_cast<const Renderer&>(*curve.targetObject);
            const uint32_t attribute = uint32_t(curve.propertyIndex);
            const int32_t id = int32_t(rma::CodeOf(attribute));
            const bool isFloat = rma::KindOf(attribute) == rma::kFloat;
            // The sheet comes first because WriteFloat stores there, so an animated value reads
            // back as written even when a material has the same property.
            if (const SharedPropertySheet* custom = renderer.GetCustomProperties())
            {
                const ShaderPropertySheet& sheet = custom->sheet;
                const int i = sheet.Find(isFloat ? kShaderPropFloat : kShaderPropVector, id);
                if (i >= 0)
                    return isFloat ? sheet.GetFloatAt(i) : sheet.GetVectorAt(i).GetPtr()[rma::ComponentOf(attribute)];
            }
            // The first material that has the property decides the value; later slots are not
            // consulted.
            for (int32_t slot = 0; slot < renderer.GetMaterialCount(); ++slot)
            {
                Material* material = RendererMaterialAt(renderer, slot);
                if (material == nullptr || !material->HasProperty(id))
                    continue;
                return isFloat ? material->GetFloat(id) : material->GetColor(id).GetPtr()[rma::ComponentOf(attribute)];
            }
            return 0.0f;
        }

        void WriteFloat(const BoundCurve& curve, float value) const override
        {
            Renderer& renderer = static_cast<Renderer&>(*curve.targetObject);
            const uint32_t attribute = uint32_t(curve.propertyIndex);
            const int32_t id = int32_t(rma::CodeOf(attribute));
            const uint32_t kind = rma::KindOf(attribute);
            // The kind field has two bits, so 3 can be encoded although no kind uses it. Leaving
            // here also avoids creating a property sheet for a curve that writes nothing.
            if (kind > rma::kFloat)
                return;
            ShaderPropertySheet& sheet = renderer.GetOrCreateCustomProperties()->sheet;
            if (kind == rma::kFloat)
                sheet.SetFloat(id, value);
            else
                sheet.SetVectorComponent(id, rma::ComponentOf(attribute), Vector4f(0, 0, 0, 0),
                    kind == rma::kColorComponent ? kShaderPropFlagGammaColor : 0, value);
            // Has to follow the store above so that the hash is taken over the new value.
            sheet.ComputeHash();
            // A renderer with a real-time lightmap tells the GI runtime its new emission colour.
            if (kind != rma::kFloat && rma::ComponentOf(attribute) == 2 && id == GetEmissionColorPropertyName().index &&
                renderer.GetLightmapIndexDynamic() <= 0xFFFD)
                if (IEnlighten* gi = GetIEnlighten())
                {
                    // The curve carries a single component, so the whole vector is read back from
                    // the sheet to pass a complete colour. The test on component 2 means that one
                    // of the colour's curves triggers this, not each of them.
                    const int i = sheet.Find(kShaderPropVector, id);
                    if (i >= 0)
                    {
                        const Vector4f color = sheet.GetVectorAt(i);
                        gi->SetRendererEmissionColor(renderer, ColorRGBAf(color.x, color.y, color.z, color.w));
                    }
                }
        }

        // Material curves hold floats only: ResolvePath and BindProperty both turn object
        // references away, so this pair has nothing to store or return.
        void WriteObjectReference(const BoundCurve&, int32_t) const override {}
        int32_t ReadObjectReference(const BoundCurve&) const override { return 0; }

        bool ResolvePath(const core::string& path, bool isObjectReference, GenericBinding& out) const override
        {
            if (isObjectReference || path.size() <= kMaterialPathPrefixLength ||
                std::strncmp(path.c_str(), kMaterialPathPrefix, kMaterialPathPrefixLength) != 0)
                return false;
            core::string name = path.substr(kMaterialPathPrefixLength);
            uint32_t component = 0;
            uint32_t kind = rma::kFloat;
            const size_t dot = name.find('.');
            if (dot != core::string::npos)
            {
                // A difference of 2 means exactly one character follows the first dot. For
                // "material._Color.g" the name is "_Color.g" with size 8 and dot 6, which gives
                // component 1 and the colour kind; "_Color.gb" or a second dot fails.
                if (name.size() - dot != 2 || !ParseMaterialComponent(name[dot + 1], component, kind))
                    return false;
                name.resize(dot);
            }
            // No shader property has an empty name: "material." and "material..r" bind nothing rather
            // than register "" as a property name and animate a sheet entry no shader reads.
            if (name.empty())
                return false;
            // Constructed for its effect of registering the name: the attribute keeps only a hash,
            // and BindProperty must later get an id from that.
            FastPropertyName registered(name.c_str());
            // Only the low 28 bits of the hash survive the packing. Component 1 of a colour adds
            // 0x50000000 to them, which is 1 in bits 28-29 and 1 in bits 30-31.
            out.attribute = rma::MakeAttribute(PropertyNameHash(name.c_str()), component, kind);
            out.customFlags = 0;
            return true;
        }

        const ClassDescriptor* BindProperty(Object&, const GenericBinding& binding,
            int32_t& propertyIndex) const override
        {
            if (binding.isObjectReference)
                return nullptr;
            int32_t id = kShaderPropertyIdUnset;
            PropertyIdFromNameHash(id, rma::CodeOf(binding.attribute));
            // The bound attribute has room for 28 bits of id: built-in (tagged) ids and unknown
            // names do not bind.
            if (id < 0 || uint32_t(id) > 0x0FFFFFFFu)
                return nullptr;
            // Same layout as the unbound attribute, with the id in place of the hash: id 5,
            // component 1, colour kind gives 0x50000005. A float property sets bit 31 and so turns
            // negative as int32_t, which is why the accessors cast back to uint32_t before
            // unpacking.
            propertyIndex = int32_t(rma::MakeAttribute(uint32_t(id), uint32_t(rma::ComponentOf(binding.attribute)),
                rma::KindOf(binding.attribute)));
            // Colours and vectors are reported as float too, since each curve drives one
            // component.
            return TypeOf<float>();
        }
    };

    RendererMaterialProperties* s_MaterialBinding = nullptr;
}

namespace RendererMaterialAnimationBinding
{
    void Initialize()
    {
        GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache();
        // A repeated call keeps the existing binding instead of creating and registering a second
        // one.
        if (cache == nullptr || s_MaterialBinding != nullptr)
            return;
        s_MaterialBinding = LUDEX_NEW(RendererMaterialProperties, kMemAnimation)();
        cache->RegisterIAnimationBinding(TypeOf<Renderer>(), kBindingType, s_MaterialBinding);
    }

    void Cleanup()
    {
        if (s_MaterialBinding == nullptr)
            return;
        LUDEX_DELETE(s_MaterialBinding, kMemAnimation);
        // Besides making Get answer null, this lets a later Initialize create the binding again.
        s_MaterialBinding = nullptr;
    }

    IAnimationBinding* Get()
    {
        return s_MaterialBinding;
    }
}

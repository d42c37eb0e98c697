/*
 * Connects animation curves to renderers. A path such as m_Materials.Array.data[2] is parsed into
 * a slot index, which the binding keeps as its attribute and BindProperty hands out as the
 * property index; reads and writes then use that index to reach the material list. The shadow and
 * sorting curves go through float getters and setters registered by name instead. Both binding
 * objects are shared by the whole process: Initialize makes them and Cleanup deletes them.
 */
#include "Runtime/Graphics/RendererAnimationBinding.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Modules/Animation/Public/AnimationModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Shaders/Material.h"

namespace
{
    constexpr char kMaterialSlotPrefix[] = "m_Materials.Array.data[";

    RendererMaterialSlotBinding* s_MaterialSlots = nullptr;
    GenericPropertyBindingT<16>* s_Properties = nullptr;

    Renderer& AsRenderer(Object& o)
    {
        return static_cast<Renderer&>(o);
    }

    float GetReceiveShadows(Object& o)
    {
        return AsRenderer(o).GetReceiveShadows() ? 1.0f : 0.0f;
    }

    void SetReceiveShadows(Object& o, float value)
    {
        // Curves carry floats, so the flag is on once the value lies more than 0.001 from zero on
        // either side: 0.0005 gives false, 0.5 and -1 give true.
        AsRenderer(o).SetReceiveShadows(value < -0.001f || value > 0.001f);
    }

    float GetSortingOrder(Object& o)
    {
        return float(AsRenderer(o).GetSortingOrder());
    }

    void SetSortingOrder(Object& o, float value)
    {
        // Rounds to the nearest integer with halves going up, so a blend from order 2 to 3
        // switches at 2.5. Using floor keeps the steps even below zero, where a plain cast would
        // cut towards zero: -1.2 gives -1 and -1.7 gives -2.
        AsRenderer(o).SetSortingOrder(int16_t(int32_t(std::floor(value + 0.5f))));
    }
}

void RendererMaterialSlotBinding::WriteObjectReference(const BoundCurve& curve, int32_t instanceID) const
{
    Renderer& renderer = AsRenderer(*curve.targetObject);
    // The material list can shrink after a curve was bound and SetMaterial does no bounds check,
    // so the index is tested on every write.
    if (curve.propertyIndex >= 0 && curve.propertyIndex < renderer.GetMaterialCount())
        renderer.SetMaterial(instanceID, curve.propertyIndex);
}

int32_t RendererMaterialSlotBinding::ReadObjectReference(const BoundCurve& curve) const
{
    const Renderer& renderer = AsRenderer(*curve.targetObject);
    if (curve.propertyIndex >= 0 && curve.propertyIndex < renderer.GetMaterialCount())
        return renderer.GetMaterial(curve.propertyIndex);
    return 0;
}

bool RendererMaterialSlotBinding::ResolvePath(const core::string& path, bool isObjectReference,
    GenericBinding& out) const
{
    // The prefix compare leaves out the terminating zero, so any index may follow the bracket;
    // strtol then starts just behind it and stops at the closing one.
    const size_t open = path.find('[');
    if (!isObjectReference || open == core::string::npos || path.find(']', open) == core::string::npos ||
        std::strncmp(path.c_str(), kMaterialSlotPrefix, sizeof(kMaterialSlotPrefix) - 1) != 0)
        return false;
    const long index = std::strtol(path.c_str() + open + 1, nullptr, 10);
    // Every negative index is refused, not only -1: a bound -2 would pass the "index < material count"
    // test of the reads and writes and reach the material array out of range. Indices past the int
    // range have no slot either.
    if (index < 0 || index > 0x7FFFFFFF)
        return false;
    out.attribute = uint32_t(index);
    out.customFlags = 0;
    return true;
}

const ClassDescriptor* RendererMaterialSlotBinding::BindProperty(Object&, const GenericBinding& binding,
    int32_t& propertyIndex) const
{
    if (!binding.isObjectReference)
        return nullptr;
    // ResolvePath lets through nothing above 0x7FFFFFFF, so an attribute it made stays
    // non-negative in this cast.
    propertyIndex = int32_t(binding.attribute);
    return TypeOf<Material>();
}

namespace RendererAnimationBinding
{
    void Initialize()
    {
        IAnimation& animation = GetAnimationModule();
        if (!animation.IsRegistered())
            return;
        // The two objects are made together, so one pointer stands for both. A repeated call makes
        // nothing new but registers the same objects again.
        if (s_MaterialSlots == nullptr)
        {
            s_MaterialSlots = LUDEX_NEW(RendererMaterialSlotBinding, kMemAnimation)();
            s_Properties = LUDEX_NEW(GenericPropertyBindingT<16>, kMemAnimation)();
            s_Properties->Register("m_ReceiveShadows", TypeOf<bool>(), &GetReceiveShadows, &SetReceiveShadows, 0);
            s_Properties->Register("m_SortingOrder", TypeOf<int>(), &GetSortingOrder, &SetSortingOrder, 1);
        }
        animation.RegisterAnimationBinding(TypeOf<Renderer>(), kMaterialSlotBindingType, s_MaterialSlots);
        animation.RegisterAnimationBinding(TypeOf<Renderer>(), kPropertyBindingType, s_Properties);
    }

    void Cleanup()
    {
        if (s_MaterialSlots == nullptr)
            return;
        LUDEX_DELETE(s_MaterialSlots, kMemAnimation);
        LUDEX_DELETE(s_Properties, kMemAnimation);
        // Cleared so that a later Initialize makes new objects instead of registering deleted
        // ones.
        s_MaterialSlots = nullptr;
        s_Properties = nullptr;
    }

    RendererMaterialSlotBinding* GetMaterialSlotBinding()
    {
        return s_MaterialSlots;
    }

    GenericPropertyBindingT<16>* GetPropertyBinding()
    {
        return s_Properties;
    }
}

/*
 * Resolves curve identifiers (path, type, attribute, script) into BoundCurve records, so that
 * later writes need no path or name lookup. CurveIDLookup gives each distinct CurveID a dense
 * index, and BindCurves stores the result of BindOne at that index. BindOne sends game objects,
 * transforms and materials through BindCurve, which may fall back to type tree offsets cached per
 * type, and other types through the generic binding cache. SetFloatValue and the transform pose
 * binding then use the records. These hold raw pointers, so they are valid only as long as their
 * targets live.
 */
#include "Modules/Animation/AnimationBinder.h"

#include <xxhash.h>

#include <cstdlib>
#include <cstring>

#include "Modules/Animation/Animator.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Created by InitializeAnimationBinder and null again after CleanupAnimationBinder.
    AnimationBinder* s_AnimationBinder = nullptr;

    const uint32_t kCurveHashSeed = 0x8F37154Bu;
    const uint32_t kTransformPersistentTypeID = 4;
    const uint32_t kBinderMetaDontAnimate = 0x800000;
    const uint32_t kBinderMetaTreatAsBool = 0x100;
    // The low 24 bits: the largest property id that can be packed is 16777215.
    const size_t kPropertyIDMask = 0xFFFFFF;

    uint32_t HashCurveIDText(const char* text)
    {
        return XXH32(text, std::strlen(text), kCurveHashSeed);
    }

    bool CurveAttributeStartsWith(const char* text, const char* prefix)
    {
        return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
    }

    // Compares prefixes, so the whole channel "m_LocalPosition" and the single float
    // "m_LocalPosition.x" both count.
    bool IsTransformChannel(const char* attribute)
    {
        return CurveAttributeStartsWith(attribute, "m_LocalRotation") ||
            CurveAttributeStartsWith(attribute, "m_LocalEuler") ||
            CurveAttributeStartsWith(attribute, "m_LocalPosition") ||
            CurveAttributeStartsWith(attribute, "m_LocalScale");
    }

    // Kind and component of a material property suffix; false for an unknown one.
    bool ClassifyMaterialSuffix(char selector, char last, bool selectorIsLast, int32_t& kind, int32_t& component)
    {
        // The default for the colour and vector letters; 's' and 'o' replace it. It is written
        // even when the result is false, so the outputs mean something only on true.
        kind = kBindMaterialVectorComponent;
        switch (selector)
        {
            // Red counts only as a one-letter suffix, while the other letters are decided without
            // looking at selectorIsLast.
            case 'r': component = 0; return selectorIsLast;
            case 'x': component = 0; return true;
            case 'g':
            case 'y': component = 1; return true;
            case 'b':
            case 'z': component = 2; return true;
            case 'a':
            case 'w': component = 3; return true;
            // Scale and offset share one four-part vector: "sx" gives 0, "sy" 1, "ox" 2 and "oy"
            // 3. Any last character other than 'x' selects the second part of the pair.
            case 's':
                kind = kBindMaterialScaleOffset;
                component = last == 'x' ? 0 : 1;
                return true;
            case 'o':
                kind = kBindMaterialScaleOffset;
                component = last == 'x' ? 2 : 3;
                return true;
            default: return false;
        }
    }

    // Attributes "[n].name.suffix", "name.suffix", "[n].name" or "name".
    bool BindMaterialAttribute(const char* attribute, void*& targetPtr, int32_t& bindType)
    {
        // For "[1].tint.g" the index becomes 1, rest points at "tint.g", the name is "tint", and
        // the suffix gives a vector component with index 1. Without brackets the index stays 0.
        const char* rest = attribute;
        long materialIndex = 0;
        if (attribute[0] == '[')
        {
            const char* dot = std::strchr(attribute, '.');
            if (dot == nullptr)
                return false;
            // Parsing starts after the bracket and stops at the first non-digit, so "[12]" gives
            // 12. A minus sign is accepted too; SetFloatValue checks the range when it writes.
            materialIndex = std::strtol(attribute + 1, nullptr, 10);
            rest = dot + 1;
        }
        const char* dot = std::strchr(rest, '.');
        core::string name = dot != nullptr ? core::string(rest, size_t(dot - rest)) : core::string(rest);
        int32_t kind = kBindMaterialFloat;
        int32_t component = 0;
        // Without a suffix the defaults stand and the property is written as a plain float.
        if (dot != nullptr)
        {
            const size_t length = std::strlen(attribute);
            const char last = attribute[length - 1];
            if (!ClassifyMaterialSuffix(dot[1], last, dot + 1 == attribute + length - 1, kind, component))
                return false;
        }
        const FastPropertyName property(name.c_str());
        // Only ids that survive the 24 bits of the packed kind: any other would name another property.
        if (property.index < 0 || size_t(property.index) > kPropertyIDMask)
            return false;
        bindType = animation_binder::PackMaterialBinding(kind, property.index, component);
        // The pointer carries the material index, not an address, and must not be dereferenced.
        // Index 0 makes it null, so a null targetPtr is a valid material binding.
        targetPtr = reinterpret_cast<void*>(static_cast<intptr_t>(materialIndex));
        return true;
    }

    // Matches the exact type name, so any field type not named here stays unbound.
    int32_t ClassifyTypeTreeNode(const TypeTreeIterator& node)
    {
        if ((node.GetNode().metaFlags & kBinderMetaDontAnimate) != 0)
            return kUnbound;
        const char* type = node.Type();
        if (std::strcmp(type, "float") == 0)
            return kBindFloat;
        if (std::strcmp(type, "bool") == 0)
            return kBindBool;
        // A UInt8 without the flag falls through to kUnbound, because its name alone does not show
        // that it holds a bool.
        if (std::strcmp(type, "UInt8") == 0 && (node.GetNode().metaFlags & kBinderMetaTreatAsBool) != 0)
            return kBindBool;
        if (std::strcmp(type, "int") == 0)
            return kBindInt;
        if (std::strcmp(type, "PPtr<Material>") == 0)
            return kBindMaterialPPtr;
        if (std::strcmp(type, "PPtr<Sprite>") == 0)
            return kBindSpritePPtr;
        return kUnbound;
    }

    // One float of the transform's stored pose ("m_LocalPosition.x", "m_LocalRotation.w", ...). The
    // stored fields are copies made while transferring (the live pose is in the transform's
    // hierarchy), so the type tree gives them no offset: such a curve is a float field written
    // through the transform.
    bool ParsePoseComponent(const char* attribute, Transform::PoseField& field, int32_t& component)
    {
        static const struct
        {
            const char* name;
            Transform::PoseField field;
            int32_t components;
        } kFields[] = {{"m_LocalRotation", Transform::kPoseRotation, 4},
            {"m_LocalPosition", Transform::kPosePosition, 3}, {"m_LocalScale", Transform::kPoseScale, 3}};
        for (const auto& f : kFields)
        {
            const size_t length = std::strlen(f.name);
            // The order of these tests keeps the reads inside the string: each character is looked
            // at only once the one before it is known not to be the terminator.
            // "m_LocalPosition.y" passes with length 15: a dot at 15, 'y' at 16 and the end at 17.
            if (std::strncmp(attribute, f.name, length) != 0 || attribute[length] != '.' ||
                attribute[length + 1] == '\0' || attribute[length + 2] != '\0')
                continue;
            const char* const kNames = "xyzw";
            const char* at = std::strchr(kNames, attribute[length + 1]);
            // The position in "xyzw" is the component number. "m_LocalScale.w" gives 3, which is
            // outside the three scale components, so it fails.
            if (at == nullptr || at - kNames >= f.components)
                return false;
            field = f.field;
            component = int32_t(at - kNames);
            return true;
        }
        return false;
    }

    // Reads and writes the pose floats of transforms; the property index is field * 4 + component.
    class TransformPoseBinding : public IAnimationBinding
    {
    public:
        float ReadFloat(const BoundCurve& curve) const override
        {
            // The cast relies on BindOne, which installs this binding only on records whose target
            // is a Transform.
            const Transform* transform = static_cast<const Transform*>(curve.targetObject);
            return transform != nullptr
                ? transform->GetLocalPoseComponent(Transform::PoseField(curve.propertyIndex / 4),
                      curve.propertyIndex % 4)
                : 0.0f;
        }
        void WriteFloat(const BoundCurve& curve, float value) const override
        {
            // WriteTransformPoseComponent does not call QueueChanges itself, so it is done here,
            // and only if the write took place.
            if (animation_binder::WriteTransformPoseComponent(curve, value, 0))
                static_cast<Transform*>(curve.targetObject)->QueueChanges();
        }
        void WriteObjectReference(const BoundCurve&, int32_t) const override {}
        int32_t ReadObjectReference(const BoundCurve&) const override { return 0; }
        // BindOne installs this binding directly, so nothing is resolved through it and both
        // lookups report failure.
        bool ResolvePath(const core::string&, bool, GenericBinding&) const override { return false; }
        const ClassDescriptor* BindProperty(Object&, const GenericBinding&, int32_t&) const override { return nullptr; }
    };
    // Holds no state, so one instance serves all records. Its address also identifies pose records
    // in WriteTransformPoseComponent.
    TransformPoseBinding s_TransformPoseBinding;

    // Walks depth first and stops at a marked transform, since its entry stands for the whole
    // subtree. If A and its child B are both marked, only A is listed.
    void CollectMarked(Transform& transform, const core::hash_set<Transform*>& marked,
        dynamic_array<Transform*>& affected)
    {
        if (marked.find(&transform) != marked.end())
        {
            affected.push_back(&transform);
            return;
        }
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            CollectMarked(transform.GetChild(i), marked, affected);
    }
}

// Returns false for a record of any other kind, so a caller can try it first and then fall back to
// another way of writing. A caller that succeeds has to queue the transform's changes itself.
bool animation_binder::WriteTransformPoseComponent(const BoundCurve& curve, float value, uint64_t extraSystems)
{
    // Comparing the binding's address is what makes the cast below valid.
    if (curve.customBinding != &s_TransformPoseBinding || curve.targetObject == nullptr)
        return false;
    static_cast<Transform*>(curve.targetObject)
        ->SetLocalPoseComponentWithExtraMask(Transform::PoseField(curve.propertyIndex / 4), curve.propertyIndex % 4,
            value, extraSystems);
    return true;
}

void CurveID::CalculateHash()
{
    // Type and script are not part of the hash, so ids that differ only in those collide and are
    // told apart by operator==.
    const uint32_t value = HashCurveIDText(path) ^ kTransformPersistentTypeID ^ HashCurveIDText(attribute);
    // Results 0, 1 and 2 all become 2, so a calculated hash is never 0 or 1.
    hash = value <= 2 ? 2 : value;
}

// The hash comes first as a cheap rejection before the string compares. Both ids need
// CalculateHash beforehand, or equal ids can compare as different.
bool CurveID::operator==(const CurveID& other) const
{
    return hash == other.hash && type == other.type && std::strcmp(path, other.path) == 0 &&
        std::strcmp(attribute, other.attribute) == 0 && script == other.script;
}

int32_t CurveIDLookup::Insert(const CurveID& id)
{
    // The current size is the index a new id would get. If an equal id is present, insert returns
    // the existing entry and the probe's index is dropped: A, B, A yields 0, 1, 0. This keeps the
    // indices dense, which BindCurves needs to size its array.
    const Entry probe{id, int32_t(m_Set.size())};
    return m_Set.insert(probe).first->index;
}

void CurveIDLookup::Prepare(size_t bucketCount)
{
    // Grows the table but does not shrink it, so a smaller request has no effect.
    if (m_Set.bucket_count() < bucketCount)
        m_Set.resize(bucketCount);
}

AnimationBinder::~AnimationBinder()
{
    // The map holds raw pointers to trees that BindSerializedField allocated under this same
    // label, so they have to be freed by hand.
    for (auto& cached : m_TypeTrees)
        LUDEX_DELETE(cached.second, kMemAnimation);
}

// On false the record has not been touched. On true, marked is set only for curves that move a
// transform.
bool AnimationBinder::BindOne(const CurveID& id, Transform& root, BoundCurve& record, Transform*& marked)
{
    // An empty path names the root itself.
    Transform* transform = id.path[0] == '\0' ? &root : root.FindRelativeTransformWithPath(id.path, false);
    if (transform == nullptr || id.type == nullptr || id.type == TypeOf<Animator>())
        return false;
    Object* target = nullptr;
    void* targetPtr = nullptr;
    int32_t bindType = kUnbound;
    // The comparison is exact: a type derived from Transform takes the generic path below.
    if (id.type == TypeOf<GameObject>() || id.type == TypeOf<Transform>() || id.type == TypeOf<Material>())
    {
        if (id.type == TypeOf<GameObject>())
            target = &transform->GetGameObject();
        else if (id.type == TypeOf<Transform>())
            target = transform;
        else
            target = transform->GetGameObject().QueryComponent<Renderer>();
        // A material curve targets the Renderer, which may be absent on this game object; that is
        // the null case here.
        if (target == nullptr || !BindCurve(id.type, *target, id.attribute, targetPtr, bindType))
            return false;
        record = BoundCurve();
        record.targetPtr = targetPtr;
        record.bindType = bindType;
        record.targetObject = target;
        Transform::PoseField field;
        int32_t component = 0;
        // BindCurve pointed this record at the stored copy of the component. The custom binding
        // makes writes go through the transform, where the live pose is.
        if (id.type == TypeOf<Transform>() && ParsePoseComponent(id.attribute, field, component))
        {
            record.customBinding = &s_TransformPoseBinding;
            // Four slots per field leave room for the largest one, the rotation. Field 1 with
            // component 2 packs to 6, and 6 / 4 and 6 % 4 give 1 and 2 back.
            record.propertyIndex = int32_t(field) * 4 + component;
        }
    }
    else
    {
        GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache();
        if (cache == nullptr)
            return false;
        GenericBinding binding;
        cache->CreateGenericBinding(id.path, id.type, id.script != nullptr ? id.script->GetInstanceID() : 0,
            id.attribute, false, binding);
        BoundCurve bound;
        // A returned descriptor is not enough: a record still marked kUnbound also counts as a
        // failure.
        if (cache->BindGeneric(binding, *transform, bound) == nullptr || bound.bindType == kUnbound)
            return false;
        record = bound;
        target = record.targetObject;
    }
    record.targetInstanceID = target != nullptr ? target->GetInstanceID() : 0;
    // Unlike the exact test above, this includes types derived from Transform, whose target came
    // from the generic cache.
    if (id.type->IsDerivedFrom<Transform>() && IsTransformChannel(id.attribute))
        marked = static_cast<Transform*>(target);
    return true;
}

void AnimationBinder::BindCurves(const CurveIDLookup& lookup, Transform& root, dynamic_array<BoundCurve>& curves,
    dynamic_array<Transform*>& affected)
{
    // There is one slot per distinct id, so each entry.index is in range.
    curves.resize_initialized(lookup.Size(), BoundCurve());
    affected.clear();
    // Marks kept apart from the objects' flag words, whose bits are all taken.
    core::hash_set<Transform*> marked(kMemTempAlloc);
    for (const CurveIDLookup::Entry& entry : lookup.Entries())
    {
        BoundCurve& record = curves[entry.index];
        Transform* mark = nullptr;
        if (!BindOne(entry.id, root, record, mark))
        {
            // Unbound records keep no pointers into objects that may go away.
            record = BoundCurve();
            continue;
        }
        if (mark != nullptr)
            marked.insert(mark);
    }
    // Runs after all curves are bound, because a parent may be marked later than its child. The
    // result follows hierarchy order, not the order of the entries.
    CollectMarked(root, marked, affected);
}

bool AnimationBinder::BindSerializedField(const ClassDescriptor* type, Object& target, const char* attribute,
    void*& targetPtr, int32_t& bindType)
{
    // A reference to the map slot: the first lookup of a type creates a null entry, and the
    // assignment below fills it in place.
    TypeTree*& tree = m_TypeTrees[type];
    if (tree == nullptr)
    {
        tree = LUDEX_NEW(TypeTree, kMemAnimation)(kMemAnimation);
        // Generated from the first target seen and reused for later ones, so the offsets must hold
        // for every object bound under this type key.
        GenerateTypeTree(&target, 0, *tree);
    }
    const TypeTreeIterator node = FindNodeByPath(tree->Root(), attribute);
    // A missing field becomes -1 and is rejected by the same test as an offset outside the object.
    const int32_t offset = node.IsNull() ? -1 : node.ByteOffset();
    // Offsets with bit 31 lie outside the object.
    if (offset < 0)
        return false;
    bindType = ClassifyTypeTreeNode(node);
    if (bindType == kUnbound)
        return false;
    // An address inside the target itself, valid only while that object exists.
    targetPtr = reinterpret_cast<uint8_t*>(&target) + offset;
    return true;
}

bool AnimationBinder::BindCurve(const ClassDescriptor* type, Object& target, const char* attribute, void*& targetPtr,
    int32_t& bindType)
{
    // The outputs are cleared first, and each failing path leaves them as null and kUnbound.
    targetPtr = nullptr;
    bindType = kUnbound;
    if (type == TypeOf<Transform>())
    {
        // The local values live in the transform's hierarchy: the record names the transform and the
        // sampler writes through its setters.
        static const struct
        {
            const char* name;
            int32_t kind;
        } kChannels[] = {{"m_LocalPosition", kBindTransformPosition}, {"m_LocalScale", kBindTransformScale},
            {"m_LocalRotation", kBindTransformRotation}, {"m_LocalEuler", kBindTransformEuler}};
        // Only the bare channel names match here; names with a component suffix go on to the pose
        // parser, and anything else to the type tree.
        for (const auto& channel : kChannels)
        {
            if (std::strcmp(attribute, channel.name) == 0)
            {
                targetPtr = &target;
                bindType = channel.kind;
                return true;
            }
        }
        // A single float of the stored pose: a float field, the stored copy of that component.
        Transform::PoseField field;
        int32_t component = 0;
        if (ParsePoseComponent(attribute, field, component))
        {
            const Transform& transform = static_cast<Transform&>(target);
            // Picks the address of x and then steps by component, which relies on the floats lying
            // next to each other in x, y, z, w order.
            const float* stored = field == Transform::kPoseRotation ? &transform.GetSerializedRotation().x
                : field == Transform::kPosePosition
                ? &transform.GetSerializedPosition().x
                : &transform.GetSerializedScale().x;
            targetPtr = const_cast<float*>(stored + component);
            bindType = kBindFloat;
            return true;
        }
    }
    else if (type == TypeOf<Material>())
    {
        // Material attributes have no type tree fallback: a name that does not parse ends the
        // binding.
        if (!BindMaterialAttribute(attribute, targetPtr, bindType))
        {
            targetPtr = nullptr;
            bindType = kUnbound;
            return false;
        }
        return true;
    }
    else if (type == TypeOf<GameObject>() && std::strcmp(attribute, "m_IsActive") == 0)
    {
        // Records the game object instead of a field address, and a separate kind tells the writer
        // to treat it as the active state.
        targetPtr = &target;
        bindType = kBindGameObjectActive;
        return true;
    }
    if (!BindSerializedField(type, target, attribute, targetPtr, bindType))
    {
        targetPtr = nullptr;
        bindType = kUnbound;
        return false;
    }
    return true;
}

// True means that the curve's kind was dealt with here, not that a value was stored: an
// object-reference field returns true without a write.
bool AnimationBinder::SetFloatValue(const BoundCurve& curve, float value)
{
    // Relies on the material kinds being numbered from kBindMaterialFloat upwards. A custom
    // binding takes this branch whatever its kind.
    if (curve.customBinding != nullptr || curve.bindType < kBindMaterialFloat)
    {
        // Object-reference fields take no floats.
        if (curve.customBinding != nullptr ||
            (curve.bindType != kBindMaterialPPtr && curve.bindType != kBindSpritePPtr))
            SetBoundCurveFloatValue(curve, value);
        return true;
    }
    const int32_t kind = animation_binder::MaterialBindKind(curve.bindType);
    if (kind < kBindMaterialFloat || kind > kBindMaterialScaleOffset || curve.targetObject == nullptr ||
        !curve.targetObject->Is<Renderer>())
        return false;
    Renderer& renderer = *static_cast<Renderer*>(curve.targetObject);
    const intptr_t index = reinterpret_cast<intptr_t>(curve.targetPtr);
    // The index came from the attribute text, and the material count is known only at write time.
    // "[-1].name" parses to -1 and is refused here, as is an index past the last material.
    if (index < 0 || index >= renderer.GetMaterialCount())
        return false;
    Material* material = renderer.GetInstantiatedMaterial(int32_t(index), true);
    if (material == nullptr)
        return false;
    // Undoes PackMaterialBinding, so the property name is not looked up again on each write.
    const int32_t id = animation_binder::MaterialPropertyID(curve.bindType);
    const int32_t component = animation_binder::MaterialComponent(curve.bindType);
    if (kind == kBindMaterialFloat)
        material->SetFloat(id, value);
    else if (kind == kBindMaterialVectorComponent)
        material->SetColorIndexed(id, component, value);
    else
        material->SetTextureScaleAndOffsetIndexed(id, component, value);
    return true;
}

// Returns null before initialization and after cleanup, so callers have to allow for that.
AnimationBinder* GetAnimationBinder()
{
    return s_AnimationBinder;
}

void InitializeAnimationBinder()
{
    // A repeated call keeps the existing binder together with its cached type trees.
    if (s_AnimationBinder == nullptr)
        s_AnimationBinder = LUDEX_NEW(AnimationBinder, kMemAnimation)();
}

void CleanupAnimationBinder()
{
    if (s_AnimationBinder == nullptr)
        return;
    LUDEX_DELETE(s_AnimationBinder, kMemAnimation);
    // Clearing the pointer makes a second cleanup harmless and lets a later initialization create
    // a new binder.
    s_AnimationBinder = nullptr;
}

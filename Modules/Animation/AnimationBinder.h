// Binds the curves of the clips a legacy animation component plays to the objects below its root
// transform, and writes sampled float values back through the bound records.
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Core/Containers/hash_set.h"
#include "Runtime/Utilities/dynamic_array.h"

class MonoScript;
class Object;
class Transform;
class TypeTree;
struct ClassDescriptor;

// Bind kinds of the legacy binder beyond the generic ones (1-7, 10).
enum
{
    kBindMaterialPPtr = 12,
    kBindSpritePPtr = 13,
    // Material properties of a renderer, packed: kind in bits 0-4, the low 24 bits of the property
    // id in bits 5-28, the component in bits 29-31; the record's target holds the material index.
    kBindMaterialFloat = 14,
    kBindMaterialVectorComponent = 15,
    kBindMaterialScaleOffset = 16,
};

namespace animation_binder
{
    constexpr int32_t PackMaterialBinding(int32_t kind, int32_t propertyID, int32_t component)
    {
        return int32_t(uint32_t(kind) | (uint32_t(propertyID) & 0xFFFFFFu) << 5 | uint32_t(component) << 29);
    }
    constexpr int32_t MaterialBindKind(int32_t bindType)
    {
        return int32_t(uint32_t(bindType) & 0x1Fu);
    }
    constexpr int32_t MaterialPropertyID(int32_t bindType)
    {
        return int32_t((uint32_t(bindType) >> 5) & 0xFFFFFFu);
    }
    constexpr int32_t MaterialComponent(int32_t bindType)
    {
        return int32_t(uint32_t(bindType) >> 29);
    }
    // A record bound to one float of a transform's stored pose ("m_LocalPosition.x"): writes it with
    // the given extra change systems and answers true; false for any other record.
    bool WriteTransformPoseComponent(const BoundCurve& curve, float value, uint64_t extraSystems);
}

// The key of one curve. The texts are borrowed from the clip that owns the curve.
struct CurveID
{
    const char* path = "";
    const ClassDescriptor* type = nullptr;
    const char* attribute = "";
    MonoScript* script = nullptr;
    // 0 until computed.
    uint32_t hash = 0;

    CurveID() = default;
    CurveID(const char* curvePath, const ClassDescriptor* curveType, const char* curveAttribute,
        MonoScript* curveScript, uint32_t cachedHash)
        : path(curvePath), type(curveType), attribute(curveAttribute), script(curveScript), hash(cachedHash)
    {
    }

    // Never 0, 1 or 2 (2 stands in for them).
    void CalculateHash();
    bool operator==(const CurveID& other) const;
};

// Distinct curve IDs of a component's clips, each with its index in first-insertion order.
class CurveIDLookup
{
public:
    struct Entry
    {
        CurveID id;
        int32_t index;
    };
    struct EntryHash
    {
        uint32_t operator()(const Entry& entry) const { return entry.id.hash; }
    };
    struct EntryEqual
    {
        bool operator()(const Entry& a, const Entry& b) const { return a.id == b.id; }
    };
    typedef core::hash_set<Entry, EntryHash, EntryEqual> Set;

    CurveIDLookup() : m_Set(kMemAnimation) {}

    // The index of an equal curve ID, else a new one (the count so far). The hash must be computed.
    int32_t Insert(const CurveID& id);
    // Grows the table to at least the bucket count.
    void Prepare(size_t bucketCount);
    void Clear() { m_Set.clear(); }
    size_t Size() const { return m_Set.size(); }
    size_t BucketCount() const { return m_Set.bucket_count(); }
    const Set& Entries() const { return m_Set; }

private:
    Set m_Set;
};

class AnimationBinder
{
public:
    AnimationBinder() = default;
    ~AnimationBinder();
    AnimationBinder(const AnimationBinder&) = delete;
    AnimationBinder& operator=(const AnimationBinder&) = delete;

    // Record i of `curves` belongs to the curve ID of index i; `affected` gets the topmost transform
    // of each branch that receives position, rotation, scale or Euler curves.
    void BindCurves(const CurveIDLookup& lookup, Transform& root, dynamic_array<BoundCurve>& curves,
        dynamic_array<Transform*>& affected);
    // The direct rules for one curve against an object already found; false leaves kind 0.
    bool BindCurve(const ClassDescriptor* type, Object& target, const char* attribute, void*& targetPtr,
        int32_t& bindType);
    // Writes through a record of kind 5 and up; false for a material slot the renderer lacks.
    static bool SetFloatValue(const BoundCurve& curve, float value);

private:
    bool BindSerializedField(const ClassDescriptor* type, Object& target, const char* attribute, void*& targetPtr,
        int32_t& bindType);
    bool BindOne(const CurveID& id, Transform& root, BoundCurve& record, Transform*& marked);

    std::map<const ClassDescriptor*, TypeTree*> m_TypeTrees;
};

// Null outside the animation module's lifetime.
AnimationBinder* GetAnimationBinder();
void InitializeAnimationBinder();
void CleanupAnimationBinder();

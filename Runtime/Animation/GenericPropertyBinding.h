// A table of up to N named float properties of one class, matched by the CRC-32 of their path.
#pragma once

#include <cstring>

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Utilities/CRC32.h"

// Entry i of every array describes property i. ResolvePath turns a path into its hash,
// BindProperty turns that hash into an index, and ReadFloat and WriteFloat use the index directly.
template<int N>
class GenericPropertyBindingT : public IAnimationBinding
{
public:
    typedef float (*Getter)(Object& target);
    typedef void (*Setter)(Object& target, float value);

    // No capacity check: callers register at most N.
    void Register(const char* path, const ClassDescriptor* valueType, Getter getter, Setter setter, uint8_t flag)
    {
        hashes[count] = ComputeCRC32(path, std::strlen(path));
        getters[count] = getter;
        setters[count] = setter;
        valueTypes[count] = valueType;
        flags[count] = flag;
        ++count;
    }

    // No range check: propertyIndex must come from BindProperty on this same table, and
    // targetObject must not be null.
    float ReadFloat(const BoundCurve& curve) const override
    {
        return getters[curve.propertyIndex](*curve.targetObject);
    }
    void WriteFloat(const BoundCurve& curve, float value) const override
    {
        setters[curve.propertyIndex](*curve.targetObject, value);
    }
    // The table holds float properties only, so object references are ignored on write and read as
    // 0.
    void WriteObjectReference(const BoundCurve&, int32_t) const override {}
    int32_t ReadObjectReference(const BoundCurve&) const override { return 0; }

    // On failure `out` is left untouched.
    bool ResolvePath(const core::string& path, bool isObjectReference, GenericBinding& out) const override
    {
        const uint32_t hash = ComputeCRC32(path.c_str(), path.size());
        const int index = Find(hash);
        if (index < 0 || isObjectReference)
            return false;
        out.attribute = hash;
        out.customFlags = flags[index];
        return true;
    }

    // Null means no such property, and propertyIndex then keeps its old value.
    const ClassDescriptor* BindProperty(Object&, const GenericBinding& binding, int32_t& propertyIndex) const override
    {
        const int index = Find(binding.attribute);
        if (index < 0 || binding.isObjectReference)
            return nullptr;
        propertyIndex = index;
        return valueTypes[index];
    }

    uint32_t hashes[N] = {};
    Getter getters[N] = {};
    Setter setters[N] = {};
    const ClassDescriptor* valueTypes[N] = {};
    uint8_t flags[N] = {};
    // Entries from here up are unused. Searches stop at count, so their zero hashes never match.
    uint32_t count = 0;

private:
    // Linear search in order of registration: if two paths share a hash, the one registered first
    // wins.
    int Find(uint32_t hash) const
    {
        for (uint32_t i = 0; i < count; ++i)
            if (hashes[i] == hash)
                return int(i);
        return -1;
    }
};

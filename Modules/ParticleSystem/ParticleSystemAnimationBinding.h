// Animation clips drive particle settings through one binding object: a property path such as
// "SizeModule.curve.scalar" is keyed by its CRC-32, and each key leads to the bindings object of
// its module class and the property's index there.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Animation/AnimationBinding.h"

class ParticleSystem;
class IParticleSystemModulePropertyBindings;

// One row of a module class's constant property table.
struct ModulePropertyInfo
{
    const char* path;
    // The registry's "bool" or "float" descriptor.
    const ClassDescriptor* valueType;
    int32_t index;
};

// Reads and writes the properties of one module class by index; no state of its own.
class IParticleSystemModulePropertyBindings
{
public:
    struct Entry
    {
        uint32_t key;
        IParticleSystemModulePropertyBindings* bindings;
        const ClassDescriptor* valueType;
        int32_t index;
    };
    typedef std::vector<Entry> EntryList;

    virtual void AddProperties(EntryList& entries) = 0;
    // 0 for an index outside the class's table.
    virtual float GetFloatValue(ParticleSystem& system, int32_t index) = 0;
    // Waits for the system's update job, then stores the value by the property's rule; an index
    // outside the table is ignored.
    virtual void SetFloatValue(ParticleSystem& system, int32_t index, float value) = 0;

protected:
    ~IParticleSystemModulePropertyBindings() = default;
};

// Defined in the bindings source, one per module class (the sub-emitter module has none).
IParticleSystemModulePropertyBindings* const* GetParticleModulePropertyBindings(size_t& count);

class ParticleSystemPropertyBinding : public IAnimationBinding
{
public:
    typedef IParticleSystemModulePropertyBindings::Entry Entry;

    ParticleSystemPropertyBinding();

    float ReadFloat(const BoundCurve& curve) const override;
    void WriteFloat(const BoundCurve& curve, float value) const override;
    void WriteObjectReference(const BoundCurve&, int32_t) const override {}
    int32_t ReadObjectReference(const BoundCurve&) const override { return 0; }
    // Stores the path's CRC-32 in out.attribute, also for an unknown path.
    bool ResolvePath(const core::string& path, bool isObjectReference, GenericBinding& out) const override;
    // The key goes into the curve's property index; null for object references and unknown keys.
    const ClassDescriptor* BindProperty(Object& target, const GenericBinding& binding,
        int32_t& propertyIndex) const override;

    // Appends one entry per row, keyed by the CRC-32 of the row's path.
    static void AddModuleProperties(std::vector<Entry>& entries, const ModulePropertyInfo* table, size_t count,
        IParticleSystemModulePropertyBindings* owner);
    static uint32_t KeyOf(const char* path, size_t length);

    // The entry of a key, or null.
    const Entry* Find(uint32_t key) const;
    const std::vector<Entry>& GetEntries() const { return m_Entries; }

private:
    // Sorted by key compared as signed 32-bit values; never changed after construction.
    std::vector<Entry> m_Entries;
};

// The animation system's binding type for particle system curves.
constexpr int32_t kParticleSystemBindingType = 27;

// Creates the binding and registers it for ParticleSystem when the animation module is present.
void InitializeParticleSystemAnimationBinding();
void CleanupParticleSystemAnimationBinding();
// Null before initialisation, without the animation module and after clean-up.
ParticleSystemPropertyBinding* GetParticleSystemPropertyBinding();

/*
 * Lets animation curves read and write particle module settings through a 32-bit key, the CRC32 of
 * the property path. The constructor gathers the entries of the modules into one table sorted by
 * key. Binding hashes a path and hands the key out as the property index; reads and writes then
 * search the table for it and forward to the owning module's bindings.
 */
#include "Modules/ParticleSystem/ParticleSystemAnimationBinding.h"

#include <algorithm>
#include <cstring>

#include "Modules/Animation/Public/AnimationModule.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
    ParticleSystemPropertyBinding* g_ParticleSystemPropertyBinding = nullptr;

    bool KeyLess(uint32_t a, uint32_t b)
    {
        // Keys order as signed numbers, so 0xFFFFFFFF (-1) comes before 0. The sort and the search
        // must share this order, or the binary search misses entries.
        return static_cast<int32_t>(a) < static_cast<int32_t>(b);
    }
}

ParticleSystemPropertyBinding::ParticleSystemPropertyBinding()
{
    size_t count = 0;
    IParticleSystemModulePropertyBindings* const* modules = GetParticleModulePropertyBindings(count);
    for (size_t i = 0; i < count; ++i)
        modules[i]->AddProperties(m_Entries);
    std::sort(m_Entries.begin(), m_Entries.end(), [](const Entry& a, const Entry& b) { return KeyLess(a.key, b.key); });
}

uint32_t ParticleSystemPropertyBinding::KeyOf(const char* path, size_t length)
{
    return ComputeCRC32(path, length);
}

void ParticleSystemPropertyBinding::AddModuleProperties(std::vector<Entry>& entries, const ModulePropertyInfo* table,
    size_t count, IParticleSystemModulePropertyBindings* owner)
{
    // Entries keep the raw owner pointer, so the owner must outlive the table.
    for (size_t i = 0; i < count; ++i)
        entries.push_back(
            Entry{KeyOf(table[i].path, std::strlen(table[i].path)), owner, table[i].valueType, table[i].index});
}

const ParticleSystemPropertyBinding::Entry* ParticleSystemPropertyBinding::Find(uint32_t key) const
{
    auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), key, [](const Entry& e, uint32_t k) {
        return KeyLess(e.key, k);
    });
    // The lower bound is the first key not less than the one sought, possibly a different key or
    // the end, hence both tests.
    return it != m_Entries.end() && it->key == key ? &*it : nullptr;
}

float ParticleSystemPropertyBinding::ReadFloat(const BoundCurve& curve) const
{
    const Entry* entry = Find(static_cast<uint32_t>(curve.propertyIndex));
    // An unknown key or a missing target reads as 0, indistinguishable from a stored 0.
    if (!entry || !curve.targetObject)
        return 0.0f;
    return entry->bindings->GetFloatValue(static_cast<ParticleSystem&>(*curve.targetObject), entry->index);
}

void ParticleSystemPropertyBinding::WriteFloat(const BoundCurve& curve, float value) const
{
    const Entry* entry = Find(static_cast<uint32_t>(curve.propertyIndex));
    if (entry && curve.targetObject)
        entry->bindings->SetFloatValue(static_cast<ParticleSystem&>(*curve.targetObject), entry->index, value);
}

bool ParticleSystemPropertyBinding::ResolvePath(const core::string& path, bool, GenericBinding& out) const
{
    // Written even when the lookup fails, so callers must go by the return value.
    out.attribute = KeyOf(path.c_str(), path.size());
    const Entry* entry = Find(out.attribute);
    return entry && entry->valueType;
}

const ClassDescriptor* ParticleSystemPropertyBinding::BindProperty(Object&, const GenericBinding& binding,
    int32_t& propertyIndex) const
{
    if (binding.isObjectReference)
        return nullptr;
    // The key itself, not a table position: 0x80000001 travels as -2147483647 and ReadFloat casts
    // it back unchanged.
    propertyIndex = static_cast<int32_t>(binding.attribute);
    const Entry* entry = Find(binding.attribute);
    return entry ? entry->valueType : nullptr;
}

void InitializeParticleSystemAnimationBinding()
{
    IAnimation& animation = GetAnimationModule();
    // A repeated call keeps the existing instance.
    if (!animation.IsRegistered() || g_ParticleSystemPropertyBinding)
        return;
    g_ParticleSystemPropertyBinding = LUDEX_NEW(ParticleSystemPropertyBinding, kMemParticles)();
    animation.RegisterAnimationBinding(TypeOf<ParticleSystem>(), kParticleSystemBindingType,
        g_ParticleSystemPropertyBinding);
}

void CleanupParticleSystemAnimationBinding()
{
    if (g_ParticleSystemPropertyBinding)
        LUDEX_DELETE(g_ParticleSystemPropertyBinding, kMemParticles);
    g_ParticleSystemPropertyBinding = nullptr;
}

ParticleSystemPropertyBinding* GetParticleSystemPropertyBinding()
{
    return g_ParticleSystemPropertyBinding;
}

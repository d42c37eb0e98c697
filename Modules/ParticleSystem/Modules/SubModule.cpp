#include "Modules/ParticleSystem/Modules/SubModule.h"

#include <algorithm>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Runtime/GameObjects/GameObject.h"

namespace
{
    // The entry's target when it is a particle system at all (the handle alone may name anything).
    ParticleSystem* ResolveTarget(const SubEmitterData& entry)
    {
        Object* object = PPtr<Object>::FromInstanceID(entry.emitter.GetInstanceID());
        return object && object->Is<ParticleSystem>() ? static_cast<ParticleSystem*>(object) : nullptr;
    }

    ParticleSystem* ResolveLiveTarget(const SubEmitterData& entry)
    {
        ParticleSystem* system = ResolveTarget(entry);
        const GameObject* go = system ? system->GetGameObjectPtr() : nullptr;
        return go && go->IsSelfActive() ? system : nullptr;
    }
}

void SubEmitterData::Clamp()
{
    type = std::clamp<int32_t>(type, kSubEmitterBirth, kSubEmitterNoEvent);
    emitProbability = particle_serialize::ClampFloat(emitProbability, 0.0f, 1.0f);
}

int SubModule::GetSubEmittersCount() const
{
    if (subEmitters.size() == 1 && !ResolveTarget(subEmitters[0]))
        return 0;
    return int(subEmitters.size());
}

int SubModule::GetSubEmitters(ParticleSystem** systems, int32_t* properties, float* probabilities,
    int32_t counts[kSubEmitterTypeCount]) const
{
    std::fill(counts, counts + kSubEmitterTypeCount, 0);
    if (!enabled)
        return 0;
    struct Kept
    {
        const SubEmitterData* entry;
        ParticleSystem* system;
    };
    dynamic_array<Kept> kept(kMemTempAlloc);
    kept.reserve(subEmitters.size());
    for (const SubEmitterData& entry : subEmitters)
        if (ParticleSystem* system = ResolveLiveTarget(entry))
            kept.push_back({&entry, system});
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        if (a.entry->type != b.entry->type)
            return a.entry->type < b.entry->type;
        return a.system->GetInstanceID() < b.system->GetInstanceID();
    });
    int j = 0;
    for (size_t k = 0; k < kept.size(); ++k)
    {
        const Kept& e = kept[k];
        if (k > 0 && kept[k - 1].system == e.system && kept[k - 1].entry->type == e.entry->type)
            continue;
        if (properties)
            properties[j] = e.entry->properties;
        if (probabilities)
            probabilities[j] = e.entry->emitProbability;
        systems[j] = e.system;
        ++counts[e.entry->type];
        ++j;
    }
    return j;
}

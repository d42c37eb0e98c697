/*
 * Resolves sub-emitter entries to particle systems, gathers the usable ones grouped by event type,
 * and drives birth sub-emitters for a range of parent particles. Update takes its targets from the
 * context rather than from the entries. For each particle it works out the time window this step
 * covers, in seconds and as a fraction of lifetime, and passes both to EmitSubEmitterParticles
 * along with a record holding the seed and the fractional emission left over.
 */
#include "Modules/ParticleSystem/Modules/SubModule.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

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

    // Only the target's own active flag counts; an inactive parent does not hide it.
    ParticleSystem* ResolveLiveTarget(const SubEmitterData& entry)
    {
        ParticleSystem* system = ResolveTarget(entry);
        const GameObject* go = system ? system->GetGameObjectPtr() : nullptr;
        return go && go->IsSelfActive() ? system : nullptr;
    }
}

void SubEmitterData::Clamp()
{
    // GetSubEmitters uses type as an index into counts, so it must stay in range.
    type = std::clamp<int32_t>(type, kSubEmitterBirth, kSubEmitterNoEvent);
    emitProbability = particle_serialize::ClampFloat(emitProbability, 0.0f, 1.0f);
}

int SubModule::GetSubEmittersCount() const
{
    // A lone entry without a particle system counts as an empty list, but two such entries still
    // count as 2. Inactive targets are counted here, unlike in GetSubEmitters.
    if (subEmitters.size() == 1 && !ResolveTarget(subEmitters[0]))
        return 0;
    return int(subEmitters.size());
}

// Returns the number of distinct system and type pairs written. The output arrays need room for up
// to subEmitters.size() items; properties and probabilities may be null. Results are ordered by
// type, so counts gives the length of each type's run.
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
    // Sorting by type and then instance ID also puts duplicates next to each other, which the
    // comparison with the previous item below depends on.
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

void SubModule::Update(const ModuleUpdateContext& context, ParticleSystemParticles& ps, size_t first, size_t end,
    const float dt[4])
{
    const int births = context.SubEmitterCount(kSubEmitterBirth);
    if (first >= end || births == 0 || !context.owner)
        return;
    end = std::min(end, ps.array_size());
    const uint32_t base = context.owner->GetState().emissionState.random.x;
    const SubEmitterContextEntry* entries = context.SubEmitters(kSubEmitterBirth);
    for (int e = 0; e < births; ++e)
    {
        ParticleSystem& target = *entries[e].target;
        const ParticleSystemReadOnlyState& settings = target.GetReadOnlyState();
        const float maximum = settings.looping ? FLT_MAX : settings.lengthInSec;
        const ParticleSystemEmissionData& emission = target.GetModules().emission.data;
        // At most the first two birth entries keep their fractional emission per particle between
        // updates; the rest rebuild it below.
        const bool carried = e < 2 && e < ps.emitAccumulatorCount;
        for (size_t p = first; p < end; ++p)
        {
            const uint32_t seed = ps.randomSeed.data()[p];
            const float inverseLifetime = ps.invStartLifetime.data()[p];
            const float age = ps.agePercent.data()[p];
            // Drawn from the particle's own seed, so the delay does not jump from one update to
            // the next.
            const float delay = settings.startDelay.Evaluate(0.0f, SeededRandom01(seed, 884974490u));
            // With a 4 second lifetime, age 50 and a delay of 1, this is 0.5 - 0.25 = 0.25, or 1
            // second elapsed. A dt of 0.5 then puts the previous point at 0.125, or 0.5 seconds.
            const float currentNormalized = age * 0.01f - inverseLifetime * delay;
            const float currentElapsed = currentNormalized / inverseLifetime;
            // Skips particles still in their delay, at the end of life or past a non-looping
            // target's length. The negated form also skips a NaN elapsed time, which 0 divided by
            // a zero inverse lifetime gives.
            if (!(currentElapsed < maximum && currentNormalized < 1.0f && currentNormalized >= 0.0f))
                continue;
            // The dt lane counts from first, not from the start of the buffer: with first 8,
            // particle 13 uses dt[1].
            const float previousNormalized = (age - dt[(p - first) % 4] * 100.0f * inverseLifetime) * 0.01f -
                inverseLifetime * delay;
            const float previousElapsed = previousNormalized / inverseLifetime;
            SubEmitterEmissionRecord record;
            record.Seed(base + seed);
            if (carried)
                record.accumulator = ps.emitAccumulator[e].data()[p];
            else
            {
                Vector3f v;
                for (int c = 0; c < 3; ++c)
                    (&v.x)[c] = ps.velocity[c].data()[p] + ps.animatedVelocity[c].data()[p];
                // Estimates the emission so far from the current speed and rates, then keeps the
                // fraction: 0.5 seconds at 5 per second with no distance rate gives 2.5, so 0.5.
                const float x = currentElapsed *
                    (emission.rateOverTime.scalar + Magnitude(v) * emission.rateOverDistance.scalar);
                record.accumulator = x - std::floor(x);
            }
            EmitSubEmitterParticles(record, context, ps, kSubEmitterBirth, e, p, previousElapsed, currentElapsed,
                previousNormalized, currentNormalized, maximum);
            // Stores the remainder as the call left it, so that the next update continues from
            // there.
            if (carried)
                ps.emitAccumulator[e].data()[p] = record.accumulator;
        }
    }
}

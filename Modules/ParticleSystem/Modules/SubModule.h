// Sub-emitters: the systems a system's particles start particles in, with the event that drives
// each, the properties the children inherit and the chance that an event emits.
#pragma once

#include <cstdint>

#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/dynamic_array.h"

class ParticleSystem;
class ParticleSystemParticles;
struct ModuleUpdateContext;

enum SubEmitterType : int32_t
{
    kSubEmitterBirth = 0,
    kSubEmitterCollision = 1,
    kSubEmitterDeath = 2,
    kSubEmitterTrigger = 3,
    kSubEmitterNoEvent = 4,  // stored and listed; nothing emits into it
    kSubEmitterTypeCount = 5,
};

enum SubEmitterProperties : int32_t
{
    kSubEmitterInheritColor = 1,
    kSubEmitterInheritSize = 2,
    kSubEmitterInheritRotation = 4,
    kSubEmitterInheritLifetime = 8,
    kSubEmitterInheritProgress = 16,
};

// One entry of the list; a new entry is an empty birth slot that always emits.
struct SubEmitterData
{
    static const char* GetTypeString() { return "SubEmitterData"; }

    PPtr<ParticleSystem> emitter;
    int32_t type = kSubEmitterBirth;
    int32_t properties = 0;
    float emitProbability = 1.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Clamp();
};

// One listed sub-emitter as an update sees it: the target is resolved and never null.
struct SubEmitterContextEntry
{
    int32_t properties;
    float emitProbability;
    ParticleSystem* target;
};

class SubModule : public ParticleSystemModule
{
public:
    LUDEX_DECLARE_SERIALIZE(SubModule)
    explicit SubModule(MemLabelId label) : subEmitters(label) { ResetDefaults(); }
    void ResetDefaults() override
    {
        enabled = false;
        subEmitters.resize_initialized(0);
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The live targets sorted by type and instance ID, one per target and type, with their
    // properties and probabilities when those arrays are given; counts gets the number of each
    // type. Arrays hold GetSubEmittersCount() entries. 0 when disabled. Main thread.
    int GetSubEmitters(ParticleSystem** systems, int32_t* properties, float* probabilities,
        int32_t counts[kSubEmitterTypeCount]) const;
    // The list size, except that a single entry without a live target counts 0.
    int GetSubEmittersCount() const;
    // Runs the birth sub-emitters of the context for the parent particles [first, end), each lane of
    // dt the time the particle lived in this step.
    static void Update(const ModuleUpdateContext& context, ParticleSystemParticles& ps, size_t first, size_t end,
        const float dt[4]);

    dynamic_array<SubEmitterData> subEmitters;

private:
    template<class TransferFunction>
    void TransferOlderLayout(TransferFunction& transfer);
};

template<class TransferFunction>
void SubEmitterData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(emitter, "emitter");
    transfer.Transfer(type, "type");
    transfer.Transfer(properties, "properties");
    transfer.Transfer(emitProbability, "emitProbability");
    if constexpr (particle_serialize::kIsSafeRead<TransferFunction>)
    {
        if (transfer.IsOldVersion(1))
            properties &= ~kSubEmitterInheritLifetime;
        if (transfer.IsOldVersion(2))
            properties &= ~kSubEmitterInheritProgress;
    }
    Clamp();
}

template<class TransferFunction>
void SubModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TransferModuleBase(transfer);
    transfer.Transfer(subEmitters, "subEmitters");
    transfer.Align();
    if constexpr (particle_serialize::kIsSafeRead<TransferFunction>)
    {
        if (transfer.IsOldVersion(1))
            TransferOlderLayout(transfer);
    }
    for (SubEmitterData& entry : subEmitters)
        entry.Clamp();
}

// Version 1: two birth, two collision and two death references.
template<class TransferFunction>
void SubModule::TransferOlderLayout(TransferFunction& transfer)
{
    static const char* const kNames[6] = {"subEmitterBirth", "subEmitterBirth1", "subEmitterCollision",
        "subEmitterCollision1", "subEmitterDeath", "subEmitterDeath1"};
    subEmitters.resize_initialized(0);
    for (int k = 0; k < 6; ++k)
    {
        PPtr<ParticleSystem> reference;
        transfer.Transfer(reference, kNames[k]);
        if (reference.GetInstanceID() == 0)
            continue;
        SubEmitterData entry;
        entry.emitter = reference;
        entry.type = k / 2;
        subEmitters.push_back(entry);
    }
    if (subEmitters.empty())
        subEmitters.resize_initialized(1);
}

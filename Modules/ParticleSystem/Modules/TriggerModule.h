// Trigger settings: up to six colliders, and what happens to particles inside, outside, entering
// and leaving them (nothing, killed, or listed for "OnParticleTrigger").
#pragma once

#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/BaseClasses/PPtr.h"

namespace Ludex
{
    class Component;
}
using Ludex::Component;
class Object;
class GameObject;
class ParticleSystemParticles;
class ParticleSystemReadOnlyState;
struct ParticleSystemState;
struct ModuleUpdateContext;

enum TriggerAction
{
    kTriggerIgnore = 0,
    kTriggerKill = 1,
    kTriggerCallback = 2,
};

// The buffer's trigger lists, in this order.
enum TriggerListKind
{
    kTriggerListInside = 0,
    kTriggerListOutside = 1,
    kTriggerListEnter = 2,
    kTriggerListExit = 3,
};

class TriggerModule : public ParticleSystemModule
{
public:
    LUDEX_DECLARE_SERIALIZE(TriggerModule)
    static constexpr int kMaxColliders = 6;

    explicit TriggerModule(MemLabelId) { ResetDefaults(); }
    // The collider slots are left as they are.
    void ResetDefaults() override
    {
        enabled = false;
        inside = kTriggerKill;
        outside = kTriggerIgnore;
        enter = kTriggerIgnore;
        exit = kTriggerIgnore;
        radiusScale = 1.0f;
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace particle_serialize;
        static const char* const kSlotNames[kMaxColliders] = {"collisionShape0", "collisionShape1", "collisionShape2",
            "collisionShape3", "collisionShape4", "collisionShape5"};
        TransferModuleBase(transfer);
        for (int i = 0; i < kMaxColliders; ++i)
            transfer.Transfer(collisionShapes[i], kSlotNames[i]);
        transfer.Transfer(inside, "inside");
        transfer.Transfer(outside, "outside");
        transfer.Transfer(enter, "enter");
        transfer.Transfer(exit, "exit");
        transfer.Transfer(radiusScale, "radiusScale");
        inside = ClampInt(inside, 0, 2);
        outside = ClampInt(outside, 0, 2);
        enter = ClampInt(enter, 0, 2);
        exit = ClampInt(exit, 0, 2);
        radiusScale = AtLeast(radiusScale, 0.0001f);
    }

    // Main thread, before the update: the first 3D or 2D collider of each slot's game object, in
    // slot order; slots whose object is not loaded are skipped.
    void GatherColliders(ModuleUpdateContext& context) const;
    // Tests [first, end) against the gathered colliders and applies the actions; dt is the step
    // each particle moved over.
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
        const ModuleUpdateContext& context, ParticleSystemParticles& ps, size_t first, size_t end,
        const float dt[4]) const;
    // Whether the inside bits are kept between updates.
    bool TracksInside() const { return enter == kTriggerCallback || exit != kTriggerIgnore; }

    int32_t inside;
    int32_t outside;
    int32_t enter;
    int32_t exit;
    float radiusScale;
    PPtr<Component> collisionShapes[kMaxColliders];
};

// Appends the particle to the list when one is given, then raises its trigger sub-emitters.
void RecordTriggerParticle(dynamic_array<int32_t>* list, size_t index, const ModuleUpdateContext& context,
    ParticleSystemParticles& ps);

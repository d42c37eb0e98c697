// Sub-emitters: the lists gathered for an update (sorted, grouped, without repeats), the count the
// callers size them by, and the stored form with its older layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Checks the sub module's data handling without emitting a particle. One part gathers target
    // lists, directly or through a parent's update context, and looks at order, grouping, repeats
    // and inactive targets. The other part writes modules and reads them back: the Stored structs
    // imitate earlier layouts by field names and version numbers, and ReadConverting turns them
    // into a current SubModule. The element version is a template argument, so one struct stands
    // for two layouts that differ only in that number.
    template<int Version>
    struct StoredSubEmitterElement
    {
        static const char* GetTypeString() { return "SubEmitterData"; }
        PPtr<ParticleSystem> emitter;
        int32_t type = 0;
        // The five lowest bits are set, so the converted value shows which of them each version
        // keeps: 15 after version 2 and 7 after version 1.
        int32_t properties = 31;
        float emitProbability = 1.0f;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(Version);
            transfer.Transfer(emitter, "emitter");
            transfer.Transfer(type, "type");
            transfer.Transfer(properties, "properties");
            transfer.Transfer(emitProbability, "emitProbability");
        }
    };

    // The module version is 2 for both instances; Version goes only to the elements, so the tests
    // isolate the conversion of a single entry.
    template<int Version>
    struct StoredSubModuleV2
    {
        static const char* GetTypeString() { return "SubModule"; }
        dynamic_array<StoredSubEmitterElement<Version>> list{kMemTempAlloc};
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            bool enabled = true;
            particle_serialize::TransferParticleBool(transfer, enabled, "enabled");
            // Pads after the bool so that the list starts on an aligned offset.
            transfer.Align();
            transfer.Transfer(list, "subEmitters");
            transfer.Align();
        }
    };

    // The earliest layout: six fixed references and no list. It has no properties and no
    // probability, so the reader has to supply them.
    struct StoredSubModuleV1
    {
        static const char* GetTypeString() { return "SubModule"; }
        PPtr<ParticleSystem> refs[6];
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Two slots per event type, in the order birth, collision, death. The test fills refs
            // by index, so refs[0] is the first birth slot and refs[2] the first collision slot.
            static const char* const kNames[6] = {"subEmitterBirth", "subEmitterBirth1", "subEmitterCollision",
                "subEmitterCollision1", "subEmitterDeath", "subEmitterDeath1"};
            transfer.SetVersion(1);
            bool enabled = true;
            particle_serialize::TransferParticleBool(transfer, enabled, "enabled");
            transfer.Align();
            for (int k = 0; k < 6; ++k)
                transfer.Transfer(refs[k], kNames[k]);
        }
    };

    class ParticleSubModule : public ParticleTests::SceneTest
    {
    protected:
        ParticleSystem& NewSystem() { return NewRootWith<ParticleSystem>("sub"); }

        static void Add(SubModule& module, ParticleSystem* target, int type, float probability = 1.0f)
        {
            // The properties are derived from the type, so a value in the gathered arrays shows
            // which entry it came from: a death entry has 2 * 3 = 6.
            module.subEmitters.push_back({PPtr<ParticleSystem>(target), type, type * 3, probability});
        }

        // The result of one gathering. The three vectors run in parallel, and counts tells how
        // many of their leading entries belong to each type in turn.
        struct Listed
        {
            std::vector<ParticleSystem*> systems;
            std::vector<int32_t> properties;
            std::vector<float> probabilities;
            int32_t counts[kSubEmitterTypeCount];
        };

        // Works in two steps as a caller has to: size the arrays by GetSubEmittersCount, let
        // GetSubEmitters fill them, then shrink to the number written. The count is only an upper
        // bound, since repeats and empty slots are dropped while filling.
        static Listed List(const SubModule& module)
        {
            Listed out;
            const size_t n = size_t(module.GetSubEmittersCount());
            out.systems.resize(n);
            out.properties.resize(n);
            out.probabilities.resize(n);
            // The counts array is not initialised here, so the call has to write every type, even
            // when it lists nothing.
            const int written = module.GetSubEmitters(out.systems.data(), out.properties.data(),
                out.probabilities.data(), out.counts);
            out.systems.resize(size_t(written));
            out.properties.resize(size_t(written));
            out.probabilities.resize(size_t(written));
            return out;
        }
    };
}

TEST_F(ParticleSubModule, ListsAreSortedByTypeAndTargetWithoutRepeats)
{
    SubModule module(kMemParticles);
    ParticleSystem* s[3] = {&NewSystem(), &NewSystem(), &NewSystem()};
    // Sorted by instance ID, the key the lists are ordered by within a type, so s[0] is the lowest
    // whatever order the systems were created in.
    std::sort(s, s + 3, [](ParticleSystem* a, ParticleSystem* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    // Types 4, 2, 0 on the highest, lowest and middle instance IDs.
    Add(module, s[2], kSubEmitterNoEvent);
    Add(module, s[0], kSubEmitterDeath, 0.25f);
    Add(module, s[1], kSubEmitterBirth);
    // Repeats the type and target of an earlier entry with another probability; one of the two has
    // to go.
    Add(module, s[0], kSubEmitterDeath, 0.75f);
    Add(module, s[0], kSubEmitterBirth);

    // The module is still disabled: nothing may be listed, yet all the counts must be set to zero.
    Listed off = List(module);
    EXPECT_TRUE(off.systems.empty());
    for (int32_t c : off.counts)
        EXPECT_EQ(0, c);

    module.enabled = true;
    const Listed on = List(module);
    ASSERT_EQ(4u, on.systems.size());
    // Five entries less one repeat: birth on s[0] and s[1], death on s[0], then no-event on s[2].
    const std::vector<ParticleSystem*> order = {s[0], s[1], s[0], s[2]};
    EXPECT_EQ(order, on.systems);
    const int32_t counts[5] = {2, 0, 1, 0, 1};
    for (int t = 0; t < kSubEmitterTypeCount; ++t)
        EXPECT_EQ(counts[t], on.counts[t]) << t;
    EXPECT_EQ(6, on.properties[2]);
    // Which of the two repeats survives is not fixed, so either probability is accepted.
    EXPECT_TRUE(on.probabilities[2] == 0.25f || on.probabilities[2] == 0.75f);

    // Its own inactive flag hides a target; an inactive parent does not.
    s[1]->GetGameObject().SetActive(false);
    const Listed own = List(module);
    const std::vector<ParticleSystem*> left = {s[0], s[0], s[2]};
    EXPECT_EQ(left, own.systems);
    // Only s[0] is left under birth; the count has to shrink together with the list.
    EXPECT_EQ(1, own.counts[kSubEmitterBirth]);
    GameObject& parent = NewRoot("parent");
    s[2]->GetGameObject().QueryComponent<Transform>()->SetParent(parent.QueryComponent<Transform>());
    parent.SetActive(false);
    // Confirms that s[2] now counts as inactive through its parent, although its own flag was not
    // touched. Otherwise the next check would prove nothing.
    ASSERT_FALSE(s[2]->GetGameObject().IsActive());
    const Listed underInactive = List(module);
    EXPECT_EQ(left, underInactive.systems);
    EXPECT_EQ(1, underInactive.counts[kSubEmitterNoEvent]);
}

TEST_F(ParticleSubModule, EmptySlotsCountOnlyWhenThereAreSeveral)
{
    SubModule module(kMemParticles);
    module.enabled = true;
    module.subEmitters.resize_initialized(1);
    EXPECT_EQ(0, module.GetSubEmittersCount());
    module.subEmitters.resize_initialized(2);
    // With several slots the count does not look into them, so two empty ones give 2 while the
    // list stays empty.
    EXPECT_EQ(2, module.GetSubEmittersCount());
    EXPECT_TRUE(List(module).systems.empty());
    // A handle to an object of another type is not a target.
    GameObject& other = NewRoot("other");
    module.subEmitters.resize_initialized(1);
    // The ID belongs to a GameObject, so it does not resolve to a particle system and the single
    // slot counts as empty.
    module.subEmitters[0].emitter = PPtr<ParticleSystem>::FromInstanceID(other.GetInstanceID());
    EXPECT_EQ(0, module.GetSubEmittersCount());
}

TEST_F(ParticleSubModule, UpdateContextHoldsTheListsOfEachType)
{
    ParticleSystem& parent = NewSystem();
    ParticleSystem& child = NewSystem();
    SubModule& module = parent.GetModules().sub;
    module.enabled = true;
    // Death is added before birth, so each type has to be found by its own place in the context
    // and not by the order of entry.
    Add(module, &child, kSubEmitterDeath, 0.5f);
    Add(module, &child, kSubEmitterBirth);
    parent.PrepareModuleContext();
    const ModuleUpdateContext& context = parent.GetState().moduleContext;
    ASSERT_EQ(1, context.SubEmitterCount(kSubEmitterBirth));
    ASSERT_EQ(1, context.SubEmitterCount(kSubEmitterDeath));
    EXPECT_EQ(&child, context.SubEmitters(kSubEmitterDeath)->target);
    EXPECT_EQ(0.5f, context.SubEmitters(kSubEmitterDeath)->emitProbability);
    EXPECT_EQ(6, context.SubEmitters(kSubEmitterDeath)->properties);
    parent.ReleaseModuleContext();
    // The context is held by reference, so this reads the parent's live state after the release.
    EXPECT_EQ(0, context.SubEmitterCount(kSubEmitterDeath));
}

TEST_F(ParticleSubModule, StoredFormClampsAndConvertsOlderLayouts)
{
    ParticleSystem& x = NewSystem();
    ParticleSystem& y = NewSystem();
    SubModule module(kMemParticles);
    // Type 7 lies above the last valid type, 4, and becomes no-event; the probability 1.5 becomes
    // 1. The entry below tests the lower ends: type -1 becomes birth and -0.5 becomes 0.
    module.subEmitters.push_back({PPtr<ParticleSystem>(&x), 7, 33, 1.5f});
    module.subEmitters.push_back({PPtr<ParticleSystem>(&y), -1, 2, -0.5f});
    SubModule read(kMemParticles);
    ParticleTests::RoundTrip(module, read);
    ASSERT_EQ(2u, read.subEmitters.size());
    EXPECT_EQ(x.GetInstanceID(), read.subEmitters[0].emitter.GetInstanceID());
    EXPECT_EQ(kSubEmitterNoEvent, read.subEmitters[0].type);
    // 33 is 32 + 1, so a bit above the known flags has to survive the round trip.
    EXPECT_EQ(33, read.subEmitters[0].properties) << "unknown bits are kept";
    EXPECT_EQ(1.0f, read.subEmitters[0].emitProbability);
    EXPECT_EQ(kSubEmitterBirth, read.subEmitters[1].type);
    EXPECT_EQ(0.0f, read.subEmitters[1].emitProbability);

    StoredSubModuleV2<2> v2;
    v2.list.resize_initialized(1);
    StoredSubModuleV2<1> v1;
    v1.list.resize_initialized(1);
    SubModule fromV2(kMemParticles), fromV1(kMemParticles);
    ParticleTests::ReadConverting(v2, fromV2);
    ParticleTests::ReadConverting(v1, fromV1);
    ASSERT_EQ(1u, fromV2.subEmitters.size());
    ASSERT_EQ(1u, fromV1.subEmitters.size());
    // The stored 31 loses its bit of value 16 here; the older element below loses 8 as well.
    EXPECT_EQ(15, fromV2.subEmitters[0].properties);
    EXPECT_EQ(7, fromV1.subEmitters[0].properties);

    StoredSubModuleV1 old;
    old.refs[0] = PPtr<ParticleSystem>(&x);
    // Slot 1 stays empty on purpose: empty slots are dropped, so this reference ends up as entry 1
    // and not 2.
    old.refs[2] = PPtr<ParticleSystem>(&y);
    SubModule converted(kMemParticles);
    ParticleTests::ReadConverting(old, converted);
    EXPECT_TRUE(converted.enabled);
    ASSERT_EQ(2u, converted.subEmitters.size());
    EXPECT_EQ(x.GetInstanceID(), converted.subEmitters[0].emitter.GetInstanceID());
    EXPECT_EQ(kSubEmitterBirth, converted.subEmitters[0].type);
    EXPECT_EQ(y.GetInstanceID(), converted.subEmitters[1].emitter.GetInstanceID());
    EXPECT_EQ(kSubEmitterCollision, converted.subEmitters[1].type);
    // The old layout stored neither value, so a converted entry gets no inherited properties and a
    // probability of 1.
    EXPECT_EQ(0, converted.subEmitters[1].properties);
    EXPECT_EQ(1.0f, converted.subEmitters[1].emitProbability);

    StoredSubModuleV1 none;
    SubModule empty(kMemParticles);
    ParticleTests::ReadConverting(none, empty);
    // With all six references empty, the result is one empty birth entry and not an empty list.
    ASSERT_EQ(1u, empty.subEmitters.size());
    EXPECT_EQ(0, empty.subEmitters[0].emitter.GetInstanceID());
    EXPECT_EQ(kSubEmitterBirth, empty.subEmitters[0].type);
}

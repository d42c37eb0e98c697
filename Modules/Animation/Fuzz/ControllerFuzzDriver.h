// Shared by the controller stream fuzz target and its mutation test: bytes are read as a
// controller's streamed form; an accepted controller gets its memory and workspace and runs a
// few updates with every parameter set.
#pragma once

#include <vector>

#include "Modules/Animation/AnimatorController/AnimatorController.h"
#include "Modules/Animation/kinetra/ControllerMemory.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Testing/FuzzSupport.h"
#include "Tools/ControllerBuilder/ControllerBuilder.h"

namespace controller_fuzz
{
    // The bytes are complete only after CompleteWriting, so the copy comes last. Returning a
    // vector frees the result from the temporary allocator and from later changes to the
    // controller.
    inline std::vector<uint8_t> WriteControllerBytes(AnimatorController& controller)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        controller.VirtualTransfer(write);
        write.GetCachedWriter().CompleteWriting();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // Two states with a 1D and a direct blend tree, transitions on every parameter type, an
    // any-state transition, an entry selector and a synchronized layer.
    inline controller_builder::ControllerSource SeedSource()
    {
        namespace cb = controller_builder;
        using namespace kinetra::controller;
        cb::ControllerSource source;
        // One parameter of each type, so the update loop in Run has float, bool, trigger and int
        // values to set. Conditions and blend nodes below refer to them by name.
        source.parameters = {{"Speed", kinetra::kFloatType}, {"Go", kinetra::kTriggerType}, {"On", kinetra::kBoolType},
            {"Count", kinetra::kIntType}};
        cb::StateMachine machine;
        cb::State a, b;
        a.name = "A";
        cb::BlendNode root, left, right;
        root.parameter = "Speed";
        // Children are positions in the motion's node list, not clip numbers: in {root, left,
        // right}, 1 is left and 2 is right. Reordering that list would change what the tree
        // blends.
        root.children = {1, 2};
        root.thresholds = {0.0f, 1.0f};
        left.clipIndex = 0;
        right.clipIndex = 1;
        // State A has a second motion made of a single leaf, while B has only one motion, so the
        // states differ in how many motions they supply.
        a.motions = {{root, left, right}, {left}};
        cb::Transition toB;
        toB.destination = 1;
        toB.conditions = {{kConditionGreater, "Speed", 0.5f}, {kConditionEquals, "Count", 0.0f}};
        toB.duration = 0.25f;
        toB.interruptionSource = 3;
        a.transitions = {toB};
        b.name = "B";
        cb::BlendNode direct;
        direct.blendType = kBlendDirect;
        direct.children = {1, 2};
        // One parameter per child, in the same order; both children are driven by Speed here.
        direct.directParameters = {"Speed", "Speed"};
        b.motions = {{direct, left, right}};
        cb::Transition back;
        // Leads to an encoded selector destination instead of a plain state index like the 0 and 1
        // used elsewhere. The transition has an exit time and no conditions, so it does not depend
        // on a parameter.
        back.destination = kSelectorStateEncoding;
        back.hasExitTime = true;
        back.exitTime = 0.75f;
        b.transitions = {back};
        machine.states = {a, b};
        cb::Transition any;
        any.destination = 0;
        any.conditions = {{kConditionIf, "Go"}};
        machine.anyStateTransitions = {any};
        cb::Selector entry;
        // The first entry goes to state B when On is set. The second has no condition and leads to
        // state A, so a choice remains when On is false.
        entry.transitions = {{1, {{kConditionIf, "On"}}}, {0, {}}};
        machine.selectors = {entry};
        source.stateMachines = {machine};
        cb::Layer synced;
        synced.synchronizedLayerIndex = 1;
        synced.syncedLayerAffectsTiming = true;
        source.layers = {cb::Layer{}, synced};
        return source;
    }

    // Replaces what the controller held with a newly built one. The old data is dropped first
    // because the new constant is allocated from the controller's own allocator.
    inline void FillController(AnimatorController& controller, const controller_builder::ControllerSource& source)
    {
        controller.WillDestroy();
        kinetra::controller::ControllerConstant* constant = controller_builder::BuildController(source,
            controller.GetControllerAllocator());
        // The size must be measured from the same source that the constant was built from.
        controller.SetController(constant, controller_builder::MeasureController(source));
        for (const auto& name : controller_builder::CollectNames(source))
            controller.GetTOS().emplace(name.first, core::string(name.second.c_str()));
        // Two slots because the seed's blend leaves use clip indices 0 and 1.
        controller.GetAnimationClips().resize(2);
    }

    inline fuzz_support::Seeds Seeds(AnimatorController& controller)
    {
        fuzz_support::Seeds seeds;
        FillController(controller, SeedSource());
        seeds.push_back(WriteControllerBytes(controller));
        // An empty source gives a second, minimal seed. The first seed is already copied out, so
        // replacing the controller's contents does not affect it.
        FillController(controller, controller_builder::ControllerSource());
        seeds.push_back(WriteControllerBytes(controller));
        return seeds;
    }

    // Returns a sum of what was read so the work is not optimised away.
    inline float Run(AnimatorController& controller, const uint8_t* data, size_t size)
    {
        // The controller is shared between inputs, so the state left by the last one is dropped
        // before reading.
        controller.WillDestroy();
        dynamic_array<uint8_t> input(kMemTempAlloc);
        input.assign(data, data + size);
        MemoryCacheReader source(input);
        StreamedReadTransfer read(0, kMemTempAlloc);
        read.GetCachedReader().InitRead(source, 0, size);
        controller.VirtualTransfer(read);
        read.GetCachedReader().End();
        const kinetra::controller::ControllerConstant* constant = controller.GetControllerConstant();
        // No constant means nothing to run, and leaving here comes before the memory, workspace
        // and requests are created.
        if (constant == nullptr)
            return 0.0f;
        using namespace kinetra::controller;
        kinetra::memory::HeapAllocator heap(kMemAnimation);
        ControllerMemory* memory = CreateControllerMemory(*constant, heap);
        ControllerWorkspace* workspace = CreateControllerWorkspace(*constant, heap);
        ControllerStateRequests* requests = CreateControllerStateRequests(*constant, heap);
        // Minimal owner for the update: it reports itself valid, claims no behaviours and ignores
        // messages, so no real animator is needed.
        struct AlwaysValid : StateMachineOwner
        {
            bool IsValid() const override { return true; }
            bool HasStateMachineBehaviours() const override { return false; }
            void SendStateMachineMessage(uint32_t, int32_t, int32_t) override {}
        } owner;
        ControllerUpdateInput update;
        // The owner is a local, so this pointer is good only while Run is on the stack, which
        // covers the whole loop.
        update.owner = &owner;
        float sum = 0.0f;
        // Includes a zero step and one of 1.5 among short ones, so updates are tried with no time
        // passing and with a large jump.
        const float steps[] = {0.1f, 0.0f, 0.3f, 0.25f, 1.5f, 0.1f};
        for (size_t s = 0; s < sizeof(steps) / sizeof(steps[0]); ++s)
        {
            kinetra::ValueArray& values = *memory->m_Values;
            // Parameters are written again before each update, overriding whatever the last one
            // left. At step 3 floats are 0.9, bools and triggers are true and ints are 3; at step
            // 4 the bools and triggers are false again.
            for (float& f : values.m_FloatValues)
                f = float(s) * 0.3f;
            for (bool& b : values.m_BoolValues)
                b = (s & 1) != 0;
            for (int32_t& i : values.m_IntValues)
                i = int32_t(s);
            // Made once, ahead of the update of step 3 so that the update finds it waiting. The
            // count checks come first because an accepted controller may have no request records
            // or no state machines for index 0 to refer to.
            if (s == 3 && requests->recordCount != 0 && constant->m_StateMachineArray.count != 0)
                RequestStateStart(*constant, *memory, *requests, 0, 0, 0.25f, 0.5f);
            update.deltaTime = steps[s];
            UpdateControllerStateMachines(*constant, update, *memory, *workspace, *requests);
            // Weights are read after the update and looped by the constant's layer count, so a
            // controller without layers adds nothing.
            for (uint32_t l = 0; l < constant->m_LayerArray.count; ++l)
                sum += GetLayerMixerWeight(*constant, *memory, l);
        }
        // Released in the reverse order of creation, through the heap they came from. The constant
        // stays with the controller.
        DestroyControllerStateRequests(requests, heap);
        DestroyControllerWorkspace(workspace, heap);
        DestroyControllerMemory(memory, heap);
        return sum;
    }
}

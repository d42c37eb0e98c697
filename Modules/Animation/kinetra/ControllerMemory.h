// What a playing instance of a controller changes: the memory kept from frame to frame (state
// machines, layer weights, parameters), the scratch workspace of an update and the pending state
// requests; running every layer's state machine once per update; checks of a controller tree.
#pragma once

#include <cstdint>

#include "Modules/Animation/kinetra/StateMachine.h"

namespace kinetra
{
    namespace controller
    {
        struct ControllerMemory
        {
            BlobArray<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
            BlobArray<float> m_LayerWeights;
            OffsetPtr<ValueArray> m_Values;
            int32_t m_UpdateStage = 0;
            bool m_InPlayback = false;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(m_StateMachineMemory, "m_StateMachineMemory");
                transfer.Transfer(m_LayerWeights, "m_LayerWeights");
                transfer.Transfer(m_Values, "m_Values");
                transfer.Transfer(m_UpdateStage, "m_UpdateStage");
                transfer.Transfer(m_InPlayback, "m_InPlayback");
            }
        };
        static_assert(sizeof(ControllerMemory) == 48 && alignof(ControllerMemory) == 8, "controller memory");

        struct ControllerWorkspace
        {
            StateMachineWorkspace** stateMachineWorkspaces = nullptr;
            StateMachineOutput** stateMachineOutputs = nullptr;
            // One byte per bool value (booleans and triggers); null when there are none.
            uint8_t* consumedTriggers = nullptr;
            uint32_t stateMachineCount = 0;
            // One weight per synchronized layer of the largest state machine; null when none has any.
            float* synchronizedLayerWeights = nullptr;
            uint32_t consumedTriggerCount = 0;
            uint32_t synchronizedLayerCapacity = 0;
        };

        struct ControllerStateRequests
        {
            float speed = 1.0f;
            uint64_t reserved0 = 0;
            uint64_t reserved1 = 0;
            // One per layer.
            StateStartRecord* records = nullptr;
            uint32_t recordCount = 0;
        };

        ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, RuntimeBaseAllocator& allocator);
        void DestroyControllerMemory(ControllerMemory* memory, RuntimeBaseAllocator& allocator);
        // The memory packed into one block (null when the allocator has no room); size receives its length.
        ControllerMemory* CopyControllerMemory(const ControllerMemory& memory, RuntimeBaseAllocator& allocator,
            size_t* size);

        ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant,
            RuntimeBaseAllocator& allocator);
        void DestroyControllerWorkspace(ControllerWorkspace* workspace, RuntimeBaseAllocator& allocator);

        ControllerStateRequests* CreateControllerStateRequests(const ControllerConstant& constant,
            RuntimeBaseAllocator& allocator);
        void DestroyControllerStateRequests(ControllerStateRequests* requests, RuntimeBaseAllocator& allocator);

        // The last step of releasing a constant built at run time.
        void DestroyControllerConstantArrays(ControllerConstant* constant, RuntimeBaseAllocator& allocator);
        void DeallocateIfNotNull(void* pointer, RuntimeBaseAllocator& allocator);

        // Asks the layer to start the state with the identifier at its next update.
        void RequestStateStart(const ControllerConstant& constant, ControllerMemory& memory,
            ControllerStateRequests& requests, uint32_t layer, uint32_t stateID, float normalizedTime,
            float transitionDuration = 0.0f, bool fixedTime = false);

        // Fills the synchronized-layer timing weights of a state machine from the layers running it.
        void FillSynchronizedLayerWeights(const ControllerConstant& constant, const ControllerMemory& memory,
            uint32_t stateMachineIndex, float* weights, uint32_t count);
        // The weight the layer mixer gets for a layer after the state machines have run.
        float GetLayerMixerWeight(const ControllerConstant& constant, const ControllerMemory& memory, uint32_t layer);

        struct ControllerUpdateInput
        {
            float deltaTime = 0.0f;
            const clip::AnimationSetBindings* animationSet = nullptr;
            StateMachineOwner* owner = nullptr;
            // Per state machine, or null; set into each output before it runs.
            StateMachinePlayables* const* playables = nullptr;
            // Runs the state machines even while the memory plays back a recording.
            bool force = false;
        };

        // Every state machine once, in order, by the layer that owns it; triggers a transition
        // consumed are reset afterwards. Stops early when the owner reports that it must. The update
        // stage goes 0 -> 1 on the first update with a time step and 1 -> 2 after it.
        void UpdateControllerStateMachines(const ControllerConstant& constant, const ControllerUpdateInput& input,
            ControllerMemory& memory, ControllerWorkspace& workspace, ControllerStateRequests& requests);

        // A tree from outside is used only when this holds: every layer names an existing state
        // machine and synchronized layer, every state its blend trees, every transition and selector
        // an existing state or selector, every parameter a slot of its typed value array, and no
        // blend tree multiplies its leaves past what a workspace may hold.
        bool IsControllerConstantValid(const ControllerConstant& constant);
    }
}

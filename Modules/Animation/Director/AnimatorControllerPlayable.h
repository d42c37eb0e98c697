// Runs a controller inside a playable graph: its memory (parameters, layer weights, state
// machines), a sub-graph of layer, state machine, blend tree, pose and clip playables mirroring its
// layers, the state machines' evaluation each frame, and the parameter, layer and state queries.
#pragma once

#include <string>

#include "Modules/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/Director/AnimationMixerPlayable.h"
#include "Modules/Animation/StateMachineBehaviourPlayer.h"
#include "Modules/Animation/kinetra/ControllerMemory.h"

class RuntimeAnimatorController;
struct GenericBinding;

enum AnimatorParameterResult : int32_t
{
    kParameterDone = 1,
    kParameterWrongType = 2,
    kParameterNotFound = 4,
    kParameterControllerInvalid = 8,
    kParameterDrivenByCurve = 16,
};

enum StateInfoIndex : int32_t
{
    kStateInfoCurrent = 0,
    kStateInfoNext = 1,
    kStateInfoPrevious = 2,
    kStateInfoSavedNext = 3,
};

struct AnimatorTransitionInfo
{
    int32_t fullPathHash = 0;
    int32_t userNameHash = 0;
    int32_t nameHash = 0;
    bool hasFixedDuration = false;
    float duration = 0.0f;
    float normalizedTime = 0.0f;
    bool anyState = false;
    int32_t transitionType = 0;
};

struct AnimatorControllerParameter
{
    std::string name;
    int32_t type = kinetra::kFloatType;
    float defaultFloat = 0.0f;
    int32_t defaultInt = 0;
    bool defaultBool = false;
};

// The playables of one state machine, one state machine mixer per motion set, as the kinetra
// state machine update drives them.
class ControllerStateMachinePlayables : public kinetra::controller::StateMachinePlayables
{
public:
    void SetMixerInputWeight(uint32_t layer, int input, float weight) override;
    void FreezeCurrentPose(uint32_t layer, bool ikOnFeet, bool currentHadNoMotion) override;
    bool IsFrozenWithoutMotion(uint32_t layer) const override;
    void ResetAfterTransition(uint32_t) override {}
    void MarkInterrupted(uint32_t layer) override;
    void AttachState(kinetra::controller::StateSlot slot, uint32_t layer,
        const kinetra::controller::StateConstant& state, const kinetra::controller::BlendTreeConstant* tree,
        const kinetra::clip::AnimationSetBindings* animationSet) override;
    void ClearStateInputWeights(kinetra::controller::StateSlot slot, uint32_t layer) override;
    void ApplyStateBlendTree(kinetra::controller::StateSlot slot, uint32_t layer,
        const kinetra::controller::BlendTreeOutput& output, bool mirror, float cycleOffset) override;
    bool AdvanceState(kinetra::controller::StateSlot slot, uint32_t layer, float duration, float speedParam,
        bool timeIsParameter, float time, float stateTime, float previousTime) override;
    void SetHoldInput(kinetra::controller::StateSlot slot, uint32_t layer, bool enable) override;
    uint32_t CountWeightedInputs(kinetra::controller::StateSlot slot, uint32_t layer) const override;
    void ResetStatePlayables(uint32_t layer) override;

    AnimationStateMachineMixerPlayable* GetMixer(uint32_t motionSet) const
    {
        return motionSet < mixers.size() ? mixers[motionSet] : nullptr;
    }
    AnimationBlendTreePlayable* GetBlendTree(kinetra::controller::StateSlot slot, uint32_t motionSet) const;

    dynamic_array<AnimationStateMachineMixerPlayable*> mixers{kMemAnimation};
};

// The messages one state machine's last evaluation left for its behaviours: the current state's,
// the next state's and the interrupted state's, and whether the transition ended (the current
// state's messages then belong to the previous state and the next state's to the current one).
struct StateMachineMessageRecord
{
    int32_t current = 0;
    int32_t next = 0;
    int32_t interrupted = 0;
    bool stateChanged = false;
};

class AnimatorControllerPlayable
    : public AnimationPlayable,
      public kinetra::controller::StateMachineOwner,
      public IStateMachineBehaviourSender
{
public:
    AnimatorControllerPlayable();
    ~AnimatorControllerPlayable() override;
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfType(ScriptingClassPtr klass) const override;

    void SetController(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetController() const { return controller; }
    Object* GetAsset() override;
    void Rebuild();
    void DestroySubGraph();
    // Copies the memory into one block.
    void PackMemory();
    // Takes a copy of saved memory (as PackMemory makes it) and rewires the layers to match it. The copy is
    // marked as played back: the state machines no longer advance it.
    void RestoreMemory(const kinetra::controller::ControllerMemory& saved);
    void AdvanceUpdateCounter();
    // After the controller's clips changed: the current and next states' clip inputs take them again.
    void RefreshClips();

    // StateMachineOwner and IStateMachineBehaviourSender.
    bool IsValid() const override { return memory.controllerMemory != nullptr; }
    bool HasStateMachineBehaviours() const override { return !behaviourIds.empty(); }
    void SendStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, int32_t message) override;
    bool HasBehaviours() const override { return !behaviourIds.empty(); }
    const dynamic_array<int32_t>& GetBehaviours() const override { return behaviourIds; }
    const StateMachineBehaviourVectorDescription* GetBehaviourVectorDescription() const override;

    // Fills the behaviour list: a copy of each of the controller's behaviours, or the behaviour
    // itself when its class is shared between animators. Returns whether any exists.
    bool InstantiateBehaviours();
    // Destroys the copies and empties the list.
    void DestroyBehaviours();
    StateMachineBehaviourPlayer& GetBehaviourPlayer() { return behaviourPlayer; }
    // The animator whose managed object the behaviour messages carry.
    void SetBehaviourOwner(int32_t animatorInstanceID) { behaviourPlayer.SetOwner(animatorInstanceID); }
    const kinetra::controller::ControllerConstant* GetControllerConstant() const { return memory.constant; }
    bool GetStateMachineMessages(uint32_t stateMachine, StateMachineMessageRecord& out) const;

    int32_t GetFloat(uint32_t id, float& out) const;
    int32_t SetFloat(uint32_t id, float value);
    int32_t GetInteger(uint32_t id, int32_t& out) const;
    int32_t SetInteger(uint32_t id, int32_t value);
    int32_t GetBool(uint32_t id, bool& out) const;
    int32_t SetBool(uint32_t id, bool value);
    int32_t ResetTrigger(uint32_t id) { return SetBool(id, false); }
    int32_t SetTrigger(uint32_t id) { return SetBool(id, true); }
    // The animator's speed, scaling the state machines' time.
    void SetSpeed(float speed);
    float GetSpeed() const;
    // The controller's default parameter values written to the floats of `values` that animator
    // curves of the same names drive (`floatBindings` is the layout of those floats).
    void WriteDefaultParameterValues(const GenericBinding* floatBindings, size_t floatBindingCount,
        kinetra::ValueArray& values) const;

    bool ValidateLayerIndex(int32_t layer) const;
    int32_t GetLayerCount() const;
    float GetLayerWeight(int32_t layer) const;
    void SetLayerWeight(int32_t layer, float weight);
    bool IsInTransition(int32_t layer) const;
    bool GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& out) const;
    // The first state machine changed state at its last evaluation: a target match ends there.
    bool TargetMatchingMustStop() const;
    bool GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& out) const;
    dynamic_array<AnimatorControllerParameter> GetParameters() const;

    // Plays the state (by full-path, path or name hash) at the next state machine evaluation; a
    // layer of -1 searches the layers. `transitionDuration` cross-fades over that normalized (or,
    // with fixedTime, seconds) span; a normalized time of -infinity keeps a state already playing.
    bool GotoState(int32_t layer, int32_t stateHash, float normalizedTime, float transitionDuration = 0.0f,
        float transitionTime = 0.0f, bool fixedTime = false);

    void EvaluateStateMachines(float deltaTime);
    void SyncLayers();

    AnimationLayerMixerPlayable* GetLayerMixer() const { return layerMixer; }
    AnimationStateMachineMixerPlayable* GetStateMachineMixer(int32_t layer) const;
    const kinetra::controller::ControllerMemory* GetControllerMemory() const { return memory.controllerMemory; }
    size_t GetPackedMemorySize() const { return memory.packedSize; }

    void PrepareFrame(const PlayableVisitContext& context) override;
    void PreProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationOutput* output) override;
    void CollectClipEventInfos(dynamic_array<AnimationClipEventInfo>& infos, float weight) override;
    void CollectAnimationClips(dynamic_array<AnimationClip*>& clips) override;
    void CollectAnimatorControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables) override;
    void AddObjectUsers(ObjectLinkList& users) override;
    void AllocateBindings(const AnimationPlayableEvaluationConstant& constant) override;
    void DeallocateBindings() override;
    void ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output) override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output) override;
    void OnDestroy() override;

private:
    struct Memory
    {
        const kinetra::controller::ControllerConstant* constant = nullptr;
        kinetra::controller::ControllerStateRequests* requests = nullptr;
        kinetra::controller::ControllerMemory* controllerMemory = nullptr;
        kinetra::controller::ControllerWorkspace* workspace = nullptr;
        // Non-zero while the memory is one packed block.
        size_t packedSize = 0;
    };

    void ReleaseMemory();
    const kinetra::ValueConstant* FindParameter(uint32_t id) const;
    int32_t ParameterIndex(uint32_t id) const;
    // The result code of a parameter access before its type is checked (done when the parameter
    // exists and, for a write, no animator curve drives it).
    int32_t ResolveParameter(uint32_t id, bool forWrite, const kinetra::ValueConstant*& parameter) const;
    const kinetra::clip::AnimationSetBindings* GetAnimationSet() const;
    const kinetra::controller::StateMachineMemory* LayerStateMachineMemory(int32_t layer) const;
    const kinetra::controller::StateMachineConstant* LayerStateMachine(int32_t layer) const;
    void InitializeStateMachines();
    void WriteParameterValues(kinetra::ValueArray& values) const;

    RuntimeAnimatorController* controller = nullptr;
    Memory memory;
    // Instance IDs of the state machine behaviours this playable uses.
    dynamic_array<int32_t> behaviourIds{kMemAnimation};
    // The copies among them, which this playable destroys.
    dynamic_array<int32_t> clonedBehaviourIds{kMemAnimation};
    StateMachineBehaviourPlayer behaviourPlayer{this};
    int32_t* parameterCurveMap = nullptr;
    uint32_t parameterCount = 0;
    kinetra::ValueArray* parameterValues = nullptr;
    AnimationLayerMixerPlayable* layerMixer = nullptr;
    HPlayable layerMixerHandle = kNullPlayableHandle;  // tells whether a graph teardown freed the mixer first
    dynamic_array<ControllerStateMachinePlayables*> stateMachineMixers{kMemAnimation};
    // The same per state machine, as the kinetra update takes them.
    dynamic_array<kinetra::controller::StateMachinePlayables*> stateMachinePlayables{kMemAnimation};
};

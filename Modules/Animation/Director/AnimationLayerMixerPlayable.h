// Stacks animation layers: each input is a layer with a weight, an additive flag, a human body mask
// and a skeleton mask; layers evaluate bottom-up and blend over the result of the layers below.
#pragma once

#include "Modules/Animation/Director/AnimationPlayable.h"
#include "Modules/Animation/kinetra/Skeleton.h"

struct AnimationLayerInfo
{
    // An owned copy; null for none.
    kinetra::skeleton::SkeletonMask* skeletonMask = nullptr;
    uint32_t humanMask[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    float weight = 0.0f;
    bool additive = false;
};

class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    ~AnimationLayerMixerPlayable() override;
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfType(ScriptingClassPtr klass) const override;

    void SetInputCount(int32_t count) override;
    bool ConnectInput(Playable* source, int32_t inputIndex, int32_t sourceOutputPort) override;
    // Also sets the layer's weight (negative weights included).
    void SetInputWeight(int32_t index, float weight) override;
    void OnDestroy() override;

    void SetLayerWeight(int32_t index, float weight);
    void SetLayerAdditive(int32_t index, bool additive);
    // Copies the skeleton mask (null for none) and marks the bindings dirty.
    void SetLayerMask(int32_t index, const uint32_t humanMask[3], const kinetra::skeleton::SkeletonMask* skeletonMask);
    float GetLayerWeight(int32_t index) const;
    AnimationLayerInfo& GetLayer(int32_t index) { return layers[size_t(index)]; }
    const AnimationLayerInfo& GetLayer(int32_t index) const { return layers[size_t(index)]; }
    int32_t GetLayerCount() const { return int32_t(layers.size()); }
    // The last result of layer i; null while bindings are not allocated.
    const AnimationPlayableEvaluationOutput* GetLayerOutput(int32_t index) const;

    void ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output) override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output) override;
    void CollectClipEventInfos(dynamic_array<AnimationClipEventInfo>& infos, float weight) override;
    void AllocateBindings(const AnimationPlayableEvaluationConstant& constant) override;
    void DeallocateBindings() override;

private:
    void SyncLayerCount();
    void Pass(bool rootMotionPass, const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output);
    void FreeSkeletonMasks();

    dynamic_array<AnimationPlayableEvaluationOutput*> layerOutputs{kMemDynamicArray};
    dynamic_array<kinetra::ValueArrayMask*> layerValueMasks{kMemAnimation};
    uint32_t layerValueMaskCount = 0;
    dynamic_array<uint8_t> layerAffectsRoot{kMemAnimation};
    kinetra::ValueArray* lowerLayerValues = nullptr;
    dynamic_array<AnimationLayerInfo> layers{kMemDynamicArray};
};

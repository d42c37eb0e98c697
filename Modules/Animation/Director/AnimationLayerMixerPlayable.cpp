/*
 * Blends the inputs of an animation tree node as a stack, each layer overriding or adding to the
 * result of the layers below it. Changes to the inputs or to a mask mark the bindings dirty, and
 * the per-layer outputs, value masks and root flags are built from the evaluation constant, at the
 * latest when a pass finds them unallocated. Root motion and animation run as separate passes
 * through one shared routine. In the general case each child writes into its layer's own output,
 * which is then masked and blended into the caller's output in input order. The per-layer arrays
 * are parallel, so their sizes must agree before a pass indexes them.
 */
#include "Modules/Animation/Director/AnimationLayerMixerPlayable.h"

#include "Modules/Animation/kinetra/HumanPose.h"

#include "Modules/Animation/AnimationScriptingClassesAccess.h"
#include "artifacts/iOS/codegenerator/AnimationScriptingClasses.h"
#include <algorithm>

using namespace kinetra;

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable()
{
    // OnDestroy runs the same two steps. Repeating them finds nothing left to release, because
    // masks are nulled and the binding arrays emptied as they are freed.
    FreeSkeletonMasks();
    DeallocateBindings();
}

void AnimationLayerMixerPlayable::FreeSkeletonMasks()
{
    for (AnimationLayerInfo& layer : layers)
    {
        skeleton::DestroySkeletonMask(layer.skeletonMask, m_Allocator);
        layer.skeletonMask = nullptr;
    }
}

// Makes the layer list match the input count, treating a negative count as zero. Layers that
// remain keep their settings and new ones start from defaults. A change marks the bindings dirty
// because outputs and masks are held per layer.
void AnimationLayerMixerPlayable::SyncLayerCount()
{
    const size_t count = size_t(std::max(GetInputCount(), 0));
    if (layers.size() == count)
        return;
    // The masks of dropped layers are released before the resize discards their pointers: going
    // from 4 layers to 2 frees those of layers 2 and 3.
    for (size_t i = count; i < layers.size(); ++i)
        skeleton::DestroySkeletonMask(layers[i].skeletonMask, m_Allocator);
    layers.resize_initialized(count, AnimationLayerInfo());
    MarkBindingsDirty();
}

void AnimationLayerMixerPlayable::SetInputCount(int32_t count)
{
    AnimationPlayable::SetInputCount(count);
    SyncLayerCount();
}

bool AnimationLayerMixerPlayable::ConnectInput(Playable* source, int32_t inputIndex, int32_t sourceOutputPort)
{
    const bool connected = AnimationPlayable::ConnectInput(source, inputIndex, sourceOutputPort);
    if (connected)
        SyncLayerCount();
    return connected;
}

// Stores the weight in both the input and its layer, whereas SetLayerWeight changes the layer's
// copy alone. Blending reads the input weight; the layer weight decides whether clip events are
// collected. The layer bounds are tested after the second sync, so they reflect the input count
// left by the base call.
void AnimationLayerMixerPlayable::SetInputWeight(int32_t index, float weight)
{
    SyncLayerCount();
    AnimationPlayable::SetInputWeight(index, weight);
    SyncLayerCount();
    if (index >= 0 && size_t(index) < layers.size())
        layers[size_t(index)].weight = weight;
}

void AnimationLayerMixerPlayable::SetLayerWeight(int32_t index, float weight)
{
    SyncLayerCount();
    if (index >= 0 && size_t(index) < layers.size())
        layers[size_t(index)].weight = weight;
}

void AnimationLayerMixerPlayable::SetLayerAdditive(int32_t index, bool additive)
{
    SyncLayerCount();
    if (index >= 0 && size_t(index) < layers.size())
        layers[size_t(index)].additive = additive;
}

// Copies both masks, so the caller keeps ownership of what it passes; humanMask must hold three
// words. A null skeletonMask removes the layer's mask, which leaves its values unrestricted. The
// bindings become dirty because the value masks are derived from the skeleton mask.
void AnimationLayerMixerPlayable::SetLayerMask(int32_t index, const uint32_t humanMask[3],
    const skeleton::SkeletonMask* skeletonMask)
{
    SyncLayerCount();
    if (index < 0 || size_t(index) >= layers.size())
        return;
    AnimationLayerInfo& layer = layers[size_t(index)];
    std::copy(humanMask, humanMask + 3, layer.humanMask);
    skeleton::DestroySkeletonMask(layer.skeletonMask, m_Allocator);
    layer.skeletonMask = skeletonMask != nullptr
        ? skeleton::CreateSkeletonMask(skeletonMask->m_Data.count, skeletonMask->m_Data.begin(), m_Allocator)
        : nullptr;
    MarkBindingsDirty();
}

float AnimationLayerMixerPlayable::GetLayerWeight(int32_t index) const
{
    return index >= 0 && size_t(index) < layers.size() ? layers[size_t(index)].weight : 0.0f;
}

// Null for an index out of range and before the bindings are allocated. The mixer owns the output,
// so the pointer must not be kept across DeallocateBindings.
const AnimationPlayableEvaluationOutput* AnimationLayerMixerPlayable::GetLayerOutput(int32_t index) const
{
    return index >= 0 && size_t(index) < layerOutputs.size() ? layerOutputs[size_t(index)] : nullptr;
}

void AnimationLayerMixerPlayable::OnDestroy()
{
    FreeSkeletonMasks();
    DeallocateBindings();
    AnimationPlayable::OnDestroy();
}

namespace
{
    // A path the mask does not list is refused, and one element with a positive weight is enough
    // to admit a path. Path 0 always passes, which also lets through integer values whose path is
    // unknown.
    bool MaskAllows(const skeleton::SkeletonMask& mask, uint32_t path)
    {
        if (path == 0)
            return true;
        for (const skeleton::SkeletonMaskElement& element : mask.m_Data)
            if (element.m_PathHash == path && element.m_Weight > 0.0f)
                return true;
        return false;
    }

    // Integer values are keyed by attribute in the layout; their paths come from the bindings (0 when unknown).
    uint32_t IntegerValuePath(const AnimationPlayableEvaluationConstant& constant, uint32_t index)
    {
        // Integer values are numbered with the int bindings first and the pptr bindings after
        // them. With 3 int bindings, index 4 becomes 1 and reads the second pptr binding.
        if (index < constant.intBindingCount)
            return constant.intBindings[index].path;
        index -= uint32_t(constant.intBindingCount);
        return index < constant.pptrBindingCount ? constant.pptrBindings[index].path : 0;
    }

    void SetMaskFlag(BlobArray<bool>& flags, uint32_t index, bool value)
    {
        if (index < flags.count)
            flags[index] = value;
    }
}

void AnimationLayerMixerPlayable::AllocateBindings(const AnimationPlayableEvaluationConstant& constant)
{
    // Returns early once allocated, so changed masks or inputs take effect only after
    // DeallocateBindings has run. That order also ensures lowerLayerValues is released before it
    // is replaced below.
    if (bindingsAllocated)
        return;
    SyncLayerCount();
    const size_t n = size_t(std::max(GetInputCount(), 0));
    if (layerOutputs.size() != n)
    {
        for (AnimationPlayableEvaluationOutput* output : layerOutputs)
            DestroyAnimationPlayableEvaluationOutput(output, m_Allocator);
        layerOutputs.clear();
        for (size_t i = 0; i < n; ++i)
            layerOutputs.push_back(CreateAnimationPlayableEvaluationOutput(constant, m_Allocator));
    }
    lowerLayerValues = CreateValueArray(constant.valueConstant, m_Allocator);

    // The root transform's path, found through whichever of its values is bound.
    uint32_t rootPath = 0;
    // Kept as a separate flag because 0 is itself a usable path and cannot stand for "not found".
    bool hasRootPath = false;
    if (constant.valueConstant != nullptr && constant.hasRootTransform)
        for (const ValueConstant& value : constant.valueConstant->m_ValueArray)
        {
            const int32_t index = int32_t(value.m_Index);
            if ((value.m_Type == kPositionType && index == constant.rootPositionIndex) ||
                (value.m_Type == kQuaternionType && index == constant.rootRotationIndex) ||
                (value.m_Type == kScaleType && index == constant.rootScaleIndex))
            {
                rootPath = value.m_ID;
                hasRootPath = true;
            }
        }

    layerValueMasks.clear();
    layerAffectsRoot.clear();
    for (size_t i = 0; i < n; ++i)
    {
        // Starts the layer's output from the defaults, so entries its child never writes hold
        // defined values.
        if (constant.defaultValues != nullptr && layerOutputs[i] != nullptr && layerOutputs[i]->values != nullptr)
            ValueArrayCopy(*constant.defaultValues, *layerOutputs[i]->values);
        ValueArrayMask* mask = CreateValueArrayMask(constant.valueConstant, m_Allocator);
        // Everything is allowed at first, so a layer without a skeleton mask restricts nothing.
        // With one, only the types in the switch below are narrowed; the others stay allowed.
        SetValueArrayMask(*mask, true);
        const skeleton::SkeletonMask* skeletonMask = layers[i].skeletonMask;
        const bool masked = skeletonMask != nullptr && skeletonMask->m_Data.count != 0;
        if (masked && constant.valueConstant != nullptr)
            for (const ValueConstant& value : constant.valueConstant->m_ValueArray)
            {
                const uint32_t path = value.m_Type == kIntType ? IntegerValuePath(constant, value.m_Index) : value.m_ID;
                const bool allowed = MaskAllows(*skeletonMask, path);
                switch (value.m_Type)
                {
                    case kIntType: SetMaskFlag(mask->m_IntValues, value.m_Index, allowed); break;
                    case kPositionType: SetMaskFlag(mask->m_PositionValues, value.m_Index, allowed); break;
                    case kQuaternionType: SetMaskFlag(mask->m_QuaternionValues, value.m_Index, allowed); break;
                    case kScaleType: SetMaskFlag(mask->m_ScaleValues, value.m_Index, allowed); break;
                    default: break;
                }
            }
        layerValueMasks.push_back(mask);
        // The bottom layer and unmasked layers always reach the root. On a generic rig a masked
        // upper layer does so only if its mask lists the root path with a positive weight; on a
        // human rig it never does. Path 0 gets no free pass here, unlike in MaskAllows: a mask
        // listing only an arm admits the root's values but leaves this flag at 0.
        bool affectsRoot = i == 0 || !masked;
        if (!affectsRoot && !constant.isHuman && hasRootPath)
            for (const skeleton::SkeletonMaskElement& element : skeletonMask->m_Data)
                if (element.m_PathHash == rootPath && element.m_Weight > 0.0f)
                    affectsRoot = true;
        layerAffectsRoot.push_back(affectsRoot ? 1 : 0);
    }
    layerValueMaskCount = uint32_t(n);
    bindingsAllocated = true;
    bindingsDirty = false;
}

void AnimationLayerMixerPlayable::DeallocateBindings()
{
    for (ValueArrayMask* mask : layerValueMasks)
        DestroyValueArrayMask(mask, m_Allocator);
    layerValueMasks.clear();
    layerValueMaskCount = 0;
    layerAffectsRoot.clear();
    DestroyValueArray(lowerLayerValues, m_Allocator);
    lowerLayerValues = nullptr;
    for (AnimationPlayableEvaluationOutput* output : layerOutputs)
        DestroyAnimationPlayableEvaluationOutput(output, m_Allocator);
    layerOutputs.clear();
    bindingsAllocated = false;
}

void AnimationLayerMixerPlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output)
{
    Pass(true, constant, input, output);
}

void AnimationLayerMixerPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output)
{
    Pass(false, constant, input, output);
}

// Both passes share the layer setup and differ in what they blend: the root pass handles the root
// transform, float values and motion, the other pass the full value set and the human pose.
// Without output values or a mask nothing is done.
void AnimationLayerMixerPlayable::Pass(bool rootMotionPass, const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output)
{
    if (output.values == nullptr || output.mask == nullptr)
        return;
    SyncLayerCount();
    // The masks and outputs are indexed by layer below, so they are rebuilt whenever the number of
    // layers no longer matches.
    if (!bindingsAllocated || layerOutputs.size() != layers.size())
    {
        DeallocateBindings();
        AllocateBindings(constant);
    }
    const int32_t p0 = constant.rootPositionIndex, r0 = constant.rootRotationIndex, s0 = constant.rootScaleIndex;

    // A single override layer needs no blending, so the child writes straight into the caller's
    // output. Its weight and delay are not consulted on this path. With no child the output is
    // left exactly as it came in.
    if (GetInputCount() == 1 && !layers[0].additive)
    {
        AnimationPlayable* child = GetEffectiveInput(0);
        if (child == nullptr)
            return;
        AnimationPlayableEvaluationInput layerInput = input;
        layerInput.additive = layers[0].additive;
        std::copy(layers[0].humanMask, layers[0].humanMask + 3, layerInput.humanMask);
        AnimationPlayableEvaluationOutput* kept = layerOutputs[0];
        layerInput.lowerLayerValues = kept != nullptr ? kept->values : nullptr;
        if (rootMotionPass)
            child->ProcessRootMotion(constant, layerInput, output);
        else
            child->ProcessAnimation(constant, layerInput, output);
        if (kept == nullptr || kept->values == nullptr)
            return;
        // Applied after the child has written: masked-out entries may have changed in the values,
        // but the mask no longer reports them as written.
        AndValueArrayMask(*layerValueMasks[0], *output.mask);
        if (rootMotionPass)
        {
            // The result is mirrored into the layer's own output, which GetLayerOutput exposes and
            // which the child receives as its lower-layer values on the next pass.
            if (input.rootMotionApplied)
                kept->motion = output.motion;
            if (constant.hasRootTransform)
            {
                CopyTransformValues(p0, r0, s0, *output.values, *kept->values);
                CopyTransformMask(p0, r0, s0, *output.mask, *kept->mask);
            }
            if (input.valuesRequested)
            {
                FloatValueArrayCopy(*output.values, *kept->values);
                CopyFloatMask(*output.mask, *kept->mask);
            }
        }
        else
        {
            ValueArrayCopyMasked(*output.values, *kept->values, *output.mask);
            // Merged rather than copied, so the root and float bits stored by the root pass
            // survive this one.
            OrValueArrayMask(*output.mask, *kept->mask);
            if (output.humanPose != nullptr && kept->humanPose != nullptr)
                *kept->humanPose = *output.humanPose;
        }
        return;
    }

    // Begin.
    ClearValueArrayMask(*output.mask);
    if (rootMotionPass)
    {
        output.motionWritten = false;
        output.motion = kinetra::clip::MotionOutput();
    }
    else
    {
        output.humanPoseWritten = false;
        if (output.humanPose != nullptr)
            kinetra::human::HumanPoseReset(*output.humanPose);
    }
    // By now the mask is cleared, so with no inputs the caller sees that nothing was written.
    if (GetInputCount() == 0 || lowerLayerValues == nullptr)
        return;
    // Entries that no layer has written yet show upper layers the values the output held on entry.
    ValueArrayCopy(*output.values, *lowerLayerValues);
    const ValueArray* defaults = GetDefaultSource(constant, input);

    for (int32_t i = 0; i < GetInputCount(); ++i)
    {
        const float x = GetInputWeight(i);
        AnimationPlayable* child = GetEffectiveInput(i);
        // The negated test also rejects a NaN weight. A skipped layer contributes nothing, and its
        // stored output keeps its earlier contents.
        if (!(x > 0.0f) || child == nullptr || GetInput(i).source->GetDelay() > 0.0)
            continue;
        AnimationPlayableEvaluationOutput* layerOutput = layerOutputs[size_t(i)];
        if (layerOutput == nullptr || layerOutput->values == nullptr)
            continue;
        const AnimationLayerInfo& layer = layers[size_t(i)];
        // Brings in what the layers below have written so far, so the child sees their blended
        // result. For the first layer the mask is still empty and nothing is copied.
        ValueArrayCopyMasked(*output.values, *lowerLayerValues, *output.mask);
        AnimationPlayableEvaluationInput layerInput = input;
        layerInput.additive = layer.additive;
        std::copy(layer.humanMask, layer.humanMask + 3, layerInput.humanMask);
        layerInput.lowerLayerValues = lowerLayerValues;
        // The layer outputs persist between passes, so the flags are cleared here; otherwise a
        // child that writes nothing would appear to repeat its last result.
        layerOutput->motionWritten = false;
        layerOutput->humanPoseWritten = false;
        layerOutput->footIKRequested = false;
        layerOutput->ikPassRequested = false;
        if (rootMotionPass)
            child->ProcessRootMotion(constant, layerInput, *layerOutput);
        else
            child->ProcessAnimation(constant, layerInput, *layerOutput);

        AndValueArrayMask(*layerValueMasks[size_t(i)], *layerOutput->mask);
        // An override layer cannot exceed full replacement, while an additive one may be
        // amplified: a weight of 1.5 becomes 1 for override and stays 1.5 for additive.
        const float w = layer.additive ? x : std::min(x, 1.0f);
        const ValueArray& base = defaults != nullptr ? *defaults : *lowerLayerValues;
        if (rootMotionPass)
        {
            const bool rootHuman = !constant.isHuman || (layer.humanMask[0] & 1u) != 0;
            // When the root is being written, a layer must be allowed to affect it and, on a human
            // rig, must also have the lowest bit of its human mask set. When it is not, every
            // layer blends its root values.
            if (constant.hasRootTransform && (!input.writeRoot || (rootHuman && layerAffectsRoot[size_t(i)] != 0)))
                TransformLayerBlend(p0, r0, s0, base, *layerOutput->values, *layerOutput->mask, layer.additive,
                    *output.values, *output.mask, w);
            if (input.valuesRequested)
                FloatValueArrayLayerBlend(base, *layerOutput->values, *layerOutput->mask, layer.additive,
                    *output.values, *output.mask, w);
            // Additive layers and layers kept off the root leave the motion to the layers below.
            if (input.rootMotionApplied && !layer.additive && layerAffectsRoot[size_t(i)] != 0 &&
                layerOutput->motionWritten)
                output.motion.BlendMasked(layerOutput->motion, constant.isHuman, ToHumanPoseMask(layer.humanMask), w);
            output.motionWritten |= layerOutput->motionWritten;
        }
        else
        {
            ValueArrayLayerBlend(base, *layerOutput->values, *layerOutput->mask, layer.additive, *output.values,
                *output.mask, w);
            if (constant.isHuman)
            {
                // One layer asking for foot IK or an IK pass is enough, whatever its weight.
                output.footIKRequested |= layerOutput->footIKRequested;
                output.ikPassRequested |= layerOutput->ikPassRequested;
                output.humanPoseWritten |= layerOutput->humanPoseWritten;
                // Override or add the layer's pose under its human mask.
                if (output.humanPose != nullptr && layerOutput->humanPose != nullptr && layerOutput->humanPoseWritten)
                {
                    const kinetra::controller::HumanPoseMask mask = ToHumanPoseMask(layer.humanMask);
                    if (layer.additive)
                        kinetra::human::HumanPoseAddBlend(*output.humanPose, *layerOutput->humanPose, mask, w);
                    else
                        kinetra::human::HumanPoseBlend(*output.humanPose, *layerOutput->humanPose, mask, w);
                }
            }
        }
    }
}

// The layer weight only opens or closes the gate; the input weight scales what is passed down. An
// incoming weight of 0.5 and an input weight of 0.4 reach the child as 0.2.
void AnimationLayerMixerPlayable::CollectClipEventInfos(dynamic_array<AnimationClipEventInfo>& infos, float weight)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
    {
        if (GetInput(i).source == nullptr || !(GetLayerWeight(i) > 0.0f))
            continue;
        if (AnimationPlayable* child = GetEffectiveInput(i))
            child->CollectClipEventInfos(infos, weight * GetInputWeight(i));
    }
}

// Null until the animation scripting classes are loaded.
ScriptingClassPtr AnimationLayerMixerPlayable::GetScriptClass() const
{
    const AnimationScriptingClasses* classes = GetLoadedAnimationScriptingClasses();
    return classes != nullptr ? classes->animationLayerMixerPlayable : nullptr;
}

bool AnimationLayerMixerPlayable::IsOfType(ScriptingClassPtr klass) const
{
    // The null test comes first because GetScriptClass can return null too, and a null klass would
    // then match it.
    return klass != nullptr && (klass == GetScriptClass() || AnimationPlayable::IsOfType(klass));
}

/*
 * Supplies the default behaviour of animation nodes in a playable graph and ties a tree of them to
 * an animator. Passes and collecting walks go down through the inputs, stepping over playables of
 * other data types. Dirty flags go the other way, up to the top of a node's single-output chain,
 * where the binding step reads them at its root, remakes what needs it and lowers them. The output
 * object caches its resolved source and leaves its animator's list while its target, source or
 * port changes.
 */
#include "Modules/Animation/Director/AnimationPlayable.h"

#include "Modules/Animation/AnimationScriptingClassesAccess.h"
#include "Modules/Animation/Animator.h"
#include "Runtime/Scripting/Scripting.h"
#include "artifacts/iOS/codegenerator/AnimationScriptingClasses.h"

AnimationPlayable::AnimationPlayable() : Playable(kPlayableDataAnimation), m_Allocator(kMemAnimation) {}

// Follows the links down from one input until an animation playable or null turns up. The port of
// each link picks the input to follow in the skipped playable: port 2 goes on through its input 2,
// and a negative port counts as 0. An index or port out of range and an empty input all give null.
AnimationPlayable* AnimationPlayable::GetEffectiveInput(int32_t index) const
{
    if (index < 0 || index >= GetInputCount())
        return nullptr;
    Playable* current = GetInput(index).source;
    int32_t port = GetInput(index).sourceOutputPort;
    while (current != nullptr && current->GetDataType() != kPlayableDataAnimation)
    {
        const int32_t next = port < 0 ? 0 : port;
        if (next >= current->GetInputCount())
            return nullptr;
        port = current->GetInput(next).sourceOutputPort;
        current = current->GetInput(next).source;
    }
    return static_cast<AnimationPlayable*>(current);
}

// Climbs while the current playable has exactly one output, so a node with none or several ends
// the walk. Playables of other data types are passed but not returned: for a clip under a mixer
// under such a playable, the answer is the mixer.
AnimationPlayable* AnimationPlayable::FindTopMostMixingAncestor()
{
    Playable* current = this;
    AnimationPlayable* top = this;
    // A cycle cannot be longer than the graph; the bound keeps a damaged graph from hanging.
    for (int guard = 0; guard < 1 << 16 && current->GetOutputCount() == 1; ++guard)
    {
        Playable* next = current->GetOutput(0);
        if (next == nullptr || next == this)
            break;
        current = next;
        if (current->GetDataType() == kPlayableDataAnimation)
            top = static_cast<AnimationPlayable*>(current);
    }
    return top;
}

void AnimationPlayable::MarkBindingsDirty()
{
    bindingsDirty = true;
    AnimationPlayable* top = FindTopMostMixingAncestor();
    // BindAnimationPlayableTree tests only its root before returning early, so a flag on a node
    // further down would go unnoticed without this one.
    if (top != this)
        top->subtreeBindingsDirty = true;
}

bool AnimationPlayable::ConnectQuietly(Playable* source, Playable* destination, int32_t destinationInput)
{
    const bool connected = Playable::Connect(source, destination, -1, destinationInput);
    // Connecting can raise the flag through ConnectInput, so it is lowered afterwards. A change
    // that was already pending on either end is forgotten as well.
    for (Playable* end : {source, destination})
        if (end != nullptr && end->GetDataType() == kPlayableDataAnimation)
            static_cast<AnimationPlayable*>(end)->structureChanged = false;
    return connected;
}

void AnimationPlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output)
{
    // The inputs all write to the same output record and get no weight, so blending needs an
    // override.
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = GetEffectiveInput(i))
            child->ProcessRootMotion(constant, input, output);
}

void AnimationPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = GetEffectiveInput(i))
            child->ProcessAnimation(constant, input, output);
}

void AnimationPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = GetEffectiveInput(i))
            child->CollectAnimationClips(clips);
}

void AnimationPlayable::PreProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationOutput* output)
{
    // Lowering the flag accepts the current structure. An override that does not call this version
    // must lower it and visit the inputs itself, otherwise
    // HasAnimationPlayableTreeStructureChanged keeps reporting a change.
    structureChanged = false;
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = GetEffectiveInput(i))
            child->PreProcessAnimation(constant, output);
}

void AnimationPlayable::CollectClipEventInfos(dynamic_array<AnimationClipEventInfo>& infos, float weight)
{
    // Weights multiply on the way down: 0.5 reaching this node and an input weight of 0.4 hand 0.2
    // to the child. Weights inside skipped playables are not applied.
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = GetEffectiveInput(i))
            child->CollectClipEventInfos(infos, weight * GetInputWeight(i));
}

void AnimationPlayable::CollectAnimatorControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = GetEffectiveInput(i))
            child->CollectAnimatorControllerPlayables(playables);
}

void AnimationPlayable::CollectAnimationClipPlayables(dynamic_array<AnimationClipPlayable*>& playables)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = GetEffectiveInput(i))
            child->CollectAnimationClipPlayables(playables);
}

void AnimationPlayable::AddObjectUsers(ObjectLinkList& users)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = GetEffectiveInput(i))
            child->AddObjectUsers(users);
}

// Overrides must also leave bindingsAllocated true and bindingsDirty false, or BindNode remakes
// the node on every visit.
void AnimationPlayable::AllocateBindings(const AnimationPlayableEvaluationConstant&)
{
    bindingsAllocated = true;
    bindingsDirty = false;
}

void AnimationPlayable::DeallocateBindings()
{
    bindingsAllocated = false;
}

bool AnimationPlayable::ConnectInput(Playable* source, int32_t inputIndex, int32_t sourceOutputPort)
{
    const bool connected = Playable::ConnectInput(source, inputIndex, sourceOutputPort);
    structureChanged = true;
    return connected;
}

void AnimationPlayable::OnDestroy()
{
    DeallocateBindings();
    Playable::OnDestroy();
}

namespace
{
    // Binds a node before its inputs. A node that needs nothing is still walked through, since a
    // dirty one may sit below it. The depth limit ends the recursion on a cyclic graph, and nodes
    // more than 256 levels down are not bound.
    void BindNode(AnimationPlayable* node, const AnimationPlayableEvaluationConstant& constant, bool full, int depth)
    {
        if (node == nullptr || depth > 256)
            return;
        if (full || node->bindingsDirty || !node->bindingsAllocated)
        {
            // This also runs on a node that holds no bindings yet, so DeallocateBindings must
            // accept that state.
            node->DeallocateBindings();
            node->AllocateBindings(constant);
        }
        for (int32_t i = 0; i < node->GetInputCount(); ++i)
            BindNode(node->GetEffectiveInput(i), constant, full, depth + 1);
        node->subtreeBindingsDirty = false;
    }

    bool StructureChanged(AnimationPlayable* node, int depth)
    {
        if (node == nullptr || depth > 256)
            return false;
        if (node->structureChanged)
            return true;
        for (int32_t i = 0; i < node->GetInputCount(); ++i)
            if (StructureChanged(node->GetEffectiveInput(i), depth + 1))
                return true;
        return false;
    }
}

void BindAnimationPlayableTree(AnimationPlayable* root, const AnimationPlayableEvaluationConstant& constant, bool full)
{
    if (root == nullptr)
        return;
    if (!full && !root->bindingsDirty && !root->subtreeBindingsDirty && root->bindingsAllocated)
        return;
    BindNode(root, constant, full, 0);
    // Only a full bind pre-processes, so a partial one leaves structureChanged raised where it
    // was.
    if (full)
        root->PreProcessAnimation(constant, nullptr);
}

bool HasAnimationPlayableTreeStructureChanged(AnimationPlayable* root)
{
    return StructureChanged(root, 0);
}

AnimationPlayableOutput::AnimationPlayableOutput(PlayableGraph* graph) : PlayableOutput(graph, kPlayableDataAnimation)
{
}

// The same walk as GetEffectiveInput, from the output's own source and port. The result is cached,
// so this must run again after each change of either; a port out of range caches null.
void AnimationPlayableOutput::ResolveSource()
{
    Playable* current = GetSourcePlayableUnchecked();
    int32_t port = GetSourceOutputPort() < 0 ? 0 : GetSourceOutputPort();
    while (current != nullptr && current->GetDataType() != kPlayableDataAnimation)
    {
        if (port >= current->GetInputCount())
        {
            current = nullptr;
            break;
        }
        const PlayableInput& input = current->GetInput(port);
        port = input.sourceOutputPort < 0 ? 0 : input.sourceOutputPort;
        current = input.source;
    }
    m_ResolvedSource = static_cast<AnimationPlayable*>(current);
}

namespace
{
    // The animator update's state pass and pose pass.
    void AnimatorFirstUpdate(PlayableOutput* const* outputs, size_t count)
    {
        UpdateAnimators(outputs, count, true, false, false);
    }
    void AnimatorSecondUpdate(PlayableOutput* const* outputs, size_t count)
    {
        UpdateAnimators(outputs, count, false, true, false);
    }
}

Animator* AnimationPlayableOutput::GetTarget() const
{
    // An ID of 0 means no target. Lookup by ID gives null once the animator is gone, where a
    // stored pointer would dangle.
    Object* target = m_TargetID != 0 ? Object::FindInstanceIDInMemory(m_TargetID, false) : nullptr;
    return target != nullptr && target->Is<Animator>() ? static_cast<Animator*>(target) : nullptr;
}

void AnimationPlayableOutput::SetTarget(Animator* animator)
{
    // The current target too leaves and joins again: the output moves to the end of its list
    // (layer order) and the animator binds anew.
    const int32_t id = animator != nullptr ? animator->GetInstanceID() : 0;
    // GetTarget reads m_TargetID, so the previous animator must be found before the ID is
    // overwritten.
    if (Animator* previous = GetTarget())
        previous->RemoveOutput(*this);
    m_TargetID = id;
    ResolveSource();
    if (animator != nullptr)
        animator->AddOutput(*this);
}

void AnimationPlayableOutput::OnTargetDestroyed(Object* target)
{
    if (target != nullptr && target->GetInstanceID() == m_TargetID)
        m_TargetID = 0;
}

void AnimationPlayableOutput::OnDestroy()
{
    if (Animator* target = GetTarget())
        target->RemoveOutput(*this);
    m_TargetID = 0;
    PlayableOutput::OnDestroy();
}

void AnimationPlayableOutput::CollectProcessCallbacks(dynamic_array<PlayableProcessCallback>& callbacks)
{
    const Animator* target = GetTarget();
    const bool physics = target != nullptr && target->GetUpdateMode() == kUpdateWithPhysics;
    // The state pass gets the lower number of each pair: 0 and 1 for a physics-updated animator, 3
    // and 4 otherwise. An output without a target takes the second pair.
    callbacks.push_back(PlayableProcessCallback{AnimatorFirstUpdate, physics ? 0 : 3});
    callbacks.push_back(PlayableProcessCallback{AnimatorSecondUpdate, physics ? 1 : 4});
}

bool AnimationPlayableOutput::SetSourcePlayable(Playable* playable)
{
    Animator* target = GetTarget();
    // The animator lists the output by its source: leave and join again around the change.
    if (target != nullptr)
        target->RemoveOutput(*this);
    const bool accepted = PlayableOutput::SetSourcePlayable(playable);
    // Runs whether or not the source was accepted, and the output rejoins in both cases, so a
    // refused change does not drop it from the animator's list.
    ResolveSource();
    if (target != nullptr)
        target->AddOutput(*this);
    return accepted;
}

void AnimationPlayableOutput::SetSourceOutputPort(int32_t port)
{
    Animator* target = GetTarget();
    if (target != nullptr)
        target->RemoveOutput(*this);
    // The port decides which branch ResolveSource follows, so a new port can lead to another
    // animation playable under the same source.
    PlayableOutput::SetSourceOutputPort(port);
    ResolveSource();
    if (target != nullptr)
        target->AddOutput(*this);
}

void AnimationPlayableOutput::OnSourceChanged()
{
    ResolveSource();
    if (Animator* target = GetTarget())
        target->OnOutputSourceChanged(*this);
}

ScriptingClassPtr AnimationPlayableOutput::GetScriptClass() const
{
    const AnimationScriptingClasses* classes = GetLoadedAnimationScriptingClasses();
    return classes != nullptr ? classes->animationPlayableOutput : nullptr;
}

bool AnimationPlayableOutput::IsOfType(ScriptingClassPtr klass) const
{
    // Without the null test, a null class would equal the null that GetScriptClass returns while
    // the classes are not loaded.
    return klass != nullptr && (klass == GetScriptClass() || PlayableOutput::IsOfType(klass));
}

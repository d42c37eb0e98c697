// The base of the playables that produce animation: evaluation memory made from the animator's
// bindings, the dirty flags that say when to remake it, the two passes (root motion, animation)
// and the walks that collect clips, clip playables, controller playables and event windows.
#pragma once

#include <cstdint>

#include "Modules/Animation/Director/AnimationPlayableEvaluation.h"
#include "Modules/Animation/kinetra/memory/Allocators.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Utilities/dynamic_array.h"

class AnimationClip;
class AnimationClipPlayable;
class Animator;
class AnimatorControllerPlayable;
class Object;
class ObjectLinkList;

// The state of the controller state a clip plays (nine 32-bit words).
struct AnimatorStateInfo
{
    int32_t nameHash = 0;
    int32_t pathHash = 0;
    int32_t fullPathHash = 0;
    float normalizedTime = 0.0f;
    float length = 0.0f;
    float speed = 0.0f;
    float speedMultiplier = 0.0f;
    int32_t tagHash = 0;
    int32_t loop = 0;
};

struct AnimatorClipInfo
{
    int32_t clipInstanceID = 0;
    float weight = 0.0f;
};

// A clip's time window of one frame, for its events.
struct AnimationClipEventInfo
{
    AnimationClip* clip = nullptr;
    float time = 0.0f;
    float previousTime = 0.0f;
    AnimatorStateInfo stateInfo;
    AnimatorClipInfo clipInfo;
    float speed = 1.0f;
    bool includeEnd = true;
};

enum AnimationPlayableUserFlags : int32_t
{
    kAnimationLeafUserFlags = 3,
    kControllerSubGraphUserFlags = 7,
};

class AnimationPlayable : public Playable
{
public:
    AnimationPlayable();

    virtual void ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output);
    virtual void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output);
    virtual void CollectAnimationClips(dynamic_array<AnimationClip*>& clips);
    // The output is null except inside a controller, which passes each layer's last result.
    virtual void PreProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationOutput* output);
    virtual void CollectClipEventInfos(dynamic_array<AnimationClipEventInfo>& infos, float weight);
    virtual void CollectAnimatorControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables);
    virtual void CollectAnimationClipPlayables(dynamic_array<AnimationClipPlayable*>& playables);
    // Registers the user with the assets the tree plays, so their changes reach it.
    virtual void AddObjectUsers(ObjectLinkList& users);
    virtual void AllocateBindings(const AnimationPlayableEvaluationConstant& constant);
    virtual void DeallocateBindings();
    virtual void SetLastEventWeight(float) {}

    bool ConnectInput(Playable* source, int32_t inputIndex, int32_t sourceOutputPort) override;
    void OnDestroy() override;

    // Input i looked through playables of other data types; null when the chain leaves an input range.
    AnimationPlayable* GetEffectiveInput(int32_t index) const;
    // The top-most ancestor reached through single outputs whose data type is animation.
    AnimationPlayable* FindTopMostMixingAncestor();
    // Raises bindingsDirty here and subtreeBindingsDirty on the top-most mixing ancestor.
    void MarkBindingsDirty();
    // Connects without raising structureChanged on either end (the controller's sub-graph rewiring).
    static bool ConnectQuietly(Playable* source, Playable* destination, int32_t destinationInput);

    bool structureChanged = false;
    bool needsPreProcess = false;
    bool bindingsDirty = false;
    bool subtreeBindingsDirty = false;
    bool bindingsAllocated = false;

protected:
    kinetra::memory::HeapAllocator m_Allocator;
};

// The driver's binding step over a tree: dirty or unallocated nodes are remade (all of them when
// full), then with full every root is pre-processed.
void BindAnimationPlayableTree(AnimationPlayable* root, const AnimationPlayableEvaluationConstant& constant, bool full);
// structureChanged on any node of the tree.
bool HasAnimationPlayableTreeStructureChanged(AnimationPlayable* root);

// Connects a playable tree to an animator: its source is found by looking through playables of
// other data types, and it registers the animator's two update callbacks.
class AnimationPlayableOutput : public PlayableOutput
{
public:
    explicit AnimationPlayableOutput(PlayableGraph* graph);

    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfType(ScriptingClassPtr klass) const override;

    void CollectProcessCallbacks(dynamic_array<PlayableProcessCallback>& callbacks) override;
    bool SetSourcePlayable(Playable* playable) override;
    void SetSourceOutputPort(int32_t port) override;
    void OnSourceChanged() override;
    void OnTargetDestroyed(Object* target) override;
    void OnDestroy() override;

    // The animator the tree animates; it keeps this output in its list while it is the target.
    void SetTarget(Animator* animator);
    Animator* GetTarget() const;
    void SetName(const char* name) { m_Name = name; }
    const core::string& GetName() const { return m_Name; }

    // Null once the source playable is stale or marked for destruction (a graph being torn down).
    AnimationPlayable* GetResolvedSource() const { return GetSourcePlayable() != nullptr ? m_ResolvedSource : nullptr; }

private:
    void ResolveSource();

    AnimationPlayable* m_ResolvedSource = nullptr;
    int32_t m_TargetID = 0;
    core::string m_Name;
};

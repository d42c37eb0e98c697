// The clip-list based animation component: one state per legacy clip, played, cross-faded, queued
// and stopped by name, advanced by the animation manager each frame (or fixed step) and sampled
// into the transforms and properties below it.
#pragma once

#include <cstdint>
#include <vector>

#include "Modules/Animation/AnimationBinder.h"
#include "Modules/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Behaviour.h"

class AnimationClip;
class AnimationState;

// Most members that change playback work on raw AnimationState pointers. References to assets are
// held as PPtr, and watched renderers as instance IDs.
class Animation : public Behaviour
{
    LUDEX_DECLARE_OBJECT(Animation, Behaviour)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    // The values have gaps (0, 1, 4), so a mode cannot serve as an array index or a loop bound.
    // Play modes travel as plain int32_t in the methods below, so the compiler does not stop other
    // numbers.
    enum PlayMode : int32_t
    {
        kStopSameLayer = 0,
        kQueue = 1,
        kStopAll = 4,
    };
    enum CullingType : int32_t
    {
        kAlwaysAnimate = 0,
        kBasedOnRenderers = 1,
    };
    // Separate bits of m_DirtyMask, so both can be pending at once: 1 | 2 gives 3.
    enum DirtyBits : int32_t
    {
        kDirtyRebind = 1,
        kDirtyResort = 2,
    };
    // The cached path blends at most this many contributing states.
    static constexpr int32_t kMaxCachedStates = 32;

    // The members have no default values, so a request has to be filled completely when it is
    // made. The state is a plain pointer, and holding a request does not keep that state alive.
    struct QueuedPlayRequest
    {
        int32_t playMode;
        float fadeLength;
        AnimationState* state;
    };
    typedef std::vector<AnimationState*> States;
    typedef std::vector<PPtr<AnimationClip>> Clips;

    Animation(MemLabelId label, ObjectCreationMode mode);
    ~Animation() override;

    static void InitializeClass();

    void WillDestroy() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    void Reset() override;
    void Deactivate(int32_t deactivateMode) override;
    void AttachToManagers() override { AddToManager(); }
    void DetachFromManagers() override { RemoveFromManager(); }

    // Serialized settings.
    AnimationClip* GetClip() const;
    // Just stores the reference: unlike SetClips, it leaves the existing states and bindings as
    // they are.
    void SetClip(PPtr<AnimationClip> clip) { m_Animation = clip; }
    const Clips& GetClips() const { return m_Animations; }
    // Drops the states and bindings: the next use builds them from the new list.
    void SetClips(const Clips& clips);
    int32_t GetWrapMode() const { return m_WrapMode; }
    // Stores the component's setting and does not touch the states already in m_States.
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool value) { m_PlayAutomatically = value; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetAnimatePhysics(bool value);
    int32_t GetCullingType() const { return m_CullingType; }
    void SetCullingType(int32_t type);

    // States.
    void EnsureStates();
    AnimationState* GetState(const core::string& name);
    int32_t GetStateCount();
    AnimationState* GetStateAt(int32_t index);
    // Hands out the live list without calling EnsureStates, so it can be empty before the states
    // are built. Iterators into it do not survive a change to the list.
    const States& GetStates() const { return m_States; }
    const std::vector<QueuedPlayRequest>& GetQueue() const { return m_Queue; }

    // Playback.
    bool Play(const core::string& name, int32_t playMode);
    bool PlayDefaultAnimation(int32_t playMode);
    void CrossFadeState(AnimationState& target, int32_t playMode, bool clearQueue, float fadeLength);
    AnimationState* QueueState(AnimationState& state, bool queueNow, int32_t playMode, float fadeLength);
    void StopAllStates();
    bool IsPlaying() const;
    bool IsPlaying(const core::string& name);

    // The per-frame step, with the time manager's current time.
    void UpdateAnimation(double time);
    // Writes the states' current values without advancing time.
    void Sample();

    // Update registration and visibility.
    void AddToManager();
    // List membership is itself the registration record, which IsInManagerList reads back, so
    // there is no separate flag to keep in step.
    void RemoveFromManager() { m_ManagerNode.RemoveFromList(); }
    bool IsInManagerList() const { return m_ManagerNode.IsInList(); }
    bool IsVisible() const { return m_Visible; }
    void SetVisible(bool visible);
    void WatchRenderers();
    void UnwatchRenderers();
    const dynamic_array<int32_t>& GetWatchedRenderers() const { return m_WatchedRenderers; }

    // Sampling (AnimationSampling.cpp).
    void SampleStates();
    const dynamic_array<BoundCurve>& GetBoundCurves() const { return m_BoundCurves; }
    const dynamic_array<Transform*>& GetAffectedTransforms() const { return m_AffectedTransforms; }
    int32_t GetDirtyMask() const { return m_DirtyMask; }

private:
    // The list element is a member instead of a base class, and passes each update on to the
    // component that contains it.
    class ManagerNode : public AnimationListNode
    {
    public:
        explicit ManagerNode(Animation& owner) : m_Owner(owner) {}
        void UpdateAnimation(double time) override { m_Owner.UpdateAnimation(time); }

    private:
        Animation& m_Owner;
    };

    template<class TransferFunction>
    void TransferCullingType(TransferFunction& transfer);
    AnimationState* CloneStateForQueue(AnimationState& state);
    void ClearQueue();
    void DeleteStates();
    void ReleaseBoundCurves();
    bool AdvanceQueue();
    void RecomputeVisibility();
    void ForgetRenderer(int32_t instanceID);
    // A static member has no this pointer, so any component it acts on has to come in through its
    // arguments.
    static void OnRendererEvent(void* userData, Object* sender, int32_t event);

    void RebindCurves();
    void ValidateBoundTargets();
    void SortStates();
    bool RefreshActiveStateCache();
    void BlendCached();
    void BlendUncached();
    void QueueTransformChanges();
    uint64_t TransformWriteMask() const;
    // Enabled, with a clip, and a weight above the sampling threshold.
    static bool ContributesToSample(const AnimationState& state);

    PPtr<AnimationClip> m_Animation;
    Clips m_Animations;
    int32_t m_WrapMode = 0;
    bool m_PlayAutomatically = true;
    bool m_AnimatePhysics = false;
    int32_t m_CullingType = kAlwaysAnimate;

    States m_States;
    std::vector<QueuedPlayRequest> m_Queue;
    // When AnimationBinder::BindCurves fills this, the record at index i belongs to the curve that
    // CurveIDLookup numbered i. Records hold raw target pointers beside an instance ID.
    dynamic_array<BoundCurve> m_BoundCurves{kMemAnimation};
    // BindCurves lists the topmost animated transforms here: an animated child below an animated
    // parent gets no entry of its own.
    dynamic_array<Transform*> m_AffectedTransforms{kMemAnimation};
    // Entries from m_ActiveStateCount on carry no meaning; the array starts out all null.
    AnimationState* m_ActiveStates[kMaxCachedStates] = {};
    int32_t m_ActiveStateCount = 0;
    dynamic_array<uint32_t> m_StateMasks{kMemAnimation};
    int32_t m_DirtyMask = 0;
    bool m_Visible = false;
    // IDs instead of pointers, so an entry cannot dangle once its renderer is gone.
    dynamic_array<int32_t> m_WatchedRenderers{kMemAnimation};
    // Declared last, so it is destroyed before the arrays and lists that an update reaches through
    // the owner.
    ManagerNode m_ManagerNode{*this};
};

/*
 * Plays legacy clips on a game object. EnsureStates builds a state for each usable clip when first
 * needed; the play calls then change the enabled flags, weights and fades of those states. The
 * manager's step leads to UpdateAnimation, which advances the states, starts queued plays that are
 * due and calls SampleStates if some state contributes. A queued play is a clone that lives in
 * m_States while m_Queue points at it, so the queue has to be cleared before states are deleted.
 * AddToManager decides whether the component is stepped at all, from the world, the object, the
 * enabled flag and the visibility reported by renderer events.
 */
#include "Modules/Animation/Animation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/AnimationState.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TransferNameConversions.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(Animation, Behaviour, 111, "", "Animation", &ProduceObjectOfType<Animation>, false,
    false, &Animation::InitializeClass, nullptr, nullptr)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Animation)

namespace
{
    constexpr int32_t kAnimationTransferVersion = 3;
    constexpr float kStateSampleThreshold = 0.0001f;
    // Fades of this many seconds or less are carried out as an immediate switch.
    constexpr float kCrossFadeThreshold = 0.001f;
    // Just above the sampling threshold: a stopped state's final pose without disturbing the others.
    constexpr float kFinalSampleWeight = 0.0001001f;
    constexpr const char* kQueuedCloneSuffix = " - Queued Clone";

    double LegacyCurrentTime()
    {
        return GetTimeSource().GetCurTime();
    }

    // Seconds left before the state ends in clip time; +infinity for wrap modes that never end.
    float QueueRemainingTime(const AnimationState& state)
    {
        if (state.GetWrapMode() >= AnimationState::kWrapLoop)
            return std::numeric_limits<float>::infinity();
        // With a stop at 2.0 and a time of 1.5 this is 0.5.
        return state.GetClipStop() - float(state.GetTime());
    }

    // Collects at most one renderer per object, a parent before its children. IDs are stored
    // instead of pointers, so a renderer that is destroyed later is simply not found.
    void FindWatchedRenderers(Transform& transform, dynamic_array<int32_t>& out, int depth)
    {
        // Deeper than any real hierarchy: a guard against cycles in damaged scenes.
        if (depth > 512)
            return;
        if (GameObject* go = transform.GetGameObjectPtr())
            if (Renderer* renderer = go->QueryComponent<Renderer>())
                out.push_back(renderer->GetInstanceID());
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            FindWatchedRenderers(transform.GetChild(i), out, depth + 1);
    }
}

// The comparison is strict: a weight of exactly the threshold is left out, while
// kFinalSampleWeight just passes.
bool Animation::ContributesToSample(const AnimationState& state)
{
    return state.GetClip() != nullptr && state.IsEnabled() && state.GetWeight() > kStateSampleThreshold;
}

Animation::Animation(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Animation::~Animation()
{
    // WillDestroy has deleted the states; a component that never woke may still hold some.
    DeleteStates();
}

template<class TransferFunction>
void Animation::TransferCullingType(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Versions 1 and 2 stored a bool where version 3 stores a culling type.
        if (transfer.IsOldVersion(2) || transfer.IsOldVersion(1))
        {
            // Left as it is when the data has no such field.
            bool onlyIfVisible = m_CullingType != kAlwaysAnimate;
            transfer.Transfer(onlyIfVisible, "m_AnimateOnlyIfVisible");
            // Assigned only when the bool really changed, so a culling type finer than yes or no
            // is not flattened when the data lacks the field or agrees with it.
            if (onlyIfVisible != (m_CullingType != kAlwaysAnimate))
                m_CullingType = onlyIfVisible ? kBasedOnRenderers : kAlwaysAnimate;
        }
    }
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically");
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    // Two single-byte bools come before; the padding keeps the following integer aligned in the
    // data.
    transfer.Align();
    transfer.Transfer(m_CullingType, "m_CullingType");
    // Older culling choices are all renderer based now.
    if (transfer.IsReading() && (m_CullingType == 2 || m_CullingType == 3))
        m_CullingType = kBasedOnRenderers;
}

template<class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kAnimationTransferVersion);
    transfer.Transfer(m_Animation, "m_Animation");
    transfer.Transfer(m_Animations, "m_Animations");
    transfer.Align();
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    TransferCullingType(transfer);
}
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Animation)

void Animation::InitializeClass()
{
    AddFieldRenameConversion("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    // Leads to the name that TransferCullingType reads for old versions, so the two strings must
    // stay the same.
    AddFieldRenameConversion("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

AnimationClip* Animation::GetClip() const
{
    return m_Animation;
}

void Animation::SetClips(const Clips& clips)
{
    // The old states refer to the old clips, so they are stopped and deleted before the list is
    // replaced. The empty state list makes the next EnsureStates build new ones.
    StopAllStates();
    DeleteStates();
    ReleaseBoundCurves();
    m_Animations = clips;
}

void Animation::SetAnimatePhysics(bool value)
{
    m_AnimatePhysics = value;
    // The flag selects the manager's list, so a listed component is registered again to move to
    // the other one. An unlisted one picks the flag up when it is added.
    if (IsInManagerList())
        AddToManager();
}

void Animation::SetCullingType(int32_t type)
{
    m_CullingType = type;
    // Renderers are watched only for renderer-based culling and only once states exist;
    // EnsureStates starts the watching otherwise.
    UnwatchRenderers();
    if (m_CullingType == kBasedOnRenderers && !m_States.empty())
        WatchRenderers();
    // Last, because registration depends on the new culling type and on the visibility found while
    // watching.
    if (IsAddedToManagers())
        AddToManager();
}

void Animation::DeleteStates()
{
    // Must come before the deletion: clearing the queue writes to the clones, which are deleted in
    // the loop below.
    ClearQueue();
    for (AnimationState* state : m_States)
        LUDEX_DELETE(state, kMemAnimation);
    m_States.clear();
    m_ActiveStateCount = 0;
}

void Animation::ReleaseBoundCurves()
{
    m_BoundCurves.clear();
    m_AffectedTransforms.clear();
    m_StateMasks.clear();
    m_ActiveStateCount = 0;
    // The bindings are gone, so they have to be made again before the next sampling.
    m_DirtyMask |= kDirtyRebind;
}

void Animation::WillDestroy()
{
    DeleteStates();
    RemoveFromManager();
    // The renderers hold this component's address as callback data, so the handlers have to be
    // removed before the component goes away.
    UnwatchRenderers();
    ReleaseBoundCurves();
    Super::WillDestroy();
}

void Animation::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // Loading may have changed the culling type, so old handlers are dropped even when no new
    // watching follows.
    UnwatchRenderers();
    if (m_CullingType == kBasedOnRenderers && !m_States.empty())
        WatchRenderers();
    GameObject* go = GetGameObjectPtr();
    // Automatic play needs one of these awake bits, an active object and a playing world. Other
    // kinds of awake leave the playback alone.
    if ((awakeMode & (0x1 | 0x4 | 0x8)) != 0 && m_PlayAutomatically && go != nullptr && go->IsActive() &&
        IsWorldPlaying())
        PlayDefaultAnimation(kStopAll);
}

void Animation::Reset()
{
    Super::Reset();
    StopAllStates();
    m_CullingType = kAlwaysAnimate;
    m_WrapMode = 0;
    m_PlayAutomatically = true;
    m_AnimatePhysics = false;
    m_Animation = nullptr;
    m_Animations.clear();
}

void Animation::Deactivate(int32_t deactivateMode)
{
    // The states are stopped but kept, so a later play by name finds them again; only the bindings
    // are released.
    StopAllStates();
    ReleaseBoundCurves();
    Super::Deactivate(deactivateMode);
}

// States.

void Animation::EnsureStates()
{
    // Does nothing once states exist. If no clip is usable the list stays empty, and the next call
    // goes through the clips and warns again.
    if (!m_States.empty() || m_Animations.empty())
        return;
    m_States.reserve(m_Animations.size());
    // Read once, so that all states start from the same moment.
    const double now = LegacyCurrentTime();
    for (const PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = reference;
        if (clip == nullptr)
            continue;
        if (!clip->IsLegacy())
        {
            LUDEX_LOG_WARNING_OBJECT(clip->GetInstanceID(),
                "The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.",
                clip->GetName(), GetName());
            continue;
        }
        AnimationState* state = LUDEX_NEW(AnimationState, kMemAnimation)();
        // The clip's own wrap mode wins; 0 means that it has none and the component's applies.
        const int32_t wrapMode = clip->GetWrapMode() != 0 ? clip->GetWrapMode() : m_WrapMode;
        state->Init(clip->GetName(), clip, wrapMode, false, now);
        m_States.push_back(state);
    }
    // The states must be in the list by now: watching ends in SetVisible, which registers the
    // component only if it has states and may update it at once.
    if (m_CullingType == kBasedOnRenderers)
        WatchRenderers();
    m_DirtyMask |= kDirtyRebind;
    AddToManager();
}

AnimationState* Animation::GetState(const core::string& name)
{
    // Clones are appended after the originals and carry a longer name, so the clip's own name
    // leads to the original state.
    EnsureStates();
    for (AnimationState* state : m_States)
        if (state->GetName() == name)
            return state;
    return nullptr;
}

int32_t Animation::GetStateCount()
{
    // Queued clones count too, so the number and the meaning of an index can change after a queued
    // play or an update.
    EnsureStates();
    return int32_t(m_States.size());
}

AnimationState* Animation::GetStateAt(int32_t index)
{
    EnsureStates();
    return index >= 0 && size_t(index) < m_States.size() ? m_States[size_t(index)] : nullptr;
}

// Playback.

bool Animation::Play(const core::string& name, int32_t playMode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "The animation state %s could not be played because it couldn't be found!\nPlease attach an animation "
            "clip with the name '%s' or call this function only for existing animations.",
            name.c_str(), name.c_str());
        return true;
    }
    // Queueing leaves the current playback alone and waits for its end. Every other mode is a
    // cross fade of length 0, which switches at once.
    if (playMode == kQueue)
        QueueState(*state, false, kStopSameLayer, 0.0f);
    else
        CrossFadeState(*state, playMode, true, 0.0f);
    return true;
}

bool Animation::PlayDefaultAnimation(int32_t playMode)
{
    AnimationClip* clip = GetClip();
    if (clip == nullptr)
        return false;
    EnsureStates();
    for (AnimationState* state : m_States)
    {
        // Matched by clip and not by name. Clones share the clip but stand later in the list, so
        // the original is chosen.
        if (state->GetClip() != clip)
            continue;
        if (playMode == kQueue)
            QueueState(*state, false, kStopSameLayer, 0.0f);
        else
            CrossFadeState(*state, playMode, true, 0.0f);
        return true;
    }
    LogFormattedWithMode(kLogModeLog, __FILE__, __LINE__, GetInstanceID(),
        "Default clip could not be found in attached animations list.");
    return false;
}

// The play mode is not used: all other states are faded or stopped whatever the caller passes.
// With a fade length of 0.3 the target moves towards 1 and the others towards 0 over that time;
// with 0 both happen here.
void Animation::CrossFadeState(AnimationState& target, int32_t, bool clearQueue, float fadeLength)
{
    bool found = false;
    for (AnimationState* state : m_States)
    {
        if (state == &target)
        {
            // Enabling starts the state's steps from now.
            state->SetEnabled(true);
            if (fadeLength > kCrossFadeThreshold)
                state->StartFade(1.0f, fadeLength, false);
            else
            {
                // An earlier fade may still be running, so its flags are cleared along with
                // setting the weight; otherwise it could go on changing the weight or stop the
                // state.
                state->SetWeight(1.0f);
                state->SetFlag(AnimationState::kFading, false);
                state->SetFlag(AnimationState::kStopWhenFaded, false);
                state->SetFlag(AnimationState::kAutoFadeStarted, false);
            }
            state->SetFadeOutLength(fadeLength);
            found = true;
        }
        else if (fadeLength > kCrossFadeThreshold)
            state->StartFade(0.0f, fadeLength, true);
        else
        {
            state->Stop();
            state->SetWeight(0.0f);
        }
    }
    // AdvanceQueue passes false, because clearing here would throw away the requests still waiting
    // behind the one it starts.
    if (clearQueue)
        ClearQueue();
    if (!found)
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "The animation state %s could not be played because it is not attached to the animation component!\nYou "
            "have to provide an animation state that is attached to the same animation component.",
            target.GetName().c_str());
}

void Animation::ClearQueue()
{
    // Every state shares one layer: the whole queue goes. The clones leave at the next update.
    for (QueuedPlayRequest& request : m_Queue)
    {
        // The clones are flagged and not deleted, so pointers to them stay valid until
        // UpdateAnimation or DeleteStates removes them.
        request.state->Stop();
        request.state->SetFlag(AnimationState::kAutoCleanup, true);
        request.state->SetFlag(AnimationState::kMarkedForDeletion, true);
    }
    m_Queue.clear();
}

AnimationState* Animation::CloneStateForQueue(AnimationState& state)
{
    EnsureStates();
    // Compared by address: a state of another component is refused even if its name is the same.
    if (std::find(m_States.begin(), m_States.end(), &state) == m_States.end())
        return nullptr;
    AnimationState* clone = LUDEX_NEW(AnimationState, kMemAnimation)();
    // "Run" becomes "Run - Queued Clone", and the parent name set next lets IsPlaying("Run")
    // recognise it.
    clone->Init(state.GetName() + kQueuedCloneSuffix, state.GetClip(), state.GetWrapMode(), true, LegacyCurrentTime());
    clone->SetParentName(state.GetName());
    clone->SetLayer(state.GetLayer());
    clone->ShareCurves(state.GetCurves());
    // The curves are shared with the original, so the clone asks for no rebinding of its own; a
    // resort of the states is enough.
    clone->SetDirtyMask(0);
    m_States.push_back(clone);
    m_DirtyMask |= kDirtyResort;
    return clone;
}

AnimationState* Animation::QueueState(AnimationState& state, bool queueNow, int32_t playMode, float fadeLength)
{
    AnimationState* clone = CloneStateForQueue(state);
    if (clone == nullptr)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "The animation state %s could not be played because it is not attached to the animation component!\nYou "
            "have to provide an animation state that is attached to the same animation component.",
            state.GetName().c_str());
        return nullptr;
    }
    // The clone exists for this one play, so it is marked to be removed when it is done.
    clone->SetFlag(AnimationState::kAutoCleanup, true);
    // Playing now clears the queue, but this clone was never put there and is not affected.
    // Otherwise it waits, not enabled, until AdvanceQueue starts it.
    if (queueNow)
        CrossFadeState(*clone, playMode, true, fadeLength);
    else
        m_Queue.push_back(QueuedPlayRequest{playMode, fadeLength, clone});
    return clone;
}

void Animation::StopAllStates()
{
    for (AnimationState* state : m_States)
        state->Stop();
    // Without this, the next update would find nothing enabled and start the waiting requests at
    // once.
    ClearQueue();
}

bool Animation::IsPlaying() const
{
    for (const AnimationState* state : m_States)
        if (state->IsEnabled())
            return true;
    return false;
}

bool Animation::IsPlaying(const core::string& name)
{
    // May create the states, which is why this overload is not const.
    AnimationState* named = GetState(name);
    if (named != nullptr && named->IsEnabled())
        return true;
    // A queued play runs as a clone under another name, so it is found through its parent's name.
    for (const AnimationState* state : m_States)
        if (state->IsEnabled() && state->HasFlag(AnimationState::kIsClone) && state->GetParentName() == name)
            return true;
    return false;
}

// The per-frame step.

bool Animation::AdvanceQueue()
{
    // Every state shares one layer, so the bound of both play modes is the same.
    float longest = -1.0f;
    bool sample = false;
    for (size_t i = 0; i < m_Queue.size();)
    {
        // A negative value means that the bound is not known. It is computed again after each
        // start, because starting a request changes which states are enabled.
        if (longest < 0.0f)
        {
            longest = 0.0f;
            for (const AnimationState* state : m_States)
                if (state->IsEnabled())
                    longest = std::max(longest, QueueRemainingTime(*state));
        }
        // A copy, because the element is erased before its values are used.
        const QueuedPlayRequest request = m_Queue[i];
        // A request starts when its fade just fits into what is left: with 0.25 seconds remaining,
        // a fade of 0.3 starts and one of 0.2 waits. With nothing enabled the bound is 0 and a
        // request without a fade starts at once. An enabled looping state gives infinity, so
        // finite fades wait until it stops.
        if (request.fadeLength >= longest)
        {
            // The next request moves into slot i, so the index is not advanced after a start.
            m_Queue.erase(m_Queue.begin() + std::ptrdiff_t(i));
            CrossFadeState(*request.state, request.playMode, false, request.fadeLength);
            sample = true;
            longest = -1.0f;
        }
        else
            ++i;
    }
    return sample;
}

void Animation::UpdateAnimation(double time)
{
    dynamic_array<AnimationState*> stopped(kMemTempAlloc);
    bool sample = false;
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState& state = *m_States[i];
        // The mark is tested after AdvanceTime, which may set it. A marked state is deleted a few
        // lines below, so it must not enter the list, where its pointer would dangle.
        if (state.IsEnabled() && state.AdvanceTime(time, this) && !state.HasFlag(AnimationState::kMarkedForDeletion))
            stopped.push_back(&state);
        sample = sample || ContributesToSample(state);
        // The states' changes are gathered in the component's mask and then cleared, so each is
        // handled once.
        m_DirtyMask |= state.GetDirtyMask();
        state.SetDirtyMask(0);
        if (state.HasFlag(AnimationState::kMarkedForDeletion))
        {
            LUDEX_DELETE(&state, kMemAnimation);
            m_States.erase(m_States.begin() + std::ptrdiff_t(i));
            // Erasing shifts the later states, so the order is rebuilt and the active count starts
            // over.
            m_DirtyMask |= kDirtyResort;
            m_ActiveStateCount = 0;
        }
        else
            ++i;
    }
    // The call stands on the left so that it runs even when sampling is already due; the other way
    // round, short-circuiting would skip the queue.
    sample = AdvanceQueue() || sample;
    // A state that stopped in this step is sampled once more where it stopped, with a token weight.
    for (AnimationState* state : stopped)
    {
        // Exchanged for the sampling only; the same call after it puts the two times back.
        state->SwapWrappedAndLastStopTime();
        state->SetSavedWeight(state->GetWeight());
        state->SetWeight(kFinalSampleWeight);
        // The flag is set directly, because SetEnabled would also restart the state's steps.
        state->SetFlag(AnimationState::kEnabled, true);
        sample = true;
    }
    if (sample)
        SampleStates();
    // Undoes the temporary changes after sampling: a state that stopped with weight 1.0 was
    // sampled at 0.0001001 and gets its 1.0 back, disabled.
    for (AnimationState* state : stopped)
    {
        state->SwapWrappedAndLastStopTime();
        state->SetWeight(state->GetSavedWeight());
        state->SetFlag(AnimationState::kEnabled, false);
    }
}

void Animation::Sample()
{
    // Samples the states at their present times. Nothing is advanced, no queued play starts and no
    // marked state is deleted here.
    bool sample = false;
    for (AnimationState* state : m_States)
    {
        sample = sample || ContributesToSample(*state);
        m_DirtyMask |= state->GetDirtyMask();
        state->SetDirtyMask(0);
    }
    if (sample)
        SampleStates();
}

// Update registration and visibility.

void Animation::AddToManager()
{
    // Removing first prevents a double entry, and makes each early return below leave the
    // component unlisted.
    RemoveFromManager();
    AnimationManager* manager = GetAnimationManagerPtr();
    GameObject* go = GetGameObjectPtr();
    if (manager == nullptr || go == nullptr || !go->IsActive())
        return;
    if (!IsWorldPlaying())
    {
        // Outside a playing world, visibility, the enabled flag and the states do not matter, and
        // the physics setting is ignored.
        manager->Add(m_ManagerNode, false);
        return;
    }
    // An invisible component is left out unless it always animates; SetVisible adds it again
    // later.
    if (!GetEnabled() || (!m_Visible && m_CullingType != kAlwaysAnimate) || m_States.empty())
        return;
    manager->Add(m_ManagerNode, m_AnimatePhysics);
}

void Animation::RecomputeVisibility()
{
    // Stays false when no renderer is watched, so a component culled by renderers that has none is
    // not stepped in a playing world.
    bool visible = false;
    for (int32_t id : m_WatchedRenderers)
    {
        auto* renderer = static_cast<Renderer*>(Object::FindInstanceIDInMemory(id, false));
        if (renderer != nullptr && renderer->IsVisibleInScene())
            visible = true;
    }
    SetVisible(visible);
}

void Animation::SetVisible(bool visible)
{
    // Stored even outside a playing world, so the value is right when registration is decided
    // later.
    m_Visible = visible;
    if (!IsWorldPlaying())
        return;
    // Taken before AddToManager, which removes the component first and so loses the earlier state.
    const bool wasListed = IsInManagerList();
    AddToManager();
    // A component that comes back catches up at once: its states' times kept running.
    if (!wasListed && IsInManagerList())
        UpdateAnimation(LegacyCurrentTime());
}

void Animation::WatchRenderers()
{
    // Drops the old handlers first, so that watching again does not attach a second one to the
    // same renderer.
    UnwatchRenderers();
    if (Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr)
        FindWatchedRenderers(*transform, m_WatchedRenderers, 0);
    for (int32_t id : m_WatchedRenderers)
        if (Object* renderer = Object::FindInstanceIDInMemory(id, false))
            renderer->AddEvent(&Animation::OnRendererEvent, this);
    // Events report only changes, so the starting value has to be worked out here.
    RecomputeVisibility();
}

void Animation::UnwatchRenderers()
{
    // Renderers that no longer exist are skipped. The function and the data must be the same pair
    // that was added.
    for (int32_t id : m_WatchedRenderers)
        if (Object* renderer = Object::FindInstanceIDInMemory(id, false))
            renderer->RemoveEvent(&Animation::OnRendererEvent, this);
    m_WatchedRenderers.clear();
}

void Animation::ForgetRenderer(int32_t instanceID)
{
    for (size_t i = 0; i < m_WatchedRenderers.size(); ++i)
    {
        if (m_WatchedRenderers[i] != instanceID)
            continue;
        // The order of the IDs does not matter, so the last one fills the gap. If the match is
        // itself the last, it is copied onto itself and removed.
        m_WatchedRenderers[i] = m_WatchedRenderers.back();
        m_WatchedRenderers.pop_back();
        return;
    }
}

void Animation::OnRendererEvent(void* userData, Object* sender, int32_t event)
{
    Animation& animation = *static_cast<Animation*>(userData);
    // One visible renderer is enough, so event 0 needs no scan. Event 1 does, because another
    // renderer may still be visible. Event 2 only drops the sender's ID from the list.
    if (event == 0)
        animation.SetVisible(true);
    else if (event == 1)
        animation.RecomputeVisibility();
    else if (event == 2)
        animation.ForgetRenderer(sender != nullptr ? sender->GetInstanceID() : 0);
}

/*
 * Presents another controller with some of its clips replaced. The tree, names and behaviours are
 * requested from the base, which GetController resolves anew each time, while the clip lists and
 * clip bindings are computed here from the base clips and the pairs in m_Clips. These results are
 * cached. When the base or a clip changes, ClearCaches discards them before the users are
 * notified, and the next request computes them again.
 */
#include "Modules/Animation/AnimatorController/AnimatorOverrideController.h"

#include <algorithm>

#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/AnimationSetBindings.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(AnimatorOverrideController, RuntimeAnimatorController, 221, "", "Animation",
    &ProduceObjectOfType<AnimatorOverrideController>, false, false, &AnimatorOverrideController::InitializeClass,
    nullptr, nullptr)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(AnimatorOverrideController)

namespace
{
    // One handler serves all three messages. The argument is not needed, because the response is
    // the same full reset whatever changed.
    void OnOverrideControllerDependencyChanged(void* receiver, int32_t, MessageArgument&)
    {
        static_cast<AnimatorOverrideController*>(receiver)->OnBaseOrClipModified();
    }

    // The clip of the ID, loaded when it is not in memory yet; null when there is none.
    AnimationClip* FindOverrideClip(int32_t id)
    {
        // The reference is resolved as a plain Object and then cast, so an ID that belongs to
        // another type gives null instead of a wrongly typed clip.
        return dynamic_ludex_cast<AnimationClip>(static_cast<Object*>(PPtr<Object>::FromInstanceID(id)));
    }
}

void AnimatorOverrideController::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(TypeOf<AnimatorOverrideController>(), kOnDidModifyAnimatorController,
        &OnOverrideControllerDependencyChanged, nullptr);
    handler.RegisterMessageCallback(TypeOf<AnimatorOverrideController>(), kOnDidModifyMotion,
        &OnOverrideControllerDependencyChanged, nullptr);
    handler.RegisterMessageCallback(TypeOf<AnimatorOverrideController>(), kOnDidDeleteMotion,
        &OnOverrideControllerDependencyChanged, TypeOf<AnimationClip>());
}

AnimatorOverrideController::AnimatorOverrideController(MemLabelId label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode), m_BindingAllocator(label), m_BaseUser(this)
{
}

AnimatorOverrideController::~AnimatorOverrideController()
{
    DestroyClipBindings();
}

// The set must go back to the allocator it was built with. Clearing the pointer makes repeated
// calls harmless, as when ClearCaches runs before the destructor.
void AnimatorOverrideController::DestroyClipBindings()
{
    if (m_ClipBindings != nullptr)
        DestroyAnimationSetBindings(m_ClipBindings, m_BindingAllocator);
    m_ClipBindings = nullptr;
}

RuntimeAnimatorController* AnimatorOverrideController::ResolveController() const
{
    // Loaded when it is not in memory yet, as a reference resolves.
    Object* object = PPtr<Object>::FromInstanceID(m_Controller.GetInstanceID());
    return dynamic_ludex_cast<RuntimeAnimatorController>(object);
}

// Gives the direct base, not the end of the chain. If A is based on B and B on A, then A resolves
// B, follows it back to A and returns null, which keeps the forwarding calls below from recursing
// forever.
RuntimeAnimatorController* AnimatorOverrideController::GetController() const
{
    RuntimeAnimatorController* base = ResolveController();
    // A chain of override controllers that leads back here (stored data may say so) has no base.
    RuntimeAnimatorController* link = base;
    for (int32_t depth = 0; link != nullptr; ++depth)
    {
        const AnimatorOverrideController* over = dynamic_ludex_cast<AnimatorOverrideController>(link);
        if (over == nullptr)
            return base;
        // The depth limit catches loops that do not pass through this object, such as A to B to C
        // and back to B, where the first test would never match.
        if (over == this || depth == kMaxOverrideDepth)
            return nullptr;
        link = over->ResolveController();
    }
    return base;
}

void AnimatorOverrideController::SetController(RuntimeAnimatorController* controller)
{
    m_Controller = controller;
    // Leaves the user list of the old base before joining that of the new one. Without a usable
    // base the object stays in no list.
    m_BaseUser.Clear();
    if (RuntimeAnimatorController* base = GetController())
        base->GetUsers().AddList(m_BaseUser);
    // Old results are discarded before the users hear of the change, so a user that asks for clips
    // while being notified gets those of the new base.
    ClearCaches(2);
    NotifyUsers();
}

void AnimatorOverrideController::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    m_BaseUser.Clear();
    if (RuntimeAnimatorController* base = GetController())
        base->GetUsers().AddList(m_BaseUser);
    NotifyUsers();
    // A user may already have asked for the bindings while being notified, which builds them; the
    // test avoids doing the work twice.
    if (m_ClipBindings == nullptr)
        BuildClipBindings();
}

void AnimatorOverrideController::WillDestroy()
{
    // Leaves the base's user list before the rest of the teardown, so the base no longer reaches
    // an object that is going away. The bindings are freed in the destructor.
    m_BaseUser.Clear();
    Super::WillDestroy();
}

const kinetra::controller::ControllerConstant* AnimatorOverrideController::GetControllerConstant(bool build) const
{
    RuntimeAnimatorController* base = GetController();
    return base != nullptr ? base->GetControllerConstant(build) : nullptr;
}

const AnimationSetBindings* AnimatorOverrideController::GetAnimationSetBindings() const
{
    // Built on first use, hence the const_cast. After ClearCaches the pointer is null, so this is
    // also where a changed set is rebuilt. The result is still null without a usable base.
    if (m_ClipBindings == nullptr)
        const_cast<AnimatorOverrideController*>(this)->BuildClipBindings();
    return m_ClipBindings;
}

std::string AnimatorOverrideController::StringFromID(uint32_t id) const
{
    RuntimeAnimatorController* base = GetController();
    return base != nullptr ? base->StringFromID(id) : std::string();
}

bool AnimatorOverrideController::GetMultiThreadedStateMachine() const
{
    RuntimeAnimatorController* base = GetController();
    // Without a base the answer is false, although an AnimatorController starts out with true.
    return base != nullptr && base->GetMultiThreadedStateMachine();
}

void AnimatorOverrideController::GetBehaviours(dynamic_array<int32_t>& ids) const
{
    // Cleared before the base is looked up, so the caller gets an empty list and not stale IDs
    // when there is no base.
    ids.clear();
    if (RuntimeAnimatorController* base = GetController())
        base->GetBehaviours(ids);
}

const StateMachineBehaviourVectorDescription* AnimatorOverrideController::GetBehaviourVectorDescription() const
{
    RuntimeAnimatorController* base = GetController();
    return base != nullptr ? base->GetBehaviourVectorDescription() : nullptr;
}

// The first pair with this original decides. If its replacement is unset, cannot be loaded or is
// no clip, the original ID is returned, so a broken pair leaves the base clip playing.
int32_t AnimatorOverrideController::EffectiveClipID(int32_t id) const
{
    for (const AnimationClipOverride& pair : m_Clips)
        if (pair.m_OriginalClip.GetInstanceID() == id)
            return FindOverrideClip(pair.m_OverrideClip.GetInstanceID()) != nullptr
                ? pair.m_OverrideClip.GetInstanceID()
                : id;
    return id;
}

// Keeps the order and the duplicates of the base list, because the base's tree refers to clips by
// index. With base clips A, B, A and a pair that replaces A by C, the result is C, B, C.
RuntimeAnimatorController::ClipReferences AnimatorOverrideController::GetAnimationClips() const
{
    // An empty cache means not computed yet, so a base without clips is simply asked again on each
    // call.
    if (m_EffectiveClipsCache.empty())
        if (RuntimeAnimatorController* base = GetController())
            for (const PPtr<AnimationClip>& clip : base->GetAnimationClips())
                m_EffectiveClipsCache.push_back(EffectiveClipID(clip.GetInstanceID()));
    ClipReferences clips;
    clips.reserve(m_EffectiveClipsCache.size());
    for (int32_t id : m_EffectiveClipsCache)
        clips.push_back(PPtr<AnimationClip>::FromInstanceID(id));
    return clips;
}

const std::vector<int32_t>& AnimatorOverrideController::GetBaseClipIDs() const
{
    if (m_BaseClipsCache.empty())
        if (RuntimeAnimatorController* base = GetController())
        {
            for (const PPtr<AnimationClip>& clip : base->GetAnimationClips())
                m_BaseClipsCache.push_back(clip.GetInstanceID());
            std::sort(m_BaseClipsCache.begin(), m_BaseClipsCache.end());
            // unique removes only neighbouring duplicates, so the sort has to come first: 30, 10,
            // 30 becomes 10, 30, 30 and then 10, 30.
            m_BaseClipsCache.erase(std::unique(m_BaseClipsCache.begin(), m_BaseClipsCache.end()),
                m_BaseClipsCache.end());
        }
    return m_BaseClipsCache;
}

// Gives one entry for each distinct base clip, in the order of GetBaseClipIDs: the replacement
// named by the first matching pair, or a reference with ID 0 if there is none. Unlike
// EffectiveClipID it neither loads the replacement nor falls back to the original.
RuntimeAnimatorController::ClipReferences AnimatorOverrideController::GetDependencyClips() const
{
    ClipReferences clips;
    for (int32_t id : GetBaseClipIDs())
    {
        int32_t replacement = 0;
        for (const AnimationClipOverride& pair : m_Clips)
            if (pair.m_OriginalClip.GetInstanceID() == id)
            {
                replacement = pair.m_OverrideClip.GetInstanceID();
                break;
            }
        clips.push_back(PPtr<AnimationClip>::FromInstanceID(replacement));
    }
    return clips;
}

void AnimatorOverrideController::BuildClipBindings()
{
    // Frees the previous set and empties the clip caches, so the list fetched below reflects the
    // current base and pairs.
    ClearCaches(1);
    RuntimeAnimatorController* base = GetController();
    if (base != nullptr && base->GetControllerConstant(true) != nullptr)
    {
        RegisterClipDependencies();
        const ClipReferences clips = GetAnimationClips();
        m_ClipBindings = CreateAnimationSetBindings(clips.data(), clips.size(), m_BindingAllocator);
        return;
    }
    // Without a usable base the pairs have nothing to replace.
    OverrideClips().swap(m_Clips);
}

// Listeners are notified first, while the old bindings still exist. They receive 1 when the set is
// being rebuilt and 2 when the base or a clip has changed.
void AnimatorOverrideController::ClearCaches(int32_t event)
{
    NotifyListeners(event);
    m_BaseClipsCache.clear();
    m_EffectiveClipsCache.clear();
    DestroyClipBindings();
}

// Resets before notifying, for the same reason as SetController. Nothing is rebuilt here; that
// waits until the bindings or clips are next requested.
void AnimatorOverrideController::OnBaseOrClipModified()
{
    ClearCaches(2);
    NotifyUsers();
}

// Only the base reference and the pairs are stored. The caches and bindings are derived from them
// and are built again after loading.
template<class TransferFunction>
void AnimatorOverrideController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_Clips, "m_Clips");
    transfer.Align();
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(AnimatorOverrideController)

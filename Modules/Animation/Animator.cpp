/*
 * Plays animation through a playable graph: it tracks the graph outputs that target it, turns the
 * clips under them into bindings, and writes default values back to the hierarchy.
 * InitializeRuntime is the full path: avatar data, graph, controller playable, controller list,
 * bindings, then binding of the playable trees. ReleaseBindings undoes the binding part and
 * ReleaseRuntime also drops the avatar data; both leave m_Initialised false until a new build,
 * often through EnsureInitialized. Graphs, outputs and playables are held as handles and resolved
 * before use. Renderer visibility events decide whether the output sources play or pause.
 */
#include "Modules/Animation/Animator.h"

#include <algorithm>

#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/AnimationSetBindings.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/RuntimeAnimatorController.h"
#include "Modules/Animation/kinetra/AvatarConstant.h"
#include "Modules/Animation/kinetra/HumanConstant.h"
#include "Modules/Animation/kinetra/MuscleCurveNames.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/Format.h"

LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(Animator, Behaviour, 95, "", "Animation", &ProduceObjectOfType<Animator>, false,
    false, &Animator::InitializeClass, nullptr, &Animator::CleanupClass)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Animator)

namespace
{
    // Versions 1 and 2 stored a physics flag where this version stores the update mode; Transfer
    // converts it.
    constexpr int32_t kAnimatorTransferVersion = 3;

    // Depth first over a playable tree, looking through playables of other data types.
    template<class Visit>
    void VisitAnimationTree(AnimationPlayable* node, Visit&& visit, int depth = 0)
    {
        // A null input ends its branch. The cap bounds the recursion: nodes at depths 0 to 256 are
        // visited, deeper ones are not.
        if (node == nullptr || depth > 256)
            return;
        visit(*node);
        for (int32_t i = 0; i < node->GetInputCount(); ++i)
            VisitAnimationTree(node->GetEffectiveInput(i), visit, depth + 1);
    }

    AnimationPlayableOutput* ResolveOutput(const Animator::OutputEntry& entry)
    {
        // Entries are made in AddOutput from an AnimationPlayableOutput, which is what makes the
        // unchecked cast valid. The result can be null, so callers test it.
        return static_cast<AnimationPlayableOutput*>(entry.output.Resolve());
    }

    // False for an output without a graph or with a cyclic one. The tree walks below leave such
    // outputs out, so their clips are not collected and their nodes are not bound.
    bool OutputGraphUsable(AnimationPlayableOutput& output)
    {
        PlayableGraph* graph = output.GetGraph();
        return graph != nullptr && !graph->IsCyclic();
    }

    // Declared early because Deactivate and WillDestroy have to pass the same function address to
    // RemoveEvent that CollectRenderers passed to AddEvent.
    void OnFollowedRendererEvent(void* userData, Object* sender, int32_t code);

    // The same values in the same order (the saved defaults still fit the new bindings).
    bool SameValueLayout(const kinetra::ValueArrayConstant* a, const kinetra::ValueArrayConstant* b)
    {
        // A missing layout matches nothing, not even another missing one, so a first bind without
        // a snapshot takes the path that creates it.
        if (a == nullptr || b == nullptr || a->m_ValueArray.count != b->m_ValueArray.count)
            return false;
        for (uint32_t i = 0; i < a->m_ValueArray.count; ++i)
        {
            const kinetra::ValueConstant& x = a->m_ValueArray[i];
            const kinetra::ValueConstant& y = b->m_ValueArray[i];
            // Position counts as well as content: ids 7, 9 against 9, 7 fail at the first element,
            // because values are copied slot by slot.
            if (x.m_ID != y.m_ID || x.m_Type != y.m_Type || x.m_Index != y.m_Index)
                return false;
        }
        return true;
    }
}

Animator::Animator(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Animator::~Animator()
{
    // Comes first because it waits on the job fence before anything is freed.
    ReleaseBindings();
    ReleaseAvatarData();
    FreeSavedValues();
}

template<class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kAnimatorTransferVersion);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // An old flag of true becomes kUpdateWithPhysics and false becomes kUpdateNormal. The
        // version test is compiled for SafeBinaryRead alone; the other transfers treat the data as
        // current.
        if (transfer.IsOldVersion(2) || transfer.IsOldVersion(1))
        {
            bool animatePhysics = false;
            transfer.Transfer(animatePhysics, "m_AnimatePhysics");
            m_UpdateMode = animatePhysics ? kUpdateWithPhysics : kUpdateNormal;
        }
        else
            transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    }
    else
        transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion");
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending");
    // Both Align calls are part of the stored layout, as is the order of the fields. Moving either
    // one changes how existing data is read.
    transfer.Align();
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy");
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization");
    transfer.Transfer(m_KeepAnimatorControllerStateOnDisable, "m_KeepAnimatorControllerStateOnDisable");
    transfer.Align();
}
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Animator)

void Animator::InitializeClass()
{
    kinetra::InitializeMuscleCurveNames();
    kinetra::human::FillHumanBoneMassTable();
    MessageHandler& handler = GetMessageHandler();
    // The callbacks are registered for Animator receivers, which is what lets the handlers cast
    // their untyped receiver without a check.
    handler.RegisterMessageCallback(TypeOf<Animator>(), kOnDidModifyAnimatorController, &OnDidModifyController,
        nullptr);
    handler.RegisterMessageCallback(TypeOf<Animator>(), kOnDidModifyMotion, &OnDidModifyMotion, nullptr);
    handler.RegisterMessageCallback(TypeOf<Animator>(), kOnDidDeleteMotion, &OnDidDeleteMotion, nullptr);
    handler.RegisterMessageCallback(TypeOf<Animator>(), kOnDidModifyAvatar, &OnDidModifyAvatar, nullptr);
    handler.RegisterMessageCallback(TypeOf<Animator>(), kOnDidModifyOverrideClip, &OnDidModifyOverrideClip, nullptr);
    handler.RegisterMessageCallback(TypeOf<Animator>(), kOnDidChangeMotionEvents, &OnDidChangeMotionEvents,
        TypeOf<AnimationClip>());
    handler.RegisterMessageCallback(TypeOf<Animator>(), kOnDidAddComponent, &OnDidAddComponent, TypeOf<Component>());
    RegisterStateMachineBehaviourMessages();
    GlobalCallbacks::Get().beforeFirstSceneLoad.Register(&RebuildAllAnimators);
}

void Animator::CleanupClass()
{
    // The rebuild callback goes first, so that no rebind can start once the muscle curve names are
    // gone.
    GlobalCallbacks::Get().beforeFirstSceneLoad.Unregister(&RebuildAllAnimators);
    UnregisterStateMachineBehaviourMessages();
    kinetra::CleanupMuscleCurveNames();
}

void Animator::RebuildAllAnimators()
{
    dynamic_array<Object*> animators(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Animator>(), animators);
    for (Object* object : animators)
    {
        Animator& animator = static_cast<Animator&>(*object);
        // The flag is up just for the span of the rebind. Rebind, InitializeRuntime and
        // ReleaseRuntime test kAnimatorBusyApplying instead, so this one does not hold them back.
        animator.m_BusyFlags |= kAnimatorBusyRebuild;
        animator.Rebind(false);
        animator.m_BusyFlags &= ~kAnimatorBusyRebuild;
    }
}

void Animator::FreeSavedValues()
{
    // The snapshot and the layout describing it belong together: BuildBindings compares the layout
    // before it trusts the values, so both pointers are cleared at once.
    if (m_SavedValues != nullptr)
        kinetra::DestroyValueArray(m_SavedValues, m_Allocator);
    if (m_SavedValuesConstant != nullptr)
        kinetra::DestroyValueArrayConstant(m_SavedValuesConstant, m_Allocator);
    m_SavedValues = nullptr;
    m_SavedValuesConstant = nullptr;
}

void Animator::OnDidModifyController(void* receiver, int32_t, MessageArgument&)
{
    Animator& animator = *static_cast<Animator*>(receiver);
    // The saved defaults describe the curves of the controller as it was. The playable goes last,
    // and the graph stays because m_Controller is still set; the next CreateControllerPlayable
    // puts a new playable into it.
    animator.FreeSavedValues();
    animator.ReleaseRuntime();
    animator.DestroyControllerPlayable();
}

void Animator::OnDidModifyMotion(void* receiver, int32_t, MessageArgument& argument)
{
    auto* animator = static_cast<Animator*>(receiver);
    // Nothing is rebuilt here. The bindings are dropped and the next EnsureInitialized builds
    // them, so several changed motions in a row cost one rebuild.
    animator->FreeSavedValues();
    animator->ReleaseRuntime();
    // Forwarded last, so that dependents react after this animator has let go of its bindings.
    animator->m_Dependents.SendMessage(kOnDidModifyMotion, argument);
}

void Animator::OnDidDeleteMotion(void* receiver, int32_t, MessageArgument& argument)
{
    auto* animator = static_cast<Animator*>(receiver);
    animator->FreeSavedValues();
    animator->ReleaseRuntime();
    animator->m_Dependents.SendMessage(kOnDidDeleteMotion, argument);
}

void Animator::OnDidModifyAvatar(void* receiver, int32_t, MessageArgument&)
{
    // The saved defaults are kept here; when the bindings are rebuilt, SameValueLayout decides
    // whether they still fit the new avatar.
    static_cast<Animator*>(receiver)->ReleaseRuntime();
}

void Animator::OnDidModifyOverrideClip(void* receiver, int32_t, MessageArgument&)
{
    Animator& animator = *static_cast<Animator*>(receiver);
    // The playables must take up the new clips first, because BuildBindings collects clips from
    // their trees. Unlike the motion handlers this one rebinds at once, and the controller
    // playables and avatar data stay in place. If the build fails, the animator is left
    // uninitialised.
    for (const HPlayable& handle : animator.m_ControllerPlayables)
        if (auto* playable = static_cast<AnimatorControllerPlayable*>(handle.Resolve()))
            playable->RefreshClips();
    animator.FreeSavedValues();
    animator.ReleaseBindings();
    if (animator.BuildBindings())
        animator.RebindPlayables();
}

void Animator::OnDidChangeMotionEvents(void* receiver, int32_t, MessageArgument& argument)
{
    auto* clip = dynamic_ludex_cast<AnimationClip>(argument.GetData<Object*>());
    // The flag is only raised here. Lowering it needs a look at the other clips too, which
    // BuildBindings does when it counts events afresh.
    if (clip != nullptr && !clip->GetEvents().empty())
        static_cast<Animator*>(receiver)->m_HasEvents = true;
}

void Animator::OnDidAddComponent(void* receiver, int32_t, MessageArgument& argument)
{
    Component* component = argument.GetData<Component*>();
    // A new renderer may change whether the animator counts as visible, so the whole list is
    // collected again rather than extended.
    if (component != nullptr && component->Is<Renderer>())
        static_cast<Animator*>(receiver)->CollectRenderers();
}

void Animator::Reset()
{
    Super::Reset();
    m_ApplyRootMotion = false;
    m_UpdateMode = kUpdateNormal;
    m_CullingMode = kCullNone;
    m_HasTransformHierarchy = true;
    m_KeepAnimatorControllerStateOnDisable = false;
}

void Animator::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // Passing false keeps an existing controller playable. On an inactive object the call returns
    // early and binding is left to a later EnsureInitialized.
    Rebind(false);
}

void Animator::AttachToManagers()
{
    // Without a controller there is no graph of its own to start; outputs of other graphs can
    // still target the animator.
    if (GetRuntimeAnimatorController() == nullptr)
        return;
    CreateGraph();
    if (!m_ControllerPlayable.IsValid())
        CreateControllerPlayable();
    PlayableGraph* graph = m_Graph.Resolve();
    // The graph is created in a stopped world too, but starts to play only in a playing one.
    if (graph != nullptr && IsWorldPlaying())
        graph->Play();
}

void Animator::DetachFromManagers()
{
    // Stopped, not destroyed, so that AttachToManagers can start the same graph again.
    if (PlayableGraph* graph = m_Graph.Resolve())
        graph->Stop();
}

void Animator::Deactivate(int32_t deactivateMode)
{
    Super::Deactivate(deactivateMode);
    // Animated material properties live in the renderers' own sheets: they go with the animator.
    for (int32_t id : m_PropertyBlockRendererIDs)
        if (Object* object = Object::FindInstanceIDInMemory(id, false); object != nullptr && object->Is<Renderer>())
            static_cast<Renderer*>(object)->ReleasePropertyBlock();
    m_PropertyBlockRendererIDs.clear();
    // Waits for running jobs and drops the bindings. Whether the controller playable survives
    // depends on m_KeepAnimatorControllerStateOnDisable, tested inside.
    ReleaseRuntime();
    // The renderers hold this animator as plain user data, so the event has to go with the list;
    // CollectRenderers registers it again. Renderers are kept by id because they can be destroyed
    // earlier, in which case the lookup finds nothing.
    for (int32_t id : m_RendererIDs)
        if (Object* renderer = Object::FindInstanceIDInMemory(id, false))
            renderer->RemoveEvent(&OnFollowedRendererEvent, this);
    m_RendererIDs.clear();
}

void Animator::WillDestroy()
{
    // The release event fires in here, so it has to run while graph, bindings and outputs still
    // exist.
    ReleaseRuntime();
    // Not redundant: ReleaseRuntime returns at once while values are being applied, and the
    // bindings have to go in that case too.
    ReleaseBindings();
    FreeSavedValues();
    DestroyControllerPlayable();
    // Runs before m_Outputs is cleared, since it removes the own output's entry through
    // RemoveOutput. What remains after it are outputs of other graphs.
    DestroyGraph();
    for (int32_t id : m_RendererIDs)
        if (Object* renderer = Object::FindInstanceIDInMemory(id, false))
            renderer->RemoveEvent(&OnFollowedRendererEvent, this);
    m_RendererIDs.clear();
    // Outputs of other graphs forget their target.
    const dynamic_array<OutputEntry> outputs = m_Outputs;
    // The loop runs over a copy, so a call back into RemoveOutput cannot disturb it.
    for (const OutputEntry& entry : outputs)
        if (AnimationPlayableOutput* output = ResolveOutput(entry))
            output->OnTargetDestroyed(this);
    m_Outputs.clear();
    m_ControllerPlayables.clear();
    m_Dependents.Clear();
    Super::WillDestroy();
}

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const
{
    return m_Controller;
}

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    // Compares instance ids, with null counting as 0, so setting the current controller again or
    // null over an empty slot keeps the running state.
    if (m_Controller.GetInstanceID() == (controller ? controller->GetInstanceID() : 0))
        return;
    // The teardown runs while m_Controller still names the old controller.
    // DestroyControllerPlayable drops the graph only when that reference is empty, so swapping one
    // controller for another reuses the graph, and clearing it needs the explicit DestroyGraph
    // below.
    ReleaseRuntime();
    DestroyControllerPlayable();
    m_Controller = controller;
    if (controller == nullptr)
        DestroyGraph();
    if (IsAddedToManagers())
        AttachToManagers();
}

void Animator::SetCullingMode(int32_t mode)
{
    m_CullingMode = mode;
    // The mode decides whether renderers are followed at all, so the list, the events and the
    // visible flag are set up again.
    CollectRenderers();
}

void Animator::SetHasTransformHierarchy(bool value)
{
    if (m_HasTransformHierarchy == value)
        return;
    m_HasTransformHierarchy = value;
    // The two kinds of rig are bound by different functions, so neither the snapshot nor the
    // bindings carry over. The next EnsureInitialized binds for the new kind.
    FreeSavedValues();
    ReleaseRuntime();
}

void Animator::SetUpdateMode(int32_t mode)
{
    m_UpdateMode = mode;
    // This has an effect on a stopped graph only, while the time mode set below reaches a playing
    // graph as well.
    ApplyGraphUpdatePhase();
    if (PlayableGraph* graph = m_Graph.Resolve())
        graph->SetTimeUpdateMode(mode == kUpdateUnscaled ? kDirectorUpdateUnscaledGameTime : kDirectorUpdateGameTime);
}

void Animator::ApplyGraphUpdatePhase()
{
    PlayableGraph* graph = m_Graph.Resolve();
    // A playing graph keeps the phase it was started with.
    if (graph != nullptr && !graph->IsPlaying())
        graph->SetUpdatePhase(m_UpdateMode == kUpdateWithPhysics ? 0 : 3);
}

void Animator::CreateGraph()
{
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    // An own graph exists only for the sake of a controller. With a valid graph this part is
    // skipped, which makes repeated calls cheap.
    if (!m_Graph.IsValid() && controller != nullptr)
    {
        GameObject* go = GetGameObjectPtr();
        const core::string name = core::Format("{0}.Animator", go != nullptr ? go->GetName() : "");
        PlayableGraph* graph = PlayableGraph::Create(name.c_str());
        m_Graph = graph->GetHandle();
        auto* output = graph->CreateOutput<AnimationPlayableOutput>();
        output->SetName("AnimatorOuput");
        // The handle tells the animator's own entry in m_Outputs from those of other graphs when
        // the controller playable is created or destroyed.
        m_OwnOutput = output->GetHandle();
        output->SetTarget(this);
        // If no controller playable exists yet, the output stays without a source until
        // CreateControllerPlayable connects it.
        if (AnimatorControllerPlayable* playable = GetControllerPlayable())
            output->SetSourcePlayable(playable);
        graph->SetTimeUpdateMode(
            m_UpdateMode == kUpdateUnscaled ? kDirectorUpdateUnscaledGameTime : kDirectorUpdateGameTime);
        ApplyGraphUpdatePhase();
    }
    for (const HPlayable& handle : m_ControllerPlayables)
    {
        auto* playable = static_cast<AnimatorControllerPlayable*>(handle.Resolve());
        // Outputs of other graphs can bring in playables that run a different controller. Those
        // not yet valid are rebuilt here, and their behaviours are instantiated after the rebuild.
        if (playable != nullptr && playable->GetController() != controller && !playable->IsValid())
        {
            playable->Rebuild();
            playable->InstantiateBehaviours();
        }
    }
}

void Animator::CreateControllerPlayable()
{
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    if (controller == nullptr)
        return;
    if (!m_Graph.IsValid())
        CreateGraph();
    PlayableGraph* graph = m_Graph.Resolve();
    if (graph == nullptr)
        return;
    if (!m_ControllerPlayable.IsValid())
    {
        auto* playable = graph->CreatePlayable<AnimatorControllerPlayable>();
        playable->SetController(controller);
        m_ControllerPlayable = playable->GetHandle();
        if (auto* own = static_cast<AnimationPlayableOutput*>(m_OwnOutput.Resolve()))
            own->SetSourcePlayable(playable);
        // The link to the controller's user list is how the animator hears of changes to it.
        // Clearing first cuts the tie to a previous controller.
        m_ControllerUsers.Clear();
        controller->GetUsers().AddList(m_ControllerUsers);
        // The own output changed source: put it first and collect again.
        for (size_t i = 0; i < m_Outputs.size(); ++i)
            if (m_Outputs[i].output == m_OwnOutput)
            {
                OutputEntry entry = m_Outputs[i];
                entry.source = m_ControllerPlayable;
                // With the own output at index 2, outputs A, B, own become own, A, B. The loop
                // ends right after, since the indices have shifted.
                m_Outputs.erase(m_Outputs.begin() + i);
                m_Outputs.insert(m_Outputs.begin(), entry);
                break;
            }
        // The old bindings were built without the clips of the new source. Nothing is bound here;
        // that is up to the caller or the next EnsureInitialized.
        ReleaseBindings();
        CollectControllerPlayables();
    }
    // Also reached when the playable already existed, so a call on a stopped graph starts it
    // again.
    if (IsAddedToManagers() && IsWorldPlaying())
        graph->Play();
}

void Animator::DestroyControllerPlayable()
{
    // A stale handle is reset and the rest is skipped, so calling this twice in a row is harmless.
    if (!m_ControllerPlayable.IsValid())
    {
        m_ControllerPlayable = HPlayable{nullptr, 0};
        return;
    }
    // Has to precede the destruction, because it walks the output trees to deallocate the bindings
    // held by their nodes, this playable's included.
    ReleaseBindings();
    if (PlayableGraph* graph = m_Graph.Resolve())
    {
        graph->DestroyPlayable(m_ControllerPlayable);
        if (auto* own = static_cast<AnimationPlayableOutput*>(m_OwnOutput.Resolve()))
            own->SetSourcePlayable(nullptr);
    }
    m_ControllerPlayable = HPlayable{nullptr, 0};
    // The entries keep their own copy of the source handle, which UpdateCullingPlayState uses to
    // pause and play, so it is reset along with the output's source.
    for (OutputEntry& entry : m_Outputs)
        if (entry.output == m_OwnOutput)
            entry.source = HPlayable{nullptr, 0};
    m_ControllerUsers.Clear();
    CollectControllerPlayables();
    // With no controller left the own graph has no purpose. DestroyGraph does not call back into
    // this method, so the two do not recurse.
    if (m_Controller.GetInstanceID() == 0)
        DestroyGraph();
}

void Animator::DestroyGraph()
{
    if (!m_Graph.IsValid())
        return;
    // Needs the output and its tree to resolve still, so it comes before anything is removed.
    ReleaseBindings();
    // The entry leaves m_Outputs while the output can still be resolved; once the graph is
    // destroyed the lookup would yield null and the entry would stay behind.
    if (AnimationPlayableOutput* own = static_cast<AnimationPlayableOutput*>(m_OwnOutput.Resolve()))
        RemoveOutput(*own);
    PlayableGraph::Destroy(m_Graph);
    m_Graph = HPlayableGraph{nullptr, 0};
    m_OwnOutput = HPlayableOutput{nullptr, 0};
    // The controller playable lived in the destroyed graph, so its handle is dropped without a
    // separate destroy.
    m_ControllerPlayable = HPlayable{nullptr, 0};
    CollectControllerPlayables();
}

AnimatorControllerPlayable* Animator::GetControllerPlayable() const
{
    return static_cast<AnimatorControllerPlayable*>(m_ControllerPlayable.Resolve());
}

AnimatorControllerPlayable* Animator::GetControllerPlayableAt(size_t index) const
{
    // Null covers both an index past the end and a playable that has been destroyed since the list
    // was collected.
    return index < m_ControllerPlayables.size()
        ? static_cast<AnimatorControllerPlayable*>(m_ControllerPlayables[index].Resolve())
        : nullptr;
}

void Animator::AddOutput(AnimationPlayableOutput& output)
{
    const HPlayableOutput handle = output.GetHandle();
    // Adding the same output twice is ignored, so its tree is not bound or paused twice.
    for (const OutputEntry& entry : m_Outputs)
        if (entry.output == handle)
            return;
    Playable* source = output.GetSourcePlayableUnchecked();
    // A negative port counts as port 0, so -1 is stored as 0.
    OutputEntry entry{handle, source != nullptr ? source->GetHandle() : HPlayable{nullptr, 0},
        std::max(output.GetSourceOutputPort(), 0)};
    // An output without a source has no tree and adds no clips, so the existing bindings are kept.
    if (source == nullptr)
    {
        m_Outputs.push_back(entry);
        return;
    }
    // The output fed by the controller playable goes to the front, the same order that
    // CreateControllerPlayable sets up.
    if (m_ControllerPlayable.IsValid() && entry.source == m_ControllerPlayable)
        m_Outputs.insert(m_Outputs.begin(), entry);
    else
        m_Outputs.push_back(entry);
    // Bindings span the clips of the usable outputs together, so one more tree makes them
    // incomplete.
    ReleaseBindings();
    // Gives the new source the current state at once; under kCullAll an invisible animator pauses
    // it here.
    UpdateCullingPlayState();
    CollectControllerPlayables();
}

void Animator::RemoveOutput(AnimationPlayableOutput& output)
{
    const HPlayableOutput handle = output.GetHandle();
    for (size_t i = 0; i < m_Outputs.size(); ++i)
    {
        if (m_Outputs[i].output != handle)
            continue;
        // Must come before the erase: it walks m_Outputs, and the nodes of the departing tree
        // would otherwise keep their bindings.
        ReleaseBindings();
        m_Outputs.erase(m_Outputs.begin() + i);
        Playable* source = output.GetSourcePlayableUnchecked();
        if (source != nullptr)
        {
            // The animator forgets the controller playable but does not destroy it; that is left
            // to the graph that holds it.
            if (m_ControllerPlayable.IsValid() && source->GetHandle() == m_ControllerPlayable)
            {
                m_ControllerPlayable = HPlayable{nullptr, 0};
                m_ControllerUsers.Clear();
            }
        }
        CollectControllerPlayables();
        return;
    }
}

void Animator::OnOutputSourceChanged(AnimationPlayableOutput& output)
{
    GameObject* go = GetGameObjectPtr();
    // Ignored while inactive, since InitializeRuntime would not bind either. An output that lost
    // its source changes nothing here.
    if (go == nullptr || !go->IsActive() || output.GetSourcePlayableUnchecked() == nullptr)
        return;
    AnimationPlayable* resolved = output.GetResolvedSource();
    if (resolved == nullptr)
        return;
    // Keep the entry's source in step with the output.
    for (OutputEntry& entry : m_Outputs)
        if (entry.output == output.GetHandle())
        {
            entry.source = output.GetSourcePlayableUnchecked()->GetHandle();
            entry.sourcePort = std::max(output.GetSourceOutputPort(), 0);
        }
    // A new source with an unchanged tree structure keeps the bindings; just the controller list
    // below is refreshed.
    if (HasAnimationPlayableTreeStructureChanged(resolved))
    {
        // An animator not yet bound needs no repair, because its first build will see the new tree
        // anyway.
        if (m_Initialised)
        {
            // Written through the old bindings while they exist, so that properties the new tree
            // no longer animates go back to their defaults instead of keeping the last animated
            // value.
            WriteDefaults();
            ReleaseBindings();
            if (BuildBindings())
                RebindPlayables();
        }
    }
    CollectControllerPlayables();
}

void Animator::CollectControllerPlayables()
{
    // Rebuilt from nothing, so the list follows the order of m_Outputs and drops playables that
    // are gone.
    m_ControllerPlayables.clear();
    dynamic_array<AnimatorControllerPlayable*> found(kMemTempAlloc);
    for (const OutputEntry& entry : m_Outputs)
    {
        AnimationPlayableOutput* output = ResolveOutput(entry);
        if (output == nullptr || !OutputGraphUsable(*output) || output->GetResolvedSource() == nullptr)
            continue;
        found.clear();
        output->GetResolvedSource()->CollectAnimatorControllerPlayables(found);
        for (AnimatorControllerPlayable* playable : found)
        {
            m_ControllerPlayables.push_back(playable->GetHandle());
            // Gives the playable's behaviours the id of the animator they belong to.
            playable->SetBehaviourOwner(GetInstanceID());
        }
    }
    m_NeedsBehaviourMessages = false;
    // One playable with behaviours is enough to turn the messages on; with none, the flag stays
    // false.
    for (const HPlayable& handle : m_ControllerPlayables)
        if (auto* playable = static_cast<AnimatorControllerPlayable*>(handle.Resolve()))
            m_NeedsBehaviourMessages |= playable->HasBehaviours();
    m_MaxLayerCount = 0;
    // A playable that is not valid counts as 0 layers: layer counts of 2 and 5 beside an invalid
    // one give 5.
    for (const HPlayable& handle : m_ControllerPlayables)
        if (auto* playable = static_cast<AnimatorControllerPlayable*>(handle.Resolve()))
            m_MaxLayerCount = std::max(m_MaxLayerCount, playable->IsValid() ? playable->GetLayerCount() : 0);
}

// Bindings.

void Animator::Rebind(bool writeDefaults)
{
    // The order matters: WriteDefaults needs the old bindings and the controller playable's
    // default parameters. Destroying the playable afterwards makes InitializeRuntime create a new
    // one, so the controller starts afresh; with false its state is kept.
    if (writeDefaults)
    {
        WriteDefaults();
        DestroyControllerPlayable();
    }
    // A rebind in the middle of applying values would free the bindings being read.
    if ((m_BusyFlags & kAnimatorBusyApplying) != 0)
        return;
    InitializeRuntime();
    CollectRenderers();
}

void Animator::InitializeRuntime()
{
    if ((m_BusyFlags & kAnimatorBusyApplying) != 0)
        return;
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    // Starts from a clean slate, so that nothing built for an earlier avatar or set of outputs is
    // left over.
    ReleaseRuntime();
    // BuildBindings needs the avatar constant, so a failure here ends the whole initialisation and
    // m_Initialised stays false.
    if (!BuildAvatarData())
    {
        ReleaseAvatarData();
        return;
    }
    CreateGraph();
    CreateControllerPlayable();
    // CreateControllerPlayable collects only when it makes a new playable, so the list is
    // refreshed here for the case where one already existed.
    CollectControllerPlayables();
    if (BuildBindings())
        RebindPlayables();
    // Reads the curves of the new bindings, so it has to follow the build. If that failed, the
    // list just ends up empty.
    CollectPropertyBlockRenderers();
}

void Animator::CollectPropertyBlockRenderers()
{
    m_PropertyBlockRendererIDs.clear();
    if (m_Bindings == nullptr)
        return;
    const Object* previous = nullptr;
    const auto collect = [&](const BoundCurve* curves, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
        {
            const BoundCurve& curve = curves[i];
            if (curve.bindType != kRendererMaterialCustomType || curve.targetObject == nullptr)
                continue;
            // Only neighbouring repeats are dropped: targets A, A, B, A give A, B, A. The last
            // target is also remembered from one curve list to the next.
            if (curve.targetObject != previous)
                m_PropertyBlockRendererIDs.push_back(curve.targetObject->GetInstanceID());
            previous = curve.targetObject;
        }
    };
    collect(m_Bindings->floatCurves, m_Bindings->floatCurveCount);
    collect(m_Bindings->intCurves, m_Bindings->intCurveCount);
    collect(m_Bindings->objectReferenceCurves, m_Bindings->objectReferenceCurveCount);
}

bool Animator::EnsureInitialized()
{
    // Binding is lazy: the change handlers and setters just release, and the cost is paid here
    // once.
    if (!m_Initialised)
        InitializeRuntime();
    // SetSpeed merely stores its value. It reaches the playable here, so a playable created later
    // gets the speed too.
    if (GetRuntimeAnimatorController() != nullptr)
        if (AnimatorControllerPlayable* playable = GetControllerPlayable())
            playable->SetSpeed(m_Speed);
    return m_Initialised;
}

void Animator::SetSpeed(float speed)
{
    m_Speed = speed;
}

uint64_t Animator::GetTransformChangeMask() const
{
    // Just the physics mode asks for a mask, with the single bit of the animation move interest;
    // the other modes use 0.
    return m_UpdateMode == kUpdateWithPhysics
        ? GetTransformChangeDispatch().GetChangeMaskForInterests(1u << kInterestAnimationMove)
        : 0;
}

void Animator::ReleaseRuntime()
{
    // While values are being applied the bindings are in use, so the call does nothing, and
    // callers cannot count on everything being released.
    if ((m_BusyFlags & kAnimatorBusyApplying) != 0)
        return;
    // Listeners are told before anything is freed, so they can still look at the bindings.
    InvokeEvent(kAnimatorReleaseRuntimeEvent);
    SyncFence(m_JobFence);
    ReleaseBindings();
    PlayableGraph* graph = m_Graph.Resolve();
    // Applies once the animator is out of the managers, as on deactivation. While it is still
    // added, as when an avatar changes, graph and controller state carry on.
    if (graph != nullptr && !IsAddedToManagers())
    {
        graph->Stop();
        if (!m_KeepAnimatorControllerStateOnDisable)
            DestroyControllerPlayable();
    }
    // Goes after the bindings, because the evaluation constant points to the avatar data.
    ReleaseAvatarData();
    m_Initialised = false;
}

bool Animator::BuildBindings()
{
    ReleaseBindings();
    Transform* root = GetAvatarRoot();
    // Each of these is a normal state, for example an animator with no outputs yet, so the result
    // is false and m_Initialised stays false.
    if (root == nullptr || m_AvatarConstant == nullptr || m_Outputs.empty())
        return false;

    // Clips of every output's tree; the tree of a graph with a cycle has no end to walk.
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    for (const OutputEntry& entry : m_Outputs)
    {
        AnimationPlayableOutput* output = ResolveOutput(entry);
        if (output != nullptr && OutputGraphUsable(*output) && output->GetResolvedSource() != nullptr)
            output->GetResolvedSource()->CollectAnimationClips(clips);
    }
    // The stream handles' bindings travel in a hidden clip of their own.
    if (AnimationClip* handleDefaults = m_StreamHandles.GetDefaultsClip())
    {
        // The hidden clip is compiled before its bindings are read for the set.
        handleDefaults->EnsureCompiled();
        clips.push_back(handleDefaults);
    }
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    // With a controller and a single output, the set is borrowed from the controller. m_OwnedSet
    // stays null then, which is how ReleaseBindings knows not to free it. Further outputs can
    // bring clips the controller does not know, so a set of its own is built from the collected
    // clips.
    if (controller != nullptr && m_Outputs.size() == 1)
    {
        m_Set = controller->GetAnimationSetBindings();
        if (m_Set == nullptr)
            return false;
    }
    else
    {
        dynamic_array<AnimationClip*> unique(kMemTempAlloc);
        // Clips can be null or come up in several trees: A, null, B, A gives A, B, in order of
        // first appearance.
        for (AnimationClip* clip : clips)
            if (clip != nullptr && std::find(unique.begin(), unique.end(), clip) == unique.end())
                unique.push_back(clip);
        m_OwnedSet = CreateAnimationSetBindings(unique.data(), unique.size(), m_Allocator);
        m_Set = m_OwnedSet;
        if (m_Set == nullptr)
            return false;
        // The set is built from every tree: their clips and controllers tell the animator when they change.
        for (const OutputEntry& entry : m_Outputs)
            if (AnimationPlayableOutput* output = ResolveOutput(entry); output != nullptr && OutputGraphUsable(*output))
                if (AnimationPlayable* tree = output->GetResolvedSource())
                    tree->AddObjectUsers(m_ClipUsers);
    }
    // Counted afresh, so that the flag also falls when the last clip with events has gone.
    m_HasEvents = false;
    for (AnimationClip* clip : clips)
    {
        if (clip != nullptr && !clip->GetEvents().empty())
            m_HasEvents = true;
        // The test avoids a second link for a clip that occurs twice or was linked through its
        // tree above.
        if (clip != nullptr && !m_ClipUsers.IsLinkedTo(clip->GetUsers()))
            clip->AddObjectUser(m_ClipUsers);
    }

    const animator::ClipBindingSet clipSet = GetClipBindingSet(*m_Set);
    if (m_HasTransformHierarchy)
        m_Bindings = animator::CreateAnimatorBindings(clipSet, *root, *m_AvatarConstant,
            m_AllowConstantClipSamplingOptimization, m_Allocator);
    else
    {
        // An optimized rig: only the exposed transforms exist, values go through the avatar pose.
        m_ExposedTransforms = CreateExposedTransformBindings(*root, *m_AvatarConstant, m_Allocator);
        // An avatar without a skeleton simply gets no pose, so m_ExposedGlobalPose can stay null.
        if (const kinetra::skeleton::Skeleton* skeleton = m_AvatarConstant->m_AvatarSkeleton.Get())
            m_ExposedGlobalPose = kinetra::skeleton::CreateSkeletonPose(*skeleton, m_Allocator);
        m_Bindings = animator::CreateOptimizedAnimatorBindings(clipSet, *root, *m_AvatarConstant, m_ExposedTransforms,
            m_AllowConstantClipSamplingOptimization, m_Allocator);
    }
    // The release also frees what was made on the way here, such as the exposed transforms, the
    // pose and the own set.
    if (m_Bindings == nullptr || m_Bindings->defaultValues == nullptr)
    {
        ReleaseBindings();
        return false;
    }
    kinetra::ValueArray* defaults = m_Bindings->defaultValues->values;
    // The bindings may carry a layout of their own, which takes precedence over the set's. It can
    // end up null, which the snapshot below tests for.
    const kinetra::ValueArrayConstant* layout = m_Bindings->defaultValues->constant != nullptr
        ? m_Bindings->defaultValues->constant
        : (m_Set->animationSet != nullptr ? m_Set->animationSet->constant : nullptr);

    // Keep-state snapshot: the defaults of the first bind survive a deactivation.
    if (m_KeepAnimatorControllerStateOnDisable && controller != nullptr && m_ControllerPlayable.IsValid() &&
        defaults != nullptr && layout != nullptr)
    {
        // The source is the first argument of ValueArrayCopy. With a matching layout the saved
        // values overwrite the new defaults; otherwise the new defaults become the snapshot.
        if (m_SavedValues != nullptr && SameValueLayout(m_SavedValuesConstant, layout))
            kinetra::ValueArrayCopy(*m_SavedValues, *defaults);
        else
        {
            FreeSavedValues();
            // The layout is copied because the original belongs to the bindings or the set, which
            // ReleaseBindings lets go, while the snapshot has to outlive them.
            m_SavedValuesConstant = kinetra::CopyValueArrayConstant(layout, layout->m_ValueArray.count, m_Allocator);
            m_SavedValues = kinetra::CreateValueArray(m_SavedValuesConstant, m_Allocator);
            kinetra::ValueArrayCopy(*defaults, *m_SavedValues);
        }
    }

    // Mostly raw pointers into m_Bindings, m_Set and the avatar data, so it is valid just as long
    // as they are; ReleaseBindings resets it.
    AnimationPlayableEvaluationConstant& constant = m_EvaluationConstant;
    constant = AnimationPlayableEvaluationConstant();
    constant.valueConstant = layout;
    constant.defaultValues = defaults;
    constant.clipBindings = m_Set->animationSet;
    constant.floatBindings = m_Set->floatBindings;
    constant.floatBindingCount = m_Set->floatBindingsSize;
    constant.intBindings = m_Set->intBindings;
    constant.intBindingCount = m_Set->intBindingsSize;
    constant.pptrBindings = m_Set->pptrBindings;
    constant.pptrBindingCount = m_Set->pptrBindingsSize;
    constant.rootPositionIndex = m_Bindings->rootPositionIndex;
    constant.rootRotationIndex = m_Bindings->rootRotationIndex;
    constant.rootScaleIndex = m_Bindings->rootScaleIndex;
    constant.gravityWeightIndex = m_Set->animationSet != nullptr ? m_Set->animationSet->first : -1;
    // An index of -1 marks a channel that is not animated. Position 4 with rotation and scale at
    // -1 still counts as a root transform.
    constant.hasRootTransform = constant.rootPositionIndex != -1 || constant.rootRotationIndex != -1 ||
        constant.rootScaleIndex != -1;
    constant.isHuman = m_AvatarConstant->IsHuman();
    constant.avatar = m_AvatarConstant;
    // The index table is handed on only if it has one entry per skeleton node. With 60 entries for
    // 61 nodes it stays unset, since lookups by node would run past its end.
    if (m_AvatarConstant->m_AvatarSkeleton.Get() != nullptr &&
        m_Bindings->defaultValues->nodeCount == m_AvatarConstant->m_AvatarSkeleton->m_NodeCount)
        constant.nodeIndices = m_Bindings->defaultValues->nodeIndices;
    m_EvaluationOutput = CreateAnimationPlayableEvaluationOutput(constant, m_Allocator);
    m_RootMotionMask = kinetra::CreateValueArrayMask(layout, m_Allocator);
    if (m_RootMotionMask != nullptr)
    {
        // The mask starts with nothing selected; the root's channels and the gravity weight are
        // then switched on, so other values are left out of it.
        kinetra::ClearValueArrayMask(*m_RootMotionMask);
        kinetra::SetTransformMask(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex,
            *m_RootMotionMask, true);
        // Checked against the mask's own size as well, because the index comes from the set while
        // the mask follows the layout.
        if (constant.gravityWeightIndex >= 0 &&
            uint32_t(constant.gravityWeightIndex) < m_RootMotionMask->m_FloatValues.count)
            m_RootMotionMask->m_FloatValues[constant.gravityWeightIndex] = true;
    }
    // The new output holds no results yet, so GetEvaluatedValues returns null until an evaluation
    // has run.
    m_Evaluated = false;
    ++m_BindingsBuild;

    AnimationStreamBindings stream;
    stream.floatBindings = clipSet.floatBindings;
    stream.floatBindingCount = clipSet.floatBindingCount;
    stream.intBindings = clipSet.intBindings;
    stream.intBindingCount = clipSet.intBindingCount;
    stream.objectReferenceBindings = clipSet.objectReferenceBindings;
    stream.objectReferenceBindingCount = clipSet.objectReferenceBindingCount;
    stream.skeleton = m_AvatarConstant->m_AvatarSkeleton.Get();
    stream.nodeIndices = m_Bindings->defaultValues->nodeIndices;
    stream.nodeIndexCount = m_Bindings->defaultValues->nodeCount;
    // Value indices can shift with each build, so the stream handles are looked up again against
    // the new tables.
    m_StreamHandles.Resolve(stream);

    m_Initialised = m_EvaluationOutput != nullptr;
    return m_Initialised;
}

void Animator::ReleaseBindings()
{
    // Jobs may still be reading what is freed below, so this wait has to stay first.
    SyncFence(m_JobFence);
    m_Initialised = false;
    m_Evaluated = false;
    for (const OutputEntry& entry : m_Outputs)
    {
        AnimationPlayableOutput* output = ResolveOutput(entry);
        if (output == nullptr || !OutputGraphUsable(*output))
            continue;
        // The nodes hold data bound to the evaluation constant, so they let go of it while that is
        // still filled in. Outputs with a cyclic graph were not bound and are skipped here too.
        VisitAnimationTree(output->GetResolvedSource(), [](AnimationPlayable& node) { node.DeallocateBindings(); });
    }
    if (m_EvaluationOutput != nullptr)
    {
        DestroyAnimationPlayableEvaluationOutput(m_EvaluationOutput, m_Allocator);
        m_EvaluationOutput = nullptr;
    }
    if (m_RootMotionMask != nullptr)
    {
        kinetra::DestroyValueArrayMask(m_RootMotionMask, m_Allocator);
        m_RootMotionMask = nullptr;
    }
    // Clears the pointers before their targets are destroyed in the lines below.
    m_EvaluationConstant = AnimationPlayableEvaluationConstant();
    animator::DestroyAnimatorBindings(m_Bindings, m_Allocator);
    m_Bindings = nullptr;
    DestroySkeletonTransformBindings(m_ExposedTransforms, m_Allocator);
    m_ExposedTransforms = nullptr;
    kinetra::skeleton::DestroySkeletonPose(m_ExposedGlobalPose, m_Allocator);
    m_ExposedGlobalPose = nullptr;
    m_SkeletonPoseWritten = false;
    // A set borrowed from the controller is left alone and merely forgotten, which is why m_Set is
    // cleared separately.
    if (m_OwnedSet != nullptr)
    {
        DestroyAnimationSetBindings(m_OwnedSet, m_Allocator);
        m_OwnedSet = nullptr;
    }
    m_Set = nullptr;
    // Cuts the links to the clips, which would otherwise go on sending changes to an animator that
    // no longer uses them.
    m_ClipUsers.Clear();
}

void Animator::RebindPlayables()
{
    if (!m_Initialised)
        return;
    for (const OutputEntry& entry : m_Outputs)
    {
        AnimationPlayableOutput* output = ResolveOutput(entry);
        if (output == nullptr || !OutputGraphUsable(*output))
            continue;
        // The trees share one evaluation constant, so a value has the same index in each of them.
        BindAnimationPlayableTree(output->GetResolvedSource(), m_EvaluationConstant, true);
    }
}

void Animator::WriteDefaults()
{
    // Without bindings there are no recorded defaults, so the objects are left as they are.
    if (m_Bindings == nullptr || m_Bindings->defaultValues == nullptr || m_Bindings->defaultValues->values == nullptr)
        return;
    // A reference to the bindings' own array, so the controller parameters written below also show
    // up in later calls of GetDefaultValues.
    kinetra::ValueArray& defaults = *m_Bindings->defaultValues->values;
    // The controller's default parameters are the defaults of the animator curves that drive them.
    if (GetRuntimeAnimatorController() != nullptr && m_Set != nullptr)
        if (AnimatorControllerPlayable* playable = GetControllerPlayable())
            playable->WriteDefaultParameterValues(m_Set->floatBindings, m_Set->floatBindingsSize, defaults);
    animator::WriteFloatValues(*m_Bindings, defaults);
    animator::WriteObjectReferenceValues(*m_Bindings, defaults);
    animator::WriteIntValues(*m_Bindings, defaults);
    WriteHumanDefaultPose();
    GameObject* go = GetGameObjectPtr();
    Transform* root = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    animator::WriteTransformValues(*m_Bindings, defaults, m_ApplyRootMotion ? root : nullptr, GetTransformChangeMask());
}

const kinetra::ValueArray* Animator::GetDefaultValues() const
{
    return m_Bindings != nullptr && m_Bindings->defaultValues != nullptr ? m_Bindings->defaultValues->values : nullptr;
}

const kinetra::ValueArray* Animator::GetEvaluatedValues() const
{
    // Both ReleaseBindings and BuildBindings clear m_Evaluated, so a caller cannot mistake a
    // fresh, unfilled output for results.
    return m_Evaluated && m_EvaluationOutput != nullptr ? m_EvaluationOutput->values : nullptr;
}

// Culling.

namespace
{
    bool AnyRendererVisible(const dynamic_array<int32_t>& ids)
    {
        for (int32_t id : ids)
        {
            // The cast holds because the ids come from a component query for Renderer. A renderer
            // that is no longer in memory counts as invisible, and an empty list gives false.
            auto* renderer = static_cast<Renderer*>(Object::FindInstanceIDInMemory(id, false));
            if (renderer != nullptr && renderer->IsVisibleInScene())
                return true;
        }
        return false;
    }

    void OnFollowedRendererEvent(void* userData, Object* sender, int32_t code)
    {
        Animator& animator = *static_cast<Animator*>(userData);
        // Code 0 settles the matter without a scan, since one visible renderer is enough. For code
        // 1 the others may still be visible, so they are asked.
        if (code == 0)
            animator.SetVisible(true);
        else if (code == 1)
            animator.SetVisible(animator.AnyFollowedRendererVisible());
        else if (code == 2)
        {
            // The sender has to leave the list before the scan, or it could still be counted as
            // visible.
            animator.ForgetRenderer(sender != nullptr ? sender->GetInstanceID() : 0);
            animator.SetVisible(animator.AnyFollowedRendererVisible());
        }
    }

    void CollectRendererIDs(Transform& transform, dynamic_array<int32_t>& ids, int depth)
    {
        // Bounds the recursion: transforms down to depth 512 below the animator are searched,
        // deeper ones are not followed.
        if (depth > 512)
            return;
        if (GameObject* go = transform.GetGameObjectPtr())
            if (Component* renderer = go->QueryComponent<Renderer>())
                ids.push_back(renderer->GetInstanceID());
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            CollectRendererIDs(transform.GetChild(i), ids, depth + 1);
    }
}

bool Animator::AnyFollowedRendererVisible() const
{
    return AnyRendererVisible(m_RendererIDs);
}

void Animator::ForgetRenderer(int32_t id)
{
    for (size_t i = 0; i < m_RendererIDs.size(); ++i)
        if (m_RendererIDs[i] == id)
        {
            // The last id fills the gap: forgetting 11 in 11, 12, 13 leaves 13, 12. The order of
            // the list has no meaning.
            m_RendererIDs[i] = m_RendererIDs.back();
            m_RendererIDs.pop_back();
            return;
        }
}

void Animator::CollectRenderers()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    // The event is removed from the old renderers before it is added to the new ones; a renderer
    // in both lists would otherwise report twice.
    for (int32_t id : m_RendererIDs)
        if (Object* renderer = Object::FindInstanceIDInMemory(id, false))
            renderer->RemoveEvent(&OnFollowedRendererEvent, this);
    m_RendererIDs.clear();
    // Without culling no renderer is followed, so no event could ever raise the flag; it is set
    // here for good.
    if (m_CullingMode == kCullNone)
        m_Visible = true;
    else
    {
        if (Transform* transform = go->QueryComponent<Transform>())
            CollectRendererIDs(*transform, m_RendererIDs, 0);
        for (int32_t id : m_RendererIDs)
            if (Object* renderer = Object::FindInstanceIDInMemory(id, false))
                renderer->AddEvent(&OnFollowedRendererEvent, this);
        // Set directly and not through SetVisible, so collecting does not trigger the immediate
        // update made there.
        m_Visible = AnyRendererVisible(m_RendererIDs);
    }
    UpdateCullingPlayState();
}

void Animator::SetVisible(bool visible)
{
    const bool becameVisible = visible && !m_Visible;
    m_Visible = visible;
    // Outside the managers just the flag is kept, and nothing is evaluated or paused.
    if (!IsAddedToManagers())
        return;
    // The frame's delta: the own graph's last one, else the time manager's.
    float delta = 0.0f;
    if (const PlayableGraph* graph = m_Graph.Resolve())
        delta = float(graph->GetLastDeltaTime());
    else
        delta = GetTimeSource().GetDeltaTime();
    // On becoming visible the animator is updated at once, so that it does not show the pose from
    // before it was hidden. With a delta of 0 there is nothing to advance. EnsureInitialized
    // stands last because it may do a full build, which the cheaper tests spare.
    if (becameVisible && delta != 0.0f && EnsureInitialized())
    {
        // Read before m_ForceStatePass is raised on the next line; the other way round it would
        // come out true in each mode. Under kCullAll the sources were paused while hidden, so
        // their state has to be advanced as well.
        const bool statePass = m_CullingMode == kCullAll || m_ForceStatePass;
        m_ForceStatePass = true;
        m_SkeletonPoseWritten = false;
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        for (const OutputEntry& entry : m_Outputs)
            outputs.push_back(entry.output.Resolve());
        UpdateAnimators(outputs.data(), outputs.size(), statePass, true, true);
    }
    // After the update, so that a source paused under kCullAll resumes for the coming frames, or
    // is paused if the animator has just gone out of sight.
    UpdateCullingPlayState();
}

void Animator::UpdateCullingPlayState()
{
    if (!IsWorldPlaying())
        return;
    // Being invisible pauses the sources under kCullAll only; in the other modes they keep
    // playing.
    const bool pause = !IsVisible() && m_CullingMode == kCullAll;
    // Works on the sources and not on the graphs, because a graph of someone else's may also drive
    // other outputs.
    for (const OutputEntry& entry : m_Outputs)
        if (Playable* source = entry.source.Resolve())
        {
            if (pause)
                source->Pause();
            else
                source->Play();
        }
}

/*
 * Loads, validates and releases the compiled state machine of a controller asset. Transfer reads
 * the tree into the controller's own allocator and drops it if its indices do not hold;
 * AwakeFromLoad then builds the clip binding set with the same allocator. Because both live in
 * that allocator, they are never freed one by one: the pointers are cleared and the allocator is
 * reset. Messages about changed or deleted clips arrive through the callbacks registered in
 * InitializeClass and are passed on to the users of the controller.
 */
#include "Modules/Animation/AnimatorController/AnimatorController.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "Modules/Animation/kinetra/ControllerMemory.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(AnimatorController, RuntimeAnimatorController, 91, "", "Animation",
    &ProduceObjectOfType<AnimatorController>, false, false, &AnimatorController::InitializeClass, nullptr, nullptr)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(AnimatorController)

namespace
{
    constexpr size_t kControllerBlockSize = 4096;
    // A stored size is a hint for one block; beyond this the allocator grows as it goes.
    constexpr size_t kMaxControllerReserve = size_t(64) << 20;

    // The receiver arrives untyped. The cast holds because InitializeClass registers this callback
    // for AnimatorController only.
    void OnControllerMotionModified(void* receiver, int32_t, MessageArgument&)
    {
        static_cast<AnimatorController*>(receiver)->OnDidModifyMotion();
    }

    void OnControllerMotionDeleted(void* receiver, int32_t, MessageArgument& argument)
    {
        static_cast<AnimatorController*>(receiver)->OnDidDeleteMotion(argument.GetData<Object*>());
    }

    // Points the transfer's kinetra allocator at the controller's for the scope.
    template<class TransferFunction>
    class ControllerAllocatorScope
    {
    public:
        // Remembers the previous user data, so that scopes can nest and the transfer leaves as it
        // came.
        ControllerAllocatorScope(TransferFunction& transfer, RuntimeBaseAllocator& allocator)
            : m_Transfer(transfer), m_Previous(transfer.GetUserData())
        {
            transfer.SetUserData(&allocator);
        }
        ~ControllerAllocatorScope() { m_Transfer.SetUserData(m_Previous); }
        // A copy would restore the old user data a second time, possibly while the first scope is
        // still in use.
        ControllerAllocatorScope(const ControllerAllocatorScope&) = delete;
        ControllerAllocatorScope& operator=(const ControllerAllocatorScope&) = delete;

    private:
        TransferFunction& m_Transfer;
        void* m_Previous;
    };
}

void AnimatorController::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<AnimatorController>(), kOnDidModifyMotion,
        &OnControllerMotionModified, nullptr);
    // The last argument names the data type the message carries; OnControllerMotionDeleted reads
    // it as an Object pointer.
    GetMessageHandler().RegisterMessageCallback(TypeOf<AnimatorController>(), kOnDidDeleteMotion,
        &OnControllerMotionDeleted, TypeOf<AnimationClip>());
}

AnimatorController::AnimatorController(MemLabelId label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode), m_Allocator(kControllerBlockSize, label)
{
}

AnimatorController::~AnimatorController()
{
    ReleaseCompiledData();
}

// Drops the tree and the binding set together. Both point into m_Allocator, so neither pointer may
// outlive the Reset. Clips, names and behaviours are kept.
void AnimatorController::ReleaseCompiledData()
{
    m_AnimationSet = nullptr;
    m_Controller = nullptr;
    m_Allocator.Reset();
}

void AnimatorController::WillDestroy()
{
    // Listeners are told first, while the tree and the binding set still exist; after the next
    // lines their pointers would dangle.
    NotifyListeners(0);
    m_AnimationSet = nullptr;
    m_Controller = nullptr;
    m_TOS.clear();
    m_Allocator.Reset();
    m_AnimationClips.clear();
    // clear alone keeps the capacity; shrink_to_fit asks for the memory back before the object
    // itself goes away.
    m_AnimationClips.shrink_to_fit();
    m_StateMachineBehaviours.clear();
    m_StateMachineBehaviours.shrink_to_fit();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges.pairs.clear();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourIndices.clear();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourIndices.shrink_to_fit();
    m_MultiThreadedStateMachine = true;
    Super::WillDestroy();
}

void AnimatorController::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // Builds the set at most once per loaded tree. Without a tree, for instance after Transfer
    // dropped a damaged one, there is nothing to bind.
    if (m_AnimationSet != nullptr || m_Controller == nullptr)
        return;
    RegisterClipDependencies();
    BuildAnimationSet();
}

// Entry i of the set holds clip i; a missing clip gives an empty entry.
void AnimatorController::BuildAnimationSet()
{
    m_AnimationSet = CreateAnimationSetBindings(m_AnimationClips.data(), m_AnimationClips.size(), m_Allocator);
}

void AnimatorController::GetBehaviours(dynamic_array<int32_t>& ids) const
{
    // The caller's array is replaced, not extended. The IDs come in stored order.
    ids.clear();
    for (const PPtr<MonoBehaviour>& behaviour : m_StateMachineBehaviours)
        ids.push_back(behaviour.GetInstanceID());
}

// An ID that is not in the table gives an empty string, not an error.
std::string AnimatorController::StringFromID(uint32_t id) const
{
    const auto it = m_TOS.find(id);
    return it != m_TOS.end() ? std::string(it->second.c_str(), it->second.size()) : std::string();
}

void AnimatorController::OnDidModifyMotion()
{
    NotifyUsers();
}

// Empties the entries of the deleted clip so that no dangling userData remains. The entries are
// not removed, since that would shift the clip indices. The loop runs to the end because one clip
// may fill several slots: with clips A, B, A, deleting A empties entries 0 and 2.
void AnimatorController::OnDidDeleteMotion(Object* motion)
{
    kinetra::clip::AnimationSetBindings* set = m_AnimationSet != nullptr ? m_AnimationSet->animationSet : nullptr;
    if (motion != nullptr && set != nullptr)
        for (uint32_t i = 0; i < set->clipCount; ++i)
            if (set->entries[i].userData == motion)
                set->entries[i] = kinetra::clip::AnimationSetBindingEntry();
    NotifyUsers();
}

// Creates an empty tree for Transfer to fill, or keeps the one already there. m_Controller stays
// null if the allocation fails, so callers must test it.
void AnimatorController::EnsureController()
{
    if (m_Controller != nullptr)
        return;
    // The size comes from stored data, so it is capped: 1000 reserves 1000 bytes, while a stored
    // 200 MiB reserves only 64 MiB.
    m_Allocator.Reserve(std::min<size_t>(m_ControllerSize, kMaxControllerReserve));
    void* memory = m_Allocator.Allocate(sizeof(kinetra::controller::ControllerConstant), 16);
    if (memory != nullptr)
        m_Controller = new (memory) kinetra::controller::ControllerConstant();
}

template<class TransferFunction>
void AnimatorController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kClassVersion);
    // Remapping is concerned with object references only, so it visits the two reference lists and
    // skips the compiled data.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_AnimationClips, "m_AnimationClips");
        transfer.Transfer(m_StateMachineBehaviours, "m_StateMachineBehaviours");
        return;
    }
    else
    {
        ControllerAllocatorScope<TransferFunction> scope(transfer, m_Allocator);
        // Must come before the tree, because EnsureController uses the size just read to reserve
        // memory. The order of all the fields here is the stored layout.
        transfer.Transfer(m_ControllerSize, "m_ControllerSize");
        if constexpr (std::is_same_v<TransferFunction, TypeTreeBuilder>)
        {
            // Describing the layout needs only a temporary tree, so the controller and its
            // allocator stay untouched.
            kinetra::controller::ControllerConstant described;
            transfer.Transfer(described, "m_Controller");
        }
        else
        {
            EnsureController();
            if (m_Controller != nullptr)
                transfer.Transfer(*m_Controller, "m_Controller");
            else if constexpr (TransferFunction::kIsWriting)
            {
                // A controller without a tree still writes a default one, so the field is present
                // in the data and the ones after it are found where a reader expects them.
                kinetra::controller::ControllerConstant fallback;
                transfer.Transfer(fallback, "m_Controller");
            }
        }
        transfer.Transfer(m_TOS, "m_TOS");
        transfer.Align();
        transfer.Transfer(m_AnimationClips, "m_AnimationClips");
        transfer.Align();
        transfer.Transfer(m_StateMachineBehaviourVectorDescription, "m_StateMachineBehaviourVectorDescription");
        transfer.Transfer(m_StateMachineBehaviours, "m_StateMachineBehaviours");
        transfer.Align();
        transfer.Transfer(m_MultiThreadedStateMachine, "m_MultiThreadedStateMachine", 1);
        transfer.Align();
        if constexpr (TransferFunction::kIsReading)
        {
            // State machines trust their indices: a damaged tree is dropped here.
            if (m_Controller != nullptr && !kinetra::controller::IsControllerConstantValid(*m_Controller))
            {
                LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
                    "The compiled data of animator controller '%s' is damaged and is ignored.", GetName());
                // Runs after all fields are read, so the names, clips and behaviours stay loaded.
                // With m_Controller now null, AwakeFromLoad builds no binding set.
                ReleaseCompiledData();
            }
        }
    }
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(AnimatorController)

// The controller asset: one compiled controller tree in the asset's own chained allocator, the
// clips its blend tree leaves name by index, the names of its IDs and its state behaviours.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/AnimationSetBindings.h"
#include "Modules/Animation/RuntimeAnimatorController.h"
#include "Modules/Animation/kinetra/ClipValues.h"
#include "Modules/Animation/kinetra/ControllerConstant.h"
#include "Runtime/Mono/MonoBehaviour.h"

// Identifies a state within a layer. The layer is part of the key, so state 7 in layer 0 and state
// 7 in layer 1 are two entries.
struct StateKey
{
    static const char* GetTypeString() { return "StateKey"; }
    uint32_t m_StateID = 0;
    int32_t m_LayerIndex = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateID, "m_StateID");
        transfer.Transfer(m_LayerIndex, "m_LayerIndex");
    }
};

// A run given by its start and length: start 3 with count 2 covers 3 and 4, and the default 0 and
// 0 covers nothing.
struct StateRange
{
    static const char* GetTypeString() { return "StateRange"; }
    uint32_t m_StartIndex = 0;
    uint32_t m_Count = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StartIndex, "m_StartIndex");
        transfer.Transfer(m_Count, "m_Count");
    }
};

// Key and range pairs in their stored order, stored as a "map".
struct StateMachineBehaviourRanges
{
    // A vector, not a std::map, which would sort the pairs and drop repeated keys. What was read
    // is written back unchanged, but finding a key takes a search.
    std::vector<std::pair<StateKey, StateRange>> pairs;
};

// Makes the wrapper struct invisible in the stored data: the pairs are transferred directly as an
// array, with no extra level for the member name.
template<>
struct SerializeTraits<StateMachineBehaviourRanges>
{
    static const char* GetTypeString() { return "map"; }
    static constexpr size_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(StateMachineBehaviourRanges& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.pairs);
    }
};

// Its members are transferred in declaration order, and the closing Align pads the stream for
// whatever follows.
struct StateMachineBehaviourVectorDescription
{
    static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }
    StateMachineBehaviourRanges m_StateMachineBehaviourRanges;
    std::vector<uint32_t> m_StateMachineBehaviourIndices;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateMachineBehaviourRanges, "m_StateMachineBehaviourRanges");
        transfer.Transfer(m_StateMachineBehaviourIndices, "m_StateMachineBehaviourIndices");
        transfer.Align();
    }
};

class AnimatorController : public RuntimeAnimatorController
{
    LUDEX_DECLARE_OBJECT(AnimatorController, RuntimeAnimatorController)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr int32_t kClassVersion = 5;
    typedef std::vector<PPtr<AnimationClip>> AnimationClips;

    AnimatorController(MemLabelId label, ObjectCreationMode mode);
    ~AnimatorController() override;

    static void InitializeClass();

    void AwakeFromLoad(int32_t awakeMode) override;
    void WillDestroy() override;

    // The flag is ignored: the tree is either loaded or absent, and nothing is built on request.
    const kinetra::controller::ControllerConstant* GetControllerConstant(bool = false) const override
    {
        return m_Controller;
    }
    // The clips' value layout and curve maps; null before load or without a constant.
    const AnimationSetBindings* GetAnimationSetBindings() const override { return m_AnimationSet; }
    std::string StringFromID(uint32_t id) const override;
    bool GetMultiThreadedStateMachine() const override { return m_MultiThreadedStateMachine; }
    void GetBehaviours(dynamic_array<int32_t>& ids) const override;
    // Never null here, even when both lists are empty. An override controller without a base does
    // return null, so callers that use the base class must test it.
    const StateMachineBehaviourVectorDescription* GetBehaviourVectorDescription() const override
    {
        return &m_StateMachineBehaviourVectorDescription;
    }

    // On a non-const controller this overload is chosen and gives the live list. Edits change the
    // asset at once but do not rebuild the binding set.
    AnimationClips& GetAnimationClips() { return m_AnimationClips; }
    // Returns a list of its own, so later edits to the asset do not show up in it.
    ClipReferences GetAnimationClips() const override { return m_AnimationClips; }
    ClipReferences GetDependencyClips() const override { return m_AnimationClips; }
    AnimationClips GetAnimationClipsCopy() const { return m_AnimationClips; }
    std::vector<PPtr<MonoBehaviour>>& GetStateMachineBehaviours() { return m_StateMachineBehaviours; }
    StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription()
    {
        return m_StateMachineBehaviourVectorDescription;
    }
    std::map<uint32_t, core::string>& GetTOS() { return m_TOS; }
    uint32_t GetControllerSize() const { return m_ControllerSize; }
    kinetra::memory::ChainedAllocator& GetControllerAllocator() { return m_Allocator; }
    // Takes a tree allocated from the controller allocator, with its byte size.
    void SetController(kinetra::controller::ControllerConstant* controller, uint32_t size)
    {
        // Only the pointer and the size change. The allocator is not reset here, since the new
        // tree already lives in it.
        m_Controller = controller;
        m_ControllerSize = size;
    }

    // Message handlers.
    void OnDidModifyMotion();
    void OnDidDeleteMotion(Object* motion);

private:
    void ReleaseCompiledData();
    void EnsureController();
    void BuildAnimationSet();

    // The position matters: entry i of the binding set belongs to clip i, so reordering the list
    // invalidates a set already built.
    AnimationClips m_AnimationClips;
    // Owns the memory behind m_Controller and m_AnimationSet, which are therefore raw pointers
    // that must not be deleted. Resetting it invalidates both.
    kinetra::memory::ChainedAllocator m_Allocator;
    kinetra::controller::ControllerConstant* m_Controller = nullptr;
    // Stored with the asset and used as a reservation hint in EnsureController; it is not a
    // checked size of the tree.
    uint32_t m_ControllerSize = 0;
    // Null until AwakeFromLoad finds a tree, and null again after the compiled data is released.
    AnimationSetBindings* m_AnimationSet = nullptr;
    // Maps an ID to its text; StringFromID looks names up here.
    std::map<uint32_t, core::string> m_TOS;
    bool m_MultiThreadedStateMachine = true;
    StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription;
    std::vector<PPtr<MonoBehaviour>> m_StateMachineBehaviours;
};

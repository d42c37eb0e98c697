// Base of the controllers the animator runs: the compiled constant, the binding set of its clips,
// names of IDs, and the users told when the controller changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectLinkList.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace kinetra
{
    namespace controller
    {
        struct ControllerConstant;
    }
}
struct AnimationSetBindings;
class AnimationClip;
struct StateMachineBehaviourVectorDescription;

// A clip of the base controller and the clip an override controller plays in its place.
struct AnimationClipOverride
{
    static const char* GetTypeString() { return "AnimationClipOverride"; }
    PPtr<AnimationClip> m_OriginalClip;
    PPtr<AnimationClip> m_OverrideClip;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_OriginalClip, "m_OriginalClip");
        transfer.Transfer(m_OverrideClip, "m_OverrideClip");
    }
};

class RuntimeAnimatorController : public NamedObject
{
    LUDEX_DECLARE_OBJECT(RuntimeAnimatorController, NamedObject)
public:
    typedef void (*ListenerCallback)(void* userData, int32_t event);

    typedef std::vector<PPtr<AnimationClip>> ClipReferences;

    RuntimeAnimatorController(MemLabelId label, ObjectCreationMode mode)
        : NamedObject(label, mode), m_Users(this), m_ClipDependencies(this)
    {
    }
    ~RuntimeAnimatorController() override;

    void WillDestroy() override;

    virtual const kinetra::controller::ControllerConstant* GetControllerConstant(bool flag = false) const = 0;
    virtual const AnimationSetBindings* GetAnimationSetBindings() const = 0;
    virtual std::string StringFromID(uint32_t id) const = 0;
    virtual bool GetMultiThreadedStateMachine() const { return true; }
    // The instance IDs of the state machine behaviours, and which states and state machines they
    // belong to (null without any).
    virtual void GetBehaviours(dynamic_array<int32_t>& ids) const { ids.clear(); }
    virtual const StateMachineBehaviourVectorDescription* GetBehaviourVectorDescription() const { return nullptr; }

    // The clips the controller plays.
    virtual ClipReferences GetAnimationClips() const = 0;
    // The clips whose changes must reach the controller.
    virtual ClipReferences GetDependencyClips() const = 0;
    // The clip pairs an override controller replaces; none here.
    virtual const std::vector<AnimationClipOverride>* GetOverrideClips() const { return nullptr; }
    // Links the clip dependencies with the users of every clip of GetDependencyClips that exists,
    // dropping the earlier links.
    void RegisterClipDependencies();

    // The objects that use the controller; they receive "OnDidModifyAnimatorController", the most
    // recently linked first.
    ObjectLinkList& GetUsers() { return m_Users; }
    size_t GetUserCount() const { return m_Users.size(); }
    const ObjectLinkList& GetClipDependencies() const { return m_ClipDependencies; }
    void NotifyUsers();

    void AddListener(ListenerCallback callback, void* userData);
    void NotifyListeners(int32_t event);

private:
    ObjectLinkList m_Users;
    ObjectLinkList m_ClipDependencies;
    std::vector<std::pair<ListenerCallback, void*>> m_Listeners;
};

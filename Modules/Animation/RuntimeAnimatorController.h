// Base of the controllers the animator runs: the compiled constant, the binding set of its clips,
// names of IDs, and the users told when the controller changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace kinetra
{
    namespace controller
    {
        struct ControllerConstant;
    }
}
struct AnimationSetBindings;
struct StateMachineBehaviourVectorDescription;

class RuntimeAnimatorController : public NamedObject
{
    LUDEX_DECLARE_OBJECT(RuntimeAnimatorController, NamedObject)
public:
    typedef void (*ListenerCallback)(void* userData, int32_t event);

    RuntimeAnimatorController(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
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

    // Users receive "OnDidModifyAnimatorController", the most recently added first.
    void AddUser(Object* user);
    void RemoveUser(Object* user);
    size_t GetUserCount() const { return m_Users.size(); }
    void NotifyUsers();

    void AddListener(ListenerCallback callback, void* userData);
    void NotifyListeners(int32_t event);

private:
    std::vector<int32_t> m_Users;
    std::vector<std::pair<ListenerCallback, void*>> m_Listeners;
};

// Turns one state or state machine event of a controller playable into calls of the script methods
// of the behaviours attached to that state or state machine.
#pragma once

#include <cstdint>

#include "Runtime/Director/Core/DirectorHandles.h"
#include "Runtime/Utilities/dynamic_array.h"

struct AnimatorStateInfo;
struct StateMachineBehaviourVectorDescription;

// Message IDs, one bit each.
enum StateMachineBehaviourMessage : int32_t
{
    kBehaviourStateEnter = 0x1,
    kBehaviourStateExit = 0x2,
    kBehaviourStateUpdate = 0x4,
    kBehaviourStateMove = 0x8,
    kBehaviourStateIK = 0x10,
    kBehaviourStateMachineEnter = 0x20,
    kBehaviourStateMachineExit = 0x40,
};

// The script method cache entries of the seven messages: 21 + the message's bit index.
constexpr int32_t kStateMachineBehaviourFirstSlot = 21;

// What the controller playable tells its player.
class IStateMachineBehaviourSender
{
public:
    virtual ~IStateMachineBehaviourSender() {}
    virtual bool IsValid() const = 0;
    virtual bool HasBehaviours() const = 0;
    virtual const dynamic_array<int32_t>& GetBehaviours() const = 0;
    virtual const StateMachineBehaviourVectorDescription* GetBehaviourVectorDescription() const = 0;
};

class StateMachineBehaviourPlayer
{
public:
    explicit StateMachineBehaviourPlayer(IStateMachineBehaviourSender* sender) : m_Sender(sender) {}

    void SetOwner(int32_t animatorInstanceID) { m_OwnerID = animatorInstanceID; }
    int32_t GetOwner() const { return m_OwnerID; }
    void SetPlayable(HPlayable playable) { m_Playable = playable; }

    // State messages (IDs 0x1 to 0x10); true when a method was called without an exception.
    bool FireStateBehaviour(const AnimatorStateInfo& info, int32_t layer, int32_t messageID);
    // State machine messages (0x20, 0x40).
    bool FireStateMachineBehaviour(int32_t pathHash, int32_t layer, int32_t messageID);
    bool IsValid() const { return m_Sender != nullptr && m_Sender->IsValid(); }
    bool HasBehaviours() const { return m_Sender != nullptr && m_Sender->HasBehaviours(); }

private:
    bool Fire(uint32_t key, int32_t layer, const AnimatorStateInfo* info, int32_t pathHash, int32_t messageID);

    IStateMachineBehaviourSender* m_Sender = nullptr;
    int32_t m_OwnerID = 0;
    HPlayable m_Playable{nullptr, 0};
};

// Installs the seven messages' script method slots with their signature checks, and the marking of
// script classes derived from StateMachineBehaviour; the animator's class set-up calls them.
void RegisterStateMachineBehaviourMessages();
void UnregisterStateMachineBehaviourMessages();

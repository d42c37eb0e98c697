/*
 * Delivers state and state machine events to the script behaviours attached to them. Both public
 * entry points end in Fire, which finds the event's range by path hash and layer, turns the range
 * into behaviour instance IDs and invokes the cached script method of each live, enabled
 * behaviour. The methods come from script cache slots that must be registered beforehand, with a
 * check that filters out methods of the wrong signature. Since a callback can run arbitrary script
 * code, Fire works on copies and looks up its objects again on each turn.
 */
#include "Modules/Animation/StateMachineBehaviourPlayer.h"

#include <algorithm>

#include "Modules/Animation/AnimationScriptingClassesAccess.h"
#include "Modules/Animation/AnimatorController/AnimatorController.h"
#include "Modules/Animation/Director/AnimationPlayable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "artifacts/iOS/codegenerator/AnimationScriptingClasses.h"

// The address of a native AnimatorStateInfo is handed to the script call as the managed struct, so
// a change of size on one side would make scripts read wrong fields.
static_assert(sizeof(AnimatorStateInfo) == 36, "the managed AnimatorStateInfo is nine 32-bit words");

namespace
{

    // Cache entry of a one-bit message ID, -1 for any other value.
    int32_t MessageSlot(int32_t messageID)
    {
        // Only exact single bits match: 0x4 is bit 2 and gives slot 21 + 2 = 23, while 0x3 or 0x80
        // gives -1.
        for (int32_t bit = 0; bit < 7; ++bit)
            if (messageID == (1 << bit))
                return kStateMachineBehaviourFirstSlot + bit;
        return -1;
    }

    // The playable's node and version in the form passed by address as the optional last argument
    // of a behaviour method.
    struct PlayableHandleArgument
    {
        void* node;
        uint32_t version;
    };

    // Binary search for the behaviours of one state on one layer; a pair that is not listed gives
    // a default StateRange. The pairs must be sorted by state ID, then by layer, both ascending,
    // so (5, 1) comes before (7, 0).
    StateRange FindRange(const StateMachineBehaviourVectorDescription& description, uint32_t key, int32_t layer)
    {
        const auto& pairs = description.m_StateMachineBehaviourRanges.pairs;
        auto less = [](const std::pair<StateKey, StateRange>& entry, const StateKey& wanted) {
            if (entry.first.m_StateID != wanted.m_StateID)
                return entry.first.m_StateID < wanted.m_StateID;
            return entry.first.m_LayerIndex < wanted.m_LayerIndex;
        };
        StateKey wanted;
        wanted.m_StateID = key;
        wanted.m_LayerIndex = layer;
        auto it = std::lower_bound(pairs.begin(), pairs.end(), wanted, less);
        // lower_bound gives the first entry not less than the wanted key, which may belong to
        // another state or layer, so both parts are compared again.
        if (it == pairs.end() || it->first.m_StateID != key || it->first.m_LayerIndex != layer)
            return StateRange();
        return it->second;
    }

    // Three or four parameters for a state message, two or three for a state machine message;
    // other counts are used as found. Only a subclass's own methods count: the behaviour base
    // class's empty callbacks are never called.
    ScriptingMethodPtr CheckBehaviourMethod(ScriptingMethodPtr method, ScriptingClassPtr klass, const Object* owner,
        bool stateMessage)
    {
        const AnimationScriptingClasses* classes = GetLoadedAnimationScriptingClasses();
        if (classes != nullptr && classes->stateMachineBehaviour != nullptr &&
            Scripting::FindMethodBelowClass(ScriptingApi::MethodName(method), klass, classes->stateMachineBehaviour) ==
                nullptr)
            return nullptr;
        const int32_t count = ScriptingApi::MethodParamCount(method);
        const int32_t shortCount = stateMessage ? 3 : 2;
        // With 3 for a state message, counts 3 and 4 go on to the type check; a method with 1 or 5
        // parameters is returned unchecked, and Fire then trims the arguments or skips the call.
        if (count != shortCount && count != shortCount + 1)
            return method;
        // Without the loaded classes the parameter types cannot be compared, so the method is
        // refused rather than called with unverified arguments.
        if (classes == nullptr)
            return nullptr;
        // The expected order is the order in which Fire adds its arguments: animator, state info
        // (state messages only), an int, then the optional controller playable. Change both
        // together.
        ScriptingClassPtr expected[4];
        int32_t n = 0;
        expected[n++] = classes->animator;
        if (stateMessage)
            expected[n++] = classes->animatorStateInfo;
        expected[n++] = GetCommonScriptingClasses().int32;
        if (count > shortCount)
            expected[n++] = classes->animatorControllerPlayable;
        // A class that was not found would leave a hole in the signature, so the method is
        // refused.
        for (int32_t i = 0; i < n; ++i)
            if (expected[i] == nullptr)
                return nullptr;
        return MonoScriptCache::CheckSignature(method, klass, expected, n, owner) ? method : nullptr;
    }

    ScriptingMethodPtr CheckStateMethod(ScriptingMethodPtr method, ScriptingClassPtr klass, const Object* owner)
    {
        return CheckBehaviourMethod(method, klass, owner, true);
    }

    ScriptingMethodPtr CheckStateMachineMethod(ScriptingMethodPtr method, ScriptingClassPtr klass, const Object* owner)
    {
        return CheckBehaviourMethod(method, klass, owner, false);
    }

    // The order is that of the message bits, because the index is added to the first slot: entry i
    // belongs to message 1 << i. The five state messages must stay ahead of the two state machine
    // messages, as registration splits them at index 5.
    const char* const kMessageNames[7] = {"OnStateEnter", "OnStateExit", "OnStateUpdate", "OnStateMove", "OnStateIK",
        "OnStateMachineEnter", "OnStateMachineExit"};
}

void RegisterStateMachineBehaviourMessages()
{
    for (int32_t i = 0; i < 7; ++i)
        RegisterScriptMethodSlot(kStateMachineBehaviourFirstSlot + i,
            i < 5 ? &CheckStateMethod : &CheckStateMachineMethod, kMessageNames[i]);
}

void UnregisterStateMachineBehaviourMessages()
{
    for (int32_t i = 0; i < 7; ++i)
        RegisterScriptMethodSlot(kStateMachineBehaviourFirstSlot + i, nullptr, nullptr);
}

bool StateMachineBehaviourPlayer::FireStateBehaviour(const AnimatorStateInfo& info, int32_t layer, int32_t messageID)
{
    // A non-null info is what tells Fire to prepare the arguments of a state message.
    return Fire(uint32_t(info.fullPathHash), layer, &info, 0, messageID);
}

bool StateMachineBehaviourPlayer::FireStateMachineBehaviour(int32_t pathHash, int32_t layer, int32_t messageID)
{
    // The path hash serves twice: as the key of the behaviour range and as the int the script
    // method receives.
    return Fire(uint32_t(pathHash), layer, nullptr, pathHash, messageID);
}

bool StateMachineBehaviourPlayer::Fire(uint32_t key, int32_t layer, const AnimatorStateInfo* info, int32_t pathHash,
    int32_t messageID)
{
    if (m_Sender == nullptr || !m_Sender->IsValid())
        return false;
    const StateMachineBehaviourVectorDescription* description = m_Sender->GetBehaviourVectorDescription();
    if (description == nullptr)
        return false;
    const StateRange range = FindRange(*description, key, layer);
    // Scripts may change the lists: work on copies.
    dynamic_array<int32_t> behaviours(m_Sender->GetBehaviours(), kMemTempAlloc);
    // The range's entries of the index list; positions past its end are skipped.
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    const std::vector<uint32_t>& allIndices = description->m_StateMachineBehaviourIndices;
    // Subtracting the start avoids the overflow that start + count could have. With start 4, count
    // 3 and a list of 6, positions 4 and 5 are taken and 6 ends the loop.
    for (uint32_t position = range.m_StartIndex;
         position - range.m_StartIndex < range.m_Count && position < allIndices.size(); ++position)
        indices.push_back(allIndices[position]);

    // A local copy, because the invocation takes a non-const address; it and the handle below live
    // until the last call has returned.
    AnimatorStateInfo stateInfo = info != nullptr ? *info : AnimatorStateInfo();
    PlayableHandleArgument handle{m_Playable.node, m_Playable.version};
    const int32_t slot = MessageSlot(messageID);
    bool called = false;
    for (uint32_t index : indices)
    {
        // An earlier callback in this loop may have invalidated the playable; the remaining
        // behaviours are then not called.
        if (!m_Sender->IsValid())
            break;
        if (index >= behaviours.size())
            continue;
        const int32_t behaviourID = behaviours[index];
        // The lookup goes by ID on each turn because a previous callback may have destroyed this
        // behaviour; a stored pointer could dangle.
        Object* object = Object::FindInstanceIDInMemory(behaviourID, false);
        if (object == nullptr || !object->Is<MonoBehaviour>())
            continue;
        auto* behaviour = static_cast<MonoBehaviour*>(object);
        ScriptingObjectPtr instance = behaviour->GetInstance();
        if (instance == nullptr || !behaviour->GetEnabled())
            continue;
        // An unknown message is reported only once an enabled behaviour is reached, and once for
        // each such behaviour.
        if (slot < 0)
        {
            LUDEX_LOG_WARNING_OBJECT(m_OwnerID, "Unknown Message ID: %x", uint32_t(messageID));
            continue;
        }
        ScriptingMethodPtr method = behaviour->GetManagedReference().GetMethod(slot);
        if (method == nullptr)
            continue;
        // The animator is looked up for each call too; if it is gone, the script receives null as
        // its first argument.
        Object* owner = Object::FindInstanceIDInMemory(m_OwnerID, false);
        ScriptingInvocation invocation(instance, method);
        invocation.logContextInstanceID = behaviourID;
        invocation.AddObject(owner != nullptr ? Scripting::GetManagedWrapper(owner) : nullptr);
        if (info != nullptr)
        {
            invocation.AddPointer(&stateInfo);
            invocation.AddInt(layer);
        }
        else
            invocation.AddInt(pathHash);
        // Three arguments are prepared for a state message and two for a state machine message.
        // For a state message, a method with 4 parameters also gets the playable handle, one with
        // 5 is skipped, and one with 1 gets just the animator.
        const int32_t prepared = invocation.GetCount();
        const int32_t parameters = ScriptingApi::MethodParamCount(method);
        if (parameters == prepared + 1)
            invocation.AddPointer(&handle);
        else if (parameters > prepared)
            continue;  // no arguments to give
        else
            invocation.TrimToParameterCount(method);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        // An exception does not stop the loop: the next behaviour is still called, and one call
        // that ends without an exception makes the result true.
        called |= exception == nullptr;
    }
    return called;
}

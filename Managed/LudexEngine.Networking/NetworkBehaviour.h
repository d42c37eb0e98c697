// The base of every networked script: the identity's state, dirty bits and synchronised fields,
// the sends of commands, remote calls and events, and their dispatch by hash through the
// class-wide invoker registry.
#pragma once

#include <string>
#include <type_traits>

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/NetworkBuffer.h"
#include "Managed/LudexEngine.Networking/NetworkConnection.h"
#include "Managed/LudexEngine.Networking/NetworkIdentity.h"

namespace LudexEngine::Networking
{
    struct NetworkBehaviour;

    struct InvokeKind : System::Object
    {
        static constexpr int32_t Command = 0;
        static constexpr int32_t Rpc = 1;
        static constexpr int32_t SyncEvent = 2;
        static constexpr int32_t SyncList = 3;
    };

    // Reads a call's arguments and runs it; combined functions run in the order they were combined.
    struct InvokerFunction : System::MulticastDelegate
    {
        void Invoke(NetworkBehaviour* behaviour, NetworkReader* reader)
        {
            ostrel::InvokeDelegate<void>(this, behaviour, reader);
        }
        OSTREL_DELEGATE_ASYNC
    };

    // Declared for script code; the package never makes or calls one.
    struct EventTargetsFunction : System::MulticastDelegate
    {
        void Invoke(NetworkBehaviour* behaviour, NetworkReader* reader)
        {
            ostrel::InvokeDelegate<void>(this, behaviour, reader);
        }
        OSTREL_DELEGATE_ASYNC
    };

    struct Invoker
    {
        int32_t Hash;
        int32_t Kind;
        ostrel::Ref<System::Type> DeclaringType;
        ostrel::Ref<InvokerFunction> Function;
        ostrel::Ref<System::String> MethodName;
    };

    typedef System::Collections::Generic::List<Invoker> InvokerTable;

    struct NetworkBehaviour : MonoBehaviour
    {
        uint32_t m_DirtyBits;
        float m_LastSendTime;
        bool m_SyncGuard;
        ostrel::Ref<NetworkIdentity> m_Identity;

        static inline ostrel::Ref<InvokerTable> s_Invokers;

        void _ctor() {}

        // The object's identity, fetched once; none, with an error line, when it has none.
        NetworkIdentity* get_Identity();
        bool get_LocalPlayerAuthority() { return IdentityRef()->get_LocalPlayerAuthority(); }
        bool get_IsServer() { return IdentityRef()->get_IsServer(); }
        bool get_IsClient() { return IdentityRef()->get_IsClient(); }
        bool get_IsLocalPlayer() { return IdentityRef()->get_IsLocalPlayer(); }
        bool get_HasAuthority() { return IdentityRef()->get_HasAuthority(); }
        NetworkObjectId get_ObjectId() { return IdentityRef()->get_ObjectId(); }
        NetworkConnection* get_ConnectionToServer() { return IdentityRef()->get_ConnectionToServer(); }
        NetworkConnection* get_ConnectionToClient() { return IdentityRef()->get_ConnectionToClient(); }
        int16_t get_PlayerControllerId() { return IdentityRef()->get_PlayerControllerId(); }
        uint32_t get_DirtyBits() const { return m_DirtyBits; }
        bool get_SyncGuard() const { return m_SyncGuard; }
        void set_SyncGuard(bool value) { m_SyncGuard = value; }

        // The overridable hooks, in slot order.
        OSTREL_DISPATCH(SerializeState) bool SerializeStateImpl(NetworkWriter* writer, bool initialState);
        OSTREL_DISPATCH(DeserializeState) void DeserializeStateImpl(NetworkReader* reader, bool initialState);
        OSTREL_DISPATCH(OnBeforeClientStart) void OnBeforeClientStartImpl() {}
        OSTREL_DISPATCH(OnObjectDestroyed) void OnObjectDestroyedImpl() {}
        OSTREL_DISPATCH(OnServerStart) void OnServerStartImpl() {}
        OSTREL_DISPATCH(OnClientStart) void OnClientStartImpl() {}
        OSTREL_DISPATCH(OnLocalPlayerStart) void OnLocalPlayerStartImpl() {}
        OSTREL_DISPATCH(OnAuthorityGained) void OnAuthorityGainedImpl() {}
        OSTREL_DISPATCH(OnAuthorityLost) void OnAuthorityLostImpl() {}
        OSTREL_DISPATCH(RebuildObserverSet) bool RebuildObserverSetImpl(ConnectionList*, bool) { return false; }
        OSTREL_DISPATCH(OnLocalVisibility) void OnLocalVisibilityImpl(bool) {}
        OSTREL_DISPATCH(CheckObserver) bool CheckObserverImpl(NetworkConnection*) { return true; }
        OSTREL_DISPATCH(GetSendChannel) int32_t GetSendChannelImpl() { return 0; }
        OSTREL_DISPATCH(GetSendInterval) float GetSendIntervalImpl() { return 0.1f; }

        void MarkDirty(uint32_t mask) { m_DirtyBits |= mask; }
        void ClearDirty();
        // The send channel once the interval has passed with dirty bits set, else -1.
        int32_t GetDueChannel();

        // Values compare with their own equality; references also count equal when both are null.
        template<typename T>
        void SetSyncValue(T value, T& field, uint32_t mask)
        {
            if (SyncValuesEqual(value, field))
                return;
            if (LogFilter::get_DeveloperOn())
                NetLogLine("SetSyncVar %s bit [%u] %s->%s", klass->name, mask, SyncValueText(field).c_str(),
                    SyncValueText(value).c_str());
            MarkDirty(mask);
            field = value;
        }
        // Mirrors an object reference by the object id of its identity.
        void SetSyncGameObject(GameObject* newObject, ostrel::Ref<GameObject>& objectField, uint32_t mask,
            NetworkObjectId& idField);

        // Each finishes the message begun in the writer and hands it on, or sends nothing (and
        // leaves the writer unfinished) when this side may not send it.
        void SendCommand(NetworkWriter* writer, int32_t channelId);
        void SendRpc(NetworkWriter* writer, int32_t channelId);
        void SendTargetRpc(NetworkConnection* connection, NetworkWriter* writer, int32_t channelId);
        // Needs an active server, not this object's server flag.
        void SendSyncEvent(NetworkWriter* writer, int32_t channelId);

        // Whether a function ran.
        bool InvokeCommand(int32_t hash, NetworkReader* reader);
        bool InvokeRpc(int32_t hash, NetworkReader* reader);
        bool InvokeSyncEvent(int32_t hash, NetworkReader* reader);
        bool InvokeSyncList(int32_t hash, NetworkReader* reader);

        // A hash already registered (of any kind) keeps its first invoker. The function is named by
        // its delegate's method (LogFilter::CallableMethodName).
        static void RegisterCommandInvoker(System::Type* declaringType, int32_t hash, InvokerFunction* function);
        static void RegisterRpcInvoker(System::Type* declaringType, int32_t hash, InvokerFunction* function);
        static void RegisterSyncEventInvoker(System::Type* declaringType, int32_t hash, InvokerFunction* function);
        static void RegisterSyncListInvoker(System::Type* declaringType, int32_t hash, InvokerFunction* function);
        static bool FindInvoker(int32_t hash, int32_t kind, System::Type*& declaringType, InvokerFunction*& function);
        static bool FindCommandInvoker(int32_t hash, System::Type*& type, InvokerFunction*& function)
        {
            return FindInvoker(hash, InvokeKind::Command, type, function);
        }
        static bool FindRpcInvoker(int32_t hash, System::Type*& type, InvokerFunction*& function)
        {
            return FindInvoker(hash, InvokeKind::Rpc, type, function);
        }
        static bool FindSyncEventInvoker(int32_t hash, System::Type*& type, InvokerFunction*& function)
        {
            return FindInvoker(hash, InvokeKind::SyncEvent, type, function);
        }
        static bool FindSyncListInvoker(int32_t hash, System::Type*& type, InvokerFunction*& function)
        {
            return FindInvoker(hash, InvokeKind::SyncList, type, function);
        }
        static bool HasInvoker(int32_t hash) { return IndexOfInvoker(hash) >= 0; }
        static System::String* DescribeInvoker(int32_t hash);
        static System::String* InvokerHandlerName(int32_t hash);
        static System::String* InvokerShortName(int32_t hash, const char* prefix);
        static System::String* CommandShortName(int32_t hash) { return InvokerShortName(hash, "InvokeCmd"); }
        static System::String* RpcShortName(int32_t hash) { return InvokerShortName(hash, "InvokeRpc"); }
        static System::String* SyncEventShortName(int32_t hash) { return InvokerShortName(hash, "InvokeSyncEvent"); }
        static System::String* SyncListShortName(int32_t hash) { return InvokerShortName(hash, "InvokeSyncList"); }
        static void DumpInvokers();
        static InvokerTable* Invokers();

    private:
        ostrel::Ref<NetworkIdentity> IdentityRef() { return get_Identity(); }
        static void RegisterInvoker(int32_t kind, System::Type* declaringType, int32_t hash, InvokerFunction* function);
        static int32_t IndexOfInvoker(int32_t hash);
        bool InvokeOfKind(int32_t kind, int32_t hash, NetworkReader* reader, int32_t typeTest);

        template<typename T>
        static bool SyncValuesEqual(T value, T& field)
        {
            if constexpr (std::is_pointer_v<T>)
            {
                if (value == nullptr)
                    return field == nullptr;
                return value->Equals(field);
            }
            // The value's own equality: exact for vectors and colours (not their approximate ==), and
            // not-a-number equal to itself.
            else if constexpr (std::is_floating_point_v<T>)
                return value == field || (value != value && field != field);
            else if constexpr (requires { value.Equals(field); })
                return value.Equals(field);
            else
                return value == field;
        }
        template<typename T>
        static std::string SyncValueText(T value)
        {
            if constexpr (std::is_pointer_v<T>)
                return value == nullptr ? std::string("null") : NetTextOf(value->ToString());
            else if constexpr (std::is_arithmetic_v<T>)
                return std::to_string(value);
            else if constexpr (requires { value.ToString(); })
                return NetTextOf(value.ToString());
            else
                return std::string("(value)");
        }
    };
}

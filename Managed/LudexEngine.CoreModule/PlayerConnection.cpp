// Bodies and declarations of the player connection.
#include "Managed/LudexEngine.CoreModule/PlayerConnection.h"

#include <chrono>
#include <cstring>

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"

using ostrel::Array;

namespace
{
    LUDEX_ICALL_STUB(s_PlayerConnectionInitialize, LudexEngine_PlayerConnectionInternal, Initialize)
    LUDEX_ICALL_STUB(s_PlayerConnectionDisconnectAll, LudexEngine_PlayerConnectionInternal, DisconnectAll)
    LUDEX_ICALL_STUB(s_PlayerConnectionSendMessage, LudexEngine_PlayerConnectionInternal, SendMessage)
    LUDEX_ICALL_STUB(s_PlayerConnectionTrySendMessage, LudexEngine_PlayerConnectionInternal, TrySendMessage)
    LUDEX_ICALL_STUB(s_PlayerConnectionPoll, LudexEngine_PlayerConnectionInternal, PollInternal)
    LUDEX_ICALL_STUB(s_PlayerConnectionRegister, LudexEngine_PlayerConnectionInternal, RegisterInternal)
    LUDEX_ICALL_STUB(s_PlayerConnectionUnregister, LudexEngine_PlayerConnectionInternal, UnregisterInternal)
    LUDEX_ICALL_STUB(s_PlayerConnectionIsConnected, LudexEngine_PlayerConnectionInternal, IsConnected)

    void CheckMessageId(System::Guid messageId)
    {
        if (messageId == System::Guid::get_Empty())
            ostrel::ThrowNew("System", "ArgumentException",
                "Cannot use Guid.Empty as the message id.\nParameter name: messageId");
    }
}

namespace LudexEngine
{
    void PlayerConnectionInternal::Initialize()
    {
        s_PlayerConnectionInitialize();
    }
    void PlayerConnectionInternal::DisconnectAll()
    {
        s_PlayerConnectionDisconnectAll();
    }
    void PlayerConnectionInternal::SendMessage(System::Guid messageId, Array<uint8_t>* data, int32_t playerId)
    {
        CheckMessageId(messageId);
        s_PlayerConnectionSendMessage(messageId.ToString(), data, playerId);
    }
    bool PlayerConnectionInternal::TrySendMessage(System::Guid messageId, Array<uint8_t>* data, int32_t playerId)
    {
        CheckMessageId(messageId);
        return s_PlayerConnectionTrySendMessage(messageId.ToString(), data, playerId);
    }
    void PlayerConnectionInternal::Poll()
    {
        s_PlayerConnectionPoll();
    }
    void PlayerConnectionInternal::RegisterInternal(System::Guid messageId)
    {
        s_PlayerConnectionRegister(messageId.ToString());
    }
    void PlayerConnectionInternal::UnregisterInternal(System::Guid messageId)
    {
        s_PlayerConnectionUnregister(messageId.ToString());
    }
    bool PlayerConnectionInternal::IsConnected()
    {
        return s_PlayerConnectionIsConnected();
    }
}

namespace LudexEngine::Networking::PlayerConnection
{
    namespace
    {
        // The flag BlockUntilReceived's callback raises.
        struct ReceivedFlag : System::Object
        {
            bool received;
            void Set(ReceivedMessage*) { received = true; }
        };
    }

    void ConnectionEvents::_ctor()
    {
        subscriptions = ostrel::New<System::Collections::Generic::List<MessageSubscription*>>();
        connectedEvent = ostrel::New<PlayerIdEvent>();
        disconnectedEvent = ostrel::New<PlayerIdEvent>();
    }

    MessageSubscription* ConnectionEvents::Find(System::Guid messageId)
    {
        for (int32_t i = 0; i < subscriptions->get_Count(); ++i)
        {
            MessageSubscription* subscription = subscriptions->get_Item(i);
            if (subscription->get_messageId() == messageId)
                return subscription;
        }
        return nullptr;
    }
    bool ConnectionEvents::IsRegistered(System::Guid messageId)
    {
        return Find(messageId) != nullptr;
    }
    ReceivedMessageEvent* ConnectionEvents::AddSubscriber(System::Guid messageId)
    {
        MessageSubscription* subscription = Find(messageId);
        if (subscription == nullptr)
        {
            subscription = ostrel::New<MessageSubscription>();
            subscription->set_messageId(messageId);
            subscriptions->Add(subscription);
        }
        ++subscription->subscriberCount;
        return subscription->callbacks;
    }
    void ConnectionEvents::RemoveSubscriber(System::Guid messageId,
        Events::Generic::LudexEventCallback<ReceivedMessage*>* callback)
    {
        MessageSubscription* subscription = Find(messageId);
        if (subscription == nullptr)
            return;
        --subscription->subscriberCount;
        subscription->callbacks->RemoveListener(callback);
        if (subscription->subscriberCount > 0)
            return;
        for (int32_t i = 0; i < subscriptions->get_Count(); ++i)
            if (subscriptions->get_Item(i) == subscription)
            {
                subscriptions->RemoveAt(i);
                break;
            }
    }
    void ConnectionEvents::Dispatch(System::Guid messageId, Array<uint8_t>* data, int32_t playerId)
    {
        bool any = false;
        ReceivedMessage* message = nullptr;
        for (int32_t i = 0; i < subscriptions->get_Count(); ++i)
        {
            MessageSubscription* subscription = subscriptions->get_Item(i);
            if (subscription->get_messageId() != messageId)
                continue;
            if (message == nullptr)
            {
                message = ostrel::New<ReceivedMessage>();
                message->playerId = playerId;
                message->data = data;
            }
            any = true;
            subscription->callbacks->Invoke(message);
        }
        if (!any)
            Debug::LogError(
                System::String::Concat(ostrel::NewString("No actions found for messageId: "), messageId.ToString()));
    }

    void PlayerConnection::_ctor()
    {
        events = ostrel::New<ConnectionEvents>();
        connectedPlayers = ostrel::New<System::Collections::Generic::List<int32_t>>();
        ScriptableObject::_ctor();
    }

    PlayerConnection* PlayerConnection::get_instance()
    {
        if (!LudexEngine::Object::op_Implicit(s_Instance.Get()))
            return CreateSingleton();
        return s_Instance;
    }
    PlayerConnection* PlayerConnection::CreateSingleton()
    {
        s_Instance = ScriptableObject::CreateInstanceFromType<PlayerConnection>();
        s_Instance->set_hideFlags(HideFlags(61));
        return s_Instance;
    }
    IPlayerConnectionNative* PlayerConnection::GetConnectionNativeApi()
    {
        if (nativeApi.Get() != nullptr)
            return nativeApi;
        return reinterpret_cast<IPlayerConnectionNative*>(ostrel::New<PlayerConnectionInternal>());
    }

    void PlayerConnection::OnEnable()
    {
        if (initialized)
            return;
        initialized = true;
        GetConnectionNativeApi()->Initialize();
    }
    bool PlayerConnection::get_isConnected()
    {
        return GetConnectionNativeApi()->IsConnected();
    }
    void PlayerConnection::Register(System::Guid messageId,
        Events::Generic::LudexEventCallback<ReceivedMessage*>* callback)
    {
        if (messageId == System::Guid::get_Empty())
            ostrel::ThrowNew("System", "ArgumentException", "Cannot be Guid.Empty\nParameter name: messageId");
        if (!events->IsRegistered(messageId))
            GetConnectionNativeApi()->RegisterInternal(messageId);
        events->AddSubscriber(messageId)->AddListener(callback);
    }
    void PlayerConnection::Unregister(System::Guid messageId,
        Events::Generic::LudexEventCallback<ReceivedMessage*>* callback)
    {
        events->RemoveSubscriber(messageId, callback);
        if (!events->IsRegistered(messageId))
            GetConnectionNativeApi()->UnregisterInternal(messageId);
    }
    void PlayerConnection::RegisterConnection(Events::Generic::LudexEventCallback<int32_t>* callback)
    {
        for (int32_t i = 0; i < connectedPlayers->get_Count(); ++i)
        {
            if (callback == nullptr)
                ostrel_aot_throw_null_reference();
            callback->Invoke(connectedPlayers->get_Item(i));
        }
        events->connectedEvent->AddListener(callback);
    }
    void PlayerConnection::RegisterDisconnection(Events::Generic::LudexEventCallback<int32_t>* callback)
    {
        events->disconnectedEvent->AddListener(callback);
    }
    void PlayerConnection::Send(System::Guid messageId, Array<uint8_t>* data)
    {
        if (messageId == System::Guid::get_Empty())
            ostrel::ThrowNew("System", "ArgumentException", "Cannot be Guid.Empty\nParameter name: messageId");
        GetConnectionNativeApi()->SendMessage(messageId, data, 0);
    }
    bool PlayerConnection::TrySend(System::Guid messageId, Array<uint8_t>* data)
    {
        if (messageId == System::Guid::get_Empty())
            ostrel::ThrowNew("System", "ArgumentException", "Cannot be Guid.Empty\nParameter name: messageId");
        return GetConnectionNativeApi()->TrySendMessage(messageId, data, 0);
    }
    bool PlayerConnection::BlockUntilReceived(System::Guid messageId, int32_t timeout)
    {
        auto* flag = ostrel::New<ReceivedFlag>();
        auto* callback = ostrel::NewDelegate<Events::Generic::LudexEventCallback<ReceivedMessage*>, &ReceivedFlag::Set>(
            flag);
        // A monotonic clock, not the local date and time: a clock or daylight-saving change during the
        // wait would otherwise end it early or stretch it by the size of the jump.
        const auto start = std::chrono::steady_clock::now();
        Register(messageId, callback);
        auto elapsed = [&] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        };
        while (elapsed() < double(timeout) && !flag->received)
            GetConnectionNativeApi()->Poll();
        Unregister(messageId, callback);
        return flag->received;
    }
    void PlayerConnection::DisconnectAll()
    {
        GetConnectionNativeApi()->DisconnectAll();
    }

    void PlayerConnection::MessageCallbackInternal(System::IntPtr data, uint64_t size, uint64_t playerId,
        System::String* messageId)
    {
        Array<uint8_t>* bytes = nullptr;
        if (size > 0)
        {
            if (int64_t(size) < 0)
                ostrel::ThrowNew("System", "OverflowException", "Arithmetic operation resulted in an overflow.");
            bytes = Array<uint8_t>::New(intptr_t(size));
            std::memcpy(bytes->Data(), data.value, size_t(size));
        }
        get_instance()->events->Dispatch(System::Guid::Parse(messageId), bytes, int32_t(uint32_t(playerId)));
    }
    void PlayerConnection::ConnectedCallbackInternal(int32_t playerId)
    {
        PlayerConnection* connection = get_instance();
        connection->connectedPlayers->Add(playerId);
        connection->events->connectedEvent->Invoke(playerId);
    }
    void PlayerConnection::DisconnectedCallback(int32_t playerId)
    {
        PlayerConnection* connection = get_instance();
        for (int32_t i = 0; i < connection->connectedPlayers->get_Count(); ++i)
            if (connection->connectedPlayers->get_Item(i) == playerId)
            {
                connection->connectedPlayers->RemoveAt(i);
                break;
            }
        connection->events->disconnectedEvent->Invoke(playerId);
    }
}

// clang-format off
OSTREL_NAMESPACE(LudexEngine::Networking::PlayerConnection, "LudexEngine.CoreModule.dll",
    "LudexEngine.Networking.PlayerConnection")

OSTREL_INTERFACE(LudexEngine::IPlayerConnectionNative)
{
    OSTREL_ABSTRACTS(Initialize, DisconnectAll, SendMessage, TrySendMessage, Poll, RegisterInternal,
        UnregisterInternal, IsConnected)
}

OSTREL_CLASS(LudexEngine::PlayerConnectionInternal, System::Object, Sealed)
{
    OSTREL_IMPLEMENTS(LudexEngine::IPlayerConnectionNative)
    OSTREL_CTOR()
    OSTREL_METHODS(Initialize, DisconnectAll, SendMessage, TrySendMessage, Poll, RegisterInternal,
        UnregisterInternal, IsConnected)
}

OSTREL_CLASS(LudexEngine::Networking::PlayerConnection::ReceivedMessage, System::Object)
{
    OSTREL_FIELDS(playerId, data)
    OSTREL_CTOR()
}

OSTREL_CLASS(LudexEngine::Networking::PlayerConnection::MessageSubscription, System::Object, Serializable)
{
    OSTREL_FIELD(messageIdText, Private)
    OSTREL_FIELDS(subscriberCount, callbacks)
    OSTREL_CTOR()
    OSTREL_METHODS(get_messageId, set_messageId)
}

OSTREL_CLASS(LudexEngine::Networking::PlayerConnection::ConnectionEvents, System::Object, Serializable)
{
    OSTREL_FIELDS(subscriptions, connectedEvent, disconnectedEvent)
    OSTREL_CTOR()
    OSTREL_METHODS(IsRegistered, AddSubscriber, RemoveSubscriber, Dispatch)
}

OSTREL_CLASS(LudexEngine::Networking::PlayerConnection::PlayerConnection, LudexEngine::ScriptableObject)
{
    OSTREL_FIELD(events, Internal)
    OSTREL_FIELD(connectedPlayers, Internal)
    OSTREL_FIELD(initialized, Private)
    OSTREL_FIELD(nativeApi, Internal)
    OSTREL_FIELD_AS("instance", s_Instance, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_instance, get_isConnected, Register, Unregister, RegisterConnection, RegisterDisconnection,
        Send, TrySend, BlockUntilReceived, DisconnectAll)
    OSTREL_METHOD(CreateSingleton, Private)
    OSTREL_METHOD(OnEnable, Private)
    OSTREL_METHOD(MessageCallbackInternal, Private)
    OSTREL_METHOD(ConnectedCallbackInternal, Private)
    OSTREL_METHOD(DisconnectedCallback, Private)
    OSTREL_METHOD(GetConnectionNativeApi, Private)
}

OSTREL_CLASS(LudexEngine::Networking::PlayerConnection::ReceivedFlag, System::Object, Sealed)
{
    OSTREL_FIELDS(received)
    OSTREL_METHODS(Set)
}

// The player connection for scripts: message subscriptions by GUID, sending, peers that connect
// and disconnect, and waiting for a message; carried to the engine through PlayerConnectionInternal.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Events.h"

namespace LudexEngine
{
    // Lets scripts exchange byte messages, named by GUID, with connected players. PlayerConnection
    // is the script-facing object: it pairs a ConnectionEvents, which maps each GUID to its
    // callbacks, with the list of connected player ids, and reaches the engine through the
    // interface declared first. Outgoing data goes from Send or TrySend to that interface.
    // Incoming data and connection changes arrive at static callbacks, which have no object of
    // their own and so depend on the shared instance. PlayerConnectionInternal offers the same
    // operations as the interface, so either can stand behind GetConnectionNativeApi.
    struct IPlayerConnectionNative : System::Object
    {
        OSTREL_DISPATCH(Initialize) void InitializeImpl();
        OSTREL_DISPATCH(DisconnectAll) void DisconnectAllImpl();
        OSTREL_DISPATCH(SendMessage)
        void SendMessageImpl(System::Guid messageId, ostrel::Array<uint8_t>* data, int32_t playerId);
        // Takes the same arguments as SendMessage but hands the outcome back as a bool.
        OSTREL_DISPATCH(TrySendMessage)
        bool TrySendMessageImpl(System::Guid messageId, ostrel::Array<uint8_t>* data, int32_t playerId);
        OSTREL_DISPATCH(Poll) void PollImpl();
        // Only the GUID crosses to the engine; the callbacks themselves stay on this side, in
        // ConnectionEvents.
        OSTREL_DISPATCH(RegisterInternal) void RegisterInternalImpl(System::Guid messageId);
        OSTREL_DISPATCH(UnregisterInternal) void UnregisterInternalImpl(System::Guid messageId);
        OSTREL_DISPATCH(IsConnected) bool IsConnectedImpl();
    };

    // The engine's side; an empty GUID cannot be sent.
    struct PlayerConnectionInternal : System::Object
    {
        // There are no fields to set up, so a new object for each request loses no state.
        void _ctor() {}
        void Initialize();
        void DisconnectAll();
        void SendMessage(System::Guid messageId, ostrel::Array<uint8_t>* data, int32_t playerId);
        bool TrySendMessage(System::Guid messageId, ostrel::Array<uint8_t>* data, int32_t playerId);
        void Poll();
        void RegisterInternal(System::Guid messageId);
        void UnregisterInternal(System::Guid messageId);
        bool IsConnected();
    };

    namespace Networking::PlayerConnection
    {
        struct ReceivedMessage : System::Object
        {
            // Signed 32 bits here, while MessageCallbackInternal receives a 64-bit id, so the
            // value is narrowed on its way into this field.
            int32_t playerId;
            ostrel::Ref<ostrel::Array<uint8_t>> data;

            void _ctor() {}
        };

        using PlayerIdEvent = Events::Generic::LudexEvent<int32_t>;
        using ReceivedMessageEvent = Events::Generic::LudexEvent<ReceivedMessage*>;

        struct MessageSubscription : System::Object
        {
            // The GUID is held as text; use the accessors below, so that the text stays in a form
            // Guid::Parse can read.
            ostrel::Ref<System::String> messageIdText;
            // Stored beside the event, not derived from it, so code that adds or removes a
            // callback has to keep both in step.
            int32_t subscriberCount;
            ostrel::Ref<ReceivedMessageEvent> callbacks;

            // The event exists from construction on, so callbacks can be added without a null
            // check.
            void _ctor() { callbacks = ostrel::New<ReceivedMessageEvent>(); }
            // Parses the text again on each call, so a search over many subscriptions pays for one
            // parse per entry examined.
            System::Guid get_messageId() { return System::Guid::Parse(messageIdText); }
            void set_messageId(System::Guid value) { messageIdText = value.ToString(); }
        };

        struct ConnectionEvents : System::Object
        {
            // One entry stands for a message, not for a callback: several callbacks share the
            // entry's event.
            ostrel::Ref<System::Collections::Generic::List<MessageSubscription*>> subscriptions;
            ostrel::Ref<PlayerIdEvent> connectedEvent;
            ostrel::Ref<PlayerIdEvent> disconnectedEvent;

            void _ctor();
            bool IsRegistered(System::Guid messageId);
            // Returns the message's event, so that the caller can attach its callback there;
            // RemoveSubscriber takes the callback itself instead.
            ReceivedMessageEvent* AddSubscriber(System::Guid messageId);
            void RemoveSubscriber(System::Guid messageId,
                Events::Generic::LudexEventCallback<ReceivedMessage*>* callback);
            // Logs an error when nobody subscribed to the message.
            void Dispatch(System::Guid messageId, ostrel::Array<uint8_t>* data, int32_t playerId);

        private:
            MessageSubscription* Find(System::Guid messageId);
        };

        struct PlayerConnection : ScriptableObject
        {
            ostrel::Ref<ConnectionEvents> events;
            // Ids of the peers, in the same 32-bit form that the connect and disconnect callbacks
            // receive.
            ostrel::Ref<System::Collections::Generic::List<int32_t>> connectedPlayers;
            bool initialized;

            // Replaces the engine's side, for tests; null: a new PlayerConnectionInternal per request.
            static inline ostrel::Ref<IPlayerConnectionNative> nativeApi;
            // Static, so it is the one way for the engine's static callbacks to find the
            // subscriptions.
            static inline ostrel::Ref<PlayerConnection> s_Instance;

            void _ctor();
            static PlayerConnection* get_instance();
            static PlayerConnection* CreateSingleton();
            void OnEnable();
            bool get_isConnected();
            void Register(System::Guid messageId, Events::Generic::LudexEventCallback<ReceivedMessage*>* callback);
            void Unregister(System::Guid messageId, Events::Generic::LudexEventCallback<ReceivedMessage*>* callback);
            void RegisterConnection(Events::Generic::LudexEventCallback<int32_t>* callback);
            void RegisterDisconnection(Events::Generic::LudexEventCallback<int32_t>* callback);
            // No player id is taken here, although the engine's SendMessage needs one as its third
            // argument.
            void Send(System::Guid messageId, ostrel::Array<uint8_t>* data);
            bool TrySend(System::Guid messageId, ostrel::Array<uint8_t>* data);
            // Polls the engine until the message came or timeout milliseconds passed.
            bool BlockUntilReceived(System::Guid messageId, int32_t timeout);
            void DisconnectAll();

            // Called by the engine.
            static void MessageCallbackInternal(System::IntPtr data, uint64_t size, uint64_t playerId,
                System::String* messageId);
            static void ConnectedCallbackInternal(int32_t playerId);
            static void DisconnectedCallback(int32_t playerId);

            // Callers see only the interface type, so they work the same with a replacement set in
            // nativeApi.
            static IPlayerConnectionNative* GetConnectionNativeApi();
        };
    }
}

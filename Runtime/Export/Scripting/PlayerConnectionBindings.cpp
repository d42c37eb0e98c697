// The native halves of LudexEngine.PlayerConnectionInternal over the player's connection, and the
// managed calls through which the connection reports peers and messages to the scripts.
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Network/PlayerConnection.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
    // Carries traffic both ways between scripts and the player connection. Script calls enter
    // through the PlayerConnectionInternal functions, which reach the connection through
    // Connection(), and the first such call installs the three callbacks. The connection reports
    // messages and peers through those callbacks, which build an invocation on the managed class
    // named by these constants and run it.
    const char* const kAssembly = "LudexEngine.CoreModule.dll";
    const char* const kNamespace = "LudexEngine.Networking.PlayerConnection";
    const char* const kClass = "PlayerConnection";

    // An invocation whose method was not found is dropped without a word, so a player without the
    // managed class still runs. An exception raised by the script ends up in the local and goes no
    // further.
    void InvokeManaged(ScriptingInvocation& invocation)
    {
        if (invocation.method == nullptr)
            return;
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    // The arguments are added in the order the managed method takes them: data pointer, size,
    // player, message id. The data is passed as a bare address and is not copied here.
    void DeliverMessage(const char* messageId, const void* data, size_t size, int32_t playerId)
    {
        ScriptingInvocation invocation(kAssembly, kNamespace, kClass, "MessageCallbackInternal");
        invocation.AddIntPtr(const_cast<void*>(data));
        invocation.AddUInt64(uint64_t(size));
        // Going through uint32_t first stops sign extension: player -1 is sent as 4294967295, not
        // as a value with all 64 bits set.
        invocation.AddUInt64(uint64_t(uint32_t(playerId)));
        invocation.AddString(messageId);
        InvokeManaged(invocation);
    }
    // The member text must match the managed method exactly; note that only the connected one ends
    // in Internal.
    void ReportPeer(const char* member, int32_t playerId)
    {
        ScriptingInvocation invocation(kAssembly, kNamespace, kClass, member);
        invocation.AddInt(playerId);
        InvokeManaged(invocation);
    }
    void PeerConnected(int32_t playerId)
    {
        ReportPeer("ConnectedCallbackInternal", playerId);
    }
    void PeerDisconnected(int32_t playerId)
    {
        ReportPeer("DisconnectedCallback", playerId);
    }

    PlayerConnection& Connection()
    {
        // The initialiser of a local static runs once, on the first call. It must use
        // GetPlayerConnection and not Connection, which would enter this same initialiser again.
        static const bool s_Installed = [] {
            PlayerConnection::Callbacks callbacks;
            callbacks.message = &DeliverMessage;
            callbacks.connected = &PeerConnected;
            callbacks.disconnected = &PeerDisconnected;
            GetPlayerConnection().SetCallbacks(callbacks);
            return true;
        }();
        (void)s_Installed;
        return GetPlayerConnection();
    }

    bool PlayerConnectionInternal_IsConnected()
    {
        return Connection().IsConnected();
    }
    void PlayerConnectionInternal_Initialize()
    {
        Connection().Initialize();
    }
    void PlayerConnectionInternal_RegisterInternal(ScriptingStringPtr messageId)
    {
        StringArgumentMarshaller id(messageId);
        Connection().RegisterMessage(id.GetString().c_str());
    }
    void PlayerConnectionInternal_UnregisterInternal(ScriptingStringPtr messageId)
    {
        StringArgumentMarshaller id(messageId);
        Connection().UnregisterMessage(id.GetString().c_str());
    }
    bool PlayerConnectionInternal_TrySendMessage(ScriptingStringPtr messageId, ScriptingArrayPtr data, int32_t player)
    {
        StringArgumentMarshaller id(messageId);
        BlittableArrayMarshaller<uint8_t> bytes(data);
        // Both marshallers are locals, so the id and the bytes stay in scope until the send
        // returns.
        return Connection().SendMessage(id.GetString().c_str(), bytes.data(), bytes.size(), player);
    }
    void PlayerConnectionInternal_SendMessage(ScriptingStringPtr messageId, ScriptingArrayPtr data, int32_t player)
    {
        // The same send with its result dropped, so a script that needs to know of a failure has
        // to call TrySendMessage.
        PlayerConnectionInternal_TrySendMessage(messageId, data, player);
    }
    void PlayerConnectionInternal_PollInternal()
    {
        Connection().Poll();
    }
    void PlayerConnectionInternal_DisconnectAll()
    {
        Connection().DisconnectAll();
    }
}

#define CONNECTION_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_PlayerConnectionInternal, member, &PlayerConnectionInternal_##member)

CONNECTION_BINDING(IsConnected)
CONNECTION_BINDING(Initialize)
CONNECTION_BINDING(RegisterInternal)
CONNECTION_BINDING(UnregisterInternal)
CONNECTION_BINDING(SendMessage)
CONNECTION_BINDING(TrySendMessage)
CONNECTION_BINDING(PollInternal)
CONNECTION_BINDING(DisconnectAll)

#undef CONNECTION_BINDING

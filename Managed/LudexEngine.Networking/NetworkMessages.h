// The message ids, the message base and the body of every message class of the package.
#pragma once

#include "Managed/LudexEngine.Networking/NetworkBuffer.h"

namespace LudexEngine::Networking
{
    // Ids below 32 and 32 to 47 belong to the package; 32, 33 and 34 are raised locally only.
    struct NetworkMessageType : System::Object
    {
        static const int16_t ObjectDestroy = 1;
        static const int16_t Rpc = 2;
        static const int16_t ObjectSpawn = 3;
        static const int16_t Owner = 4;
        static const int16_t Command = 5;
        static const int16_t LocalPlayerTransform = 6;
        static const int16_t SyncEvent = 7;
        static const int16_t UpdateVars = 8;
        static const int16_t SyncList = 9;
        static const int16_t ObjectSpawnScene = 10;
        static const int16_t NetworkInfo = 11;
        static const int16_t SpawnFinished = 12;
        static const int16_t ObjectHide = 13;
        static const int16_t Crc = 14;
        static const int16_t LocalClientAuthority = 15;
        static const int16_t LocalChildTransform = 16;
        static const int16_t Fragment = 17;
        static const int16_t PeerClientAuthority = 18;
        static const int16_t Connect = 32;
        static const int16_t Disconnect = 33;
        static const int16_t Error = 34;
        static const int16_t Ready = 35;
        static const int16_t NotReady = 36;
        static const int16_t AddPlayer = 37;
        static const int16_t RemovePlayer = 38;
        static const int16_t Scene = 39;
        static const int16_t Animation = 40;
        static const int16_t AnimationParameters = 41;
        static const int16_t AnimationTrigger = 42;
        static const int16_t LobbyReadyToBegin = 43;
        static const int16_t LobbySceneLoaded = 44;
        static const int16_t LobbyAddPlayerFailed = 45;
        static const int16_t LobbyReturnToLobby = 46;
        static const int16_t ReconnectPlayer = 47;
        // Top of the first range: ids 19 to 31 are unassigned here, and the second range starts at
        // 32.
        static const int16_t InternalHighest = 31;
        // Equals ReconnectPlayer, the last id. A new id after it needs this bound raised and a
        // name in Label, which gives the empty text above 47.
        static const int16_t Highest = 47;

        // The id's name ("None" for 0); "[id]" for an unnamed id (19 to 31), the empty text above 47.
        static System::String* Label(int16_t value);
    };

    // Both default bodies do nothing, so a message without fields needs no code and adds no bytes.
    // A derived struct replaces the pair together: the body carries no field names, so the reader
    // has to take the fields in the order and width in which the writer put them.
    struct MessageBase : System::Object
    {
        OSTREL_DISPATCH(Deserialize) void DeserializeImpl(NetworkReader*) {}
        OSTREL_DISPATCH(Serialize) void SerializeImpl(NetworkWriter*) {}
    };

    struct EmptyMessage : MessageBase
    {
    };
    struct ReadyMessage : EmptyMessage
    {
    };
    struct NotReadyMessage : EmptyMessage
    {
    };

    struct StringMessage : MessageBase
    {
        ostrel::Ref<System::String> Value;

        void _ctor() {}
        void _ctor(System::String* value) { Value = value; }
        void DeserializeImpl(NetworkReader* reader) { Value = reader->ReadString(); }
        void SerializeImpl(NetworkWriter* writer) { writer->WriteString(Value); }
    };

    struct IntegerMessage : MessageBase
    {
        // Travels as its unsigned bit pattern: -1 is written as 4294967295, and the cast on
        // reading turns it back into -1.
        int32_t Value;

        void _ctor() {}
        void _ctor(int32_t value) { Value = value; }
        void DeserializeImpl(NetworkReader* reader) { Value = int32_t(reader->ReadPackedUInt32()); }
        void SerializeImpl(NetworkWriter* writer) { writer->WritePackedUInt32(uint32_t(Value)); }
    };

    struct ErrorMessage : MessageBase
    {
        // Only the low 16 bits travel, and they come back unsigned: 7 arrives as 7, 65537 as 1 and
        // -1 as 65535. Codes from 0 to 65535 reach the receiver unchanged.
        int32_t ErrorCode;

        void DeserializeImpl(NetworkReader* reader) { ErrorCode = reader->ReadUInt16(); }
        void SerializeImpl(NetworkWriter* writer) { writer->WriteUInt16(uint16_t(ErrorCode & 0xFFFF)); }
    };

    struct AddPlayerMessage : MessageBase
    {
        int16_t PlayerControllerId;
        ostrel::Ref<ByteArray> MessageData;
        int32_t MessageSize;

        void DeserializeImpl(NetworkReader* reader);
        void SerializeImpl(NetworkWriter* writer);
    };

    struct RemovePlayerMessage : MessageBase
    {
        // Sent as 16 unsigned bits and cast back, so a negative id survives: -1 goes out as 65535
        // and returns as -1.
        int16_t PlayerControllerId;

        void DeserializeImpl(NetworkReader* reader) { PlayerControllerId = int16_t(reader->ReadUInt16()); }
        void SerializeImpl(NetworkWriter* writer) { writer->WriteUInt16(uint16_t(PlayerControllerId)); }
    };

    struct ObjectSpawnMessage : MessageBase
    {
        NetworkObjectId ObjectId;
        NetworkAssetId AssetId;
        Vector3 Position;
        ostrel::Ref<ByteArray> Payload;
        // A message object that is read into twice can still hold the earlier rotation after a
        // short body, so reuse needs this field set beforehand.
        Quaternion Rotation;

        // The rotation is read only when 16 bytes are left; otherwise it keeps its value.
        void DeserializeImpl(NetworkReader* reader);
        void SerializeImpl(NetworkWriter* writer);
    };

    struct ObjectSpawnSceneMessage : MessageBase
    {
        NetworkObjectId ObjectId;
        NetworkSceneObjectId SceneId;
        Vector3 Position;
        ostrel::Ref<ByteArray> Payload;

        void DeserializeImpl(NetworkReader* reader);
        void SerializeImpl(NetworkWriter* writer);
    };

    // State 0: the initial spawn sequence begins; 1: it has ended.
    struct ObjectSpawnFinishedMessage : MessageBase
    {
        uint32_t State;

        void DeserializeImpl(NetworkReader* reader) { State = reader->ReadPackedUInt32(); }
        void SerializeImpl(NetworkWriter* writer) { writer->WritePackedUInt32(State); }
    };

    struct ObjectDestroyMessage : MessageBase
    {
        NetworkObjectId ObjectId;

        void DeserializeImpl(NetworkReader* reader) { ObjectId = reader->ReadObjectId(); }
        void SerializeImpl(NetworkWriter* writer) { writer->WriteObjectId(ObjectId); }
    };

    struct OwnerMessage : MessageBase
    {
        NetworkObjectId ObjectId;
        int16_t PlayerControllerId;

        void DeserializeImpl(NetworkReader* reader);
        void SerializeImpl(NetworkWriter* writer);
    };

    struct ClientAuthorityMessage : MessageBase
    {
        NetworkObjectId ObjectId;
        bool Authority;

        void DeserializeImpl(NetworkReader* reader);
        void SerializeImpl(NetworkWriter* writer);
    };

    struct OverrideTransformMessage : MessageBase
    {
        NetworkObjectId ObjectId;
        ostrel::Ref<ByteArray> Payload;
        bool Teleport;
        int32_t Time;

        void DeserializeImpl(NetworkReader* reader);
        void SerializeImpl(NetworkWriter* writer);
    };

    struct AnimationMessage : MessageBase
    {
        NetworkObjectId ObjectId;
        int32_t StateHash;
        float NormalizedTime;
        ostrel::Ref<ByteArray> Parameters;

        void DeserializeImpl(NetworkReader* reader);
        void SerializeImpl(NetworkWriter* writer);
    };

    struct AnimationParametersMessage : MessageBase
    {
        NetworkObjectId ObjectId;
        ostrel::Ref<ByteArray> Parameters;

        void DeserializeImpl(NetworkReader* reader);
        void SerializeImpl(NetworkWriter* writer);
    };

    struct AnimationTriggerMessage : MessageBase
    {
        NetworkObjectId ObjectId;
        int32_t TriggerHash;

        void DeserializeImpl(NetworkReader* reader);
        void SerializeImpl(NetworkWriter* writer);
    };

    struct LobbyReadyToBeginMessage : MessageBase
    {
        uint8_t SlotId;
        bool ReadyState;

        void DeserializeImpl(NetworkReader* reader);
        void SerializeImpl(NetworkWriter* writer);
    };

    // A plain value held directly in the array of CrcMessage, unlike the entries of
    // PeerListMessage, which are references to message objects.
    struct CrcMessageEntry
    {
        ostrel::Ref<System::String> ScriptName;
        uint8_t Channel;
    };

    struct CrcMessage : MessageBase
    {
        ostrel::Ref<ostrel::Array<CrcMessageEntry>> Scripts;

        void DeserializeImpl(NetworkReader* reader);
        void SerializeImpl(NetworkWriter* writer);
    };

    // Tells peers that a connection gained or lost an object, so that they can edit their stored
    // peer list without receiving a whole new one. NetworkMigrationManager sends it under
    // PeerClientAuthority and applies it in HandlePeerAuthority.
    struct PeerAuthorityMessage : MessageBase
    {
        // The connection whose authority changed, not the receiver's. It is matched with the
        // ConnectionId of the stored peer entries.
        int32_t ConnectionId;
        NetworkObjectId ObjectId;
        // True adds the object to the peer's entry, false takes it out.
        bool AuthorityState;

        void DeserializeImpl(NetworkReader* reader);
        void SerializeImpl(NetworkWriter* writer);
    };

    struct PeerInfoPlayer
    {
        NetworkObjectId ObjectId;
        // -1 marks an object that the connection owns without its being a player object.
        int16_t PlayerControllerId;
    };

    // One connection as its host describes it. In the migration code it travels as an entry of
    // PeerListMessage and also serves as the result of choosing a new host.
    struct PeerInfoMessage : MessageBase
    {
        // Numbered by the describing host. ChooseNewHostImpl skips 0 as the host and prefers the
        // lowest of the others.
        int32_t ConnectionId;
        ostrel::Ref<System::String> PeerAddress;
        // The bound server port for the host's own entry, otherwise the port that the transport
        // reports for the connection.
        int32_t Port;
        bool IsHost;
        // Set by the client that receives the list, in HandlePeerList; DescribeConnection leaves
        // it alone.
        bool IsYou;
        // Null when the connection has nothing to list, so loops over it test for null first.
        // HandlePeerAuthority can also leave an empty array here after taking out the last object.
        ostrel::Ref<ostrel::Array<PeerInfoPlayer>> Players;

        // A count of 0 leaves Players as it was: an empty array never results.
        void DeserializeImpl(NetworkReader* reader);
        void SerializeImpl(NetworkWriter* writer);
        System::String* ToStringImpl();
        System::String* ToString() { return ToStringImpl(); }
    };

    struct PeerListMessage : MessageBase
    {
        // The receiver's own connection id on the sending host, so it differs per recipient:
        // connection 2 gets 2 in a list whose entries are the same as everyone's.
        int32_t OldServerConnectionId;
        // Holds references, so marking an entry with IsYou through a pointer changes the stored
        // entry itself.
        ostrel::Ref<ostrel::Array<ostrel::Ref<PeerInfoMessage>>> PeerEntries;

        void DeserializeImpl(NetworkReader* reader);
        void SerializeImpl(NetworkWriter* writer);
    };

    // A peer's claim, made to the new host, on an object it had under the old one. The old
    // connection id, player id and object id must all match a parked record, or the request is
    // refused.
    struct ReconnectMessage : MessageBase
    {
        int32_t OldConnectionId;
        // -1 asks for an owned object instead of a player and takes a different path in
        // HandleReconnectPlayer.
        int16_t PlayerControllerId;
        NetworkObjectId ObjectId;
        ostrel::Ref<ByteArray> MessageData;
        // Zero means no extra data: the handler then creates no reader, whatever MessageData
        // holds.
        int32_t MessageSize;

        void DeserializeImpl(NetworkReader* reader);
        void SerializeImpl(NetworkWriter* writer);
    };

    // A declaration is enough because NetworkMessage only holds a reference to a connection and
    // does not look inside it.
    struct NetworkConnection;

    // What a handler receives: the message's type id, its connection, its body's reader and its
    // channel. Records are reused, so a handler keeps nothing of one after it returns.
    struct NetworkMessage : System::Object
    {
        static const int32_t kMaxDumpBytes = 65535;

        int16_t MessageType;
        ostrel::Ref<NetworkConnection> Connection;
        ostrel::Ref<NetworkReader> Reader;
        int32_t ChannelId;

        // "[b0,b1,...]": the first count bytes of the array, each in decimal.
        static System::String* Dump(ByteArray* payload, int32_t count);

        // Reads the body into the handler's own message object.
        void ReadMessage(MessageBase* message);
        // A new object of T, read from the body.
        template<typename T>
        T* ReadNewMessage()
        {
            // T has to derive from MessageBase and be creatable without arguments. The fresh
            // object matters for readers that skip fields: a PeerInfoMessage read with a count of
            // 0 keeps its initial Players, not those of an earlier message.
            T* message = ostrel::New<T>();
            ReadMessage(message);
            return message;
        }
    };
}

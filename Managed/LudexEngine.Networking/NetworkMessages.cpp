// The message bodies in wire order.
#include "Managed/LudexEngine.Networking/NetworkMessages.h"

#include <algorithm>
#include <string>

#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/NetworkConnection.h"

namespace LudexEngine::Networking
{
    namespace
    {
        // Player controller ids travel as packed 32-bit values of their sign-widened form.
        void WriteWidenedPlayerControllerId(NetworkWriter* writer, int16_t id)
        {
            writer->WritePackedUInt32(uint32_t(int32_t(id)));
        }
        int16_t ReadWidenedPlayerControllerId(NetworkReader* reader)
        {
            return int16_t(uint16_t(reader->ReadPackedUInt32() & 0xFFFFu));
        }
    }

    void NetworkWriter::WriteMessage(MessageBase* message)
    {
        if (message == nullptr)
            ostrel_aot_throw_null_reference();
        message->Serialize(this);
    }

    System::String* NetworkMessageType::Label(int16_t value)
    {
        static const char* const kLabels[Highest + 1] = {"None", "ObjectDestroy", "Rpc", "ObjectSpawn", "Owner",
            "Command", "LocalPlayerTransform", "SyncEvent", "UpdateVars", "SyncList", "ObjectSpawnScene", "NetworkInfo",
            "SpawnFinished", "ObjectHide", "CRC", "LocalClientAuthority", "LocalChildTransform", "Fragment",
            "PeerClientAuthority", "", "", "", "", "", "", "", "", "", "", "", "", "", "Connect", "Disconnect", "Error",
            "Ready", "NotReady", "AddPlayer", "RemovePlayer", "Scene", "Animation", "AnimationParams",
            "AnimationTrigger", "LobbyReadyToBegin", "LobbySceneLoaded", "LobbyAddPlayerFailed", "LobbyReturnToLobby",
            "ReconnectPlayer"};
        const uint16_t id = uint16_t(value);
        if (id > uint16_t(Highest))
            return ostrel::NewString("");
        if (kLabels[id][0] == 0)
            return ostrel::NewString(("[" + std::to_string(id) + "]").c_str());
        return ostrel::NewString(kLabels[id]);
    }

    System::String* NetworkMessage::Dump(ByteArray* payload, int32_t count)
    {
        std::string text = "[";
        const int64_t shown = payload == nullptr ? 0 : std::min<int64_t>(std::max(count, 0), payload->Length());
        for (int64_t i = 0; i < shown; ++i)
        {
            text += std::to_string(payload->Data()[i]);
            text += ",";
        }
        text += "]";
        return ostrel::NewString(text.c_str());
    }

    void NetworkMessage::ReadMessage(MessageBase* message)
    {
        if (message == nullptr)
            ostrel_aot_throw_null_reference();
        message->Deserialize(Reader.operator->());
    }

    void AddPlayerMessage::DeserializeImpl(NetworkReader* reader)
    {
        PlayerControllerId = int16_t(reader->ReadUInt16());
        MessageData = reader->ReadBytesAndSize();
        MessageSize = int32_t(MessageData->Length());
    }
    void AddPlayerMessage::SerializeImpl(NetworkWriter* writer)
    {
        writer->WriteUInt16(uint16_t(PlayerControllerId));
        writer->WriteBytesAndSize(MessageData, MessageSize);
    }

    void ObjectSpawnMessage::DeserializeImpl(NetworkReader* reader)
    {
        ObjectId = reader->ReadObjectId();
        AssetId = reader->ReadAssetId();
        Position = reader->ReadVector3();
        Payload = reader->ReadBytesAndSize();
        if (int64_t(reader->get_Length()) - int64_t(reader->get_Position()) >= 16)
            Rotation = reader->ReadQuaternion();
    }
    void ObjectSpawnMessage::SerializeImpl(NetworkWriter* writer)
    {
        writer->WriteObjectId(ObjectId);
        writer->WriteAssetId(AssetId);
        writer->WriteVector3(Position);
        writer->WriteBytesFull(Payload);
        writer->WriteQuaternion(Rotation);
    }

    void ObjectSpawnSceneMessage::DeserializeImpl(NetworkReader* reader)
    {
        ObjectId = reader->ReadObjectId();
        SceneId = reader->ReadSceneObjectId();
        Position = reader->ReadVector3();
        Payload = reader->ReadBytesAndSize();
    }
    void ObjectSpawnSceneMessage::SerializeImpl(NetworkWriter* writer)
    {
        writer->WriteObjectId(ObjectId);
        writer->WriteSceneObjectId(SceneId);
        writer->WriteVector3(Position);
        writer->WriteBytesFull(Payload);
    }

    void OwnerMessage::DeserializeImpl(NetworkReader* reader)
    {
        ObjectId = reader->ReadObjectId();
        PlayerControllerId = ReadWidenedPlayerControllerId(reader);
    }
    void OwnerMessage::SerializeImpl(NetworkWriter* writer)
    {
        writer->WriteObjectId(ObjectId);
        WriteWidenedPlayerControllerId(writer, PlayerControllerId);
    }

    void ClientAuthorityMessage::DeserializeImpl(NetworkReader* reader)
    {
        ObjectId = reader->ReadObjectId();
        Authority = reader->ReadBoolean();
    }
    void ClientAuthorityMessage::SerializeImpl(NetworkWriter* writer)
    {
        writer->WriteObjectId(ObjectId);
        writer->WriteBoolean(Authority);
    }

    void OverrideTransformMessage::DeserializeImpl(NetworkReader* reader)
    {
        ObjectId = reader->ReadObjectId();
        Payload = reader->ReadBytesAndSize();
        Teleport = reader->ReadBoolean();
        Time = int32_t(reader->ReadPackedUInt32());
    }
    void OverrideTransformMessage::SerializeImpl(NetworkWriter* writer)
    {
        writer->WriteObjectId(ObjectId);
        writer->WriteBytesFull(Payload);
        writer->WriteBoolean(Teleport);
        writer->WritePackedUInt32(uint32_t(Time));
    }

    void AnimationMessage::DeserializeImpl(NetworkReader* reader)
    {
        ObjectId = reader->ReadObjectId();
        StateHash = int32_t(reader->ReadPackedUInt32());
        NormalizedTime = reader->ReadSingle();
        Parameters = reader->ReadBytesAndSize();
    }
    void AnimationMessage::SerializeImpl(NetworkWriter* writer)
    {
        writer->WriteObjectId(ObjectId);
        writer->WritePackedUInt32(uint32_t(StateHash));
        writer->WriteSingle(NormalizedTime);
        writer->WriteBytesAndSize(Parameters, Parameters ? int32_t(Parameters->Length()) : 0);
    }

    void AnimationParametersMessage::DeserializeImpl(NetworkReader* reader)
    {
        ObjectId = reader->ReadObjectId();
        Parameters = reader->ReadBytesAndSize();
    }
    void AnimationParametersMessage::SerializeImpl(NetworkWriter* writer)
    {
        writer->WriteObjectId(ObjectId);
        writer->WriteBytesAndSize(Parameters, Parameters ? int32_t(Parameters->Length()) : 0);
    }

    void AnimationTriggerMessage::DeserializeImpl(NetworkReader* reader)
    {
        ObjectId = reader->ReadObjectId();
        TriggerHash = int32_t(reader->ReadPackedUInt32());
    }
    void AnimationTriggerMessage::SerializeImpl(NetworkWriter* writer)
    {
        writer->WriteObjectId(ObjectId);
        writer->WritePackedUInt32(uint32_t(TriggerHash));
    }

    void LobbyReadyToBeginMessage::DeserializeImpl(NetworkReader* reader)
    {
        SlotId = reader->ReadByte();
        ReadyState = reader->ReadBoolean();
    }
    void LobbyReadyToBeginMessage::SerializeImpl(NetworkWriter* writer)
    {
        writer->WriteByte(SlotId);
        writer->WriteBoolean(ReadyState);
    }

    void CrcMessage::DeserializeImpl(NetworkReader* reader)
    {
        const uint16_t count = reader->ReadUInt16();
        Scripts = ostrel::Array<CrcMessageEntry>::New(count);
        for (uint16_t i = 0; i < count; ++i)
        {
            CrcMessageEntry& entry = (*Scripts)[i];
            entry.ScriptName = reader->ReadString();
            entry.Channel = reader->ReadByte();
        }
    }
    void CrcMessage::SerializeImpl(NetworkWriter* writer)
    {
        const int64_t count = Scripts->Length();
        writer->WriteUInt16(uint16_t(count));
        for (int64_t i = 0; i < count; ++i)
        {
            writer->WriteString((*Scripts)[i].ScriptName);
            writer->WriteByte((*Scripts)[i].Channel);
        }
    }

    void PeerAuthorityMessage::DeserializeImpl(NetworkReader* reader)
    {
        ConnectionId = int32_t(reader->ReadPackedUInt32());
        ObjectId = reader->ReadObjectId();
        AuthorityState = reader->ReadBoolean();
    }
    void PeerAuthorityMessage::SerializeImpl(NetworkWriter* writer)
    {
        writer->WritePackedUInt32(uint32_t(ConnectionId));
        writer->WriteObjectId(ObjectId);
        writer->WriteBoolean(AuthorityState);
    }

    void PeerInfoMessage::DeserializeImpl(NetworkReader* reader)
    {
        ConnectionId = int32_t(reader->ReadPackedUInt32());
        PeerAddress = reader->ReadString();
        Port = int32_t(reader->ReadPackedUInt32());
        IsHost = reader->ReadBoolean();
        IsYou = reader->ReadBoolean();
        const uint32_t count = reader->ReadPackedUInt32();
        if (count == 0)
            return;
        // Grown as pairs arrive, so a count larger than the body cannot allocate ahead of it.
        System::Collections::Generic::List<PeerInfoPlayer>* players =
            ostrel::New<System::Collections::Generic::List<PeerInfoPlayer>>();
        for (uint32_t i = 0; i < count; ++i)
        {
            PeerInfoPlayer player;
            player.ObjectId = reader->ReadObjectId();
            player.PlayerControllerId = ReadWidenedPlayerControllerId(reader);
            players->Add(player);
        }
        Players = players->ToArray();
    }
    void PeerInfoMessage::SerializeImpl(NetworkWriter* writer)
    {
        writer->WritePackedUInt32(uint32_t(ConnectionId));
        writer->WriteString(PeerAddress);
        writer->WritePackedUInt32(uint32_t(Port));
        writer->WriteBoolean(IsHost);
        writer->WriteBoolean(IsYou);
        if (Players.Get() == nullptr)
        {
            writer->WriteByte(0);
            return;
        }
        const int64_t count = Players->Length();
        writer->WritePackedUInt32(uint32_t(count));
        for (int64_t i = 0; i < count; ++i)
        {
            writer->WriteObjectId((*Players)[i].ObjectId);
            WriteWidenedPlayerControllerId(writer, (*Players)[i].PlayerControllerId);
        }
    }
    System::String* PeerInfoMessage::ToStringImpl()
    {
        const std::string text = "PeerInfo conn:" + std::to_string(ConnectionId) + " addr:" + NetTextOf(PeerAddress) +
            ":" + std::to_string(Port) + " host:" + (IsHost ? "True" : "False") +
            " isYou:" + (IsYou ? "True" : "False");
        return ostrel::NewString(text.c_str());
    }

    void PeerListMessage::DeserializeImpl(NetworkReader* reader)
    {
        OldServerConnectionId = int32_t(reader->ReadPackedUInt32());
        const uint16_t count = reader->ReadUInt16();
        PeerEntries = ostrel::Array<ostrel::Ref<PeerInfoMessage>>::New(count);
        for (uint16_t i = 0; i < count; ++i)
        {
            PeerInfoMessage* entry = ostrel::New<PeerInfoMessage>();
            (*PeerEntries)[i] = entry;
            entry->Deserialize(reader);
        }
    }
    void PeerListMessage::SerializeImpl(NetworkWriter* writer)
    {
        writer->WritePackedUInt32(uint32_t(OldServerConnectionId));
        const int64_t count = PeerEntries->Length();
        writer->WriteUInt16(uint16_t(count));
        for (int64_t i = 0; i < count; ++i)
            (*PeerEntries)[i]->Serialize(writer);
    }

    void ReconnectMessage::DeserializeImpl(NetworkReader* reader)
    {
        OldConnectionId = int32_t(reader->ReadPackedUInt32());
        PlayerControllerId = ReadWidenedPlayerControllerId(reader);
        ObjectId = reader->ReadObjectId();
        MessageData = reader->ReadBytesAndSize();
        MessageSize = int32_t(MessageData->Length());
    }
    void ReconnectMessage::SerializeImpl(NetworkWriter* writer)
    {
        writer->WritePackedUInt32(uint32_t(OldConnectionId));
        WriteWidenedPlayerControllerId(writer, PlayerControllerId);
        writer->WriteObjectId(ObjectId);
        writer->WriteBytesAndSize(MessageData, MessageSize);
    }
}

using namespace LudexEngine::Networking;

OSTREL_CLASS(NetworkMessageType, System::Object, Sealed)
{
    OSTREL_METHODS(Label)
}

OSTREL_CLASS(MessageBase, System::Object, Abstract)
{
    OSTREL_VIRTUALS(Deserialize, Serialize)
}

OSTREL_CLASS(EmptyMessage, MessageBase)
{}
OSTREL_CLASS(ReadyMessage, EmptyMessage)
{}
OSTREL_CLASS(NotReadyMessage, EmptyMessage)
{}

OSTREL_CLASS(StringMessage, MessageBase)
{
    OSTREL_FIELDS(Value)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(System::String*))
    OSTREL_OVERRIDES(Deserialize, Serialize)
}

OSTREL_CLASS(IntegerMessage, MessageBase)
{
    OSTREL_FIELDS(Value)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(int32_t))
    OSTREL_OVERRIDES(Deserialize, Serialize)
}

#define LUDEX_NET_MESSAGE_CLASS(Type, ...) \
    OSTREL_CLASS(Type, MessageBase) \
    { \
        OSTREL_FIELDS(__VA_ARGS__) \
        OSTREL_OVERRIDES(Deserialize, Serialize) \
    }

LUDEX_NET_MESSAGE_CLASS(ErrorMessage, ErrorCode)
LUDEX_NET_MESSAGE_CLASS(AddPlayerMessage, PlayerControllerId, MessageData, MessageSize)
LUDEX_NET_MESSAGE_CLASS(RemovePlayerMessage, PlayerControllerId)
LUDEX_NET_MESSAGE_CLASS(ObjectSpawnMessage, ObjectId, AssetId, Position, Payload, Rotation)
LUDEX_NET_MESSAGE_CLASS(ObjectSpawnSceneMessage, ObjectId, SceneId, Position, Payload)
LUDEX_NET_MESSAGE_CLASS(ObjectSpawnFinishedMessage, State)
LUDEX_NET_MESSAGE_CLASS(ObjectDestroyMessage, ObjectId)
LUDEX_NET_MESSAGE_CLASS(OwnerMessage, ObjectId, PlayerControllerId)
LUDEX_NET_MESSAGE_CLASS(ClientAuthorityMessage, ObjectId, Authority)
LUDEX_NET_MESSAGE_CLASS(OverrideTransformMessage, ObjectId, Payload, Teleport, Time)
LUDEX_NET_MESSAGE_CLASS(AnimationMessage, ObjectId, StateHash, NormalizedTime, Parameters)
LUDEX_NET_MESSAGE_CLASS(AnimationParametersMessage, ObjectId, Parameters)
LUDEX_NET_MESSAGE_CLASS(AnimationTriggerMessage, ObjectId, TriggerHash)
LUDEX_NET_MESSAGE_CLASS(LobbyReadyToBeginMessage, SlotId, ReadyState)
LUDEX_NET_MESSAGE_CLASS(CrcMessage, Scripts)
LUDEX_NET_MESSAGE_CLASS(PeerAuthorityMessage, ConnectionId, ObjectId, AuthorityState)
LUDEX_NET_MESSAGE_CLASS(PeerListMessage, OldServerConnectionId, PeerEntries)
LUDEX_NET_MESSAGE_CLASS(ReconnectMessage, OldConnectionId, PlayerControllerId, ObjectId, MessageData, MessageSize)

OSTREL_CLASS(PeerInfoMessage, MessageBase)
{
    OSTREL_FIELDS(ConnectionId, PeerAddress, Port, IsHost, IsYou, Players)
    OSTREL_OVERRIDES(Deserialize, Serialize, ToString)
}

OSTREL_STRUCT(CrcMessageEntry)
{
    OSTREL_FIELDS(ScriptName, Channel)
}

OSTREL_STRUCT(PeerInfoPlayer)
{
    OSTREL_FIELDS(ObjectId, PlayerControllerId)
}

OSTREL_CLASS(NetworkMessage, System::Object)
{
    OSTREL_FIELDS(MessageType, Connection, Reader, ChannelId)
    OSTREL_METHODS(ReadMessage, Dump)
}

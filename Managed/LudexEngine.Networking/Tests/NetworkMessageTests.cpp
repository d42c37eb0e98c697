// Message frames for every id, the message bodies in wire order, and mutated packets through the
// message reader.
#include <random>

#include "Managed/LudexEngine.Networking/NetworkMessages.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkMessageFuzzInput.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkTestSupport.h"
#include "Testing/FuzzSupport.h"

using namespace LudexEngine::Networking;
using namespace NetworkTests;

namespace
{
    class NetworkMessageTest : public NetworkTest
    {
    protected:
        // The bare body without the four header bytes, because BeginMessage is not called. The
        // expected hex strings below therefore start with the first field.
        static Bytes Body(MessageBase* message)
        {
            NetworkWriter* writer = NewWriter();
            writer->WriteMessage(message);
            return Written(writer);
        }
        // T alone selects the class to read, so the record's MessageType stays unset. Bytes left
        // over after the read are not checked here.
        template<typename T>
        static T* ReadBack(const Bytes& body)
        {
            NetworkMessage* record = ostrel::New<NetworkMessage>();
            record->Reader = ReaderOver(body);
            return record->ReadNewMessage<T>();
        }
    };

    // The ids run from 1 to 18 and from 32 to 47, 34 in all. Some have no class in
    // NewMessageForType and travel with an empty body in the fuzz seed.
    const int16_t kAllMessageTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 32, 33, 34, 35,
        36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47};
}

TEST_F(NetworkMessageTest, EveryMessageIdFramesAndSplitsBack)
{
    NetworkWriter* empty = NewWriter();
    // Ready is 35, or 0x23. The frame is a two-byte size, here 0, then the two-byte id; the size
    // counts the body only, not the header.
    empty->BeginMessage(NetworkMessageType::Ready);
    empty->EndMessage();
    EXPECT_EQ("00 00 23 00", Hex(Written(empty)));
    NetworkWriter* one = NewWriter();
    one->BeginMessage(35);
    one->WriteByte(7);
    one->EndMessage();
    EXPECT_EQ("01 00 23 00 07", Hex(Written(one)));

    // A packet of one frame per id, each with a body of id % 5 bytes, back to back.
    Bytes packet;
    NetworkWriter* writer = NewWriter();
    for (int16_t type : kAllMessageTypes)
    {
        writer->BeginMessage(type);  // rewinds: a writer is reused per message
        // Id 34 gets four bytes of 0x22, while ids divisible by five get none, so empty bodies are
        // covered too.
        for (int i = 0; i < type % 5; ++i)
            writer->WriteByte(uint8_t(type));
        writer->EndMessage();
        const Bytes frame = Written(writer);
        ASSERT_EQ(size_t(4 + type % 5), frame.size());
        EXPECT_EQ(type % 5, frame[0] | (frame[1] << 8));
        EXPECT_EQ(type, int16_t(frame[2] | (frame[3] << 8)));
        packet.insert(packet.end(), frame.begin(), frame.end());
    }
    size_t at = 0;
    for (int16_t type : kAllMessageTypes)
    {
        // Each header is read from its own four-byte slice, and the size found there gives the
        // next offset. One wrong size would put every later header out of step.
        NetworkReader* header = ReaderOver(Bytes(packet.begin() + long(at), packet.begin() + long(at) + 4));
        const uint16_t size = header->ReadUInt16();
        EXPECT_EQ(type, header->ReadInt16());
        EXPECT_EQ(type % 5, size);
        at += 4 + size;
    }
    // The walk has to stop exactly at the end, which shows that the last body was counted too.
    EXPECT_EQ(packet.size(), at);

    // The size is stored modulo 65536.
    NetworkWriter* wide = NewWriter();
    wide->BeginMessage(NetworkMessageType::Fragment);
    wide->WriteBytes(ByteArray::New(65535), 65535);
    wide->WriteBytes(ByteArray::New(3), 3);
    wide->EndMessage();
    // The body is 65535 + 3 = 65538 bytes, and 65538 - 65536 = 2, so the size field holds 02 00.
    EXPECT_EQ(2, wide->AsArray()->Data()[0]);
    EXPECT_EQ(0, wide->AsArray()->Data()[1]);
}

TEST_F(NetworkMessageTest, BodiesInWireOrder)
{
    auto* error = ostrel::New<ErrorMessage>();
    // Too large for the 16 bits sent: 70000 - 65536 = 4464, or 0x1170, written as 70 11. The value
    // read back is therefore 4464.
    error->ErrorCode = 70000;
    EXPECT_EQ("70 11", Hex(Body(error)));
    EXPECT_EQ(4464, ReadBack<ErrorMessage>(Body(error))->ErrorCode);

    auto* owner = ostrel::New<OwnerMessage>();
    owner->ObjectId = NetworkObjectId{9};
    owner->PlayerControllerId = -1;
    // The object id 9 packs into one byte. The -1 packs as an unsigned 32-bit value: the marker
    // FB, then four bytes of FF.
    EXPECT_EQ("09 FB FF FF FF FF", Hex(Body(owner)));
    EXPECT_EQ(-1, ReadBack<OwnerMessage>(Body(owner))->PlayerControllerId);

    auto* integer = ostrel::New<IntegerMessage>(-1);
    EXPECT_EQ("FB FF FF FF FF", Hex(Body(integer)));
    EXPECT_EQ(-1, ReadBack<IntegerMessage>(Body(integer))->Value);

    auto* add = ostrel::New<AddPlayerMessage>();
    add->PlayerControllerId = 2;
    EXPECT_EQ("02 00 00 00", Hex(Body(add)));
    AddPlayerMessage* addRead = ReadBack<AddPlayerMessage>(Body(add));
    // With no data set, the size 0 is sent and the reader yields an empty array, not null.
    EXPECT_EQ(0, addRead->MessageData->Length());
    EXPECT_EQ(0, addRead->MessageSize);
    add->MessageData = ArrayOf({1, 2, 3, 4});
    add->MessageSize = 2;  // the size is what is sent
    // Id 02 00, size 02 00, then the first two of the four bytes; 3 and 4 stay behind.
    EXPECT_EQ("02 00 02 00 01 02", Hex(Body(add)));
    EXPECT_EQ(2, ReadBack<AddPlayerMessage>(Body(add))->MessageSize);

    auto* scene = ostrel::New<StringMessage>(ostrel::NewString("Arena"));
    // Strings carry a two-byte length before their UTF-8 bytes.
    EXPECT_EQ("05 00 41 72 65 6E 61", Hex(Body(scene)));
    EXPECT_EQ("Arena", Utf8(ReadBack<StringMessage>(Body(scene))->Value));

    auto* animation = ostrel::New<AnimationMessage>();
    animation->ObjectId = NetworkObjectId{1};
    animation->StateHash = 241;
    animation->NormalizedTime = 0.5f;
    // The hash 241 is just past the one-byte range and packs as F1 01, that is 240 + 1. Then come
    // 0.5f as 00 00 00 3F and a zero parameter length.
    EXPECT_EQ("01 F1 01 00 00 00 3F 00 00", Hex(Body(animation)));
    AnimationMessage* animationRead = ReadBack<AnimationMessage>(Body(animation));
    EXPECT_EQ(241, animationRead->StateHash);
    EXPECT_EQ(0, animationRead->Parameters->Length());

    auto* lobby = ostrel::New<LobbyReadyToBeginMessage>();
    lobby->SlotId = 3;
    lobby->ReadyState = true;
    EXPECT_EQ("03 01", Hex(Body(lobby)));

    auto* authority = ostrel::New<PeerAuthorityMessage>();
    authority->ConnectionId = 2;
    authority->ObjectId = NetworkObjectId{300};
    authority->AuthorityState = true;
    // Object id 300 packs as F1 3C, since 300 - 240 = 60, or 0x3C.
    EXPECT_EQ("02 F1 3C 01", Hex(Body(authority)));

    auto* crc = ostrel::New<CrcMessage>();
    crc->Scripts = ostrel::Array<CrcMessageEntry>::New(2);
    (*crc->Scripts)[0] = CrcMessageEntry{ostrel::NewString("Mover"), 1};
    (*crc->Scripts)[1] = CrcMessageEntry{ostrel::NewString("Gun"), 0};
    // A two-byte entry count, then per entry the length-prefixed name and one channel byte.
    EXPECT_EQ("02 00 05 00 4D 6F 76 65 72 01 03 00 47 75 6E 00", Hex(Body(crc)));
    CrcMessage* crcRead = ReadBack<CrcMessage>(Body(crc));
    ASSERT_EQ(2, crcRead->Scripts->Length());
    EXPECT_EQ("Gun", Utf8((*crcRead->Scripts)[1].ScriptName));
    EXPECT_EQ(1, (*crcRead->Scripts)[0].Channel);

    auto* reconnect = ostrel::New<ReconnectMessage>();
    reconnect->OldConnectionId = 4;
    reconnect->PlayerControllerId = -1;
    reconnect->ObjectId = NetworkObjectId{5};
    // Unlike in AddPlayerMessage, the player id is packed here, so -1 takes five bytes. The last
    // two bytes are the zero data size.
    EXPECT_EQ("04 FB FF FF FF FF 05 00 00", Hex(Body(reconnect)));
    EXPECT_EQ(-1, ReadBack<ReconnectMessage>(Body(reconnect))->PlayerControllerId);
}

TEST_F(NetworkMessageTest, SpawnRotationIsOptionalAndPeerPlayersAbsentOrListed)
{
    auto* spawn = ostrel::New<ObjectSpawnMessage>();
    spawn->ObjectId = NetworkObjectId{2};
    // The short text fills the sixteen bytes from the end, so 0xFF is found in byte 15 below.
    spawn->AssetId = NetworkAssetId::ParseUtf8("ff");
    spawn->Position = LudexEngine::Vector3{1, 2, 3};
    spawn->Payload = ArrayOf({9});
    spawn->Rotation = LudexEngine::Quaternion{0, 0, 0, 1};
    const Bytes full = Body(spawn);
    // Packed id, asset id, position, payload (two length bytes and one of data) and rotation: 48
    // bytes.
    ASSERT_EQ(size_t(1 + 16 + 12 + 3 + 16), full.size());
    ObjectSpawnMessage* withRotation = ReadBack<ObjectSpawnMessage>(full);
    EXPECT_EQ(1.0f, withRotation->Rotation.w);
    EXPECT_EQ(9, (*withRotation->Payload)[0]);
    EXPECT_EQ(0xFF, withRotation->AssetId.GetByte(15));
    // Rotation is last on the wire, so dropping 16 bytes removes exactly that field. Reading does
    // not raise then; the rotation stays zero and the fields before it are intact.
    const Bytes cut(full.begin(), full.end() - 16);
    ObjectSpawnMessage* without = ReadBack<ObjectSpawnMessage>(cut);
    EXPECT_EQ(0.0f, without->Rotation.w);
    EXPECT_EQ(3.0f, without->Position.z);

    auto* scene = ostrel::New<ObjectSpawnSceneMessage>();
    scene->ObjectId = NetworkObjectId{2};
    scene->SceneId = NetworkSceneObjectId{241};
    EXPECT_EQ("02 F1 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00", Hex(Body(scene)));

    auto* peer = ostrel::New<PeerInfoMessage>();
    peer->ConnectionId = 1;
    peer->PeerAddress = ostrel::NewString("127.0.0.1");
    peer->Port = 7777;
    peer->IsHost = true;
    const Bytes absent = Body(peer);
    EXPECT_EQ(0, absent.back());
    EXPECT_EQ(nullptr, ReadBack<PeerInfoMessage>(absent)->Players.Get());
    // An empty array writes the same bytes as a null one, so the difference is lost on the wire
    // and both read back as null.
    peer->Players = ostrel::Array<PeerInfoPlayer>::New(0);
    EXPECT_EQ(absent, Body(peer));
    EXPECT_EQ(nullptr, ReadBack<PeerInfoMessage>(Body(peer))->Players.Get());
    peer->Players = ostrel::Array<PeerInfoPlayer>::New(2);
    (*peer->Players)[0] = PeerInfoPlayer{NetworkObjectId{5}, 0};
    (*peer->Players)[1] = PeerInfoPlayer{NetworkObjectId{6}, -1};
    PeerInfoMessage* listed = ReadBack<PeerInfoMessage>(Body(peer));
    ASSERT_EQ(2, listed->Players->Length());
    EXPECT_EQ(6u, (*listed->Players)[1].ObjectId.m_Value);
    EXPECT_EQ(-1, (*listed->Players)[1].PlayerControllerId);
    EXPECT_EQ(7777, listed->Port);
    EXPECT_EQ("PeerInfo conn:1 addr:127.0.0.1:7777 host:True isYou:False", Utf8(listed->ToString()));

    auto* list = ostrel::New<PeerListMessage>();
    list->OldServerConnectionId = 3;
    // Both slots hold the same object, so it is written twice. The second entry reads correctly
    // only if the first consumed its whole player list.
    list->PeerEntries = ostrel::Array<ostrel::Ref<PeerInfoMessage>>::New(2);
    (*list->PeerEntries)[0] = peer;
    (*list->PeerEntries)[1] = peer;
    PeerListMessage* listRead = ReadBack<PeerListMessage>(Body(list));
    ASSERT_EQ(2, listRead->PeerEntries->Length());
    EXPECT_EQ(2, (*listRead->PeerEntries)[1]->Players->Length());

    // A short body raises in Deserialize and keeps the fields read so far.
    auto* partial = ostrel::New<ClientAuthorityMessage>();
    NetworkMessage* record = ostrel::New<NetworkMessage>();
    // One byte is enough for the packed id but leaves nothing for the authority flag. ReadMessage
    // fills the caller's object, so the id 7 is still there after the raise.
    record->Reader = ReaderOver({0x07});
    EXPECT_NE("(none)", Raised([&] { record->ReadMessage(partial); }));
    EXPECT_EQ(7u, partial->ObjectId.m_Value);
}

// The fuzz target's input road over mutated packets of real frames.
TEST_F(NetworkMessageTest, MutatedPacketsNeverCrash)
{
    LogFilter::set_currentLogLevel(LogFilter::kDebug);
    Bytes seed;
    NetworkWriter* writer = NewWriter();
    for (int16_t type : kAllMessageTypes)
    {
        writer->BeginMessage(type);
        MessageBase* message = NewMessageForType(type);
        // The list messages get empty arrays before they are written, so their seed bodies hold a
        // count of zero.
        if (auto* peerList = ostrel::As<PeerListMessage>(message))
            peerList->PeerEntries = ostrel::Array<ostrel::Ref<PeerInfoMessage>>::New(0);
        if (auto* crc = ostrel::As<CrcMessage>(message))
            crc->Scripts = ostrel::Array<CrcMessageEntry>::New(0);
        if (message != nullptr)
            writer->WriteMessage(message);
        writer->EndMessage();
        const Bytes frame = Written(writer);
        seed.insert(seed.end(), frame.begin(), frame.end());
    }
    // The unmutated seed goes first: all 34 frames have to read cleanly, including those without a
    // class, so the mutations start from valid input.
    EXPECT_EQ(int(std::size(kAllMessageTypes)), RunNetworkMessageFuzzInput(seed.data(), seed.size()));
    // A fixed seed gives the same engine output on every run, which keeps a failing round
    // repeatable.
    std::mt19937 random(206);
    for (int round = 0; round < 400; ++round)
    {
        // Each round starts from the intact seed, so mutations do not pile up.
        Bytes mutated = seed;
        fuzz_support::Mutate(mutated, random);
        // The count is ignored, because a mutated packet may rightly split into fewer or failing
        // frames. The round passes if the call returns.
        RunNetworkMessageFuzzInput(mutated.data(), mutated.size());
    }
}

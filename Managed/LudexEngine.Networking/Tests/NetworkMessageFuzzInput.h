// One fuzz input for the message reader: a packet of frames, each body read into the message class
// of its id, then through every value read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Managed/LudexEngine.Networking/NetworkMessages.h"

namespace NetworkTests
{
    // A new message object for the id, or none when the id has no class of its own.
    inline LudexEngine::Networking::MessageBase* NewMessageForType(int16_t type)
    {
        using namespace LudexEngine::Networking;
        // ObjectDestroy and ObjectHide share one class, as do the two lobby ids that yield
        // EmptyMessage; Scene and LobbySceneLoaded use the plain string and integer messages.
        switch (type)
        {
            case NetworkMessageType::ObjectDestroy:
            case NetworkMessageType::ObjectHide: return ostrel::New<ObjectDestroyMessage>();
            case NetworkMessageType::ObjectSpawn: return ostrel::New<ObjectSpawnMessage>();
            case NetworkMessageType::Owner: return ostrel::New<OwnerMessage>();
            case NetworkMessageType::ObjectSpawnScene: return ostrel::New<ObjectSpawnSceneMessage>();
            case NetworkMessageType::NetworkInfo: return ostrel::New<PeerListMessage>();
            case NetworkMessageType::SpawnFinished: return ostrel::New<ObjectSpawnFinishedMessage>();
            case NetworkMessageType::Crc: return ostrel::New<CrcMessage>();
            case NetworkMessageType::LocalClientAuthority: return ostrel::New<ClientAuthorityMessage>();
            case NetworkMessageType::PeerClientAuthority: return ostrel::New<PeerAuthorityMessage>();
            case NetworkMessageType::Error: return ostrel::New<ErrorMessage>();
            case NetworkMessageType::Ready: return ostrel::New<ReadyMessage>();
            case NetworkMessageType::NotReady: return ostrel::New<NotReadyMessage>();
            case NetworkMessageType::AddPlayer: return ostrel::New<AddPlayerMessage>();
            case NetworkMessageType::RemovePlayer: return ostrel::New<RemovePlayerMessage>();
            case NetworkMessageType::Scene: return ostrel::New<StringMessage>();
            case NetworkMessageType::Animation: return ostrel::New<AnimationMessage>();
            case NetworkMessageType::AnimationParameters: return ostrel::New<AnimationParametersMessage>();
            case NetworkMessageType::AnimationTrigger: return ostrel::New<AnimationTriggerMessage>();
            case NetworkMessageType::LobbyReadyToBegin: return ostrel::New<LobbyReadyToBeginMessage>();
            case NetworkMessageType::LobbySceneLoaded: return ostrel::New<IntegerMessage>();
            case NetworkMessageType::LobbyAddPlayerFailed:
            case NetworkMessageType::LobbyReturnToLobby: return ostrel::New<EmptyMessage>();
            case NetworkMessageType::ReconnectPlayer: return ostrel::New<ReconnectMessage>();
            // Null is a normal answer, not an error: Fragment, for one, has no case here. Callers
            // have to test for it before reading or writing a body.
            default: return nullptr;
        }
    }

    // Every value read in turn until the body runs out.
    inline void ReadEveryValue(LudexEngine::Networking::NetworkReader* reader)
    {
        // The loop has no exit of its own. It ends when a read past the end of the body raises, so
        // the caller has to catch ostrel::ManagedException.
        for (int step = 0;; ++step)
        {
            // Steps 0 to 11 have their own case and step 12 falls to the default, then step 13
            // starts again with the packed 64-bit read.
            switch (step % 13)
            {
                case 0: reader->ReadPackedUInt64(); break;
                case 1: reader->ReadString(); break;
                case 2: reader->ReadBytesAndSize(); break;
                case 3: reader->ReadPackedUInt32(); break;
                case 4: reader->ReadRay(); break;
                case 5: reader->ReadPlane(); break;
                case 6: reader->ReadMatrix4x4(); break;
                case 7: reader->ReadAssetId(); break;
                case 8: reader->ReadDouble(); break;
                case 9: reader->ReadGameObject(); break;
                case 10: reader->ReadTransform(); break;
                case 11: reader->ReadDecimal(); break;
                default: reader->ReadIdentity(); break;
            }
        }
    }

    // Splits the packet into frames as a connection does; a frame that claims more than is left ends it.
    // Returns the number of frames read without an error.
    inline int RunNetworkMessageFuzzInput(const uint8_t* data, size_t size)
    {
        using namespace LudexEngine::Networking;
        int clean = 0;
        size_t at = 0;
        // One to three bytes left over cannot hold a header and are ignored.
        while (at + 4 <= size)
        {
            // Both header fields are low byte first, size before id. For 01 00 23 00 07 the size
            // is 1 and the id 0x23, or 35.
            const uint16_t bodySize = uint16_t(data[at] | (data[at + 1] << 8));
            const int16_t type = int16_t(uint16_t(data[at + 2] | (data[at + 3] << 8)));
            at += 4;
            // The loop condition guarantees at <= size after the header, so the subtraction cannot
            // wrap. Without the body there is no way to find the next header, hence the break.
            if (bodySize > size - at)
                break;
            // Each frame gets its own array of exactly bodySize bytes, so a read past the body
            // raises instead of running into the next frame.
            ByteArray* body = ByteArray::New(bodySize);
            if (bodySize != 0)
                std::memcpy(body->Data(), data + at, bodySize);
            at += bodySize;
            NetworkMessage* record = ostrel::New<NetworkMessage>();
            record->MessageType = type;
            record->Reader = ostrel::New<NetworkReader>(body);
            // Only ostrel::ManagedException counts as an expected failure; an exception of another
            // type leaves the function.
            try
            {
                MessageBase* message = NewMessageForType(type);
                if (message != nullptr)
                    record->ReadMessage(message);
                // Reached also for an id without a class, so such a frame counts as clean. The
                // second pass below has no effect on the count.
                ++clean;
            }
            catch (const ostrel::ManagedException&)
            {
            }
            // A separate try, so the second pass runs even when the typed read raised.
            try
            {
                // The typed read left the shared reader somewhere inside the body; rewinding makes
                // the second pass cover it from the first byte.
                record->Reader->Rewind();
                ReadEveryValue(record->Reader);
            }
            catch (const ostrel::ManagedException&)
            {
            }
        }
        return clean;
    }
}

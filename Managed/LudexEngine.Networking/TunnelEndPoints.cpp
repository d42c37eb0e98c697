// The secure-tunnel end points and the table of socket-storage records behind the storage kind.
#include "Managed/LudexEngine.Networking/TunnelEndPoints.h"

#include <arpa/inet.h>

#include <cstring>
#include <mutex>
#include <string>

namespace LudexEngine::Networking
{
    namespace
    {
        // A storage record: the family (23, little-endian), the port (network order), the flow
        // information, the address and the scope, as the platform lays them out.
        struct StorageSlot
        {
            uint64_t reference = 0;
            uint8_t storage[StorageTunnelEndPoint::kStorageSize] = {};
        };

        const int32_t kStorageSlots = 256;
        std::mutex s_StorageLock;
        StorageSlot s_Storage[kStorageSlots];
        uint64_t s_NextReference = 1;

        void CheckPort(int32_t port, const char* name)
        {
            if (port < 0 || port > System::Net::IPEndPoint::MaxPort)
                ostrel::ThrowNew("System", "ArgumentOutOfRangeException", name);
        }

        void ParseAddress(System::String* address, int family, uint8_t* bytes)
        {
            if (address == nullptr)
                ostrel::ThrowNew("System", "ArgumentNullException", "address");
            if (inet_pton(family, ostrel::ToUTF8(address).c_str(), bytes) != 1)
                ostrel::ThrowNew("System", "FormatException", "An invalid IP address was specified.");
        }
    }

    void SocketTunnelEndPoint::_ctor(System::String* address, int32_t port, int32_t virtualPort)
    {
        uint8_t bytes[4] = {};
        ParseAddress(address, AF_INET, bytes);
        CheckPort(port, "port");
        CheckPort(virtualPort, "virtualPort");
        m_SocketAddress = ostrel::Array<uint8_t>::New(kSize);
        uint8_t* out = m_SocketAddress->Data();
        out[0] = uint8_t(kSize);
        out[1] = uint8_t(System::Net::AddressFamily::InterNetwork);
        out[2] = uint8_t(port >> 8);
        out[3] = uint8_t(port);
        memcpy(out + 4, bytes, sizeof(bytes));
        out[8] = uint8_t(virtualPort >> 8);
        out[9] = uint8_t(virtualPort);
    }

    ostrel::Array<uint8_t>* SocketTunnelEndPoint::SerializeImpl()
    {
        ostrel::Array<uint8_t>* copy = ostrel::Array<uint8_t>::New(kSize);
        memcpy(copy->Data(), m_SocketAddress->Data(), size_t(kSize));
        return copy;
    }

    void StorageTunnelEndPoint::_ctor(System::String* address, int32_t port)
    {
        uint8_t bytes[16] = {};
        ParseAddress(address, AF_INET6, bytes);
        CheckPort(port, "port");
        std::lock_guard<std::mutex> hold(s_StorageLock);
        for (StorageSlot& slot : s_Storage)
        {
            if (slot.reference != 0)
                continue;
            memset(slot.storage, 0, sizeof(slot.storage));
            slot.storage[0] = uint8_t(System::Net::AddressFamily::InterNetworkV6);
            slot.storage[2] = uint8_t(port >> 8);
            slot.storage[3] = uint8_t(port);
            memcpy(slot.storage + 8, bytes, sizeof(bytes));
            slot.reference = s_NextReference++;
            m_Reference = slot.reference;
            return;
        }
        ostrel::ThrowNew("System", "InvalidOperationException", "Too many storage tunnel end points");
    }

    ostrel::Array<uint8_t>* StorageTunnelEndPoint::SerializeImpl()
    {
        ostrel::Array<uint8_t>* bytes = ostrel::Array<uint8_t>::New(kSize);
        uint8_t* out = bytes->Data();
        for (int32_t i = 0; i < 4; ++i)
            out[2 + i] = uint8_t(kSignature >> (8 * i));
        for (int32_t i = 0; i < 8; ++i)
            out[6 + i] = uint8_t(m_Reference >> (8 * i));
        return bytes;
    }

    void StorageTunnelEndPoint::Finalize()
    {
        std::lock_guard<std::mutex> hold(s_StorageLock);
        for (StorageSlot& slot : s_Storage)
            if (m_Reference != 0 && slot.reference == m_Reference)
                slot.reference = 0;
        m_Reference = 0;
    }

    bool StorageTunnelEndPoint::ReadStorage(uint64_t reference, uint8_t (&storage)[kStorageSize])
    {
        std::lock_guard<std::mutex> hold(s_StorageLock);
        for (const StorageSlot& slot : s_Storage)
        {
            if (reference == 0 || slot.reference != reference)
                continue;
            memcpy(storage, slot.storage, sizeof(storage));
            return true;
        }
        return false;
    }
}

using namespace LudexEngine::Networking;

OSTREL_CLASS(SocketTunnelEndPoint, System::Net::EndPoint, Sealed)
{
    OSTREL_FIELD(m_SocketAddress, Private)
    OSTREL_CTOR(void(System::String*, int32_t, int32_t))
    OSTREL_OVERRIDES(get_AddressFamily, Serialize)
}

OSTREL_CLASS(StorageTunnelEndPoint, System::Net::EndPoint, Sealed)
{
    OSTREL_FIELD(m_Reference, Private)
    OSTREL_CTOR(void(System::String*, int32_t))
    OSTREL_OVERRIDES(get_AddressFamily, Serialize)
    OSTREL_FINALIZER(Finalize)
}

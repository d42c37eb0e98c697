// The platform's two secure-tunnel end point kinds. A socket tunnel end point carries its IPv4
// socket address (with a virtual port that asks for the platform's own protocols); a storage tunnel
// end point names an IPv6 socket-storage record the engine keeps, by a reference that only the
// engine's table resolves.
#pragma once

#include "Managed/Corlib/CorlibNet.h"

namespace LudexEngine::Networking
{
    struct SocketTunnelEndPoint : System::Net::EndPoint
    {
        static constexpr const char* kTypeName = "LudexEngine.Networking.SocketTunnelEndPoint";
        static constexpr int32_t kSize = 16;

        ostrel::Ref<ostrel::Array<uint8_t>> m_SocketAddress;

        // An address that is not an IPv4 literal raises FormatException; a port or virtual port
        // outside 0..65535 ArgumentOutOfRangeException.
        void _ctor(System::String* address, int32_t port, int32_t virtualPort);
        int32_t get_AddressFamilyImpl() { return System::Net::AddressFamily::InterNetwork; }
        // 16 bytes: the size, the family 2, the port (network order), the address, the virtual port.
        ostrel::Array<uint8_t>* SerializeImpl();
    };

    struct StorageTunnelEndPoint : System::Net::EndPoint
    {
        static constexpr const char* kTypeName = "LudexEngine.Networking.StorageTunnelEndPoint";
        static constexpr int32_t kSize = 14;
        static constexpr uint32_t kSignature = 0x4C544E53u;
        static constexpr int32_t kStorageSize = 128;

        uint64_t m_Reference;

        // An address that is not an IPv6 literal raises FormatException; a port outside 0..65535
        // ArgumentOutOfRangeException; a full table InvalidOperationException.
        void _ctor(System::String* address, int32_t port);
        int32_t get_AddressFamilyImpl() { return System::Net::AddressFamily::InterNetworkV6; }
        // 14 bytes: two zero bytes, the signature, the record's reference (little-endian).
        ostrel::Array<uint8_t>* SerializeImpl();
        void Finalize();

        // Copies the record a reference names; false for a reference the table does not hold.
        static bool ReadStorage(uint64_t reference, uint8_t (&storage)[kStorageSize]);
    };
}

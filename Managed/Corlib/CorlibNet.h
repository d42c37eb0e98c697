// System.Net's end points as far as the networking package needs them: the base with its address
// family and its serialized socket address, and the IP end point of an address text and a port.
#pragma once

#include "Managed/Corlib/Corlib.h"

namespace System::Net
{
    // The address families an end point reports.
    struct AddressFamily : Object
    {
        static constexpr int32_t InterNetwork = 2;
        static constexpr int32_t InterNetworkV6 = 23;
    };

    struct EndPoint : Object
    {
        void _ctor() {}
        OSTREL_DISPATCH(get_AddressFamily) int32_t get_AddressFamilyImpl();
        // The socket address in the end point's own byte form.
        OSTREL_DISPATCH(Serialize) ostrel::Array<uint8_t>* SerializeImpl();
    };

    struct IPEndPoint : EndPoint
    {
        static constexpr const char* kTypeName = "System.Net.IPEndPoint";
        static constexpr int32_t MaxPort = 65535;

        // The address as parsed: 4 bytes for IPv4, 16 for IPv6.
        ostrel::Ref<ostrel::Array<uint8_t>> m_Address;
        int32_t m_Port;

        // An address that is neither an IPv4 nor an IPv6 literal raises FormatException; a port
        // outside 0..65535 ArgumentOutOfRangeException.
        void _ctor(String* address, int32_t port);
        // The address in its usual text form.
        String* get_Address();
        int32_t get_Port() { return m_Port; }
        int32_t get_AddressFamilyImpl();
        // IPv4: 16 bytes (family, little-endian, then the port in network order and the address);
        // IPv6: 28 bytes (family, port, flow information, address, scope).
        ostrel::Array<uint8_t>* SerializeImpl();
        String* ToStringImpl();
    };
}

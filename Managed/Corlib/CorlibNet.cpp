// The IP end point: literal addresses parsed with the C library, serialized in the platform's
// socket address layout.
#include "Managed/Corlib/CorlibNet.h"

#include <arpa/inet.h>

#include <cstring>
#include <string>

namespace System::Net
{
    // The length of m_Address, 4 or 16, is the object's one record of its address family. The
    // other methods branch on it, so no other length may be stored there.
    void IPEndPoint::_ctor(String* address, int32_t port)
    {
        if (address == nullptr)
            ostrel::ThrowNew("System", "ArgumentNullException", "address");
        if (port < 0 || port > MaxPort)
            ostrel::ThrowNew("System", "ArgumentOutOfRangeException", "port");
        const std::string text = ostrel::ToUTF8(address);
        uint8_t bytes[16] = {};
        int32_t length = 0;
        if (inet_pton(AF_INET, text.c_str(), bytes) == 1)
            length = 4;
        else if (inet_pton(AF_INET6, text.c_str(), bytes) == 1)
            length = 16;
        else
            ostrel::ThrowNew("System", "FormatException", "An invalid IP address was specified.");
        m_Address = ostrel::Array<uint8_t>::New(length);
        memcpy(m_Address->Data(), bytes, size_t(length));
        m_Port = port;
    }

    String* IPEndPoint::get_Address()
    {
        char text[INET6_ADDRSTRLEN] = {};
        const int family = m_Address->Length() == 4 ? AF_INET : AF_INET6;
        inet_ntop(family, m_Address->Data(), text, sizeof(text));
        return ostrel::NewString(text);
    }

    int32_t IPEndPoint::get_AddressFamilyImpl()
    {
        return m_Address->Length() == 4 ? AddressFamily::InterNetwork : AddressFamily::InterNetworkV6;
    }

    ostrel::Array<uint8_t>* IPEndPoint::SerializeImpl()
    {
        const bool v4 = m_Address->Length() == 4;
        ostrel::Array<uint8_t>* bytes = ostrel::Array<uint8_t>::New(v4 ? 16 : 28);
        uint8_t* out = bytes->Data();
        const int32_t family = get_AddressFamilyImpl();
        // The two pairs run in opposite byte orders. For IPv6 with port 8080, family 23 is written
        // as 17 00 in hex, and the port, 0x1F90, as 1F 90.
        out[0] = uint8_t(family);
        out[1] = uint8_t(family >> 8);
        out[2] = uint8_t(m_Port >> 8);
        out[3] = uint8_t(m_Port);
        // An IPv4 address sits right after the port, in bytes 4 to 7. An IPv6 address fills bytes
        // 8 to 23, leaving 4 to 7 for the flow information and 24 to 27 for the scope, neither of
        // which is written here.
        memcpy(out + (v4 ? 4 : 8), m_Address->Data(), size_t(m_Address->Length()));
        return bytes;
    }

    String* IPEndPoint::ToStringImpl()
    {
        const std::string address = ostrel::ToUTF8(get_Address());
        // The brackets keep the colons of an IPv6 address apart from the one before the port:
        // "::1" with port 80 gives "[::1]:80".
        const std::string text = m_Address->Length() == 4 ? address : "[" + address + "]";
        return ostrel::NewString((text + ":" + std::to_string(m_Port)).c_str());
    }
}

OSTREL_NAMESPACE(System::Net, "System.dll", "System.Net")

OSTREL_CLASS(System::Net::AddressFamily, System::Object, Sealed)
{}

OSTREL_CLASS(System::Net::EndPoint, System::Object, Abstract | Serializable)
{
    OSTREL_CTOR()
    OSTREL_ABSTRACTS(get_AddressFamily, Serialize)
}

OSTREL_CLASS(System::Net::IPEndPoint, System::Net::EndPoint, Serializable)
{
    OSTREL_FIELD(m_Address, Private)
    OSTREL_FIELD(m_Port, Private)
    OSTREL_CTOR(void(System::String*, int32_t))
    OSTREL_METHODS(get_Address, get_Port)
    OSTREL_OVERRIDES(get_AddressFamily, Serialize, ToString)
}

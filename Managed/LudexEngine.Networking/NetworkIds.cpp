// The id types: equality across types, decimal text forms and the asset id's parse.
#include "Managed/LudexEngine.Networking/NetworkIds.h"

#include <cstdio>
#include <cstring>

#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"

namespace LudexEngine::Networking
{
    namespace
    {
        // Implements the out-of-line members of the three id types and lists their fields and
        // methods for the managed runtime. The Equals overrides share one helper that checks a
        // boxed object's class before reading its bytes. The two integer ids print in decimal and
        // the asset id in hexadecimal. The asset id's parse, text form and hash all walk bytes 0
        // to 15 through SetByte and GetByte, so those two must keep the same byte order.
        System::String* DecimalTextOfId(uint32_t value)
        {
            // The largest value, 4294967295, needs ten digits and a terminator, so 16 characters
            // always hold it.
            char text[16];
            std::snprintf(text, sizeof(text), "%u", value);
            return ostrel::NewString(text);
        }

        // True when other is a boxed T holding the same value.
        template<typename T>
        bool BoxedIdEquals(System::Object* other, const T& self)
        {
            // The class must match exactly: a boxed NetworkSceneObjectId of 5 does not equal a
            // NetworkObjectId of 5, although both hold the same 32 bits. Null is tested first
            // because the class is read through the pointer.
            if (other == nullptr || other->klass != ostrel::ClassOf<T>())
                return false;
            T value;
            // Copies the raw bytes out of the box, which requires T to stay a trivially copyable
            // struct.
            std::memcpy(&value, ostrel_aot_unbox_data(other), sizeof(T));
            return value == self;
        }

        const char kAssetIdPadding = '0';
    }

    bool NetworkObjectId::EqualsImpl(System::Object* other) const
    {
        return BoxedIdEquals(other, *this);
    }
    System::String* NetworkObjectId::ToStringImpl() const
    {
        return DecimalTextOfId(m_Value);
    }

    bool NetworkSceneObjectId::EqualsImpl(System::Object* other) const
    {
        return BoxedIdEquals(other, *this);
    }
    System::String* NetworkSceneObjectId::ToStringImpl() const
    {
        return DecimalTextOfId(m_Value);
    }

    bool NetworkAssetId::get_IsValid() const
    {
        return m_Low != 0 || m_High != 0;
    }

    void NetworkAssetId::Reset()
    {
        m_Low = 0;
        m_High = 0;
    }

    void NetworkAssetId::SetByte(int index, uint8_t value)
    {
        uint64_t& word = index < 8 ? m_Low : m_High;
        const int shift = 8 * (index & 7);
        // Clears the old byte before setting the new one, leaving the word's other seven as they
        // were. Index 10 lands in m_High at shift 16. The 64-bit casts matter because shifts reach
        // 56, too far for an int.
        word = (word & ~(uint64_t(0xFF) << shift)) | (uint64_t(value) << shift);
    }

    uint8_t NetworkAssetId::HexDigitValue(char16_t c)
    {
        if (c >= u'0' && c <= u'9')
            return uint8_t(c - u'0');
        if (c >= u'a' && c <= u'f')
            return uint8_t(c - u'a' + 10);
        if (c >= u'A' && c <= u'F')
            return uint8_t(c - u'A' + 10);
        return 0;
    }

    NetworkAssetId NetworkAssetId::Parse(System::String* text)
    {
        const int32_t length = text != nullptr ? text->length : 0;
        char16_t digits[32];
        // Short text is aligned to the right: "ab" gets 30 padding characters and ends up as byte
        // 15, 0xAB, with the others 0. Null counts as length 0, so it gives an id that is not
        // valid.
        const int32_t padding = length < 32 ? 32 - length : 0;
        for (int32_t i = 0; i < 32; ++i)
            digits[i] = i < padding ? char16_t(kAssetIdPadding) : text->chars[i - padding];
        NetworkAssetId id{0, 0};
        for (int i = 0; i < 16; ++i)
            id.SetByte(i, uint8_t(16 * HexDigitValue(digits[2 * i]) + HexDigitValue(digits[2 * i + 1])));
        return id;
    }

    NetworkAssetId NetworkAssetId::ParseUtf8(const char* text)
    {
        return Parse(ostrel::NewString(text != nullptr ? text : ""));
    }

    bool NetworkAssetId::op_Equality(NetworkAssetId a, NetworkAssetId b)
    {
        return a.m_Low == b.m_Low && a.m_High == b.m_High;
    }

    bool NetworkAssetId::EqualsImpl(System::Object* other) const
    {
        return BoxedIdEquals(other, *this);
    }

    int32_t NetworkAssetId::GetHashCodeImpl() const
    {
        // Unsigned arithmetic lets the hash wrap without undefined behaviour; it becomes signed
        // only on return.
        uint32_t hash = 0;
        for (int i = 0; i < 16; ++i)
            hash = hash * 31u + GetByte(i);
        return int32_t(hash);
    }

    System::String* NetworkAssetId::ToStringImpl() const
    {
        // Each snprintf writes two digits and a terminator that the next one overwrites; the last
        // terminator takes the 33rd character.
        char text[33];
        for (int i = 0; i < 16; ++i)
            std::snprintf(text + 2 * i, 3, "%02x", GetByte(i));
        return ostrel::NewString(text);
    }
}

OSTREL_NAMESPACE(LudexEngine::Networking, "LudexEngine.Networking.dll", "LudexEngine.Networking")

OSTREL_STRUCT(LudexEngine::Networking::NetworkObjectId, Serializable)
{
    OSTREL_FIELD(m_Value, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_Invalid, get_Zero, get_Value, get_IsEmpty, op_Equality, op_Inequality)
    OSTREL_OVERRIDES(Equals, GetHashCode, ToString)
}

OSTREL_STRUCT(LudexEngine::Networking::NetworkSceneObjectId, Serializable)
{
    OSTREL_FIELD(m_Value, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR()
    OSTREL_METHODS(get_Value, get_IsEmpty, op_Equality, op_Inequality)
    OSTREL_OVERRIDES(Equals, GetHashCode, ToString)
}

OSTREL_STRUCT(LudexEngine::Networking::NetworkAssetId, Serializable)
{
    // Both halves carry SerializeField, as the scene id's value does; the object id's value does
    // not.
    OSTREL_FIELD(m_Low, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_High, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_METHODS(get_IsValid, Reset, Parse, HexDigitValue, op_Equality, op_Inequality)
    OSTREL_OVERRIDES(Equals, GetHashCode, ToString)
}

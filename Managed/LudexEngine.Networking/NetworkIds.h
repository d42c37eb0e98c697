// The ids of spawned objects, of scene objects and of spawnable prefabs.
#pragma once

#include "Managed/Corlib/Corlib.h"

namespace LudexEngine::Networking
{
    // Wraps plain integers in three distinct value types, so one kind of id does not convert to
    // another by itself. Two hold a single 32-bit number, for which 0 means empty; the third
    // spreads sixteen bytes over two 64-bit words. Within each type, the equality operators and
    // the boxed Equals compare the whole stored value, and the hash comes from that value alone,
    // so equal ids hash alike.
    struct NetworkObjectId
    {
        uint32_t m_Value;

        // Distinct from the empty id: get_IsEmpty is false for this value, so it has to be tested
        // by comparing with get_Invalid.
        static const uint32_t kInvalidValue = 0xFFFFFFFFu;

        void _ctor(uint32_t value) { m_Value = value; }
        static NetworkObjectId get_Invalid() { return NetworkObjectId{kInvalidValue}; }
        static NetworkObjectId get_Zero() { return NetworkObjectId{0}; }
        uint32_t get_Value() const { return m_Value; }
        bool get_IsEmpty() const { return m_Value == 0; }
        static bool op_Equality(NetworkObjectId a, NetworkObjectId b) { return a.m_Value == b.m_Value; }
        static bool op_Inequality(NetworkObjectId a, NetworkObjectId b) { return a.m_Value != b.m_Value; }
        bool EqualsImpl(System::Object* other) const;
        // Values from 2147483648 up come out negative; the invalid id hashes to -1.
        int32_t GetHashCodeImpl() const { return int32_t(m_Value); }
        System::String* ToStringImpl() const;
        System::String* ToString() const { return ToStringImpl(); }
        bool operator==(const NetworkObjectId& other) const { return m_Value == other.m_Value; }
    };

    // Has the same layout as NetworkObjectId but reserves no invalid value, only 0 for empty.
    struct NetworkSceneObjectId
    {
        uint32_t m_Value;

        void _ctor(uint32_t value) { m_Value = value; }
        uint32_t get_Value() const { return m_Value; }
        bool get_IsEmpty() const { return m_Value == 0; }
        static bool op_Equality(NetworkSceneObjectId a, NetworkSceneObjectId b) { return a.m_Value == b.m_Value; }
        static bool op_Inequality(NetworkSceneObjectId a, NetworkSceneObjectId b) { return a.m_Value != b.m_Value; }
        bool EqualsImpl(System::Object* other) const;
        int32_t GetHashCodeImpl() const { return int32_t(m_Value); }
        System::String* ToStringImpl() const;
        System::String* ToString() const { return ToStringImpl(); }
        bool operator==(const NetworkSceneObjectId& other) const { return m_Value == other.m_Value; }
    };

    struct NetworkAssetId
    {
        // Byte i is bits 8i..8i+7 of m_Low (i < 8) or of m_High (i - 8).
        uint64_t m_Low;
        uint64_t m_High;

        // The index must be 0 to 15: index 9 reads m_High shifted by 8, while 16 would shift a
        // 64-bit word by 64, which C++ leaves undefined.
        uint8_t GetByte(int index) const
        {
            return uint8_t((index < 8 ? m_Low >> (8 * index) : m_High >> (8 * (index - 8))) & 0xFFu);
        }
        void SetByte(int index, uint8_t value);
        bool get_IsValid() const;
        void Reset();
        // Left-padded to 32 characters; two hexadecimal digits per byte, byte 0 first; anything
        // that is not a hexadecimal digit reads as 0 and characters after the 32nd are ignored.
        static NetworkAssetId Parse(System::String* text);
        static NetworkAssetId ParseUtf8(const char* text);
        // Returns 0 for the digit '0' and for a character that is no digit, so the result alone
        // cannot tell a caller that the text was malformed.
        static uint8_t HexDigitValue(char16_t c);
        static bool op_Equality(NetworkAssetId a, NetworkAssetId b);
        static bool op_Inequality(NetworkAssetId a, NetworkAssetId b) { return !op_Equality(a, b); }
        bool EqualsImpl(System::Object* other) const;
        int32_t GetHashCodeImpl() const;
        // 32 lower-case hexadecimal digits, which Parse reads back.
        System::String* ToStringImpl() const;
        System::String* ToString() const { return ToStringImpl(); }
        bool operator==(const NetworkAssetId& other) const { return op_Equality(*this, other); }
    };
}

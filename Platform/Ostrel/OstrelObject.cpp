// System.Object's methods, which every managed class inherits.
#include <cstring>
#include <string>

#include "Platform/Ostrel/Ostrel.h"

namespace System
{
    using namespace ostrel;

    namespace
    {
        // The kind of a boxed primitive, or of an enumeration's underlying type; 0 for other objects.
        uint8_t BoxedPrimitiveKind(const Object* object)
        {
            const Class* klass = object->klass;
            // Zero also serves as "no" in EqualsImpl and GetHashCodeImpl, which then fall back to
            // the object's identity.
            if (klass == nullptr || !klass->IsValueType())
                return 0;
            // An enumeration is judged by its underlying type, so one over a 32-bit integer is
            // hashed and compared as that integer.
            if (klass->IsEnum() && klass->elementClass != nullptr)
                klass = klass->elementClass;
            const uint8_t kind = klass->byval.kind;
            // The range test relies on the kind constants running without a gap from kTypeBoolean
            // to kTypeR8; the two native integer kinds lie outside it and are named separately.
            const bool primitive = (kind >= kTypeBoolean && kind <= kTypeR8) || kind == kTypeI || kind == kTypeU;
            return primitive ? kind : 0;
        }

        template<typename T>
        T BoxedValue(Object* boxed)
        {
            T value;
            // Copying the bytes avoids reading them through a pointer of another type. T must be
            // no wider than the boxed value, or the copy would take in what follows it.
            std::memcpy(&value, ostrel_aot_unbox_data(boxed), sizeof(T));
            return value;
        }

        int32_t LowXorHigh(uint64_t bits)
        {
            // Folds both halves into 32 bits: 0x0000000100000002 gives 2 ^ 1 = 3.
            return int32_t(uint32_t(bits) ^ uint32_t(bits >> 32));
        }

        int32_t BoxedPrimitiveHash(Object* boxed, uint8_t kind)
        {
            switch (kind)
            {
                // The byte is reduced to 0 or 1, whichever nonzero value stands for true.
                case kTypeBoolean: return BoxedValue<uint8_t>(boxed) != 0 ? 1 : 0;
                case kTypeChar:
                {
                    const uint32_t c = BoxedValue<char16_t>(boxed);
                    // The unit is repeated in both halves: 'A' (0x41) gives 0x00410041.
                    return int32_t(c | (c << 16));
                }
                case kTypeI1:
                {
                    const int32_t v = BoxedValue<int8_t>(boxed);  // NOLINT(bugprone-signed-char-misuse): sbyte
                    // The shift is done unsigned, since shifting a negative value is the risky
                    // case. 5 gives 5 ^ 0x500 = 0x505, and -1 gives 0xFFFFFFFF ^ 0xFFFFFF00 =
                    // 0xFF.
                    return v ^ int32_t(uint32_t(v) << 8);
                }
                case kTypeU1: return BoxedValue<uint8_t>(boxed);
                case kTypeI2:
                {
                    const int32_t v = BoxedValue<int16_t>(boxed);
                    // The low half is cut to 16 bits first; otherwise the sign bits of a negative
                    // value would flood the upper half. 5 gives 0x00050005.
                    return int32_t(uint32_t(uint16_t(v)) | (uint32_t(v) << 16));
                }
                case kTypeU2: return BoxedValue<uint16_t>(boxed);
                case kTypeI4:
                // Both 32-bit kinds are their own hash; an unsigned 0xFFFFFFFF comes out as -1.
                case kTypeU4: return BoxedValue<int32_t>(boxed);
                case kTypeR4: return FloatHash(BoxedValue<float>(boxed));
                case kTypeR8:
                {
                    const double d = BoxedValue<double>(boxed);
                    // 0.0 and -0.0 are equal in BoxedPrimitivesEqual but differ in their sign bit,
                    // so both are given the hash 0 before the bits are used.
                    return d == 0.0 ? 0 : LowXorHigh(BoxedValue<uint64_t>(boxed));
                }
                case kTypeI:
                case kTypeU: return LowXorHigh(uint64_t(BoxedValue<uintptr_t>(boxed)));
                // The kinds that get this far are the 64-bit integers.
                default: return LowXorHigh(BoxedValue<uint64_t>(boxed));
            }
        }

        bool BoxedPrimitivesEqual(Object* a, Object* b, uint8_t kind)
        {
            // Floating-point kinds are kept away from the byte comparison below, which would tell
            // 0.0 from -0.0.
            if (kind == kTypeR4)
                return FloatEquals(BoxedValue<float>(a), BoxedValue<float>(b));
            if (kind == kTypeR8)
            {
                const double x = BoxedValue<double>(a), y = BoxedValue<double>(b);
                // `x != x` holds only for NaN, so two NaN values count as equal here although ==
                // says otherwise.
                return x == y || (x != x && y != y);
            }
            // One size serves both boxes because EqualsImpl has already checked that they have the
            // same class.
            return std::memcmp(ostrel_aot_unbox_data(a), ostrel_aot_unbox_data(b), size_t(a->klass->valueSize)) == 0;
        }
    }

    bool Object::EqualsImpl(Object* other)
    {
        // A boxed primitive or enumeration value equals a box of the same type holding the same value.
        if (const uint8_t kind = BoxedPrimitiveKind(this))
            return other != nullptr && other->klass == klass && BoxedPrimitivesEqual(this, other, kind);
        // All other objects, boxed structures included, are equal only to themselves.
        return this == other;
    }

    int32_t Object::GetHashCodeImpl()
    {
        // A box must be hashed by its value: two separate boxes of 5 are equal in EqualsImpl but
        // have different addresses.
        if (const uint8_t kind = BoxedPrimitiveKind(this))
            return BoxedPrimitiveHash(this, kind);
        // Objects never move, so the address is stable.
        uintptr_t address = reinterpret_cast<uintptr_t>(this);
        // The lowest four bits are dropped and the bits above the next 32 are folded in (36 = 32 +
        // 4). The address 0x7F0000001230 gives 0x123 ^ 0x7F0 = 0x6D3.
        return int32_t(uint32_t(address >> 4) ^ uint32_t(address >> 36));
    }

    Type* Object::GetType()
    {
        return static_cast<Type*>(ostrel_api_type_object(ostrel_api_class_type(klass)));
    }

    namespace
    {
        // A boxed enumeration value: the name of its member, or its number when no member has it.
        String* EnumValueText(Object* boxed)
        {
            // Read without a null check: ToStringImpl calls this only for an enumeration whose
            // `elementClass` is set.
            const Class* underlying = boxed->klass->elementClass;
            const void* data = ostrel_aot_unbox_data(boxed);
            int64_t value = 0;
            // The value is widened to 64 bits so that it can be compared with the fields'
            // constants. Signed kinds keep their sign and unsigned ones are filled with zeros: the
            // byte 0xFF becomes -1 as kTypeI1 and 255 as kTypeU1.
            switch (underlying->byval.kind)
            {
                case kTypeI1:
                    // NOLINTNEXTLINE(bugprone-signed-char-misuse): sign-extended on purpose
                    value = *static_cast<const int8_t*>(data);
                    break;
                case kTypeU1: value = *static_cast<const uint8_t*>(data); break;
                case kTypeI2: value = *static_cast<const int16_t*>(data); break;
                case kTypeU2: value = *static_cast<const uint16_t*>(data); break;
                case kTypeI4: value = *static_cast<const int32_t*>(data); break;
                case kTypeU4: value = *static_cast<const uint32_t*>(data); break;
                case kTypeU8: std::memcpy(&value, data, sizeof(value)); break;
                default: std::memcpy(&value, data, sizeof(value)); break;
            }
            // The first literal with the value wins when several members share it. Combined flags
            // are not split up: with members 1 and 2 only, the value 3 is printed as "3".
            for (const Field& field : boxed->klass->fields)
                if ((field.flags & FA_Literal) != 0 && field.constant == value)
                    return NewString(field.name);
            // A 64-bit unsigned value above the signed maximum is held in `value` as a negative
            // number. All bits set would print as -1 without the cast back, and prints as
            // 18446744073709551615 with it. Narrower unsigned kinds are never negative here.
            const bool isUnsigned = underlying->byval.kind == kTypeU8;
            return NewString(isUnsigned ? std::to_string(uint64_t(value)).c_str() : std::to_string(value).c_str());
        }
    }

    String* Object::ToStringImpl()
    {
        // The second condition is what EnumValueText depends on.
        if (klass->IsEnum() && klass->elementClass != nullptr)
            return EnumValueText(this);
        return NewString(ostrel_api_type_name(ostrel_api_class_type(klass)));
    }

    char16_t String::get_Chars(int32_t index)
    {
        // One unsigned comparison covers both ends: -1 becomes 4294967295, which is not below any
        // length.
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(length))
            ostrel_aot_throw_index_out_of_range();
        return chars[index];
    }

    bool String::op_Equality(String* a, String* b)
    {
        // Also settles the case of two nulls, so that below a null on either side means
        // "different".
        if (a == b)
            return true;
        // Equal lengths must be established before memcmp, which reads `a->length` units from both
        // strings.
        if (a == nullptr || b == nullptr || a->length != b->length)
            return false;
        return std::memcmp(a->chars, b->chars, sizeof(char16_t) * size_t(a->length)) == 0;
    }

    bool String::EqualsImpl(Object* other)
    {
        // The class is compared before the cast, because the characters of any other object must
        // not be read as a string.
        return other != nullptr && other->klass == klass && op_Equality(this, static_cast<String*>(other));
    }

    int32_t String::GetHashCodeImpl()
    {
        // Each UTF-16 unit is mixed in by xor and then multiplication, so the order of the
        // characters counts. The arithmetic is unsigned because it is meant to wrap. Strings equal
        // under op_Equality have the same units and so the same hash.
        uint32_t hash = 2166136261u;
        for (int32_t i = 0; i < length; ++i)
            hash = (hash ^ chars[i]) * 16777619u;
        return int32_t(hash);
    }

    String* String::Concat(String* a, String* b)
    {
        // A null operand counts as an empty string, so joining null and "ab" gives a new "ab".
        int32_t la = a != nullptr ? a->length : 0;
        int32_t lb = b != nullptr ? b->length : 0;
        std::u16string units;
        // The lengths are added as size_t, where two large 32-bit lengths do not overflow.
        units.reserve(size_t(la) + size_t(lb));
        if (la > 0)
            units.append(a->chars, size_t(la));
        if (lb > 0)
            units.append(b->chars, size_t(lb));
        return NewStringUTF16(units.data(), int32_t(units.size()));
    }

    String* Type::get_Name()
    {
        return NewString(GetClass()->name);
    }
    String* Type::get_Namespace()
    {
        return NewString(GetClass()->namespaze);
    }
    String* Type::get_FullName()
    {
        return NewString(ostrel_api_type_name(ostrel_api_class_type(GetClass())));
    }

    bool Type::IsSubclassOf(Type* other)
    {
        if (other == nullptr)
            ThrowNew("System", "ArgumentNullException", "Value cannot be null.\nParameter name: c", nullptr, 0);
        // The first test excludes the class itself, which is not its own subclass.
        return GetClass() != other->GetClass() && ostrel_api_class_has_ancestor(GetClass(), other->GetClass());
    }

    bool Type::IsAssignableFrom(Type* other)
    {
        // The roles are swapped against IsSubclassOf: `other` is the class examined and this type
        // is the one it has to fit. Null gives false here instead of an exception.
        return other != nullptr && ostrel_api_class_is_subclass_of(other->GetClass(), GetClass(), true);
    }

    String* Exception::ToStringImpl()
    {
        // Taken from the object's own class, so a derived exception shows its own name. With the
        // message "x" the text is like "System.Exception: x"; without a message it is the name
        // alone.
        std::string text = ostrel_api_type_name(ostrel_api_class_type(klass));
        if (_message.Get() != nullptr)
        {
            text += ": ";
            text += ToUTF8(_message.Get());
        }
        return NewStringLen(text.data(), text.size());
    }
}

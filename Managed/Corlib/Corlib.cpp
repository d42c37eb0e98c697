// Declarations of the core library classes.
#include "Managed/Corlib/Corlib.h"
#include "Managed/Corlib/CorlibSerialization.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace ostrel;

namespace
{
    // Supports the core library's delegates, Guid and Stack at run time, and declares the core
    // classes with their fields and methods to the runtime. Combine and Remove flatten their
    // operands into single members and build a new delegate from them, so an invocation list holds
    // plain members in call order. Method names take a separate path: NewDelegate notes a name for
    // each entry address in one process-wide table guarded by a mutex, and DelegateMethodName
    // later looks it up by the delegate's _method. The declarations at the end pair each class
    // with its base, its flags and the members that are declared by name.
    struct DelegateMethodNames
    {
        std::mutex mutex;
        std::map<const void*, std::string> names;
    };
    // The table is a function-local static, so the first call constructs it, whatever the order in
    // which translation units are initialised.
    DelegateMethodNames& MethodNames()
    {
        static DelegateMethodNames table;
        return table;
    }

    // "... [with auto F = &Ns::Type::Method]" (or "[F = ...]"): the part after the last "::".
    std::string MethodNameInSignature(const char* signature)
    {
        // A null signature is read as empty text and gives an empty name, which DelegateMethodName
        // later reports as null.
        const std::string text = signature != nullptr ? signature : "";
        size_t begin = text.find("F = ");
        if (begin == std::string::npos)
            return std::string();
        // Skips the four characters of "F = ". The value then ends at ';' or ']', or at the end of
        // the text when neither follows: "[with auto F = &Ns::Type::Method]" gives
        // "&Ns::Type::Method", which is cut to "Method".
        begin += 4;
        const size_t end = text.find_first_of(";]", begin);
        std::string name = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        const size_t scope = name.rfind("::");
        // Without a scope only the address sign is dropped, so "&Run" gives "Run".
        if (scope != std::string::npos)
            name.erase(0, scope + 2);
        else if (!name.empty() && name[0] == '&')
            name.erase(0, 1);
        return name;
    }

    using DelegateList = Array<Ref<System::Delegate>>;

    // A single delegate has no invocation list and counts as its own one member. Together with
    // DelegateMemberAt this lets callers walk single and combined delegates with the same loop.
    int64_t DelegateMemberCount(System::Delegate* d)
    {
        return d->_invocationList.Get() != nullptr ? d->_invocationList->Length() : 1;
    }
    System::Delegate* DelegateMemberAt(System::Delegate* d, int64_t index)
    {
        return d->_invocationList.Get() != nullptr ? (*d->_invocationList)[index].Get() : d;
    }
    // Targets are compared by identity, not through their Equals, so two equal but distinct target
    // objects give different delegates.
    bool SameSingleDelegate(System::Delegate* a, System::Delegate* b)
    {
        return a->klass == b->klass && a->_target.Get() == b->_target.Get() && a->_method.value == b->_method.value;
    }
    // A delegate of the class that calls the given members in order (the member itself when there is one).
    System::Delegate* DelegateOfMembers(Class* klass, System::Delegate* const* parts, int64_t count)
    {
        // Returning the member itself keeps the rule that a delegate with an invocation list has
        // at least two members. The count must not be zero, because the last part is read below.
        if (count == 1)
            return parts[0];
        auto* combined = static_cast<System::Delegate*>(NewObject(klass));
        DelegateList* list = DelegateList::New(count);
        for (int64_t i = 0; i < count; ++i)
            (*list)[i] = parts[i];
        // A combined delegate also carries its last member's target and method. InvokeDelegate
        // goes by the list, while DelegateMethodName reads _method and so names the last member.
        combined->_invocationList = list;
        combined->_target = parts[count - 1]->_target.Get();
        combined->_method = parts[count - 1]->_method;
        return combined;
    }
}

namespace System
{
    bool Delegate::EqualsImpl(Object* other)
    {
        auto* d = ostrel::As<Delegate>(other);
        // The class test comes first, so delegates of different types differ even with the same
        // target and method. The count test keeps the loop below within both member lists.
        if (d == nullptr || d->klass != klass || DelegateMemberCount(d) != DelegateMemberCount(this))
            return false;
        for (int64_t i = 0; i < DelegateMemberCount(this); ++i)
            if (!SameSingleDelegate(DelegateMemberAt(this, i), DelegateMemberAt(d, i)))
                return false;
        return true;
    }

    Delegate* Delegate::Combine(Delegate* a, Delegate* b)
    {
        if (a == nullptr)
            return b;
        if (b == nullptr)
            return a;
        // The result takes a's class, and its members are called through that type's signature, so
        // mixed types are refused.
        if (a->klass != b->klass)
            ThrowNew("System", "ArgumentException", "Delegates must be of the same type.");
        // Both operands are flattened: [A, B] combined with [C] gives [A, B, C], not a list inside
        // a list. Neither operand is changed, and AddHandler depends on that: when its exchange
        // fails, it combines again from the newly read value.
        std::vector<Delegate*> members;
        for (Delegate* d : {a, b})
            for (int64_t i = 0; i < DelegateMemberCount(d); ++i)
                members.push_back(DelegateMemberAt(d, i));
        return DelegateOfMembers(a->klass, members.data(), int64_t(members.size()));
    }

    Delegate* Delegate::Remove(Delegate* source, Delegate* value)
    {
        if (source == nullptr || value == nullptr)
            return source;
        const int64_t count = DelegateMemberCount(source);
        const int64_t run = DelegateMemberCount(value);
        // Searches from the end, so the last matching run goes: removing [A, B] from [A, B, C, A,
        // B] matches at start 3 and leaves [A, B, C]. A value longer than the source makes the
        // first start negative, so the loop is skipped and the source comes back unchanged.
        for (int64_t start = count - run; start >= 0; --start)
        {
            bool matches = true;
            for (int64_t i = 0; i < run && matches; ++i)
                matches = SameSingleDelegate(DelegateMemberAt(source, start + i), DelegateMemberAt(value, i));
            if (!matches)
                continue;
            // The run covers the whole source, so nothing is left. Past this point at least one
            // member remains, as DelegateOfMembers needs.
            if (run == count)
                return nullptr;
            std::vector<Delegate*> rest;
            for (int64_t i = 0; i < count; ++i)
                if (i < start || i >= start + run)
                    rest.push_back(DelegateMemberAt(source, i));
            return DelegateOfMembers(source->klass, rest.data(), int64_t(rest.size()));
        }
        // No run matched. The members must be adjacent and in order, so [A, C] is not found in [A,
        // B, C].
        return source;
    }

    namespace
    {
        // Gives 0 to 15 for a digit of either case and -1 for other characters, which Parse uses
        // as its test for a bad digit.
        int HexDigit(char16_t c)
        {
            if (c >= u'0' && c <= u'9')
                return c - u'0';
            if (c >= u'a' && c <= u'f')
                return c - u'a' + 10;
            if (c >= u'A' && c <= u'F')
                return c - u'A' + 10;
            return -1;
        }
    }

    Guid Guid::Parse(String* input)
    {
        if (input == nullptr)
            ThrowNew("System", "ArgumentNullException", "Value cannot be null.\nParameter name: input");
        int32_t begin = 0, end = input->length;
        const char16_t* chars = input->chars;  // the text runs past the declared one-element array
        // Braces are dropped only as a pair around exactly 36 characters. Otherwise they stay in
        // the range and fail the checks below.
        if (end == 38 && chars[0] == u'{' && chars[37] == u'}')
        {
            begin = 1;
            end = 37;
        }
        uint8_t bytes[16];
        int32_t digits = 0;
        for (int32_t i = begin; i < end; ++i)
        {
            // The position is counted from the first character after an optional brace, so the
            // dashes fall at 8, 13, 18 and 23 in both forms.
            const int32_t at = i - begin;
            const bool dash = at == 8 || at == 13 || at == 18 || at == 23;
            const char16_t c = chars[i];
            // Rejects a missing dash, a dash in the wrong place and a character that is not a
            // digit. The length test sits inside the loop, so text of a wrong length throws at its
            // first character, before a digit could be stored past the 16 bytes.
            if (dash != (c == u'-') || (!dash && HexDigit(c) < 0) || end - begin != 36)
                ThrowNew("System", "FormatException", "Guid should contain 32 digits with 4 dashes.");
            if (dash)
                continue;
            const int value = HexDigit(c);
            // The first digit of a pair sets the high half and overwrites the uninitialised byte;
            // the second is merged into the low half. "a7" gives 0xa0, then 0xa7.
            bytes[digits / 2] = uint8_t(digits % 2 == 0 ? value << 4 : bytes[digits / 2] | value);
            ++digits;
        }
        // Empty text gets here without entering the loop and is refused for having no digits.
        if (digits != 32)
            ThrowNew("System", "FormatException", "Guid should contain 32 digits with 4 dashes.");
        Guid guid;
        // The first three groups are packed with their leading byte highest, whatever the
        // machine's byte order: "00112233" gives _a = 0x00112233. The casts to uint32_t keep the
        // shift by 24 out of the sign bit of an int.
        guid._a = int32_t(uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3]);
        guid._b = int16_t(uint16_t(bytes[4] << 8 | bytes[5]));
        guid._c = int16_t(uint16_t(bytes[6] << 8 | bytes[7]));
        // The last eight bytes are separate fields, filled in text order from bytes[8] on.
        uint8_t* rest[] = {&guid._d, &guid._e, &guid._f, &guid._g, &guid._h, &guid._i, &guid._j, &guid._k};
        for (int i = 0; i < 8; ++i)
            *rest[i] = bytes[8 + i];
        return guid;
    }

    String* Guid::ToStringImpl() const
    {
        // Holds 32 digits, 4 dashes and the terminating zero.
        char text[37];
        // The signed 16-bit fields go through uint16_t first. Otherwise a negative value would be
        // sign-extended and print eight digits, since %04x sets only a minimum width.
        std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", uint32_t(_a),
            unsigned(uint16_t(_b)), unsigned(uint16_t(_c)), _d, _e, _f, _g, _h, _i, _j, _k);
        return ostrel::NewString(text);
    }

    bool Guid::Equals(Guid other) const
    {
        return _a == other._a && _b == other._b && _c == other._c && _d == other._d && _e == other._e &&
            _f == other._f && _g == other._g && _h == other._h && _i == other._i && _j == other._j && _k == other._k;
    }

    namespace Collections
    {
        void Stack::_ctor(int32_t initialCapacity)
        {
            if (initialCapacity < 0)
                ThrowNew("System", "ArgumentOutOfRangeException", "Non-negative number required.");
            // The capacity is at least 10. Push grows by doubling, which would get nowhere from a
            // length of zero.
            _array = ostrel::Array<ostrel::Ref<Object>>::New(initialCapacity < 10 ? 10 : initialCapacity);
            _size = 0;
            _version = 0;
        }
        void Stack::Push(Object* item)
        {
            if (_size == _array->Length())
            {
                // A full array is replaced by one twice as long, 10 slots becoming 20. The old
                // array stays in _array until its items are copied.
                auto* grown = ostrel::Array<ostrel::Ref<Object>>::New(2 * _array->Length());
                for (int32_t i = 0; i < _size; ++i)
                    grown->Data()[i] = _array->Data()[i];
                _array = grown;
            }
            _array->Data()[_size++] = item;
            ++_version;
        }
        Object* Stack::Pop()
        {
            // Checked before anything changes, so a failed Pop leaves both the size and the
            // version as they were.
            if (_size == 0)
                ThrowNew("System", "InvalidOperationException", "Stack empty.");
            ++_version;
            Object* item = _array->Data()[--_size];
            // Empties the freed slot, so the stack's array no longer refers to the popped object.
            _array->Data()[_size] = nullptr;
            return item;
        }
        // Changes neither the size nor the version, unlike Pop.
        Object* Stack::Peek()
        {
            if (_size == 0)
                ThrowNew("System", "InvalidOperationException", "Stack empty.");
            return _array->Data()[_size - 1];
        }
        void Stack::Clear()
        {
            // Only the slots in use need emptying, as Pop has already emptied those above _size.
            // The array keeps its length for later pushes.
            for (int32_t i = 0; i < _size; ++i)
                _array->Data()[i] = nullptr;
            _size = 0;
            ++_version;
        }
    }
}

// Declarations; laid out by hand.
// clang-format off
OSTREL_NAMESPACE(System, "mscorlib.dll")
OSTREL_NAMESPACE(ostrel, "mscorlib.dll", "Ostrel")

OSTREL_CLASS(System::Object, void, Serializable)
{
    OSTREL_CTOR()
    OSTREL_VIRTUALS(Equals, GetHashCode)
    OSTREL_METHOD(GetType)
    OSTREL_VIRTUAL(ToString)
}

OSTREL_CLASS(System::ValueType, System::Object, Abstract | Serializable) {}
OSTREL_CLASS(System::Enum, System::ValueType, Abstract | Serializable) {}

OSTREL_PRIMITIVE(ostrel::VoidTag, "Void", kTypeVoid) {}
OSTREL_PRIMITIVE(bool, "Boolean", kTypeBoolean) {}
OSTREL_PRIMITIVE(char16_t, "Char", kTypeChar) {}
OSTREL_PRIMITIVE(int8_t, "SByte", kTypeI1) {}
OSTREL_PRIMITIVE(uint8_t, "Byte", kTypeU1) {}
OSTREL_PRIMITIVE(int16_t, "Int16", kTypeI2) {}
OSTREL_PRIMITIVE(uint16_t, "UInt16", kTypeU2) {}
OSTREL_PRIMITIVE(int32_t, "Int32", kTypeI4) {}
OSTREL_PRIMITIVE(uint32_t, "UInt32", kTypeU4) {}
OSTREL_PRIMITIVE(int64_t, "Int64", kTypeI8) {}
OSTREL_PRIMITIVE(uint64_t, "UInt64", kTypeU8) {}
OSTREL_PRIMITIVE(float, "Single", kTypeR4) {}
OSTREL_PRIMITIVE(double, "Double", kTypeR8) {}
OSTREL_PRIMITIVE(System::IntPtr, "IntPtr", kTypeI) {}

OSTREL_CLASS(System::String, System::Object, Sealed | Serializable)
{
    // The declared name differs from the C++ member here: _stringLength stands for length and
    // _firstChar for chars.
    OSTREL_FIELD_AS("_stringLength", length, Private)
    OSTREL_FIELD_AS("_firstChar", chars, Private)
    OSTREL_METHODS(get_Length, get_Chars)
    OSTREL_OVERRIDES(Equals, GetHashCode, ToString)
    OSTREL_METHODS(Concat, IsNullOrEmpty, op_Equality)
}

OSTREL_CLASS(System::Array, System::Object, Abstract | Serializable) {}

OSTREL_CLASS(System::Type, System::Object, Serializable)
{
    OSTREL_FIELD(_impl, Private)
    OSTREL_METHODS(get_Name, get_Namespace, get_FullName, get_IsValueType, get_IsInterface, IsSubclassOf, IsAssignableFrom)
}

OSTREL_CLASS(System::Attribute, System::Object, Abstract | Serializable)
{
    OSTREL_CTOR()
}

OSTREL_CLASS(System::Threading::Thread, System::Object, Sealed)
{
    OSTREL_FIELD(_native, Private)
}

OSTREL_CLASS(System::Exception, System::Object, Serializable)
{
    // The constructors are told apart by signature, as a bare name could not pick one of several
    // overloads.
    OSTREL_FIELD(_message, Private)
    OSTREL_FIELD(_innerException, Private)
    OSTREL_FIELD(_stackTrace, Private)
    OSTREL_FIELD(_HResult, Private)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(System::String*))
    OSTREL_CTOR(void(System::Runtime::Serialization::SerializationInfo*, System::Runtime::Serialization::StreamingContext))
    OSTREL_METHODS(get_Message, get_StackTrace, get_InnerException)
    OSTREL_OVERRIDE(ToString)
}

// Prefixes both names with System::, so it serves only exceptions directly in that namespace.
// TargetInvocationException lies in System::Reflection and is declared by hand.
#define CORLIB_EXCEPTION(Name, Parent) OSTREL_CLASS(System::Name, System::Parent, Serializable) {}

CORLIB_EXCEPTION(SystemException, Exception)
CORLIB_EXCEPTION(NullReferenceException, SystemException)
CORLIB_EXCEPTION(IndexOutOfRangeException, SystemException)
CORLIB_EXCEPTION(InvalidCastException, SystemException)
CORLIB_EXCEPTION(ArrayTypeMismatchException, SystemException)
CORLIB_EXCEPTION(InvalidOperationException, SystemException)
CORLIB_EXCEPTION(ObjectDisposedException, InvalidOperationException)
CORLIB_EXCEPTION(NotSupportedException, SystemException)
CORLIB_EXCEPTION(NotImplementedException, SystemException)
CORLIB_EXCEPTION(ArgumentException, SystemException)
CORLIB_EXCEPTION(ArgumentNullException, ArgumentException)
CORLIB_EXCEPTION(ArgumentOutOfRangeException, ArgumentException)
CORLIB_EXCEPTION(FormatException, SystemException)
CORLIB_EXCEPTION(ArithmeticException, SystemException)
CORLIB_EXCEPTION(OverflowException, ArithmeticException)
CORLIB_EXCEPTION(DivideByZeroException, ArithmeticException)
CORLIB_EXCEPTION(OutOfMemoryException, SystemException)
CORLIB_EXCEPTION(MissingMethodException, SystemException)
CORLIB_EXCEPTION(TypeInitializationException, SystemException)

OSTREL_CLASS(System::Reflection::TargetInvocationException, System::Exception, Sealed | Serializable)
{
    OSTREL_CTOR(void(System::String*, System::Exception*))
}

OSTREL_INTERFACE(System::IDisposable)
{
    OSTREL_ABSTRACT(Dispose)
}

OSTREL_INTERFACE(System::Collections::IEnumerator)
{
    OSTREL_ABSTRACTS(MoveNext, get_Current, Reset)
}

OSTREL_INTERFACE(System::Collections::IEnumerable)
{
    OSTREL_ABSTRACT(GetEnumerator)
}

OSTREL_CLASS(System::AttributeUsageAttribute, System::Attribute, Sealed | Serializable) {}
OSTREL_CLASS(System::Runtime::CompilerServices::FixedBufferAttribute, System::Attribute, Sealed) {}
OSTREL_CLASS(System::ObsoleteAttribute, System::Attribute, Sealed | Serializable)
{
    OSTREL_FIELD(_message, Private)
    OSTREL_FIELD(_error, Private)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(System::String*))
    OSTREL_CTOR(void(System::String*, bool))
    OSTREL_METHODS(get_Message, get_IsError)
}

OSTREL_STRUCT(System::DateTime, Serializable)
{
    OSTREL_FIELD(_dateData, Private)
}

OSTREL_STRUCT(System::Decimal, Serializable)
{
    // The fields follow the struct's order of flags, hi, lo, mid, which differs from the
    // constructor's parameter order of lo, mid, hi, flags.
    OSTREL_FIELD(flags, Private)
    OSTREL_FIELD(hi, Private)
    OSTREL_FIELD(lo, Private)
    OSTREL_FIELD(mid, Private)
    OSTREL_CTOR()
}

OSTREL_STRUCT(System::Guid, Serializable)
{
    OSTREL_FIELD(_a, Private)
    OSTREL_FIELD(_b, Private)
    OSTREL_FIELD(_c, Private)
    OSTREL_FIELD(_d, Private)
    OSTREL_FIELD(_e, Private)
    OSTREL_FIELD(_f, Private)
    OSTREL_FIELD(_g, Private)
    OSTREL_FIELD(_h, Private)
    OSTREL_FIELD(_i, Private)
    OSTREL_FIELD(_j, Private)
    OSTREL_FIELD(_k, Private)
    OSTREL_METHODS(get_Empty, Parse, op_Equality, op_Inequality)
    OSTREL_CONST_OVERLOAD(Equals, bool(System::Guid))
    OSTREL_OVERRIDE(ToString)
}

OSTREL_STRUCT(System::TimeSpan, Serializable)
{
    OSTREL_FIELD(_ticks, Private)
}

OSTREL_INTERFACE(System::Collections::IList) {}
OSTREL_INTERFACE(System::Collections::IDictionary) {}

OSTREL_CLASS(System::Collections::ArrayList, System::Object, Serializable)
{
    OSTREL_IMPLEMENTS(System::Collections::IList)
}

OSTREL_CLASS(System::Collections::Stack, System::Object, Serializable)
{
    // The constructor without arguments forwards to the other with a capacity of 10.
    OSTREL_FIELD(_array, Private)
    OSTREL_FIELD(_size, Private)
    OSTREL_FIELD(_version, Private)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(int32_t))
    OSTREL_METHODS(get_Count, Push, Pop, Peek, Clear)
}

OSTREL_CLASS(System::Collections::Hashtable, System::Object, Serializable)
{
    OSTREL_IMPLEMENTS(System::Collections::IDictionary)
}

// Has no body here, because the members of List are declared by OSTREL_GENERIC_MEMBERS in
// Corlib.h, next to the template.
OSTREL_GENERIC_CLASS(System::Collections::Generic::List, System::Object, Serializable)

// The iterator of every coroutine (ostrel::Coroutine).
OSTREL_CLASS(ostrel::CoroutineIterator, System::Object, Sealed)
{
    OSTREL_IMPLEMENTS(System::Collections::IEnumerator)
    OSTREL_IMPLEMENTS(System::IDisposable)
    OSTREL_FIELD(_state, Private)
    OSTREL_FIELD(_current, Private)
    OSTREL_FIELD(_frame, Private)
    OSTREL_METHODS(MoveNext, get_Current, Reset, Dispose)
}

OSTREL_CLASS(System::GC, System::Object, Sealed)
{
    OSTREL_METHODS(SuppressFinalize, WaitForPendingFinalizers)
}

namespace ostrel
{
    void NoteDelegateMethodName(const void* entry, const char* signature)
    {
        // The name is extracted before the lock is taken, which keeps the locked part down to the
        // insertion.
        std::string name = MethodNameInSignature(signature);
        DelegateMethodNames& table = MethodNames();
        std::lock_guard<std::mutex> lock(table.mutex);
        // emplace leaves an existing entry alone, so a string already handed out by
        // DelegateMethodName is not replaced.
        table.names.emplace(entry, std::move(name));
    }

    const char* DelegateMethodName(System::Delegate* d)
    {
        if (d == nullptr)
            return nullptr;
        DelegateMethodNames& table = MethodNames();
        std::lock_guard<std::mutex> lock(table.mutex);
        const auto it = table.names.find(d->_method.value);
        // The pointer stays valid after the lock is released: map nodes do not move on insertion,
        // and no code here erases or alters an entry. An empty name counts as no name and gives
        // null.
        return it != table.names.end() && !it->second.empty() ? it->second.c_str() : nullptr;
    }
}

OSTREL_CLASS(System::Delegate, System::Object, Abstract | Serializable)
{
    OSTREL_FIELD(_target, Private)
    OSTREL_FIELD(_method, Private)
    OSTREL_FIELD(_invocationList, Private)
    OSTREL_OVERRIDE(Equals)
    OSTREL_METHODS(Combine, Remove)
}
OSTREL_CLASS(System::MulticastDelegate, System::Delegate, Abstract | Serializable) {}

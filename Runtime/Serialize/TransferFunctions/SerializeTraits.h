// How one field type is visited by a transfer: primitives as bytes, engine strings as a length
// and bytes, containers as a count and their elements, object handles as (file ID, path ID), and
// everything else through its own Transfer member. Each type also names itself for type trees
// and gives the fewest bytes one value can occupy in the stream (used to reject counts read from
// data that cannot fit in what is left).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Core/ConstantString.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

struct ClassDescriptor;
class Object;
class PPtrRemapTransfer;
template<class T>
class PPtr;

// A struct names its type for the type tree with LUDEX_DECLARE_SERIALIZE(TypeName) in its body.
#define LUDEX_DECLARE_SERIALIZE(TYPE) \
    static const char* GetTypeString() \
    { \
        return #TYPE; \
    }

template<class T, class Enable = void>
struct SerializeTraits
{
    static const char* GetTypeString() { return T::GetTypeString(); }
    static constexpr size_t kMinimumStoredSize = 1;
    // Visited through the type's own Transfer member.
    static constexpr bool kTransfersMembers = true;

    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

namespace serialize_detail
{
    template<class T>
    constexpr const char* PrimitiveTypeString()
    {
        if constexpr (std::is_same_v<T, bool>)
            return "bool";
        else if constexpr (std::is_same_v<T, char>)
            return "char";
        else if constexpr (std::is_same_v<T, float>)
            return "float";
        else if constexpr (std::is_same_v<T, double>)
            return "double";
        else if constexpr (sizeof(T) == 1)
            return std::is_signed_v<T> ? "SInt8" : "UInt8";
        else if constexpr (sizeof(T) == 2)
            return std::is_signed_v<T> ? "SInt16" : "UInt16";
        else if constexpr (sizeof(T) == 4)
            return std::is_signed_v<T> ? "int" : "unsigned int";
        else
            return std::is_signed_v<T> ? "SInt64" : "UInt64";
    }
}

template<class T>
struct SerializeTraits<T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>>
{
    static const char* GetTypeString()
    {
        if constexpr (std::is_enum_v<T>)
            return serialize_detail::PrimitiveTypeString<std::underlying_type_t<T>>();
        else
            return serialize_detail::PrimitiveTypeString<T>();
    }
    static constexpr size_t kMinimumStoredSize = sizeof(T);

    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        transfer.TransferBasicData(data);
    }
};

template<>
struct SerializeTraits<core::string>
{
    static const char* GetTypeString() { return "string"; }
    static constexpr size_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(core::string& data, TransferFunction& transfer)
    {
        transfer.TransferString(data);
    }
};

// Shared constant strings are stored like engine strings. A read keeps the old text when the
// field is not stored and places a new text under the String label.
template<>
struct SerializeTraits<ConstantString>
{
    static const char* GetTypeString() { return "string"; }
    static constexpr size_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(ConstantString& data, TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
            return;
        else if constexpr (TransferFunction::kIsReading)
        {
            core::string text(data.c_str(), kMemString);
            transfer.TransferString(text);
            data.Assign(text.c_str(), text.size(), kMemString);
        }
        else
        {
            core::string text = core::string_ref(data.c_str());
            transfer.TransferString(text);
        }
    }
};

// Hash128: sixteen "UInt8" fields "bytes[0]" to "bytes[15]" in index order, with no alignment
// after them. References: none.
inline constexpr const char* kHash128ByteNames[16] = {"bytes[0]", "bytes[1]", "bytes[2]", "bytes[3]", "bytes[4]",
    "bytes[5]", "bytes[6]", "bytes[7]", "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]",
    "bytes[14]", "bytes[15]"};

template<>
struct SerializeTraits<Hash128>
{
    static const char* GetTypeString() { return "Hash128"; }
    static constexpr size_t kMinimumStoredSize = 16;

    template<class TransferFunction>
    static void Transfer(Hash128& data, TransferFunction& transfer)
    {
        if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
            for (int i = 0; i < 16; ++i)
                transfer.Transfer(data.bytes[i], kHash128ByteNames[i]);
    }
};

// Arrays: "vector" holding an "Array" of "data" elements.
template<class T>
struct SerializeTraits<dynamic_array<T>>
{
    static const char* GetTypeString() { return "vector"; }
    static constexpr size_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(dynamic_array<T>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
    }
};

template<class T, class A>
struct SerializeTraits<std::vector<T, A>>
{
    static const char* GetTypeString() { return "vector"; }
    static constexpr size_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(std::vector<T, A>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
    }
};

// Vectors of constant strings end with an alignment point after their "Array".
template<class A>
struct SerializeTraits<std::vector<ConstantString, A>>
{
    static const char* GetTypeString() { return "vector"; }
    static constexpr size_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(std::vector<ConstantString, A>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
        transfer.Align();
    }
};

// Maps: "map" holding an "Array" of "pair" elements, each "first" then "second".
template<class K, class V, class C, class A>
struct SerializeTraits<std::map<K, V, C, A>>
{
    static const char* GetTypeString() { return "map"; }
    static constexpr size_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(std::map<K, V, C, A>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data);
    }
};

template<class K, class V>
struct SerializeTraits<std::pair<K, V>>
{
    static const char* GetTypeString() { return "pair"; }
    static constexpr size_t kMinimumStoredSize = SerializeTraits<K>::kMinimumStoredSize +
        SerializeTraits<V>::kMinimumStoredSize;

    template<class TransferFunction>
    static void Transfer(std::pair<K, V>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};

// Object handles: "PPtr<ClassName>" with "m_FileID" (4 bytes) and "m_PathID" (8 bytes).
template<class T>
struct SerializeTraits<PPtr<T>>
{
    static const char* GetTypeString()
    {
        // Appended rather than chained with operator+, on which GCC 12 warns falsely when inlined.
        static const std::string name = [] {
            std::string text("PPtr<");
            text += T::GetClassNameStatic();
            text += '>';
            return text;
        }();
        return name.c_str();
    }
    static constexpr size_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(PPtr<T>& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

// Class pointer fields ("Type*"): the persistent class ID, -1 for none.
const ClassDescriptor* ClassPointerFromPersistentTypeID(int32_t id);
int32_t PersistentTypeIDOfClassPointer(const ClassDescriptor* type);

template<>
struct SerializeTraits<const ClassDescriptor*>
{
    static const char* GetTypeString() { return "Type*"; }
    static constexpr size_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(const ClassDescriptor*& data, TransferFunction& transfer)
    {
        int32_t id = PersistentTypeIDOfClassPointer(data);
        transfer.TransferBasicData(id);
        if constexpr (TransferFunction::kIsReading)
            data = ClassPointerFromPersistentTypeID(id);
    }
};

// Immediate object references (fields holding an object address): stored like a handle; on
// reading, the object is looked up (without loading anything on the loading thread) and kept
// only when it is of the field's class.
Object* ResolveImmediateReference(int32_t instanceID, bool loadingThread);
int32_t InstanceIDOfImmediateReference(const Object* object);

template<class T>
struct SerializeTraits<T*, std::enable_if_t<std::is_base_of_v<Object, T>>>
{
    static const char* GetTypeString() { return SerializeTraits<PPtr<T>>::GetTypeString(); }
    static constexpr size_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(T*& data, TransferFunction& transfer)
    {
        int32_t instanceID = InstanceIDOfImmediateReference(data);
        transfer.TransferPPtr(instanceID, T::GetTypeStatic());
        if constexpr (TransferFunction::kIsReading)
            data = static_cast<T*>(ResolveImmediateReference(instanceID, transfer.IsLoadingThread()));
        else if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        {
            if (transfer.IsReadingPPtr())
                data = static_cast<T*>(ResolveImmediateReference(instanceID, false));
        }
    }
};

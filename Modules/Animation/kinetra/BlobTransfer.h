// Kinetra blob arrays and offset pointers in the engine's transfers (streamed, type tree and
// converting read). Readers allocate from the kinetra allocator attached to the transfer as its
// user data (nothing is read without one).
#pragma once

#include <cstring>
#include <new>
#include <type_traits>

#include "Modules/Animation/kinetra/Blob.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"

namespace kinetra
{
    namespace transfer_detail
    {
        // Bytes one element takes in the stream (float3: x, y, z only).
        template<class T>
        constexpr size_t StoredSize()
        {
            // Stream sizes differ from memory sizes: three float3 take 36 bytes stored and 48 in
            // memory, and an xform takes 12 + 16 + 12 = 40 instead of 48. Structures, nested
            // arrays and pointers count as 1, because their stored size is not fixed by the type.
            if constexpr (std::is_same_v<T, float3>)
                return 12;
            else if constexpr (std::is_same_v<T, xform>)
                return 40;
            else if constexpr (kIsBlobLeaf<T>)
                return sizeof(T);
            else
                return 1;
        }

        // The fourth component is not stored; reading leaves it as it was.
        template<class TransferFunction>
        void TransferVector(float3& v, TransferFunction& transfer)
        {
            transfer.TransferBasicData(v.x);
            transfer.TransferBasicData(v.y);
            transfer.TransferBasicData(v.z);
        }

        template<class TransferFunction>
        void TransferVector(float4& v, TransferFunction& transfer)
        {
            transfer.TransferBasicData(v.x);
            transfer.TransferBasicData(v.y);
            transfer.TransferBasicData(v.z);
            transfer.TransferBasicData(v.w);
        }

        // Used by the streamed paths only. Leaves go out as bare values without names; anything
        // else, nested arrays and pointers included, goes back through the transfer and its
        // traits.
        template<class T, class TransferFunction>
        void TransferElement(T& element, TransferFunction& transfer)
        {
            if constexpr (std::is_same_v<T, float3> || std::is_same_v<T, float4>)
                TransferVector(element, transfer);
            else if constexpr (std::is_same_v<T, xform>)
            {
                // The order t, q, s is the stream format. The parts start at stream bytes 0, 12
                // and 28 but at 0, 16 and 32 in memory, so an xform cannot be copied as one block.
                TransferVector(element.t, transfer);
                TransferVector(element.q, transfer);
                TransferVector(element.s, transfer);
            }
            else if constexpr (std::is_same_v<T, bool>)
            {
                // Going through a byte turns any nonzero stored value into true, so the bool in
                // memory holds 0 or 1, as BlobValidator demands of packed trees. On a write the
                // last line just restores the same value.
                uint8_t byte = element ? 1 : 0;
                transfer.TransferBasicData(byte);
                element = byte != 0;
            }
            else if constexpr (std::is_arithmetic_v<T>)
                transfer.TransferBasicData(element);
            else
                transfer.Transfer(element, "data");
        }

        // The cast from void* adjusts nothing, so the user data must have been attached as a
        // RuntimeBaseAllocator pointer, not as a pointer to some other base or derived type. Null
        // passes through, and callers test for it.
        inline RuntimeBaseAllocator* AllocatorOf(void* userData)
        {
            return static_cast<RuntimeBaseAllocator*>(userData);
        }

        template<class TransferFunction>
        constexpr bool kIsTypeTree = std::is_same_v<TransferFunction, TypeTreeBuilder>;
        template<class TransferFunction>
        constexpr bool kIsConvertingRead = std::is_same_v<TransferFunction, SafeBinaryRead>;

        // Inside an open array node of a converting read: count elements read into elements.
        template<class T>
        void ReadConvertedElements(SafeBinaryRead& transfer, T* elements, int32_t count)
        {
            // A positive result reads the element directly; otherwise the converter is used if
            // there is one. With neither, the element keeps its value, so callers must construct
            // all elements beforehand.
            transfer.TransferArrayElements(count, SerializeTraits<T>::GetTypeString(), false,
                [&](int32_t i, int result, ConversionFunction converter) {
                    if (result > 0)
                        SerializeTraits<T>::Transfer(elements[i], transfer);
                    else if (converter)
                        converter(&elements[i], transfer);
                });
        }
    }
}

// Blob vectors in type trees and converting reads: "float3"/"float4" with components "x", "y",
// "z" (and "w"), "xform" with "t", "q", "s".
template<>
struct SerializeTraits<kinetra::float3>
{
    static const char* GetTypeString() { return "float3"; }
    static constexpr size_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(kinetra::float3& v, TransferFunction& transfer)
    {
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
        transfer.Transfer(v.z, "z");
    }
};

template<>
struct SerializeTraits<kinetra::float4>
{
    static const char* GetTypeString() { return "float4"; }
    static constexpr size_t kMinimumStoredSize = 16;

    template<class TransferFunction>
    static void Transfer(kinetra::float4& v, TransferFunction& transfer)
    {
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
        transfer.Transfer(v.z, "z");
        transfer.Transfer(v.w, "w");
    }
};

template<>
struct SerializeTraits<kinetra::xform>
{
    static const char* GetTypeString() { return "xform"; }
    // 12 + 16 + 12, the same figure StoredSize gives for an xform.
    static constexpr size_t kMinimumStoredSize = 40;

    template<class TransferFunction>
    static void Transfer(kinetra::xform& x, TransferFunction& transfer)
    {
        transfer.Transfer(x.t, "t", 0x200000);
        transfer.Transfer(x.q, "q", 0x200000);
        transfer.Transfer(x.s, "s", 0x200000);
    }
};

// The type tree, converting and streamed branches describe one layout, a count followed by the
// elements, so a change to one has to be made in the others too.
template<class T>
struct SerializeTraits<kinetra::BlobArray<T>>
{
    static const char* GetTypeString() { return "vector"; }
    // An empty array still stores its 32-bit count.
    static constexpr size_t kMinimumStoredSize = 4;
    static constexpr bool kTransfersMembers = false;

    template<class TransferFunction>
    static void Transfer(kinetra::BlobArray<T>& data, TransferFunction& transfer)
    {
        using namespace kinetra::transfer_detail;
        if constexpr (kIsTypeTree<TransferFunction>)
        {
            transfer.BeginArrayTransfer("Array", "Array", nullptr, 0);
            // One default element describes the type of them all; the array's own contents are not
            // looked at, so an empty array gives the same tree as a full one.
            T element{};
            constexpr bool kVector = std::is_same_v<T, kinetra::float3> || std::is_same_v<T, kinetra::float4>;
            transfer.Transfer(element, "data", kVector ? 0x200000 : 0);
            transfer.EndArrayTransfer();
        }
        else if constexpr (kIsConvertingRead<TransferFunction>)
        {
            int32_t count = 0;
            // When the array is not found, data keeps its old count and pointer.
            if (transfer.BeginArrayTransfer("Array", "Array", count) == SafeBinaryRead::kNotFound)
                return;
            // The count comes from the stored data, so it is checked before it sizes the
            // allocation.
            count = transfer.CheckArrayCount(count);
            RuntimeBaseAllocator* allocator = AllocatorOf(transfer.GetUserData());
            data.count = 0;
            data.data.Set(nullptr);
            if (count > 0 && allocator != nullptr)
            {
                T* elements = static_cast<T*>(allocator->Allocate(sizeof(T) * size_t(count), alignof(T)));
                if (elements != nullptr)
                {
                    // Value construction zeroes what the read may leave untouched: a float3's w,
                    // or an element that could not be converted.
                    for (int32_t i = 0; i < count; ++i)
                        new (&elements[i]) T();
                    ReadConvertedElements(transfer, elements, count);
                    // Pointer and count are set only once the elements are read. Without an
                    // allocator or memory the array stays empty, never a count with no storage
                    // behind it.
                    data.data.Set(elements);
                    data.count = uint32_t(count);
                }
            }
            transfer.EndArrayTransfer();
        }
        else if constexpr (TransferFunction::kIsReading)
        {
            const int32_t count = transfer.ReadCount(StoredSize<T>());
            RuntimeBaseAllocator* allocator = AllocatorOf(transfer.GetUserData());
            // A fresh allocation; the old storage belongs to whoever made it.
            data.count = 0;
            data.data.Set(nullptr);
            if (count > 0 && allocator != nullptr)
            {
                T* elements = static_cast<T*>(allocator->Allocate(sizeof(T) * size_t(count), alignof(T)));
                if (elements != nullptr)
                {
                    // Elements are built and read at their final address. A nested OffsetPtr
                    // stores the distance from itself to its target, so moving an element
                    // afterwards would break it.
                    for (int32_t i = 0; i < count; ++i)
                        new (&elements[i]) T();
                    for (int32_t i = 0; i < count; ++i)
                        TransferElement(elements[i], transfer);
                    data.data.Set(elements);
                    data.count = uint32_t(count);
                }
            }
        }
        else
        {
            // Written as the signed 32-bit count that the reading branch expects, with the
            // elements following directly.
            int32_t count = int32_t(data.count);
            transfer.TransferBasicData(count);
            for (uint32_t i = 0; i < data.count; ++i)
                TransferElement(data[i], transfer);
        }
        // Bools take one byte each, so an array of 3 would leave the next value off a four-byte
        // boundary.
        if constexpr (std::is_same_v<T, bool>)
            transfer.Align();
    }
};

template<class T>
struct SerializeTraits<kinetra::OffsetPtr<T>>
{
    static const char* GetTypeString() { return "OffsetPtr"; }
    static constexpr size_t kMinimumStoredSize = 1;
    static constexpr bool kTransfersMembers = false;

    // A null pointer gets a default target from the transfer's allocator first.
    template<class TransferFunction>
    static void Transfer(kinetra::OffsetPtr<T>& data, TransferFunction& transfer)
    {
        // Described from a local default target, so building a type tree neither allocates nor
        // touches data.
        if constexpr (kinetra::transfer_detail::kIsTypeTree<TransferFunction>)
        {
            T element{};
            transfer.Transfer(element, "data");
            return;
        }
        // This applies to writes as well as reads: a null pointer being written is given a target
        // too, and its default values are stored. A pointer already set keeps its target, which a
        // read fills in place, whereas a BlobArray gets new storage.
        if (data.IsNull())
        {
            RuntimeBaseAllocator* allocator = kinetra::transfer_detail::AllocatorOf(transfer.GetUserData());
            void* memory = allocator != nullptr ? allocator->Allocate(sizeof(T), alignof(T)) : nullptr;
            if (memory == nullptr)
                return;
            data.Set(new (memory) T());
        }
        // Only the target is stored, with no offset and no null marker.
        transfer.Transfer(*data.Get(), "data");
    }
};

// Kinetra structures are plain data whose inner pointers are offsets from the pointer's own
// address, so a tree packed into one block stays valid wherever the block is copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "Modules/Animation/kinetra/memory/Allocators.h"

namespace kinetra
{
    template<class T>
    class OffsetPtr
    {
    public:
        typedef T value_type;

        OffsetPtr() = default;
        // Copying the bytes does not copy the pointer: a pointer moves only with its whole tree.
        OffsetPtr(const OffsetPtr&) = delete;
        OffsetPtr& operator=(const OffsetPtr&) = delete;

        T* Get() const
        {
            return m_Offset == 0 ? nullptr : reinterpret_cast<T*>(reinterpret_cast<intptr_t>(this) + m_Offset);
        }
        void Set(T* target)
        {
            m_Offset = target == nullptr ? 0 : reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(this);
        }
        OffsetPtr& operator=(T* target)
        {
            Set(target);
            return *this;
        }
        bool IsNull() const { return m_Offset == 0; }
        T* operator->() const { return Get(); }
        T& operator*() const { return *Get(); }
        T& operator[](size_t i) const { return Get()[i]; }
        int64_t GetOffset() const { return m_Offset; }
        void SetOffset(int64_t offset) { m_Offset = offset; }

    private:
        int64_t m_Offset = 0;
    };

    // A count and an offset pointer to count contiguous elements; 16 bytes.
    template<class T>
    struct BlobArray
    {
        typedef T value_type;

        uint32_t count = 0;
        OffsetPtr<T> data;

        T* begin() const { return data.Get(); }
        T* end() const { return data.Get() + count; }
        T& operator[](size_t i) const { return data.Get()[i]; }
        uint32_t size() const { return count; }
    };

    struct alignas(16) float3
    {
        float x, y, z, w;  // w: unused slot, zero in fresh arrays
    };

    struct alignas(16) float4
    {
        float x, y, z, w;
    };

    struct alignas(16) xform
    {
        float3 t;
        float4 q;
        float3 s;
    };

    static_assert(sizeof(OffsetPtr<int>) == 8 && sizeof(BlobArray<int>) == 16, "blob pointer layout");
    static_assert(offsetof(BlobArray<int>, data) == 8, "the array pointer follows its count at byte 8");
    static_assert(sizeof(float3) == 16 && sizeof(float4) == 16 && sizeof(xform) == 48, "blob vector layout");

    inline float3 Float3(float x, float y, float z)
    {
        return float3{x, y, z, 0.0f};
    }
    inline float4 Float4(float x, float y, float z, float w)
    {
        return float4{x, y, z, w};
    }
    inline xform IdentityXform()
    {
        return xform{Float3(0, 0, 0), Float4(0, 0, 0, 1), Float3(1, 1, 1)};
    }

    template<class T>
    struct IsOffsetPtr : std::false_type
    {
    };
    template<class T>
    struct IsOffsetPtr<OffsetPtr<T>> : std::true_type
    {
    };
    template<class T>
    struct IsBlobArray : std::false_type
    {
    };
    template<class T>
    struct IsBlobArray<BlobArray<T>> : std::true_type
    {
    };
    template<class T>
    constexpr bool kIsBlobLeaf = std::is_arithmetic_v<T> || std::is_same_v<T, float3> || std::is_same_v<T, float4> ||
        std::is_same_v<T, xform>;

    // Allocates count zeroed elements at the element's alignment and links them; nothing for 0.
    template<class T>
    void CreateBlobArray(BlobArray<T>& array, uint32_t count, RuntimeBaseAllocator& allocator)
    {
        array.count = count;
        if (count == 0)
        {
            array.data.Set(nullptr);
            return;
        }
        T* elements = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T)));
        std::memset(static_cast<void*>(elements), 0, sizeof(T) * count);
        array.data.Set(elements);
    }

    template<class T>
    void DestroyBlobArray(BlobArray<T>& array, RuntimeBaseAllocator& allocator)
    {
        allocator.Deallocate(array.data.Get());
        array.data.Set(nullptr);
        array.count = 0;
    }

    // count pointers at the given alignment, each to the same target (or null).
    template<class T>
    void CreateOffsetPtrArray(BlobArray<OffsetPtr<T>>& array, uint32_t count, T* target, size_t alignment,
        RuntimeBaseAllocator& allocator)
    {
        array.count = count;
        array.data.Set(nullptr);
        if (count == 0)
            return;
        OffsetPtr<T>* elements = static_cast<OffsetPtr<T>*>(
            allocator.Allocate(sizeof(OffsetPtr<T>) * count, alignment));
        for (uint32_t i = 0; i < count; ++i)
            (new (&elements[i]) OffsetPtr<T>())->Set(target);
        array.data.Set(elements);
    }

    // count arrays at the given alignment, each a copy of the model: same count, same elements.
    template<class T>
    void CreateBlobArrayArray(BlobArray<BlobArray<T>>& array, uint32_t count, const BlobArray<T>& model,
        size_t alignment, RuntimeBaseAllocator& allocator)
    {
        array.count = count;
        array.data.Set(nullptr);
        if (count == 0)
            return;
        BlobArray<T>* elements = static_cast<BlobArray<T>*>(
            allocator.Allocate(sizeof(BlobArray<T>) * count, alignment));
        for (uint32_t i = 0; i < count; ++i)
        {
            BlobArray<T>* element = new (&elements[i]) BlobArray<T>();
            element->count = model.count;
            element->data.Set(model.data.Get());
        }
        array.data.Set(elements);
    }

    template<class T>
    void CopyBlobArrayOut(const BlobArray<T>& array, T* out)
    {
        for (uint32_t i = 0; i < array.count; ++i)
            out[i] = array[i];
    }
}

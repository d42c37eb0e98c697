// Packing a kinetra tree into one block, and taking in a packed block from outside. Each structure
// lists its members in declaration order in its Transfer member, as the engine's transfers do:
// transfer.Transfer(member, "name") once per member.
#pragma once

#include <cstring>

#include "Modules/Animation/kinetra/Blob.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace kinetra
{
    // Depth-first layout in member order; every target at the blob's end rounded to its alignment;
    // all padding zero, so equal trees pack to equal bytes.
    class BlobPacker
    {
    public:
        BlobPacker() : m_Bytes(kMemTempAlloc) {}

        template<class T>
        void WriteRoot(const T& root)
        {
            m_Bytes.clear();
            const size_t position = Append(sizeof(T), alignof(T));
            WriteElement(root, position);
        }
        const dynamic_array<uint8_t>& GetBytes() const { return m_Bytes; }

        template<class T>
        void WriteElement(const T& source, size_t position)
        {
            if constexpr (std::is_same_v<T, float3>)
                std::memcpy(&m_Bytes[position], &source, 12);
            else if constexpr (std::is_same_v<T, xform>)
            {
                WriteElement(source.t, position);
                WriteElement(source.q, position + offsetof(xform, q));
                WriteElement(source.s, position + offsetof(xform, s));
            }
            else if constexpr (kIsBlobLeaf<T>)
                std::memcpy(&m_Bytes[position], &source, sizeof(T));
            else if constexpr (IsOffsetPtr<T>::value)
                WritePointer(source, position);
            else if constexpr (IsBlobArray<T>::value)
                WriteArray(source, position);
            else
            {
                MemberWriter writer{*this, reinterpret_cast<const uint8_t*>(&source), position};
                const_cast<T&>(source).Transfer(writer);
            }
        }

    private:
        struct MemberWriter
        {
            BlobPacker& packer;
            const uint8_t* base;
            size_t position;
            void Align() {}
            template<class M>
            void Transfer(const M& member, const char*, uint32_t = 0)
            {
                packer.WriteElement(member, position + size_t(reinterpret_cast<const uint8_t*>(&member) - base));
            }
        };

        size_t Append(size_t size, size_t alignment)
        {
            const size_t position = (m_Bytes.size() + alignment - 1) & ~(alignment - 1);
            m_Bytes.resize_initialized(position + size, uint8_t(0), true);
            return position;
        }

        void StoreOffset(size_t pointerPosition, size_t targetPosition)
        {
            const int64_t offset = int64_t(targetPosition) - int64_t(pointerPosition);
            std::memcpy(&m_Bytes[pointerPosition], &offset, sizeof(offset));
        }

        template<class U>
        void WritePointer(const OffsetPtr<U>& source, size_t position)
        {
            if (source.IsNull())
                return;
            const size_t target = Append(sizeof(U), alignof(U));
            StoreOffset(position, target);
            WriteElement(*source.Get(), target);
        }

        template<class U>
        void WriteArray(const BlobArray<U>& source, size_t position)
        {
            std::memcpy(&m_Bytes[position], &source.count, sizeof(uint32_t));
            if (source.count == 0 || source.data.IsNull())
                return;
            const size_t target = Append(sizeof(U) * source.count, alignof(U));
            StoreOffset(position + offsetof(BlobArray<U>, data), target);
            for (uint32_t i = 0; i < source.count; ++i)
                WriteElement(source[i], target + i * sizeof(U));
        }

        dynamic_array<uint8_t> m_Bytes;
    };

    // Checks that every offset of a packed tree lands inside the block, aligned, with room for its
    // target, and that booleans hold 0 or 1. Depth and the number of elements visited are bounded,
    // so pointers that loop back are refused instead of followed forever.
    class BlobValidator
    {
    public:
        enum
        {
            kMaxDepth = 32,
        };
        BlobValidator(const uint8_t* base, size_t size) : m_Base(base), m_Size(size), m_Budget(size + 64) {}

        template<class T>
        bool CheckRoot()
        {
            return sizeof(T) <= m_Size && CheckElement<T>(0, 0);
        }

        template<class T>
        bool CheckElement(size_t position, int depth)
        {
            if (m_Budget == 0 || depth > kMaxDepth)
                return false;
            --m_Budget;
            if constexpr (std::is_same_v<T, bool>)
                return m_Base[position] <= 1;
            else if constexpr (kIsBlobLeaf<T>)
                return true;
            else if constexpr (IsOffsetPtr<T>::value)
            {
                typedef typename T::value_type U;
                size_t target = 0;
                if (!Resolve(position, sizeof(U), alignof(U), target))
                    return false;
                return target == kNull || CheckElement<U>(target, depth + 1);
            }
            else if constexpr (IsBlobArray<T>::value)
            {
                typedef typename T::value_type U;
                uint32_t count = 0;
                std::memcpy(&count, m_Base + position, sizeof(count));
                size_t target = 0;
                if (count == 0)
                    return Resolve(position + offsetof(T, data), 0, 1, target) && target == kNull;
                if (!Resolve(position + offsetof(T, data), sizeof(U) * size_t(count), alignof(U), target) ||
                    target == kNull)
                    return false;
                if (count > m_Budget)
                    return false;
                for (uint32_t i = 0; i < count; ++i)
                    if (!CheckElement<U>(target + i * sizeof(U), depth + 1))
                        return false;
                return true;
            }
            else
            {
                MemberChecker checker{*this, reinterpret_cast<const uint8_t*>(m_Base + position), position, depth,
                    true};
                reinterpret_cast<T*>(const_cast<uint8_t*>(m_Base + position))->Transfer(checker);
                return checker.ok;
            }
        }

    private:
        static constexpr size_t kNull = ~size_t(0);

        struct MemberChecker
        {
            BlobValidator& validator;
            const uint8_t* base;
            size_t position;
            int depth;
            bool ok;
            void Align() {}
            template<class M>
            void Transfer(const M& member, const char*, uint32_t = 0)
            {
                if (ok)
                    ok = validator.CheckElement<M>(position + size_t(reinterpret_cast<const uint8_t*>(&member) - base),
                        depth);
            }
        };

        // The target of the offset stored at position: kNull for 0, false when it does not fit.
        bool Resolve(size_t position, size_t bytes, size_t alignment, size_t& target) const
        {
            int64_t offset = 0;
            std::memcpy(&offset, m_Base + position, sizeof(offset));
            if (offset == 0)
            {
                target = kNull;
                return true;
            }
            if (offset < -int64_t(position) || offset > int64_t(m_Size - position))
                return false;
            target = size_t(int64_t(position) + offset);
            return target % alignment == 0 && bytes <= m_Size - target;
        }

        const uint8_t* m_Base;
        size_t m_Size;
        size_t m_Budget;
    };

    // Packs a tree into one block from the allocator (alignment 16); null when the allocator has no
    // room. The copy is released with one Deallocate of its root.
    template<class T>
    T* PackBlob(const T& root, RuntimeBaseAllocator& allocator, size_t* outSize = nullptr)
    {
        BlobPacker packer;
        packer.WriteRoot(root);
        const dynamic_array<uint8_t>& bytes = packer.GetBytes();
        void* block = allocator.Allocate(bytes.size(), 16);
        if (block == nullptr)
            return nullptr;
        std::memcpy(block, bytes.data(), bytes.size());
        if (outSize != nullptr)
            *outSize = bytes.size();
        return static_cast<T*>(block);
    }

    // The block must be 16-aligned (as every allocator hands out blobs).
    template<class T>
    bool ValidateBlob(const void* bytes, size_t size)
    {
        if (bytes == nullptr || (reinterpret_cast<uintptr_t>(bytes) & 15) != 0)
            return false;
        BlobValidator validator(static_cast<const uint8_t*>(bytes), size);
        return validator.CheckRoot<T>();
    }

    // Takes a packed tree from outside into the allocator: null, and the copy released again, when
    // an offset points outside the block or the block is otherwise malformed.
    template<class T>
    T* RelocateBlob(const void* bytes, size_t size, RuntimeBaseAllocator& allocator)
    {
        if (bytes == nullptr || size < sizeof(T))
            return nullptr;
        void* block = allocator.Allocate(size, 16);
        if (block == nullptr)
            return nullptr;
        std::memcpy(block, bytes, size);
        if (!ValidateBlob<T>(block, size))
        {
            allocator.Deallocate(block);
            return nullptr;
        }
        return static_cast<T*>(block);
    }
}

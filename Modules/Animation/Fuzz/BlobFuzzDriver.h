// Shared by the blob relocation fuzz target and its mutation test: a selector byte picks the root
// type, the rest is a packed blob; an accepted blob is walked element by element.
#pragma once

#include <cstring>
#include <vector>

#include "Modules/Animation/kinetra/BlobWrite.h"
#include "Modules/Animation/kinetra/ValueArray.h"

namespace blob_fuzz
{
    using namespace kinetra;

    // Self-referencing test type that combines a scalar, arrays, a single pointer and an array of
    // pointers, so relocation has to follow nested and repeated offsets.
    struct Node
    {
        uint32_t id = 0;
        BlobArray<float4> values;
        OffsetPtr<Node> child;
        BlobArray<OffsetPtr<Node>> children;
        BlobArray<bool> flags;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(id, "id");
            transfer.Transfer(values, "values");
            transfer.Transfer(child, "child");
            transfer.Transfer(children, "children");
            transfer.Transfer(flags, "flags");
        }
    };

    // Reads every element reachable from an accepted blob; depth is bounded by the validator.
    struct Walker
    {
        float sum = 0.0f;
        // Does nothing, but lets a Transfer method that asks for alignment compile against this
        // walker.
        void Align() {}
        template<class T>
        void Transfer(const T& member, const char* = nullptr, uint32_t = 0)
        {
            // The branch order matters: bool also counts as arithmetic, so it has to be caught
            // before the general number case. Vectors add only x, y and z.
            if constexpr (std::is_same_v<T, bool>)
                sum += member ? 1.0f : 0.0f;
            else if constexpr (std::is_same_v<T, float3> || std::is_same_v<T, float4>)
                sum += member.x + member.y + member.z;
            else if constexpr (std::is_same_v<T, xform>)
                sum += member.t.x + member.q.w;
            else if constexpr (std::is_arithmetic_v<T>)
                sum += float(member);
            else if constexpr (IsOffsetPtr<T>::value)
            {
                // A null offset is a valid end of the walk, as in a leaf node without a child.
                if (!member.IsNull())
                    Transfer(*member.Get());
            }
            else if constexpr (IsBlobArray<T>::value)
            {
                for (uint32_t i = 0; i < member.count; ++i)
                    Transfer(member[i]);
            }
            else
                const_cast<T&>(member).Transfer(*this);
        }
    };

    template<class T>
    float Relocate(const uint8_t* data, size_t size)
    {
        kinetra::memory::HeapAllocator heap(kMemAnimation);
        // A null root means the blob was rejected, which counts as a normal result of 0 rather
        // than a failure. An accepted root belongs to this heap and is released after the walk.
        T* root = RelocateBlob<T>(data, size, heap);
        if (root == nullptr)
            return 0.0f;
        Walker walker;
        walker.Transfer(*root);
        heap.Deallocate(root);
        return walker.sum;
    }

    inline float Run(const uint8_t* data, size_t size)
    {
        if (size == 0)
            return 0.0f;
        // The remainder keeps any first byte usable: 7 % 4 is 3 and picks Node. The selector is
        // stripped before relocation, so a one-byte input tries an empty blob.
        switch (data[0] % 4)
        {
            case 0: return Relocate<ValueArray>(data + 1, size - 1);
            case 1: return Relocate<ValueArrayConstant>(data + 1, size - 1);
            case 2: return Relocate<ValueArrayMask>(data + 1, size - 1);
            default: return Relocate<Node>(data + 1, size - 1);
        }
    }

    // Packed blobs of each root type, each behind its selector byte.
    inline std::vector<std::vector<uint8_t>> Seeds()
    {
        kinetra::memory::ChainedAllocator chain(1024, kMemTempAlloc);
        std::vector<std::vector<uint8_t>> seeds;
        auto add = [&](uint8_t selector, const auto& root) {
            BlobPacker packer;
            packer.WriteRoot(root);
            std::vector<uint8_t> bytes(1, selector);
            bytes.insert(bytes.end(), packer.GetBytes().begin(), packer.GetBytes().end());
            seeds.push_back(bytes);
        };
        // Created as six floats, then retyped one by one. The types must be in place before
        // CreateValueArray and CreateValueArrayMask are given the constant.
        ValueArrayConstant* constant = CreateValueArrayConstant(kFloatType, 6, chain);
        const uint32_t types[6] = {kPositionType, kQuaternionType, kScaleType, kIntType, kBoolType, kTriggerType};
        for (uint32_t i = 0; i < 6; ++i)
            constant->m_ValueArray[i].m_Type = types[i];
        ValueArray* values = CreateValueArray(constant, chain);
        // Index 1 counts on two bool slots, one for the bool entry and one for the trigger that
        // shares their storage.
        values->m_BoolValues[1] = true;
        // The selector numbers must match the cases in Run, or a seed would be read as the wrong
        // root type.
        add(0, *values);
        add(1, *constant);
        add(2, *CreateValueArrayMask(constant, chain));

        Node* root = new (chain.Allocate(sizeof(Node), alignof(Node))) Node();
        Node* leaf = new (chain.Allocate(sizeof(Node), alignof(Node))) Node();
        CreateBlobArray(leaf->values, 2, chain);
        CreateBlobArray(leaf->flags, 3, chain);
        // The same leaf is reached through child and through children[0], so the packed form
        // covers a target with two references.
        root->child = leaf;
        CreateBlobArray(root->children, 2, chain);
        root->children[0] = leaf;
        add(3, *root);
        return seeds;
    }
}

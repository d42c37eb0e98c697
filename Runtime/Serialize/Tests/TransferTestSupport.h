// Streamed writes and reads of a value for the transfer tests, its type tree, and a converting read of
// bytes through a tree (the safe reader, by field names).
#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

namespace TransferTests
{
    // An object transfers as its own class (VirtualTransfer); other values through Transfer.
    template<class T, class TransferFunction>
    void TransferValue(T& value, TransferFunction& transfer)
    {
        if constexpr (requires { value.VirtualTransfer(transfer); })
            value.VirtualTransfer(transfer);
        else
            value.Transfer(transfer);
    }

    template<class T>
    dynamic_array<uint8_t> WriteStreamed(T& value)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        TransferValue(value, write);
        write.GetCachedWriter().CompleteWriting();
        return bytes;
    }

    template<class T>
    void ReadStreamed(T& value, const dynamic_array<uint8_t>& bytes, MemLabelId label = kMemTempAlloc)
    {
        MemoryCacheReader source(bytes);
        StreamedReadTransfer read(0, label);
        read.GetCachedReader().InitRead(source, 0, bytes.size());
        TransferValue(value, read);
    }

    template<class T>
    void RoundTrip(T& source, T& destination, MemLabelId label = kMemTempAlloc)
    {
        ReadStreamed(destination, WriteStreamed(source), label);
    }

    // The tree of the value's layout under "Base".
    template<class T>
    void BuildTree(T& value, TypeTree& tree)
    {
        TypeTreeBuilder builder(tree, 0);
        builder.BeginTransfer("Base", T::GetTypeString(), &value, 0);
        value.Transfer(builder);
        builder.EndTransfer();
    }

    // Reads bytes laid out as the tree says into the value; the root's match (SafeBinaryRead::kNotFound,
    // nothing read, kMatchesType, ...).
    template<class T>
    int ReadThroughTree(T& value, const TypeTree& tree, const dynamic_array<uint8_t>& bytes,
        MemLabelId label = kMemTempAlloc)
    {
        MemoryCacheReader source(bytes);
        SafeBinaryRead read;
        read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, label);
        read.InitRead(source);
        const int match = read.BeginTransfer("Base", T::GetTypeString(), nullptr, true);
        if (match == SafeBinaryRead::kNotFound)
            return match;
        value.Transfer(read);
        read.EndTransfer();
        return match;
    }

    // Reads bytes laid out as the tree says into an object from the tree's root, as a file's objects are read.
    template<class T>
    void ReadObjectThroughTree(T& value, const TypeTree& tree, const dynamic_array<uint8_t>& bytes,
        MemLabelId label = kMemBaseObject)
    {
        MemoryCacheReader source(bytes);
        SafeBinaryRead read;
        read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, label);
        read.InitRead(source);
        TransferValue(value, read);
    }

    // Writes `stored` with its own layout and reads it back into `target` by field names.
    template<class Stored, class T>
    int ReadConverting(Stored& stored, T& target, MemLabelId label = kMemTempAlloc)
    {
        TypeTree tree(kMemTypeTree);
        BuildTree(stored, tree);
        return ReadThroughTree(target, tree, WriteStreamed(stored), label);
    }

    // A child node added under parent, and the child of that name (an empty iterator when there is none).
    inline TypeTreeIterator AddTreeNode(TypeTree& tree, const TypeTreeIterator& parent, const char* name,
        const char* type, int32_t byteSize, uint32_t metaFlags = 0)
    {
        TypeTreeIterator node(&tree, tree.data, tree.AddChildNode(parent.index));
        node.SetName(name);
        node.SetType(type);
        node.GetNodeMutable().byteSize = byteSize;
        node.GetNodeMutable().metaFlags = metaFlags;
        return node;
    }

    inline TypeTreeIterator TreeChild(const TypeTreeIterator& parent, const char* name)
    {
        for (TypeTreeIterator c = parent.Children(); c; c = c.Next())
            if (std::string(c.Name()) == name)
                return c;
        return TypeTreeIterator();
    }
}

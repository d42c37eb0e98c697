// Stored forms of objects for the settings tests: written by the engine's own writer, read back
// as stored or through a type tree (the converting reader), as the loader reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"

namespace SettingsTests
{
    inline std::vector<uint8_t> WriteStored(Object& object)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        object.VirtualTransfer(write);
        write.GetCachedWriter().CompleteWriting();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    inline void ReadStored(Object& object, const std::vector<uint8_t>& data)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(data.begin(), data.end());
        MemoryCacheReader source(bytes);
        StreamedReadTransfer read(0, kMemBaseObject);
        read.GetCachedReader().InitRead(source, 0, bytes.size());
        object.VirtualTransfer(read);
        read.GetCachedReader().End();
    }

    // As the loader does for a stored layout that differs: Reset, then read by name.
    inline void ReadConverting(Object& object, const TypeTree& tree, const std::vector<uint8_t>& data)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(data.begin(), data.end());
        MemoryCacheReader source(bytes);
        SafeBinaryRead read;
        read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
        read.InitRead(source);
        object.Reset();
        object.VirtualTransfer(read);
    }

    // The object's own tree with its stored bytes.
    struct StoredObject
    {
        TypeTree tree;
        std::vector<uint8_t> bytes;
    };
    inline void Store(Object& object, StoredObject& out)
    {
        GenerateTypeTree(&object, 0, out.tree);
        out.bytes = WriteStored(object);
    }

    // Every node name of a type tree, depth first.
    inline std::vector<std::string> NodeNames(const TypeTree& tree)
    {
        std::vector<std::string> names;
        for (size_t i = 0; i < tree.data->nodes.size(); ++i)
            names.push_back(TypeTreeIterator(&tree, tree.data, i).Name());
        return names;
    }
}

// Stored-form helpers for the light and render settings tests: a copy through the project's
// serialized-file writer, and a copy through a type tree whose version (and one field's name) the
// test may change, as old data would store it.
#pragma once

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace LightTests
{
    // Writes the source as a serialized file and reads it back into the target.
    inline void CopyThroughSerializedFile(Object& source, Object& target)
    {
        SerializedFileWriter writer;
        writer.AddObject(source, 3);
        const std::vector<uint8_t> file = writer.Write();
        SerializedFile* serialized = new SerializedFile();
        ASSERT_EQ(0, serialized->InitializeReadFromMemory("lights.assets", file.data(), file.size(), 0));
        serialized->ReadObject(3, 1, true, nullptr, nullptr, target);
        serialized->Release();
    }

    // Reads the source's stored bytes into the target through its tree as `edit` changes it.
    template<class Edit>
    void CopyThroughEditedTree(Object& source, Object& target, Edit edit)
    {
        TypeTree generated;
        ASSERT_TRUE(GenerateTypeTree(&source, 0, generated));
        TypeTree tree;
        tree.data->CopyFrom(*generated.data);
        edit(tree);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        source.VirtualTransfer(write);
        write.GetCachedWriter().CompleteWriting();
        MemoryCacheReader reader(bytes);
        SafeBinaryRead read;
        read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
        read.InitRead(reader);
        target.VirtualTransfer(read);
    }

    // Reads the source's stored bytes into the target through its tree with the root version
    // replaced; `renameFrom`/`renameTo` renames one top-level field of the stored tree.
    inline void CopyThroughOldTree(Object& source, Object& target, int16_t storedVersion,
        const char* renameFrom = nullptr, const char* renameTo = nullptr)
    {
        CopyThroughEditedTree(source, target, [&](TypeTree& tree) {
            tree.data->nodes[0].version = storedVersion;
            if (renameFrom == nullptr)
                return;
            bool renamed = false;
            for (TypeTreeNode& node : tree.data->nodes)
                if (node.level == 1 && std::strcmp(tree.GetString(node.nameStrOffset), renameFrom) == 0)
                {
                    node.nameStrOffset = tree.StoreString(renameTo);
                    renamed = true;
                }
            ASSERT_TRUE(renamed) << renameFrom;
        });
    }
}

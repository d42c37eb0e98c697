// Meshes for stored-form tests: made through the object model, written streamed or through a
// serialized file and read back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace MeshStoredFormTests
{
    inline Mesh* NewStoredMesh()
    {
        ObjectModelTests::EnsureObjectModelStarted();
        return static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    inline std::vector<uint8_t> StreamedMeshBytes(Mesh& mesh)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToVector(mesh, bytes);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // Written by the serialized file writer, read back through the file.
    inline void ReadThroughFile(Mesh& source, Mesh& target, bool bigEndian = false)
    {
        SerializedFileWriter writer;
        writer.bigEndian = bigEndian;
        writer.AddObject(source, 3);
        const std::vector<uint8_t> file = writer.Write();
        SerializedFile* serialized = new SerializedFile();
        ASSERT_EQ(0, serialized->InitializeReadFromMemory("mesh.assets", file.data(), file.size(), 0));
        serialized->ReadObject(3, 1, true, nullptr, nullptr, target);
        serialized->Release();
    }

    // Along the mesh's tree over its little-endian streamed form: reverses every index of
    // "m_IndexBuffer" (by the "m_IndexFormat" before it) and, with scalars, every scalar and count,
    // which makes the big-endian form. Other byte arrays (the vertex bytes) stay as they are.
    inline void SwapMeshStreamedForm(const TypeTreeIterator& it, uint8_t* bytes, size_t& pos, int32_t& indexSize,
        bool scalars)
    {
        const TypeTreeNode& node = it.GetNode();
        if (node.IsArray())
        {
            const TypeTreeIterator data = it.Children().Next();
            uint32_t count = 0;
            std::memcpy(&count, bytes + pos, 4);
            if (scalars)
                std::reverse(bytes + pos, bytes + pos + 4);
            pos += 4;
            if (data.GetNode().byteSize == 1 && data.ChildCount() == 0)
            {
                if (std::strcmp(it.Parent().Name(), "m_IndexBuffer") == 0)
                    for (uint32_t i = 0; i + uint32_t(indexSize) <= count; i += uint32_t(indexSize))
                        std::reverse(bytes + pos + i, bytes + pos + i + indexSize);
                pos += count;
            }
            else
                for (uint32_t i = 0; i < count; ++i)
                    SwapMeshStreamedForm(data, bytes, pos, indexSize, scalars);
        }
        else if (it.ChildCount() == 0)
        {
            const size_t size = size_t(node.byteSize);
            if (std::strcmp(it.Name(), "m_IndexFormat") == 0)
            {
                int32_t format = 0;
                std::memcpy(&format, bytes + pos, 4);
                indexSize = format == kIndexFormat16 ? 2 : 4;
            }
            if (scalars)
                std::reverse(bytes + pos, bytes + pos + size);
            pos += size;
        }
        else
            for (TypeTreeIterator child = it.Children(); child; child = child.Next())
                SwapMeshStreamedForm(child, bytes, pos, indexSize, scalars);
        if (node.metaFlags & TransferMetaFlags::AlignAfter)
            pos = (pos + 3) & ~size_t(3);
    }

    // A source and a target mesh, destroyed with the holder.
    struct StoredMeshes
    {
        Mesh* source = NewStoredMesh();
        Mesh* target = NewStoredMesh();
        ~StoredMeshes()
        {
            Object::DestroyObject(source);
            Object::DestroyObject(target);
        }
    };
}

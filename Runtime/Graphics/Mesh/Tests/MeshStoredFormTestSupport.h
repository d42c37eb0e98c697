// Meshes for stored-form tests: made through the object model, written streamed or through a
// serialized file and read back.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferUtility.h"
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

// A shader from a fixture writer, written as an asset and read back, as the player reads its shaders.
#pragma once

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

// Builds a shader from the writer and the blobs, streams it into a byte array, destroys it, then
// reads the bytes into a newly produced Shader and awakens that. The first shader is gone before
// the second exists, so the result has its data from the bytes. The caller must destroy it.
inline Shader* LoadShaderAssetForTest(const ShaderFixtureWriter& writer, const ShaderPlatformBlobs& blobs)
{
    Shader* stored = writer.CreateShaderForWriting(blobs);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        // The scope ends the sink and the writer before the bytes are read.
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        stored->VirtualTransfer(write);
        write.GetCachedWriter().CompleteWriting();
    }
    Object::DestroyObject(stored);
    Shader* shader = static_cast<Shader*>(
        Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectDefault));
    MemoryCacheReader source(bytes);
    StreamedReadTransfer read(0, kMemTempAlloc);
    read.GetCachedReader().InitRead(source, 0, bytes.size());
    shader->VirtualTransfer(read);
    shader->AwakeFromLoad(0);
    return shader;
}

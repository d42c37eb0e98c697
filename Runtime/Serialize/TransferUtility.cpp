#include "Runtime/Serialize/TransferUtility.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTreeCache.h"

void WriteObjectToVector(Object& object, dynamic_array<uint8_t>& data, uint32_t flags)
{
    data.clear_dealloc();
    MemoryCacheWriter memoryWriter(data);
    StreamedWriteTransfer transfer(flags, -2);
    CachedWriter& writer = transfer.GetCachedWriter();
    writer.InitWrite(memoryWriter);
    object.VirtualTransfer(transfer);
    const size_t written = writer.GetPosition();
    const bool completed = writer.CompleteWriting();
    if (!completed || written != data.size())
        LUDEX_LOG_ERROR("Error while writing serialized data.");
}

void ReadObjectFromVector(Object* object, const dynamic_array<uint8_t>& data, uint32_t flags)
{
    if (!object)
        return;
    MemoryCacheReader memoryReader(data);
    StreamedReadTransfer transfer(flags, object->GetMemoryLabel());
    CachedReader& reader = transfer.GetCachedReader();
    reader.InitRead(memoryReader, 0, data.size());
    object->VirtualTransfer(transfer);
    const size_t end = reader.End();
    if (reader.IsOutOfBounds() || end > data.size())
        LUDEX_LOG_ERROR("Error while reading serialized data.");
}

void CopySerialized(Object& source, Object& destination)
{
    if (source.GetType() != destination.GetType())
    {
        LUDEX_LOG_ERROR("Source and Destination Types do not match");
        return;
    }
    if (source.HasPerInstanceLayout())
    {
        TypeTree a(kMemTypeTree), b(kMemTypeTree);
        GenerateTypeTree(&source, TransferInstructionFlags::CopyingObject, a);
        GenerateTypeTree(&destination, TransferInstructionFlags::CopyingObject, b);
        if (!TypeTreeEqual(a.Root(), b.Root()))
        {
            LUDEX_LOG_ERROR("Source and Destination Types do not match");
            return;
        }
    }
    dynamic_array<uint8_t> buffer(kMemDefault);
    WriteObjectToVector(source, buffer, TransferInstructionFlags::CopyingObject);
    ReadObjectFromVector(&destination, buffer, TransferInstructionFlags::CopyingObject);
    destination.CheckConsistency();
    destination.AwakeFromLoad(0);
}

#include "Runtime/Serialize/TransferUtility.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTreeCache.h"

void WriteObjectToVector(Object& object, dynamic_array<uint8_t>& data, uint32_t flags)
{
    data.clear_dealloc();
    StreamedWriteTransfer transfer(flags, -2);
    CachedWriter& writer = transfer.GetCachedWriter();
    writer.InitWrite(data);
    object.VirtualTransfer(transfer);
    const bool completed = writer.CompleteWriting();
    if (!completed || writer.GetPosition() != data.size())
        LUDEX_LOG_ERROR("Error while writing serialized data.");
}

void ReadObjectFromVector(Object* object, const dynamic_array<uint8_t>& data, uint32_t flags)
{
    if (!object)
        return;
    StreamedReadTransfer transfer(flags, object->GetMemoryLabel());
    CachedReader& reader = transfer.GetCachedReader();
    reader.InitRead(data.data(), 0, data.size());
    reader.SetPathName("MemoryStream");
    object->VirtualTransfer(transfer);
    if (reader.IsOutOfBounds() || reader.GetPosition() > data.size())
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

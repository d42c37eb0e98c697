/*
 * Builds vertex blocks in a chosen stored form and reads such blocks back through the converting
 * reader. Both writers fill one form structure, whose single transfer routine produces the type
 * tree and then the bytes. The reading function takes that pair and fills a vertex block from it.
 */
#include "Tools/SerializedFileWriter/VertexDataWriter.h"

#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
    // Count, then the mask or the records, then the raw bytes.
    struct StoredVertexDataForm
    {
        uint32_t vertexCount = 0;
        // Chooses which of the mask and the records is transferred; the other is left out of both
        // tree and bytes.
        bool oldMask = false;
        uint32_t mask = 0;
        dynamic_array<VertexDataChannelRecord> records{kMemTempAlloc};
        std::vector<uint8_t> data;
        // Runs once with the tree builder and once with the binary writer, so the order of fields
        // here fixes both. A field added here appears in both at the same place.
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(vertexCount, "m_VertexCount", 1);
            if (oldMask)
                transfer.Transfer(mask, "m_CurrentChannels", 1);
            else
                transfer.Transfer(records, "m_Channels", 1);
            transfer.Align();
            int32_t size = int32_t(data.size());
            transfer.TransferTypelessDataHeader(size, "m_DataSize", 1);
            transfer.TransferTypelessDataData(size, data.data());
        }
    };

    void WriteForm(StoredVertexDataForm& form, int32_t version, TypeTree& tree, dynamic_array<uint8_t>& bytes)
    {
        {
            TypeTreeBuilder builder(tree, 0);
            builder.BeginTransfer("Base", "VertexData", &form, 0);
            form.Transfer(builder);
            builder.EndTransfer();
        }
        // The transfer sets no version, so it is put on the root node by hand, once the build has
        // created that node.
        tree.data->nodes[0].version = version;
        bytes.clear();
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        form.Transfer(write);
        // Ends the cached write while the sink and the writer still exist.
        write.GetCachedWriter().CompleteWriting();
    }
}

void WriteVertexDataOldMask(uint32_t vertexCount, uint32_t oldMask, const std::vector<uint8_t>& data, TypeTree& tree,
    dynamic_array<uint8_t>& bytes)
{
    StoredVertexDataForm form;
    form.vertexCount = vertexCount;
    form.oldMask = true;
    form.mask = oldMask;
    form.data = data;
    WriteForm(form, 1, tree, bytes);
}

void WriteVertexDataRecords(int32_t version, uint32_t vertexCount, const std::vector<VertexDataChannelRecord>& records,
    const std::vector<uint8_t>& data, TypeTree& tree, dynamic_array<uint8_t>& bytes)
{
    StoredVertexDataForm form;
    form.vertexCount = vertexCount;
    for (const VertexDataChannelRecord& record : records)
        form.records.push_back(record);
    form.data = data;
    WriteForm(form, version, tree, bytes);
}

bool ReadVertexDataConverting(VertexData& data, const TypeTree& tree, const uint8_t* bytes, size_t size)
{
    dynamic_array<uint8_t> copy(kMemTempAlloc);
    copy.assign(bytes, bytes + size);
    MemoryCacheReader source(copy);
    SafeBinaryRead read;
    read.Setup(tree.Root(), 0, int64_t(size), 0, kMemTempAlloc);
    read.InitRead(source);
    // Only an answer of 1 goes on to read the fields; any other returns before the block is
    // touched.
    if (read.BeginTransfer("Base", "VertexData", nullptr, true) != 1)
        return false;
    const bool valid = TransferVertexData(read, data);
    read.EndTransfer();
    return valid;
}

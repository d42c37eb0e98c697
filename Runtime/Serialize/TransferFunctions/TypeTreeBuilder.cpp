#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"

#include "Runtime/Serialize/StreamingInfo.h"

TypeTreeBuilder::TypeTreeBuilder(TypeTree& tree, uint32_t flags)
    : TransferBase(flags)
    , m_Tree(&tree)
    , m_ObjectStart(nullptr)
    , m_ObjectSize(0)
    , m_SecondStart(nullptr)
    , m_SecondSize(0)
    , m_NextIndex(0)
    , m_RawBlockPending(false)
    , m_RootBegun(false)
{
    tree.data->transferFlags = flags;
}

void TypeTreeBuilder::BeginTransfer(const char* name, const char* typeName, const void* address, uint32_t metaFlags)
{
    TypeTreeIterator node;
    if (m_Current.IsNull())
    {
        node = m_Tree->Root();
        node.GetNodeMutable().metaFlags = metaFlags;
        m_RootBegun = true;
    }
    else
    {
        const uint32_t parentFlags = m_Current.GetNode().metaFlags;
        const size_t index = m_Tree->AddChildNode(m_Current.index);
        node = TypeTreeIterator(m_Tree, m_Tree->data, index);
        node.GetNodeMutable().metaFlags = (metaFlags | parentFlags) & ~uint32_t(TransferMetaFlags::ChildAligns);
    }
    node.SetType(typeName);
    node.SetName(name);
    TypeTreeNode& n = node.GetNodeMutable();
    n.byteSize = 0;
    if ((n.metaFlags & TransferMetaFlags::IndexOptional) && (m_Flags & TransferInstructionFlags::SkipOptionalIndex))
        n.index = -1;
    else
        n.index = m_NextIndex++;

    if (address)
    {
        const uint8_t* a = static_cast<const uint8_t*>(address);
        if (m_ObjectStart && a >= m_ObjectStart && uint64_t(a - m_ObjectStart) < m_ObjectSize)
            node.SetByteOffset(uint32_t(a - m_ObjectStart));
        else if (m_SecondStart && a >= m_SecondStart && uint64_t(a - m_SecondStart) < m_SecondSize)
            node.SetByteOffset(uint32_t(a - m_SecondStart) | 0x80000000u);
    }
    m_Current = node;
}

void TypeTreeBuilder::EndTransfer()
{
    const TypeTreeNode child = m_Current.GetNode();
    TypeTreeIterator parent = m_Current.Parent();
    m_Current = parent;
    if (parent.IsNull())
        return;
    TypeTreeNode& p = parent.GetNodeMutable();
    if (child.byteSize == -1 || p.byteSize == -1)
        p.byteSize = -1;
    else
        p.byteSize += child.byteSize;
    if (child.metaFlags & TransferMetaFlags::ChildAligns)
        p.metaFlags |= TransferMetaFlags::ChildAligns;
}

void TypeTreeBuilder::BeginArrayTransfer(const char* name, const char* typeName, const void* sizeAddress,
    uint32_t metaFlags)
{
    BeginTransfer(name, typeName, nullptr, metaFlags);
    m_Current.GetNodeMutable().typeFlags |= TypeTreeNode::kFlagIsArray;
    BeginTransfer("size", "int", sizeAddress, 0);
    m_Current.GetNodeMutable().byteSize = 4;
    EndTransfer();
}

void TypeTreeBuilder::EndArrayTransfer()
{
    m_Current.GetNodeMutable().byteSize = -1;
    EndTransfer();
}

void TypeTreeBuilder::Align()
{
    if (m_Current.IsNull())
        return;
    TypeTreeIterator child = m_Current.Children();
    if (child.IsNull())
        return;
    child.Last().GetNodeMutable().metaFlags |= TransferMetaFlags::AlignAfter;
    m_Current.GetNodeMutable().metaFlags |= TransferMetaFlags::ChildAligns;
}

void TypeTreeBuilder::SetVersion(int32_t version)
{
    if (!m_Current.IsNull())
        m_Current.GetNodeMutable().version = int16_t(version);
}

void TypeTreeBuilder::TransferString(core::string&)
{
    BeginArrayTransfer("Array", "Array", nullptr, 0x1);
    char c = 0;
    Transfer(c, "data");
    EndArrayTransfer();
    Align();
}

void TypeTreeBuilder::TransferPPtr(int32_t& instanceID, const ClassDescriptor*)
{
    int64_t pathID = 0;
    Transfer(instanceID, "m_FileID", 0x800001);
    Transfer(pathID, "m_PathID", 0x800001);
}

void TypeTreeBuilder::TransferTypelessDataHeader(int32_t& count, const char* name, uint32_t metaFlags)
{
    BeginArrayTransfer(name, "TypelessData", &count, metaFlags);
    uint8_t element = 0;
    Transfer(element, "data", metaFlags);
    m_RawBlockPending = true;
    EndArrayTransfer();
    Align();
}

void TypeTreeBuilder::TransferTypelessDataData(int32_t, const void*, uint32_t)
{
    m_RawBlockPending = false;
}

void TypeTreeBuilder::TransferStreamingInfo(StreamingInfo& info, const char* name, uint32_t metaFlags)
{
    BeginTransfer(name, "StreamingInfo", &info, metaFlags);
    Transfer(info.offset, "offset");
    Transfer(info.size, "size");
    Transfer(info.path, "path");
    EndTransfer();
}

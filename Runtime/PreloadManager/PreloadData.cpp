/*
 * Serializes a list of object references with its dependency strings and a layout flag, and turns
 * the references into instance IDs for a caller.
 */
#include "Runtime/PreloadManager/PreloadData.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_CLASS(PreloadData, NamedObject, 150, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(PreloadData)

PreloadData::PreloadData(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Assets(label), m_ExplicitDataLayout(false)
{
}

PreloadData::~PreloadData() {}

void PreloadData::GetAssetInstanceIDs(dynamic_array<int32_t>& out) const
{
    // Counts what out already holds, since the IDs are appended: 3 present and 5 assets reserve 8.
    out.reserve(out.size() + m_Assets.size(), false);
    for (const PPtr<Object>& asset : m_Assets)
        out.push_back(asset.GetInstanceID());
}

template<class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The order of these calls, aligns included, is the stored layout; changing it would misread
    // existing data.
    transfer.Transfer(m_Assets, "m_Assets");
    transfer.Align();
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    transfer.Align();
    transfer.Transfer(m_ExplicitDataLayout, "m_ExplicitDataLayout");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(PreloadData)

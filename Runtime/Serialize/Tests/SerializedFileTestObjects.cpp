/*
 * Implements the object classes of the serialized file tests, where one Transfer template per
 * class serves both reading and writing. The order of the calls in a Transfer is the order of the
 * fields in the stream, so moving a line changes the stored layout. NewLayoutObject and
 * OldLayoutObject share most field names but differ in order and types, and EnsureStarted
 * registers the rename that links their title fields.
 */
#include "Runtime/Serialize/Tests/SerializedFileTestObjects.h"

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TransferNameConversions.h"

namespace SerializedFileTests
{
    LUDEX_IMPLEMENT_CLASS(SampleObject, Object, kSampleClassID, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(SampleObject)
    LUDEX_IMPLEMENT_CLASS(NewLayoutObject, Object, kNewLayoutClassID, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(NewLayoutObject)
    LUDEX_IMPLEMENT_CLASS(OldLayoutObject, Object, kOldLayoutClassID, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(OldLayoutObject)
    LUDEX_IMPLEMENT_CLASS(ResourceHolderObject, Object, kResourceHolderClassID, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(ResourceHolderObject)

    void (*SampleObject::s_DuringRead)(SampleObject& object) = nullptr;

    template<class TransferFunction>
    void SampleObject::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Int, "m_Int");
        transfer.Transfer(m_Float, "m_Float");
        transfer.Transfer(m_Long, "m_Long");
        // Writes never reach the hook. When it runs, the three numbers have been read, while
        // m_Name and m_Values still hold what they had before this read.
        if (transfer.IsReading() && s_DuringRead)
            s_DuringRead(*this);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Values, "m_Values");
    }
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(SampleObject)

    template<class TransferFunction>
    void NewLayoutObject::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Float, "m_Float");
        transfer.Transfer(m_Signed, "m_Signed");
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Align();
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Added, "m_Added");
        transfer.Transfer(m_Title, "m_Title");
        transfer.Transfer(m_First, "m_First");
        transfer.Transfer(m_Second, "m_Second");
        transfer.Transfer(m_Strings, "m_Strings");
        transfer.Transfer(m_Numbers, "m_Numbers");
    }
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(NewLayoutObject)

    template<class TransferFunction>
    void OldLayoutObject::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        // These two fields have no counterpart in NewLayoutObject and come first, so they shift
        // the offset of what follows. Only matching by field name can find the rest.
        transfer.Transfer(m_Removed, "m_Removed");
        transfer.Transfer(m_RemovedArray, "m_RemovedArray");
        transfer.Transfer(m_Float, "m_Float");
        transfer.Transfer(m_Signed, "m_Signed");
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Align();
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_OldTitle, "m_OldTitle");
        transfer.Transfer(m_Second, "m_Second");
        transfer.Transfer(m_First, "m_First");
        transfer.Transfer(m_Strings, "m_Strings");
        transfer.Transfer(m_Numbers, "m_Numbers");
        // The 16-bit elements can end off a 4-byte boundary: three numbers take 4 + 6 = 10 bytes,
        // padded here to 12.
        transfer.Align();
    }
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(OldLayoutObject)

    template<class TransferFunction>
    void ResourceHolderObject::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Resource, "m_Resource");
    }
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(ResourceHolderObject)

    void EnsureStarted()
    {
        ObjectModelTests::EnsureObjectModelStarted();
        static bool renamed = false;
        // NewObject calls this function each time, so the flag keeps the rename from being
        // registered again.
        if (!renamed)
        {
            renamed = true;
            AddFieldRenameConversion("NewLayoutObject", "m_OldTitle", "m_Title");
        }
    }
}

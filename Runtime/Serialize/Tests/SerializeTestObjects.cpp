/*
 * Registers the test classes and defines the single Transfer routine through which each class with
 * fields is read, written and described. FillGoldenValues loads an object with fixed values that
 * tests can compare with stored bytes. The order of the transfer calls is the stored layout, so
 * moving a call or an Align changes the bytes.
 */
#include "Runtime/Serialize/Tests/SerializeTestObjects.h"

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace SerializeTests
{
    LUDEX_IMPLEMENT_CLASS(AllFieldsObject, Object, kAllFieldsClassID, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(AllFieldsObject)
    LUDEX_IMPLEMENT_CLASS(NoFieldsObject, Object, kNoFieldsClassID, "")
    LUDEX_IMPLEMENT_CLASS(OtherFieldsObject, Object, kOtherFieldsClassID, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(OtherFieldsObject)

    template<class TransferFunction>
    void AllFieldsObject::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(2);
        transfer.Transfer(m_Flag, "m_Flag");
        // The flag takes one byte; aligning here keeps the fields after it from starting at an odd
        // position.
        transfer.Align();
        transfer.Transfer(m_Small, "m_Small");
        transfer.Transfer(m_Byte, "m_Byte");
        transfer.Transfer(m_Short, "m_Short");
        transfer.Transfer(m_Ushort, "m_Ushort");
        // One, one, two and two bytes make six, so padding is needed before the 32-bit field.
        transfer.Align();
        transfer.Transfer(m_Int, "m_Int");
        transfer.Transfer(m_UInt, "m_UInt");
        transfer.Transfer(m_Long, "m_Long");
        transfer.Transfer(m_ULong, "m_ULong");
        transfer.Transfer(m_Float, "m_Float");
        transfer.Transfer(m_Double, "m_Double");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Bytes, "m_Bytes");
        transfer.Align();
        transfer.Transfer(m_Map, "m_Map");
        transfer.Transfer(m_Target, "m_Target");

        // When writing, count carries the blob's size out. When reading, the header call replaces
        // it, and the blob has to be resized before data() is taken, or the bytes would go into a
        // buffer of the wrong size.
        int32_t count = int32_t(m_Blob.size());
        transfer.TransferTypelessDataHeader(count, "m_Blob");
        if constexpr (TransferFunction::kIsReading)
            m_Blob.resize_initialized(size_t(count));
        transfer.TransferTypelessDataData(count, m_Blob.data());

        transfer.TransferStreamingInfo(m_Stream, "m_Stream");
        transfer.Transfer(m_Class, "m_Class");
        transfer.Transfer(m_NoClass, "m_NoClass");
    }
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(AllFieldsObject)

    template<class TransferFunction>
    void OtherFieldsObject::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Link, "m_Link");
    }
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(OtherFieldsObject)

    void EnsureStarted()
    {
        ObjectModelTests::EnsureObjectModelStarted();
    }

    // Containers are cleared first, so filling the same object twice gives the same content.
    void FillGoldenValues(AllFieldsObject& o, Object* target)
    {
        o.m_Flag = true;
        o.m_Small = -3;
        o.m_Byte = 200;
        o.m_Short = -2;
        o.m_Ushort = 0xBEEF;
        o.m_Int = 0x12345678;
        o.m_UInt = 0xDEADBEEFu;
        o.m_Long = -2;
        // Eight different bytes, so a wrong byte order shows up at any position.
        o.m_ULong = 0x0102030405060708ull;
        o.m_Float = 1.5f;
        o.m_Double = -2.0;
        o.m_Name = "hello";
        o.m_Values.clear();
        o.m_Values.push_back(1);
        o.m_Values.push_back(-1);
        o.m_Bytes.clear();
        for (uint8_t b : {9, 8, 7})
            o.m_Bytes.push_back(b);
        o.m_Map.clear();
        o.m_Map[core::string("a")] = 1;
        o.m_Map[core::string("bc")] = 2;
        o.m_Target = PPtr<Object>(target);
        o.m_Blob.clear();
        for (uint8_t b : {0xAA, 0xBB, 0xCC})
            o.m_Blob.push_back(b);
        o.m_Stream.offset = 16;
        o.m_Stream.size = 32;
        o.m_Stream.path = "ab";
        o.m_Class = TypeOf<AllFieldsObject>();
        o.m_NoClass = nullptr;
    }
}

// Test classes for the transfer protocol: one with every kind of field the streamed form carries,
// and one with none.
#pragma once

#include <map>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/StreamingInfo.h"

namespace SerializeTests
{
    enum
    {
        kAllFieldsClassID = 910001,
        kNoFieldsClassID = 910002,
        kOtherFieldsClassID = 910003,
    };

    class AllFieldsObject : public Object
    {
        LUDEX_DECLARE_OBJECT(AllFieldsObject, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        AllFieldsObject(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}

        bool m_Flag = false;
        int8_t m_Small = 0;
        uint8_t m_Byte = 0;
        int16_t m_Short = 0;
        uint16_t m_Ushort = 0;
        int32_t m_Int = 0;
        uint32_t m_UInt = 0;
        int64_t m_Long = 0;
        uint64_t m_ULong = 0;
        float m_Float = 0;
        double m_Double = 0;
        core::string m_Name;
        dynamic_array<int32_t> m_Values;
        dynamic_array<uint8_t> m_Bytes;
        std::map<core::string, int32_t> m_Map;
        PPtr<Object> m_Target;
        dynamic_array<uint8_t> m_Blob;
        StreamingInfo m_Stream;
        const ClassDescriptor* m_Class = nullptr;
        const ClassDescriptor* m_NoClass = nullptr;
    };

    class NoFieldsObject : public Object
    {
        LUDEX_DECLARE_OBJECT(NoFieldsObject, Object)
    public:
        NoFieldsObject(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    };

    // A second class with fields: copies between it and AllFieldsObject must be refused.
    class OtherFieldsObject : public Object
    {
        LUDEX_DECLARE_OBJECT(OtherFieldsObject, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        OtherFieldsObject(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        void AwakeFromLoad(int32_t mode) override { awakeModes.push_back(mode); }
        void CheckConsistency() override { ++consistencyChecks; }

        int32_t m_Value = 0;
        AllFieldsObject* m_Link = nullptr;  // an immediate reference
        dynamic_array<int32_t> awakeModes;
        int consistencyChecks = 0;
    };

    void EnsureStarted();

    template<class T>
    T* NewObject()
    {
        EnsureStarted();
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    // Fills every field with the values the golden bytes hold.
    void FillGoldenValues(AllFieldsObject& o, Object* target);
}

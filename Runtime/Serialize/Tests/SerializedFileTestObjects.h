// Classes for the serialized file tests. Their IDs fit the 16-bit class field of old formats.
// NewLayoutObject is the running layout of class 30102; OldLayoutObject writes the layout an
// earlier version of that class stored (fields removed, reordered, renamed and retyped).
#pragma once

#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/StreamedResource.h"

namespace SerializedFileTests
{
    enum
    {
        kSampleClassID = 30101,
        kNewLayoutClassID = 30102,
        kOldLayoutClassID = 30103,
        kResourceHolderClassID = 30104,
    };

    class SampleObject : public Object
    {
        LUDEX_DECLARE_OBJECT(SampleObject, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        SampleObject(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        // Only counts the calls; the fields keep their values.
        void Reset() override { ++resetCalls; }

        int32_t m_Int = 0;
        float m_Float = 0;
        int64_t m_Long = 0;
        core::string m_Name;
        dynamic_array<int32_t> m_Values;
        // Not part of Transfer, so reading an object leaves the count alone.
        int resetCalls = 0;
        // Called in the middle of every read, between m_Long and m_Name.
        static void (*s_DuringRead)(SampleObject& object);
    };

    class NewLayoutObject : public Object
    {
        LUDEX_DECLARE_OBJECT(NewLayoutObject, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        NewLayoutObject(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}

        float m_Float = 0;
        int8_t m_Signed = 0;
        bool m_Flag = false;
        int32_t m_Count = -1;
        // OldLayoutObject stores no such field, so data in that layout has no value for it. The
        // non-zero default tells an untouched field from one set to zero.
        int32_t m_Added = 77;
        core::string m_Title;
        int32_t m_First = 0;
        int32_t m_Second = 0;
        std::vector<core::string> m_Strings;
        dynamic_array<int32_t> m_Numbers;
    };

    class OldLayoutObject : public Object
    {
        LUDEX_DECLARE_OBJECT(OldLayoutObject, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        OldLayoutObject(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}

        double m_Removed = 0;
        dynamic_array<int32_t> m_RemovedArray;
        // A float in NewLayoutObject. Both types take 4 bytes, so a plain copy would fit but give
        // a wrong number: the integer 1 has the bits of a float near 1.4e-45.
        int32_t m_Float = 0;
        // Signed in NewLayoutObject: a stored 200 is outside the int8_t range, which ends at 127.
        uint8_t m_Signed = 0;
        uint8_t m_Flag = 0;
        // Twice as wide as the int32_t it is read into, so values above 2147483647 do not fit
        // there.
        int64_t m_Count = 0;
        core::string m_OldTitle;
        int32_t m_Second = 0;
        int32_t m_First = 0;
        std::vector<core::string> m_Strings;
        // Elements are 2 bytes here and 4 in NewLayoutObject, so the array cannot be copied as one
        // block.
        dynamic_array<int16_t> m_Numbers;
    };

    class ResourceHolderObject : public Object
    {
        LUDEX_DECLARE_OBJECT(ResourceHolderObject, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        ResourceHolderObject(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        StreamedResource m_Resource;
    };

    void EnsureStarted();

    // T must be one of the registered classes derived from Object, since the result is cast down
    // without a check. No record of the object is kept here, so destroying it is left to the
    // caller.
    template<class T>
    T* NewObject()
    {
        EnsureStarted();
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
}

// Brings the object model up once per test process, as the engine start does, and declares a
// small class tree used by the object, type and message tests.
#pragma once

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"

namespace ObjectModelTests
{
    // Runs the start-up nodes, registers the parameter types and every class, numbers them.
    void EnsureObjectModelStarted();

    // Object <- TestShape <- {TestCircle, TestSquare <- TestCube}, TestAbstractShape (abstract), TestLoner.
    class TestShape : public Object
    {
        LUDEX_DECLARE_OBJECT(TestShape, Object)
    public:
        TestShape(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        void Reset() override { ++resetCalls; }
        static inline int resetCalls = 0;
    };

    class TestCircle : public TestShape
    {
        LUDEX_DECLARE_OBJECT(TestCircle, TestShape)
    public:
        TestCircle(MemLabelId label, ObjectCreationMode mode) : TestShape(label, mode) {}
    };

    class TestSquare : public TestShape
    {
        LUDEX_DECLARE_OBJECT(TestSquare, TestShape)
    public:
        TestSquare(MemLabelId label, ObjectCreationMode mode) : TestShape(label, mode) {}
        void WillDestroy() override { ++willDestroyCalls; }
        static inline int willDestroyCalls = 0;
    };

    class TestCube : public TestSquare
    {
        LUDEX_DECLARE_OBJECT(TestCube, TestSquare)
    public:
        TestCube(MemLabelId label, ObjectCreationMode mode) : TestSquare(label, mode) {}
    };

    class TestAbstractShape : public TestShape
    {
        LUDEX_DECLARE_OBJECT(TestAbstractShape, TestShape)
    public:
        TestAbstractShape(MemLabelId label, ObjectCreationMode mode) : TestShape(label, mode) {}
    };

    class TestLoner : public Object
    {
        LUDEX_DECLARE_OBJECT(TestLoner, Object)
    public:
        TestLoner(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    };

    // A named asset with a value and a reference.
    class TestNamedAsset : public NamedObject
    {
        LUDEX_DECLARE_OBJECT(TestNamedAsset, NamedObject)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        TestNamedAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
        int32_t value = 0;
        PPtr<TestShape> shape;
        const ConstantString& GetNameString() const { return m_Name; }
    };

    template<class T>
    T* NewTestObject(ObjectCreationMode mode = kCreateObjectDefault)
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, mode));
    }
}

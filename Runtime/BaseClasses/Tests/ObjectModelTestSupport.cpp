/*
 * Registers the test class tree, gives its one asset class a serialized form, and starts the
 * object model once per process. The tests start the model before they produce objects, because
 * producing needs the type table built here. The managed wrapper class at the end lets a test link
 * a native object to a managed one.
 */
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"

#include "Managed/Corlib/Corlib.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace ObjectModelTests
{
    LUDEX_IMPLEMENT_CLASS(TestShape, Object, 900001, "")
    LUDEX_IMPLEMENT_CLASS(TestCircle, TestShape, 900002, "")
    LUDEX_IMPLEMENT_CLASS(TestSquare, TestShape, 900003, "")
    LUDEX_IMPLEMENT_CLASS(TestCube, TestSquare, 900004, "")
    LUDEX_IMPLEMENT_ABSTRACT_CLASS(TestAbstractShape, TestShape, 900005, "")
    LUDEX_IMPLEMENT_CLASS(TestLoner, Object, 900006, "Tests")

    LUDEX_IMPLEMENT_CLASS(TestNamedAsset, NamedObject, 900007, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(TestNamedAsset)

    template<class TransferFunction>
    void TestNamedAsset::Transfer(TransferFunction& transfer)
    {
        // The call order is the stream layout. The handle test reads the reference at byte 8,
        // after the name and value, so moving a field breaks it.
        Super::Transfer(transfer);
        transfer.Transfer(value, "value");
        transfer.Transfer(shape, "shape");
    }

    void EnsureObjectModelStarted()
    {
        static bool started = false;
        if (started)
            return;
        started = true;
        RunAllInitializers();
        RegisterMessageParameterTypes();
        TypeManager::Get().RegisterAllStaticClasses();
        TypeManager::Get().BuildRuntimeTypeTable();
        // Registration stays open while the static initializers run, and Initialize follows once
        // they are done.
        GetMessageHandler().BeginRegistration(TypeOf<Object>());
        TypeManager::Get().CallStaticInitializers();
        GetMessageHandler().Initialize();
    }
}

namespace ObjectModelTests
{
    // A managed engine object, found by name by the object and game object tests: the native pointer
    // is the first field after the header.
    struct ManagedWrapper : System::Object
    {
        int64_t m_CachedPtr;
    };
}

OSTREL_CLASS(ObjectModelTests::ManagedWrapper, "ObjectModelTests.dll", "ObjectModelTests", "ManagedWrapper",
    System::Object, ostrel::TA_Public)
OSTREL_FIELD(m_CachedPtr, ostrel::FA_Public)
OSTREL_END_CLASS()

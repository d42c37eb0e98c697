// Class declaration and registration macros of engine objects.
//
// In the class body:      LUDEX_DECLARE_OBJECT(NamedObject, EditorExtension)
//                         LUDEX_DECLARE_OBJECT_SERIALIZE()      (for classes with fields)
// In the class's .cpp:    LUDEX_IMPLEMENT_ABSTRACT_CLASS(NamedObject, EditorExtension, 130, "")
//                         LUDEX_IMPLEMENT_OBJECT_SERIALIZE(NamedObject)
//                         (the Transfer template, then LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(NamedObject))
// A registration is a static record chained at static initialisation; the engine start hands
// the chain to the type registry, so a class needs no reference from any other file.
#pragma once

#include "Runtime/BaseClasses/ClassDescriptor.h"

// Gives a class its Super typedef and its type queries. The expansion ends in a public section, so
// members that follow are public until the next access specifier. GetType is an override and
// yields the most derived class that uses the macro, whereas GetTypeStatic names the class it is
// called on. A subclass that leaves the macro out reports its base's type.
#define LUDEX_DECLARE_OBJECT(TYPE, BASE) \
public: \
    typedef BASE Super; \
    static const ClassDescriptor* GetTypeStatic() \
    { \
        return TypeOf<TYPE>(); \
    } \
    static const char* GetClassNameStatic() \
    { \
        return #TYPE; \
    } \
    const ClassDescriptor* GetType() const override \
    { \
        return TypeOf<TYPE>(); \
    }

// A virtual method cannot be a template, so there is one VirtualTransfer overload per transfer
// kind, each forwarding to the class's Transfer template. The template is not virtual and hides
// the base's version, which is why a Transfer body has to call Super::Transfer itself. A new
// transfer kind must be added here, in LUDEX_IMPLEMENT_OBJECT_SERIALIZE and in
// LUDEX_INSTANTIATE_TEMPLATE_TRANSFER alike.
#define LUDEX_DECLARE_OBJECT_SERIALIZE() \
public: \
    void VirtualTransfer(StreamedWriteTransfer& transfer) override; \
    void VirtualTransfer(StreamedReadTransfer& transfer) override; \
    void VirtualTransfer(PPtrRemapTransfer& transfer) override; \
    void VirtualTransfer(TypeTreeBuilder& transfer) override; \
    void VirtualTransfer(SafeBinaryRead& transfer) override; \
    template<class TransferFunction> \
    void Transfer(TransferFunction& transfer);

// Needs the transfer headers (Runtime/Serialize/TransferFunctions/SerializeTransfer.h).
#define LUDEX_IMPLEMENT_OBJECT_SERIALIZE(TYPE) \
    void TYPE::VirtualTransfer(StreamedWriteTransfer& transfer) \
    { \
        Transfer(transfer); \
    } \
    void TYPE::VirtualTransfer(StreamedReadTransfer& transfer) \
    { \
        Transfer(transfer); \
    } \
    void TYPE::VirtualTransfer(PPtrRemapTransfer& transfer) \
    { \
        Transfer(transfer); \
    } \
    void TYPE::VirtualTransfer(TypeTreeBuilder& transfer) \
    { \
        transfer.BeginTransfer("Base", GetClassName(), this, 0); \
        Transfer(transfer); \
        transfer.EndTransfer(); \
    } \
    void TYPE::VirtualTransfer(SafeBinaryRead& transfer) \
    { \
        if (transfer.BeginTransfer("Base", GetClassName(), nullptr, true) == 0) \
            return; \
        Transfer(transfer); \
        transfer.EndTransfer(); \
    }

// After the Transfer definition, so that subclasses in other files can call Super::Transfer.
#define LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(TYPE) \
    template void TYPE::Transfer<StreamedWriteTransfer>(StreamedWriteTransfer&); \
    template void TYPE::Transfer<StreamedReadTransfer>(StreamedReadTransfer&); \
    template void TYPE::Transfer<PPtrRemapTransfer>(PPtrRemapTransfer&); \
    template void TYPE::Transfer<TypeTreeBuilder>(TypeTreeBuilder&); \
    template void TYPE::Transfer<SafeBinaryRead>(SafeBinaryRead&);

// Needs Runtime/BaseClasses/TypeManager.h. MODULE names the module whose managed assembly
// ("LudexEngine.<MODULE>Module.dll") holds the class's managed side.
#define LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(TYPE, BASE, PERSISTENT_ID, NAMESPACE, MODULE, FACTORY, ABSTRACT, SEALED, \
    INIT, POSTINIT, CLEANUP) \
    namespace \
    { \
        struct TYPE##_StaticRegistration : ClassRegistration \
        { \
            TYPE##_StaticRegistration() \
            { \
                base = TypeOf<BASE>(); \
                factory = FACTORY; \
                className = #TYPE; \
                classNamespace = NAMESPACE; \
                moduleName = MODULE; \
                persistentTypeID = PERSISTENT_ID; \
                size = int32_t(sizeof(TYPE)); \
                isAbstract = ABSTRACT; \
                isSealed = SEALED; \
                destination = &TypeContainer<TYPE>::rtti; \
                staticInitialize = INIT; \
                postInitialize = POSTINIT; \
                staticCleanup = CLEANUP; \
                AddStaticClassRegistration(this); \
            } \
        } g_##TYPE##_StaticRegistration; \
    }

// Fixes the module to "Core", which puts the managed side in LudexEngine.CoreModule.dll. Use it
// directly when a class needs the hooks or the sealed flag, which the shorter forms below fill
// with nullptr and false. TYPE is pasted into the name of the registration struct, so it must be a
// plain identifier without "::".
#define LUDEX_IMPLEMENT_CLASS_FULL(TYPE, BASE, PERSISTENT_ID, NAMESPACE, FACTORY, ABSTRACT, SEALED, INIT, POSTINIT, \
    CLEANUP) \
    LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(TYPE, BASE, PERSISTENT_ID, NAMESPACE, "Core", FACTORY, ABSTRACT, SEALED, \
        INIT, POSTINIT, CLEANUP)

// For a class that can be created and belongs to a named module: it gets a factory, no hooks, and
// is neither abstract nor sealed.
#define LUDEX_IMPLEMENT_MODULE_CLASS(TYPE, BASE, PERSISTENT_ID, NAMESPACE, MODULE) \
    LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(TYPE, BASE, PERSISTENT_ID, NAMESPACE, MODULE, &ProduceObjectOfType<TYPE>, \
        false, false, nullptr, nullptr, nullptr)

// The null factory and the true abstract flag belong together: there is no function to create an
// instance with. TYPE must still be a complete type, because its sizeof is recorded.
#define LUDEX_IMPLEMENT_MODULE_ABSTRACT_CLASS(TYPE, BASE, PERSISTENT_ID, NAMESPACE, MODULE) \
    LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(TYPE, BASE, PERSISTENT_ID, NAMESPACE, MODULE, nullptr, true, false, nullptr, \
        nullptr, nullptr)

// LUDEX_IMPLEMENT_CLASS(TagManager, GlobalGameManager, 78, "") defines
// g_TagManager_StaticRegistration, whose constructor records ID 78, module "Core" and the
// TagManager factory, points destination at TypeContainer<TagManager>::rtti and chains the record.
// Use it once per class, in one .cpp at global scope.
#define LUDEX_IMPLEMENT_CLASS(TYPE, BASE, PERSISTENT_ID, NAMESPACE) \
    LUDEX_IMPLEMENT_CLASS_FULL(TYPE, BASE, PERSISTENT_ID, NAMESPACE, &ProduceObjectOfType<TYPE>, false, false, \
        nullptr, nullptr, nullptr)

// An abstract class is registered too, since its subclasses name its descriptor as their base.
// NamedObject with ID 130 gets a record with a null factory and isAbstract true.
#define LUDEX_IMPLEMENT_ABSTRACT_CLASS(TYPE, BASE, PERSISTENT_ID, NAMESPACE) \
    LUDEX_IMPLEMENT_CLASS_FULL(TYPE, BASE, PERSISTENT_ID, NAMESPACE, nullptr, true, false, nullptr, nullptr, nullptr)

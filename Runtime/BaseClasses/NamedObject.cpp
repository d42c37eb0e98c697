/*
 * Stores an asset's name and serializes it after the base class's fields. Transfer copies the name
 * through a temporary core::string in both directions, since m_Name is a ConstantString and has to
 * be assigned with the object's memory label.
 */
#include "Runtime/BaseClasses/NamedObject.h"

#include <cstring>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_ABSTRACT_CLASS(NamedObject, EditorExtension, 130, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(NamedObject)

NamedObject::~NamedObject() {}

void NamedObject::SetName(const char* name)
{
    if (!name)
        name = "";
    if (std::strcmp(m_Name.c_str(), name) == 0)
        return;
    m_Name.Assign(name, GetMemoryLabel());
}

template<class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kIsReading)
    {
        // Stored data without a name leaves the current one.
        core::string name(kMemString);
        name = m_Name.c_str();
        transfer.Transfer(name, "m_Name", 0x80001);
        // Pads after the characters so that a subclass's next field starts aligned; the writing
        // branch must do the same.
        transfer.Align();
        m_Name.Assign(name.c_str(), name.size(), GetMemoryLabel());
    }
    else
    {
        core::string name = core::string_ref(m_Name.c_str());
        transfer.Transfer(name, "m_Name", 0x80001);
        transfer.Align();
    }
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(NamedObject)

#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

#include "Runtime/BaseClasses/ClassDescriptor.h"
#include "Runtime/BaseClasses/TypeManager.h"

const ClassDescriptor* ClassPointerFromPersistentTypeID(int32_t id)
{
    // Unknown IDs resolve to the registry's placeholder.
    return id == -1 ? nullptr : GetTypeByPersistentTypeID(id);
}

int32_t PersistentTypeIDOfClassPointer(const ClassDescriptor* type)
{
    return type ? type->GetPersistentTypeID() : -1;
}

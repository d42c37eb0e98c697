#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassDescriptor.h"
#include "Runtime/BaseClasses/TypeManager.h"

const ClassDescriptor* ClassPointerFromPersistentTypeID(int32_t id)
{
    if (id == -1)
        return nullptr;
    // Unknown IDs resolve to the registry's placeholder.
    if (const ClassDescriptor* type = FindTypeByPersistentTypeID(id))
        return type;
    return GetTypeByPersistentTypeID(id);
}

int32_t PersistentTypeIDOfClassPointer(const ClassDescriptor* type)
{
    return type ? type->GetPersistentTypeID() : -1;
}

Object* ResolveImmediateReference(int32_t instanceID, bool loadingThread)
{
    // The transfer's handle step has already dropped IDs of objects of another class.
    return instanceID != 0 ? Object::IDToPointerThreadSafe(instanceID, loadingThread) : nullptr;
}

int32_t InstanceIDOfImmediateReference(const Object* object)
{
    return object ? object->GetInstanceID() : 0;
}

// The persistent manager as the object model sees it: the owner of serialized files that loads
// objects by instance ID and maps instance IDs to and from file identifiers. The engine installs
// one with SetPersistentManager; without one, nothing outside memory can be loaded.
#pragma once

#include <cstdint>

class Object;

struct LocalSerializedObjectIdentifier
{
    int32_t localSerializedFileIndex = 0;
    int64_t localIdentifierInFile = 0;
};

class PersistentManager
{
public:
    virtual ~PersistentManager() {}
    // The object in memory, else loaded from its file; null when the ID maps to no file entry.
    virtual Object* ReadObject(int32_t instanceID) = 0;
    virtual Object* ReadObjectThreaded(int32_t instanceID, int32_t lockFlags) = 0;
    virtual Object* FindQueuedObject(int32_t instanceID) = 0;
    virtual bool IsObjectAvailable(int32_t instanceID) = 0;
    virtual void MakeObjectUnpersistent(int32_t instanceID, int32_t mode) = 0;
    virtual LocalSerializedObjectIdentifier InstanceIDToLocalIdentifier(int32_t instanceID) = 0;
    virtual int32_t LocalIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier) = 0;
};

PersistentManager* GetPersistentManagerPtr();
PersistentManager& GetPersistentManager();
void SetPersistentManager(PersistentManager* manager);

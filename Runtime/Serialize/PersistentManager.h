// The store that binds objects living in serialized files to instance IDs: it knows which files
// are open, maps instance IDs to (file index, local ID) and back, produces and reads objects on
// demand, and hands freshly read objects to the main thread where they are registered and woken.
// Path names and file indices are mapped by a subclass (PathNamePersistentManager).
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialize/Remapper.h"
#include "Runtime/Threads/Mutex.h"

class Object;
class SerializedFile;
class TypeTree;
class AwakeFromLoadQueue;
struct ResourceImageGroup;
struct ClassDescriptor;
struct ExternalReference;
struct ScriptReference;

// A reference as stored in a file: m_FileID (0: the file itself, n: its n-th external file) and m_PathID.
struct LocalSerializedObjectIdentifier
{
    int32_t localSerializedFileIndex = 0;
    int64_t localIdentifierInFile = 0;
};

enum
{
    kLockFlagNone = 0,
    kMutexLock = 1,
    kIntegrationMutexLock = 2,
};

struct LoadProgress
{
    float* target = nullptr;
    float scale = 1.0f;
    float total = 0.0f;
    float done = 0.0f;
    std::vector<std::pair<void (*)(Object*, void*), void*>> callbacks;

    void Step(float n);
};

class PersistentManager
{
public:
    explicit PersistentManager(MemLabelId label);
    virtual ~PersistentManager();
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // Path operations of the subclass. Bit 0 of options allows a new index.
    virtual int32_t RegisterFileReference(const ExternalReference& reference, int32_t options) = 0;
    virtual int32_t PathToFileIndex(const core::string& path, bool create) = 0;
    virtual core::string FileIndexToPath(int32_t fileIndex) const = 0;
    virtual ExternalReference FileIndexToReference(int32_t fileIndex) const = 0;

    // What the object model asks.
    // Instance-ID lookup fallback on the main thread: loads and integrates the object.
    virtual Object* LoadObjectForLookup(int32_t instanceID);
    // Resolving a reference on the loading thread: the object in memory or produced, not read.
    virtual Object* GetOrProduceObject(int32_t instanceID, int32_t lockFlags);
    virtual Object* FindCompletedObject(int32_t instanceID);
    virtual bool IsObjectAvailable(int32_t instanceID);
    virtual void MakeObjectUnpersistent(int32_t instanceID, int32_t mode);
    virtual void InstanceIDToStoredRef(int32_t instanceID, LocalSerializedObjectIdentifier& out);
    // fileIndex -1: the file being read.
    virtual void InstanceIDFromStoredRef(int32_t fileIndex, const LocalSerializedObjectIdentifier& ref,
        int32_t& outInstanceID, int32_t lockFlags);

    // Looking up and mapping.
    bool InstanceIDToLocation(int32_t instanceID, SerializedObjectIdentifier& out);
    int32_t InstanceIDFromPathAndLocalID(const core::string& path, int64_t localID);
    const ClassDescriptor* TypeOfInstanceID(int32_t instanceID);
    SerializedFile* GetStreamForPath(const core::string& path, int32_t lockFlags);

    // Producing and loading.
    Object* LoadObject(int32_t instanceID, int32_t lockFlags);
    void LoadObjectsThreaded(const int32_t* instanceIDs, int32_t count, LoadProgress* progress, bool sortByFile,
        int32_t lockFlags);
    // Options bit 0: fresh non-persistent IDs from a preallocated range; bit 1: produce referenced
    // objects as they are read. count -1: every object of the file. Returns true on failure.
    bool LoadFileThreaded(const core::string& path, const int64_t* localIDs, int32_t* outInstanceIDs, int32_t count,
        int32_t options, LoadProgress* progress, int32_t lockFlags);
    bool LoadFileCompletely(const core::string& path);
    bool ReloadFromDisk(Object& object);

    // Integration (main thread).
    void IntegrateAllThreadedObjects(int32_t lockFlags);
    // Called with the integration mutex held; releases it.
    void IntegrateThreadedObject(int32_t instanceID);
    bool TryLockIntegration() { return m_IntegrationMutex.TryLock(); }
    void UnlockIntegration() { m_IntegrationMutex.Unlock(); }
    void CopyEntriesToAwakeQueue(AwakeFromLoadQueue& queue, int32_t lockFlags = kIntegrationMutexLock);
    void MoveToAwakeQueue(const int32_t* instanceIDs, int32_t count, AwakeFromLoadQueue& queue, int32_t lockFlags);
    size_t GetActivationCount();

    // Ending the life of objects and files.
    void UnloadFile(const core::string& path, bool freeDestroyedList);
    bool IsPathProtected(const core::string& path);
    void AddProtectedPath(const core::string& path);
    void UnloadUnusedSerializedFiles();
    void SetPathRedirect(const core::string& path, const core::string& redirectedPath);

    void SetActiveWriteFile(int32_t fileIndex) { m_ActiveWriteFile = fileIndex; }
    void SetAbortLoading(bool abort) { m_AbortLoading.store(abort ? 1 : 0); }
    bool IsFileOpen(int32_t fileIndex);
    int32_t GetOpenError(int32_t fileIndex);
    Remapper& GetRemapper() { return m_Remapper; }

    static const char* const kResourceExtensions[3];

    // The mutex that the lock flags' bit 0 names; a scene load holds it across several calls.
    Mutex& GetMainMutex() { return m_MainMutex; }
    // Whether the object at the local ID of the file was destroyed after it was loaded.
    bool IsLocalIDDestroyed(const core::string& path, int64_t localID, int32_t lockFlags);
    // The same for a file index PathToFileIndex gave, for callers asking about many objects of a file.
    bool IsLocalIDDestroyed(int32_t fileIndex, int64_t localID, int32_t lockFlags);

protected:
    // The subclass calls this, with the main mutex, for each new file index.
    void AddStreamSlot();
    // Makes the serialized file of a stream from the file at resolvedPath, which takes the side
    // files in images; null with error set when it cannot be read. The caller owns a reference.
    virtual SerializedFile* OpenSerializedFile(const core::string& resolvedPath, ResourceImageGroup& images,
        uint32_t options, int32_t& error);

private:
    typedef std::vector<std::pair<int32_t, int32_t>> FlatMap;
    struct StreamSlot
    {
        SerializedFile* file = nullptr;
        int64_t highestLocalID = 0;
        std::vector<int64_t>* destroyedLocalIDs = nullptr;
        int32_t openError = 0;
    };
    struct ActivationEntry
    {
        int32_t instanceID = 0;
        TypeTree* typeTree = nullptr;
        Object* object = nullptr;
        bool typeTreeChanged = false;
        bool completed = false;
        bool loadStarted = false;
    };
    struct WorkItem
    {
        SerializedObjectIdentifier location;
        int32_t instanceID;
    };

    static void FlatMapInsert(FlatMap& map, int32_t key, int32_t value);
    static bool FlatMapFind(const FlatMap& map, int32_t key, int32_t& value);

    SerializedFile* OpenStream(int32_t fileIndex);
    SerializedFile* StreamForLocation(const SerializedObjectIdentifier& location);
    bool IsDestroyed(int32_t fileIndex, int64_t localID) const;
    core::string ResolvePath(const core::string& path) const;
    Object* ProduceObject(SerializedFile& stream, const SerializedObjectIdentifier& location, int32_t instanceID);
    void BindStoredScript(Object& object, int32_t fileIndex, const ScriptReference& script);
    // Null with inMemory set when the object is already in memory.
    ActivationEntry* ProduceOrFind(SerializedFile& stream, const SerializedObjectIdentifier& location,
        int32_t instanceID, bool startLoad, Object*& inMemory);
    Object* ReadObject(int32_t instanceID, const SerializedObjectIdentifier& location, SerializedFile* stream,
        bool persistent);
    // Reads the objects produced for references until none is left unread or loading is aborted.
    void LoadRequested();
    std::vector<int32_t> CollectUnstartedLoads();
    void LoadRequestedObject(int32_t instanceID);
    void MarkLoadStarted(int32_t instanceID);
    Object* FindInMemory(int32_t instanceID);
    void ZeroLoaded(std::vector<int32_t>& ids);
    void CloseSlot(int32_t fileIndex, bool freeDestroyedList);

    std::vector<StreamSlot> m_Streams;
    MemLabelId m_Label;
    std::vector<FlatMap> m_GlobalToLocal;
    std::vector<FlatMap> m_LocalToGlobal;
    Remapper m_Remapper;
    std::vector<std::pair<core::string, core::string>> m_Redirects;
    int32_t m_FileBeingRead = -1;
    int32_t m_ActiveWriteFile = -1;
    std::set<core::string> m_ProtectedPaths;
    std::unordered_map<int32_t, ActivationEntry> m_Activation;
    Mutex m_MainMutex;
    Mutex m_IntegrationMutex;
    Mutex m_ProtectedMutex;
    bool m_ForceLoadReferences = false;
    std::atomic<int32_t> m_AbortLoading{0};
};

PersistentManager* GetPersistentManagerPtr();
PersistentManager& GetPersistentManager();
void SetPersistentManager(PersistentManager* manager);

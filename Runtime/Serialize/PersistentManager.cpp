/*
 * Turns instance IDs into objects read from serialized files, and objects' IDs into stored
 * references. An ID goes through m_Remapper to a file index and local ID, OpenStream opens the
 * file on first use, ProduceOrFind puts a new object into m_Activation and ReadObject fills it.
 * Integration then moves the entries to the global object map and awakes them. The main mutex
 * guards files and mappings, the integration mutex guards m_Activation; where these methods nest
 * them, the order is main, integration, object lock. The lockFlags arguments name the locks a
 * caller already holds.
 */
#include "Runtime/Serialize/PersistentManager.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/SerializationCaching/FileCacherRead.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

namespace
{
    PersistentManager* g_PersistentManager = nullptr;
    // Blocks of the reader a whole-file pass reads through (never larger than the file needs).
    constexpr uint64_t kBulkReadBlockSize = 1024 * 1024;

    // Takes a mutex unless the caller's lock flags say it is held.
    class OptionalLock
    {
    public:
        OptionalLock(Mutex& mutex, int32_t lockFlags, int32_t bit) : m_Mutex((lockFlags & bit) ? nullptr : &mutex)
        {
            if (m_Mutex)
                m_Mutex->Lock();
        }
        ~OptionalLock()
        {
            if (m_Mutex)
                m_Mutex->Unlock();
        }

    private:
        // Null when the caller holds the mutex, so the destructor unlocks only what the
        // constructor locked.
        Mutex* m_Mutex;
    };

    bool LessNoCase(const core::string& a, const core::string& b)
    {
        return StrICmp(a.c_str(), b.c_str()) < 0;
    }

    bool IsBuiltinResourcePath(const core::string& path)
    {
        return StrICmp(path.c_str(), "library/ludex default resources") == 0 ||
            StrICmp(path.c_str(), "library/ludex editor resources") == 0;
    }
}

PersistentManager* GetPersistentManagerPtr()
{
    return g_PersistentManager;
}
PersistentManager& GetPersistentManager()
{
    // A manager must have been set before this is called; GetPersistentManagerPtr serves callers
    // that may run without one.
    return *g_PersistentManager;
}
void SetPersistentManager(PersistentManager* manager)
{
    // Only the pointer changes: a manager set before is not deleted here.
    g_PersistentManager = manager;
}

const char* const PersistentManager::kResourceExtensions[3] = {"resG", "res", "resS"};

void LoadProgress::Step(float n)
{
    // Clamped to total, so extra steps cannot push the fraction above scale. With total 4 and
    // scale 0.5, the first step of 1 stores 0.125; a total of 0 stores 1, which also avoids the
    // division by zero.
    done = std::min(done + n, total);
    // Read by other threads (an operation's progress on the main thread) while a load runs.
    if (target)
        std::atomic_ref<float>(*target).store(total == 0.0f ? 1.0f : scale * done / total, std::memory_order_relaxed);
}

PersistentManager::PersistentManager(MemLabelId label) : m_Label(label)
{
    // A player opens a handful of files: the slot tables are not regrown for each of the first ones.
    m_Streams.reserve(8);
    m_GlobalToLocal.reserve(8);
    m_LocalToGlobal.reserve(8);
}

PersistentManager::~PersistentManager()
{
    // Every slot gives up its file and its list of destroyed IDs. The global pointer is cleared
    // only if it still names this manager, so one set in the meantime stays.
    Mutex::AutoLock lock(m_MainMutex);
    for (size_t i = 0; i < m_Streams.size(); ++i)
        CloseSlot(int32_t(i), true);
    if (g_PersistentManager == this)
        g_PersistentManager = nullptr;
}

void PersistentManager::AddStreamSlot()
{
    // The three tables grow together, so one file index addresses all of them. Growing may move
    // their elements: a reference to a slot must not be used after this. PathToFileIndex calls in
    // with the mutex held, so it has to be recursive.
    Mutex::AutoLock lock(m_MainMutex);
    m_Streams.emplace_back();
    m_GlobalToLocal.emplace_back();
    m_LocalToGlobal.emplace_back();
}

void PersistentManager::FlatMapInsert(FlatMap& map, int32_t key, int32_t value)
{
    // The map is a vector of pairs sorted by key without duplicates. With keys 2 and 5, inserting
    // 3 places it before 5, while inserting 5 again only replaces its value.
    auto it = std::lower_bound(map.begin(), map.end(), key, [](const std::pair<int32_t, int32_t>& e, int32_t k) {
        return e.first < k;
    });
    if (it != map.end() && it->first == key)
        it->second = value;
    else
        map.insert(it, {key, value});
}

bool PersistentManager::FlatMapFind(const FlatMap& map, int32_t key, int32_t& value)
{
    auto it = std::lower_bound(map.begin(), map.end(), key, [](const std::pair<int32_t, int32_t>& e, int32_t k) {
        return e.first < k;
    });
    // lower_bound may stop at a larger key, hence the second test. On a miss value is left
    // untouched.
    if (it == map.end() || it->first != key)
        return false;
    value = it->second;
    return true;
}

core::string PersistentManager::ResolvePath(const core::string& path) const
{
    auto it = std::lower_bound(m_Redirects.begin(), m_Redirects.end(), path,
        [](const std::pair<core::string, core::string>& e, const core::string& p) { return LessNoCase(e.first, p); });
    // The search order and this equality test both ignore case through StrICmp and have to agree.
    // A redirect target is returned as it stands: it is neither made absolute nor looked up again.
    if (it != m_Redirects.end() && StrICmp(it->first.c_str(), path.c_str()) == 0)
        return it->second;
    return PathToAbsolutePath(path.c_str());
}

void PersistentManager::SetPathRedirect(const core::string& path, const core::string& redirectedPath)
{
    Mutex::AutoLock lock(m_MainMutex);
    auto it = std::lower_bound(m_Redirects.begin(), m_Redirects.end(), path,
        [](const std::pair<core::string, core::string>& e, const core::string& p) { return LessNoCase(e.first, p); });
    const bool found = it != m_Redirects.end() && StrICmp(it->first.c_str(), path.c_str()) == 0;
    // An empty target removes the redirect, and does nothing if there is none. A file already open
    // is not affected, since OpenStream resolves the path only when it opens one.
    if (redirectedPath.empty())
    {
        if (found)
            m_Redirects.erase(it);
    }
    else if (found)
        it->second = redirectedPath;
    else
        m_Redirects.insert(it, {path, redirectedPath});
}

SerializedFile* PersistentManager::OpenStream(int32_t fileIndex)
{
    // Also catches the -1 that PathToFileIndex gives for an unknown path.
    if (fileIndex < 0 || size_t(fileIndex) >= m_Streams.size())
        return nullptr;
    StreamSlot& slot = m_Streams[size_t(fileIndex)];
    if (slot.file)
        return slot.file;
    const core::string path = FileIndexToPath(fileIndex);
    if (path.empty())
        return nullptr;
    const core::string resolved = ResolvePath(path);
    // A missing file is an ordinary null result: openError is not touched, and the next call tries
    // again.
    if (!IsFileCreated(resolved.c_str()))
        return nullptr;
    // Tested on the path before redirection, because the resolved one no longer has the built-in
    // name.
    const uint32_t options = IsBuiltinResourcePath(path) ? uint32_t(kSerializedFileIsBuiltinResources) : 0u;

    // Side files: "resG" and "res" are read with the file; "resS" is streamed by its users.
    ResourceImageGroup images;
    char sidePath[kMaxFileSystemPath];
    for (int kind = 0; kind < 2; ++kind)
    {
        // A name too long for the buffer is too long for the file system as well.
        const int length = std::snprintf(sidePath, sizeof(sidePath), "%s.%s", resolved.c_str(),
            kResourceExtensions[kind]);
        if (length > 0 && size_t(length) < sizeof(sidePath) && IsFileCreated(sidePath))
            images.resourceImages[kind] = new ResourceImage(sidePath);
    }
    SerializedFile* file = OpenSerializedFile(resolved, images, options, slot.openError);
    if (!file)
        return nullptr;
    slot.file = file;
    // The slot outlives its file, so the maximum keeps a higher ID known from before the file was
    // opened.
    slot.highestLocalID = std::max(slot.highestLocalID, file->GetHighestID());
    const std::vector<ExternalReference*>& externals = file->GetExternals();
    // One entry for the file and one per external: grown once.
    m_GlobalToLocal[size_t(fileIndex)].reserve(externals.size() + 1);
    m_LocalToGlobal[size_t(fileIndex)].reserve(externals.size() + 1);
    // Local file index 0 always stands for the file itself; externals are numbered from 1 in their
    // stored order.
    FlatMapInsert(m_GlobalToLocal[size_t(fileIndex)], fileIndex, 0);
    FlatMapInsert(m_LocalToGlobal[size_t(fileIndex)], 0, fileIndex);
    for (size_t i = 0; i < externals.size(); ++i)
    {
        // Two externals with global indices 5 and 9 give local 1 for 5 and local 2 for 9. One that
        // cannot be registered is skipped but keeps its number, so the references to the later
        // ones still match.
        const int32_t global = RegisterFileReference(*externals[i], 3);
        if (global < 0)
            continue;
        // Registering may have grown the tables.
        FlatMapInsert(m_GlobalToLocal[size_t(fileIndex)], global, int32_t(i + 1));
        FlatMapInsert(m_LocalToGlobal[size_t(fileIndex)], int32_t(i + 1), global);
    }
    // Read from the table again, because registering an external may have moved the slots and left
    // the reference above dangling.
    return m_Streams[size_t(fileIndex)].file;
}

SerializedFile* PersistentManager::OpenSerializedFile(const core::string& resolvedPath, ResourceImageGroup& images,
    uint32_t options, int32_t& error)
{
    SerializedFile* file = new SerializedFile(kMemSerialization);
    // The result code is stored on success as well, so an old error is overwritten by a later good
    // open. On failure the file's only reference is released here.
    error = file->InitializeRead(resolvedPath.c_str(), &images, 7168, false, options);
    if (error == kSerializedFileLoadSuccess)
        return file;
    file->Release();
    return nullptr;
}

bool PersistentManager::IsDestroyed(int32_t fileIndex, int64_t localID) const
{
    // The index must be in range; the callers check it. A null list means that nothing in the file
    // was destroyed.
    const std::vector<int64_t>* destroyed = m_Streams[size_t(fileIndex)].destroyedLocalIDs;
    return destroyed && std::find(destroyed->begin(), destroyed->end(), localID) != destroyed->end();
}

bool PersistentManager::IsLocalIDDestroyed(const core::string& path, int64_t localID, int32_t lockFlags)
{
    OptionalLock lock(m_MainMutex, lockFlags, kMutexLock);
    // Asked without creating, so a query about an unknown path does not add a file index.
    const int32_t fileIndex = PathToFileIndex(path, false);
    return fileIndex >= 0 && size_t(fileIndex) < m_Streams.size() && IsDestroyed(fileIndex, localID);
}

bool PersistentManager::IsLocalIDDestroyed(int32_t fileIndex, int64_t localID, int32_t lockFlags)
{
    OptionalLock lock(m_MainMutex, lockFlags, kMutexLock);
    return fileIndex >= 0 && size_t(fileIndex) < m_Streams.size() && IsDestroyed(fileIndex, localID);
}

SerializedFile* PersistentManager::StreamForLocation(const SerializedObjectIdentifier& location)
{
    if (location.serializedFileIndex < 0)
        return nullptr;
    // Opens the file if needed, so even a plain query can cause file access. An object marked
    // destroyed is treated as absent although its data is still in the file, which keeps it from
    // being loaded again.
    SerializedFile* file = OpenStream(location.serializedFileIndex);
    if (!file || !file->IsAvailable(location.localIdentifierInFile) ||
        IsDestroyed(location.serializedFileIndex, location.localIdentifierInFile))
        return nullptr;
    return file;
}

bool PersistentManager::IsFileOpen(int32_t fileIndex)
{
    Mutex::AutoLock lock(m_MainMutex);
    return fileIndex >= 0 && size_t(fileIndex) < m_Streams.size() && m_Streams[size_t(fileIndex)].file;
}

int32_t PersistentManager::GetOpenError(int32_t fileIndex)
{
    Mutex::AutoLock lock(m_MainMutex);
    return fileIndex >= 0 && size_t(fileIndex) < m_Streams.size() ? m_Streams[size_t(fileIndex)].openError : 0;
}

// Mapping.

bool PersistentManager::InstanceIDToLocation(int32_t instanceID, SerializedObjectIdentifier& out)
{
    Mutex::AutoLock lock(m_MainMutex);
    return m_Remapper.InstanceIDToSerializedObjectIdentifier(instanceID, out);
}

int32_t PersistentManager::InstanceIDFromPathAndLocalID(const core::string& path, int64_t localID)
{
    Mutex::AutoLock lock(m_MainMutex);
    // Only the mapping is made: the path gets an index and the location an instance ID without
    // opening the file or checking that the object exists.
    const int32_t fileIndex = PathToFileIndex(path, true);
    return m_Remapper.GetOrCreateInstanceID(SerializedObjectIdentifier(fileIndex, localID));
}

void PersistentManager::InstanceIDFromStoredRef(int32_t fileIndex, const LocalSerializedObjectIdentifier& ref,
    int32_t& outInstanceID, int32_t lockFlags)
{
    outInstanceID = 0;
    {
        OptionalLock lock(m_MainMutex, lockFlags, kMutexLock);
        // Local ID 0 is the null reference and gives instance ID 0.
        if (ref.localIdentifierInFile == 0)
            return;
        // An index of -1 means the file whose object is being read now, as set by ReadObject or
        // ReloadFromDisk.
        if (fileIndex == -1)
            fileIndex = m_FileBeingRead;
        if (fileIndex < 0 || size_t(fileIndex) >= m_LocalToGlobal.size())
            return;
        // References are relative to the file that holds them. In file 3, whose table maps local 1
        // to global 7, the reference (1, 42) becomes location (7, 42) and (0, 42) becomes (3, 42).
        int32_t global = fileIndex;
        if (ref.localSerializedFileIndex != 0 &&
            !FlatMapFind(m_LocalToGlobal[size_t(fileIndex)], ref.localSerializedFileIndex, global))
            return;
        outInstanceID = m_Remapper.GetOrCreateInstanceID(SerializedObjectIdentifier(global, ref.localIdentifierInFile));
    }
    // Done after the lock above is released, since GetOrProduceObject takes it by the same flags.
    // The object is only created here; LoadRequested reads it later, so a long chain of references
    // does not nest its reads.
    if (outInstanceID != 0 && m_ForceLoadReferences)
        GetOrProduceObject(outInstanceID, lockFlags);
}

void PersistentManager::InstanceIDToStoredRef(int32_t instanceID, LocalSerializedObjectIdentifier& out)
{
    // Cleared first, so each early return leaves a null reference: for ID 0, for an object without
    // a stored location and when no file is being written.
    out = LocalSerializedObjectIdentifier();
    Mutex::AutoLock lock(m_MainMutex);
    SerializedObjectIdentifier location;
    if (instanceID == 0 || !m_Remapper.InstanceIDToSerializedObjectIdentifier(instanceID, location))
        return;
    const int32_t writer = m_ActiveWriteFile;
    if (writer < 0 || size_t(writer) >= m_GlobalToLocal.size())
        return;
    // Stays 0 when the target lies in the writer's own file.
    int32_t local = 0;
    if (location.serializedFileIndex != writer &&
        !FlatMapFind(m_GlobalToLocal[size_t(writer)], location.serializedFileIndex, local))
    {
        // A file not yet referenced by the writer joins its list of external files.
        SerializedFile* file = OpenStream(writer);
        // The number is taken before AddExternalRef extends the list: with two externals the new
        // one becomes 3. Both tables then record it, so the next reference to the same file finds
        // it.
        local = file ? int32_t(file->GetExternals().size()) + 1 : int32_t(m_LocalToGlobal[size_t(writer)].size());
        if (file)
            file->AddExternalRef(FileIndexToReference(location.serializedFileIndex));
        FlatMapInsert(m_GlobalToLocal[size_t(writer)], location.serializedFileIndex, local);
        FlatMapInsert(m_LocalToGlobal[size_t(writer)], local, location.serializedFileIndex);
    }
    out.localSerializedFileIndex = local;
    out.localIdentifierInFile = location.localIdentifierInFile;
}

const ClassDescriptor* PersistentManager::TypeOfInstanceID(int32_t instanceID)
{
    Mutex::AutoLock lock(m_MainMutex);
    SerializedObjectIdentifier location;
    if (!m_Remapper.InstanceIDToSerializedObjectIdentifier(instanceID, location))
        return nullptr;
    SerializedFile* file = StreamForLocation(location);
    return file ? file->GetTypeOfObject(location.localIdentifierInFile) : nullptr;
}

bool PersistentManager::IsObjectAvailable(int32_t instanceID)
{
    Mutex::AutoLock lock(m_MainMutex);
    SerializedObjectIdentifier location;
    if (!m_Remapper.InstanceIDToSerializedObjectIdentifier(instanceID, location))
        return false;
    SerializedFile* file = StreamForLocation(location);
    if (!file)
        return false;
    const ClassDescriptor* type = file->GetTypeOfObject(location.localIdentifierInFile);
    // An abstract type cannot be instantiated, so its record does not count as available. Nothing
    // is produced by this check.
    return type && !type->IsAbstract();
}

SerializedFile* PersistentManager::GetStreamForPath(const core::string& path, int32_t lockFlags)
{
    OptionalLock lock(m_MainMutex, lockFlags, kMutexLock);
    return OpenStream(PathToFileIndex(path, true));
}

// Producing and reading.

Object* PersistentManager::FindInMemory(int32_t instanceID)
{
    // Finds integrated objects only; those still waiting in m_Activation are not in this map. The
    // lock covers the search, not the use of the returned pointer.
    Mutex::AutoLock lock(Object::GetObjectLock());
    InstanceIDToObjectMap* map = Object::GetInstanceIDToObjectMap();
    if (!map)
        return nullptr;
    auto it = map->find(instanceID);
    return it != map->end() ? it->second : nullptr;
}

Object* PersistentManager::ProduceObject(SerializedFile& stream, const SerializedObjectIdentifier& location,
    int32_t instanceID)
{
    const ClassDescriptor* type = nullptr;
    ScriptReference script;
    MemLabelId label = kMemBaseObject;
    // Type, script and memory label are fetched first because the object has to be created before
    // its data is read.
    if (!stream.GetProduceData(location.localIdentifierInFile, type, script, label))
        return nullptr;
    Object* object = type ? Object::Produce(nullptr, type, instanceID, label, kCreateObjectFromNonMainThread) : nullptr;
    if (!object)
    {
        if (type)
            LUDEX_LOG_ERROR(
                "Could not produce class with ID %d.\nThis could be caused by a class being stripped from the build even "
                "though it is needed. Try disabling 'Strip Engine Code' in Player Settings.",
                type->GetPersistentTypeID());
        else
            LUDEX_LOG_ERROR("Could not produce class with NULL type.");
        return nullptr;
    }
    // A local ID of 0 means the record names no script.
    if (script.localID != 0 && object->HasOwnManagedInstance())
        BindStoredScript(*object, location.serializedFileIndex, script);
    return object;
}

// The script a record names, relative to the record's own file; taken only once it is read, so
// that a reference to the object resolves to its managed instance before the object itself is read.
void PersistentManager::BindStoredScript(Object& object, int32_t fileIndex, const ScriptReference& script)
{
    LocalSerializedObjectIdentifier stored;
    stored.localSerializedFileIndex = script.fileIndex;
    stored.localIdentifierInFile = script.localID;
    int32_t scriptID = 0;
    // The record's own file is passed rather than -1: the object may be produced for a reference
    // while a different file is being read. The flag is set because both ways into ProduceObject
    // hold the main mutex.
    InstanceIDFromStoredRef(fileIndex, stored, scriptID, kMutexLock);
    if (scriptID == 0)
        return;
    Object* found = FindInMemory(scriptID);
    // Not integrated yet, so look among the loaded objects. Only a completed entry will do; a
    // script still unread leaves the object unbound here.
    if (found == nullptr)
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        auto it = m_Activation.find(scriptID);
        if (it != m_Activation.end() && it->second.completed)
            found = it->second.object;
    }
    if (found != nullptr)
        object.BindStoredScript(*found);
}

// Gives one of three results: the activation entry, an object already integrated through inMemory,
// or null for both when production failed. A maintainer has to test both outputs.
PersistentManager::ActivationEntry* PersistentManager::ProduceOrFind(SerializedFile& stream,
    const SerializedObjectIdentifier& location, int32_t instanceID, bool startLoad, Object*& inMemory)
{
    inMemory = nullptr;
    Mutex::AutoLock lock(m_IntegrationMutex);
    auto it = m_Activation.find(instanceID);
    if (it != m_Activation.end())
    {
        // The entry may have been made for a mere reference; marking it keeps LoadRequested from
        // reading it a second time.
        if (startLoad)
            it->second.loadStarted = true;
        return &it->second;
    }
    // The main thread moves entries into memory under this lock: a caller that looked in memory
    // before taking it may have missed an object integrated since. A second object under the ID
    // would take its place in memory and the first would never be freed.
    inMemory = FindInMemory(instanceID);
    if (inMemory)
        return nullptr;
    // Produced before the entry is made, so a failure leaves nothing behind in m_Activation.
    // Binding a script may itself add entries on the way.
    Object* object = ProduceObject(stream, location, instanceID);
    if (!object)
        return nullptr;
    ActivationEntry& entry = m_Activation[instanceID];
    entry.instanceID = instanceID;
    entry.object = object;
    entry.loadStarted = startLoad;
    return &entry;
}

Object* PersistentManager::ReadObject(int32_t instanceID, const SerializedObjectIdentifier& location,
    SerializedFile* stream, bool persistent)
{
    Mutex::AutoLock lock(m_MainMutex);
    // LoadFileThreaded passes its open stream; the others leave it null and have the file opened
    // and the object checked here.
    if (!stream)
        stream = StreamForLocation(location);
    if (!stream)
        return nullptr;
    Object* inMemory = nullptr;
    ActivationEntry* entry = ProduceOrFind(*stream, location, instanceID, true, inMemory);
    // Already integrated: the existing object is returned and not read over.
    if (inMemory)
        return inMemory;
    if (!entry || !entry->object)
        return nullptr;
    Object* object = entry->object;
    TypeTree* tree = nullptr;
    bool changed = false;
    // Saved rather than reset to -1, so a read started inside another one gives the outer file
    // back. It must be set before the read, since stored references with file index -1 resolve
    // through it.
    const int32_t previous = m_FileBeingRead;
    m_FileBeingRead = location.serializedFileIndex;
    stream->ReadObject(location.localIdentifierInFile, 1, persistent, &tree, &changed, *object);
    m_FileBeingRead = previous;

    // The threaded awake and the completed mark happen under one lock, so another thread cannot
    // find the entry completed before that awake is done. The entry is looked up again because the
    // lock was not held during the read.
    Mutex::AutoLock integration(m_IntegrationMutex);
    object->AwakeFromLoadThreaded();
    auto it = m_Activation.find(instanceID);
    if (it != m_Activation.end())
    {
        it->second.typeTree = tree;
        it->second.typeTreeChanged = changed;
        it->second.completed = true;
    }
    return object;
}

Object* PersistentManager::LoadObject(int32_t instanceID, int32_t lockFlags)
{
    OptionalLock lock(m_MainMutex, lockFlags, kMutexLock);
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        auto it = m_Activation.find(instanceID);
        // Returned even if the read has not completed. This ends cycles: when A and B refer to
        // each other, the second request for A gets the object already being filled.
        if (it != m_Activation.end() && it->second.loadStarted)
            return it->second.object;
    }
    SerializedObjectIdentifier location;
    if (!m_Remapper.InstanceIDToSerializedObjectIdentifier(instanceID, location))
        return nullptr;
    return ReadObject(instanceID, location, nullptr, true);
}

Object* PersistentManager::GetOrProduceObject(int32_t instanceID, int32_t lockFlags)
{
    if (instanceID == 0)
        return nullptr;
    // Tried before the main mutex, so a reference to an integrated object does not wait for a
    // running load.
    if (Object* object = FindInMemory(instanceID))
        return object;
    OptionalLock lock(m_MainMutex, lockFlags, kMutexLock);
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        auto it = m_Activation.find(instanceID);
        // Any entry will do, read or not: the caller needs the object's address, not its content.
        if (it != m_Activation.end())
            return it->second.object;
    }
    SerializedObjectIdentifier location;
    if (!m_Remapper.InstanceIDToSerializedObjectIdentifier(instanceID, location))
        return nullptr;
    SerializedFile* stream = StreamForLocation(location);
    if (!stream)
        return nullptr;
    Object* inMemory = nullptr;
    ActivationEntry* entry = ProduceOrFind(*stream, location, instanceID, false, inMemory);
    // ProduceOrFind looks in memory once more, which covers an object integrated since the first
    // look above.
    return entry ? entry->object : inMemory;
}

Object* PersistentManager::FindCompletedObject(int32_t instanceID)
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    auto it = m_Activation.find(instanceID);
    // An object whose read is still running counts as not found.
    return it != m_Activation.end() && it->second.completed ? it->second.object : nullptr;
}

void PersistentManager::ZeroLoaded(std::vector<int32_t>& ids)
{
    // Both under the integration lock, so that no object is between the two places.
    Mutex::AutoLock integration(m_IntegrationMutex);
    // IDs are set to 0 instead of being erased, so positions stay the same: LoadFileThreaded pairs
    // ids[i] with locals[i].
    for (int32_t& id : ids)
        if (id != 0 && m_Activation.count(id))
            id = 0;
    Object::ClearInstanceIDsInMemory(ids.data(), int32_t(ids.size()));
}

void PersistentManager::LoadRequested()
{
    // Reading objects may produce further references, so this repeats until a pass finds none. If
    // A refers to B and B to C, the first pass reads B and the second reads C. It ends because
    // each pass marks its entries as started.
    while (m_AbortLoading.load() == 0)
    {
        std::vector<int32_t> pending = CollectUnstartedLoads();
        if (pending.empty())
            return;
        // The map's iteration order is unspecified; sorting makes the order of reads repeatable.
        std::sort(pending.begin(), pending.end());
        for (int32_t id : pending)
            LoadRequestedObject(id);
    }
}

// Objects produced for a reference whose read has not started.
std::vector<int32_t> PersistentManager::CollectUnstartedLoads()
{
    std::vector<int32_t> pending;
    Mutex::AutoLock integration(m_IntegrationMutex);
    for (const auto& e : m_Activation)
        if (!e.second.loadStarted)
            pending.push_back(e.first);
    return pending;
}

void PersistentManager::LoadRequestedObject(int32_t instanceID)
{
    SerializedObjectIdentifier location;
    // When the location is gone or has no stream, ReadObject never reaches the entry. It must
    // still be marked, or LoadRequested would collect it again forever.
    if (!m_Remapper.InstanceIDToSerializedObjectIdentifier(instanceID, location) ||
        !ReadObject(instanceID, location, nullptr, true))
        MarkLoadStarted(instanceID);
}

// Nothing to read: do not ask again.
void PersistentManager::MarkLoadStarted(int32_t instanceID)
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    auto it = m_Activation.find(instanceID);
    if (it != m_Activation.end())
        it->second.loadStarted = true;
}

void PersistentManager::LoadObjectsThreaded(const int32_t* instanceIDs, int32_t count, LoadProgress* progress,
    bool sortByFile, int32_t lockFlags)
{
    OptionalLock lock(m_MainMutex, lockFlags, kMutexLock);
    // A negative count is taken as an empty list.
    std::vector<int32_t> ids(instanceIDs, instanceIDs + std::max(count, 0));
    ZeroLoaded(ids);
    std::vector<WorkItem> items;
    items.reserve(ids.size());
    for (int32_t id : ids)
    {
        WorkItem item{SerializedObjectIdentifier(), id};
        // An ID without a location becomes 0 and is skipped, but its item stays in the list so
        // that progress still counts it.
        if (id != 0 && !m_Remapper.InstanceIDToSerializedObjectIdentifier(id, item.location))
            item.instanceID = 0;
        items.push_back(item);
    }
    // Sorting by location keeps the reads of one file together instead of jumping between files;
    // items with equal locations keep the caller's order.
    if (sortByFile)
        std::stable_sort(items.begin(), items.end(), [](const WorkItem& a, const WorkItem& b) {
            return a.location < b.location;
        });
    for (const WorkItem& item : items)
    {
        if (m_AbortLoading.load() != 0)
            break;
        // Stepped before the skip below, so IDs already loaded or unknown also move the progress
        // on.
        if (progress)
            progress->Step(1.0f);
        if (item.instanceID == 0)
            continue;
        // The callbacks run on the loading thread and usually see an object that has been read but
        // not yet integrated.
        if (Object* object = ReadObject(item.instanceID, item.location, nullptr, true); object && progress)
            for (auto& callback : progress->callbacks)
                callback.first(object, callback.second);
    }
    // Reads what the loaded objects refer to; after an abort it returns at once.
    LoadRequested();
}

bool PersistentManager::LoadFileThreaded(const core::string& path, const int64_t* localIDs, int32_t* outInstanceIDs,
    int32_t count, int32_t options, LoadProgress* progress, int32_t lockFlags)
{
    OptionalLock lock(m_MainMutex, lockFlags, kMutexLock);
    // Each way out has to restore this flag, as it affects every reference resolved by the
    // manager.
    const bool savedForce = m_ForceLoadReferences;
    if (options & 2)
        m_ForceLoadReferences = true;
    const int32_t fileIndex = PathToFileIndex(path, true);
    SerializedFile* stream = OpenStream(fileIndex);
    // True means failure here, not success.
    if (!stream)
    {
        m_ForceLoadReferences = savedForce;
        return true;
    }
    // A bulk pass reads through a reader of its own with large blocks and read-ahead; a file held
    // in memory keeps its reader. The file is held, so it outlives the pass with its own reader back.
    stream->Retain();
    CacheReaderBase* fileReader = stream->GetReadFile();
    std::unique_ptr<FileCacherRead> bulkReader;
    if (dynamic_cast<FileCacherRead*>(fileReader) != nullptr)
    {
        const uint64_t length = fileReader->GetFileLength();
        // The length is rounded up to a multiple of 4096 and held between 4096 bytes and 1 MiB:
        // 10000 bytes give 12288, an empty file gives 4096 and 5 MiB give 1 MiB.
        const size_t blockSize = size_t(
            std::min<uint64_t>(kBulkReadBlockSize, std::max<uint64_t>(4096, (length + 4095) & ~uint64_t(4095))));
        bulkReader = std::make_unique<FileCacherRead>(kMemSerialization, stream->GetPath().c_str(), blockSize, true);
        // The stream gets a bare pointer while bulkReader keeps ownership, so the old reader must
        // be back in place before this function returns.
        stream->SetReadFile(bulkReader.get());
    }

    std::vector<int64_t> locals;
    // A count of -1 means the whole file, in its object table's order. Types without a factory and
    // destroyed objects are left out; they would not produce anything.
    if (count == -1)
    {
        locals.reserve(stream->GetObjects().size());
        for (const SerializedObjectEntry& e : stream->GetObjects())
        {
            const ClassDescriptor* type = stream->GetTypeOfObject(e.localID);
            if (type && type->HasFactory() && !IsDestroyed(fileIndex, e.localID))
                locals.push_back(e.localID);
        }
        // Added only here, where the number of objects is first known; for an explicit list the
        // total is left as the caller set it.
        if (progress)
            progress->total += float(locals.size());
    }
    else
        locals.assign(localIDs, localIDs + std::max(count, 0));
    std::vector<int32_t> ids(locals.size(), 0);

    bool preallocated = false;
    if (options & 1)
    {
        int64_t highest = 0;
        bool negative = false;
        for (int64_t local : locals)
        {
            highest = std::max(highest, local);
            negative |= local < 0;
        }
        int32_t start = 0, end = 0;
        // Negative or huge local IDs cannot use a range: such objects take ordinary IDs that are
        // dropped from the remapper after the load, so no file content can collide IDs or end the run.
        preallocated = !negative && m_Remapper.PreallocateRange(fileIndex, highest, start, end);
        // In a range each local ID has a fixed place, two apart: with start 1000, local IDs 1 and
        // 3 get 1002 and 1006. No single mapping has to be stored for them.
        for (size_t i = 0; i < locals.size(); ++i)
            ids[i] = preallocated
                ? int32_t(start + 2 * locals[i])
                : m_Remapper.GetOrCreateInstanceID(SerializedObjectIdentifier(fileIndex, locals[i]));
    }
    else
    {
        for (size_t i = 0; i < locals.size(); ++i)
            ids[i] = m_Remapper.GetOrCreateInstanceID(SerializedObjectIdentifier(fileIndex, locals[i]));
        // Objects already loaded get ID 0: the loop below skips them and the output array shows 0
        // in their place.
        ZeroLoaded(ids);
    }

    // Option bit 1 loads objects that are not tied to their file afterwards, so they are read as
    // not persistent and their IDs are dropped at the end.
    const bool persistent = (options & 1) == 0;
    for (size_t i = 0; i < locals.size(); ++i)
    {
        if (m_AbortLoading.load() != 0)
            break;
        if (progress)
            progress->Step(1.0f);
        if (ids[i] == 0)
            continue;
        Object* object = ReadObject(ids[i], SerializedObjectIdentifier(fileIndex, locals[i]), stream, persistent);
        if (object && progress)
            for (auto& callback : progress->callbacks)
                callback.first(object, callback.second);
    }
    // Must run before the IDs are dropped below: LoadRequestedObject finds each location through
    // the remapper and would otherwise read nothing for references within this file. It also still
    // profits from the bulk reader.
    LoadRequested();
    if (options & 1)
    {
        if (preallocated)
            m_Remapper.ClearPreallocatedRange();
        else
            for (int32_t id : ids)
                m_Remapper.Remove(id);
    }
    // With -1 the caller could not know how many IDs to make room for, so none are copied.
    if (outInstanceIDs && count != -1)
        std::copy(ids.begin(), ids.end(), outInstanceIDs);
    // Put back before bulkReader is destroyed, or the stream would keep a dangling pointer.
    if (bulkReader)
        stream->SetReadFile(fileReader);
    stream->Release();
    m_ForceLoadReferences = savedForce;
    return false;
}

bool PersistentManager::LoadFileCompletely(const core::string& path)
{
    LoadProgress progress;
    const bool failed = LoadFileThreaded(path, nullptr, nullptr, -1, 0, &progress, 0);
    // Runs after a failed open too, so objects waiting from other loads are integrated as well.
    IntegrateAllThreadedObjects(0);
    return failed;
}

bool PersistentManager::ReloadFromDisk(Object& object)
{
    Mutex::AutoLock lock(m_MainMutex);
    SerializedObjectIdentifier location;
    if (!m_Remapper.InstanceIDToSerializedObjectIdentifier(object.GetInstanceID(), location))
    {
        LUDEX_LOG_ERROR("Trying to reload asset from disk that is not stored on disk");
        return false;
    }
    SerializedFile* stream = StreamForLocation(location);
    if (!stream)
    {
        LUDEX_LOG_ERROR("Trying to reload asset but can't find object on disk");
        return false;
    }
    m_FileBeingRead = location.serializedFileIndex;
    // Reads into the existing object, so no activation entry is made for it; only references found
    // on the way may add some.
    stream->ReadObject(location.localIdentifierInFile, 1, true, nullptr, nullptr, object);
    object.AwakeFromLoadThreaded();
    // Cleared before the awake call, because LoadObjectForLookup refuses to load while a file is
    // marked as being read.
    m_FileBeingRead = -1;
    object.AwakeFromLoad(3);
    IntegrateAllThreadedObjects(kMutexLock);
    return true;
}

// Integration.

void PersistentManager::IntegrateAllThreadedObjects(int32_t lockFlags)
{
    OptionalLock lock(m_MainMutex, lockFlags, kMutexLock);
    // Awake calls may load or refer to more objects, so this goes on until no entry is left.
    while (GetActivationCount() != 0)
    {
        // Objects made only for a reference are read first, so that none is awakened empty in a
        // normal run.
        LoadRequested();
        AwakeFromLoadQueue queue(kMemTempAlloc);
        {
            Mutex::AutoLock integration(m_IntegrationMutex);
            CopyEntriesToAwakeQueue(queue, kIntegrationMutexLock);
            // Copied and cleared under one lock, so an entry added by another thread in between
            // cannot be lost.
            m_Activation.clear();
            // clear keeps the bucket array; rehash(0) lets it shrink after a large load.
            m_Activation.rehash(0);
        }
        // All objects are registered before any is awakened, so an awake call can find the others
        // of the same batch.
        queue.RegisterAllObjects();
        queue.AwakeAll(3);
        // Entries added by the awake calls stay in m_Activation when loading is being aborted.
        if (m_AbortLoading.load() != 0)
            break;
    }
}

// The caller enters with the integration mutex held and this method releases it, whether or not it
// finds an object. An entry that is missing or not completed is left alone.
void PersistentManager::IntegrateThreadedObject(int32_t instanceID)
{
    Object* object = nullptr;
    auto it = m_Activation.find(instanceID);
    if (it != m_Activation.end() && it->second.completed)
    {
        object = it->second.object;
        // Erased and registered under the same lock, so no other thread finds the object in
        // neither place and produces it twice.
        m_Activation.erase(it);
        if (object)
        {
            Mutex::AutoLock lock(Object::GetObjectLock());
            Object::AddToMapsWithType(object);
        }
    }
    m_IntegrationMutex.Unlock();
    // Awakened after the unlock, so that code run by the awake call does not hold up loading
    // threads.
    if (object)
        AwakeFromLoadQueue::RepairAndAwakeAlone(*object);
}

size_t PersistentManager::GetActivationCount()
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    return m_Activation.size();
}

void PersistentManager::CopyEntriesToAwakeQueue(AwakeFromLoadQueue& queue, int32_t lockFlags)
{
    OptionalLock integration(m_IntegrationMutex, lockFlags, kIntegrationMutexLock);
    // Used twice, first to let the queue reserve room and then to fill it. Both passes see the
    // same objects because the lock is held across them. The entries stay in the map; the caller
    // clears them.
    const auto forEach = [this](auto&& visit) {
        for (auto& e : m_Activation)
            if (e.second.object)
                visit(*e.second.object);
    };
    queue.ReserveFor(forEach);
    forEach([&queue](Object& object) { queue.Add(object); });
}

void PersistentManager::MoveToAwakeQueue(const int32_t* instanceIDs, int32_t count, AwakeFromLoadQueue& queue,
    int32_t lockFlags)
{
    OptionalLock lock(m_IntegrationMutex, lockFlags, kIntegrationMutexLock);
    // A counting pass only: the map is not changed until the loop below.
    queue.ReserveFor([&](auto&& countObject) {
        for (int32_t i = 0; i < count; ++i)
        {
            auto it = m_Activation.find(instanceIDs[i]);
            if (it != m_Activation.end() && it->second.object)
                countObject(*it->second.object);
        }
    });
    // IDs without an entry are skipped. A repeated ID is counted twice above but added once, since
    // its first turn erases the entry.
    for (int32_t i = 0; i < count; ++i)
    {
        auto it = m_Activation.find(instanceIDs[i]);
        if (it == m_Activation.end())
            continue;
        if (it->second.object)
            queue.Add(*it->second.object);
        m_Activation.erase(it);
    }
}

Object* PersistentManager::LoadObjectForLookup(int32_t instanceID)
{
    Object* taken = nullptr;
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        auto it = m_Activation.find(instanceID);
        // An object already loaded is taken without the main mutex, so this lookup does not wait
        // for a load that may hold it for long.
        if (it != m_Activation.end() && it->second.completed)
        {
            taken = it->second.object;
            m_Activation.erase(it);
            if (taken)
            {
                Mutex::AutoLock lock(Object::GetObjectLock());
                Object::AddToMapsWithType(taken);
            }
        }
    }
    if (taken)
    {
        // Outside the integration lock, for the awake call may itself look up objects.
        AwakeFromLoadQueue::RepairAndAwakeAlone(*taken);
        return taken;
    }
    Mutex::AutoLock lock(m_MainMutex);
    // Another thread's read holds the main mutex until it is done, so a file marked here means
    // that this very thread is in the middle of a read.
    if (m_FileBeingRead != -1)
    {
        LUDEX_LOG_ERROR(
            "Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# "
            "classes may not load objects either. See stacktrace.)");
        return nullptr;
    }
    // A loaded object is integrated together with everything it refers to, before the caller sees
    // it.
    Object* object = LoadObject(instanceID, kMutexLock);
    if (object)
        IntegrateAllThreadedObjects(kMutexLock);
    // The object may have been destroyed by an awake call.
    return object ? FindInMemory(instanceID) : nullptr;
}

// Ending the life of objects and files.

void PersistentManager::MakeObjectUnpersistent(int32_t instanceID, int32_t mode)
{
    Mutex::AutoLock lock(m_MainMutex);
    Object* object = FindInMemory(instanceID);
    // An object in memory that is not persistent has no stored identity to give up.
    if (object && !object->IsPersistent())
        return;
    SerializedObjectIdentifier location;
    if (m_Remapper.InstanceIDToSerializedObjectIdentifier(instanceID, location))
    {
        // Mode 1 also records the local ID as destroyed, so StreamForLocation treats it as absent
        // from now on. This is noted only while the file is open.
        if (mode == 1 && location.serializedFileIndex >= 0 && size_t(location.serializedFileIndex) < m_Streams.size())
        {
            StreamSlot& slot = m_Streams[size_t(location.serializedFileIndex)];
            if (slot.file)
            {
                if (!slot.destroyedLocalIDs)
                    slot.destroyedLocalIDs = new std::vector<int64_t>();
                slot.destroyedLocalIDs->push_back(location.localIdentifierInFile);
            }
        }
        // Comes after the block above, which still needs the location.
        m_Remapper.Remove(instanceID);
    }
    if (object)
        Object::SetIsPersistent(object, false);
}

void PersistentManager::CloseSlot(int32_t fileIndex, bool freeDestroyedList)
{
    StreamSlot& slot = m_Streams[size_t(fileIndex)];
    // Drops the slot's own reference only: a bulk load that retained the file can finish with it.
    if (slot.file)
        slot.file->Release();
    slot.file = nullptr;
    // Without this the list stays in the slot, so destroyed objects remain hidden when the file is
    // opened again.
    if (freeDestroyedList)
    {
        delete slot.destroyedLocalIDs;
        slot.destroyedLocalIDs = nullptr;
    }
    // OpenStream fills both tables again on the next open. The slot itself stays, so the file
    // index and the instance IDs mapped to it keep their meaning.
    m_GlobalToLocal[size_t(fileIndex)].clear();
    m_LocalToGlobal[size_t(fileIndex)].clear();
}

void PersistentManager::UnloadFile(const core::string& path, bool freeDestroyedList)
{
    Mutex::AutoLock lock(m_MainMutex);
    // Asked without creating: unloading an unknown path adds no slot. Its protection is removed
    // all the same.
    const int32_t fileIndex = PathToFileIndex(path, false);
    if (fileIndex >= 0)
        CloseSlot(fileIndex, freeDestroyedList);
    Mutex::AutoLock protectedLock(m_ProtectedMutex);
    m_ProtectedPaths.erase(path);
}

bool PersistentManager::IsPathProtected(const core::string& path)
{
    Mutex::AutoLock protectedLock(m_ProtectedMutex);
    return m_ProtectedPaths.count(path) != 0;
}

void PersistentManager::AddProtectedPath(const core::string& path)
{
    Mutex::AutoLock protectedLock(m_ProtectedMutex);
    m_ProtectedPaths.insert(path);
}

void PersistentManager::UnloadUnusedSerializedFiles()
{
    Mutex::AutoLock lock(m_MainMutex);
    int closed = 0;
    int kept = 0;
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        StreamSlot& slot = m_Streams[i];
        if (!slot.file)
            continue;
        // The serialized-file layer keeps no file open for itself: only destroyed objects, whose local IDs
        // must not be read again, keep one.
        if (slot.destroyedLocalIDs && !slot.destroyedLocalIDs->empty())
        {
            ++kept;
            continue;
        }
        // Frees the list as well, which can only be missing or empty at this point.
        CloseSlot(int32_t(i), true);
        ++closed;
    }
    // With three open files, one of them holding destroyed objects, this prints 2 unloaded and 1
    // still loaded. Slots without a file are in neither number.
    ConsoleDetailPrintf("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", closed, kept);
}

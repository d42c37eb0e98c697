/*
 * Brings a scene in through three stages. Perform reads the preload list, the shared assets and
 * the scene file on the loading thread, and divides the objects between the time slice queue and
 * the scene's own awake queue. IntegrateTimeSliced works off the first queue in budgeted steps.
 * IntegrateMainThread then wakes the second, either beside the loaded scenes or, through
 * ReplaceScenes, after unloading them. Both queues are members, so a stage relies on the one
 * before it having finished.
 */
#include "Runtime/PreloadManager/LoadSceneOperation.h"

#include <set>
#include <vector>

#include "Modules/Audio/Public/AudioModule.h"
#include "Runtime/Application/ApplicationPlatform.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/GameCode/RuntimeInitializeOnLoadManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/PreloadManager/PlayerSceneLoading.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/IDCollector.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"

LoadSceneOperation::LoadSceneOperation(MemLabelId label, LudexScene* scene, const core::string& sceneFilePath,
    int32_t loadMode, bool mustCompleteNextFrame)
    : PreloadManagerOperation(label)
    , m_Scene(scene)
    , m_SceneFilePath(sceneFilePath)
    , m_AwakeQueue(label)
    , m_LoadMode(loadMode)
    , m_AllowSceneActivation(true)
    , m_ActivationDelayed(false)
    , m_MustCompleteNextFrame(mustCompleteNextFrame)
{
    // This reference keeps the scene alive until the destructor releases it; a null scene is
    // accepted in both places.
    if (m_Scene)
        m_Scene->AddReference();
}

LoadSceneOperation::~LoadSceneOperation()
{
    m_TimeSliceQueue.Destroy();
    if (m_Scene)
        m_Scene->Release();
}

void LoadSceneOperation::ReportTimings(double performMs, double integrateMs, double timeSlicedMs, double totalMs)
{
    SceneLoadTimings timings;
    // Without a scene the report carries build index -1 and an empty name.
    timings.buildIndex = m_Scene ? m_Scene->GetBuildIndex() : -1;
    timings.performMs = performMs;
    timings.integrateMs = integrateMs;
    timings.timeSlicedMs = timeSlicedMs;
    timings.totalMs = totalMs;
    GlobalCallbacks::Get().sceneLoadTimings.Invoke(timings, m_Scene ? m_Scene->GetName() : "");
}

namespace
{
    // The object in memory, else read now (on the loading thread).
    Object* FindOrLoad(PersistentManager& manager, int32_t instanceID)
    {
        if (Object* object = Object::FindInstanceIDInMemory(instanceID, true))
            return object;
        return manager.LoadObject(instanceID, kLockFlagNone);
    }
}

void AppendSceneOwnedScripts(const AwakeFromLoadQueue& queue, dynamic_array<int32_t>& owned)
{
    // Perform has to fill the queue through MoveToAwakeQueue first; called earlier, this would
    // find no scripts of the scene.
    for (const AwakeItem& item : queue.GetGroup(AwakeFromLoadQueue::kScriptGroup))
        if (item.object && item.object->IsSceneOwned())
            owned.push_back(item.instanceID);
}

void LoadSceneOperation::Perform()
{
    PersistentManager* manager = GetPersistentManagerPtr();
    IEnlighten* gi = GetIEnlighten();
    if (gi && m_LoadMode != 6)
        gi->Suspend();
    if (!manager || !m_Scene)
    {
        SetProgress(0.9f);
        return;
    }
    const core::string sharedAssetsPath = m_Scene->GetSharedAssetsPath();

    // The shared assets' preload list.
    dynamic_array<int32_t> preload(kMemTempAlloc);
    if (!sharedAssetsPath.empty())
    {
        // The preload list is looked for at local ID 1. If that object cannot be read or has
        // another type, the cast gives null and the list stays empty.
        const int32_t preloadID = manager->InstanceIDFromPathAndLocalID(sharedAssetsPath, 1);
        if (PreloadData* data = dynamic_ludex_cast<PreloadData>(FindOrLoad(*manager, preloadID)))
            data->GetAssetInstanceIDs(preload);
    }

    // What the scene file holds: managers of the global file are skipped, objects outside the
    // hierarchy belong to the scene, and objects that are not woken in time slices go to the
    // scene's own awake queue.
    Mutex& mainMutex = manager->GetMainMutex();
    std::vector<int64_t> loadList;
    // Positions in loadList, because the instance IDs are not known until the load fills ids in
    // the same order. For a file with a skipped global manager, a game object and a mesh, loadList
    // has two entries and sceneOwned holds 1, the mesh's position.
    std::vector<size_t> sceneOwned;
    std::vector<size_t> ownAwake;
    {
        // kMutexLock is passed where this method already holds the main mutex and kLockFlagNone
        // where it does not, so a call moved across that boundary needs its flag changed too.
        Mutex::AutoLock lock(mainMutex);
        if (SerializedFile* file = manager->GetStreamForPath(m_SceneFilePath, kMutexLock))
        {
            // Grown once, to at most the file's object count.
            const size_t objectCount = file->GetObjects().size();
            loadList.reserve(objectCount);
            ownAwake.reserve(objectCount);
            // The path looked up once, not per object.
            const int32_t fileIndex = manager->PathToFileIndex(m_SceneFilePath, false);
            for (const SerializedObjectEntry& entry : file->GetObjects())
            {
                if (manager->IsLocalIDDestroyed(fileIndex, entry.localID, kMutexLock))
                    continue;
                const ClassDescriptor* type = file->GetTypeOfObject(entry.localID);
                // An object without a known type is still loaded, but goes into neither position
                // list.
                if (type)
                {
                    if (type->IsDerivedFrom(TypeOf<GlobalGameManager>()))
                        continue;
                    if (!type->IsDerivedFrom(TypeOf<GameObject>()) && !type->IsDerivedFrom(TypeOf<Component>()) &&
                        !type->IsDerivedFrom(TypeOf<LevelGameManager>()))
                        sceneOwned.push_back(loadList.size());
                    if (!TimeSliceAwakeFromLoadQueue::QualifiesForTimeSlicedAwake(type))
                        ownAwake.push_back(loadList.size());
                }
                loadList.push_back(entry.localID);
            }
        }
    }

    LoadProgress progress;
    progress.target = GetProgressTarget();
    progress.scale = 0.9f;
    progress.total = float(preload.size() + loadList.size());
    progress.callbacks.push_back({&TimeSliceAwakeFromLoadQueue::QueueForTimeSlicedAwake, &m_TimeSliceQueue});

    // Preloads and shared assets are read before the scene file, so they are in memory when the
    // scene's objects arrive. This part runs without the main mutex.
    manager->LoadObjectsThreaded(preload.data(), int32_t(preload.size()), &progress, false, kLockFlagNone);
    preload.clear_dealloc();

    if (SerializedFile* file = manager->GetStreamForPath(m_SceneFilePath, kLockFlagNone))
        file->SetMemoryLabel(m_Scene->GetMemoryLabel());
    if (!sharedAssetsPath.empty())
        manager->LoadFileThreaded(sharedAssetsPath, nullptr, nullptr, -1, 0, &progress, kLockFlagNone);
    CopyEntriesToTimeSliceQueue(*manager, m_TimeSliceQueue, kLockFlagNone);

    // Held to the end of the method: the scene file's load, the moves between queues and the
    // unloading of both files are one step to other users of the mutex.
    Mutex::AutoLock lock(mainMutex);
    // 0 stands for no object: a position still 0 after the load is left out of both lists below.
    std::vector<int32_t> ids(loadList.size(), 0);
    if (SerializedFile* file = manager->GetStreamForPath(m_SceneFilePath, kMutexLock))
        file->SetMemoryLabel(m_Scene->GetMemoryLabel());
    if (!loadList.empty())
        manager->LoadFileThreaded(m_SceneFilePath, loadList.data(), ids.data(), int32_t(loadList.size()), 1, &progress,
            kMutexLock);

    dynamic_array<int32_t>& owned = m_Scene->GetOwnedObjects();
    for (size_t position : sceneOwned)
        if (ids[position] != 0)
            owned.push_back(ids[position]);
    std::vector<int32_t> ownAwakeIDs;
    ownAwakeIDs.reserve(ownAwake.size());
    for (size_t position : ownAwake)
        if (ids[position] != 0)
            ownAwakeIDs.push_back(ids[position]);
    // Objects meant for the scene's own queue are moved out before the general copy that follows,
    // which feeds the time slice queue.
    manager->MoveToAwakeQueue(ownAwakeIDs.data(), int32_t(ownAwakeIDs.size()), m_AwakeQueue, kMutexLock);
    CopyEntriesToTimeSliceQueue(*manager, m_TimeSliceQueue, kMutexLock);
    AppendSceneOwnedScripts(m_AwakeQueue, owned);

    if (gi)
    {
        // One lightmap settings object is reported, hence the break. The class record is compared
        // for identity, so a derived class would not match.
        for (const AwakeItem& item : m_AwakeQueue.GetGroup(0))
            if (item.object && item.classRecord == GetManagerContextRecord().managerTypes[kLightmapSettings])
            {
                gi->OnSceneObjectsLoaded(m_Scene->GetHandle(), *item.object);
                break;
            }
        LightmapSettings* settings = dynamic_ludex_cast<LightmapSettings>(GetManagerFromContext(kLightmapSettings));
        if (settings && settings->IsLightingDataEnabled())
        {
            core::string folder;
            gi->GetSceneGIFolder(m_Scene->GetHandle(), folder);
            gi->LoadSceneGIData(m_Scene->GetHandle(), folder, settings->GetEnlightenSceneMapping());
        }
    }

    if (!manager->IsPathProtected(m_SceneFilePath))
        manager->UnloadFile(m_SceneFilePath, true);
    if (!sharedAssetsPath.empty() && !manager->IsPathProtected(sharedAssetsPath))
        manager->UnloadFile(sharedAssetsPath, true);
    SetProgress(0.9f);
}

bool LoadSceneOperation::IntegrateTimeSliced(int32_t budgetMs)
{
    // Once the queue is done in state kPerformed, the first call sets the flag and returns false,
    // and the next returns true. In another state there is no extra wait.
    if (!m_TimeSliceQueue.IntegrateTimeSliced(budgetMs))
        return false;
    if (m_ActivationDelayed)
        return true;
    if (GetState() == kPerformed)
    {
        // The scene activates one update after its time-sliced work is done.
        m_ActivationDelayed = true;
        return false;
    }
    return true;
}

void LoadSceneOperation::IntegrateMainThread()
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    GetApplicationPlatform().HideKeyboard();
    // The begin and end calls bracket the whole switch. The awake queue is cleared after the end
    // call, because the steps in between still read it.
    scenes.BeginSceneIntegration(m_Scene);
    m_TimeSliceQueue.Destroy();
    callbacks.afterPreloadUpdate.Invoke(true);
    // An additive load leaves the loaded scenes alone; other modes go through ReplaceScenes, which
    // registers and wakes the queue itself.
    if (m_LoadMode == kSceneLoadAdditive)
    {
        m_AwakeQueue.RegisterAllObjects();
        FinishSceneAwake();
        callbacks.afterPreloadUpdate.Invoke(true);
    }
    else
        ReplaceScenes();
    callbacks.afterPreloadUpdate.Invoke(true);
    scenes.EndSceneIntegration(m_Scene, m_LoadMode);
    if (m_LoadMode == kSceneLoadFirstScene)
        RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(0);
    m_AwakeQueue.Clear();
    m_TimeSliceQueue.Destroy();
    SetProgress(1.0f);
}

void LoadSceneOperation::ReplaceScenes()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();

    // Everything the kept roots reach survives the unload of the loaded scenes.
    std::set<int32_t> kept;
    dynamic_array<Transform*> roots(kMemTempAlloc);
    GetRuntimeSceneManager().GetDontDestroyOnLoadScene().GetRoots(roots);
    for (Transform* root : roots)
        if (GameObject* go = root->GetGameObjectPtr())
            IDCollectorFunctor::CollectPPtrs(*go, kept);
    // Holds just the objects protected here. If the roots reach 10, 20 and 30 and 20 is already
    // protected, marked gets 10 and 30, so the undo leaves 20 protected.
    std::vector<Object*> marked;
    for (int32_t id : kept)
    {
        Object* object = Object::FindInstanceIDInMemory(id, true);
        if (object && !object->IsProtected())
        {
            object->SetProtected(true);
            marked.push_back(object);
        }
    }
    callbacks.afterPreloadUpdate.Invoke(true);
    GetAudioModule().VideoTexturesOnSceneLoad();
    UnloadWorldForSingleLoad();
    // Protection was needed for the unload alone; left on, it would make these objects look
    // protected to the next scene change, which would then never lift it.
    for (Object* object : marked)
        object->SetProtected(false);

    m_AwakeQueue.RegisterAllObjects();
    PlatformInputReset();
    FinishSceneAwake();
    AfterSceneLoadHousekeeping();
    callbacks.afterPreloadUpdate.Invoke(true);
    // The first scene also comes through here but sends no message; the levelLoaded callbacks run
    // for both modes.
    if (m_LoadMode == kSceneLoadSingle)
        BroadcastMessage(kOnLevelWasLoaded, m_Scene->GetBuildIndex());
    callbacks.levelLoaded.Invoke();
    GetTimeSource().DidFinishLoadingLevel();
    if (m_LoadMode == kSceneLoadFirstScene)
        if (Object* physics = GetManagerFromContext(kPhysicsManager))
            physics->AwakeFromLoad(0);
}

void LoadSceneOperation::FinishSceneAwake()
{
    // Level managers are set up from the queue before AwakeAll, so they are in place when the
    // scene's objects wake. An additive load does not activate its own here.
    m_Scene->SetupLevelManagers(m_AwakeQueue);
    if (m_LoadMode != kSceneLoadAdditive)
        m_Scene->ActivateLevelManagers();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // Both callbacks receive the same queue, so its items must stay past AwakeAll;
    // IntegrateMainThread clears it later.
    callbacks.beforeSceneAwake.Invoke(m_Scene->GetHandle(), m_AwakeQueue, m_LoadMode);
    m_AwakeQueue.AwakeAll(3);
    callbacks.afterSceneAwake.Invoke(m_Scene->GetHandle(), m_AwakeQueue, m_LoadMode);
}

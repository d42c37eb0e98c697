/*
 * Carries out the player's start, frame and shutdown steps by calling the engine's global
 * subsystems. Start comes in stages: InitializeEngineNoGraphics registers the classes and installs
 * the two manager loaders defined here, the global managers are loaded, and
 * InitializeEngineGraphics adds the built-in resources and shader loaders. Shutdown undoes this in
 * separate steps, with DestroyWorldForShutdown removing the live objects in a fixed order. State
 * lives in the engine's singletons, except for the asset catalog handler, which is owned here.
 * Code that may destroy objects or run scripts walks lists of instance IDs and looks each one up
 * again, because a pointer could have gone stale.
 */
#include "PlatformDependent/iPhonePlayer/EnginePlayerCoreServices.h"
#include "PlatformDependent/iPhonePlayer/VRGlue.h"

#include <cstdio>

#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/TextRendering/Public/TextRenderingModule.h"
#include "PlatformDependent/iPhoneFiles/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystem.h"
#include "PlatformDependent/iPhonePlayer/PlayerNotices.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTargetClear.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Player/EngineSplashScreen.h"
#include "Runtime/Player/Player.h"
#include "Runtime/Player/PlayerCoreLoopSteps.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerProfilerMarkers.h"
#include "Runtime/PreloadManager/LoadSceneOperation.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ManagedAttributeManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingPlayerLoop.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

namespace
{
    // A manager of the global managers file: local file ID `fileID` of the file at `path`.
    Object* LoadManagerObject(const char* path, int64_t fileID)
    {
        // Without a persistent manager nothing can be loaded, so CreatePersistentStore has to run
        // before this loader is used.
        PersistentManager* manager = GetPersistentManagerPtr();
        if (manager == nullptr)
            return nullptr;
        return PPtr<Object>::FromInstanceID(manager->InstanceIDFromPathAndLocalID(core::string(path), fileID));
    }

    // Loads what the PreloadData object of the assets file lists, then the rest of the file. The
    // answer is an error text; an empty one means success.
    core::string LoadManagerAssets(const char* assetsPath)
    {
        PersistentManager* manager = GetPersistentManagerPtr();
        // The PreloadData is expected under local file ID 1; an object of another class there
        // counts as missing.
        Object* object = manager ? LoadManagerObject(assetsPath, 1) : nullptr;
        PreloadData* preload = object ? dynamic_ludex_cast<PreloadData>(object) : nullptr;
        if (preload == nullptr)
            return core::string("PreloadData is missing. It should always be there.");
        dynamic_array<int32_t> assets(kMemTempAlloc);
        preload->GetAssetInstanceIDs(assets);
        // The pointer is thrown away: the conversion is made only for its effect of resolving the
        // ID to an object.
        for (int32_t id : assets)
            PPtr<Object>::FromInstanceID(id).operator Object*();
        // A true or non-zero answer means failure here, not success.
        if (manager->LoadFileCompletely(core::string(assetsPath)))
            return core::string("PlayerInitEngineGraphics: Loading game manager assets failed");
        return core::string();
    }

    // Every live object of the class, as instance IDs (objects may go while the list is walked).
    dynamic_array<int32_t> InstanceIDsOf(const ClassDescriptor* type)
    {
        // Pointers are turned into IDs at once, before a caller destroys anything; from then on
        // AliveObject tells whether an entry still exists.
        dynamic_array<Object*> objects(kMemTempAlloc);
        Object::FindObjectsOfType(type, objects);
        dynamic_array<int32_t> ids(kMemTempAlloc);
        for (Object* object : objects)
            ids.push_back(object->GetInstanceID());
        return ids;
    }

    // Looks only in the map of live objects and loads nothing, so an ID whose object was destroyed
    // gives null.
    Object* AliveObject(int32_t id)
    {
        InstanceIDToObjectMap* map = Object::GetInstanceIDToObjectMap();
        if (map == nullptr)
            return nullptr;
        auto it = map->find(id);
        return it != map->end() ? it->second : nullptr;
    }

    bool IsManager(const Object* object)
    {
        return object->Is<GameManager>();
    }
}

void EnginePlayerCoreServices::InitializeMainThreadMemory()
{
    GetMemoryManager().InitializeMainThread();
}

void EnginePlayerCoreServices::CreateFileSystem()
{
    CreateVirtualFileSystem();
}

void EnginePlayerCoreServices::RunInitializers()
{
    RunAllInitializers();
}

void EnginePlayerCoreServices::RunCleanups()
{
    RunAllCleanups();
}

void EnginePlayerCoreServices::DestroyFileSystem()
{
    DestroyVirtualFileSystem();
    ::SetCurrentDirectory("");
}

void EnginePlayerCoreServices::ReleaseAllMemory()
{
    MemoryManager& memory = GetMemoryManager();
    memory.FrameMaintenance(true);
    memory.ThreadCleanup();
}

bool EnginePlayerCoreServices::StartManagedRuntime(const core::string& managedFolder)
{
    // The registration function is handed over before Start, so that the runtime already has it
    // while starting.
    ScriptingRuntime::SetInternalCallRegistration(&RegisterAllInternalCalls);
    const int argc = GetCommandLineArgumentCount();
    const char* const* argv = GetCommandLineArguments();
    // Stands in when there is no command line: the runtime still gets one argument, an empty text,
    // rather than a null array.
    const char* noArguments[] = {""};
    if (argc > 0 && argv != nullptr)
        return ScriptingRuntime::Start(managedFolder, managedFolder, argc, argv);
    return ScriptingRuntime::Start(managedFolder, managedFolder, 1, noArguments);
}

void EnginePlayerCoreServices::ShutdownManagedRuntime()
{
    ScriptingRuntime::Shutdown();
}

void EnginePlayerCoreServices::SetCurrentDirectory(const core::string& path)
{
    ::SetCurrentDirectory(path.c_str());
}

void EnginePlayerCoreServices::CreatePersistentStore()
{
    InitPersistentManager();
}

void EnginePlayerCoreServices::AddResourcePathRemap(const core::string& resourceName, const core::string& path)
{
    // Without a persistent manager the remap is dropped silently, so CreatePersistentStore comes
    // first.
    if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->SetPathRedirect(resourceName, path);
}

// Brings the engine up as far as it goes without a graphics device. The order matters: classes are
// registered before the type table is built from them, and both come before the static
// initializers run. The answer is true in all cases.
bool EnginePlayerCoreServices::InitializeEngineNoGraphics()
{
    InstallVRIntegrationFunctions();
    InitializeJobSystem();
    ::StartBatchDelete();
    RegisterMessageParameterTypes();
    TypeManager::Get().RegisterAllStaticClasses();
    TypeManager::Get().BuildRuntimeTypeTable();
    CreateAsyncReadManager();
    // Opens message registration with Object as the base class. InitializeEngineGraphics later
    // calls Initialize on the same handler, which leaves the module and class initializers below
    // to run in between.
    GetMessageHandler().BeginRegistration(TypeOf<Object>());
    InitializeManagerContext();
    // Only stores the two functions; they run when the global managers are loaded later.
    SetGlobalManagerObjectLoader(&LoadManagerObject);
    SetGlobalManagerAssetsLoader(&LoadManagerAssets);
    InitializeModules();
    TypeManager::Get().CallStaticInitializers();
    ManagedAttributeManager::Initialize();
    InstallSelectedGraphicsAPIHook();
    InstallDeepLinkScriptCall();
    // The hooks are read, changed in two fields and written back, so that hooks set by others are
    // kept.
    PlayerCoreLoopHooks hooks = GetPlayerCoreLoopHooks();
    hooks.deliverPlatformEvents = &ProcessPendingPlayerNotices;
    hooks.platformEventsPending = GetPendingPlayerNoticesWord();
    SetPlayerCoreLoopHooks(hooks);
    InstallPlayerLoopScripting();
    // The result is dropped: the call is there to have the screen manager exist from here on,
    // until DestroyScreenManager.
    GetScreenManagerIPhone();
    return true;
}

void EnginePlayerCoreServices::InitializeInput()
{
    // Without player settings both arguments are false.
    const PlayerSettingsValues* settings = GetPlayerSettings();
    ::InitializeInput(settings && settings->disableOldInputManagerSupport,
        settings && settings->enableNativePlatformBackendsForNewInputSystem);
}

// The leading :: is needed here and in the other methods that share their name with a free
// function: without it the name would find the method itself, which would call itself without end.
void EnginePlayerCoreServices::ResetTouches()
{
    ::ResetTouches();
}

void EnginePlayerCoreServices::UpdateTouchSnapshot()
{
    ::UpdateTouchSnapshot();
}

void EnginePlayerCoreServices::ShutdownInput()
{
    ::ShutdownInput();
}

void EnginePlayerCoreServices::DestroyScreenManager()
{
    DestroyScreenManagerIPhone();
}

bool EnginePlayerCoreServices::MountPlayerDataArchive(const core::string& dataFolder, const core::string& archivePath)
{
    // False when there is no file system yet, so CreateFileSystem has to come first.
    VirtualFileSystem* files = GetVirtualFileSystem();
    return files && files->InstallPlayerData(dataFolder, archivePath);
}

bool EnginePlayerCoreServices::FileExistsAtPath(const core::string& path)
{
    return IsFileCreated(path.c_str());
}

core::string EnginePlayerCoreServices::LoadGlobalManagers(const char* path)
{
    return LoadGlobalManagersWithoutGraphics(path);
}

// Second stage of the start, after InitializeEngineNoGraphics: runs the classes' post-initializers
// and makes the built-in resources and two fallback shaders available. The answer is true in all
// cases.
bool EnginePlayerCoreServices::InitializeEngineGraphics()
{
    TypeManager::Get().CallPostInitializers();
    GetMessageHandler().Initialize();
    // The built-in resources: registered once, while graphics start.
    if (BuiltinResourceManager* builtins = GetBuiltinResourceManager(); builtins && builtins->GetEntries().empty())
    {
        // The marker measures the registration alone, as it ends with this block.
        PlayerMarkers::Scope marker(PlayerMarkers::gInitializeAllBuiltinResources);
        builtins->RegisterPlayerResources();
    }
    // Unusable shaders draw with the built-in error shader, fetched on first use.
    Shader::SetDefaultShaderLoader([]() -> Shader* {
        // The manager is asked for at each call instead of being captured, so the loader gives
        // null, not a stale pointer, when the manager is gone.
        BuiltinResourceManager* resources = GetBuiltinResourceManager();
        return resources != nullptr ? resources->GetResource<Shader>("Internal-ErrorShader.shader") : nullptr;
    });
    // Clears of part of a target draw with the built-in clear shader, fetched on first use.
    SetClearShaderLoader([]() -> Shader* {
        // Looked up at call time for the same reason as in the error shader's loader.
        BuiltinResourceManager* resources = GetBuiltinResourceManager();
        return resources != nullptr ? resources->GetResource<Shader>("Internal-Clear.shader") : nullptr;
    });
    return true;
}

void EnginePlayerCoreServices::StopBatchDelete()
{
    ::StopBatchDelete();
}

core::string EnginePlayerCoreServices::LoadGameManagerAssets(const char* managersPath, const char* assetsPath)
{
    return LoadGlobalManagersWithGraphics(managersPath, assetsPath, -1);
}

// Passes the native display handles to the base class and then to the managed Display class as an
// array of IntPtr.
void EnginePlayerCoreServices::RecreateScriptDisplayList(void* const* handles, int count)
{
    PlayerCoreServices::RecreateScriptDisplayList(handles, count);
    // An empty list leaves the managed one as it is.
    if (handles == nullptr || count <= 0)
        return;
    ScriptingMethodPtr method = Scripting::FindMethod("LudexEngine.CoreModule.dll", "LudexEngine", "Display",
        "RecreateDisplayList");
    ScriptingClassPtr intPtr = GetCommonScriptingClasses().intPtr;
    // Either can be absent from the managed code of a player; the script side is then left alone.
    if (method == nullptr || intPtr == nullptr)
        return;
    ScriptingArrayPtr array = ScriptingApi::NewArray(intPtr, int32_t(sizeof(void*)), intptr_t(count));
    // Each handle is written as a raw pointer into its array slot, which fits because an IntPtr is
    // as wide as a native pointer. Two handles on a 64-bit device fill two slots of 8 bytes.
    for (int i = 0; i < count; ++i)
        *static_cast<void**>(ScriptingArrayElementPtr(array, int32_t(sizeof(void*)), i)) = handles[i];
    ScriptingInvocation invocation(method);
    invocation.AddArray(array);
    // An exception thrown by the script arrives in this variable, and the method returns as usual.
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

void EnginePlayerCoreServices::CallScriptDisplaysUpdated()
{
    PlayerCoreServices::CallScriptDisplaysUpdated();
    ScriptingMethodPtr method = Scripting::FindMethod("LudexEngine.CoreModule.dll", "LudexEngine", "Display",
        "FireDisplaysUpdated");
    // Without the managed method only the base class's part is done.
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

void EnginePlayerCoreServices::CreateEmptyActiveScene()
{
    GetRuntimeSceneManager().CreateAndActivateEmptyScene();
}

AsyncOperation* EnginePlayerCoreServices::LoadFirstScene(bool async)
{
    // Time is reset before the load begins, in both the synchronous and the asynchronous case.
    GetTimeSource().ResetTime(true);
    const BuildSettings* build = GetBuildSettings();
    // The path of build index 0, empty without build settings; the file names passed below belong
    // to the same index.
    const core::string path = build ? build->GetScenePath(0) : core::string();
    const uint8_t zeroGUID[16] = {};
    LoadSceneSettings settings;
    settings.loadMode = kSceneLoadFirstScene;
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    if (!async)
    {
        // The synchronous load has no operation to hand out, so null here is not a sign of
        // failure. Only the asynchronous call returns something to wait on.
        scenes.LoadSceneSync(path, "level0", "sharedassets0.assets", zeroGUID, 0, settings);
        return nullptr;
    }
    return scenes.LoadScene(path, "level0", "sharedassets0.assets", zeroGUID, 0, settings);
}

void EnginePlayerCoreServices::SetBatchMode(bool batchMode)
{
    SetBatchmode(batchMode);
    // Batch mode and rendering exclude each other: true switches rendering of this frame off,
    // false switches it on.
    SetRenderThisFrame(!batchMode);
}

void EnginePlayerCoreServices::PlayerLoop()
{
    ::PlayerLoop();
}

// Draws either the normal frame or, while the splash screen is enabled, the splash alone, which is
// then presented here.
void EnginePlayerCoreServices::PlayerRenderFrame()
{
    if (!EngineSplashScreen::IsEnabled())
    {
        ::PlayerRenderFrame(true);
        return;
    }
    // The null device has nothing to draw on; the splash frame is skipped.
    if (IsNullGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // The splash draws in the colour space's sRGB-write setting.
    const bool srgbWrite = device.GetSRGBWrite();
    // Writing in sRGB is switched on only for the linear colour space. The former setting is put
    // back after the drawing, so that later frames do not inherit the splash's choice.
    device.SetSRGBWrite(GetActiveColorSpace() == kColorSpaceLinear);
    EngineSplashScreen::DrawFrame();
    device.SetSRGBWrite(srgbWrite);
    PlayerPresentFrame();
}

bool EnginePlayerCoreServices::IsSplashScreenRunning()
{
    // Already true while the splash is fading; IsSplashScreenFinished waits for the stricter state
    // of being done.
    return EngineSplashScreen::IsFadingOrDone();
}

// More than a query: the call that finds the splash done also finishes it.
bool EnginePlayerCoreServices::IsSplashScreenFinished()
{
    // The first scene may take over before the fade ends: the splash's resources go once it is done.
    if (!EngineSplashScreen::IsDone())
        return false;
    EngineSplashScreen::Finish();
    return true;
}

void EnginePlayerCoreServices::SetSplashScreenWaitingForScene(bool waiting)
{
    EngineSplashScreen::SetPaused(waiting);
}

void EnginePlayerCoreServices::ReleasePlayerLoopStorage()
{
    ::ReleasePlayerLoopStorage();
}

void EnginePlayerCoreServices::IntegratePreloadOperations()
{
    GetPreloadManager().UpdatePreloading();
}

bool EnginePlayerCoreServices::HasBuildSettings()
{
    return GetBuildSettings() != nullptr;
}

bool EnginePlayerCoreServices::HasVRDevice()
{
    return GetVRDevice().IsRegistered();
}

bool EnginePlayerCoreServices::VRRefusesPause(int32_t state)
{
    // The device is asked with the current pause state and the wanted one, and its permission is
    // turned into a refusal.
    return !GetVRDevice().CanChangePauseState(GetPlayerPause(), state);
}

void EnginePlayerCoreServices::NotifyVRPause(bool paused)
{
    GetVRDevice().OnPauseChanged(paused);
}

bool EnginePlayerCoreServices::StartVRSplashScreen()
{
    IVRDevice& device = GetVRDevice();
    // False means no splash screen was created, so the caller has nothing of the device's to wait
    // for.
    if (!device.ShouldShowSplashScreen())
        return false;
    device.CreateSplashScreen();
    return true;
}

// Sends quit, pause or focus to the active game objects. The receivers are collected before the
// first message goes out, because a handler may destroy or deactivate objects and so change the
// lists being walked.
void EnginePlayerCoreServices::SendToActiveGameObjects(PlayerMessage message, bool value)
{
    // A message that is neither quit nor pause is sent as focus; a new kind would need its own
    // case here.
    const MessageIdentifier& identifier = message == kPlayerMessageApplicationQuit ? kOnApplicationQuit
        : message == kPlayerMessageApplicationPause
        ? kOnApplicationPause
        : kOnApplicationFocus;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ActiveGameObjectLists& lists = GetActiveGameObjectLists();
    for (GameObjectListNode* list : {&lists.tagged, &lists.untagged})
    {
        // The list is circular with its head as an empty marker: the walk ends on coming back to
        // the head, and also at a null link.
        for (GameObjectListNode* node = list->next; node && node != list; node = node->next)
        {
            if (node->object)
                ids.push_back(node->object->GetInstanceID());
        }
    }
    for (int32_t id : ids)
    {
        GameObject* gameObject = dynamic_ludex_cast<GameObject>(AliveObject(id));
        // Checked again just before sending, since an earlier receiver may have destroyed or
        // deactivated this one.
        if (gameObject == nullptr || !gameObject->IsActive())
            continue;
        MessageArgument argument;
        // Quit goes out without an argument; pause and focus carry the bool.
        if (message != kPlayerMessageApplicationQuit)
            argument = MessageArgument(value, &TypeContainer<bool>::rtti);
        gameObject->SendMessageAny(identifier, argument);
    }
}

bool EnginePlayerCoreServices::IsQuitRequested()
{
    return GetInputState().ShouldQuit();
}

bool EnginePlayerCoreServices::IsExitRequested()
{
    return GetInputState().ShouldTerminate();
}

void EnginePlayerCoreServices::SetQuitFlags(bool quit, bool exit, int32_t exitCode)
{
    IInputState& input = GetInputState();
    // The exit code counts only when both flags are set. (true, true, 3) requests a quit with code
    // 3, while (true, false, 3) sets the quit flag, clears the terminate flag and does not use the
    // 3.
    if (quit && exit)
    {
        input.RequestQuit(exitCode);
        return;
    }
    input.SetShouldQuit(quit);
    input.SetShouldTerminate(exit);
}

void EnginePlayerCoreServices::MarkTimeManagerPaused()
{
    GetTimeSource().OnPauseChanged();
}

namespace
{
    // Owned here and non-null from MountAssetCatalog until UnmountAssetCatalog.
    AssetCatalogFileSystemHandler* s_AssetCatalog = nullptr;
}

void EnginePlayerCoreServices::MountAssetCatalog()
{
    VirtualFileSystem* files = GetVirtualFileSystem();
    // A second call changes nothing, so the handler is mounted once. Without a file system none is
    // created, and a later call can still do it.
    if (s_AssetCatalog || !files)
        return;
    s_AssetCatalog = LUDEX_NEW(AssetCatalogFileSystemHandler, kMemFile)("res:");
    files->Mount(s_AssetCatalog);
}

void EnginePlayerCoreServices::UnmountAssetCatalog()
{
    if (!s_AssetCatalog)
        return;
    // Unmounted before it is deleted, so that the file system never holds a deleted handler. If
    // the file system is already gone, the handler is still freed.
    if (VirtualFileSystem* files = GetVirtualFileSystem())
        files->Unmount(s_AssetCatalog);
    LUDEX_DELETE(s_AssetCatalog, kMemFile);
    s_AssetCatalog = nullptr;
}

void EnginePlayerCoreServices::SavePreferences()
{
    PlayerPrefs::Save();
}

void EnginePlayerCoreServices::StopLoadingAndUnloadScenes()
{
    // Loading is stopped first, then the scenes still loading are aborted, and only then is the
    // rest unloaded, so that no operation under way adds to a scene being taken down. The pointer
    // form allows for a preload manager that does not exist.
    if (PreloadManager* preload = GetPreloadManagerPtr())
        preload->Shutdown();
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    scenes.AbortLoadingScenes();
    scenes.UnloadAllForReplace();
}

void EnginePlayerCoreServices::DestroyPreloadManager()
{
    ::DestroyPreloadManager();
}

// Removes the live objects from the most dependent to the least: root game objects, other objects,
// managers from the last slot down, then whatever remains. The callbacks between the steps mark
// what is already gone.
void EnginePlayerCoreServices::DestroyWorldForShutdown()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.willCleanupEngine.Invoke();
    EngineSplashScreen::Shutdown();

    // Root game objects, twice: the first pass may have made new ones.
    for (int pass = 0; pass < 2; ++pass)
    {
        // The IDs are collected anew in each pass, so the second one sees objects created during
        // the first.
        for (int32_t id : InstanceIDsOf(TypeOf<GameObject>()))
        {
            GameObject* gameObject = dynamic_ludex_cast<GameObject>(AliveObject(id));
            // Persistent game objects are passed over in both passes; those with hide flag value 4
            // only in the first.
            if (gameObject == nullptr || gameObject->IsPersistent() ||
                (pass == 0 && Object::HasHideFlagValue4(gameObject)))
                continue;
            // Only a root is destroyed directly: one with a parent is left to go with that parent.
            // A game object without a transform counts as a root.
            Transform* transform = gameObject->QueryTransform();
            if (transform == nullptr || transform->GetParent() == nullptr)
                DestroyObjectHighLevel(gameObject);
        }
    }
    // Comes after the game objects and before the general sweep, so that scripts still alive are
    // disabled while the other objects exist.
    SendDisableToLiveScriptsForShutdown();
    // The text module's shut-down: its cached layouts go before the fonts they were made from. Text is laid
    // out on the main thread only, so no lock is held around the teardown.
    GetTextRenderingModule().ClearTextMeshGenerators();

    // First sweep over the remaining objects: managers and objects with hide flag value 4 are
    // spared, as others may still need them.
    for (int32_t id : InstanceIDsOf(TypeOf<Object>()))
    {
        Object* object = AliveObject(id);
        if (object && !IsManager(object) && !Object::HasHideFlagValue4(object))
            Object::DestroyObject(object);
    }
    if (RenderBufferManager* buffers = GetRenderBufferManagerPtr())
        buffers->CleanupAll();
    callbacks.didDestroyNonManagerObjects.Invoke();
    // Second sweep: now only managers are spared, and objects with hide flag value 4 go too.
    for (int32_t id : InstanceIDsOf(TypeOf<Object>()))
    {
        Object* object = AliveObject(id);
        if (object && !IsManager(object))
            Object::DestroyObject(object);
    }
    // The player settings (slot 0) outlive every other manager.
    for (int index = kManagerCount - 1; index >= 1; --index)
    {
        if (Object* manager = GetManagerFromContext(index))
        {
            // The manager's tie to its file is cut before it is destroyed, as long as there is a
            // persistent manager to ask.
            if (PersistentManager* persistent = GetPersistentManagerPtr())
                persistent->MakeObjectUnpersistent(manager->GetInstanceID(), 0);
            Object::DestroyObject(manager);
            // Empties the slot, so that looking the manager up no longer gives a destroyed object.
            SetManagerInContext(index, nullptr);
        }
    }
    // Last sweep, with no exceptions: it also takes managers that had no slot and the player
    // settings passed over above.
    for (int32_t id : InstanceIDsOf(TypeOf<Object>()))
    {
        if (Object* object = AliveObject(id))
            Object::DestroyObject(object);
    }
    callbacks.didCleanupEngine.Invoke();
}

// Undoes the class set-up of InitializeEngineNoGraphics. The attribute cache and message tables
// are built on the classes, so they go before the classes' static cleanups run.
void EnginePlayerCoreServices::ReleaseClassTables()
{
    // Its answers are cached by managed class: a later start asks again.
    ManagedAttributeManager::Cleanup();
    GetMessageHandler().Cleanup();
    TypeManager::Get().CallStaticCleanups();
}

void EnginePlayerCoreServices::PauseAudioAndDirector(bool paused)
{
    GetAudioModule().SetApplicationPaused(paused);
}

void EnginePlayerCoreServices::CleanupModules()
{
    ::CleanupModules();
}

// Stops the job system but leaves it in existence; CleanupJobSystem destroys it as a separate
// step.
void EnginePlayerCoreServices::CleanupJobQueues()
{
    StopJobSystem();
}

void EnginePlayerCoreServices::DestroyPersistentStore()
{
    CleanupPersistentManager();
}

void EnginePlayerCoreServices::StopAsyncReadManager()
{
    DestroyAsyncReadManager();
}

void EnginePlayerCoreServices::CleanupJobSystem()
{
    DestroyJobSystem();
}

void EnginePlayerCoreServices::ShowDebugDialog(const char* message)
{
    LudexShowDebugDialog(message, nullptr);
}

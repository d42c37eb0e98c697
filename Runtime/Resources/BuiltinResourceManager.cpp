/*
 * Maps pairs of resource name and class to instance IDs of objects in one resource file and hands
 * those objects out, loading them on demand. RegisterPlayerResources fills the table from a static
 * list and sorts it; lookups then go through a binary search in Find, so entries added by hand
 * need another SortResources before they can be found reliably. A single global manager is created
 * and deleted by the runtime start-up and shutdown registrations, while compute kernels, meshes
 * and render settings reach it through lookup functions installed as hooks. Those hooks can
 * outlive or precede the manager, so each one checks for null. The cached player data folder is
 * separate state with its own cleanup.
 */
#include "Runtime/Resources/BuiltinResourceManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/RenderLoops/DeferredUtils.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/ComputeKernelHooks.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RuntimeStatic.h"

const char* const BuiltinResourceManager::kResourceFilePath = "Library/ludex default resources";

namespace
{
    // The device's skinning and blend shape dispatches take their shaders from the built-in resources; a
    // shader without kernels for the running device (no variant of its kind) counts as missing.
    void* LoadBuiltinComputeShader(const char* name)
    {
        // The hook is installed during static initialisation, before the manager exists, so a null
        // manager is an ordinary case here and gives a null shader.
        BuiltinResourceManager* resources = GetBuiltinResourceManager();
        ComputeShader* shader = resources != nullptr ? resources->GetResource<ComputeShader>(name) : nullptr;
        return shader != nullptr && shader->GetKernelCount() > 0 ? shader : nullptr;
    }
    // The comma expression runs the installation while the statics are initialised and then yields
    // true, which is all the constant holds.
    const bool s_ComputeKernelHooksInstalled =
        (SetGpuComputeKernelHooks(MakeComputeShaderKernelHooks(&LoadBuiltinComputeShader)), true);

    // Persistent type IDs of the built-in resource classes.
    enum BuiltinResourceClassID : int32_t
    {
        // Each value has to equal the persistentTypeID of its class descriptor.
        // RegisterPlayerResources resolves classes by this number, and a number that resolves to
        // no class drops its rows without a message.
        kBuiltinShader = 48,
        kBuiltinComputeShader = 72,
        kBuiltinTexture2D = 28,
        kBuiltinMaterial = 21,
        kBuiltinFont = 128,
        kBuiltinMesh = 43,
        kBuiltinSprite = 213,
        kBuiltinMonoBehaviour = 114,
        kBuiltinMonoScript = 115,
    };

    // Row order does not matter to lookups, since registration sorts the entries afterwards. A
    // name may repeat as long as its class differs: "Arial.ttf" is listed as material, font and
    // texture. A pair of name and class should stay unique, because a lookup returns a single
    // entry.
    const BuiltinResourceManager::PlayerResource kPlayerBuiltinResources[] = {
        {17, "Internal-ErrorShader.shader", kBuiltinShader},
        {68, "Internal-Clear.shader", kBuiltinShader},
        {69, "Internal-Colored.shader", kBuiltinShader},
        {300, "Internal-Skinning.compute", kBuiltinComputeShader},
        {301, "Internal-BlendShape.compute", kBuiltinComputeShader},
        {10001, "Soft.psd", kBuiltinTexture2D},
        {10100, "Arial.ttf", kBuiltinMaterial},
        {10101, "Font.shader", kBuiltinShader},
        {10102, "Arial.ttf", kBuiltinFont},
        {10103, "Arial.ttf", kBuiltinTexture2D},
        {10202, "Cube.fbx", kBuiltinMesh},
        {10206, "New-Cylinder.fbx", kBuiltinMesh},
        {10207, "New-Sphere.fbx", kBuiltinMesh},
        {10208, "New-Capsule.fbx", kBuiltinMesh},
        {10209, "New-Plane.fbx", kBuiltinMesh},
        {10210, "Quad.fbx", kBuiltinMesh},
        {10211, "icosphere.fbx", kBuiltinMesh},
        {10212, "icosahedron.fbx", kBuiltinMesh},
        {10213, "pyramid.fbx", kBuiltinMesh},
        {10200, "Sphere.fbx", kBuiltinMesh},
        {10203, "Cylinder.fbx", kBuiltinMesh},
        {10204, "Plane.fbx", kBuiltinMesh},
        {10205, "Capsule.fbx", kBuiltinMesh},
        {10401, "EscToExit_back.png", kBuiltinTexture2D},
        {10402, "EscToExit_text.png", kBuiltinTexture2D},
        {10411, "WarningSign.psd", kBuiltinTexture2D},
        {10403, "LudexSplash-cube.png", kBuiltinTexture2D},
        {10404, "LudexSplash-cube.png", kBuiltinSprite},
        {11000, "GameSkin/GameSkin.guiskin", kBuiltinMonoBehaviour},
        {11001, "GameSkin/box.png", kBuiltinTexture2D},
        {11002, "GameSkin/button active.png", kBuiltinTexture2D},
        {11003, "GameSkin/button hover.png", kBuiltinTexture2D},
        {11004, "GameSkin/button on hover.png", kBuiltinTexture2D},
        {11005, "GameSkin/button on.png", kBuiltinTexture2D},
        {11006, "GameSkin/button.png", kBuiltinTexture2D},
        {11007, "GameSkin/horizontal scrollbar thumb.png", kBuiltinTexture2D},
        {11008, "GameSkin/horizontal scrollbar.png", kBuiltinTexture2D},
        {11009, "GameSkin/horizontalslider.png", kBuiltinTexture2D},
        {11010, "GameSkin/slider thumb active.png", kBuiltinTexture2D},
        {11011, "GameSkin/slider thumb.png", kBuiltinTexture2D},
        {11012, "GameSkin/slidert humb hover.png", kBuiltinTexture2D},
        {11013, "GameSkin/toggle active.png", kBuiltinTexture2D},
        {11014, "GameSkin/toggle hover.png", kBuiltinTexture2D},
        {11015, "GameSkin/toggle on hover.png", kBuiltinTexture2D},
        {11016, "GameSkin/toggle on.png", kBuiltinTexture2D},
        {11017, "GameSkin/toggle on active.png", kBuiltinTexture2D},
        {11018, "GameSkin/toggle.png", kBuiltinTexture2D},
        {11019, "GameSkin/vertical scrollbar thumb.png", kBuiltinTexture2D},
        {11020, "GameSkin/vertical scrollbar.png", kBuiltinTexture2D},
        {11021, "GameSkin/verticalslider.png", kBuiltinTexture2D},
        {11022, "GameSkin/window on.png", kBuiltinTexture2D},
        {11023, "GameSkin/window.png", kBuiltinTexture2D},
        {11024, "GameSkin/textfield.png", kBuiltinTexture2D},
        {11025, "GameSkin/textfield on.png", kBuiltinTexture2D},
        {11026, "GameSkin/textfield hover.png", kBuiltinTexture2D},
        {11993, "TemplateAsset", kBuiltinMonoScript},
        {11995, "VisualTreeAsset", kBuiltinMonoScript},
        {11998, "StyleSheet", kBuiltinMonoScript},
        {12001, "GUISkin", kBuiltinMonoScript},
        {15000, "VR/LudexSplash-HolographicTrackingLoss.png", kBuiltinTexture2D},
        {13312, "Tile", kBuiltinMonoScript},
        {13313, "TileBase", kBuiltinMonoScript},
        {19000, "TextSettings", kBuiltinMonoScript},
        {19001, "FontAsset", kBuiltinMonoScript},
        {19002, "TextSpriteAsset", kBuiltinMonoScript},
        {19003, "TextGradientPreset", kBuiltinMonoScript},
        {19004, "TextStyleSheet", kBuiltinMonoScript},
    };

    // Name by bytes, then no class before any class, then the smaller persistent type ID.
    bool BuiltinEntryLess(const ClassDescriptor* aType, const char* aName, const ClassDescriptor* bType,
        const char* bName)
    {
        const int c = std::strcmp(aName, bName);
        if (c != 0)
            return c < 0;
        // With two null classes this returns false in both directions, so they compare as equal
        // and the order stays a strict weak one, as std::sort and std::lower_bound require.
        if (!aType || !bType)
            return !aType && bType;
        // Reached for equal names only. "LudexSplash-cube.png" is listed as Texture2D (28) and
        // Sprite (213), so its texture entry sorts before its sprite entry.
        return aType->persistentTypeID < bType->persistentTypeID;
    }

    BuiltinResourceManager* g_BuiltinResourceManager = nullptr;

    // CreateBuiltinResourceManager installs this lookup and DestroyBuiltinResourceManager leaves
    // it installed, so the null check covers calls made after shutdown.
    Mesh* FindBuiltinMesh(const char* name)
    {
        return g_BuiltinResourceManager != nullptr ? g_BuiltinResourceManager->GetResource<Mesh>(name) : nullptr;
    }
    // Null means the path is not computed yet. GetDataFolder allocates the string and
    // PlayerPaths::Cleanup frees it.
    core::string* g_PlayerDataFolder = nullptr;

    void CreateBuiltinResourcesAtStartup(void*)
    {
        CreateBuiltinResourceManager();
    }
    void DestroyBuiltinResourcesAtShutdown(void*)
    {
        DestroyBuiltinResourceManager();
    }
    void CleanupPlayerPathsAtShutdown(void*)
    {
        PlayerPaths::Cleanup();
    }

    // There is no start-up function because the path is computed on first use; just the shutdown
    // half is needed.
    RegisterRuntimeInitializeAndCleanup s_PlayerPathsRegistration(nullptr, &CleanupPlayerPathsAtShutdown);
    RegisterRuntimeInitializeAndCleanup s_BuiltinResourcesRegistration(&CreateBuiltinResourcesAtStartup,
        &DestroyBuiltinResourcesAtShutdown);

    // The render settings' default spot cookie: its listed ID, or loaded (a missing one is logged).
    int32_t LookupBuiltinTexture(const char* name, bool load)
    {
        BuiltinResourceManager* resources = GetBuiltinResourceManager();
        if (resources == nullptr)
            return 0;
        // Without loading, the result shows only that the entry is listed: the ID comes back even
        // if the object could not be loaded. In both modes 0 stands for no texture.
        if (!load)
            return resources->FindResourceInstanceID(TypeOf<Texture2D>(), name);
        const Texture2D* texture = resources->GetResource<Texture2D>(name);
        return texture != nullptr ? texture->GetInstanceID() : 0;
    }

    // The constructor of the one static instance does the installing, so the render settings have
    // their lookup before the manager is created.
    struct BuiltinTextureLookupInstaller
    {
        BuiltinTextureLookupInstaller() { SetRenderSettingsBuiltinTextureLookup(&LookupBuiltinTexture); }
    } s_BuiltinTextureLookupInstaller;
}

const BuiltinResourceManager::PlayerResource* BuiltinResourceManager::GetPlayerResources(size_t& count)
{
    count = sizeof(kPlayerBuiltinResources) / sizeof(kPlayerBuiltinResources[0]);
    return kPlayerBuiltinResources;
}

int32_t BuiltinResourceManager::AddResource(int64_t localIdentifier, const char* name, const ClassDescriptor* type)
{
    PersistentManager* pm = GetPersistentManagerPtr();
    // The ID is computed once, here, from the current file path and persistent manager. Both must
    // be in place beforehand: without a persistent manager the entry is still added, but with ID
    // 0, and it keeps that ID even if a manager appears later.
    const int32_t instanceID = pm ? pm->InstanceIDFromPathAndLocalID(m_ResourceFilePath, localIdentifier) : 0;
    // The entry keeps the name pointer and not a copy of the text, so the string must outlive the
    // registry; the string literals of the player table do.
    m_Resources.push_back(BuiltinResourceEntry{name, type, localIdentifier, instanceID});
    return instanceID;
}

void BuiltinResourceManager::SortResources()
{
    // std::sort is not stable, so two entries with the same name and class would end up in an
    // unspecified order.
    std::sort(m_Resources.begin(), m_Resources.end(), [](const BuiltinResourceEntry& a, const BuiltinResourceEntry& b) {
        return BuiltinEntryLess(a.type, a.name, b.type, b.name);
    });
}

void BuiltinResourceManager::RegisterPlayerResources()
{
    // The path must be set before the loop, because AddResource derives every instance ID from it.
    m_ResourceFilePath = kResourceFilePath;
    m_AllowAll = true;
    for (const PlayerResource& r : kPlayerBuiltinResources)
        // A class this player does not link has nothing to serve.
        if (const ClassDescriptor* type = FindTypeByPersistentTypeID(r.persistentTypeID))
            AddResource(r.localIdentifier, r.name, type);
    SortResources();
}

const BuiltinResourceEntry* BuiltinResourceManager::Find(const ClassDescriptor* type, const char* name) const
{
    if (!type || !name)
        return nullptr;
    // The lambda captures the key, so the value 0 passed to lower_bound is a placeholder that the
    // comparison ignores.
    auto it = std::lower_bound(m_Resources.begin(), m_Resources.end(), 0,
        [type, name](const BuiltinResourceEntry& e, int) { return BuiltinEntryLess(e.type, e.name, type, name); });
    // lower_bound gives the first entry not less than the key, which may be a different one.
    // Asking for "Arial.ttf" as a shader (48) passes the entries with 21 and 28 and stops at the
    // font (128); the name matches but the class does not, so the result is null.
    if (it == m_Resources.end() || std::strcmp(it->name, name) != 0 || !it->type ||
        it->type->persistentTypeID != type->persistentTypeID)
        return nullptr;
    // The pointer leads into m_Resources and becomes invalid when the vector grows or is cleared;
    // after a sort it may denote another entry.
    return &*it;
}

int32_t BuiltinResourceManager::FindResourceInstanceID(const ClassDescriptor* type, const char* name) const
{
    const BuiltinResourceEntry* entry = Find(type, name);
    return entry ? entry->instanceID : 0;
}

Object* BuiltinResourceManager::GetResource(const ClassDescriptor* type, const char* name)
{
    if (!name)
        return nullptr;
    // A refused name returns null without logging, unlike a failed load further down. Once
    // RegisterPlayerResources has set m_AllowAll, nothing in this class turns it off again.
    if (!m_AllowAll && std::strcmp(name, "Soft.psd") != 0 && std::strcmp(name, "Default-Material.mat") != 0)
        return nullptr;
    const int32_t instanceID = FindResourceInstanceID(type, name);
    // An object already in memory is used as it is. Loading is tried only for a nonzero ID, since
    // 0 means the registry has no such entry.
    Object* object = Object::FindInstanceIDInMemory(instanceID, true);
    if (!object && instanceID != 0)
        object = Object::IDToPointer(instanceID);
    // A missing entry, a failed load and an object of the wrong class all end here with the same
    // message. The class check matters because the template overload casts the result with
    // static_cast.
    if (!object || !object->Is(type))
    {
        core::string message("The resource ");
        message += name;
        message += " could not be loaded from the resource file!";
        // The text goes through "%s" so that a percent sign in a resource name is not taken for a
        // format specifier.
        LUDEX_LOG_AT(kLogModeError, "Runtime/Misc/ResourceManager", 0, "%s", message.c_str());
        return nullptr;
    }
    return object;
}

void BuiltinResourceManager::DestroyResource(const ClassDescriptor* type, const char* name)
{
    // The entry itself stays listed, so a later GetResource can load the object again. An unknown
    // name, or an object that is not in memory, is passed over silently.
    if (const BuiltinResourceEntry* entry = Find(type, name))
        if (Object* object = Object::FindInstanceIDInMemory(entry->instanceID, true))
            Object::DestroyWithoutPersistentNotify(object);
}

void BuiltinResourceManager::DestroyLoadedResources()
{
    for (const BuiltinResourceEntry& entry : m_Resources)
        if (Object* object = Object::FindInstanceIDInMemory(entry.instanceID, true))
            Object::DestroyObject(object);
    // Clearing comes last because the loop needs the IDs. The file path and m_AllowAll keep their
    // values, so a later GetResource logs an error instead of returning null quietly.
    m_Resources.clear();
}

BuiltinResourceManager* GetBuiltinResourceManager()
{
    return g_BuiltinResourceManager;
}

void CreateBuiltinResourceManager()
{
    if (!g_BuiltinResourceManager)
        g_BuiltinResourceManager = new BuiltinResourceManager();
    // Calling this again keeps the existing manager and its entries and merely sets the mesh
    // lookup once more. A new manager starts empty; filling it is left to RegisterPlayerResources.
    SetBuiltinMeshLookup(&FindBuiltinMesh);
}

void DestroyBuiltinResourceManager()
{
    // Deleting the manager frees the table but not the loaded objects; DestroyLoadedResources has
    // to run first if they are to go too.
    delete g_BuiltinResourceManager;
    g_BuiltinResourceManager = nullptr;
}

core::string PlayerPaths::GetDataFolder()
{
    if (!g_PlayerDataFolder)
        g_PlayerDataFolder = new core::string(AppendPathName(GetApplicationFolder().view(), "Data"));
    // Returns a copy, so a caller's string stays valid after Cleanup frees the cached one.
    return *g_PlayerDataFolder;
}

void PlayerPaths::Cleanup()
{
    delete g_PlayerDataFolder;
    g_PlayerDataFolder = nullptr;
}

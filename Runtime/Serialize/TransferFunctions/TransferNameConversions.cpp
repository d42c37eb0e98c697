/*
 * Builds, fills and destroys the engine-wide table that maps a class and a new field name to the
 * field's old names. A pair of callbacks registered with the runtime creates the table and takes
 * it down, and the global pointer they share is null outside that span. The free functions add
 * through that pointer and do nothing while it is null, so creation has to set it before adding
 * the built-in renames. Lookups start from Get and go through Find.
 */
#include "Runtime/Serialize/TransferFunctions/TransferNameConversions.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    TransferNameConversions* g_NameConversions = nullptr;

    // Renames of engine classes, in the order the classes register them.
    const char* const kEngineRenames[][3] = {
        {"MeshFilter", "m_LodMesh", "m_Mesh"},
        {"ParticleSystem", "speed", "simulationSpeed"},
        {"RectTransform", "m_Position", "m_AnchoredPosition"},
        {"CharacterInfo", "width", "advance"},
        {"Light", "m_IndirectIntensity", "m_BounceIntensity"},
        {"Light", "m_Color", "m_ColorFilter"},
        // The light stores its colour as "m_Color": data written as "m_ColorFilter" reads into it too.
        {"Light", "m_ColorFilter", "m_Color"},
        {"Camera", "is ortho graphic", "orthographic"},
        {"Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics"},
        {"Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible"},
        {"PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb"},
        {"PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb"},
        {"PlayerSettings", "iPhoneBundleVersion", "bundleVersion"},
        {"PlayerSettings", "enableHWStatistics", "submitAnalytics"},
        {"PlayerSettings", "preloadShaders", "keepLoadedShadersAlive"},
        {"PlayerSettings", "Override IPod Music", "muteOtherAudioSources"},
        {"PlayerSettings", "singlePassStereoRendering", "m_StereoRenderingPath"},
        {"RenderSettings", "m_Ambient", "m_AmbientLight"},
        {"RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity"},
        {"PhysicsManager", "m_BounceTreshold", "m_BounceThreshold"},
        {"PhysicsManager", "m_SolverIterationCount", "m_DefaultSolverIterations"},
        {"PhysicsManager", "m_SolverVelocityIterationCount", "m_DefaultSolverVelocityIterations"},
        {"PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations"},
        {"ControllerConstant", "m_HumanLayerCount", "m_LayerCount"},
        {"ControllerConstant", "m_HumanLayerArray", "m_LayerArray"},
        {"LayerConstant", "m_StateMachineMotionSetIndex", "m_StateMachineSynchronizedLayerIndex"},
        {"LineRenderer", "m_WorldSpace", "m_UseWorldSpace"},
        {"AvatarConstant", "m_Skeleton", "m_AvatarSkeleton"},
        {"AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose"},
        {"StateConstant", "m_ID", "m_PathID"},
        {"StateConstant", "m_MotionSetCount", "m_SynchronizedLayerCount"},
        {"StateMachineConstant", "m_MotionSetCount", "m_SynchronizedLayerCount"},
        {"GUISkin", "customStyles", "m_CustomStyles"},
        {"MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier"},
        {"AnimationClip", "m_UseCompression", "m_Compressed"},
        {"AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings"},
        {"AreaEffector2D", "m_ForceDirection", "m_ForceAngle"},
        {"Physics2DSettings", "m_RaycastsHitTriggers", "m_QueriesHitTriggers"},
        {"Physics2DSettings", "m_RaycastsStartInColliders", "m_QueriesStartInColliders"},
        {"Physics2DSettings", "m_MinPenetrationForPenalty", "m_DefaultContactOffset"},
    };

    void CreateNameConversions(void*)
    {
        // A repeated call keeps the existing table together with renames added to it since.
        if (g_NameConversions)
            return;
        // The object is constructed in memory from the labelled allocator, so it has to be ended
        // by an explicit destructor call and LUDEX_FREE with the same label, not by delete.
        void* memory = LUDEX_MALLOC_ALIGNED(kMemSerialization, sizeof(TransferNameConversions), 16);
        // With false the table keeps the callers' pointers. The string literals above satisfy
        // that, and any other name added to this table must live as long as it does.
        g_NameConversions = new (memory) TransferNameConversions(false);
        // A row holds class, old name, new name. Rows sharing class and new name merge:
        // m_DefaultSolverVelocityIterations of PhysicsManager ends up with two old names.
        for (const auto& r : kEngineRenames)
            AddFieldRenameConversion(r[0], r[1], r[2]);
        // Joint classes register through the class registry, once they are registered.
        AddFieldRenameConversionForDerivedClasses("Joint2D", "m_CollideConnected", "m_EnableCollision");
    }

    void DestroyNameConversions(void*)
    {
        if (!g_NameConversions)
            return;
        g_NameConversions->~TransferNameConversions();
        LUDEX_FREE(kMemSerialization, g_NameConversions);
        // Clearing the pointer turns later additions into no-ops and lets CreateNameConversions
        // build a fresh table.
        g_NameConversions = nullptr;
    }

    RegisterRuntimeInitializeAndCleanup s_NameConversionsRegistration(CreateNameConversions, DestroyNameConversions, 0);

    char* CopyName(const char* name)
    {
        // The terminating zero is counted, so "speed" takes 6 bytes. The caller owns the copy and
        // frees it under kMemSerialization.
        const size_t n = std::strlen(name) + 1;
        char* copy = static_cast<char*>(LUDEX_MALLOC(kMemSerialization, n));
        std::memcpy(copy, name, n);
        return copy;
    }
}

TransferNameConversions::~TransferNameConversions()
{
    if (!m_CopyNames)
        return;
    // Only old names are ever copied, so the key strings are left alone. The sets still hold the
    // freed pointers until the members are destroyed after this body, which compares no names.
    for (auto& entry : m_Renames)
        for (const char* name : entry.second)
            LUDEX_FREE(kMemSerialization, const_cast<char*>(name));
}

// The class name and new name are stored as given whatever m_CopyNames says, so both strings must
// outlive the table.
void TransferNameConversions::Add(const char* classTypeName, const char* oldName, const char* newName)
{
    OldNames& names = m_Renames[std::make_pair(classTypeName, newName)];
    // Testing first matters when names are copied: the set would refuse a duplicate, and nothing
    // would then own the new copy.
    if (names.count(oldName))
        return;
    names.insert(m_CopyNames ? CopyName(oldName) : oldName);
}

// Looks up by the new name and the exact class; base classes are not tried. From the rows above,
// ("Camera", "orthographic") yields a set holding "is ortho graphic". The result points into the
// table and is valid until the table is destroyed.
const TransferNameConversions::OldNames* TransferNameConversions::Find(const char* classTypeName,
    const char* newName) const
{
    auto it = m_Renames.find(std::make_pair(classTypeName, newName));
    return it == m_Renames.end() ? nullptr : &it->second;
}

TransferNameConversions* TransferNameConversions::Get()
{
    return g_NameConversions;
}

void AddFieldRenameConversion(const char* classTypeName, const char* oldName, const char* newName)
{
    if (g_NameConversions)
        g_NameConversions->Add(classTypeName, oldName, newName);
}

// Since Find matches one class name exactly, a rename meant for a whole family needs an entry per
// class. The list is taken at the time of the call, so classes registered later get no entry. A
// missing registry or unknown class name adds nothing.
void AddFieldRenameConversionForDerivedClasses(const char* className, const char* oldName, const char* newName)
{
    TypeManager* registry = TypeManager::GetPtr();
    if (!registry)
        return;
    const ClassDescriptor* type = registry->ClassNameToType(className, false);
    if (!type)
        return;
    dynamic_array<const ClassDescriptor*> derived(kMemTempAlloc);
    registry->FindAllDerivedTypes(type, derived, true);
    // The pointer from GetName becomes part of the key, so it has to stay valid as long as the
    // table.
    for (const ClassDescriptor* d : derived)
        AddFieldRenameConversion(d->GetName(), oldName, newName);
}

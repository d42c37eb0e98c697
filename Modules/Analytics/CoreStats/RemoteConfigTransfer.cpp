#include "Modules/Analytics/CoreStats/RemoteConfigTransfer.h"

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ScriptFieldReadExecutors.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCache.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TypedScriptingTraits.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"

namespace remote_config_executors
{
    // How the shared reading executors reach a RemoteConfigRead.
    struct RemoteConfigReadAccess
    {
        typedef RemoteConfigRead Transfer;
        typedef RemoteConfigObjectReference ObjectReference;

        template<class T>
        static bool Read(RemoteConfigRead& r, const char* name, uint32_t, T& value)
        {
            return r.Transfer(value, name);
        }
        // A found key replaces the elements (a non-array value empties them); new elements start zeroed.
        template<class Sequence>
        static bool ReadSequence(RemoteConfigRead& r, const char* name, uint32_t, Sequence& values)
        {
            return r.TransferArray<typename Sequence::value_type>(values, name);
        }
        template<class Fill>
        static void ReadMember(RemoteConfigRead& r, const char* name, uint32_t, const char*, Fill&& fill)
        {
            r.Read(name, [&](const RemoteConfigValue&) { fill(); });
        }
        // A found value that is not an array has no elements.
        template<class Begin, class Each>
        static void ReadElements(RemoteConfigRead& r, const char* name, uint32_t, const char*, Begin&& begin,
            Each&& each)
        {
            r.Read(name, [&](const RemoteConfigValue& node) {
                const bool isArray = node.type == RemoteConfigValue::kArray ||
                    node.type == RemoteConfigValue::kMixedArray;
                const int32_t n = begin(isArray ? int32_t(node.elements.size()) : 0);
                for (int32_t i = 0; i < n; ++i)
                    r.ReadElementWith(node.elements[size_t(i)], [&] { each(i); });
            });
        }
        static uint32_t Flags(const RemoteConfigRead& r) { return r.flags; }
        static bool SkipsCallbacks(const RemoteConfigRead& r)
        {
            return (r.flags & RemoteConfigRead::kSkipSerializationCallbacks) != 0;
        }
        static ManagedReferencesRegistry* Registry(const RemoteConfigRead& r) { return r.registry; }
    };

    bool g_Registered = false;

    void ReleaseConfigTransferTraitsCache() {}
}

void FillConfigTransferTraitsCache(TransferFunctionScriptingTraits& traits,
    const SerializationScriptingClasses& classes)
{
    using namespace remote_config_executors;
    FillTypedScriptingTraits<ScriptFieldReadExecutors<RemoteConfigReadAccess>>(traits, classes);
}

void CreateConfigTransferTraitsCache()
{
    const SerializationScriptingClasses& classes = GetSerializationScriptingClasses();
    if (!classes.int32 || !classes.object)
        return;
    TransferFunctionScriptingTraits* traits = LUDEX_NEW(TransferFunctionScriptingTraits, kMemSerialization)();
    FillConfigTransferTraitsCache(*traits, classes);
    RegisterTransferFunctionScriptingTraits(kTransferKindRemoteConfig, traits);
}

void BuildConfigTransferCommands(ScriptingClassPtr klass, ClassCommandSets* sets, bool* depthErrorMark)
{
    SerializationCache::BuildCommandsForTransferKind(TransferKindId{kTransferKindRemoteConfig, 0}, klass, sets,
        depthErrorMark);
}

void RunConfigTransferCommands(CommandCursor& cursor, RemoteConfigRead& transfer, const CommandExecutionContext& target)
{
    RunSerializationCommands(cursor, &transfer, target);
}

void RegisterAnalyticsConfigTransfer()
{
    using namespace remote_config_executors;
    if (g_Registered)
        return;
    g_Registered = true;
    RegisterScriptingClassesCallbacks(CreateConfigTransferTraitsCache, ReleaseConfigTransferTraitsCache);
    SerializationCache::RegisterSerializationCacheBuilder(BuildConfigTransferCommands);
    // Assemblies loaded before the module: the table now.
    if (!GetTransferFunctionScriptingTraits(TransferKindId{kTransferKindRemoteConfig, 0}))
        CreateConfigTransferTraitsCache();
}

void UnregisterAnalyticsConfigTransfer()
{
    using namespace remote_config_executors;
    if (!g_Registered)
        return;
    g_Registered = false;
    GetScriptingClassesInitCallbacks().Unregister(CreateConfigTransferTraitsCache);
    GetScriptingClassesCleanupCallbacks().Unregister(ReleaseConfigTransferTraitsCache);
    SerializationCache::UnregisterSerializationCacheBuilder(BuildConfigTransferCommands);
}

void ApplyRemoteConfigToObject(const RemoteConfigMap& map, ScriptingObjectPtr object, uint32_t flags)
{
    if (!object)
        return;
    ManagedReferencesRegistry registry(nullptr);
    RemoteConfigRead transfer(flags, &registry, &map);
    TransferScriptFieldsWithKind(&transfer, TransferKindId{kTransferKindRemoteConfig, 0}, object,
        ScriptingApi::ObjectClass(object), nullptr);
    registry.FillUses();
}

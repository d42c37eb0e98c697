#include "Modules/Analytics/CoreStats/RemoteConfigTransfer.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "Modules/IMGUI/Public/IMGUIModule.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedReferencesRegistry.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedValueCopies.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ScriptingTraitsTable.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCache.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace remote_config_executors
{
    RemoteConfigRead& ReaderOf(const CommandExecutionContext& ctx)
    {
        return ctx.GetTransfer<RemoteConfigRead>();
    }

    template<class T>
    void ReadSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        char* address = ctx.FieldAddress(c);
        T value;
        std::memset(static_cast<void*>(&value), 0, sizeof(T));
        if (address)
            std::memcpy(static_cast<void*>(&value), address, sizeof(T));
        RemoteConfigRead& r = ReaderOf(ctx);
        if (r.Transfer(value, c.fieldName) && address)
            std::memcpy(address, static_cast<const void*>(&value), sizeof(T));
    }

    // A found key replaces the elements (a non-array value empties them); new elements start zeroed.
    template<class T>
    void ReadArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        RemoteConfigRead& r = ReaderOf(ctx);
        std::vector<T> values;
        if (!r.TransferArray<T>(values, c.fieldName))
            return;
        ScriptArrayTarget& holder = *ctx.arrayTarget;
        const int32_t n = int32_t(values.size());
        ManagedValueCopies::PrepareHolder(holder, c.elementClass, n, int32_t(sizeof(T)));
        if (holder.array && n > 0)
            std::memcpy(ScriptingArrayElementPtr(holder.array, int32_t(sizeof(T)), 0),
                static_cast<const void*>(values.data()), sizeof(T) * size_t(n));
    }

    // The buffer keeps what the array does not reach.
    template<class T>
    void ReadFixedBuffer(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        RemoteConfigRead& r = ReaderOf(ctx);
        std::vector<T> values;
        char* address = ctx.FieldAddress(c);
        if (!r.TransferArray<T>(values, c.fieldName) || !address)
            return;
        const size_t capacity = size_t(ScriptingApi::ClassValueSize(c.typeClass)) / sizeof(T);
        const size_t n = values.size() < capacity ? values.size() : capacity;
        if (n)
            std::memcpy(address, static_cast<const void*>(values.data()), sizeof(T) * n);
    }

    void ReadStringSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        RemoteConfigRead& r = ReaderOf(ctx);
        core::string text;
        char* address = ctx.FieldAddress(c);
        if (r.Transfer(text, c.fieldName) && address)
            ScriptingApi::StoreReference(address,
                ScriptingApi::NewStringWithLength(text.c_str(), int32_t(text.size())));
    }

    void ReadStringArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        RemoteConfigRead& r = ReaderOf(ctx);
        dynamic_array<core::string> texts(kMemTempAlloc);
        if (r.TransferArray<core::string>(texts, c.fieldName))
            CopyToManagedStringArray(texts, *ctx.arrayTarget, c.elementClass);
    }

    // "InternalOnAfterDeserialize" of a style, looked up on the GUI module's style class.
    void CallInternalOnAfterDeserialize(ScriptingObjectPtr style)
    {
        ScriptingClassPtr klass = GetIMGUIModule().GetGUIStyleClass();
        if (!style || !klass)
            return;
        ScriptingMethodPtr method = Scripting::FindMethodInClassHierarchy(klass, "InternalOnAfterDeserialize", 0);
        if (!method)
            return;
        ScriptingInvocation invocation(style, method);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    template<class Native>
    Native DefaultOf()
    {
        if constexpr (std::is_same_v<Native, AnimationCurve>)
            return RemoteConfigRead::DefaultCurve();
        else if constexpr (std::is_same_v<Native, GUIStyle>)
            return RemoteConfigRead::DefaultStyle();
        else
            return Native();
    }

    // Rebuilt from the default, then copied over the managed object (made when the field is null).
    template<class Native>
    void ReadWrappedSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        RemoteConfigRead& r = ReaderOf(ctx);
        Native value = DefaultOf<Native>();
        char* address = ctx.FieldAddress(c);
        if (!r.Transfer(value, c.fieldName) || !address)
            return;
        ManagedValueCopies::CopyToManaged(c.elementClass, value, address);
        if constexpr (std::is_same_v<Native, GUIStyle>)
            CallInternalOnAfterDeserialize(ScriptFieldAccess::LoadReference(address));
    }

    template<class Native>
    void ReadWrappedArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        RemoteConfigRead& r = ReaderOf(ctx);
        std::vector<Native> values;
        const bool found = r.Read(c.fieldName, [&](const RemoteConfigValue& node) {
            values.clear();
            if (node.type != RemoteConfigValue::kArray && node.type != RemoteConfigValue::kMixedArray)
                return;
            values.resize(node.elements.size(), DefaultOf<Native>());
            for (size_t i = 0; i < node.elements.size(); ++i)
                r.ReadElement(node.elements[i], values[i]);
        });
        if (!found)
            return;
        ScriptArrayTarget& holder = *ctx.arrayTarget;
        CopyToManagedArray(values, holder, c.elementClass);
        if constexpr (std::is_same_v<Native, GUIStyle>)
            for (int32_t i = 0; holder.array && i < holder.count; ++i)
                CallInternalOnAfterDeserialize(
                    ScriptFieldAccess::LoadReference(ManagedValueCopies::ArraySlot(holder.array, i)));
    }

    // An object of another class than the field's reads as null.
    ScriptingObjectPtr ObjectOfInstanceID(int32_t instanceID, ScriptingClassPtr klass, uint32_t flags)
    {
        ScriptingObjectPtr wrapper = instanceID ? Scripting::InstanceIDToScriptingObject(instanceID, flags) : nullptr;
        if (wrapper && klass)
        {
            ScriptingClassPtr actual = ScriptingApi::ObjectClass(wrapper);
            if (actual != klass && !ScriptingApi::ClassIsSubclassOf(actual, klass))
                return nullptr;
        }
        return wrapper;
    }

    void ReadObjectReferenceField(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        RemoteConfigRead& r = ReaderOf(ctx);
        RemoteConfigObjectReference reference;
        char* address = ctx.FieldAddress(c);
        if (r.Transfer(reference, c.fieldName) && address)
            ScriptingApi::StoreReference(address, ObjectOfInstanceID(reference.instanceID, c.typeClass, r.flags));
    }

    void ReadObjectReferenceArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        RemoteConfigRead& r = ReaderOf(ctx);
        std::vector<RemoteConfigObjectReference> references;
        if (!r.TransferArray<RemoteConfigObjectReference>(references, c.fieldName))
            return;
        dynamic_array<int32_t> ids(kMemTempAlloc);
        ids.resize_uninitialized(references.size());
        for (size_t i = 0; i < references.size(); ++i)
            ids[i] = references[i].instanceID;
        CopyToManagedObjectArray(ids, *ctx.arrayTarget, c.elementClass, r.flags);
    }

    void ReadManagedReferenceField(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        RemoteConfigRead& r = ReaderOf(ctx);
        int32_t id = -1;
        bool hasId = false;
        r.Read(c.fieldName, [&](const RemoteConfigValue&) { hasId = r.Transfer(id, "id"); });
        if (hasId && id >= 0 && r.registry)
            r.registry->RecordFieldUse(id, ctx, c.offset, c.typeClass);
    }

    void ReadManagedReferenceArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        RemoteConfigRead& r = ReaderOf(ctx);
        ScriptArrayTarget& holder = *ctx.arrayTarget;
        r.Read(c.fieldName, [&](const RemoteConfigValue& node) {
            const bool isArray = node.type == RemoteConfigValue::kArray || node.type == RemoteConfigValue::kMixedArray;
            const int32_t n = isArray ? int32_t(node.elements.size()) : 0;
            ManagedValueCopies::PrepareHolder(holder, c.elementClass, n, int32_t(sizeof(void*)));
            for (int32_t i = 0; i < n && holder.array; ++i)
            {
                int32_t id = -1;
                bool hasId = false;
                r.ReadElementWith(node.elements[size_t(i)], [&] {
                    r.Read("reference", [&](const RemoteConfigValue&) { hasId = r.Transfer(id, "id"); });
                });
                if (hasId && id >= 0 && r.registry)
                    r.registry->RecordArrayElementUse(id, holder.array, i, c.elementClass);
            }
        });
    }

    void ReadGenericObjectField(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        CommandExecutionContext nested = ScriptFieldAccess::NestedTarget(c, ctx);
        CommandCursor run = ctx.cursor->Take(c.nestedCommandCount);
        RemoteConfigRead& r = ReaderOf(ctx);
        r.Read(c.fieldName, [&](const RemoteConfigValue&) { RunConfigTransferCommands(run, r, nested); });
    }

    void ReadGenericObjectArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        CommandCursor run = ctx.cursor->Take(c.nestedCommandCount);
        RemoteConfigRead& r = ReaderOf(ctx);
        ScriptArrayTarget& holder = *ctx.arrayTarget;
        r.Read(c.fieldName, [&](const RemoteConfigValue& node) {
            const bool isArray = node.type == RemoteConfigValue::kArray || node.type == RemoteConfigValue::kMixedArray;
            const int32_t n = isArray ? int32_t(node.elements.size()) : 0;
            ManagedValueCopies::PrepareHolder(holder, c.elementClass, n, c.elementSize);
            for (int32_t i = 0; i < n && holder.array; ++i)
            {
                CommandExecutionContext element = ScriptFieldAccess::ElementTarget(c, ctx, holder.array, i,
                    c.elementSize);
                r.ReadElementWith(node.elements[size_t(i)], [&] {
                    CommandCursor elementRun(run.begin, run.end);
                    RunConfigTransferCommands(elementRun, r, element);
                });
            }
        });
    }

    void InvokeSerializationCallback(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        if (c.isBeforeSerialize || (ReaderOf(ctx).flags & RemoteConfigRead::kSkipSerializationCallbacks) != 0)
            return;
        ScriptFieldAccess::InvokeCallback(c, ctx);
    }

    template<class T>
    constexpr ScriptingTraitsRow ValueRow(bool fixedBuffer = false)
    {
        return ScriptingTraitsRow{ReadSingle<T>, ReadArray<T>, fixedBuffer ? ReadFixedBuffer<T> : nullptr};
    }
    template<class Native>
    constexpr ScriptingTraitsRow WrappedRow()
    {
        return ScriptingTraitsRow{ReadWrappedSingle<Native>, ReadWrappedArray<Native>, nullptr};
    }

    bool g_Registered = false;

    void ReleaseConfigTransferTraitsCache() {}
}

void FillConfigTransferTraitsCache(TransferFunctionScriptingTraits& traits,
    const SerializationScriptingClasses& classes)
{
    using namespace remote_config_executors;
    traits.entries.clear();
    ScriptingTraitsRows rows = {};
    rows.int32 = ValueRow<int32_t>(true);
    rows.boolean = ValueRow<uint8_t>(true);
    rows.single = ValueRow<float>(true);
    rows.string = ScriptingTraitsRow{ReadStringSingle, ReadStringArray, nullptr};
    rows.vector3 = ValueRow<Vector3f>();
    rows.vector3Int = ValueRow<JSONInt3>();
    rows.vector2 = ValueRow<Vector2f>();
    rows.vector2Int = ValueRow<JSONInt2>();
    rows.quaternion = ValueRow<Quaternionf>();
    rows.color = ValueRow<ColorRGBAf>();
    rows.bounds = ValueRow<AABB>();
    rows.boundsInt = ValueRow<JSONBoundsInt>();
    rows.int16 = ValueRow<int16_t>(true);
    rows.int64 = ValueRow<int64_t>(true);
    rows.char_ = ValueRow<uint16_t>(true);
    rows.vector4 = ValueRow<Vector4f>();
    rows.rect = ValueRow<Rectf>();
    rows.rectInt = ValueRow<RectInt>();
    rows.matrix4x4 = ValueRow<Matrix4x4f>();
    rows.color32 = ValueRow<ColorRGBA32>();
    rows.layerMask = ValueRow<JSONBitField>();
    rows.propertyName = ValueRow<JSONPropertyName>();
    rows.sphericalHarmonicsL2 = ValueRow<SphericalHarmonicsL2>();
    rows.animationCurve = WrappedRow<AnimationCurve>();
    rows.gradient = WrappedRow<Gradient>();
    rows.rectOffset = WrappedRow<RectOffset>();
    rows.sByte = ValueRow<int8_t>(true);
    rows.uInt32 = ValueRow<uint32_t>(true);
    rows.uInt64 = ValueRow<uint64_t>(true);
    rows.double_ = ValueRow<double>(true);
    rows.guiStyle = WrappedRow<GUIStyle>();
    FillScriptingTraitsEntries(traits, classes, rows);

    traits.callbackExecutor = InvokeSerializationCallback;
    traits.arrayFieldExecutor = ScriptFieldAccess::ReadIntoArrayField;
    traits.nestedClass = ScriptingTraitsEntry{nullptr, ReadGenericObjectField, ReadGenericObjectArray, nullptr, 0,
        false};
    traits.managedReference = ScriptingTraitsEntry{nullptr, ReadManagedReferenceField, ReadManagedReferenceArray,
        nullptr, 0, false};
    traits.objectReference = ScriptingTraitsEntry{classes.object, ReadObjectReferenceField, ReadObjectReferenceArray,
        nullptr, 0, true};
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

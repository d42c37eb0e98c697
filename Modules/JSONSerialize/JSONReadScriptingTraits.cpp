// The kind 9 executors: script fields filled from a JSONRead. A member that is absent leaves its
// field as it was; arrays of another length get a new managed array.
#include <cstring>
#include <vector>

#include "Modules/IMGUI/Public/IMGUIModule.h"
#include "Modules/JSONSerialize/JSONScriptingObject.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedReferencesRegistry.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedValueCopies.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ScriptingTraitsTable.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace json_read_executors
{
    JSONRead& ReaderOf(const CommandExecutionContext& ctx)
    {
        return ctx.GetTransfer<JSONRead>();
    }

    // The member was there and, for a sequence, was null or an array.
    bool ReadSequenceFound(const JSONRead& r)
    {
        return r.DidReadLastProperty() && !r.LastSequenceWasRejected();
    }

    template<class T>
    void ReadSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        char* address = ctx.FieldAddress(c);
        T value;
        std::memset(static_cast<void*>(&value), 0, sizeof(T));
        if (address)
            std::memcpy(static_cast<void*>(&value), address, sizeof(T));
        JSONRead& r = ReaderOf(ctx);
        r.Transfer(value, c.fieldName, c.metaFlags);
        if (address && r.DidReadLastProperty())
            std::memcpy(address, static_cast<const void*>(&value), sizeof(T));
    }

    template<class T>
    void ReadArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        JSONRead& r = ReaderOf(ctx);
        dynamic_array<T> values(kMemTempAlloc);
        r.Transfer(values, c.fieldName, c.metaFlags);
        if (!ReadSequenceFound(r))
            return;
        ScriptArrayTarget& holder = *ctx.arrayTarget;
        const int32_t n = int32_t(values.size());
        ManagedValueCopies::PrepareHolder(holder, c.elementClass, n, int32_t(sizeof(T)));
        if (holder.array && n > 0)
            std::memcpy(ScriptingArrayElementPtr(holder.array, int32_t(sizeof(T)), 0),
                static_cast<const void*>(values.data()), sizeof(T) * size_t(n));
    }

    // The buffer keeps what the JSON array does not reach.
    template<class T>
    void ReadFixedBuffer(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        JSONRead& r = ReaderOf(ctx);
        dynamic_array<T> values(kMemTempAlloc);
        r.Transfer(values, c.fieldName, c.metaFlags);
        char* address = ctx.FieldAddress(c);
        if (!address || !ReadSequenceFound(r))
            return;
        const size_t capacity = size_t(ScriptingApi::ClassValueSize(c.typeClass)) / sizeof(T);
        const size_t n = values.size() < capacity ? values.size() : capacity;
        if (n)
            std::memcpy(address, static_cast<const void*>(values.data()), sizeof(T) * n);
    }

    void ReadStringSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        JSONRead& r = ReaderOf(ctx);
        core::string text;
        r.Transfer(text, c.fieldName, c.metaFlags);
        char* address = ctx.FieldAddress(c);
        if (address && r.DidReadLastProperty())
            ScriptingApi::StoreReference(address,
                ScriptingApi::NewStringWithLength(text.c_str(), int32_t(text.size())));
    }

    void ReadStringArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        JSONRead& r = ReaderOf(ctx);
        dynamic_array<core::string> texts(kMemTempAlloc);
        r.Transfer(texts, c.fieldName, c.metaFlags);
        if (ReadSequenceFound(r))
            CopyToManagedStringArray(texts, *ctx.arrayTarget, c.elementClass);
    }

    // "InternalOnAfterDeserialize" of a style, looked up on the GUI module's style class.
    void StyleRead(ScriptingObjectPtr style)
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

    // The whole value is rebuilt from the default when the member is there.
    template<class Native>
    void ReadWrappedSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        JSONRead& r = ReaderOf(ctx);
        Native value;
        r.Transfer(value, c.fieldName, c.metaFlags);
        char* address = ctx.FieldAddress(c);
        if (!address || !r.DidReadLastProperty())
            return;
        ManagedValueCopies::CopyToManaged(c.elementClass, value, address);
        if constexpr (std::is_same_v<Native, GUIStyle>)
            StyleRead(ScriptFieldAccess::LoadReference(address));
    }

    template<class Native>
    void ReadWrappedArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        JSONRead& r = ReaderOf(ctx);
        std::vector<Native> values;
        r.Transfer(values, c.fieldName, c.metaFlags);
        if (!ReadSequenceFound(r))
            return;
        ScriptArrayTarget& holder = *ctx.arrayTarget;
        CopyToManagedArray(values, holder, c.elementClass);
        if constexpr (std::is_same_v<Native, GUIStyle>)
            for (int32_t i = 0; holder.array && i < holder.count; ++i)
                StyleRead(ScriptFieldAccess::LoadReference(ManagedValueCopies::ArraySlot(holder.array, i)));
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

    void ReadObjectReferenceSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        JSONRead& r = ReaderOf(ctx);
        JSONObjectReference reference = {0};
        r.Transfer(reference, c.fieldName, c.metaFlags);
        char* address = ctx.FieldAddress(c);
        if (address && r.DidReadLastProperty())
            ScriptingApi::StoreReference(address, ObjectOfInstanceID(reference.instanceID, c.typeClass, r.GetFlags()));
    }

    void ReadObjectReferenceArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        JSONRead& r = ReaderOf(ctx);
        dynamic_array<JSONObjectReference> references(kMemTempAlloc);
        r.Transfer(references, c.fieldName, c.metaFlags);
        if (!ReadSequenceFound(r))
            return;
        dynamic_array<int32_t> ids(kMemTempAlloc);
        ids.resize_uninitialized(references.size());
        for (size_t i = 0; i < references.size(); ++i)
            ids[i] = references[i].instanceID;
        CopyToManagedObjectArray(ids, *ctx.arrayTarget, c.elementClass, r.GetFlags());
    }

    ManagedReferencesRegistry* RegistryOf(const JSONRead& r)
    {
        return static_cast<ManagedReferencesRegistry*>(r.GetManagedTransferContext());
    }

    // A member without "id" records nothing.
    void ReadManagedReferenceSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        JSONRead& r = ReaderOf(ctx);
        bool hasId = false;
        int32_t id = -1;
        r.TransferWith(c.fieldName, c.metaFlags, JSONTypeName<JSONManagedReferenceId>::kName, false,
            [&](const JSONValue&) {
                r.Transfer(id, "id");
                hasId = r.DidReadLastProperty();
            });
        ManagedReferencesRegistry* registry = RegistryOf(r);
        if (hasId && id >= 0 && registry)
            registry->RecordFieldUse(id, ctx, c.offset, c.typeClass);
    }

    void ReadManagedReferenceArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        JSONRead& r = ReaderOf(ctx);
        ScriptArrayTarget& holder = *ctx.arrayTarget;
        r.TransferWith(c.fieldName, c.metaFlags, "Array", false, [&](const JSONValue& node) {
            if (!node.IsNull() && !node.IsArray())
            {
                JSONRead::LogUnexpectedNodeType();
                return;
            }
            const int32_t n = node.IsArray() ? int32_t(node.Size()) : 0;
            ManagedValueCopies::PrepareHolder(holder, c.elementClass, n, int32_t(sizeof(void*)));
            ManagedReferencesRegistry* registry = RegistryOf(r);
            const char* savedType = r.GetCurrentTypeName();
            for (int32_t i = 0; i < n && holder.array; ++i)
            {
                r.SetCurrentNode(&node[rapidjson::SizeType(i)]);
                r.SetCurrentTypeName(JSONTypeName<JSONManagedRefArrayItem>::kName);
                bool hasId = false;
                int32_t id = -1;
                r.TransferWith("reference", 0, JSONTypeName<JSONManagedReferenceId>::kName, false,
                    [&](const JSONValue&) {
                        r.Transfer(id, "id");
                        hasId = r.DidReadLastProperty();
                    });
                if (hasId && id >= 0 && registry)
                    registry->RecordArrayElementUse(id, holder.array, i, c.elementClass);
            }
            r.SetCurrentNode(&node);
            r.SetCurrentTypeName(savedType);
        });
    }

    const char* NestedTypeName(ScriptingClassPtr klass)
    {
        return klass ? ScriptingApi::ClassName(klass) : "Generic Mono";
    }

    void ReadNestedSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        CommandExecutionContext nested = ScriptFieldAccess::NestedTarget(c, ctx);
        CommandCursor run = ctx.cursor->Take(c.nestedCommandCount);
        JSONRead& r = ReaderOf(ctx);
        r.TransferWith(c.fieldName, c.metaFlags, NestedTypeName(nested.klass), false, [&](const JSONValue&) {
            RunSerializationCommands(run, ctx.transfer, nested);
        });
    }

    void ReadNestedArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        CommandCursor run = ctx.cursor->Take(c.nestedCommandCount);
        JSONRead& r = ReaderOf(ctx);
        ScriptArrayTarget& holder = *ctx.arrayTarget;
        r.TransferWith(c.fieldName, c.metaFlags, "Array", false, [&](const JSONValue& node) {
            if (!node.IsNull() && !node.IsArray())
            {
                JSONRead::LogUnexpectedNodeType();
                return;
            }
            const int32_t n = node.IsArray() ? int32_t(node.Size()) : 0;
            ManagedValueCopies::PrepareHolder(holder, c.elementClass, n, c.elementSize);
            const char* savedType = r.GetCurrentTypeName();
            for (int32_t i = 0; i < n && holder.array; ++i)
            {
                CommandExecutionContext element = ScriptFieldAccess::ElementTarget(c, ctx, holder.array, i,
                    c.elementSize);
                r.SetCurrentNode(&node[rapidjson::SizeType(i)]);
                r.SetCurrentTypeName(NestedTypeName(c.elementClass));
                CommandCursor elementRun(run.begin, run.end);
                RunSerializationCommands(elementRun, ctx.transfer, element);
            }
            r.SetCurrentNode(&node);
            r.SetCurrentTypeName(savedType);
        });
    }

    void ReadCallback(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        if (c.isBeforeSerialize || (ReaderOf(ctx).GetFlags() & JSONTransferFlags::kSkipSerializationCallbacks))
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
}

TransferFunctionScriptingTraits* CreateJSONReadScriptingTraits(const SerializationScriptingClasses& classes)
{
    using namespace json_read_executors;
    TransferFunctionScriptingTraits* traits = LUDEX_NEW(TransferFunctionScriptingTraits, kMemSerialization)();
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
    FillScriptingTraitsEntries(*traits, classes, rows);

    traits->callbackExecutor = ReadCallback;
    traits->arrayFieldExecutor = ScriptFieldAccess::ReadIntoArrayField;
    traits->nestedClass = ScriptingTraitsEntry{nullptr, ReadNestedSingle, ReadNestedArray, nullptr, 0, false};
    traits->managedReference = ScriptingTraitsEntry{nullptr, ReadManagedReferenceSingle, ReadManagedReferenceArray,
        nullptr, 0, false};
    traits->objectReference = ScriptingTraitsEntry{classes.object, ReadObjectReferenceSingle, ReadObjectReferenceArray,
        nullptr, 0, true};
    return traits;
}

// The executors of a kind that fills script fields by name from a document (JSON read, the remote
// configuration's read), once for both; Access adapts the kind's transfer:
//   typedef ... Transfer, ObjectReference (a record with an int32_t instanceID)
//   template<class T> static bool Read(Transfer&, name, metaFlags, T&)       true when found
//   template<class C> static bool ReadSequence(Transfer&, name, metaFlags, C&)  true when found and taken
//   template<class Fill> static void ReadMember(Transfer&, name, metaFlags, typeName, Fill)
//       runs fill() with the member current when it is found
//   template<class Begin, class Each> static void ReadElements(Transfer&, name, metaFlags,
//       elementTypeName, Begin, Each): when the member is found and may hold elements, n = begin(its
//       element count) and each(i) with element i current for i below n
//   static uint32_t Flags(const Transfer&); static bool SkipsCallbacks(const Transfer&);
//   static ManagedReferencesRegistry* Registry(const Transfer&)
//   optional: template<class Store> static void ReadText(Transfer&, name, metaFlags, Store): when the
//       member is found, store(const char*, size_t) with its text, so a string field is made without a copy
// A member that is absent leaves its field as it was; arrays of another length get a new managed
// array. The table they plug into is TypedScriptingTraits.h.
#pragma once

#include <cstring>
#include <type_traits>
#include <vector>

#include "Modules/IMGUI/Public/IMGUIModule.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedReferencesRegistry.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedValueCopies.h"
#include "Runtime/Serialize/JSON/JSONTypeNames.h"

namespace script_field_read
{
    // "InternalOnAfterDeserialize" of a style, looked up on the GUI module's style class.
    inline void CallInternalOnAfterDeserialize(ScriptingObjectPtr style)
    {
        ManagedValueCopies::CallInternalOnAfterDeserialize(style, GetIMGUIModule().GetGUIStyleClass());
    }

    // An object of another class than the field's reads as null.
    inline ScriptingObjectPtr ObjectOfInstanceID(int32_t instanceID, ScriptingClassPtr klass, uint32_t flags)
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

    inline const char* NestedTypeName(ScriptingClassPtr klass)
    {
        return klass ? ScriptingApi::ClassName(klass) : "Generic Mono";
    }
}

template<class Access>
struct ScriptFieldReadExecutors
{
    typedef typename Access::Transfer Transfer;

    static Transfer& ReaderOf(const CommandExecutionContext& ctx) { return ctx.GetTransfer<Transfer>(); }

    template<class T>
    static void Single(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        char* address = ctx.FieldAddress(c);
        T value;
        std::memset(static_cast<void*>(&value), 0, sizeof(T));
        if (address)
            std::memcpy(static_cast<void*>(&value), address, sizeof(T));
        if (Access::Read(ReaderOf(ctx), c.fieldName, c.metaFlags, value) && address)
            std::memcpy(address, static_cast<const void*>(&value), sizeof(T));
    }

    template<class T>
    static void Array(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        dynamic_array<T> values(kMemTempAlloc);
        if (!Access::ReadSequence(ReaderOf(ctx), c.fieldName, c.metaFlags, values))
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
    static void FixedBuffer(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        dynamic_array<T> values(kMemTempAlloc);
        const bool found = Access::ReadSequence(ReaderOf(ctx), c.fieldName, c.metaFlags, values);
        char* address = ctx.FieldAddress(c);
        if (!address || !found)
            return;
        const size_t capacity = size_t(ScriptingApi::ClassValueSize(c.typeClass)) / sizeof(T);
        const size_t n = values.size() < capacity ? values.size() : capacity;
        if (n)
            std::memcpy(address, static_cast<const void*>(values.data()), sizeof(T) * n);
    }

    static void StringSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        if constexpr (requires(typename Access::Transfer & r) {
                          Access::ReadText(r, "", 0u, [](const char*, size_t) {});
                      })
        {
            Access::ReadText(ReaderOf(ctx), c.fieldName, c.metaFlags, [&](const char* text, size_t length) {
                if (char* address = ctx.FieldAddress(c))
                    ScriptingApi::StoreReference(address, ScriptingApi::NewStringWithLength(text, int32_t(length)));
            });
            return;
        }
        core::string text;
        const bool found = Access::Read(ReaderOf(ctx), c.fieldName, c.metaFlags, text);
        char* address = ctx.FieldAddress(c);
        if (address && found)
            ScriptingApi::StoreReference(address,
                ScriptingApi::NewStringWithLength(text.c_str(), int32_t(text.size())));
    }

    static void StringArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        dynamic_array<core::string> texts(kMemTempAlloc);
        if (Access::ReadSequence(ReaderOf(ctx), c.fieldName, c.metaFlags, texts))
            CopyToManagedStringArray(texts, *ctx.arrayTarget, c.elementClass);
    }

    // Rebuilt from the default when the member is there, then copied over the managed object (made
    // when the field is null).
    template<class Native>
    static void WrappedSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Native value;
        const bool found = Access::Read(ReaderOf(ctx), c.fieldName, c.metaFlags, value);
        char* address = ctx.FieldAddress(c);
        if (!address || !found)
            return;
        ManagedValueCopies::CopyToManaged(c.elementClass, value, address);
        if constexpr (std::is_same_v<Native, GUIStyle>)
            script_field_read::CallInternalOnAfterDeserialize(ScriptFieldAccess::LoadReference(address));
    }

    template<class Native>
    static void WrappedArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        std::vector<Native> values;
        if (!Access::ReadSequence(ReaderOf(ctx), c.fieldName, c.metaFlags, values))
            return;
        ScriptArrayTarget& holder = *ctx.arrayTarget;
        CopyToManagedArray(values, holder, c.elementClass);
        if constexpr (std::is_same_v<Native, GUIStyle>)
            for (int32_t i = 0; holder.array && i < holder.count; ++i)
                script_field_read::CallInternalOnAfterDeserialize(
                    ScriptFieldAccess::LoadReference(ManagedValueCopies::ArraySlot(holder.array, i)));
    }

    static void ObjectReferenceSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Transfer& r = ReaderOf(ctx);
        typename Access::ObjectReference reference{};
        const bool found = Access::Read(r, c.fieldName, c.metaFlags, reference);
        char* address = ctx.FieldAddress(c);
        if (address && found)
            ScriptingApi::StoreReference(address,
                script_field_read::ObjectOfInstanceID(reference.instanceID, c.typeClass, Access::Flags(r)));
    }

    static void ObjectReferenceArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Transfer& r = ReaderOf(ctx);
        dynamic_array<typename Access::ObjectReference> references(kMemTempAlloc);
        if (!Access::ReadSequence(r, c.fieldName, c.metaFlags, references))
            return;
        dynamic_array<int32_t> ids(kMemTempAlloc);
        ids.resize_uninitialized(references.size());
        for (size_t i = 0; i < references.size(); ++i)
            ids[i] = references[i].instanceID;
        CopyToManagedObjectArray(ids, *ctx.arrayTarget, c.elementClass, Access::Flags(r));
    }

    // {"id": id}; a member without "id" records nothing.
    static bool ReadManagedReferenceId(Transfer& r, const char* name, uint32_t metaFlags, int32_t& id)
    {
        bool hasId = false;
        Access::ReadMember(r, name, metaFlags, JSONTypeName<JSONManagedReferenceId>::kName, [&] {
            hasId = Access::Read(r, "id", 0, id);
        });
        return hasId && id >= 0;
    }

    static void ManagedReferenceSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Transfer& r = ReaderOf(ctx);
        int32_t id = -1;
        ManagedReferencesRegistry* registry = Access::Registry(r);
        if (ReadManagedReferenceId(r, c.fieldName, c.metaFlags, id) && registry)
            registry->RecordFieldUse(id, ctx, c.offset, c.typeClass);
    }

    // Elements {"reference": {"id": id}}, resolved once the registry has read the objects.
    static void ManagedReferenceArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Transfer& r = ReaderOf(ctx);
        ScriptArrayTarget& holder = *ctx.arrayTarget;
        ManagedReferencesRegistry* registry = Access::Registry(r);
        Access::ReadElements(
            r, c.fieldName, c.metaFlags, JSONTypeName<JSONManagedRefArrayItem>::kName,
            [&](int32_t n) {
                ManagedValueCopies::PrepareHolder(holder, c.elementClass, n, int32_t(sizeof(void*)));
                return holder.array ? n : 0;
            },
            [&](int32_t i) {
                int32_t id = -1;
                if (ReadManagedReferenceId(r, "reference", 0, id) && registry)
                    registry->RecordArrayElementUse(id, holder.array, i, c.elementClass);
            });
    }

    // A null field of a class holds a new constructed instance afterwards, member or not.
    static void NestedSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        CommandExecutionContext nested = ScriptFieldAccess::NestedTarget(c, ctx);
        CommandCursor run = ctx.cursor->Take(c.nestedCommandCount);
        Access::ReadMember(ReaderOf(ctx), c.fieldName, c.metaFlags, script_field_read::NestedTypeName(nested.klass),
            [&] { RunSerializationCommands(run, ctx.transfer, nested); });
    }

    static void NestedArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        CommandCursor run = ctx.cursor->Take(c.nestedCommandCount);
        ScriptArrayTarget& holder = *ctx.arrayTarget;
        Access::ReadElements(
            ReaderOf(ctx), c.fieldName, c.metaFlags, script_field_read::NestedTypeName(c.elementClass),
            [&](int32_t n) {
                ManagedValueCopies::PrepareHolder(holder, c.elementClass, n, c.elementSize);
                return holder.array ? n : 0;
            },
            [&](int32_t i) {
                CommandExecutionContext element = ScriptFieldAccess::ElementTarget(c, ctx, holder.array, i,
                    c.elementSize);
                CommandCursor elementRun(run.begin, run.end);
                RunSerializationCommands(elementRun, ctx.transfer, element);
            });
    }

    // Reading calls "OnAfterDeserialize" only, unless the flags skip callbacks.
    static void Callback(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        if (c.isBeforeSerialize || Access::SkipsCallbacks(ReaderOf(ctx)))
            return;
        ScriptFieldAccess::InvokeCallback(c, ctx);
    }

    static constexpr SerializationCommandExecutor ArrayField = ScriptFieldAccess::ReadIntoArrayField;
};

// The reference-remapping executors: no data is read or written; object references found in
// managed memory go through the transfer's functor and are re-resolved from their instance IDs.
#include <cstring>
#include <vector>

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedReferencesRegistry.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ScriptingTraitsTable.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"

namespace
{
    typedef PPtrRemapTransfer Remapper;

    // Pushes the command's meta flags for the time of a visit (nothing for flags 0).
    class RemapMetaFlagsScope
    {
    public:
        RemapMetaFlagsScope(Remapper& t, uint32_t flags) : m_Transfer(t), m_Pushed(flags != 0)
        {
            if (m_Pushed)
                m_Transfer.PushMetaFlags(flags);
        }
        ~RemapMetaFlagsScope()
        {
            if (m_Pushed)
                m_Transfer.PopMetaFlags();
        }
        RemapMetaFlagsScope(const RemapMetaFlagsScope&) = delete;
        RemapMetaFlagsScope& operator=(const RemapMetaFlagsScope&) = delete;

    private:
        Remapper& m_Transfer;
        bool m_Pushed;
    };

    // The wrapper for an instance ID, asked for with the transfer's flags, when its class fits the field's.
    ScriptingObjectPtr RemapWrapperOfClass(int32_t instanceID, ScriptingClassPtr klass, uint32_t transferFlags)
    {
        ScriptingObjectPtr wrapper = Scripting::InstanceIDToScriptingObject(instanceID, transferFlags);
        if (wrapper && klass)
        {
            ScriptingClassPtr actual = ScriptingApi::ObjectClass(wrapper);
            if (actual != klass && !ScriptingApi::ClassIsSubclassOf(actual, klass))
                return nullptr;
        }
        return wrapper;
    }

    // The functor sees the current meta flags; the result is kept only with write-back.
    int32_t RemapInstanceID(Remapper& t, int32_t instanceID)
    {
        int32_t id = instanceID;
        t.TransferPPtr(id, nullptr);
        return t.IsReadingPPtr() ? id : instanceID;
    }

    void RemapNothing(const SerializationCommand&, CommandExecutionContext&) {}

    void RemapObjectReferenceSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Remapper& t = ctx.GetTransfer<Remapper>();
        char* address = ctx.FieldAddress(c);
        int32_t id = Scripting::GetInstanceIDFromScriptingWrapper(ScriptFieldAccess::LoadReference(address));
        {
            RemapMetaFlagsScope flags(t, c.metaFlags);
            id = RemapInstanceID(t, id);
        }
        // Re-resolved even without write-back.
        if (address)
            ScriptingApi::StoreReference(address, RemapWrapperOfClass(id, c.elementClass, t.GetFlags()));
    }

    void RemapObjectReferenceArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Remapper& t = ctx.GetTransfer<Remapper>();
        ScriptArrayTarget& target = *ctx.arrayTarget;
        const int32_t n = target.array && target.count > 0 ? target.count : 0;
        std::vector<int32_t> ids(size_t(n), 0);
        for (int32_t i = 0; i < n; ++i)
            ids[size_t(i)] = Scripting::GetInstanceIDFromScriptingWrapper(
                ScriptFieldAccess::LoadReference(ScriptingArrayElementPtr(target.array, int32_t(sizeof(void*)), i)));
        {
            RemapMetaFlagsScope flags(t, c.metaFlags);
            for (int32_t& id : ids)
                id = RemapInstanceID(t, id);
        }
        for (int32_t i = 0; i < n; ++i)
            Scripting::SetArrayElement(target.array, i,
                RemapWrapperOfClass(ids[size_t(i)], c.elementClass, t.GetFlags()));
    }

    void RemapNestedSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        CommandExecutionContext nested = ScriptFieldAccess::NestedTarget(c, ctx);
        CommandCursor run = ctx.cursor->Take(c.nestedCommandCount);
        RemapMetaFlagsScope flags(ctx.GetTransfer<Remapper>(), c.metaFlags);
        RunSerializationCommands(run, ctx.transfer, nested);
    }

    void RemapNestedArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        CommandCursor run = ctx.cursor->Take(c.nestedCommandCount);
        RemapMetaFlagsScope flags(ctx.GetTransfer<Remapper>(), c.metaFlags);
        const ScriptArrayTarget& target = *ctx.arrayTarget;
        for (int32_t i = 0; target.array && i < target.count; ++i)
        {
            CommandCursor element(run.begin, run.end);
            RunSerializationCommands(element, ctx.transfer,
                ScriptFieldAccess::ElementTarget(c, ctx, target.array, i, c.elementSize));
        }
    }

    void RemapManagedReferenceSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Remapper& t = ctx.GetTransfer<Remapper>();
        if (ManagedReferencesRegistry* registry = ManagedReferencesRegistry::Of(t))
            registry->AddObject(ScriptFieldAccess::LoadReference(ctx.FieldAddress(c)));
        RemapMetaFlagsScope flags(t, c.metaFlags);
    }

    void RemapManagedReferenceArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Remapper& t = ctx.GetTransfer<Remapper>();
        RemapMetaFlagsScope flags(t, c.metaFlags);
        const ScriptArrayTarget& target = *ctx.arrayTarget;
        ManagedReferencesRegistry* registry = ManagedReferencesRegistry::Of(t);
        for (int32_t i = 0; registry && target.array && i < target.count; ++i)
            registry->AddObject(
                ScriptFieldAccess::LoadReference(ScriptingArrayElementPtr(target.array, int32_t(sizeof(void*)), i)));
    }

    // The field's array, or a new empty one; stored back only with write-back, so a null array
    // field becomes an empty array.
    void RemapArrayField(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Remapper& t = ctx.GetTransfer<Remapper>();
        ScriptingObjectPtr list = nullptr;
        ScriptArrayTarget target = ScriptFieldAccess::ReadArrayField(c, ctx, &list);
        if (!ctx.base || !target.array)
        {
            const int32_t slot = c.isManagedReference ? int32_t(sizeof(void*)) : c.elementSize;
            target = ScriptArrayTarget{ScriptingApi::NewArray(c.elementClass, slot, 0), 0};
        }
        CommandExecutionContext elements = ctx;
        elements.arrayTarget = &target;
        c.elementExecutor(c, elements);
        if (!t.IsReadingPPtr() || target.count == -1)
            return;
        if (ScriptFieldAccess::IsListField(c) && !list && ctx.base)
            list = Scripting::NewObjectConstructedLogged(c.typeClass);
        ScriptFieldAccess::StoreArrayField(c, ctx, list, target);
    }

    void RemapCallback(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Remapper& t = ctx.GetTransfer<Remapper>();
        if ((c.isAfterDeserialize && !t.IsReadingPPtr()) ||
            (c.isBeforeSerialize && (t.GetFlags() & TransferInstructionFlags::SkipSerializationCallbacks)))
            return;
        ScriptFieldAccess::InvokeCallback(c, ctx);
    }

    constexpr ScriptingTraitsRow kRemapNothingRow = {RemapNothing, RemapNothing, RemapNothing};
    constexpr ScriptingTraitsRow kRemapNothingValueRow = {RemapNothing, RemapNothing, nullptr};
}

TransferFunctionScriptingTraits* CreateRemapPPtrScriptingTraits(const SerializationScriptingClasses& classes)
{
    TransferFunctionScriptingTraits* traits = LUDEX_NEW(TransferFunctionScriptingTraits, kMemSerialization)();
    ScriptingTraitsRows rows = {};
    rows.int32 = rows.boolean = rows.single = rows.int16 = rows.int64 = rows.char_ = rows.sByte = rows.uInt32 =
        rows.uInt64 = rows.double_ = kRemapNothingRow;
    rows.string = rows.vector3 = rows.vector3Int = rows.vector2 = rows.vector2Int = rows.quaternion = rows.color =
        rows.bounds = rows.boundsInt = rows.vector4 = rows.rect = rows.rectInt = rows.matrix4x4 = rows.color32 =
            rows.layerMask = rows.propertyName = rows.sphericalHarmonicsL2 = kRemapNothingValueRow;
    FillNativeValueScriptingTraitsRows(kTransferKindRemapPPtr, rows);
    FillScriptingTraitsEntries(*traits, classes, rows);

    traits->callbackExecutor = RemapCallback;
    traits->arrayFieldExecutor = RemapArrayField;
    traits->nestedClass = ScriptingTraitsEntry{nullptr, RemapNestedSingle, RemapNestedArray, nullptr, 0, false};
    traits->managedReference = ScriptingTraitsEntry{nullptr, RemapManagedReferenceSingle, RemapManagedReferenceArray,
        nullptr, 0, false};
    traits->objectReference = ScriptingTraitsEntry{classes.object, RemapObjectReferenceSingle,
        RemapObjectReferenceArray, nullptr, 0, true};
    return traits;
}

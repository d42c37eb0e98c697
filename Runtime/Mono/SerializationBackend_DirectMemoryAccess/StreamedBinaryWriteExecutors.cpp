// The streamed-write executors: fields copied out of managed memory into the writer, the exact
// bytes the streamed-read executors take back.
#include <cstring>

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ScriptingTraitsTable.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Serialize/TransferFunctions/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

namespace
{
    typedef StreamedWriteTransfer Writer;

    template<size_t N>
    struct WriteRaw
    {
        char bytes[N];
    };

    // A null address writes N zero bytes, so the stream keeps its layout and the reader needs no
    // special case.
    template<size_t N>
    void WriteValue(CachedWriter& w, const void* address)
    {
        WriteRaw<N> value = {};
        if (address)
            std::memcpy(&value, address, N);
        w.Write(value);
    }

    template<size_t N>
    void WriteSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        CachedWriter& w = ctx.GetTransfer<Writer>().GetCachedWriter();
        WriteValue<N>(w, ctx.FieldAddress(c));
        // Small values are padded to four bytes one by one, unlike array elements, which are
        // packed.
        if constexpr (N < 4)
            w.Align4();
    }

    template<size_t N>
    void WriteArrayElements(const SerializationCommand&, CommandExecutionContext& ctx)
    {
        CachedWriter& w = ctx.GetTransfer<Writer>().GetCachedWriter();
        const ScriptArrayTarget& target = *ctx.arrayTarget;
        // A negative count is written as 0, so the reader never meets one from here, and the loop
        // does not run.
        const int32_t count = target.count < 0 ? 0 : target.count;
        w.Write(count);
        for (int32_t i = 0; i < count; ++i)
            WriteValue<N>(w, ScriptingArrayElementPtr(target.array, int32_t(N), i));
        // One padding for the whole array: five one-byte elements after the count end at 9 and are
        // padded to 12. ReadArrayBlock relies on the elements being packed.
        w.Align4();
    }

    template<size_t N>
    void WriteFixedBuffer(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        CachedWriter& w = ctx.GetTransfer<Writer>().GetCachedWriter();
        // The full capacity is written, not a used length: a 16-byte buffer of 4-byte elements
        // gives a count of 4 and 16 bytes.
        const int32_t count = ScriptingApi::ClassValueSize(c.typeClass) / int32_t(N);
        w.Write(count);
        const char* address = ctx.FieldAddress(c);
        // Without an address the count stays the same and each element is written as zeros.
        for (int32_t i = 0; i < count; ++i)
            WriteValue<N>(w, address ? address + size_t(i) * N : nullptr);
        w.Align4();
    }

    // Matrix4x4: column-major storage written row by row.
    void WriteMatrix(CachedWriter& w, const float* storage)
    {
        // Starts as zeros, so a missing matrix still takes its 64 bytes.
        float stream[16] = {};
        if (storage)
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    stream[row * 4 + column] = storage[column * 4 + row];
        w.Write(stream);
    }

    void WriteMatrixSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        WriteMatrix(ctx.GetTransfer<Writer>().GetCachedWriter(), reinterpret_cast<const float*>(ctx.FieldAddress(c)));
    }

    void WriteMatrixArray(const SerializationCommand&, CommandExecutionContext& ctx)
    {
        CachedWriter& w = ctx.GetTransfer<Writer>().GetCachedWriter();
        const int32_t count = ctx.arrayTarget->count < 0 ? 0 : ctx.arrayTarget->count;
        w.Write(count);
        for (int32_t i = 0; i < count; ++i)
            WriteMatrix(w, static_cast<const float*>(ScriptingArrayElementPtr(ctx.arrayTarget->array, 64, i)));
        w.Align4();
    }

    void WritePropertyNameSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        CachedWriter& w = ctx.GetTransfer<Writer>().GetCachedWriter();
        WriteValue<4>(w, ctx.FieldAddress(c));
        w.Align4();
    }

    void WritePropertyNameArray(const SerializationCommand&, CommandExecutionContext& ctx)
    {
        CachedWriter& w = ctx.GetTransfer<Writer>().GetCachedWriter();
        const int32_t count = ctx.arrayTarget->count < 0 ? 0 : ctx.arrayTarget->count;
        w.Write(count);
        for (int32_t i = 0; i < count; ++i)
        {
            WriteValue<4>(w, ScriptingArrayElementPtr(ctx.arrayTarget->array, 4, i));
            // The align inside the loop has its counterpart in ReadPropertyNameArray; dropping it
            // on one side only would let the two formats drift apart.
            w.Align4();
        }
        w.Align4();
    }

    // Converts to UTF-8 first, the form in which ReadString hands text to the runtime.
    void WriteString(Writer& t, ScriptingObjectPtr string)
    {
        core::string text = ScriptingApi::StringToUTF8(static_cast<ScriptingStringPtr>(string));
        t.TransferString(text);
    }

    void WriteStringSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        WriteString(ctx.GetTransfer<Writer>(), ScriptFieldAccess::LoadReference(ctx.FieldAddress(c)));
    }

    void WriteStringArray(const SerializationCommand&, CommandExecutionContext& ctx)
    {
        Writer& t = ctx.GetTransfer<Writer>();
        const int32_t count = ctx.arrayTarget->count < 0 ? 0 : ctx.arrayTarget->count;
        t.GetCachedWriter().Write(count);
        // The array holds references, so the step is 8 bytes and each element is loaded as a
        // reference, not copied as a value.
        for (int32_t i = 0; i < count; ++i)
            WriteString(t, ScriptFieldAccess::LoadReference(ScriptingArrayElementPtr(ctx.arrayTarget->array, 8, i)));
        t.Align();
    }

    void WriteObjectReferenceSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        // The managed wrapper is turned into an instance ID, and the transfer decides how that ID
        // is stored. ReadObjectReference goes the other way, from ID to wrapper.
        int32_t instanceID = Scripting::GetInstanceIDFromScriptingWrapper(
            ScriptFieldAccess::LoadReference(ctx.FieldAddress(c)));
        ctx.GetTransfer<Writer>().TransferPPtr(instanceID, nullptr);
    }

    void WriteObjectReferenceArray(const SerializationCommand&, CommandExecutionContext& ctx)
    {
        Writer& t = ctx.GetTransfer<Writer>();
        const int32_t count = ctx.arrayTarget->count < 0 ? 0 : ctx.arrayTarget->count;
        // The IDs are collected in a first pass over the managed array, so the second pass writes
        // from native memory alone.
        dynamic_array<int32_t> ids(kMemTempAlloc);
        ids.resize_initialized(size_t(count), 0);
        for (int32_t i = 0; i < count; ++i)
            ids[size_t(i)] = Scripting::GetInstanceIDFromScriptingWrapper(
                ScriptFieldAccess::LoadReference(ScriptingArrayElementPtr(ctx.arrayTarget->array, 8, i)));
        t.GetCachedWriter().Write(count);
        // By reference because TransferPPtr is shared in form with reading, where it fills in the
        // ID passed to it.
        for (int32_t& id : ids)
            t.TransferPPtr(id, nullptr);
        t.Align();
    }

    // Only the id goes into the field's place in the stream, not the object, so several fields can
    // name the same object. ReadManagedReferenceSingle takes exactly these four bytes.
    void WriteManagedReferenceSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        const int32_t id = ScriptFieldAccess::ManagedReferenceId(ScriptFieldAccess::LoadReference(ctx.FieldAddress(c)));
        ctx.GetTransfer<Writer>().GetCachedWriter().Write(id);
    }

    void WriteManagedReferenceArray(const SerializationCommand&, CommandExecutionContext& ctx)
    {
        CachedWriter& w = ctx.GetTransfer<Writer>().GetCachedWriter();
        const int32_t count = ctx.arrayTarget->count < 0 ? 0 : ctx.arrayTarget->count;
        w.Write(count);
        // Ids are four bytes each, so no padding follows, and ReadManagedReferenceArray expects
        // none.
        for (int32_t i = 0; i < count; ++i)
            w.Write(ScriptFieldAccess::ManagedReferenceId(
                ScriptFieldAccess::LoadReference(ScriptingArrayElementPtr(ctx.arrayTarget->array, 8, i))));
    }

    void WriteNestedSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        CommandExecutionContext nested = ScriptFieldAccess::NestedTarget(c, ctx);
        // Must take as many commands as ReadNestedSingle does, or the fields after the nested
        // value would be written with the wrong commands.
        CommandCursor run = ctx.cursor->Take(c.nestedCommandCount);
        RunSerializationCommands(run, ctx.transfer, nested);
    }

    void WriteNestedArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        // Taken before the loop, so an empty array also moves the outer cursor past the element
        // commands.
        CommandCursor run = ctx.cursor->Take(c.nestedCommandCount);
        const int32_t count = ctx.arrayTarget->count < 0 ? 0 : ctx.arrayTarget->count;
        ctx.GetTransfer<Writer>().GetCachedWriter().Write(count);
        for (int32_t i = 0; i < count; ++i)
        {
            // A new cursor for each element, since running the commands moves it to the end.
            CommandCursor element(run.begin, run.end);
            RunSerializationCommands(element, ctx.transfer,
                ScriptFieldAccess::ElementTarget(c, ctx, ctx.arrayTarget->array, i, c.elementSize));
        }
    }

    void WriteCallback(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        // The mirror of ReadCallback: callbacks marked isAfterDeserialize are passed over when
        // writing. The transfer flag turns off the rest.
        if (c.isAfterDeserialize ||
            (ctx.GetTransfer<Writer>().GetFlags() & TransferInstructionFlags::SkipSerializationCallbacks))
            return;
        ScriptFieldAccess::InvokeCallback(c, ctx);
    }

    // A null array or list is written as an empty one.
    void WriteArrayField(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        ScriptArrayTarget target = ScriptFieldAccess::ReadArrayField(c, ctx, nullptr);
        // The empty array gives the element executor a valid target with count 0, so only a zero
        // count and any padding are written. Null and empty therefore look the same in the stream,
        // and a reader cannot tell them apart.
        if (!target.array)
        {
            // Managed references take 8 bytes an element whatever c.elementSize says.
            target.array = ScriptingApi::NewArray(c.elementClass, c.isManagedReference ? 8 : c.elementSize, 0);
            target.count = 0;
        }
        // A copy, so the pointer to the local target does not outlive this call in the caller's
        // context. The cursor is held by pointer and stays shared, so commands taken by
        // WriteNestedArray are also skipped in the outer list.
        CommandExecutionContext elements = ctx;
        elements.arrayTarget = &target;
        c.elementExecutor(c, elements);
    }

    // Same order as Row on the reading side: single value, array, fixed buffer, the last null
    // where it is not supported.
    constexpr ScriptingTraitsRow WriteRow(SerializationCommandExecutor s, SerializationCommandExecutor a,
        SerializationCommandExecutor f = nullptr)
    {
        return ScriptingTraitsRow{s, a, f};
    }
}

TransferFunctionScriptingTraits* CreateStreamedWriteScriptingTraits(const SerializationScriptingClasses& classes)
{
    TransferFunctionScriptingTraits* traits = LUDEX_NEW(TransferFunctionScriptingTraits, kMemSerialization)();
    ScriptingTraitsRows rows = {};
    // Each row must write the size that the same row in CreateStreamedReadScriptingTraits reads. A
    // type changed on one side only would shift every field after it.
    rows.int32 = rows.uInt32 = rows.single = WriteRow(WriteSingle<4>, WriteArrayElements<4>, WriteFixedBuffer<4>);
    rows.boolean = rows.sByte = WriteRow(WriteSingle<1>, WriteArrayElements<1>, WriteFixedBuffer<1>);
    rows.int16 = rows.char_ = WriteRow(WriteSingle<2>, WriteArrayElements<2>, WriteFixedBuffer<2>);
    rows.int64 = rows.uInt64 = rows.double_ = WriteRow(WriteSingle<8>, WriteArrayElements<8>, WriteFixedBuffer<8>);
    rows.string = WriteRow(WriteStringSingle, WriteStringArray);
    rows.vector2 = rows.vector2Int = WriteRow(WriteSingle<8>, WriteArrayElements<8>);
    rows.vector3 = rows.vector3Int = WriteRow(WriteSingle<12>, WriteArrayElements<12>);
    rows.vector4 = rows.quaternion = rows.color = rows.rect = rows.rectInt = WriteRow(WriteSingle<16>,
        WriteArrayElements<16>);
    // Sizes 24 and 108 need no executors of their own kind here, as no writing executor folds
    // neighbouring fields into a run.
    rows.bounds = rows.boundsInt = WriteRow(WriteSingle<24>, WriteArrayElements<24>);
    rows.matrix4x4 = WriteRow(WriteMatrixSingle, WriteMatrixArray);
    rows.color32 = rows.layerMask = WriteRow(WriteSingle<4>, WriteArrayElements<4>);
    rows.propertyName = WriteRow(WritePropertyNameSingle, WritePropertyNameArray);
    rows.sphericalHarmonicsL2 = WriteRow(WriteSingle<108>, WriteArrayElements<108>);
    FillNativeValueScriptingTraitsRows(kTransferKindStreamedWrite, rows);
    // Copies the finished rows into the lookup entries, so rows changed after this call would have
    // no effect.
    FillScriptingTraitsEntries(*traits, classes, rows);

    traits->callbackExecutor = WriteCallback;
    traits->arrayFieldExecutor = WriteArrayField;
    // Has no class of its own, because it serves any nested class; the class-specific part lies in
    // the commands that follow the nested one.
    traits->nestedClass = ScriptingTraitsEntry{nullptr, WriteNestedSingle, WriteNestedArray, nullptr, 0, false};
    traits->managedReference = ScriptingTraitsEntry{nullptr, WriteManagedReferenceSingle, WriteManagedReferenceArray,
        nullptr, 0, false};
    traits->objectReference = ScriptingTraitsEntry{classes.object, WriteObjectReferenceSingle,
        WriteObjectReferenceArray, nullptr, 0, true};
    return traits;
}

// The streamed-read executors: fields read from the streamed binary form straight into managed
// memory. Counts read from data are checked against the bytes left before anything is allocated.
#include <cstring>

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedReferencesRegistry.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ScriptingTraitsTable.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Serialize/TransferFunctions/StreamedBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

namespace
{
    typedef StreamedReadTransfer Reader;

    // A type of exactly N bytes, so that one Read call takes the whole value whatever its real
    // type is.
    template<size_t N>
    struct Raw
    {
        char bytes[N];
    };

    // The target's array when its count is n, else a new array of n elements.
    ScriptingArrayPtr PrepareArray(const SerializationCommand& c, CommandExecutionContext& ctx, int32_t n)
    {
        ScriptArrayTarget& target = *ctx.arrayTarget;
        // An array of the right length is filled in place, so other holders of that array see the
        // new values. Otherwise the new array and its count are put in the target, where the
        // caller finds them.
        if (target.count != n || !target.array)
        {
            target.array = ScriptingApi::NewArray(c.elementClass, c.elementSize, n);
            target.count = n;
        }
        return target.array;
    }

    // Single values of N bytes, copied as they are; 1- and 2-byte values are followed by an align.
    template<size_t N>
    void ReadOne(CachedReader& r, const SerializationCommand& c, const CommandExecutionContext& ctx)
    {
        Raw<N> value;
        // Read before the address is looked at: a field without an address must still use up its
        // bytes, or every later field would be read from the wrong place.
        r.Read(value);
        if (char* address = ctx.FieldAddress(c))
            std::memcpy(address, &value, N);
        // A one-byte value thus takes four bytes in the stream, the same as WriteSingle puts
        // there.
        if constexpr (N < 4)
            r.Align();
    }

    // For sizes that ReadSingles does not fold into a run, such as 24 and 108. A command with this
    // executor ends a run and is called by itself.
    template<size_t N>
    void ReadSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        ReadOne<N>(ctx.GetTransfer<Reader>().GetCachedReader(), c, ctx);
    }

    // A run of single values read with the cursor and window in locals: a field store through a
    // char pointer could alias the reader's members, which would then be read again after each.
    struct SingleRun
    {
        // While a run is alive the position in this reader is out of date; the local cursor holds
        // the true one. Nothing else may read through the reader until the position is handed
        // back.
        CachedReader& reader;
        uint8_t* cursor;
        uint8_t* begin;
        uint8_t* end;
        char* fields;  // the target's field base (offsets count the object header), or null

        SingleRun(CachedReader& r, const CommandExecutionContext& ctx)
            : reader(r), cursor(r.GetCursor()), begin(r.GetWindowBegin()), end(r.GetWindowEnd()), fields(nullptr)
        {
            // Command offsets include the object header, which a value stored inline does not
            // have, so it is taken off here. With a header of 16 bytes, a value at inlineOffset 40
            // and a field offset of 24, the field lies at 40 - 16 + 24 = 48 from base.
            if (ctx.base != nullptr)
                fields = reinterpret_cast<char*>(ctx.base) +
                    (ctx.targetIsObject ? 0 : ctx.inlineOffset - int32_t(kScriptingObjectHeaderSize));
        }
        // Hands the position back on every way out of ReadSingles, including the return in the
        // middle of its loop.
        ~SingleRun() { reader.SetCursor(cursor); }

        template<size_t N>
        void Take(const SerializationCommand& c, const CommandExecutionContext& ctx)
        {
            // Taken when fewer than N bytes are left in the window, for example 3 left for a
            // 4-byte value. The position must be stored first, because ReadOne starts from it, and
            // all three pointers are reloaded, because the read may have changed the window.
            // ReadOne also stores the field and aligns, hence the return.
            if (cursor + N > end)
            {
                // Past the window: the reader's own path, then its new window.
                reader.SetCursor(cursor);
                ReadOne<N>(reader, c, ctx);
                cursor = reader.GetCursor();
                begin = reader.GetWindowBegin();
                end = reader.GetWindowEnd();
                return;
            }
            if (fields != nullptr)
                std::memcpy(fields + c.offset, cursor, N);
            cursor += N;
            // Rounds the distance from the window's start up to a multiple of four: after a
            // one-byte value at distance 4 the cursor stands at 5, and (5 + 3) & ~3 gives 8.
            if constexpr (N < 4)
                cursor = begin + ((size_t(cursor - begin) + 3) & ~size_t(3));
        }
    };

    // A single value in a command list, and the plain single values after it, read in one loop
    // instead of a call each; the cursor is moved past them. Called outside the cursor's run (not
    // the command just taken), it reads its own value alone.
    template<size_t N>
    void ReadSingles(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        CachedReader& r = ctx.GetTransfer<Reader>().GetCachedReader();
        CommandCursor* cursor = ctx.cursor;
        // Taking a command leaves the cursor just behind it, so any other position means that the
        // commands at the cursor do not follow c and must not be consumed here.
        if (cursor == nullptr || cursor->current != &c + 1)
        {
            ReadOne<N>(r, c, ctx);
            return;
        }
        SingleRun run(r, ctx);
        run.Take<N>(c, ctx);
        // The cursor moves on only after a value was taken, so it is left on the first command of
        // another kind, which the caller then runs. The end belongs to the current run, so fields
        // of a nested class are not mixed with those of the class around it.
        for (; cursor->current != cursor->end; ++cursor->current)
        {
            const SerializationCommand& next = *cursor->current;
            const SerializationCommandExecutor e = next.execute;
            // A size missing from this chain is still read correctly, only by a call of its own. A
            // size added here must have ReadSingles as its executor in the traits rows, or the
            // test never matches.
            if (e == &ReadSingles<4>)
                run.Take<4>(next, ctx);
            else if (e == &ReadSingles<1>)
                run.Take<1>(next, ctx);
            else if (e == &ReadSingles<8>)
                run.Take<8>(next, ctx);
            else if (e == &ReadSingles<2>)
                run.Take<2>(next, ctx);
            else if (e == &ReadSingles<12>)
                run.Take<12>(next, ctx);
            else if (e == &ReadSingles<16>)
                run.Take<16>(next, ctx);
            else
                return;
        }
    }

    // Arrays of plain values of N bytes: one block.
    template<size_t N>
    void ReadArrayBlock(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Reader& t = ctx.GetTransfer<Reader>();
        // N is the least number of bytes an element takes, which lets the count be checked against
        // what is left before the array is made.
        const int32_t n = t.ReadCount(N);
        ScriptingArrayPtr array = PrepareArray(c, ctx, n);
        if (n > 0 && array)
            t.GetCachedReader().ReadBytes(ScriptingArrayElementPtr(array, int32_t(N), 0), size_t(n) * N);
        // Padding follows the whole block, not each element: three one-byte elements after a
        // four-byte count end at 7 and are padded to 8.
        t.Align();
    }

    // Fixed buffers: min(stored, capacity) elements copied; the rest of the stream is dropped.
    template<size_t N>
    void ReadFixedBuffer(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Reader& t = ctx.GetTransfer<Reader>();
        const int32_t n = t.ReadCount(N);
        // All stored elements go through a temporary buffer, so the stream advances by the stored
        // count even when the field holds fewer or has no address.
        dynamic_array<uint8_t> temp(kMemTempAlloc);
        temp.resize_uninitialized(size_t(n) * N);
        if (n > 0)
            t.GetCachedReader().ReadBytes(temp.data(), temp.size());
        t.Align();
        // The type's size decides the capacity: 16 bytes of 4-byte elements hold 4. With 6 stored,
        // 24 bytes are read and 16 copied; with 2 stored, the last two elements of the field keep
        // their values.
        const int32_t capacity = ScriptingApi::ClassValueSize(c.typeClass) / int32_t(N);
        const int32_t copied = n < capacity ? n : capacity;
        if (char* address = ctx.FieldAddress(c); address && copied > 0)
            std::memcpy(address, temp.data(), size_t(copied) * N);
    }

    // Matrix4x4: 16 floats row by row in the stream, column-major in memory.
    void ReadMatrix(Reader& t, float* storage)
    {
        float stream[16];
        t.GetCachedReader().Read(stream);
        // Row 1, column 2 is float 6 in the stream and float 9 in memory. WriteMatrix does the
        // reverse.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                storage[column * 4 + row] = stream[row * 4 + column];
    }

    void ReadMatrixSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        float storage[16];
        ReadMatrix(ctx.GetTransfer<Reader>(), storage);
        if (char* address = ctx.FieldAddress(c))
            std::memcpy(address, storage, sizeof(storage));
    }

    void ReadMatrixArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Reader& t = ctx.GetTransfer<Reader>();
        const int32_t n = t.ReadCount(64);
        ScriptingArrayPtr array = PrepareArray(c, ctx, n);
        for (int32_t i = 0; i < n; ++i)
            ReadMatrix(t, static_cast<float*>(ScriptingArrayElementPtr(array, 64, i)));
        t.Align();
    }

    // Takes the same bytes as ReadArrayBlock, but with a separate read for each element.
    template<size_t N>
    void ReadArrayOneByOne(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Reader& t = ctx.GetTransfer<Reader>();
        const int32_t n = t.ReadCount(N);
        ScriptingArrayPtr array = PrepareArray(c, ctx, n);
        for (int32_t i = 0; i < n; ++i)
        {
            Raw<N> value;
            t.GetCachedReader().Read(value);
            std::memcpy(ScriptingArrayElementPtr(array, int32_t(N), i), &value, N);
        }
        t.Align();
    }

    void ReadPropertyNameSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        ReadSingle<4>(c, ctx);
        ctx.GetTransfer<Reader>().Align();
    }

    void ReadPropertyNameArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Reader& t = ctx.GetTransfer<Reader>();
        const int32_t n = t.ReadCount(4);
        ScriptingArrayPtr array = PrepareArray(c, ctx, n);
        // Aligned after each id as well as after the array, in step with WritePropertyNameArray.
        // The two must change together.
        for (int32_t i = 0; i < n; ++i)
        {
            int32_t id = 0;
            t.GetCachedReader().Read(id);
            t.Align();
            std::memcpy(ScriptingArrayElementPtr(array, 4, i), &id, 4);
        }
        t.Align();
    }

    // The text passes through a native string, and each call makes a new managed string.
    ScriptingStringPtr ReadString(Reader& t)
    {
        core::string text;
        t.TransferString(text);
        return ScriptingApi::NewString(text.c_str());
    }

    void ReadStringSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        ScriptingStringPtr s = ReadString(ctx.GetTransfer<Reader>());
        if (char* address = ctx.FieldAddress(c))
            ScriptingApi::StoreReference(address, s);
    }

    void ReadStringArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Reader& t = ctx.GetTransfer<Reader>();
        // Elements vary in length, so the count is checked with a minimum of four bytes for each.
        const int32_t n = t.ReadCount(4);
        ScriptingArrayPtr array = PrepareArray(c, ctx, n);
        for (int32_t i = 0; i < n; ++i)
            Scripting::SetArrayElement(array, i, ReadString(t));
        t.Align();
    }

    // The wrapper of a stored reference, kept only when it is of the field's class.
    ScriptingObjectPtr ReadObjectReference(Reader& t, ScriptingClassPtr klass)
    {
        int32_t instanceID = 0;
        t.TransferPPtr(instanceID, nullptr);
        ScriptingObjectPtr wrapper = Scripting::InstanceIDToScriptingObject(instanceID, t.GetFlags());
        if (wrapper && klass)
        {
            ScriptingClassPtr actual = ScriptingApi::ObjectClass(wrapper);
            // The stored object can be of another class than the field, for instance after the
            // field's type was changed. Such a reference becomes null, because storing it would
            // break the type rules of managed code. Without a class to compare with, the wrapper
            // is kept as it is.
            if (actual != klass && !ScriptingApi::ClassIsSubclassOf(actual, klass))
                return nullptr;
        }
        return wrapper;
    }

    void ReadObjectReferenceSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        ScriptingObjectPtr wrapper = ReadObjectReference(ctx.GetTransfer<Reader>(), c.typeClass);
        if (char* address = ctx.FieldAddress(c))
            ScriptingApi::StoreReference(address, wrapper);
    }

    void ReadObjectReferenceArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Reader& t = ctx.GetTransfer<Reader>();
        const int32_t n = t.ReadCount(12);
        // All references are read and resolved before PrepareArray runs, so the target's array
        // stays untouched until the stream part is done.
        dynamic_array<ScriptingObjectPtr> wrappers(kMemTempAlloc);
        wrappers.resize_initialized(size_t(n), nullptr);
        for (int32_t i = 0; i < n; ++i)
            wrappers[size_t(i)] = ReadObjectReference(t, c.elementClass);
        t.Align();
        ScriptingArrayPtr array = PrepareArray(c, ctx, n);
        for (int32_t i = 0; i < n; ++i)
            Scripting::SetArrayElement(array, i, wrappers[size_t(i)]);
    }

    // By-reference fields: the id is read here; the registry stores the objects once it is read.
    void ReadManagedReferenceSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Reader& t = ctx.GetTransfer<Reader>();
        int32_t id = 0;
        t.GetCachedReader().Read(id);
        // The id has been consumed by now, so without a registry the field is left as it was and
        // the stream stays in step.
        if (ManagedReferencesRegistry* registry = ManagedReferencesRegistry::Of(t))
            registry->RecordFieldUse(id, ctx, c.offset, c.typeClass);
    }

    void ReadManagedReferenceArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Reader& t = ctx.GetTransfer<Reader>();
        const int32_t n = t.ReadCount(4);
        ScriptArrayTarget& target = *ctx.arrayTarget;
        if (target.count != n || !target.array)
        {
            // The elements are references, so their size is that of a pointer and c.elementSize is
            // not used, which is why PrepareArray is not called.
            target.array = ScriptingApi::NewArray(c.elementClass, int32_t(sizeof(void*)), n);
            target.count = n;
        }
        ManagedReferencesRegistry* registry = ManagedReferencesRegistry::Of(t);
        for (int32_t i = 0; i < n; ++i)
        {
            int32_t id = 0;
            t.GetCachedReader().Read(id);
            if (registry && target.array)
                registry->RecordArrayElementUse(id, target.array, i, c.elementClass);
        }
    }

    void ReadNestedSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        CommandExecutionContext nested = ScriptFieldAccess::NestedTarget(c, ctx);
        // The nested commands stand directly behind this one. Taking them moves the outer cursor
        // past them: with a count of 3 at position 5, commands 6 to 8 run on the nested target and
        // the outer loop goes on at 9.
        CommandCursor run = ctx.cursor->Take(c.nestedCommandCount);
        RunSerializationCommands(run, ctx.transfer, nested);
    }

    // Declared ahead because RunReadsNoBytes compares executors with its address.
    void ReadCallback(const SerializationCommand& c, CommandExecutionContext& ctx);

    // Whether the elements of a run take no bytes: it holds only callbacks and nested values,
    // whose own fields are in the run too.
    bool RunReadsNoBytes(const CommandCursor& run)
    {
        // The run is flat, so the fields of nested values are checked by the same loop. An empty
        // run counts as reading nothing; a nested array does not, since its count takes bytes.
        for (const SerializationCommand* c = run.begin; c != run.end; ++c)
            if (c->execute != &ReadCallback && c->execute != &ReadNestedSingle)
                return false;
        return true;
    }

    // The element count of an array of a class: checked against the bytes left, or for elements
    // that take none against a fixed bound.
    int32_t ReadNestedCount(Reader& t, const CommandCursor& run)
    {
        if (!RunReadsNoBytes(run))
            return t.ReadCount(1);
        int32_t count = 0;
        t.GetCachedReader().Read(count);
        // Elements without bytes give nothing to measure the count against, so a damaged count
        // could ask for a huge array. A negative or too large one is reported as out of bounds and
        // read as an empty array.
        if (count >= 0 && count <= kMaxCountOfEmptyElements)
            return count;
        t.GetCachedReader().ReportOutOfBounds();
        return 0;
    }

    void ReadNestedArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        // Taken before the count is known, so that the outer cursor skips the element commands
        // even when the array is empty.
        CommandCursor run = ctx.cursor->Take(c.nestedCommandCount);
        Reader& t = ctx.GetTransfer<Reader>();
        const int32_t n = ReadNestedCount(t, run);
        ScriptingArrayPtr array = PrepareArray(c, ctx, n);
        for (int32_t i = 0; i < n && array; ++i)
        {
            // Running a list uses up its cursor, so each element starts with a new one over the
            // same commands.
            CommandCursor element(run.begin, run.end);
            RunSerializationCommands(element, ctx.transfer,
                ScriptFieldAccess::ElementTarget(c, ctx, array, i, c.elementSize));
        }
    }

    void ReadCallback(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        // Reading runs only the callbacks that belong after deserialization; those marked
        // isBeforeSerialize are left to WriteCallback.
        if (c.isBeforeSerialize ||
            (ctx.GetTransfer<Reader>().GetFlags() & TransferInstructionFlags::SkipSerializationCallbacks))
            return;
        ScriptFieldAccess::InvokeCallback(c, ctx);
    }

    // Arguments are the executors for a single value, an array and a fixed buffer. The last stays
    // null for types without fixed-buffer support here.
    constexpr ScriptingTraitsRow Row(SerializationCommandExecutor s, SerializationCommandExecutor a,
        SerializationCommandExecutor f = nullptr)
    {
        return ScriptingTraitsRow{s, a, f};
    }
}

TransferFunctionScriptingTraits* CreateStreamedReadScriptingTraits(const SerializationScriptingClasses& classes)
{
    TransferFunctionScriptingTraits* traits = LUDEX_NEW(TransferFunctionScriptingTraits, kMemSerialization)();
    ScriptingTraitsRows rows = {};
    // Types of one size share executors, because the bytes are copied without being interpreted.
    rows.int32 = rows.uInt32 = rows.single = Row(ReadSingles<4>, ReadArrayBlock<4>, ReadFixedBuffer<4>);
    rows.boolean = rows.sByte = Row(ReadSingles<1>, ReadArrayBlock<1>, ReadFixedBuffer<1>);
    rows.int16 = rows.char_ = Row(ReadSingles<2>, ReadArrayBlock<2>, ReadFixedBuffer<2>);
    rows.int64 = rows.uInt64 = rows.double_ = Row(ReadSingles<8>, ReadArrayBlock<8>, ReadFixedBuffer<8>);
    rows.string = Row(ReadStringSingle, ReadStringArray);
    rows.vector2 = rows.vector2Int = Row(ReadSingles<8>, ReadArrayBlock<8>);
    rows.vector3 = rows.vector3Int = Row(ReadSingles<12>, ReadArrayBlock<12>);
    rows.vector4 = rows.quaternion = rows.color = rows.rect = rows.rectInt = Row(ReadSingles<16>, ReadArrayBlock<16>);
    rows.bounds = rows.boundsInt = Row(ReadSingle<24>, ReadArrayBlock<24>);
    rows.matrix4x4 = Row(ReadMatrixSingle, ReadMatrixArray);
    rows.color32 = rows.layerMask = Row(ReadSingles<4>, ReadArrayBlock<4>);
    rows.propertyName = Row(ReadPropertyNameSingle, ReadPropertyNameArray);
    rows.sphericalHarmonicsL2 = Row(ReadSingle<108>, ReadArrayOneByOne<108>);
    // The rows must be complete before FillScriptingTraitsEntries turns them into the entries that
    // FindScriptingTraitsEntry searches.
    FillNativeValueScriptingTraitsRows(kTransferKindStreamedRead, rows);
    FillScriptingTraitsEntries(*traits, classes, rows);

    traits->callbackExecutor = ReadCallback;
    traits->arrayFieldExecutor = ScriptFieldAccess::ReadIntoArrayField;
    traits->nestedClass = ScriptingTraitsEntry{nullptr, ReadNestedSingle, ReadNestedArray, nullptr, 0, false};
    traits->managedReference = ScriptingTraitsEntry{nullptr, ReadManagedReferenceSingle, ReadManagedReferenceArray,
        nullptr, 0, false};
    // The fallback that FindScriptingTraitsEntry returns for classes derived from classes.object
    // that have no entry of their own.
    traits->objectReference = ScriptingTraitsEntry{classes.object, ReadObjectReferenceSingle, ReadObjectReferenceArray,
        nullptr, 0, true};
    return traits;
}

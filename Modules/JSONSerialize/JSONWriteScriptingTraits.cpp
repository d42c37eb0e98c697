// The kind 8 executors: script fields written into a JSONWrite straight from managed memory.
#include <cstring>
#include <vector>

#include "Modules/JSONSerialize/JSONScriptingObject.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedValueCopies.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TypedScriptingTraits.h"

namespace
{
    // The functions FillTypedScriptingTraits places in the kind 8 table. Each takes the command
    // describing a field and the context holding the target and the writer. The array functions
    // also need ctx.arrayTarget, which ArrayField sets before it calls them.
    struct JSONWriteExecutors
    {
        static JSONWrite& WriterOf(const CommandExecutionContext& ctx) { return ctx.GetTransfer<JSONWrite>(); }

        // Goes by the target's count, not by the array's own length. A null array or a negative
        // count gives 0, so callers can loop or allocate without further checks.
        static int32_t HolderCount(const CommandExecutionContext& ctx)
        {
            const ScriptArrayTarget& holder = *ctx.arrayTarget;
            return holder.array && holder.count > 0 ? holder.count : 0;
        }

        // A value stored as its native twin (same layout); zero without a field.
        template<class T>
        static T LoadValue(const char* address)
        {
            // Copying bytes puts no alignment demand on the field's address. The clearing matters
            // when address is null, where the zeroes are what gets written.
            T value;
            std::memset(static_cast<void*>(&value), 0, sizeof(T));
            if (address)
                std::memcpy(static_cast<void*>(&value), address, sizeof(T));
            return value;
        }

        template<class T>
        static void Single(const SerializationCommand& c, CommandExecutionContext& ctx)
        {
            WriterOf(ctx).Transfer(LoadValue<T>(ctx.FieldAddress(c)), c.fieldName, c.metaFlags);
        }

        // Elements viewed in place (copied when the type needs more alignment than the array gives).
        template<class T>
        static void WriteElements(JSONWrite& w, const SerializationCommand& c, const char* data, int32_t count)
        {
            // A type aligned to 16 is copied into native storage first, while one aligned to 4 or
            // 8 is read where it lies. A view does not own its elements, so the copy has to live
            // until Transfer returns.
            if constexpr (alignof(T) > 8)
            {
                dynamic_array<T> copy(kMemTempAlloc);
                copy.resize_initialized(size_t(count), T());
                // With no elements data may be null, which memcpy must not be given.
                if (count > 0)
                    std::memcpy(static_cast<void*>(copy.data()), data, sizeof(T) * size_t(count));
                w.Transfer(JSONArrayView<T>{copy.data(), copy.size()}, c.fieldName, c.metaFlags);
            }
            else
                w.Transfer(JSONArrayView<T>{reinterpret_cast<const T*>(data), size_t(count)}, c.fieldName, c.metaFlags);
        }

        template<class T>
        static void Array(const SerializationCommand& c, CommandExecutionContext& ctx)
        {
            const int32_t count = HolderCount(ctx);
            // An empty array has no element 0 to take the address of, so the pointer is then null.
            const char* data = count
                ? static_cast<const char*>(ScriptingArrayElementPtr(ctx.arrayTarget->array, int32_t(sizeof(T)), 0))
                : nullptr;
            WriteElements<T>(WriterOf(ctx), c, data, count);
        }

        template<class T>
        static void FixedBuffer(const SerializationCommand& c, CommandExecutionContext& ctx)
        {
            const char* address = ctx.FieldAddress(c);
            // The buffer's length is not stored with it and comes from the size of its class: 32
            // bytes of a 4-byte type make 8 elements. Without an address the count is 0 and an
            // empty array is written.
            const int32_t count = address ? ScriptingApi::ClassValueSize(c.typeClass) / int32_t(sizeof(T)) : 0;
            WriteElements<T>(WriterOf(ctx), c, address, count);
        }

        // Text up to its first NUL; null is "".
        static core::string StringOf(ScriptingObjectPtr string)
        {
            core::string text = ScriptingApi::StringToUTF8(static_cast<ScriptingStringPtr>(string));
            // The script string can contain NULs and the converted text keeps its full size. Five
            // bytes with a NUL in third place are cut to two, and a text without one is returned
            // as it is.
            const size_t length = std::strlen(text.c_str());
            if (length != text.size())
                text = core::string(text.c_str(), length);
            return text;
        }

        static void StringSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
        {
            WriterOf(ctx).Transfer(StringOf(ScriptFieldAccess::LoadReference(ctx.FieldAddress(c))), c.fieldName,
                c.metaFlags);
        }

        // The strings are converted into a native array first, because the script array holds only
        // references to them.
        static void StringArray(const SerializationCommand& c, CommandExecutionContext& ctx)
        {
            dynamic_array<core::string> texts(kMemTempAlloc);
            const int32_t count = HolderCount(ctx);
            texts.resize_initialized(size_t(count), core::string());
            for (int32_t i = 0; i < count; ++i)
                texts[size_t(i)] = StringOf(
                    ScriptFieldAccess::LoadReference(ManagedValueCopies::ArraySlot(ctx.arrayTarget->array, i)));
            WriterOf(ctx).Transfer(texts, c.fieldName, c.metaFlags);
        }

        // A null field is written as a new default wrapper's value (the field stays null).
        template<class Native>
        static void WrappedSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
        {
            // CopyFromManaged takes the address of a reference. Giving it this local instead of
            // the field keeps a wrapper made for a null from reaching the object.
            ScriptingObjectPtr local = ScriptFieldAccess::LoadReference(ctx.FieldAddress(c));
            Native value;
            ManagedValueCopies::CopyFromManaged(c.elementClass, &local, value);
            WriterOf(ctx).Transfer(value, c.fieldName, c.metaFlags);
        }

        template<class Native>
        static void WrappedArray(const SerializationCommand& c, CommandExecutionContext& ctx)
        {
            std::vector<Native> values;
            CopyFromManagedArray(*ctx.arrayTarget, values);
            WriterOf(ctx).Transfer(values, c.fieldName, c.metaFlags);
        }

        // Writes only the instance ID of the object referred to, none of its contents.
        static void ObjectReferenceSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
        {
            JSONObjectReference reference = {
                Scripting::GetInstanceIDFromScriptingWrapper(ScriptFieldAccess::LoadReference(ctx.FieldAddress(c)))};
            WriterOf(ctx).Transfer(reference, c.fieldName, c.metaFlags);
        }

        // The IDs are collected first and then wrapped as JSONObjectReference, the type the writer
        // is given for references. The second array can start uninitialised since the loop sets
        // each element.
        static void ObjectReferenceArray(const SerializationCommand& c, CommandExecutionContext& ctx)
        {
            dynamic_array<int32_t> ids(kMemTempAlloc);
            CopyFromManagedObjectArray(*ctx.arrayTarget, ids);
            dynamic_array<JSONObjectReference> references(kMemTempAlloc);
            references.resize_uninitialized(ids.size());
            for (size_t i = 0; i < ids.size(); ++i)
                references[i].instanceID = ids[i];
            WriterOf(ctx).Transfer(references, c.fieldName, c.metaFlags);
        }

        // The field holds just an id. The object itself is written once under "references" by
        // WriteJSONManagedReferences, so two fields with the same id share one entry.
        static void ManagedReferenceSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
        {
            const int32_t id = ScriptFieldAccess::ManagedReferenceId(
                ScriptFieldAccess::LoadReference(ctx.FieldAddress(c)));
            WriterOf(ctx).Transfer(JSONManagedReferenceId{id}, c.fieldName, c.metaFlags);
        }

        // Same as the single form, but each id is wrapped in a JSONManagedRefArrayItem instead of
        // a JSONManagedReferenceId.
        static void ManagedReferenceArray(const SerializationCommand& c, CommandExecutionContext& ctx)
        {
            const int32_t count = HolderCount(ctx);
            dynamic_array<JSONManagedRefArrayItem> items(kMemTempAlloc);
            items.resize_uninitialized(size_t(count));
            for (int32_t i = 0; i < count; ++i)
                items[size_t(i)].id = ScriptFieldAccess::ManagedReferenceId(
                    ScriptFieldAccess::LoadReference(ManagedValueCopies::ArraySlot(ctx.arrayTarget->array, i)));
            WriterOf(ctx).Transfer(items, c.fieldName, c.metaFlags);
        }

        // A null field of a class is written as a new constructed instance, not stored in the field.
        static CommandExecutionContext WrittenNestedTarget(const SerializationCommand& c,
            const CommandExecutionContext& ctx)
        {
            // A value type lies inside its owner, so the general helper works out its place. A
            // class field is followed to a separate object, which becomes the new base with no
            // inline offset.
            if (c.classIsValueType || !ctx.base)
                return ScriptFieldAccess::NestedTarget(c, ctx);
            CommandExecutionContext nested = ctx;
            nested.klass = c.typeClass;
            nested.targetIsObject = true;
            nested.inlineOffset = -1;
            nested.base = ScriptFieldAccess::LoadReference(ctx.FieldAddress(c));
            // The nested commands need an instance to read from. This one is used for the write
            // only, and the field is not assigned.
            if (!nested.base)
                nested.base = Scripting::NewObjectConstructedLogged(c.typeClass);
            return nested;
        }

        static void NestedSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
        {
            CommandExecutionContext nested = WrittenNestedTarget(c, ctx);
            // The nested field's commands follow its own in the same list. Taking them moves the
            // outer cursor past them: with a count of 3 the outer run continues at the fourth
            // command after this one, instead of running the three against the outer object.
            CommandCursor run = ctx.cursor->Take(c.nestedCommandCount);
            WriterOf(ctx).TransferWith(c.fieldName, c.metaFlags, [&] {
                RunSerializationCommands(run, ctx.transfer, nested);
            });
        }

        static void NestedArray(const SerializationCommand& c, CommandExecutionContext& ctx)
        {
            // Taken before the count is known, because an empty array must also move the outer
            // cursor past the element's commands.
            CommandCursor run = ctx.cursor->Take(c.nestedCommandCount);
            const int32_t count = HolderCount(ctx);
            JSONWrite& w = WriterOf(ctx);
            w.TransferWith(c.fieldName, c.metaFlags, [&] {
                // Set before the loop, so that an array without elements still comes out as an
                // array.
                w.GetCurrentNode()->SetArray();
                for (int32_t i = 0; i < count; ++i)
                {
                    CommandExecutionContext element = ScriptFieldAccess::ElementTarget(c, ctx, ctx.arrayTarget->array,
                        i, c.elementSize);
                    w.TransferWith("data", 0, [&] {
                        // Running the commands uses up a cursor, so each element starts with a
                        // fresh one over the same range.
                        CommandCursor elementRun(run.begin, run.end);
                        RunSerializationCommands(elementRun, ctx.transfer, element);
                    });
                }
            });
        }

        static void Callback(const SerializationCommand& c, CommandExecutionContext& ctx)
        {
            // Writing never calls the after-deserialize callback. The other one runs at its place
            // in the command list unless the flag turns callbacks off.
            if (c.isAfterDeserialize || (WriterOf(ctx).GetFlags() & JSONTransferFlags::kSkipSerializationCallbacks))
                return;
            ScriptFieldAccess::InvokeCallback(c, ctx);
        }

        // A null array or list is written as an empty one (not stored in the field).
        static void ArrayField(const SerializationCommand& c, CommandExecutionContext& ctx)
        {
            // Finds the array and count behind the field, then leaves the elements to the executor
            // stored in the command.
            ScriptArrayTarget target = ScriptFieldAccess::ReadArrayField(c, ctx, nullptr);
            // WrappedArray and ObjectReferenceArray pass the target on without HolderCount, so the
            // count itself has to agree with the missing array.
            if (!target.array)
                target.count = 0;
            // A copy, so the caller's arrayTarget stays as it was; target is a local and is valid
            // only during this call. The cursor is a pointer shared by both contexts, so commands
            // taken by NestedArray are skipped in the outer run too.
            CommandExecutionContext elements = ctx;
            elements.arrayTarget = &target;
            c.elementExecutor(c, elements);
        }
    };
}

// The new table is handed to RegisterTransferFunctionScriptingTraits by CreateJSONTraitsCaches,
// and the command system frees it.
TransferFunctionScriptingTraits* CreateJSONWriteScriptingTraits(const SerializationScriptingClasses& classes)
{
    TransferFunctionScriptingTraits* traits = LUDEX_NEW(TransferFunctionScriptingTraits, kMemSerialization)();
    FillTypedScriptingTraits<JSONWriteExecutors>(*traits, classes);
    return traits;
}

// Targets, arrays and callbacks shared by the executors of every transfer kind.
#include <cstring>

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommands.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
    // Byte offsets from the start of a list object to its items reference and its 32-bit size.
    // ReadArrayField and StoreArrayField access the list through raw memory, so both values must
    // match the runtime's object layout.
    constexpr intptr_t kListItemsOffset = 16;
    constexpr intptr_t kListSizeOffset = 24;
}

namespace ScriptFieldAccess
{
    // An inline value type keeps the parent's base and only shifts the offset, while a reference
    // type switches base to the child object. Although ctx is const, a null reference field is
    // filled with a new object.
    CommandExecutionContext NestedTarget(const SerializationCommand& c, const CommandExecutionContext& ctx)
    {
        CommandExecutionContext nested = ctx;
        nested.klass = c.typeClass;
        if (c.classIsValueType)
        {
            if (ctx.base)
            {
                nested.targetIsObject = false;
                // Field offsets count the object header, which an inline value does not have, so
                // it is taken off once per inline level. With a 16-byte header, a struct at offset
                // 32 that contains a struct at offset 24 gives 24 + 32 - 16 = 40.
                nested.inlineOffset = c.offset +
                    (ctx.targetIsObject ? 0 : ctx.inlineOffset - int32_t(kScriptingObjectHeaderSize));
            }
            else
            {
                nested.targetIsObject = true;
                // With no parent object, a temporary instance gives the nested commands something
                // to work on; it is not stored anywhere.
                nested.base = ScriptingApi::NewObject(c.typeClass);
                nested.inlineOffset = -1;
            }
            return nested;
        }
        nested.targetIsObject = true;
        nested.inlineOffset = -1;
        // Stays null if the field has no address, so nested commands then run without a target.
        nested.base = nullptr;
        if (char* slot = ctx.FieldAddress(c))
        {
            ScriptingObjectPtr object = LoadReference(slot);
            if (!object)
            {
                object = Scripting::NewObjectConstructedLogged(c.typeClass);
                ScriptingApi::StoreReference(slot, object);
            }
            nested.base = object;
        }
        return nested;
    }

    // Value elements are addressed inside the array itself, while reference elements are followed
    // to their object, which is created if the slot is null.
    CommandExecutionContext ElementTarget(const SerializationCommand& c, const CommandExecutionContext& ctx,
        ScriptingArrayPtr array, int32_t index, int32_t elementSize)
    {
        CommandExecutionContext element = ctx;
        element.klass = c.elementClass;
        if (ScriptingApi::ClassIsValueType(c.elementClass))
        {
            element.targetIsObject = false;
            element.base = array;
            // Measured from the start of the array object: element 2 of size 12 lies 24 bytes past
            // the first element.
            element.inlineOffset = index * elementSize + int32_t(kScriptingArrayElementsOffset);
            return element;
        }
        void* slot = ScriptingArrayElementPtr(array, int32_t(sizeof(void*)), index);
        ScriptingObjectPtr object = LoadReference(slot);
        if (!object)
        {
            object = Scripting::NewObjectConstructedLogged(c.elementClass);
            ScriptingApi::StoreReference(slot, object);
        }
        element.targetIsObject = true;
        element.base = object;
        element.inlineOffset = -1;
        return element;
    }

    bool IsListField(const SerializationCommand& c)
    {
        // A single type kind is treated as a plain array; every other kind takes the list path.
        return c.typeKind != 0x1D;
    }

    int32_t ElementSize(const SerializationCommand& c)
    {
        return c.elementSize;
    }

    // Count -1 means that there is no array, as opposed to 0 for an empty one. listObject is
    // optional and receives the list even when its items array is null.
    ScriptArrayTarget ReadArrayField(const SerializationCommand& c, const CommandExecutionContext& ctx,
        ScriptingObjectPtr* listObject)
    {
        ScriptArrayTarget target = {nullptr, -1};
        if (listObject)
            *listObject = nullptr;
        char* slot = ctx.FieldAddress(c);
        if (!slot)
            return target;
        if (IsListField(c))
        {
            ScriptingObjectPtr list = LoadReference(slot);
            if (listObject)
                *listObject = list;
            if (!list)
                return target;
            char* l = reinterpret_cast<char*>(list);
            target.array = static_cast<ScriptingArrayPtr>(LoadReference(l + kListItemsOffset));
            int32_t size = 0;
            std::memcpy(&size, l + kListSizeOffset, sizeof(size));
            const intptr_t capacity = target.array ? ScriptingApi::ArrayLength(target.array) : 0;
            // A size beyond the items array is not trusted.
            target.count = target.array ? int32_t(size < 0 ? 0 : (size > capacity ? capacity : size)) : -1;
            return target;
        }
        target.array = static_cast<ScriptingArrayPtr>(LoadReference(slot));
        target.count = target.array ? int32_t(ScriptingApi::ArrayLength(target.array)) : -1;
        return target;
    }

    void ReadIntoArrayField(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        ScriptingObjectPtr list = nullptr;
        ScriptArrayTarget target = ReadArrayField(c, ctx, &list);
        // A null list field gets a constructed list with count 0, so it is stored as an empty list
        // even if the executor finds no data. A null plain array stays at -1 and is left null in
        // that case.
        if (IsListField(c) && !list && ctx.base)
        {
            list = Scripting::NewObjectConstructedLogged(c.typeClass);
            if (list)
            {
                target.array = static_cast<ScriptingArrayPtr>(
                    LoadReference(reinterpret_cast<char*>(list) + kScriptingObjectHeaderSize));
                target.count = target.array ? 0 : -1;
            }
        }
        // A copy is used because target is a local variable; the caller's context must not keep a
        // pointer to it.
        CommandExecutionContext elements = ctx;
        elements.arrayTarget = &target;
        c.elementExecutor(c, elements);
        StoreArrayField(c, ctx, list, target);
    }

    void StoreArrayField(const SerializationCommand& c, const CommandExecutionContext& ctx,
        ScriptingObjectPtr listObject, const ScriptArrayTarget& target)
    {
        char* slot = ctx.FieldAddress(c);
        // Count -1 means that nothing was there and the executor produced nothing, so the field is
        // not touched.
        if (!slot || target.count == -1)
            return;
        if (IsListField(c))
        {
            if (!listObject)
                return;
            char* l = reinterpret_cast<char*>(listObject);
            // Items and size are set before the list is written to its field, so the field does
            // not refer to a half-filled new list.
            ScriptingApi::StoreReference(l + kListItemsOffset, target.array);
            std::memcpy(l + kListSizeOffset, &target.count, sizeof(target.count));
            ScriptingApi::StoreReference(slot, listObject);
            return;
        }
        ScriptingApi::StoreReference(slot, target.array);
    }

    void InvokeCallback(const SerializationCommand& c, const CommandExecutionContext& ctx)
    {
        if (!ctx.base || !c.method)
            return;
        ScriptingInvocation invocation(c.method);
        // For an inline value the method gets the address of the data inside its container, so
        // changes made by the callback land in the real field and not in a boxed copy.
        if (ctx.targetIsObject)
            invocation.object = ctx.base;
        else
            invocation.valueTypeObject = reinterpret_cast<char*>(ctx.base) + ctx.inlineOffset;
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }
}

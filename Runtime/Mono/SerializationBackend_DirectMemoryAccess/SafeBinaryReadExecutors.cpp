// The converting-read executors: every field is sought by name in the stored tree and may be
// absent (the field then keeps its value), stored under another type (read through a conversion)
// or stored in the other byte order.
#include <cstring>
#include <vector>

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedReferencesRegistry.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ScriptingTraitsTable.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"

namespace
{
    typedef SafeBinaryRead SafeReader;

    constexpr char kSafeInt[] = "int";
    constexpr char kSafeUInt8[] = "UInt8";
    constexpr char kSafeFloat[] = "float";
    constexpr char kSafeSInt16[] = "SInt16";
    constexpr char kSafeUInt16[] = "UInt16";
    constexpr char kSafeSInt64[] = "SInt64";
    constexpr char kSafeUInt64[] = "UInt64";
    constexpr char kSafeSInt8[] = "SInt8";
    constexpr char kSafeUnsignedInt[] = "unsigned int";
    constexpr char kSafeDouble[] = "double";

    // The target's array when its count is n, else a new array of n elements.
    ScriptingArrayPtr SafePrepareArray(const SerializationCommand& c, CommandExecutionContext& ctx, int32_t n,
        int32_t elementSize)
    {
        ScriptArrayTarget& target = *ctx.arrayTarget;
        if (target.count != n || !target.array)
        {
            target.array = ScriptingApi::NewArray(c.elementClass, elementSize, n);
            target.count = n;
        }
        return target.array;
    }

    // A stored primitive of the named type, else through the conversion for the stored type.
    template<class T, const char* Type>
    void SafeReadPrimitive(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        SafeReader& t = ctx.GetTransfer<SafeReader>();
        char* address = ctx.FieldAddress(c);
        T value{};
        if (address)
            std::memcpy(&value, address, sizeof(T));
        ConversionFunction converter = nullptr;
        const int result = t.BeginTransfer(c.fieldName, Type, &converter, false);
        if (result == SafeReader::kNotFound)
            return;
        bool read = false;
        if (result > 0)
        {
            t.TransferBasicData(value);
            read = true;
        }
        else if (converter)
            read = converter(&value, t);
        t.EndTransfer();
        if (read && address)
            std::memcpy(address, &value, sizeof(T));
    }

    // The elements of a "vector" node into a temporary; false when the node is absent.
    template<class T>
    bool SafeReadVector(SafeReader& t, const char* name, std::vector<T>& out)
    {
        if (t.BeginTransfer(name, "vector", nullptr, true) == SafeReader::kNotFound)
            return false;
        int32_t size = int32_t(out.size());
        if (t.BeginArrayTransfer("Array", "Array", size) != SafeReader::kNotFound)
        {
            size = t.CheckArrayCount(size);
            out.assign(size_t(size), T{});
            for (int32_t i = 0; i < size; ++i)
            {
                t.Transfer(out[size_t(i)], "data");
                if (t.GetCachedReader().IsOutOfBounds())
                    break;
            }
            t.EndArrayTransfer();
        }
        t.EndTransfer();
        return true;
    }

    template<class T>
    void SafeReadPrimitiveArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        std::vector<T> values;
        if (!SafeReadVector(ctx.GetTransfer<SafeReader>(), c.fieldName, values))
            return;
        const int32_t n = int32_t(values.size());
        ScriptingArrayPtr array = SafePrepareArray(c, ctx, n, int32_t(sizeof(T)));
        if (array && n > 0)
            std::memcpy(ScriptingArrayElementPtr(array, int32_t(sizeof(T)), 0), values.data(), size_t(n) * sizeof(T));
    }

    // Fixed buffers: min(stored, capacity) elements; the rest keeps its bytes.
    template<class T>
    void SafeReadFixedBuffer(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        std::vector<T> values;
        if (!SafeReadVector(ctx.GetTransfer<SafeReader>(), c.fieldName, values))
            return;
        const int32_t capacity = ScriptingApi::ClassValueSize(c.typeClass) / int32_t(sizeof(T));
        const int32_t n = int32_t(values.size());
        const int32_t copied = n < capacity ? n : capacity;
        if (char* address = ctx.FieldAddress(c); address && copied > 0)
            std::memcpy(address, values.data(), size_t(copied) * sizeof(T));
    }

    // Value types of float members: entered whatever the stored type, members sought by name; a
    // missing member keeps its bytes.
    constexpr char kSafeVector2Members[] = "xy";
    constexpr char kSafeVector3Members[] = "xyz";
    constexpr char kSafeVector4Members[] = "xyzw";
    constexpr char kSafeColorMembers[] = "rgba";

    template<const char* Members, const char* Type>
    void SafeReadFloatValue(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        SafeReader& t = ctx.GetTransfer<SafeReader>();
        if (t.BeginTransfer(c.fieldName, Type, nullptr, true) == SafeReader::kNotFound)
            return;
        char* address = ctx.FieldAddress(c);
        for (size_t i = 0; Members[i]; ++i)
        {
            const char name[2] = {Members[i], 0};
            float value = 0;
            if (address)
                std::memcpy(&value, address + i * sizeof(float), sizeof(float));
            t.Transfer(value, name);
            if (address)
                std::memcpy(address + i * sizeof(float), &value, sizeof(float));
        }
        t.EndTransfer();
    }

    constexpr char kSafeVector2Type[] = "Vector2f";
    constexpr char kSafeVector3Type[] = "Vector3f";
    constexpr char kSafeVector4Type[] = "Vector4f";
    constexpr char kSafeQuaternionType[] = "Quaternionf";
    constexpr char kSafeColorType[] = "ColorRGBA";

    void SafeReadStringSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        SafeReader& t = ctx.GetTransfer<SafeReader>();
        ConversionFunction converter = nullptr;
        const int result = t.BeginTransfer(c.fieldName, "string", &converter, false);
        if (result == SafeReader::kNotFound)
            return;
        core::string text;
        if (result > 0)
            t.TransferString(text);
        else if (converter)
            converter(&text, t);
        t.EndTransfer();
        // A stored value of another type without a conversion leaves an empty string.
        if (char* address = ctx.FieldAddress(c))
            ScriptingApi::StoreReference(address, ScriptingApi::NewString(text.c_str()));
    }

    void SafeReadStringArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        std::vector<core::string> values;
        if (!SafeReadVector(ctx.GetTransfer<SafeReader>(), c.fieldName, values))
            return;
        const int32_t n = int32_t(values.size());
        ScriptingArrayPtr array = SafePrepareArray(c, ctx, n, int32_t(sizeof(void*)));
        for (int32_t i = 0; i < n && array; ++i)
            Scripting::SetArrayElement(array, i, ScriptingApi::NewString(values[size_t(i)].c_str()));
    }

    ScriptingObjectPtr SafeWrapperOfClass(int32_t instanceID, ScriptingClassPtr klass)
    {
        ScriptingObjectPtr wrapper = Scripting::GetManagedWrapperForInstanceID(instanceID);
        if (wrapper && klass)
        {
            ScriptingClassPtr actual = ScriptingApi::ObjectClass(wrapper);
            if (actual != klass && !ScriptingApi::ClassIsSubclassOf(actual, klass))
                return nullptr;
        }
        return wrapper;
    }

    void SafeReadObjectReferenceSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        SafeReader& t = ctx.GetTransfer<SafeReader>();
        if (t.BeginTransfer(c.fieldName, "PPtr<$>", nullptr, true) == SafeReader::kNotFound)
            return;
        int32_t instanceID = 0;
        t.TransferPPtr(instanceID, nullptr);
        t.EndTransfer();
        if (char* address = ctx.FieldAddress(c))
            ScriptingApi::StoreReference(address, SafeWrapperOfClass(instanceID, c.typeClass));
    }

    void SafeReadObjectReferenceArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        SafeReader& t = ctx.GetTransfer<SafeReader>();
        if (t.BeginTransfer(c.fieldName, "vector", nullptr, true) == SafeReader::kNotFound)
            return;
        std::vector<int32_t> ids;
        int32_t size = 0;
        if (t.BeginArrayTransfer("Array", "Array", size) != SafeReader::kNotFound)
        {
            size = t.CheckArrayCount(size);
            ids.assign(size_t(size), 0);
            for (int32_t i = 0; i < size; ++i)
            {
                if (t.BeginTransfer("data", "PPtr<$>", nullptr, true) != SafeReader::kNotFound)
                {
                    t.TransferPPtr(ids[size_t(i)], nullptr);
                    t.EndTransfer();
                }
                if (t.GetCachedReader().IsOutOfBounds())
                    break;
            }
            t.EndArrayTransfer();
        }
        t.EndTransfer();
        const int32_t n = int32_t(ids.size());
        ScriptingArrayPtr array = SafePrepareArray(c, ctx, n, int32_t(sizeof(void*)));
        for (int32_t i = 0; i < n && array; ++i)
            Scripting::SetArrayElement(array, i, SafeWrapperOfClass(ids[size_t(i)], c.elementClass));
    }

    // A "managedReference" node: its "id", or false when absent.
    bool SafeReadReferenceId(SafeReader& t, const char* name, int32_t& id)
    {
        if (t.BeginTransfer(name, "managedReference", nullptr, true) == SafeReader::kNotFound)
            return false;
        id = -1;
        t.Transfer(id, "id");
        t.EndTransfer();
        return true;
    }

    void SafeReadManagedReferenceSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        SafeReader& t = ctx.GetTransfer<SafeReader>();
        int32_t id = -1;
        if (!SafeReadReferenceId(t, c.fieldName, id))
            return;
        if (ManagedReferencesRegistry* registry = ManagedReferencesRegistry::Of(t))
            registry->RecordFieldUse(id, ctx, c.offset, c.typeClass);
    }

    void SafeReadManagedReferenceArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        SafeReader& t = ctx.GetTransfer<SafeReader>();
        if (t.BeginTransfer(c.fieldName, c.elementTypeName, nullptr, true) == SafeReader::kNotFound)
            return;
        int32_t size = ctx.arrayTarget->count < 0 ? 0 : ctx.arrayTarget->count;
        if (t.BeginArrayTransfer("Array", "Array", size) != SafeReader::kNotFound)
        {
            size = t.CheckArrayCount(size);
            ScriptingArrayPtr array = SafePrepareArray(c, ctx, size, int32_t(sizeof(void*)));
            ManagedReferencesRegistry* registry = ManagedReferencesRegistry::Of(t);
            for (int32_t i = 0; i < size && array; ++i)
            {
                if (t.BeginTransfer("data", "ManagedRefArrayItem", nullptr, true) != SafeReader::kNotFound)
                {
                    int32_t id = -1;
                    if (SafeReadReferenceId(t, "reference", id) && registry)
                        registry->RecordArrayElementUse(id, array, i, c.elementClass);
                    t.EndTransfer();
                }
                if (t.GetCachedReader().IsOutOfBounds())
                    break;
            }
            t.EndArrayTransfer();
        }
        t.EndTransfer();
    }

    void SafeReadNestedSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        // The target first: a null reference-type field gets a new instance even when absent.
        CommandExecutionContext nested = ScriptFieldAccess::NestedTarget(c, ctx);
        CommandCursor run = ctx.cursor->Take(c.nestedCommandCount);
        SafeReader& t = ctx.GetTransfer<SafeReader>();
        if (t.BeginTransfer(c.fieldName, c.typeName, nullptr, true) == SafeReader::kNotFound)
            return;
        RunSerializationCommands(run, ctx.transfer, nested);
        t.EndTransfer();
    }

    void SafeReadNestedArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        CommandCursor run = ctx.cursor->Take(c.nestedCommandCount);
        SafeReader& t = ctx.GetTransfer<SafeReader>();
        if (t.BeginTransfer(c.fieldName, c.elementTypeName, nullptr, true) == SafeReader::kNotFound)
            return;
        int32_t size = ctx.arrayTarget->count < 0 ? 0 : ctx.arrayTarget->count;
        if (t.BeginArrayTransfer("Array", "Array", size) != SafeReader::kNotFound)
        {
            size = t.CheckArrayCount(size);
            ScriptingArrayPtr array = SafePrepareArray(c, ctx, size, c.elementSize);
            const char* elementType = c.elementClass ? ScriptingApi::ClassName(c.elementClass) : "Generic Mono";
            for (int32_t i = 0; i < size && array; ++i)
            {
                if (t.BeginTransfer("data", elementType, nullptr, true) != SafeReader::kNotFound)
                {
                    CommandCursor element(run.begin, run.end);
                    RunSerializationCommands(element, ctx.transfer,
                        ScriptFieldAccess::ElementTarget(c, ctx, array, i, c.elementSize));
                    t.EndTransfer();
                }
                if (t.GetCachedReader().IsOutOfBounds())
                    break;
            }
            t.EndArrayTransfer();
        }
        t.EndTransfer();
    }

    void SafeReadCallback(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        if (c.isBeforeSerialize ||
            (ctx.GetTransfer<SafeReader>().GetFlags() & TransferInstructionFlags::SkipSerializationCallbacks))
            return;
        ScriptFieldAccess::InvokeCallback(c, ctx);
    }

    template<class T, const char* Type>
    constexpr ScriptingTraitsRow SafePrimitiveRow()
    {
        return ScriptingTraitsRow{SafeReadPrimitive<T, Type>, SafeReadPrimitiveArray<T>, SafeReadFixedBuffer<T>};
    }

    template<const char* Members, const char* Type>
    constexpr ScriptingTraitsRow SafeFloatValueRow()
    {
        return ScriptingTraitsRow{SafeReadFloatValue<Members, Type>, nullptr, nullptr};
    }
}

TransferFunctionScriptingTraits* CreateSafeReadScriptingTraits(const SerializationScriptingClasses& classes)
{
    TransferFunctionScriptingTraits* traits = LUDEX_NEW(TransferFunctionScriptingTraits, kMemSerialization)();
    ScriptingTraitsRows rows = {};
    rows.int32 = SafePrimitiveRow<int32_t, kSafeInt>();
    rows.boolean = SafePrimitiveRow<uint8_t, kSafeUInt8>();
    rows.single = SafePrimitiveRow<float, kSafeFloat>();
    rows.string = ScriptingTraitsRow{SafeReadStringSingle, SafeReadStringArray, nullptr};
    rows.vector3 = SafeFloatValueRow<kSafeVector3Members, kSafeVector3Type>();
    rows.vector2 = SafeFloatValueRow<kSafeVector2Members, kSafeVector2Type>();
    rows.quaternion = SafeFloatValueRow<kSafeVector4Members, kSafeQuaternionType>();
    rows.color = SafeFloatValueRow<kSafeColorMembers, kSafeColorType>();
    rows.int16 = SafePrimitiveRow<int16_t, kSafeSInt16>();
    rows.int64 = SafePrimitiveRow<int64_t, kSafeSInt64>();
    rows.char_ = SafePrimitiveRow<uint16_t, kSafeUInt16>();
    rows.vector4 = SafeFloatValueRow<kSafeVector4Members, kSafeVector4Type>();
    rows.sByte = SafePrimitiveRow<int8_t, kSafeSInt8>();
    rows.uInt32 = SafePrimitiveRow<uint32_t, kSafeUnsignedInt>();
    rows.uInt64 = SafePrimitiveRow<uint64_t, kSafeUInt64>();
    rows.double_ = SafePrimitiveRow<double, kSafeDouble>();
    FillScriptingTraitsEntries(*traits, classes, rows);

    traits->callbackExecutor = SafeReadCallback;
    traits->arrayFieldExecutor = ScriptFieldAccess::ReadIntoArrayField;
    traits->nestedClass = ScriptingTraitsEntry{nullptr, SafeReadNestedSingle, SafeReadNestedArray, nullptr, 0, false};
    traits->managedReference = ScriptingTraitsEntry{nullptr, SafeReadManagedReferenceSingle,
        SafeReadManagedReferenceArray, nullptr, 0, false};
    traits->objectReference = ScriptingTraitsEntry{classes.object, SafeReadObjectReferenceSingle,
        SafeReadObjectReferenceArray, nullptr, 0, true};
    return traits;
}

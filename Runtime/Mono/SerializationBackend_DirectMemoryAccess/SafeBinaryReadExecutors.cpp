// The converting-read executors: every field is sought by name in the stored tree and may be
// absent (the field then keeps its value), stored under another type (read through a conversion)
// or stored in the other byte order.
#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedReferencesRegistry.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ScriptingTraitsTable.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"

namespace
{
    // Each executor below pulls this reader out of the context with GetTransfer, so the context's
    // transfer must be a SafeBinaryRead whenever one of them runs.
    typedef SafeBinaryRead SafeReader;

    // These names are arrays with static storage because a string literal cannot be a template
    // argument. Each executor instantiation is bound to its stored type name through such an
    // array.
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
        // Array executors need ctx.arrayTarget set; ReadIntoArrayField does this before it calls
        // them. Changing the target is also how the result gets out, since StoreArrayField later
        // writes target.array and target.count to the field.
        ScriptArrayTarget& target = *ctx.arrayTarget;
        // Count is the used length, not the capacity. A list holding 3 entries in 8 slots keeps
        // its array when 3 are stored, and gets a new 5-slot array when 5 are stored. A missing
        // array has count -1, so even a stored count of 0 creates an empty array.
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
        // The value goes through a local copy: load the field, read or convert into the copy, then
        // write back only if something was read. A null address still consumes the node but stores
        // nothing.
        SafeReader& t = ctx.GetTransfer<SafeReader>();
        char* address = ctx.FieldAddress(c);
        T value{};
        if (address)
            std::memcpy(&value, address, sizeof(T));
        // Must start as null, because the test below takes a non-null pointer to mean that a
        // conversion was supplied.
        ConversionFunction converter = nullptr;
        const int result = t.BeginTransfer(c.fieldName, Type, &converter, false);
        if (result == SafeReader::kNotFound)
            return;
        // Stays false when the stored type differs and no converter exists, or when the converter
        // reports failure. Either way the field keeps its old bytes.
        bool read = false;
        if (result > 0)
        {
            t.TransferBasicData(value);
            read = true;
        }
        else if (converter)
            read = converter(&value, t);
        // Every node that was found has to be closed, even if nothing could be read from it;
        // otherwise the next field would be looked up inside this node.
        t.EndTransfer();
        if (read && address)
            std::memcpy(address, &value, sizeof(T));
    }

    // A "vector" node's elements into a temporary (the stored count, new elements zero), each read
    // by read(element, result, converter); false when the node is absent.
    template<class T, class ReadOne>
    bool SafeReadVector(SafeReader& t, const char* name, std::vector<T>& out, const char* elementType,
        bool acceptAnyType, ReadOne read)
    {
        // Two levels are opened, the vector node and the Array node inside it, and they are closed
        // in reverse order. A missing outer node returns false so that callers leave the field
        // alone; a missing inner Array returns true with an empty vector, so the field becomes an
        // empty array.
        if (t.BeginTransfer(name, "vector", nullptr, true) == SafeReader::kNotFound)
            return false;
        int32_t size = int32_t(out.size());
        if (t.BeginArrayTransfer("Array", "Array", size) != SafeReader::kNotFound)
        {
            // The checked count replaces the stored one before it is used for both the allocation
            // and the element loop, so the callback's index stays within out.
            size = t.CheckArrayCount(size);
            // Everything is zeroed before the loop, so an element that cannot be read or
            // converted, or that lacks some members, ends up as zero there instead of holding
            // leftover data.
            out.assign(size_t(size), T{});
            t.TransferArrayElements(size, elementType, acceptAnyType,
                [&](int32_t i, int result, ConversionFunction converter) { read(out[size_t(i)], result, converter); });
            t.EndArrayTransfer();
        }
        t.EndTransfer();
        return true;
    }

    // Passes false for acceptAnyType, unlike the value-type and reference arrays, because a
    // primitive's bytes only make sense if the stored type matches or a converter translates them.
    template<class T, const char* Type>
    bool SafeReadPrimitiveVector(SafeReader& t, const char* name, std::vector<T>& out)
    {
        // The lambda applies the same choice as SafeReadPrimitive to each element. The converter's
        // return value is not needed here, as the element is already zero and there is no old
        // value to preserve.
        return SafeReadVector(t, name, out, Type, false, [&t](T& value, int result, ConversionFunction converter) {
            if (result > 0)
                t.TransferBasicData(value);
            else if (converter)
                converter(&value, t);
        });
    }

    // Reads into native memory first and touches the managed array only once the whole vector has
    // been read. An absent field returns before SafePrepareArray, which leaves the target and its
    // count unchanged.
    template<class T, const char* Type>
    void SafeReadPrimitiveArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        std::vector<T> values;
        if (!SafeReadPrimitiveVector<T, Type>(ctx.GetTransfer<SafeReader>(), c.fieldName, values))
            return;
        const int32_t n = int32_t(values.size());
        ScriptingArrayPtr array = SafePrepareArray(c, ctx, n, int32_t(sizeof(T)));
        // The n > 0 test keeps element 0 of an empty array from being addressed.
        if (array && n > 0)
            std::memcpy(ScriptingArrayElementPtr(array, int32_t(sizeof(T)), 0), values.data(), size_t(n) * sizeof(T));
    }

    // Fixed buffers: min(stored, capacity) elements; the rest keeps its bytes.
    template<class T, const char* Type>
    void SafeReadFixedBuffer(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        std::vector<T> values;
        if (!SafeReadPrimitiveVector<T, Type>(ctx.GetTransfer<SafeReader>(), c.fieldName, values))
            return;
        // Capacity comes from the byte size of the buffer's own class. A 16-byte buffer of int32_t
        // holds 4 elements: with 6 stored, the first 4 are copied; with 2 stored, the last 2 slots
        // stay as they were.
        const int32_t capacity = ScriptingApi::ClassValueSize(c.typeClass) / int32_t(sizeof(T));
        const int32_t n = int32_t(values.size());
        const int32_t copied = n < capacity ? n : capacity;
        if (char* address = ctx.FieldAddress(c); address && copied > 0)
            std::memcpy(address, values.data(), size_t(copied) * sizeof(T));
    }

    // Value types: the node is entered whatever its stored type and the members are sought by name
    // in the native layout; a missing member keeps its bytes.
    typedef void (*SafeValueRead)(SafeReader& t, char* address);

    // Loads the current bytes before the transfer, so a member that Transfer does not find is
    // written back unchanged. Copying through a local also means that the address needs no
    // particular alignment for T.
    template<class T>
    void SafeReadMember(SafeReader& t, const char* name, char* at)
    {
        T value;
        std::memcpy(&value, at, sizeof(T));
        t.Transfer(value, name);
        std::memcpy(at, &value, sizeof(T));
    }

    // The position in each table is the member's position in memory, so entries must not be
    // reordered. Vectors of 2, 3 and 4 components share this table, with Count selecting how many
    // leading names are used.
    const char* const kSafeXYZW[] = {"x", "y", "z", "w"};
    const char* const kSafeRGBA[] = {"r", "g", "b", "a"};
    const char* const kSafeRectMembers[] = {"x", "y", "width", "height"};
    const char* const kSafeColor32Members[] = {"rgba"};
    const char* const kSafeBitFieldMembers[] = {"m_Bits"};
    const char* const kSafePropertyNameMembers[] = {"id"};

    // Suits types whose members are all of type T and packed without gaps. For a Rectf, "width" is
    // entry 2, so it is written at byte 2 * 4 = 8.
    template<class T, const char* const* Names, int Count>
    void SafeReadValueMembers(SafeReader& t, char* address)
    {
        for (int i = 0; i < Count; ++i)
            SafeReadMember<T>(t, Names[i], address + size_t(i) * sizeof(T));
    }

    // A member that is itself a value node.
    void SafeReadValueNode(SafeReader& t, const char* name, const char* type, char* address, SafeValueRead read)
    {
        // If this node is missing, the function returns before calling read, and the whole member
        // keeps its bytes.
        if (t.BeginTransfer(name, type, nullptr, true) == SafeReader::kNotFound)
            return;
        read(t, address);
        t.EndTransfer();
    }

    // Two groups of three floats lie back to back: the centre at bytes 0 to 11 and the extent at
    // 12 to 23. That is the 24 bytes given in the row for this type.
    void SafeReadBoundsMembers(SafeReader& t, char* address)
    {
        SafeReadValueNode(t, "m_Center", "Vector3f", address, SafeReadValueMembers<float, kSafeXYZW, 3>);
        SafeReadValueNode(t, "m_Extent", "Vector3f", address + 12, SafeReadValueMembers<float, kSafeXYZW, 3>);
    }

    // Has the same 12 + 12 byte layout as the float bounds, but with int32_t components and
    // different member names.
    void SafeReadBoundsIntMembers(SafeReader& t, char* address)
    {
        SafeReadValueNode(t, "m_Position", "int3_storage", address, SafeReadValueMembers<int32_t, kSafeXYZW, 3>);
        SafeReadValueNode(t, "m_Size", "int3_storage", address + 12, SafeReadValueMembers<int32_t, kSafeXYZW, 3>);
    }

    // "eRC" is row R, column C; memory is column-major.
    void SafeReadMatrixMembers(SafeReader& t, char* address)
    {
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                // For "e12", row 1 and column 2 give float index 2 * 4 + 1 = 9, which is byte 36.
                // The trailing 0 ends the name.
                const char name[4] = {'e', char('0' + row), char('0' + column), 0};
                SafeReadMember<float>(t, name, address + size_t(column * 4 + row) * sizeof(float));
            }
    }

    void SafeReadSphericalHarmonicsMembers(SafeReader& t, char* address)
    {
        for (int i = 0; i < 27; ++i)
        {
            char name[8];
            // The index is padded with a space to two characters, so 3 gives "sh[ 3]" and 26 gives
            // "sh[26]". The lookup is by name, so the padding is part of it. Six characters and
            // the terminator fit in the 8 bytes.
            std::snprintf(name, sizeof(name), "sh[%2d]", i);
            SafeReadMember<float>(t, name, address + size_t(i) * sizeof(float));
        }
    }

    // The field is edited in place rather than through a full temporary, which is how members
    // missing from the stored tree keep their current values.
    template<SafeValueRead Read, const char* Type>
    void SafeReadValueSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        SafeReader& t = ctx.GetTransfer<SafeReader>();
        if (t.BeginTransfer(c.fieldName, Type, nullptr, true) == SafeReader::kNotFound)
            return;
        // Without an address the members are skipped, but the node is still closed below.
        if (char* address = ctx.FieldAddress(c))
            Read(t, address);
        t.EndTransfer();
    }

    // A plain byte block has no padding, so a vector of these is laid out exactly like N-byte
    // managed elements and can be copied in one go.
    template<size_t N>
    struct SafeRawValue
    {
        char bytes[N];
    };

    // Elements start zeroed; the managed array gets one block copy.
    template<SafeValueRead Read, const char* Type, size_t N>
    void SafeReadValueArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        // Each element is built in native memory by the same Read function as the single field.
        // Unlike a single field, an element's missing members become zero, not the value that was
        // in the array before.
        SafeReader& t = ctx.GetTransfer<SafeReader>();
        std::vector<SafeRawValue<N>> values;
        if (!SafeReadVector(t, c.fieldName, values, Type, true, [&t](SafeRawValue<N>& value, int, ConversionFunction) {
                Read(t, value.bytes);
            }))
            return;
        const int32_t n = int32_t(values.size());
        ScriptingArrayPtr array = SafePrepareArray(c, ctx, n, int32_t(N));
        if (array && n > 0)
            std::memcpy(ScriptingArrayElementPtr(array, int32_t(N), 0), values.data(), size_t(n) * N);
    }

    // For value types these names only guide the lookup, since both the field and its elements are
    // accepted under any stored type.
    constexpr char kSafeVector2Type[] = "Vector2f";
    constexpr char kSafeVector3Type[] = "Vector3f";
    constexpr char kSafeVector4Type[] = "Vector4f";
    constexpr char kSafeQuaternionType[] = "Quaternionf";
    constexpr char kSafeColorType[] = "ColorRGBA";
    constexpr char kSafeInt2Type[] = "int2_storage";
    constexpr char kSafeInt3Type[] = "int3_storage";
    constexpr char kSafeBoundsType[] = "AABB";
    constexpr char kSafeBoundsIntType[] = "BoundsInt";
    constexpr char kSafeRectType[] = "Rectf";
    constexpr char kSafeRectIntType[] = "RectInt";
    constexpr char kSafeMatrixType[] = "Matrix4x4f";
    constexpr char kSafeBitFieldType[] = "BitField";
    constexpr char kSafeStringType[] = "string";
    constexpr char kSafeSphericalHarmonicsType[] = "SphericalHarmonicsL2";

    // N must equal the managed size of the type, because it is both the element stride and the
    // copy size. The null third entry means that value types have no fixed-buffer executor.
    template<SafeValueRead Read, const char* Type, size_t N>
    constexpr ScriptingTraitsRow SafeValueRow()
    {
        return ScriptingTraitsRow{SafeReadValueSingle<Read, Type>, SafeReadValueArray<Read, Type, N>, nullptr};
    }

    // Strings are managed references, so the text is read into a native string and a new managed
    // string is stored. An absent field returns early and keeps its old string.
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
        SafeReader& t = ctx.GetTransfer<SafeReader>();
        std::vector<core::string> values;
        if (!SafeReadVector(t, c.fieldName, values, kSafeStringType, false,
                [&t](core::string& text, int result, ConversionFunction converter) {
                    if (result > 0)
                        t.TransferString(text);
                    else if (converter)
                        converter(&text, t);
                }))
            return;
        const int32_t n = int32_t(values.size());
        ScriptingArrayPtr array = SafePrepareArray(c, ctx, n, int32_t(sizeof(void*)));
        // Elements are references, so they are set one by one instead of by a block copy. A null
        // array ends the loop at once.
        for (int32_t i = 0; i < n && array; ++i)
            Scripting::SetArrayElement(array, i, ScriptingApi::NewString(values[size_t(i)].c_str()));
    }

    // Gives null when the wrapper's class is neither klass nor derived from it, so a field cannot
    // end up holding an object of an unrelated type. A null klass skips the check.
    ScriptingObjectPtr SafeWrapperOfClass(int32_t instanceID, ScriptingClassPtr klass, uint32_t flags)
    {
        ScriptingObjectPtr wrapper = Scripting::InstanceIDToScriptingObject(instanceID, flags);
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
        // The stored type name usually carries the concrete target class, so the node is accepted
        // under any type and SafeWrapperOfClass decides whether the object fits the field.
        if (t.BeginTransfer(c.fieldName, "PPtr<$>", nullptr, true) == SafeReader::kNotFound)
            return;
        // Starts at 0 in case the transfer leaves it unset. If the node exists, the field is
        // overwritten even when the lookup yields null, so a stale reference does not survive.
        int32_t instanceID = 0;
        t.TransferPPtr(instanceID, nullptr);
        t.EndTransfer();
        if (char* address = ctx.FieldAddress(c))
            ScriptingApi::StoreReference(address, SafeWrapperOfClass(instanceID, c.typeClass, t.GetFlags()));
    }

    void SafeReadObjectReferenceArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        SafeReader& t = ctx.GetTransfer<SafeReader>();
        // All ids are read before any wrapper is looked up; the managed array is prepared after
        // the stored tree has been left.
        std::vector<int32_t> ids;
        // The element lookup accepts any stored type ("PPtr<Texture2D>" as well).
        if (!SafeReadVector(t, c.fieldName, ids, "PPtr<$>", true, [&t](int32_t& id, int, ConversionFunction) {
                t.TransferPPtr(id, nullptr);
            }))
            return;
        const int32_t n = int32_t(ids.size());
        ScriptingArrayPtr array = SafePrepareArray(c, ctx, n, int32_t(sizeof(void*)));
        for (int32_t i = 0; i < n && array; ++i)
            Scripting::SetArrayElement(array, i, SafeWrapperOfClass(ids[size_t(i)], c.elementClass, t.GetFlags()));
    }

    // A "managedReference" node: its "id", or false when absent.
    bool SafeReadReferenceId(SafeReader& t, const char* name, int32_t& id)
    {
        if (t.BeginTransfer(name, "managedReference", nullptr, true) == SafeReader::kNotFound)
            return false;
        // Once the node is found, id is reset, so a node without an "id" member yields -1 and
        // still returns true. If the node is absent, the caller's value is left alone.
        id = -1;
        t.Transfer(id, "id");
        t.EndTransfer();
        return true;
    }

    // Nothing is written to the field here. The id is handed to the registry together with the
    // target, offset and class that identify the field.
    void SafeReadManagedReferenceSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        SafeReader& t = ctx.GetTransfer<SafeReader>();
        int32_t id = -1;
        if (!SafeReadReferenceId(t, c.fieldName, id))
            return;
        if (ManagedReferencesRegistry* registry = ManagedReferencesRegistry::Of(t))
            registry->RecordFieldUse(id, ctx, c.offset, c.typeClass);
    }

    // Does not use SafeReadVector, because the registry needs the final managed array and index of
    // each element. The array is therefore prepared before the elements are read.
    void SafeReadManagedReferenceArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        SafeReader& t = ctx.GetTransfer<SafeReader>();
        if (t.BeginTransfer(c.fieldName, c.elementTypeName, nullptr, true) == SafeReader::kNotFound)
            return;
        // A null array is represented by count -1, which is turned into 0 before it is passed as a
        // size.
        int32_t size = ctx.arrayTarget->count < 0 ? 0 : ctx.arrayTarget->count;
        if (t.BeginArrayTransfer("Array", "Array", size) != SafeReader::kNotFound)
        {
            size = t.CheckArrayCount(size);
            ScriptingArrayPtr array = SafePrepareArray(c, ctx, size, int32_t(sizeof(void*)));
            ManagedReferencesRegistry* registry = ManagedReferencesRegistry::Of(t);
            if (array)
                t.TransferArrayElements(size, "ManagedRefArrayItem", true, [&](int32_t i, int, ConversionFunction) {
                    int32_t id = -1;
                    // Each item wraps its id in a "reference" node. If that node is absent, or
                    // there is no registry, nothing is recorded for the slot.
                    if (SafeReadReferenceId(t, "reference", id) && registry)
                        registry->RecordArrayElementUse(id, array, i, c.elementClass);
                });
            t.EndArrayTransfer();
        }
        t.EndTransfer();
    }

    void SafeReadNestedSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        // The target first: a null reference-type field gets a new instance even when absent.
        CommandExecutionContext nested = ScriptFieldAccess::NestedTarget(c, ctx);
        // The nested commands are taken off the shared cursor before the lookup. If an absent
        // field returned without this step, the caller would go on to run them as its own commands
        // against the wrong target.
        CommandCursor run = ctx.cursor->Take(c.nestedCommandCount);
        SafeReader& t = ctx.GetTransfer<SafeReader>();
        if (t.BeginTransfer(c.fieldName, c.typeName, nullptr, true) == SafeReader::kNotFound)
            return;
        RunSerializationCommands(run, ctx.transfer, nested);
        t.EndTransfer();
    }

    void SafeReadNestedArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        // Taken before any early return for the same reason as in SafeReadNestedSingle, and just
        // once however many elements there are, including none.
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
            if (array)
                t.TransferArrayElements(size, elementType, true, [&](int32_t i, int, ConversionFunction) {
                    // Every element starts a new cursor over the same command range, so the nested
                    // commands are replayed from the beginning for each one.
                    CommandCursor element(run.begin, run.end);
                    RunSerializationCommands(element, ctx.transfer,
                        ScriptFieldAccess::ElementTarget(c, ctx, array, i, c.elementSize));
                });
            t.EndArrayTransfer();
        }
        t.EndTransfer();
    }

    // When reading, only callbacks not marked isBeforeSerialize run, and a transfer flag can
    // suppress those as well.
    void SafeReadCallback(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        if (c.isBeforeSerialize ||
            (ctx.GetTransfer<SafeReader>().GetFlags() & TransferInstructionFlags::SkipSerializationCallbacks))
            return;
        ScriptFieldAccess::InvokeCallback(c, ctx);
    }

    // Single field, array and fixed buffer share one T and one type name, so the three cannot
    // disagree about the stored format.
    template<class T, const char* Type>
    constexpr ScriptingTraitsRow SafePrimitiveRow()
    {
        return ScriptingTraitsRow{SafeReadPrimitive<T, Type>, SafeReadPrimitiveArray<T, Type>,
            SafeReadFixedBuffer<T, Type>};
    }
}

TransferFunctionScriptingTraits* CreateSafeReadScriptingTraits(const SerializationScriptingClasses& classes)
{
    // The table is allocated with LUDEX_NEW and returned as a raw pointer, so the caller takes it
    // over.
    TransferFunctionScriptingTraits* traits = LUDEX_NEW(TransferFunctionScriptingTraits, kMemSerialization)();
    ScriptingTraitsRows rows = {};
    rows.int32 = SafePrimitiveRow<int32_t, kSafeInt>();
    // Booleans are handled as one-byte integers, and char_ below as a 16-bit one; T has to match
    // the managed field's width because it sets the number of bytes copied.
    rows.boolean = SafePrimitiveRow<uint8_t, kSafeUInt8>();
    rows.single = SafePrimitiveRow<float, kSafeFloat>();
    rows.string = ScriptingTraitsRow{SafeReadStringSingle, SafeReadStringArray, nullptr};
    rows.vector3 = SafeValueRow<SafeReadValueMembers<float, kSafeXYZW, 3>, kSafeVector3Type, 12>();
    rows.vector3Int = SafeValueRow<SafeReadValueMembers<int32_t, kSafeXYZW, 3>, kSafeInt3Type, 12>();
    rows.vector2 = SafeValueRow<SafeReadValueMembers<float, kSafeXYZW, 2>, kSafeVector2Type, 8>();
    rows.vector2Int = SafeValueRow<SafeReadValueMembers<int32_t, kSafeXYZW, 2>, kSafeInt2Type, 8>();
    rows.quaternion = SafeValueRow<SafeReadValueMembers<float, kSafeXYZW, 4>, kSafeQuaternionType, 16>();
    rows.color = SafeValueRow<SafeReadValueMembers<float, kSafeRGBA, 4>, kSafeColorType, 16>();
    rows.bounds = SafeValueRow<SafeReadBoundsMembers, kSafeBoundsType, 24>();
    rows.boundsInt = SafeValueRow<SafeReadBoundsIntMembers, kSafeBoundsIntType, 24>();
    rows.int16 = SafePrimitiveRow<int16_t, kSafeSInt16>();
    rows.int64 = SafePrimitiveRow<int64_t, kSafeSInt64>();
    rows.char_ = SafePrimitiveRow<uint16_t, kSafeUInt16>();
    rows.vector4 = SafeValueRow<SafeReadValueMembers<float, kSafeXYZW, 4>, kSafeVector4Type, 16>();
    rows.rect = SafeValueRow<SafeReadValueMembers<float, kSafeRectMembers, 4>, kSafeRectType, 16>();
    rows.rectInt = SafeValueRow<SafeReadValueMembers<int32_t, kSafeRectMembers, 4>, kSafeRectIntType, 16>();
    rows.matrix4x4 = SafeValueRow<SafeReadMatrixMembers, kSafeMatrixType, 64>();
    // Unlike the four-float colour above, this is a single 32-bit member named "rgba" in 4 bytes,
    // although both use the same type name.
    rows.color32 = SafeValueRow<SafeReadValueMembers<uint32_t, kSafeColor32Members, 1>, kSafeColorType, 4>();
    rows.layerMask = SafeValueRow<SafeReadValueMembers<uint32_t, kSafeBitFieldMembers, 1>, kSafeBitFieldType, 4>();
    rows.propertyName = SafeValueRow<SafeReadValueMembers<int32_t, kSafePropertyNameMembers, 1>, kSafeStringType, 4>();
    rows.sphericalHarmonicsL2 = SafeValueRow<SafeReadSphericalHarmonicsMembers, kSafeSphericalHarmonicsType, 108>();
    rows.sByte = SafePrimitiveRow<int8_t, kSafeSInt8>();
    rows.uInt32 = SafePrimitiveRow<uint32_t, kSafeUnsignedInt>();
    rows.uInt64 = SafePrimitiveRow<uint64_t, kSafeUInt64>();
    rows.double_ = SafePrimitiveRow<double, kSafeDouble>();
    // The rows have to be complete before FillScriptingTraitsEntries receives them along with the
    // classes.
    FillNativeValueScriptingTraitsRows(kTransferKindSafeRead, rows);
    FillScriptingTraitsEntries(*traits, classes, rows);

    traits->callbackExecutor = SafeReadCallback;
    // Array fields enter through this function, which sets up arrayTarget, runs the command's
    // element executor and stores the result. The array executors above depend on that wrapping.
    traits->arrayFieldExecutor = ScriptFieldAccess::ReadIntoArrayField;
    traits->nestedClass = ScriptingTraitsEntry{nullptr, SafeReadNestedSingle, SafeReadNestedArray, nullptr, 0, false};
    traits->managedReference = ScriptingTraitsEntry{nullptr, SafeReadManagedReferenceSingle,
        SafeReadManagedReferenceArray, nullptr, 0, false};
    traits->objectReference = ScriptingTraitsEntry{classes.object, SafeReadObjectReferenceSingle,
        SafeReadObjectReferenceArray, nullptr, 0, true};
    return traits;
}

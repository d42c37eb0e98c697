// The type-tree executors: the nodes that describe, member for member, what the streamed-write
// executors write, with the alignment marks where they align.
#include <cstdio>

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedReferencesRegistry.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ScriptingTraitsTable.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"

namespace
{
    // Executors here fetch their transfer with ctx.GetTransfer<Builder>(), so they may run only in
    // a context whose transfer is a TypeTreeBuilder. They describe shapes and copy no field
    // values.
    typedef TypeTreeBuilder Builder;
    // Declares one node (with its children) named name at address (null: no storage).
    typedef void (*Describe)(Builder& t, const char* name, const char* address, uint32_t metaFlags);

    // The size only picks the width of a zero dummy, while the type string says what the leaf is.
    // A double, for example, goes through the 8-byte case as a uint64_t under the name "double".
    void Leaf(Builder& t, const char* name, const char* type, int size, const void* address, uint32_t metaFlags = 0)
    {
        t.BeginTransfer(name, type, address, metaFlags);
        switch (size)
        {
            case 1:
            {
                uint8_t v = 0;
                t.TransferBasicData(v);
                break;
            }
            case 2:
            {
                uint16_t v = 0;
                t.TransferBasicData(v);
                break;
            }
            case 8:
            {
                uint64_t v = 0;
                t.TransferBasicData(v);
                break;
            }
            // Takes the 4-byte leaves, but also any size without a case of its own. A new width
            // needs a case here, or it would be described as 4 bytes.
            default:
            {
                uint32_t v = 0;
                t.TransferBasicData(v);
                break;
            }
        }
        t.EndTransfer();
    }

    // Keeps "no storage" intact through offsets: At(nullptr, 12) stays null instead of becoming
    // the bogus address 12. Array elements depend on this, since ArrayNode describes them with a
    // null address.
    const char* At(const char* base, size_t offset)
    {
        return base ? base + offset : nullptr;
    }

    // Gives Leaf the signature of Describe, so that a plain leaf can be plugged into SingleNode
    // and ArrayNode like the composite describers.
    template<const char* Type, int Size>
    void DescribeLeaf(Builder& t, const char* name, const char* address, uint32_t metaFlags)
    {
        Leaf(t, name, Type, Size, address, metaFlags);
    }

    // A value whose members are all 4-byte leaves of one type.
    void Members(Builder& t, const char* address, const char* leafType, const char* const* names, int count,
        uint32_t leafFlags = 0)
    {
        // Member i sits at i * 4, so the value must be packed without gaps: the third member is at
        // byte 8.
        for (int i = 0; i < count; ++i)
            Leaf(t, names[i], leafType, 4, At(address, size_t(i) * 4), leafFlags);
    }

    // Callers use a prefix of this table: a count of 2 names x and y. The count must not exceed 4.
    const char* const kXYZW[] = {"x", "y", "z", "w"};
    const char* const kRGBA[] = {"r", "g", "b", "a"};
    const char* const kRect[] = {"x", "y", "width", "height"};

    // The bit 0x200000 is added to the flags that come with the field and does not replace them.
    // The leaves get no flags here, unlike those of ColorRGBAf.
    void VectorLike(Builder& t, const char* name, const char* type, const char* leaf, int count, const char* address,
        uint32_t metaFlags)
    {
        t.BeginTransfer(name, type, address, metaFlags | 0x200000);
        Members(t, address, leaf, kXYZW, count);
        t.EndTransfer();
    }

    void Vector2f(Builder& t, const char* n, const char* a, uint32_t f)
    {
        VectorLike(t, n, "Vector2f", "float", 2, a, f);
    }
    void Vector3f(Builder& t, const char* n, const char* a, uint32_t f)
    {
        VectorLike(t, n, "Vector3f", "float", 3, a, f);
    }
    void Vector4f(Builder& t, const char* n, const char* a, uint32_t f)
    {
        VectorLike(t, n, "Vector4f", "float", 4, a, f);
    }
    // Has the same layout as Vector4f; only the type name tells the two nodes apart.
    void Quaternionf(Builder& t, const char* n, const char* a, uint32_t f)
    {
        VectorLike(t, n, "Quaternionf", "float", 4, a, f);
    }
    void Int2(Builder& t, const char* n, const char* a, uint32_t f)
    {
        VectorLike(t, n, "int2_storage", "int", 2, a, f);
    }
    void Int3(Builder& t, const char* n, const char* a, uint32_t f)
    {
        VectorLike(t, n, "int3_storage", "int", 3, a, f);
    }

    // Shares the type name "ColorRGBA" with ColorRGBA32 below. What differs is the content: four
    // float leaves here, against version 2 with one packed "rgba" leaf there.
    void ColorRGBAf(Builder& t, const char* name, const char* address, uint32_t metaFlags)
    {
        t.BeginTransfer(name, "ColorRGBA", address, metaFlags | 0x200000);
        Members(t, address, "float", kRGBA, 4, 1);
        t.EndTransfer();
    }

    // The extent starts at byte 12, after the three 4-byte floats of the center. The bit 0x200000
    // reaches the two vectors through Vector3f but is not added to the AABB node itself.
    void AABB(Builder& t, const char* name, const char* address, uint32_t metaFlags)
    {
        t.BeginTransfer(name, "AABB", address, metaFlags);
        Vector3f(t, "m_Center", address, 0);
        Vector3f(t, "m_Extent", At(address, 12), 0);
        t.EndTransfer();
    }

    void BoundsIntNode(Builder& t, const char* name, const char* address, uint32_t metaFlags)
    {
        t.BeginTransfer(name, "BoundsInt", address, metaFlags);
        Int3(t, "m_Position", address, 0);
        Int3(t, "m_Size", At(address, 12), 0);
        t.EndTransfer();
    }

    void Rectf(Builder& t, const char* name, const char* address, uint32_t metaFlags)
    {
        t.BeginTransfer(name, "Rectf", address, metaFlags);
        // Called right after BeginTransfer, before a child is begun, while the Rectf node is the
        // one being described. RectIntNode has the same four names but sets no version.
        t.SetVersion(2);
        Members(t, address, "float", kRect, 4);
        t.EndTransfer();
    }

    void RectIntNode(Builder& t, const char* name, const char* address, uint32_t metaFlags)
    {
        t.BeginTransfer(name, "RectInt", address, metaFlags);
        Members(t, address, "int", kRect, 4);
        t.EndTransfer();
    }

    // The leaves are named and emitted row by row, but the storage is column by column. Row 2,
    // column 1 becomes "e21" at (1 * 4 + 2) * 4 = byte 24, and "e01", the second node, is at byte
    // 16.
    void Matrix4x4f(Builder& t, const char* name, const char* address, uint32_t metaFlags)
    {
        t.BeginTransfer(name, "Matrix4x4f", address, metaFlags);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                // One digit per index is enough because rows and columns stay below 4; the last
                // element is the terminator.
                char leaf[4] = {'e', char('0' + row), char('0' + column), 0};
                Leaf(t, leaf, "float", 4, At(address, size_t(column * 4 + row) * 4));
            }
        t.EndTransfer();
    }

    void ColorRGBA32(Builder& t, const char* name, const char* address, uint32_t metaFlags)
    {
        t.BeginTransfer(name, "ColorRGBA", address, metaFlags);
        t.SetVersion(2);
        Leaf(t, "rgba", "unsigned int", 4, address, 1);
        t.EndTransfer();
    }

    void BitField(Builder& t, const char* name, const char* address, uint32_t metaFlags)
    {
        t.BeginTransfer(name, "BitField", address, metaFlags);
        t.SetVersion(2);
        Leaf(t, "m_Bits", "unsigned int", 4, address, 0x400001);
        t.EndTransfer();
    }

    // The node is typed "string" although its content is a single int id. The align comes before
    // EndTransfer, so it is made inside this node, unlike the one in SingleNode.
    void PropertyNameNode(Builder& t, const char* name, const char* address, uint32_t metaFlags)
    {
        t.BeginTransfer(name, "string", address, metaFlags);
        Leaf(t, "id", "int", 4, address);
        t.Align();
        t.EndTransfer();
    }

    void SphericalHarmonics(Builder& t, const char* name, const char* address, uint32_t metaFlags)
    {
        t.BeginTransfer(name, "SphericalHarmonicsL2", address, metaFlags);
        for (int i = 0; i < 27; ++i)
        {
            char leaf[8];
            // The index is padded with a space to two places, so the names run from "sh[ 0]" to
            // "sh[26]". That is six characters and a terminator, which fits the 8 bytes.
            std::snprintf(leaf, sizeof(leaf), "sh[%2d]", i);
            Leaf(t, leaf, "float", 4, At(address, size_t(i) * 4));
        }
        t.EndTransfer();
    }

    // Ignores the address and passes null: an empty string is enough to describe the structure,
    // and the field's text is never read.
    void StringNode(Builder& t, const char* name, const char*, uint32_t metaFlags)
    {
        t.BeginTransfer(name, "string", nullptr, metaFlags);
        core::string empty;
        t.TransferString(empty);
        t.EndTransfer();
    }

    // Single values; 1- and 2-byte leaves are followed by an align.
    template<Describe D, bool AlignAfter = false>
    void SingleNode(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Builder& t = ctx.GetTransfer<Builder>();
        // D opens and closes its own node, so the align that may follow is made after the node has
        // ended.
        D(t, c.fieldName, ctx.FieldAddress(c), c.metaFlags);
        if constexpr (AlignAfter)
            t.Align();
    }

    // "vector" > "Array" > "size", "data"; align after "Array", and once more for 1- and 2-byte elements.
    template<Describe D, bool Small = false>
    void ArrayNode(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Builder& t = ctx.GetTransfer<Builder>();
        t.BeginTransfer(c.fieldName, "vector", nullptr, c.metaFlags);
        t.BeginArrayTransfer("Array", "Array", nullptr, 0);
        // One "data" node without storage stands for the elements, whatever the array's length.
        // The same describers serve fields and elements because they accept a null address.
        D(t, "data", nullptr, 0);
        t.EndArrayTransfer();
        // Made between EndArrayTransfer and EndTransfer, so it belongs inside "vector". The extra
        // align for small elements comes after the vector has ended; swapping them would change
        // what gets marked.
        t.Align();
        t.EndTransfer();
        if constexpr (Small)
            t.Align();
    }

    // The "vector" of a string array: align after the outer "Array" only.
    void StringArrayNode(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        ArrayNode<StringNode>(c, ctx);
    }

    // These are named arrays because a string literal cannot be a template argument, and
    // DescribeLeaf takes its type name as one.
    constexpr char kInt[] = "int";
    constexpr char kUInt8[] = "UInt8";
    constexpr char kFloat[] = "float";
    constexpr char kSInt16[] = "SInt16";
    constexpr char kUInt16[] = "UInt16";
    constexpr char kSInt64[] = "SInt64";
    constexpr char kUInt64[] = "UInt64";
    constexpr char kSInt8[] = "SInt8";
    constexpr char kUnsignedInt[] = "unsigned int";
    constexpr char kDouble[] = "double";

    // "PPtr<$" + the class name + ">", in 128 bytes with the terminator.
    void PPtrTypeName(char (&out)[128], ScriptingClassPtr klass)
    {
        // The prefix and the closing bracket take 7 of the 127 usable characters, so a class name
        // of up to 120 fits. A longer one is cut and loses the ">". A null class gives "PPtr<$>".
        std::snprintf(out, sizeof(out), "PPtr<$%s>", klass ? ScriptingApi::ClassName(klass) : "");
    }

    void PPtrNode(Builder& t, const char* name, ScriptingClassPtr klass, uint32_t metaFlags)
    {
        char type[128];
        PPtrTypeName(type, klass);
        t.BeginTransfer(name, type, nullptr, metaFlags);
        int32_t instanceID = 0;
        t.TransferPPtr(instanceID, nullptr);
        t.EndTransfer();
    }

    void ObjectReferenceSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        PPtrNode(ctx.GetTransfer<Builder>(), c.fieldName, c.elementClass, c.metaFlags);
    }

    // Does not go through ArrayNode because the element's type name depends on the command's
    // class, which a Describe function is not given. No align is made after "Array" here.
    void ObjectReferenceArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Builder& t = ctx.GetTransfer<Builder>();
        t.BeginTransfer(c.fieldName, "vector", nullptr, c.metaFlags);
        t.BeginArrayTransfer("Array", "Array", nullptr, 0);
        PPtrNode(t, "data", c.elementClass, 0);
        t.EndArrayTransfer();
        t.EndTransfer();
    }

    void ManagedReferenceNode(Builder& t, const char* name)
    {
        t.BeginTransfer(name, "managedReference", nullptr, 0);
        // Must come directly after BeginTransfer, while the last node is still this one. After the
        // Leaf call, back() would be the "id" node and the flag would land there.
        t.GetTree().data->nodes.back().typeFlags |= TypeTreeNode::kFlagIsManagedReference;
        Leaf(t, "id", "int", 4, nullptr);
        t.EndTransfer();
    }

    void ManagedReferenceSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        // The returned id is not used: the node describes an "id" leaf without a value. Array
        // elements are not loaded this way.
        ScriptFieldAccess::ManagedReferenceId(ScriptFieldAccess::LoadReference(ctx.FieldAddress(c)));
        ManagedReferenceNode(ctx.GetTransfer<Builder>(), c.fieldName);
    }

    void ManagedReferenceArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Builder& t = ctx.GetTransfer<Builder>();
        // An array of references always gives the instance a "references" node.
        if (ManagedReferencesRegistry* registry = ManagedReferencesRegistry::Of(t);
            registry && registry->GetObjectCount() == 0)
            registry->AddObject(nullptr);
        t.BeginTransfer(c.fieldName, c.elementTypeName, nullptr, c.metaFlags);
        // An index is kept instead of a reference, because the nodes begun below can make the
        // vector grow and move. With five nodes before the field, top is 5.
        const size_t top = t.GetTree().data->nodes.size() - 1;
        t.BeginArrayTransfer("Array", "Array", nullptr, 0);
        t.BeginTransfer("data", "ManagedRefArrayItem", nullptr, 0);
        ManagedReferenceNode(t, "reference");
        t.EndTransfer();
        t.EndArrayTransfer();
        t.GetTree().data->nodes[top].typeFlags |= TypeTreeNode::kFlagIsArrayOfRefs;
        t.EndTransfer();
    }

    void NestedSingle(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        CommandExecutionContext nested = ScriptFieldAccess::NestedTarget(c, ctx);
        // Takes the nested commands off the shared cursor, so the outer run goes on behind them.
        // Without this they would be run a second time as fields of the outer class.
        CommandCursor run = ctx.cursor->Take(c.nestedCommandCount);
        Builder& t = ctx.GetTransfer<Builder>();
        t.BeginTransfer(c.fieldName, c.typeName, nullptr, c.metaFlags);
        RunSerializationCommands(run, ctx.transfer, nested);
        t.EndTransfer();
    }

    void NestedArray(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        Builder& t = ctx.GetTransfer<Builder>();
        t.BeginTransfer(c.fieldName, c.elementTypeName, nullptr, c.metaFlags);
        // The nested commands are taken and run once, for the single "data" node, and not once per
        // element.
        CommandCursor run = ctx.cursor->Take(c.nestedCommandCount);
        t.BeginArrayTransfer("Array", "Array", nullptr, 0);
        t.BeginTransfer("data", c.elementClass ? ScriptingApi::ClassName(c.elementClass) : "Generic Mono", nullptr, 0);
        // A copy of the context, so that the changes below do not leak into the fields that
        // follow. The null base means there is no element object, and nested describers then pass
        // no storage on.
        CommandExecutionContext element = ctx;
        element.targetIsObject = true;
        element.base = nullptr;
        element.klass = c.elementClass;
        element.inlineOffset = -1;
        RunSerializationCommands(run, ctx.transfer, element);
        t.EndTransfer();
        t.EndArrayTransfer();
        t.EndTransfer();
    }

    // Describing a type calls nothing on the instance, but the table still gets an executor to run
    // for callback commands.
    void Callback(const SerializationCommand&, CommandExecutionContext&) {}

    // No array is made here; the element executor describes the element type only.
    void ArrayField(const SerializationCommand& c, CommandExecutionContext& ctx)
    {
        ScriptArrayTarget target = ScriptFieldAccess::ReadArrayField(c, ctx, nullptr);
        CommandExecutionContext elements = ctx;
        // Points at a local, so the element executor may use the target only until it returns.
        elements.arrayTarget = &target;
        c.elementExecutor(c, elements);
    }

    // The third column is the fixed-buffer executor. It is null here because only the leaf rows
    // provide one.
    template<Describe D>
    constexpr ScriptingTraitsRow ValueRow()
    {
        return ScriptingTraitsRow{SingleNode<D>, ArrayNode<D>, nullptr};
    }

    template<const char* Type, int Size>
    constexpr ScriptingTraitsRow LeafRow()
    {
        // True for the 1- and 2-byte types. Both executors then add their extra align, and fixed
        // buffers, described with the same array executor, get it too.
        constexpr bool small = Size < 4;
        return ScriptingTraitsRow{SingleNode<DescribeLeaf<Type, Size>, small>,
            ArrayNode<DescribeLeaf<Type, Size>, small>, ArrayNode<DescribeLeaf<Type, Size>, small>};
    }
    // Inside this namespace the describers shadow the math types of the same names.
    void FillTypeTreeValueRows(ScriptingTraitsRows& rows)
    {
        rows.int32 = LeafRow<kInt, 4>();
        // Booleans are described as UInt8 and, further down, chars as UInt16: the names tell the
        // stored width and not the managed type.
        rows.boolean = LeafRow<kUInt8, 1>();
        rows.single = LeafRow<kFloat, 4>();
        rows.string = ScriptingTraitsRow{SingleNode<StringNode>, StringArrayNode, nullptr};
        rows.vector3 = ValueRow<Vector3f>();
        rows.vector3Int = ValueRow<Int3>();
        rows.vector2 = ValueRow<Vector2f>();
        rows.vector2Int = ValueRow<Int2>();
        rows.quaternion = ValueRow<Quaternionf>();
        rows.color = ValueRow<ColorRGBAf>();
        rows.bounds = ValueRow<AABB>();
        rows.boundsInt = ValueRow<BoundsIntNode>();
        rows.int16 = LeafRow<kSInt16, 2>();
        rows.int64 = LeafRow<kSInt64, 8>();
        rows.char_ = LeafRow<kUInt16, 2>();
        rows.vector4 = ValueRow<Vector4f>();
        rows.rect = ValueRow<Rectf>();
        rows.rectInt = ValueRow<RectIntNode>();
        rows.matrix4x4 = ValueRow<Matrix4x4f>();
        rows.color32 = ValueRow<ColorRGBA32>();
        rows.layerMask = ValueRow<BitField>();
        rows.propertyName = ValueRow<PropertyNameNode>();
        rows.sphericalHarmonicsL2 = ValueRow<SphericalHarmonics>();
        rows.sByte = LeafRow<kSInt8, 1>();
        rows.uInt32 = LeafRow<kUnsignedInt, 4>();
        rows.uInt64 = LeafRow<kUInt64, 8>();
        rows.double_ = LeafRow<kDouble, 8>();
    }
}

// The caller receives the table as a raw pointer from LUDEX_NEW and takes it over; nothing here
// keeps or frees it.
TransferFunctionScriptingTraits* CreateTypeTreeScriptingTraits(const SerializationScriptingClasses& classes)
{
    TransferFunctionScriptingTraits* traits = LUDEX_NEW(TransferFunctionScriptingTraits, kMemSerialization)();
    ScriptingTraitsRows rows = {};
    FillTypeTreeValueRows(rows);
    // Rows not set above, such as those of curves and gradients, are still empty at this point.
    // The rows must be complete before FillScriptingTraitsEntries turns them into entries.
    FillNativeValueScriptingTraitsRows(kTransferKindTypeTree, rows);
    FillScriptingTraitsEntries(*traits, classes, rows);

    traits->callbackExecutor = Callback;
    traits->arrayFieldExecutor = ArrayField;
    traits->nestedClass = ScriptingTraitsEntry{nullptr, NestedSingle, NestedArray, nullptr, 0, false};
    traits->managedReference = ScriptingTraitsEntry{nullptr, ManagedReferenceSingle, ManagedReferenceArray, nullptr, 0,
        false};
    // Unlike the two entries above, this one names a class, the engine's object class, and sets
    // the last flag.
    traits->objectReference = ScriptingTraitsEntry{classes.object, ObjectReferenceSingle, ObjectReferenceArray, nullptr,
        0, true};
    return traits;
}

// Script fields are serialized without reflection at transfer time: for every pair of script class
// and transfer kind a flat list of commands is built once. Each command names a field by its byte
// offset in the managed object and carries the executor that reads, writes or describes it.
#pragma once

#include <cstdint>

#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/dynamic_array.h"

// {kind, variant}: the kind byte indexes the table of executor tables; both bytes name a list.
struct TransferKindId
{
    uint8_t kind;
    uint8_t variant;

    bool operator==(const TransferKindId& o) const { return kind == o.kind && variant == o.variant; }
    bool operator!=(const TransferKindId& o) const { return !(*this == o); }
};

enum : uint8_t
{
    kTransferKindStreamedRead = 1,
    kTransferKindStreamedWrite = 3,
    kTransferKindSafeRead = 5,
    kTransferKindTypeTree = 6,
    kTransferKindRemapPPtr = 7,
};

// Kind 7: variant 1 (references only) when bit 0 of the flags is clear, variant 0 when it is set.
inline TransferKindId RemapTransferKindId(uint32_t flags)
{
    return TransferKindId{kTransferKindRemapPPtr, uint8_t((flags & 1) ? 0 : 1)};
}

struct SerializationCommand;
struct CommandExecutionContext;
typedef void (*SerializationCommandExecutor)(const SerializationCommand& command, CommandExecutionContext& context);

struct SerializationCommand
{
    SerializationCommandExecutor execute;
    ScriptingFieldPtr field;
    const char* fieldName;
    const char* typeName;
    ScriptingClassPtr typeClass;  // for a fixed buffer: the buffer's struct class
    int32_t typeKind;
    int32_t offset;  // counts the 16-byte object header
    uint8_t isManagedReference;
    uint32_t metaFlags;
    ScriptingClassPtr elementClass;  // arrays: the element class; otherwise the field's class
    int32_t elementKind;
    const char* elementTypeName;
    SerializationCommandExecutor elementExecutor;  // arrays: the per-element-type executor
    int32_t nestedCommandCount;                    // commands that follow and belong to this one
    uint8_t classIsValueType;
    ScriptingMethodPtr method;  // callback commands
    uint8_t isBeforeSerialize;
    uint8_t isAfterDeserialize;
    int32_t elementSize;  // value size of one element (arrays, fixed buffers), settled when built
    // Converting reads of a field with former keys: the keys ("a\0b\0\0", kept for the run) and the
    // field's own executor, which execute runs after handing the keys to the reader.
    const char* formerNames;
    SerializationCommandExecutor executeUnderFormerNames;
};

struct SerializationCommandList
{
    dynamic_array<SerializationCommand> commands;
    bool depthErrorReported;
    // False only when the list is known to hold no by-reference field: its run needs no registry.
    bool mayHaveManagedReferences;

    SerializationCommandList() : commands(kMemDynamicArray), depthErrorReported(false), mayHaveManagedReferences(true)
    {
    }
};

// The lists of one class, one slot per transfer kind, filled in build order.
struct ClassCommandSets
{
    enum
    {
        kSlotCount = 10
    };
    struct Slot
    {
        TransferKindId kind;
        SerializationCommandList commands;
    };

    void* reserved;
    int32_t count;
    Slot slots[kSlotCount];

    ClassCommandSets() : reserved(nullptr), count(0), slots() {}
};

struct CommandCursor
{
    const SerializationCommand* begin;
    const SerializationCommand* current;
    const SerializationCommand* end;

    CommandCursor(const SerializationCommand* b, const SerializationCommand* e) : begin(b), current(b), end(e) {}

    // Takes the next n commands off this cursor (clamped to what is left).
    CommandCursor Take(int32_t n)
    {
        const SerializationCommand* b = current;
        const int32_t left = int32_t(end - current);
        current += (n < 0 ? 0 : (n > left ? left : n));
        return CommandCursor(b, current);
    }
};

// The array an array executor works on; count -1 when there is none.
struct ScriptArrayTarget
{
    ScriptingArrayPtr array;
    int32_t count;
};

struct CommandExecutionContext
{
    bool targetIsObject;  // false: the target is a value stored inline in base
    ScriptingObjectPtr base;
    ScriptingClassPtr klass;
    int32_t inlineOffset;  // inline values: offset inside base counting base's header; -1 for objects
    CommandCursor* cursor;
    void* transfer;
    ScriptArrayTarget* arrayTarget;

    // The command's field in the target (null without a base).
    char* FieldAddress(const SerializationCommand& c) const
    {
        if (base == nullptr)
            return nullptr;
        char* b = reinterpret_cast<char*>(base);
        return targetIsObject ? b + c.offset : b + c.offset + inlineOffset - kScriptingObjectHeaderSize;
    }
    template<class Transfer>
    Transfer& GetTransfer() const
    {
        return *static_cast<Transfer*>(transfer);
    }
};

struct ScriptingTraitsEntry
{
    ScriptingClassPtr klass;
    SerializationCommandExecutor single;
    SerializationCommandExecutor array;
    SerializationCommandExecutor fixedBuffer;
    uint32_t metaFlags;
    bool emitInVariant;
};

// The executors of one transfer kind.
struct TransferFunctionScriptingTraits
{
    dynamic_array<ScriptingTraitsEntry> entries;
    SerializationCommandExecutor callbackExecutor;
    SerializationCommandExecutor arrayFieldExecutor;
    ScriptingTraitsEntry nestedClass;
    ScriptingTraitsEntry managedReference;
    ScriptingTraitsEntry objectReference;

    TransferFunctionScriptingTraits()
        : entries(kMemSerialization)
        , callbackExecutor(nullptr)
        , arrayFieldExecutor(nullptr)
        , nestedClass()
        , managedReference()
        , objectReference()
    {
    }
};

// The managed classes serialization looks up by name: the engine's (core module) and corlib's.
// Filled each time the assemblies load; all null before.
struct SerializationScriptingClasses
{
    ScriptingClassPtr object;  // LudexEngine.Object
    ScriptingClassPtr monoBehaviour;
    ScriptingClassPtr scriptableObject;
    ScriptingClassPtr iSerializationCallbackReceiver;
    ScriptingMethodPtr onBeforeSerialize;
    ScriptingMethodPtr onAfterDeserialize;
    ScriptingClassPtr serializeField;
    ScriptingClassPtr serializeReference;
    ScriptingClassPtr serializePrivateVariables;
    ScriptingClassPtr exposedReference;  // may be absent
    ScriptingClassPtr vector2, vector2Int, vector3, vector3Int, vector4, quaternion, color, color32, rect, rectInt,
        bounds, boundsInt, matrix4x4, layerMask, propertyName, sphericalHarmonicsL2;
    // Engine reference types over a native value (null until their wrappers are declared).
    ScriptingClassPtr animationCurve, gradient, rectOffset;
    ScriptingClassPtr multicastDelegate;
    ScriptingClassPtr fixedBufferAttribute;
    ScriptingClassPtr formerlySerializedAs;  // LudexEngine.Serialization.FormerlySerializedAsAttribute
    ScriptingFieldPtr formerlySerializedAsOldName;
    ScriptingClassPtr int32, boolean, single, string, byte, int16, int64, char_, sByte, uInt16, uInt32, uInt64, double_;
};
const SerializationScriptingClasses& GetSerializationScriptingClasses();

// One field under consideration while a list is built (also the parent link of nested fields).
struct FieldNode
{
    ScriptingFieldPtr field;
    ScriptingClassPtr typeClass;
    ScriptingTypePtr type;
    int32_t typeKind;
    int32_t attributeFlags;
    const char* name;
    TransferKindId kind;
    uint32_t extraMetaFlags;
    int32_t depth;
    const SerializationScriptingClasses* classes;
    const FieldNode* parent;
    ScriptingClassPtr elementClass;
    int32_t elementKind;
};

struct CommandBuildContext
{
    ScriptingClassPtr klass;
    ScriptingClassPtr rootClass;
    const SerializationScriptingClasses* classes;
    int32_t depth;
    TransferKindId kind;
    const TransferFunctionScriptingTraits* traits;
};

// Builds the lists of a class for registered kinds: called as (class, sets, depth-error mark).
typedef void (*CommandListBuilder)(ScriptingClassPtr klass, ClassCommandSets* sets, bool* depthErrorMark);

namespace SerializationCache
{
    // The class's command lists, built on a miss; null for a null class.
    ClassCommandSets* GetCacheEntry(ScriptingClassPtr klass);
    SerializationCommandList* FindCommandList(ClassCommandSets* sets, TransferKindId kind);
    // Whether a command of the list reads or writes a by-reference field.
    bool ListHasManagedReferences(const SerializationCommandList& list);
    void BuildCommandsForTransferKind(TransferKindId kind, ScriptingClassPtr klass, ClassCommandSets* sets,
        bool* depthErrorMark);
    void RegisterSerializationCacheBuilder(CommandListBuilder builder);
    void UnregisterSerializationCacheBuilder(CommandListBuilder builder);
    // Destroys every class's lists; the next use rebuilds them.
    void Clear();
}

// Appends the commands of the context's class (its serialized bases first) to the list.
void EmitSerializationCommandsForClass(const CommandBuildContext& context, SerializationCommandList& list,
    const FieldNode* parentNode, bool isBaseClass);
void EmitSerializationCommandsForField(const CommandBuildContext& context, const FieldNode& node,
    SerializationCommandList& list);

// Field selection.
bool ShouldTransferField(SerializationCommandList& list, ScriptingClassPtr walkedClass, int32_t depth, FieldNode& node,
    const SerializationScriptingClasses& classes);
bool IsSerializableCustomClass(ScriptingClassPtr klass, int mode);
// The executor-table entry of a class or null; a 64-bit enum logs the unsupported-enum error.
const ScriptingTraitsEntry* FindScriptingTraitsEntry(const TransferFunctionScriptingTraits& traits,
    ScriptingClassPtr klass, ScriptingFieldPtr field, const SerializationScriptingClasses& classes);
core::string FormatFieldDisplayName(const FieldNode& node);

// Executor tables by kind byte.
void RegisterTransferFunctionScriptingTraits(uint8_t kind, TransferFunctionScriptingTraits* traits);
const TransferFunctionScriptingTraits* GetTransferFunctionScriptingTraits(TransferKindId kind);

// Runs commands until the cursor's end on the target.
void RunSerializationCommands(CommandCursor& cursor, void* transfer, const CommandExecutionContext& target);

// The standard tables, made from the classes record.
TransferFunctionScriptingTraits* CreateStreamedReadScriptingTraits(const SerializationScriptingClasses& classes);
TransferFunctionScriptingTraits* CreateStreamedWriteScriptingTraits(const SerializationScriptingClasses& classes);
TransferFunctionScriptingTraits* CreateTypeTreeScriptingTraits(const SerializationScriptingClasses& classes);
TransferFunctionScriptingTraits* CreateSafeReadScriptingTraits(const SerializationScriptingClasses& classes);
TransferFunctionScriptingTraits* CreateRemapPPtrScriptingTraits(const SerializationScriptingClasses& classes);

// Shared by the executors of every kind.
namespace ScriptFieldAccess
{
    inline ScriptingObjectPtr LoadReference(const void* slot)
    {
        return slot ? *static_cast<ScriptingObjectPtr const*>(slot) : nullptr;
    }
    // The nested target of a nested-class command: value types inline, reference types the object in
    // the field (created, constructed and stored when null). Without a base, a value type gets a boxed
    // instance stored nowhere and a reference type a null base.
    CommandExecutionContext NestedTarget(const SerializationCommand& c, const CommandExecutionContext& ctx);
    // The target of element i of an array of nested classes; null reference elements are created,
    // constructed and stored.
    CommandExecutionContext ElementTarget(const SerializationCommand& c, const CommandExecutionContext& ctx,
        ScriptingArrayPtr array, int32_t index, int32_t elementSize);
    // The array or list behind an array command: {array, count}, count -1 when there is none.
    // listObject receives the list object for list fields (null when the field holds none).
    ScriptArrayTarget ReadArrayField(const SerializationCommand& c, const CommandExecutionContext& ctx,
        ScriptingObjectPtr* listObject);
    // Stores an array (and for lists its count) back into the field.
    void StoreArrayField(const SerializationCommand& c, const CommandExecutionContext& ctx,
        ScriptingObjectPtr listObject, const ScriptArrayTarget& target);
    // The readers' array command: the field's array or list (a missing list is made and stored once
    // its items are read) handed to the element executor, then stored back.
    void ReadIntoArrayField(const SerializationCommand& c, CommandExecutionContext& ctx);
    bool IsListField(const SerializationCommand& c);
    int32_t ElementSize(const SerializationCommand& c);
    // Runs the callback method of the command on the target.
    void InvokeCallback(const SerializationCommand& c, const CommandExecutionContext& ctx);

    // The id of the object in the thread's innermost registry of managed references (added when
    // new); -1 without one.
    int32_t ManagedReferenceId(ScriptingObjectPtr object);
}

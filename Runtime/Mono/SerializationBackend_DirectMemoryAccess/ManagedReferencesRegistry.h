// The objects that by-reference script fields hold while one script instance is transferred: each
// object is stored once, after the instance's own fields, and the fields store its id.
#pragma once

#include <map>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommands.h"

class TransferBase;
class StreamedReadTransfer;
class StreamedWriteTransfer;
class SafeBinaryRead;
class TypeTreeBuilder;
class PPtrRemapTransfer;

// A class named by its "class", "ns" and "asm" strings; the end marker names no class.
struct ReferencedManagedType
{
    core::string className;
    core::string nameSpace;
    core::string assemblyName;

    static ReferencedManagedType Terminus();
    // The identity of a class; the end marker for null.
    static ReferencedManagedType FromClass(ScriptingClassPtr klass);
    bool IsTerminus() const;
    // The class the strings name, or null (also for the end marker).
    ScriptingClassPtr ToClass() const;
};

class ManagedReferencesRegistry
{
public:
    // Becomes the transfer's registry (and the thread's innermost one) until destroyed.
    explicit ManagedReferencesRegistry(TransferBase* transfer);
    ~ManagedReferencesRegistry();
    ManagedReferencesRegistry(const ManagedReferencesRegistry&) = delete;
    ManagedReferencesRegistry& operator=(const ManagedReferencesRegistry&) = delete;

    // The registry of the transfer, else the thread's innermost one; may be null.
    static ManagedReferencesRegistry* Of(const TransferBase& transfer);
    static ManagedReferencesRegistry* Current();

    int32_t AddObject(ScriptingObjectPtr object);
    // A field that stores the object with this id once it is read; declaredClass is the field's type.
    void RecordFieldUse(int32_t id, const CommandExecutionContext& context, int32_t fieldOffset,
        ScriptingClassPtr declaredClass);
    void RecordArrayElementUse(int32_t id, ScriptingArrayPtr array, int32_t index, ScriptingClassPtr declaredClass);
    // Stores every object into its uses, when the object's class fits the declared type.
    void FillUses();

    int32_t GetObjectCount() const { return int32_t(m_Objects.size()); }
    ScriptingObjectPtr GetObject(int32_t id) const { return m_Objects[size_t(id)]; }
    void SetObject(int32_t id, ScriptingObjectPtr object);
    bool HasUses() const { return !m_Uses.empty(); }

    // The registry after the instance's fields: streamed write and read.
    void StreamedWrite(StreamedWriteTransfer& transfer);
    void StreamedRead(StreamedReadTransfer& transfer);
    // The "references" node: entries sought by their eight-digit names.
    void SafeRead(SafeBinaryRead& transfer);
    // The "references" node with its placeholder entry, and a cached tree for each entry's class.
    void BuildTypeTree(TypeTreeBuilder& builder);
    // Visits the entries' fields (objects found there are added and visited too) under meta flag 1.
    void RemapVisit(PPtrRemapTransfer& transfer);

private:
    struct Use
    {
        bool targetIsObject;
        ScriptingObjectPtr base;
        int32_t inlineOffset;
        int32_t fieldOffset;
        ScriptingArrayPtr array;
        int32_t index;
        ScriptingClassPtr declaredClass;
    };
    void GrowFor(int32_t id);
    void Pin(ScriptingObjectPtr object);

    dynamic_array<ScriptingObjectPtr> m_Objects;
    std::unordered_map<int32_t, dynamic_array<Use>> m_Uses;
    std::map<ScriptingObjectPtr, int32_t> m_ObjectIds;
    // The collector does not scan native memory; an empty vector allocates nothing.
    std::vector<ScriptingGCHandle> m_Pins;
    TransferBase* m_Transfer;
    void* m_PreviousOfTransfer;
    ManagedReferencesRegistry* m_PreviousOfThread;
};

// Whether an object read by reference may be stored into a slot of the declared type.
bool CanStoreManagedReference(ScriptingObjectPtr object, ScriptingClassPtr declaredClass);
// Whether the data may make a new instance of the class for a by-reference field.
bool CanInstantiateManagedReference(ScriptingClassPtr klass);

// Runs the class's command list of the kind on the target (built for the occasion when not cached).
void RunClassCommands(void* transfer, TransferKindId kind, const CommandExecutionContext& target);

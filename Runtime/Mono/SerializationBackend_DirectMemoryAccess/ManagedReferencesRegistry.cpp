// The registry of by-reference script fields and its streamed form.
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedReferencesRegistry.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCache.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Serialize/TypeTreeCache.h"

namespace
{
    // Collects the objects held by by-reference script fields during one transfer and handles them
    // after the instance's own fields. When writing, describing or remapping, fields obtain ids
    // through AddObject, and the registry then runs each entry's class commands, which may add
    // further entries to the same list. When reading, fields only record where an id has to go;
    // StreamedRead or SafeRead makes the objects, and FillUses stores them once all are known.
    // Registries nest through this per-thread pointer, so they must be destroyed in reverse order
    // of creation on the thread that made them.
    thread_local ManagedReferencesRegistry* t_InnermostReferenceRegistry = nullptr;

    // These three strings together form the end marker. They are part of the stored data, so
    // changing one would stop IsTerminus from recognising markers in data already written.
    const char kTerminusClass[] = "Terminus";
    const char kTerminusNamespace[] = "LudexEngine.DMAT";
    const char kTerminusAssembly[] = "FAKE_ASM";

    // The name is a slice of a longer path and need not end at a null character: for "A/B/C" the
    // first call gets "B/C" with length 1.
    ScriptingClassPtr FindNestedReferencedClass(ScriptingClassPtr outer, const char* name, size_t length)
    {
        dynamic_array<ScriptingClassPtr> nested(kMemTempAlloc);
        ScriptingApi::ClassGetNestedTypes(outer, nested);
        for (ScriptingClassPtr candidate : nested)
        {
            const char* candidateName = ScriptingApi::ClassName(candidate);
            // Comparing lengths first keeps memcmp within both names and stops "Inner" from
            // matching "InnerMost".
            if (std::strlen(candidateName) == length && std::memcmp(candidateName, name, length) == 0)
                return candidate;
        }
        return nullptr;
    }

    // The streams carry no member names, so the order class, namespace, assembly must stay the
    // same as in ReadReferencedType.
    void WriteReferencedType(StreamedWriteTransfer& transfer, ReferencedManagedType type)
    {
        transfer.TransferString(type.className);
        transfer.TransferString(type.nameSpace);
        transfer.TransferString(type.assemblyName);
    }

    ReferencedManagedType ReadReferencedType(StreamedReadTransfer& transfer)
    {
        ReferencedManagedType type;
        transfer.TransferString(type.className);
        transfer.TransferString(type.nameSpace);
        transfer.TransferString(type.assemblyName);
        return type;
    }

    // One "ReferencedObject" node of the converting read: the object it describes, or null when
    // the node, its class or its "data" is missing.
    ScriptingObjectPtr SafeReadReferencedEntry(SafeBinaryRead& t, const char* name)
    {
        // An absent node was never entered, so it must not be ended; each successful BeginTransfer
        // below has its own EndTransfer.
        if (t.BeginTransfer(name, "ReferencedObject", nullptr, true) == SafeBinaryRead::kNotFound)
            return nullptr;
        ReferencedManagedType type;
        // Without a "type" node the strings stay empty, ToClass returns null, and the function
        // ends with a null object.
        if (t.BeginTransfer("type", "ReferencedManagedType", nullptr, true) != SafeBinaryRead::kNotFound)
        {
            t.Transfer(type.className, "class");
            t.Transfer(type.nameSpace, "ns");
            t.Transfer(type.assemblyName, "asm");
            t.EndTransfer();
        }
        ScriptingObjectPtr object = nullptr;
        ScriptingClassPtr klass = type.ToClass();
        // The class check comes first, so "data" is entered only for a class that can be made, and
        // the EndTransfer inside the block always has its matching begin.
        if (CanInstantiateManagedReference(klass) &&
            t.BeginTransfer("data", "ReferencedObjectData", nullptr, true) != SafeBinaryRead::kNotFound)
        {
            object = ScriptingApi::NewObject(klass);
            if (object)
                RunClassCommands(&t, TransferKindId{kTransferKindSafeRead, 0},
                    CommandExecutionContext{true, object, klass, -1, nullptr, &t, nullptr});
            t.EndTransfer();
        }
        t.EndTransfer();
        return object;
    }

    // The strings here are only samples that give the leaves their type. "data" stays empty
    // because its content differs per class; BuildTypeTree caches those trees separately.
    void DescribeReferencedPlaceholder(TypeTreeBuilder& b)
    {
        b.BeginTransfer("xxxxxxxx", "ReferencedObject", nullptr, 0);
        b.BeginTransfer("type", "ReferencedManagedType", nullptr, 0x200000);
        core::string text;
        b.Transfer(text, "class");
        b.Transfer(text, "ns");
        b.Transfer(text, "asm");
        b.EndTransfer();
        b.BeginTransfer("data", "ReferencedObjectData", nullptr, 0);
        b.EndTransfer();
        b.EndTransfer();
    }
}

ReferencedManagedType ReferencedManagedType::Terminus()
{
    return ReferencedManagedType{core::string(kTerminusClass), core::string(kTerminusNamespace),
        core::string(kTerminusAssembly)};
}

// Nested classes are named from the outside in, separated by slashes. For C inside B inside A,
// className goes from "C" to "B/C" to "A/B/C".
ReferencedManagedType ReferencedManagedType::FromClass(ScriptingClassPtr klass)
{
    if (!klass)
        return Terminus();
    ReferencedManagedType type;
    type.className = ScriptingApi::ClassName(klass);
    ScriptingClassPtr outermost = klass;
    for (ScriptingClassPtr outer = ScriptingApi::ClassDeclaringClass(klass); outer;
         outer = ScriptingApi::ClassDeclaringClass(outer))
    {
        core::string chain(ScriptingApi::ClassName(outer));
        chain.append("/");
        chain.append(type.className);
        type.className = chain;
        outermost = outer;
    }
    // The namespace comes from the outermost class, because ToClass uses it to look up the first
    // name of the chain.
    type.nameSpace = ScriptingApi::ClassNamespace(outermost);
    if (const char* assembly = ScriptingApi::ClassAssemblyName(klass))
        type.assemblyName = assembly;
    return type;
}

// All three strings must match, so a script class that is merely called "Terminus" in another
// namespace or assembly still counts as a class.
bool ReferencedManagedType::IsTerminus() const
{
    return className == kTerminusClass && nameSpace == kTerminusNamespace && assemblyName == kTerminusAssembly;
}

ScriptingClassPtr ReferencedManagedType::ToClass() const
{
    // An empty class name is what StreamedWrite stores for a null entry, so it has to give null
    // here, just like the end marker.
    if (IsTerminus() || className.empty())
        return nullptr;
    ScriptingImagePtr image = ScriptingApi::FindAssemblyImage(GetScriptingDomain(), assemblyName.c_str());
    if (!image)
        return nullptr;
    const char* name = className.c_str();
    const char* slash = std::strchr(name, '/');
    if (!slash)
        return ScriptingApi::FindClassInImage(image, nameSpace.c_str(), name);
    // Only the outermost name is looked up in the image; for "A/B/C" this is "A", cut at the first
    // slash.
    core::string outerName(name, size_t(slash - name));
    ScriptingClassPtr klass = ScriptingApi::FindClassInImage(image, nameSpace.c_str(), outerName.c_str());
    // Goes one nesting level down per round: "B" with length 1, then "C", after which no slash is
    // left and the loop ends. A level that is not found makes klass null and ends it too.
    while (klass && slash)
    {
        const char* part = slash + 1;
        slash = std::strchr(part, '/');
        klass = FindNestedReferencedClass(klass, part, slash ? size_t(slash - part) : std::strlen(part));
    }
    return klass;
}

// The class name comes from stored data, so this check has to pass before NewObject is called. The
// null test must stay first because the other tests take the class.
bool CanInstantiateManagedReference(ScriptingClassPtr klass)
{
    return klass && !ScriptingApi::ClassIsValueType(klass) && !ScriptingApi::ClassIsInterface(klass) &&
        !(ScriptingApi::ClassIsAbstract(klass) & 1) && !ScriptingApi::ClassIsGeneric(klass) &&
        IsSerializableCustomClass(klass, 1);
}

// Null fits any slot. A null declared class skips only the type comparison; the object's own class
// must still be one that can be made.
bool CanStoreManagedReference(ScriptingObjectPtr object, ScriptingClassPtr declaredClass)
{
    if (!object)
        return true;
    ScriptingClassPtr actual = ScriptingApi::ObjectClass(object);
    if (!CanInstantiateManagedReference(actual))
        return false;
    return !declaredClass || actual == declaredClass || ScriptingApi::ClassIsSubclassOf(actual, declaredClass);
}

void RunClassCommands(void* transfer, TransferKindId kind, const CommandExecutionContext& target)
{
    ClassCommandSets* sets = SerializationCache::GetCacheEntry(target.klass);
    SerializationCommandList* list = sets ? SerializationCache::FindCommandList(sets, kind) : nullptr;
    // Declared outside the block because list may point to it until the commands have run.
    SerializationCommandList temporary;
    if (!list)
    {
        const TransferFunctionScriptingTraits* traits = GetTransferFunctionScriptingTraits(kind);
        // A kind without traits has nothing to build commands from, so the target is left as it
        // is.
        if (!traits)
            return;
        CommandBuildContext context = {target.klass, target.klass, &GetSerializationScriptingClasses(), 0, kind,
            traits};
        EmitSerializationCommandsForClass(context, temporary, nullptr, false);
        list = &temporary;
    }
    CommandCursor cursor(list->commands.begin(), list->commands.end());
    RunSerializationCommands(cursor, transfer, target);
}

// The two previous registries are saved in the initializer list, before the body replaces them.
// With a null transfer only the thread's pointer changes.
ManagedReferencesRegistry::ManagedReferencesRegistry(TransferBase* transfer)
    : m_Objects(kMemTempAlloc)
    , m_Transfer(transfer)
    , m_PreviousOfTransfer(transfer ? transfer->GetManagedReferenceRegistry() : nullptr)
    , m_PreviousOfThread(t_InnermostReferenceRegistry)
{
    if (m_Transfer)
        m_Transfer->SetManagedReferenceRegistry(this);
    t_InnermostReferenceRegistry = this;
}

ManagedReferencesRegistry::~ManagedReferencesRegistry()
{
    if (m_Transfer)
        m_Transfer->SetManagedReferenceRegistry(m_PreviousOfTransfer);
    t_InnermostReferenceRegistry = m_PreviousOfThread;
    // The pins are released last; from here on, an object that nothing else refers to may be
    // collected.
    for (ScriptingGCHandle& pin : m_Pins)
        pin.Release();
}

ManagedReferencesRegistry* ManagedReferencesRegistry::Of(const TransferBase& transfer)
{
    // The transfer's own registry takes precedence, so a transfer keeps its registry even when
    // another one has since become the thread's innermost.
    if (void* registry = transfer.GetManagedReferenceRegistry())
        return static_cast<ManagedReferencesRegistry*>(registry);
    return t_InnermostReferenceRegistry;
}

ManagedReferencesRegistry* ManagedReferencesRegistry::Current()
{
    return t_InnermostReferenceRegistry;
}

void ManagedReferencesRegistry::Pin(ScriptingObjectPtr object)
{
    if (!object)
        return;
    // The handle is created in its final place and then acquired, so no acquired handle has to be
    // copied into the vector. An object pinned twice simply has two handles, each released once.
    m_Pins.emplace_back();
    m_Pins.back().AcquireStrong(object);
}

// Ids are positions in m_Objects, given in order of first use: adding a, null, a returns 0, 1, 0.
// Null gets an entry of its own like an object does.
int32_t ManagedReferencesRegistry::AddObject(ScriptingObjectPtr object)
{
    auto found = m_ObjectIds.find(object);
    if (found != m_ObjectIds.end())
        return found->second;
    const int32_t id = int32_t(m_Objects.size());
    m_Objects.push_back(object);
    // The map is keyed by address. The pin below keeps the object alive, so its address cannot
    // pass to a different object while the map still holds it.
    m_ObjectIds.emplace(object, id);
    Pin(object);
    return id;
}

void ManagedReferencesRegistry::SetObject(int32_t id, ScriptingObjectPtr object)
{
    // An id outside the list is ignored. A valid one replaces the entry but not the address map,
    // so AddObject does not recognise objects set here.
    if (id < 0 || id >= GetObjectCount())
        return;
    m_Objects[size_t(id)] = object;
    Pin(object);
}

// An id not yet below the count adds one null entry, whatever the id: the list grows by at most one
// entry per use read, never by a number taken from the data.
void ManagedReferencesRegistry::GrowFor(int32_t id)
{
    // With two entries, id 50 raises the count to 3, not 51. Its use stays recorded under 50 and
    // is filled only if the list grows that far; a negative id adds nothing.
    if (id >= GetObjectCount())
        m_Objects.push_back(nullptr);
}

void ManagedReferencesRegistry::RecordFieldUse(int32_t id, const CommandExecutionContext& context, int32_t fieldOffset,
    ScriptingClassPtr declaredClass)
{
    GrowFor(id);
    // The list has grown even if there is no target to store into, so the entry count does not
    // depend on whether the field can be written.
    if (!context.base)
        return;
    // Only the address is kept, so the target must stay alive and in place until FillUses has run.
    m_Uses[id].push_back(
        Use{context.targetIsObject, context.base, context.inlineOffset, fieldOffset, nullptr, -1, declaredClass});
}

void ManagedReferencesRegistry::RecordArrayElementUse(int32_t id, ScriptingArrayPtr array, int32_t index,
    ScriptingClassPtr declaredClass)
{
    GrowFor(id);
    // The index is checked here because FillUses takes it as it is. The array is then pinned, as
    // it may not yet be reachable from any field.
    if (!array || index < 0 || index >= ScriptingApi::ArrayLength(array))
        return;
    Pin(array);
    m_Uses[id].push_back(Use{true, nullptr, -1, 0, array, index, declaredClass});
}

// Runs after all entries are read, since an entry may refer to one with a higher id. Ids whose
// object could not be made store null into their uses.
void ManagedReferencesRegistry::FillUses()
{
    for (int32_t id = 0; id < GetObjectCount(); ++id)
    {
        auto uses = m_Uses.find(id);
        if (uses == m_Uses.end())
            continue;
        ScriptingObjectPtr object = m_Objects[size_t(id)];
        for (const Use& use : uses->second)
        {
            ScriptingObjectPtr stored = object;
            // The check is made per use: one object can go into a field of its own class and still
            // be refused by another field of an unrelated type.
            if (!CanStoreManagedReference(object, use.declaredClass))
            {
                LUDEX_LOG_ERROR(
                    "The referenced object of class '%s' cannot be stored in a field of type '%s'; "
                    "the field is set to null.",
                    ScriptingApi::ClassName(ScriptingApi::ObjectClass(object)),
                    use.declaredClass ? ScriptingApi::ClassName(use.declaredClass) : "?");
                stored = nullptr;
            }
            void* slot;
            if (use.array)
                slot = ScriptingArrayElementPtr(use.array, int32_t(sizeof(void*)), use.index);
            else
            {
                // Field offsets include the object header. For a value stored inline, the header
                // is taken off again: with a 16-byte header, inline offset 32 and field offset 24,
                // the slot is at base + 40.
                char* base = reinterpret_cast<char*>(use.base);
                slot = use.targetIsObject
                    ? base + use.fieldOffset
                    : base + use.fieldOffset + use.inlineOffset - kScriptingObjectHeaderSize;
            }
            ScriptingApi::StoreReference(slot, stored);
        }
    }
}

void ManagedReferencesRegistry::StreamedWrite(StreamedWriteTransfer& transfer)
{
    // Without objects not even the end marker is written; StreamedRead likewise reads nothing when
    // its fields recorded none.
    if (m_Objects.empty())
        return;
    // Writing an entry's fields may add objects: the bound is read again after every entry.
    for (int32_t id = 0; id < GetObjectCount(); ++id)
    {
        ScriptingObjectPtr object = m_Objects[size_t(id)];
        if (!object)
        {
            // A null entry is three empty strings with no fields after them. It must still be
            // written, because the reader finds ids by counting entries.
            WriteReferencedType(transfer, ReferencedManagedType());
            continue;
        }
        ScriptingClassPtr klass = ScriptingApi::ObjectClass(object);
        WriteReferencedType(transfer, ReferencedManagedType::FromClass(klass));
        RunClassCommands(&transfer, TransferKindId{kTransferKindStreamedWrite, 0},
            CommandExecutionContext{true, object, klass, -1, nullptr, &transfer, nullptr});
    }
    // The marker follows the last entry, where StreamedRead consumes one more type after its loop.
    WriteReferencedType(transfer, ReferencedManagedType::Terminus());
}

void ManagedReferencesRegistry::StreamedRead(StreamedReadTransfer& transfer)
{
    if (m_Objects.empty() || m_Uses.empty())
        return;
    // The number of entries is not in the stream; it follows from the ids the fields recorded.
    // Reading an entry's fields may record more, so the bound is read again each round.
    for (int32_t id = 0; id < GetObjectCount(); ++id)
    {
        if (transfer.GetCachedReader().IsOutOfBounds())
            break;
        const ReferencedManagedType type = ReadReferencedType(transfer);
        ScriptingClassPtr klass = type.ToClass();
        // The stream has no length for an entry's fields: a class that cannot be made reads none.
        if (!CanInstantiateManagedReference(klass))
            continue;
        ScriptingObjectPtr object = ScriptingApi::NewObject(klass);
        if (!object)
            continue;
        // Registering the object before its fields are read pins it while those reads allocate
        // other objects.
        SetObject(id, object);
        RunClassCommands(&transfer, TransferKindId{kTransferKindStreamedRead, 0},
            CommandExecutionContext{true, object, klass, -1, nullptr, &transfer, nullptr});
    }
    // Moves past the end marker so that whatever follows starts at the right position; the strings
    // themselves are not compared.
    ReadReferencedType(transfer);
    FillUses();
}

void ManagedReferencesRegistry::SafeRead(SafeBinaryRead& transfer)
{
    if (m_Objects.empty())
        return;
    if (transfer.BeginTransfer("references", "ManagedReferencesRegistry", nullptr, true) != SafeBinaryRead::kNotFound)
    {
        if (!m_Uses.empty())
        {
            // Reading an entry may record uses of further ids: the bound is read again every time.
            for (int32_t id = 0; id < GetObjectCount(); ++id)
            {
                if (transfer.GetCachedReader().IsOutOfBounds())
                    break;
                char name[16];
                // Eight hexadecimal digits and the terminator take 9 of the 16 bytes; id 26
                // becomes "0000001A".
                std::snprintf(name, sizeof(name), "%08X", unsigned(id));
                // An entry that is missing or cannot be made leaves its slot null, and the
                // following ids are still looked up by their own names.
                if (ScriptingObjectPtr object = SafeReadReferencedEntry(transfer, name))
                    SetObject(id, object);
            }
            SafeReadReferencedEntry(transfer, "EndOfObjectListMarker");
        }
        transfer.EndTransfer();
    }
    // Without entries every use receives null.
    FillUses();
}

void ManagedReferencesRegistry::BuildTypeTree(TypeTreeBuilder& builder)
{
    if (m_Objects.empty())
        return;
    builder.BeginTransfer("references", "ManagedReferencesRegistry", nullptr, 1);
    // Marks the node begun just above, so it must run before another node is added behind it.
    builder.GetTree().data->nodes.back().typeFlags |= TypeTreeNode::kFlagIsManagedReferenceRegistry;
    DescribeReferencedPlaceholder(builder);
    builder.EndTransfer();

    // Each entry's class gets its own tree; building one may add further objects.
    for (int32_t id = 0; id < GetObjectCount(); ++id)
    {
        ScriptingObjectPtr object = m_Objects[size_t(id)];
        if (!object)
            continue;
        ScriptingClassPtr klass = ScriptingApi::ObjectClass(object);
        TypeTree tree(kMemTypeTree);
        TypeTreeBuilder entry(tree, builder.GetFlags());
        // The entry's builder shares this registry, so by-reference fields inside the entry add
        // their objects to the list being walked.
        entry.SetManagedReferenceRegistry(this);
        entry.BeginTransfer("Base", ScriptingApi::ClassName(klass), nullptr, 0);
        RunClassCommands(&entry, TransferKindId{kTransferKindTypeTree, 0},
            CommandExecutionContext{true, object, klass, -1, nullptr, &entry, nullptr});
        entry.EndTransfer();
        TypeTreeCache::AddManagedReferenceTree(klass, builder.GetFlags(), tree);
    }
}

void ManagedReferencesRegistry::RemapVisit(PPtrRemapTransfer& transfer)
{
    if (m_Objects.empty())
        return;
    // One push covers the whole walk, including entries added on the way, and is undone after the
    // loop.
    transfer.PushMetaFlags(1);
    for (int32_t id = 0; id < GetObjectCount(); ++id)
    {
        ScriptingObjectPtr object = m_Objects[size_t(id)];
        if (!object)
            continue;
        if (ManagedObjectVisitor* visitor = transfer.GetManagedObjectVisitor())
            visitor->VisitManagedObject(object, transfer.GetMetaFlags());
        ScriptingClassPtr klass = ScriptingApi::ObjectClass(object);
        RunClassCommands(&transfer, RemapTransferKindId(transfer.GetFlags()),
            CommandExecutionContext{true, object, klass, -1, nullptr, &transfer, nullptr});
    }
    transfer.PopMetaFlags();
}

namespace ScriptFieldAccess
{
    int32_t ManagedReferenceId(ScriptingObjectPtr object)
    {
        // Without an active registry on this thread there is no id to give, and the result is -1.
        return t_InnermostReferenceRegistry ? t_InnermostReferenceRegistry->AddObject(object) : -1;
    }
}

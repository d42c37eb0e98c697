/*
 * Drives script objects through per-class command lists, turning their fields into JSON members
 * and back. Registration puts read and write tables into the command system and has both lists
 * built along with a class's others. A root call sets up a ManagedReferencesRegistry over the
 * transfer, runs the class's commands, and handles "references" only if the registry then holds
 * entries. Referenced objects go through the same RunJSONClassCommands, so their own fields can
 * add more ids while the loop is running. On reading, the places that use an id are filled last,
 * once the entries have been read.
 */
#include "Modules/JSONSerialize/JSONScriptingObject.h"

#include <cstdio>

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedReferencesRegistry.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"

namespace
{
    // Both member names are shared by the write and read functions below, so a change here alters
    // the format in both directions.
    const char kJSONReferencesMember[] = "references";
    const char kJSONEndMarkerMember[] = "EndOfObjectListMarker";

    // ---- registration ---------------------------------------------------------------------------

    void CreateJSONTraitsCaches()
    {
        // Without the basic script classes there is nothing to build tables from, so none are
        // registered. RunJSONClassCommands then finds no traits and returns without touching the
        // target, unless the class already has a list.
        const SerializationScriptingClasses& classes = GetSerializationScriptingClasses();
        if (!classes.int32 || !classes.object)
            return;
        RegisterTransferFunctionScriptingTraits(kTransferKindJSONRead, CreateJSONReadScriptingTraits(classes));
        RegisterTransferFunctionScriptingTraits(kTransferKindJSONWrite, CreateJSONWriteScriptingTraits(classes));
    }

    // The tables belong to the command system, which frees them with its own.
    void ReleaseJSONTraitsCaches() {}

    // Reading and writing get separate lists because each kind has its own executors. Both are
    // built into the same sets, where RunJSONClassCommands later finds them by kind.
    void BuildJSONSerializationCommands(ScriptingClassPtr klass, ClassCommandSets* sets, bool* depthErrorMark)
    {
        SerializationCache::BuildCommandsForTransferKind(TransferKindId{kTransferKindJSONRead, 0}, klass, sets,
            depthErrorMark);
        SerializationCache::BuildCommandsForTransferKind(TransferKindId{kTransferKindJSONWrite, 0}, klass, sets,
            depthErrorMark);
    }

    bool g_JSONTransferBackendsRegistered = false;

    // ---- the "references" member ----------------------------------------------------------------

    ReferencedManagedType JSONReferencedTypeOf(ScriptingObjectPtr object)
    {
        // A null object gives a default type, so its entry still has the "type" member with its
        // three strings.
        return object ? ReferencedManagedType::FromClass(ScriptingApi::ObjectClass(object)) : ReferencedManagedType();
    }

    // The names "class", "ns" and "asm" must stay the same as those ReadJSONReferencedEntry asks
    // for.
    void WriteJSONReferencedType(JSONWrite& w, const ReferencedManagedType& type)
    {
        w.TransferWith("type", 0x200000, [&] {
            w.Transfer(type.className, "class");
            w.Transfer(type.nameSpace, "ns");
            w.Transfer(type.assemblyName, "asm");
        });
    }

    // One entry: the object found under the name, or null (absent entry, unknown class, end marker).
    ScriptingObjectPtr ReadJSONReferencedEntry(JSONRead& r, const char* name)
    {
        // Stays null unless the entry, its type, a usable class and the "data" member are all
        // found. An entry without "data" therefore creates no object.
        ScriptingObjectPtr object = nullptr;
        r.TransferWith(name, 0, "ReferencedObject", false, [&](const JSONValue&) {
            ReferencedManagedType type;
            // The type has to be read before "data", since it decides which class to instantiate
            // and whose commands then read the fields.
            r.TransferWith("type", 0, "ReferencedManagedType", false, [&](const JSONValue&) {
                r.Transfer(type.className, "class");
                r.Transfer(type.nameSpace, "ns");
                r.Transfer(type.assemblyName, "asm");
            });
            if (type.IsTerminus())
                return;
            ScriptingClassPtr klass = type.ToClass();
            if (!CanInstantiateManagedReference(klass))
                return;
            r.TransferWith("data", 0, "ReferencedObjectData", false, [&](const JSONValue&) {
                // No constructor runs: fields the data lacks stay zero.
                object = ScriptingApi::NewObject(klass);
                if (object)
                    RunJSONClassCommands(&r, kTransferKindJSONRead,
                        CommandExecutionContext{true, object, klass, -1, nullptr, &r, nullptr});
            });
        });
        return object;
    }
}

void RegisterJSONTransferBackends()
{
    if (g_JSONTransferBackendsRegistered)
        return;
    g_JSONTransferBackendsRegistered = true;
    RegisterScriptingClassesCallbacks(CreateJSONTraitsCaches, ReleaseJSONTraitsCaches);
    // The builder covers classes whose lists are built from now on. A class whose lists were built
    // earlier has no JSON list and takes the temporary one in RunJSONClassCommands.
    SerializationCache::RegisterSerializationCacheBuilder(BuildJSONSerializationCommands);
    // Assemblies loaded before the module: their tables now.
    if (!GetTransferFunctionScriptingTraits(TransferKindId{kTransferKindJSONRead, 0}))
        CreateJSONTraitsCaches();
}

// Takes back the two callbacks and the builder, each of which sits in its own list. The flag makes
// a call without a prior registration do nothing.
void UnregisterJSONTransferBackends()
{
    if (!g_JSONTransferBackendsRegistered)
        return;
    g_JSONTransferBackendsRegistered = false;
    GetScriptingClassesInitCallbacks().Unregister(CreateJSONTraitsCaches);
    GetScriptingClassesCleanupCallbacks().Unregister(ReleaseJSONTraitsCaches);
    SerializationCache::UnregisterSerializationCacheBuilder(BuildJSONSerializationCommands);
}

// The transfer arrives untyped, so kind must match it: a JSONRead with kTransferKindJSONRead, a
// JSONWrite with kTransferKindJSONWrite. The target's klass selects the list.
void RunJSONClassCommands(void* transfer, uint8_t kind, const CommandExecutionContext& target,
    ClassCommandSets** holder)
{
    ClassCommandSets* local = nullptr;
    // With a holder, the sets found are stored in the caller's variable and the lookup is skipped
    // next time. A holder must therefore stay with one class, because a filled one is used without
    // comparing it to target.klass.
    ClassCommandSets** slot = holder ? holder : &local;
    if (!*slot)
        *slot = SerializationCache::GetCacheEntry(target.klass);
    SerializationCommandList* list = SerializationCache::FindCommandList(*slot, TransferKindId{kind, 0});
    // Declared outside the block because the cursor below refers to its commands until the run
    // ends.
    SerializationCommandList temporary;
    if (!list)
    {
        const TransferFunctionScriptingTraits* traits = GetTransferFunctionScriptingTraits(TransferKindId{kind, 0});
        if (!traits)
            return;
        CommandBuildContext context = {target.klass, target.klass, &GetSerializationScriptingClasses(), 0,
            TransferKindId{kind, 0}, traits};
        EmitSerializationCommandsForClass(context, temporary, nullptr, false);
        list = &temporary;
    }
    CommandCursor cursor(list->commands.begin(), list->commands.end());
    RunSerializationCommands(cursor, transfer, target);
}

void JSONWriteScriptingObject(JSONWrite& writer, ScriptingObjectPtr object, ScriptingClassPtr klass,
    ClassCommandSets** holder)
{
    if (!object || !klass)
        return;
    // The registry has to exist before the fields run, so that managed references met on the way
    // are counted in it. An object without any gets no "references" member.
    ManagedReferencesRegistry registry(&writer);
    RunJSONClassCommands(&writer, kTransferKindJSONWrite,
        CommandExecutionContext{true, object, klass, -1, nullptr, &writer, nullptr}, holder);
    if (registry.GetObjectCount() > 0)
        WriteJSONManagedReferences(writer, registry);
}

void JSONReadScriptingObject(JSONRead& reader, ScriptingObjectPtr object, ScriptingClassPtr klass,
    ClassCommandSets** holder)
{
    if (!object || !klass)
        return;
    // The read executors get at the registry through the reader's managed transfer context while
    // the fields are read. Ids met there decide whether "references" is looked up at all.
    ManagedReferencesRegistry registry(&reader);
    RunJSONClassCommands(&reader, kTransferKindJSONRead,
        CommandExecutionContext{true, object, klass, -1, nullptr, &reader, nullptr}, holder);
    if (registry.GetObjectCount() > 0)
        ReadJSONManagedReferences(reader, registry);
}

void WriteJSONManagedReferences(JSONWrite& w, ManagedReferencesRegistry& registry)
{
    w.TransferWith(kJSONReferencesMember, 1, [&] {
        // Writing an entry's data may add objects: the count is read again on every pass.
        for (int32_t id = 0; id < registry.GetObjectCount(); ++id)
        {
            char name[16];
            // Eight upper-case hex digits, so id 26 becomes "0000001A". The reader builds its
            // names with the same format, and the two must agree.
            std::snprintf(name, sizeof(name), "%08X", unsigned(id));
            ScriptingObjectPtr object = registry.GetObject(id);
            w.TransferWith(name, 0, [&] {
                // The type and the commands come from the object's actual class, not from the
                // declared type of the field that refers to it.
                WriteJSONReferencedType(w, JSONReferencedTypeOf(object));
                w.TransferWith("data", 0, [&] {
                    if (object)
                        RunJSONClassCommands(&w, kTransferKindJSONWrite,
                            CommandExecutionContext{true, object, ScriptingApi::ObjectClass(object), -1, nullptr, &w,
                                nullptr});
                });
            });
        }
        // The marker comes after the last id. Its terminus type makes ReadJSONReferencedEntry
        // return null before it looks at "data".
        w.TransferWith(kJSONEndMarkerMember, 0, [&] {
            WriteJSONReferencedType(w, ReferencedManagedType::Terminus());
            w.TransferWith("data", 0, [] {});
        });
    });
}

void ReadJSONManagedReferences(JSONRead& r, ManagedReferencesRegistry& registry)
{
    r.TransferWith(kJSONReferencesMember, 1, "ManagedReferencesRegistry", true, [&](const JSONValue&) {
        if (!registry.HasUses())
            return;
        // Reading an entry may meet further ids: the bound is read again every time.
        for (int32_t id = 0; id < registry.GetObjectCount(); ++id)
        {
            char name[16];
            std::snprintf(name, sizeof(name), "%08X", unsigned(id));
            // An id whose entry yields no object is not passed to SetObject, and the loop goes on
            // with the next one.
            if (ScriptingObjectPtr object = ReadJSONReferencedEntry(r, name))
                registry.SetObject(id, object);
        }
        ReadJSONReferencedEntry(r, kJSONEndMarkerMember);
    });
    // Runs after the loop because an entry can refer to a higher id: if entry 0 uses id 3, that
    // object does not exist while entry 0 is being read. It stands outside the callback, so it
    // also runs when "references" is absent.
    registry.FillUses();
}

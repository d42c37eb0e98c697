// Script objects written to and read from JSON through the command lists of transfer kinds 8
// (JSON write) and 9 (JSON read), and the module's registration with the command system.
#pragma once

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommands.h"
#include "Runtime/Serialize/JSON/JSONRead.h"
#include "Runtime/Serialize/JSON/JSONWrite.h"

class ManagedReferencesRegistry;

enum : uint8_t
{
    kTransferKindJSONWrite = 8,
    kTransferKindJSONRead = 9,
};

// The object's serializable fields become members of the writer's current node, followed by
// "references" when it holds managed references. holder keeps the class's lists between calls.
void JSONWriteScriptingObject(JSONWrite& writer, ScriptingObjectPtr object, ScriptingClassPtr klass,
    ClassCommandSets** holder = nullptr);
// The object's fields filled from the reader's current node, "references" included.
void JSONReadScriptingObject(JSONRead& reader, ScriptingObjectPtr object, ScriptingClassPtr klass,
    ClassCommandSets** holder = nullptr);

TransferFunctionScriptingTraits* CreateJSONWriteScriptingTraits(const SerializationScriptingClasses& classes);
TransferFunctionScriptingTraits* CreateJSONReadScriptingTraits(const SerializationScriptingClasses& classes);

// Installs the kind 8 and 9 tables each time the assemblies load (now too, when they are loaded)
// and compiles both lists whenever a class's lists are built. Repeated calls change nothing.
void RegisterJSONTransferBackends();
void UnregisterJSONTransferBackends();

// The "references" member: written after the root's fields, read when an id was met.
void WriteJSONManagedReferences(JSONWrite& writer, ManagedReferencesRegistry& registry);
void ReadJSONManagedReferences(JSONRead& reader, ManagedReferencesRegistry& registry);

// Runs the class's list of the kind on the target (a temporary list when the class has none).
void RunJSONClassCommands(void* transfer, uint8_t kind, const CommandExecutionContext& target,
    ClassCommandSets** holder = nullptr);

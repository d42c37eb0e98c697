// Transfer kind 13: script fields filled from the remote configuration's value tree, each field
// from the member of its name in one object node.
#pragma once

#include <cstdint>

#include "Modules/Analytics/CoreStats/RemoteConfigRead.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommands.h"

enum : uint8_t
{
    kTransferKindRemoteConfig = 13,
};

// Installs the kind-13 table each time the assemblies load (now too, when they are loaded) and
// builds every class's kind-13 list with its other lists. Repeated calls change nothing.
void RegisterAnalyticsConfigTransfer();
void UnregisterAnalyticsConfigTransfer();

void CreateConfigTransferTraitsCache();
void FillConfigTransferTraitsCache(TransferFunctionScriptingTraits& traits,
    const SerializationScriptingClasses& classes);
void BuildConfigTransferCommands(ScriptingClassPtr klass, ClassCommandSets* sets, bool* depthErrorMark);
void RunConfigTransferCommands(CommandCursor& cursor, RemoteConfigRead& transfer,
    const CommandExecutionContext& target);

// Fills the object's fields from the members of map with the class's kind-13 list; the managed
// references met are resolved from the registry the call makes. Hold the store's lock.
void ApplyRemoteConfigToObject(const RemoteConfigMap& map, ScriptingObjectPtr object, uint32_t flags = 0);

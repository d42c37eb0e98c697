// Converters from a message's native argument to the managed object a script's message method
// receives, one per argument type. A module installs those of its messages when it initialises and
// removes them at clean-up. An argument type without one passes the managed wrapper of an engine
// object, or null.
#pragma once

#include "Runtime/BaseClasses/MessageIdentifier.h"

typedef ScriptingObjectPtr (*MessageArgumentConverter)(const MessageArgument& argument);

// Installs the converter for arguments of that type, replacing any; null removes it.
void SetMessageArgumentConverter(const ClassDescriptor* type, MessageArgumentConverter converter);
// The converter for arguments of that type, or null.
MessageArgumentConverter GetMessageArgumentConverter(const ClassDescriptor* type);

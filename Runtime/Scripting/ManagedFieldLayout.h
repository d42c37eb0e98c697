// Checks of a managed class's field layout against the native record the engine copies into it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/dynamic_array.h"

// The class's instance fields, in declaration order (statics left out).
void GetInstanceFields(ScriptingClassPtr klass, dynamic_array<ScriptingFieldPtr>& out);
// Whether fields 0..count-1 lie at the given offsets from the first one.
bool FieldsLieAt(const dynamic_array<ScriptingFieldPtr>& fields, const size_t* offsets, size_t count);
// Whether the field is an array of the element class.
bool FieldIsArrayOf(ScriptingFieldPtr field, ScriptingClassPtr element);

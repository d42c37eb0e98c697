#include "Runtime/Scripting/ManagedFieldLayout.h"

namespace
{
    const uint32_t kFieldStatic = 0x10;
}

void GetInstanceFields(ScriptingClassPtr klass, dynamic_array<ScriptingFieldPtr>& out)
{
    dynamic_array<ScriptingFieldPtr> all(kMemTempAlloc);
    ScriptingApi::ClassGetFields(klass, all);
    for (ScriptingFieldPtr field : all)
        if (!(ScriptingApi::FieldFlags(field) & kFieldStatic))
            out.push_back(field);
}

bool FieldsLieAt(const dynamic_array<ScriptingFieldPtr>& fields, const size_t* offsets, size_t count)
{
    if (fields.size() < count)
        return false;
    const int32_t base = ScriptingApi::FieldOffset(fields[0]);
    for (size_t i = 0; i < count; ++i)
        if (ScriptingApi::FieldOffset(fields[i]) - base != int32_t(offsets[i]))
            return false;
    return true;
}

bool FieldIsArrayOf(ScriptingFieldPtr field, ScriptingClassPtr element)
{
    ScriptingClassPtr arrayClass = ScriptingApi::TypeClass(ScriptingApi::FieldType(field));
    return arrayClass && ScriptingApi::ClassElementClass(arrayClass) == element;
}

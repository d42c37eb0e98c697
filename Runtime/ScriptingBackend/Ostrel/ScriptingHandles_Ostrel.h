// The scripting handles are the Ostrel runtime's pointers under opaque types. Conversions for the
// backend's implementation and its tests; engine code never includes this header.
#pragma once

#include "Platform/Ostrel/OstrelApi.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

// Reinterprets handles between the engine's opaque types and the runtime's own pointer types, in
// both directions, without changing the address or reading the record behind it. The parameter
// type selects the counterpart, so a call site names only the direction. Each conversion is a
// plain reinterpret_cast, so null stays null and a round trip gives back the same pointer.
inline OstrelClass* ToOstrel(ScriptingClassPtr klass)
{
    return reinterpret_cast<OstrelClass*>(klass);
}
inline OstrelMethod* ToOstrel(ScriptingMethodPtr method)
{
    return reinterpret_cast<OstrelMethod*>(method);
}
inline OstrelField* ToOstrel(ScriptingFieldPtr field)
{
    return reinterpret_cast<OstrelField*>(field);
}
inline OstrelType* ToOstrel(ScriptingTypePtr type)
{
    return reinterpret_cast<OstrelType*>(type);
}
inline OstrelImage* ToOstrel(ScriptingImagePtr image)
{
    return reinterpret_cast<OstrelImage*>(image);
}
inline OstrelCustomAttrInfo* ToOstrel(ScriptingCustomAttrsPtr info)
{
    return reinterpret_cast<OstrelCustomAttrInfo*>(info);
}
inline OstrelDomain* ToOstrel(ScriptingDomainPtr domain)
{
    return reinterpret_cast<OstrelDomain*>(domain);
}
// String and array handles derive from ScriptingObject, but the two overloads below match them
// exactly and win. A caller that needs an OstrelObject from one of them converts it to
// ScriptingObjectPtr first.
inline OstrelObject* ToOstrel(ScriptingObjectPtr object)
{
    return reinterpret_cast<OstrelObject*>(object);
}
inline OstrelString* ToOstrel(ScriptingStringPtr string)
{
    return reinterpret_cast<OstrelString*>(string);
}
inline OstrelArray* ToOstrel(ScriptingArrayPtr array)
{
    return reinterpret_cast<OstrelArray*>(array);
}
// An object slot, such as an exception slot.
inline OstrelObject** ToOstrel(ScriptingObjectPtr* slot)
{
    // The slot is shared, not copied: a runtime call that writes through the result changes the
    // caller's own variable.
    return reinterpret_cast<OstrelObject**>(slot);
}

// The overloads differ only in pointer type, so a bare nullptr is ambiguous here and needs a typed
// null.
inline ScriptingClassPtr FromOstrel(OstrelClass* klass)
{
    return reinterpret_cast<ScriptingClassPtr>(klass);
}
inline ScriptingMethodPtr FromOstrel(OstrelMethod* method)
{
    return reinterpret_cast<ScriptingMethodPtr>(method);
}
inline ScriptingFieldPtr FromOstrel(OstrelField* field)
{
    return reinterpret_cast<ScriptingFieldPtr>(field);
}
inline ScriptingTypePtr FromOstrel(OstrelType* type)
{
    return reinterpret_cast<ScriptingTypePtr>(type);
}
inline ScriptingImagePtr FromOstrel(OstrelImage* image)
{
    return reinterpret_cast<ScriptingImagePtr>(image);
}
inline ScriptingCustomAttrsPtr FromOstrel(OstrelCustomAttrInfo* info)
{
    return reinterpret_cast<ScriptingCustomAttrsPtr>(info);
}
inline ScriptingDomainPtr FromOstrel(OstrelDomain* domain)
{
    return reinterpret_cast<ScriptingDomainPtr>(domain);
}
inline ScriptingObjectPtr FromOstrel(OstrelObject* object)
{
    return reinterpret_cast<ScriptingObjectPtr>(object);
}
inline ScriptingStringPtr FromOstrel(OstrelString* string)
{
    return reinterpret_cast<ScriptingStringPtr>(string);
}
inline ScriptingArrayPtr FromOstrel(OstrelArray* array)
{
    return reinterpret_cast<ScriptingArrayPtr>(array);
}

/*
 * Holds one process-wide pointer to the current JSON module, aimed at a do-nothing object from the
 * start, so the getter can hand out a reference without a check.
 */
#include "Modules/JSONSerialize/Public/JSONSerializeModule.h"

namespace
{
    // Answers as an absent module: no text, no objects.
    class NullJSONSerializeModule : public IJSONSerialize
    {
    };

    NullJSONSerializeModule s_NullJSONSerializeModule;
    IJSONSerialize* g_JSONSerializeModule = &s_NullJSONSerializeModule;
}

IJSONSerialize& GetJSONSerializeModule()
{
    return *g_JSONSerializeModule;
}

void SetJSONSerializeModule(IJSONSerialize* module)
{
    g_JSONSerializeModule = module != nullptr ? module : &s_NullJSONSerializeModule;
}

/*
 * Maps argument types to converter functions in a small fixed table whose used entries stay packed
 * at the front, in no particular order. Installing, replacing, removing and looking up all go
 * through the same linear search by type.
 */
#include "Runtime/Mono/MessageArgumentConverters.h"

#include "Runtime/Logging/LogAssert.h"

namespace
{
    struct ArgumentConverterEntry
    {
        const ClassDescriptor* type;
        MessageArgumentConverter converter;
    };

    // A few message argument types have converters; a fixed table needs no allocation.
    constexpr int kMaxArgumentConverters = 16;
    ArgumentConverterEntry g_ArgumentConverters[kMaxArgumentConverters];
    int g_ArgumentConverterCount = 0;

    int FindArgumentConverter(const ClassDescriptor* type)
    {
        for (int i = 0; i < g_ArgumentConverterCount; ++i)
            if (g_ArgumentConverters[i].type == type)
                return i;
        return -1;
    }
}

void SetMessageArgumentConverter(const ClassDescriptor* type, MessageArgumentConverter converter)
{
    if (type == nullptr)
        return;
    const int index = FindArgumentConverter(type);
    if (converter == nullptr)
    {
        // The last entry fills the gap: with three entries, removing index 0 copies entry 2 there
        // and leaves two. Removing the last one copies it onto itself and shortens the table.
        if (index >= 0)
            g_ArgumentConverters[index] = g_ArgumentConverters[--g_ArgumentConverterCount];
        return;
    }
    if (index >= 0)
    {
        g_ArgumentConverters[index].converter = converter;
        return;
    }
    // Tested after the replacement case, so a full table still accepts a new converter for a known
    // type. A seventeenth type is logged and dropped.
    if (g_ArgumentConverterCount == kMaxArgumentConverters)
    {
        LUDEX_LOG_ERROR("No room for the message argument converter of %s.", type->GetName());
        return;
    }
    g_ArgumentConverters[g_ArgumentConverterCount++] = {type, converter};
}

MessageArgumentConverter GetMessageArgumentConverter(const ClassDescriptor* type)
{
    // A null type finds nothing, because the setter refuses to store one.
    const int index = FindArgumentConverter(type);
    return index >= 0 ? g_ArgumentConverters[index].converter : nullptr;
}

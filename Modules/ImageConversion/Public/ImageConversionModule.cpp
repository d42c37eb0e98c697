/*
 * Holds one file-wide pointer that the getter dereferences and the setter replaces; null maps to a
 * static do-nothing object, so the returned reference stays valid.
 */
#include "Modules/ImageConversion/Public/ImageConversionModule.h"

namespace
{
    IImageConversion s_NullImageConversion;
    IImageConversion* g_ImageConversion = &s_NullImageConversion;
}

IImageConversion& GetImageConversionModule()
{
    return *g_ImageConversion;
}

void SetImageConversionModule(IImageConversion* module)
{
    g_ImageConversion = module != nullptr ? module : &s_NullImageConversion;
}

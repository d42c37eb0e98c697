/*
 * Holds the process-wide capability record, built on the first call.
 */
#include "Runtime/Shaders/GraphicsCaps.h"

GraphicsCaps& GetGraphicsCaps()
{
    static GraphicsCaps s_Caps;
    return s_Caps;
}

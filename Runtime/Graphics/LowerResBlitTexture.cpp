#include "Runtime/Graphics/LowerResBlitTexture.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/GfxResourceIDMap.h"

LUDEX_IMPLEMENT_CLASS(LowerResBlitTexture, Texture, 1480428607, "")

void LowerResBlitTexture::WillDestroy()
{
    // An id past the map logs there and stores nothing.
    GetTextureIdMap().SetResource(GetTextureID(), nullptr);
    Super::WillDestroy();
}

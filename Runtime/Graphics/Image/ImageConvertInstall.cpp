// Hands the device layer the converting copy it needs to read pixels back into images of any format.
#include "Runtime/Graphics/Image/BlitOperations.h"

namespace
{
    void ConvertImageWithBlit(const ImageReference& source, const ImageReference& destination)
    {
        BlitOperations::Blit(source, destination, BlitOperations::kScaleNone);
    }

    const bool s_ImageConvertInstalled = (SetImageConvertFunction(&ConvertImageWithBlit), true);
}

// What the image's sources share.
#pragma once

#include "Managed/LudexEngine.UI/UiImage.h"

namespace LudexEngine::UI
{
    inline bool IsLiveImageObject(LudexEngine::Object* object)
    {
        return LudexEngine::Object::op_Implicit(object);
    }
}

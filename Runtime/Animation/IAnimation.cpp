/*
 * Holds one process-wide IAnimation pointer, null until set; nothing here deletes it.
 */
#include "Runtime/Animation/IAnimation.h"

namespace
{
    IAnimation* s_KinetraAnimationInterface = nullptr;
}

IAnimation* GetKinetraAnimation()
{
    return s_KinetraAnimationInterface;
}

void SetKinetraAnimation(IAnimation* animation)
{
    s_KinetraAnimationInterface = animation;
}

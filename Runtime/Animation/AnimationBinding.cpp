/*
 * Stores one shared animation module pointer, null until set.
 */
#include "Runtime/Animation/AnimationBinding.h"

namespace
{
    KinetraAnimation* s_AnimationModule = nullptr;
}

KinetraAnimation* GetKinetraAnimation()
{
    return s_AnimationModule;
}

// The replaced module is not deleted.
void SetKinetraAnimation(KinetraAnimation* module)
{
    s_AnimationModule = module;
}

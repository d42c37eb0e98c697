// Bone matrices of a skinned mesh straight from an animator's skeleton pose (animators whose pose
// lives in the avatar data): the hook the animation module installs for skinned-mesh rendering.
#pragma once

#include "Runtime/Graphics/Mesh/SkinMatricesHook.h"

// Runs on any thread; the main thread changes the animator only after waiting for its fence.
void CalculateAnimatorSkinMatrices(SkinMatricesJobData* job);

// Reflections of a deferred camera drawn after the G-buffer: the default reflection over every
// G-buffer pixel, then each enabled reflection probe as its box (or a full-screen quad when the box
// spans the view depth) blended over the earlier ones into a separate target, which is then added
// into the lighting target.
#pragma once

#include <cstddef>

class DeferredRenderLoop;
class Material;
class ReflectionProbe;
class RenderTexture;

enum
{
    kDeferredTargetReflections = 14,
};

// Draws into the "Deferred Reflections" target, returned through `outReflections`.
// The reflections material: the graphics settings' reflections shader, or, when the slot is on
// and names none, the built-in "Hidden/Internal-DeferredReflections"; null when the slot is off.
Material* GetDeferredReflectionsMaterial();

void RenderDeferredReflections(DeferredRenderLoop& loop, RenderTexture* cameraTarget, RenderTexture*& outReflections);

// Adds the reflections target into the lighting target with the reflections shader's second pass;
// nothing when the shader has a single pass.
void RenderReflectionsToEmissive(DeferredRenderLoop& loop, RenderTexture* reflections, RenderTexture* lightingTarget);

// Less important first; equal importance the bigger box first. A missing probe counts importance 1
// and size 0.
bool CompareReflectionProbes(const ReflectionProbe* a, const ReflectionProbe* b);
// Puts probes in drawing order by CompareReflectionProbes; probes that compare equal keep their order.
void SortReflectionProbes(ReflectionProbe** probes, size_t count);

// Rows at the bottom of a camera's viewport that later draws of a transparent list paint whole: sprites
// spanning the viewport's width whose pass writes every channel of every pixel it covers (a 2D scene's
// ground). The entries before them that cannot change depth or stencil draw above those rows; the image
// is the same, as the later draws overwrite every such pixel.
#pragma once
#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class Matrix4x4f;
class ShaderPass;
struct RenderNode;
struct ShaderStateDescriptions;

// Bands of window rows (y up from the viewport's bottom, in pixels) that draws paint whole.
class GroundCover
{
public:
    // A band by its bottom and top edges; bands that overlap by a pixel or share an edge exactly join.
    // A cover full of bands takes no more (it then covers less, never more).
    void Add(float bottom, float top);
    // The rows from the viewport's bottom whose pixel centres lie a pixel or more inside the bands joined
    // to the bottom (0: none).
    int32_t CoveredRows() const;

private:
    struct Band
    {
        float bottom, top;
    };
    static constexpr int kMaxBands = 16;
    Band m_Bands[kMaxBands];
    int m_Count = 0;
};

// Whether a draw with the states writes every pixel its triangles cover whole, whatever was there: no
// blending on target 0 (or One/Zero with Add), colour mask RGBA, no alpha-to-coverage, depth test Always
// (or none), stencil off, culling off.
bool StatesPaintWhole(const ShaderStateDescriptions& states);
// Whether a draw with the states may change depth or stencil: it writes depth, or its stencil is on with
// an operation other than Keep or a write mask other than 0.
bool StatesMayWriteDepthOrStencil(const ShaderStateDescriptions& states);

// One entry of a sorted transparent list: its node, its pass and the pass's states for its material.
struct GroundCoverEntry
{
    const RenderNode* node;
    const ShaderPass* pass;
    const ShaderStateDescriptions* states;
};

// Whether the entry's node paints a band across the whole viewport: a sprite node whose mesh is its
// rectangle (two triangles over four corners), unrotated on the screen, between the clip planes, a pixel
// or more wider than the viewport on both sides, without a mask or replaced positions, drawn with states
// that paint whole by a pass none of whose programs may discard and all of whose programs place vertices
// by the transform and the camera (ShaderPassState::PlacesByTransform). The band's edges in window rows of
// a viewport of that size.
bool GetGroundCoverBand(const GroundCoverEntry& entry, const Matrix4x4f& worldToClip, int32_t viewportWidth,
    int32_t viewportHeight, float& bottom, float& top);

// Per entry, the rows at the viewport's bottom the entries after it cover; 0 for an entry that may change
// depth or stencil (its draw must reach every row). Left empty when no entry is clipped or the camera draws
// into a texture or in stereo.
void ComputeGroundCoverRows(Camera& camera, const GroundCoverEntry* entries, uint32_t count, int32_t viewportWidth,
    int32_t viewportHeight, dynamic_array<int32_t>& rows);

class ForwardShaderRenderLoop;
class GfxDevice;
struct RenderLoopContext;

// Fills the loop's coveredRows for its sorted transparent list (ComputeGroundCoverRows). Left empty also
// for a list with grab passes or callback nodes, a device already scissoring, or a pass context that
// leaves the stencil state to the device.
void ComputeForwardGroundCover(ForwardShaderRenderLoop& loop, RenderLoopContext& context, GfxDevice& device);

// The scissor a job's runs draw with: above the rows every entry of a run lets go.
class GroundCoverScissor
{
public:
    void Apply(GfxDevice& device, const ForwardShaderRenderLoop& loop, uint32_t firstEntry, uint32_t endEntry);
    void End(GfxDevice& device);

private:
    int32_t m_Rows = 0;
};

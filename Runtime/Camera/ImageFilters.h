// A camera's image filters (script components that post-process the rendered picture through
// "OnRenderImage"), run in order through pooled temporaries; and blits of a texture into a render
// texture (or the back buffer) through the built-in copy materials or a given material: a
// full-target quad drawn with orthographic matrices.
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

class Material;
class Object;
class RenderTexture;
class Texture;
struct RenderTextureDesc;
struct ShaderPassContext;

enum ImageFilterKind
{
    kImageFilterOpaque = 0,
    kImageFilterNormal = 1,
    kImageFilterAfterScale = 2,
};

// Runs one filter from source to destination (null: the back buffer).
typedef void (*ImageFilterFunction)(Object* filter, RenderTexture* source, RenderTexture* destination);

struct ImageFilter
{
    Object* filter = nullptr;
    ImageFilterFunction render = nullptr;
    bool transformsToLDR = false;
    bool usesCommandBuffer = false;
    int32_t kind = kImageFilterNormal;

    bool Same(const ImageFilter& other) const { return filter == other.filter && render == other.render; }
};

enum ImageFilterBlitFlags : uint32_t
{
    kBlitFlagSetRenderTarget = 1,
    kBlitFlagSetMainTexture = 2,
    kBlitFlagKeepViewport = 4,
};

enum BuiltinBlitMaterial
{
    kBlitMaterialCopy = 0,
    kBlitMaterialArraySlice = 1,
    kBlitMaterialCopyDepth = 2,
    kBlitMaterialConvertTexture = 3,
    kBlitMaterialToDepth = 4,
    kBlitMaterialToDepthMSAA = 5,
    kBlitMaterialArraySliceToDepth = 6,
    kBlitMaterialArraySliceToDepthMSAA = 7,
    kBlitMaterialFromTex2DToArraySlice = 8,
    kBuiltinBlitMaterialCount = 9,
};

class GfxDevice;
struct Vector4f;

// A blit's stereo state from begin to end of the blit: a destination that holds both VR eyes is
// drawn single-pass (side by side, or instanced into its two slices) with the mode's keyword and
// the orthographic matrices for both eyes; a blit between textures that are no VR textures is
// drawn without single-pass stereo. The end puts the device's mode, active eye, projection
// inversion and the stereo keywords back.
class StereoBlitState
{
public:
    StereoBlitState(GfxDevice& device, ShaderPassContext& context, Texture* source, RenderTexture* destination);
    ~StereoBlitState();
    StereoBlitState(const StereoBlitState&) = delete;
    StereoBlitState& operator=(const StereoBlitState&) = delete;

    // After the destination is bound: no projection inversion into the VR device's eye textures.
    void AfterBind();
    // 2 when each eye draws on its own (side by side), else 1.
    int GetEyeCount() const;
    // Makes the eye active (side by side) and gives its scale-offset: the VR device's rectangle for
    // the eye in the blit's stereo mode, else the whole texture.
    void SetEye(int eye, Vector4f& eyeScaleOffset);
    bool IsStereo() const { return m_Pushed; }

private:
    GfxDevice& m_Device;
    ShaderPassContext& m_Context;
    int m_PreviousMode;
    int m_PreviousActiveEye;
    bool m_PreviousInvert;
    bool m_Keywords[3] = {};
    bool m_Pushed = false;
    bool m_IntoEyeTexture = false;
    int m_Mode = 0;
};

class ImageFilters
{
public:
    // Replaces an equal record; lists stay sorted by kind, then by the component's place on its game
    // object, equal keys in registration order. Opaque filters go to the opaque list.
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(Object* filter, ImageFilterFunction render);
    bool HasImageFilters() const { return !m_Opaque.empty() || !m_Normal.empty(); }
    bool HasCommandBufferFilters() const { return m_CommandBufferFilters > 0; }
    const dynamic_array<ImageFilter>& GetOpaqueFilters() const { return m_Opaque; }
    const dynamic_array<ImageFilter>& GetNormalFilters() const { return m_Normal; }

    // Runs the filters from source to destination, each into a temporary but the last; without
    // filters, copies source into destination.
    static void DoRender(RenderTexture* source, RenderTexture* destination, const dynamic_array<ImageFilter>& filters);
    // "ImageEffects Temp" textures: like the descriptor (one sample, no depth, the camera's colour
    // format for hdr), or of the screen's size.
    static RenderTexture* GetImageEffectsTemp(const RenderTextureDesc& like, bool hdr);
    static RenderTexture* GetImageEffectsTemp(bool hdr, bool stereoArray);

    // The built-in material of the index, made on first use from its shader; null when the shader is
    // not loaded.
    static Material* GetBlitMaterial(int index);
    // Forgets the built-in materials (destroying them).
    static void ClearBlitMaterials();
    // The instance ID kept for a built-in material (0 when none is kept). The engine's shutdown
    // forgets them all, so that an engine started again in the process makes its own.
    static int32_t GetKeptBlitMaterialID(int index);

    // Draws source into destination (null: the back buffer) with the built-in material for the
    // source's kind. A null source grabs the active target into destination; source == destination
    // does nothing.
    static void Blit(ShaderPassContext& context, Texture* source, RenderTexture* destination, int sourceSlice,
        int destinationSlice, const Vector2f& scale, const Vector2f& offset, uint32_t flags);
    // Draws with the material's pass (-1: every pass) into the destination's face and slice; a
    // destination holding both VR eyes gets each eye (side by side) or both at once (instanced).
    // Messages name the material by `materialName` when given, else by its own name.
    static void BlitMaterial(ShaderPassContext& context, Texture* source, RenderTexture* destination,
        int destinationSlice, Material& material, int pass, uint32_t flags, int face, const Vector2f& scale,
        const Vector2f& offset, const char* materialName = nullptr);

    // Whether a blit from source into destination samples the source upside down; marks the
    // destination's content as flipped or not (an ordinary destination takes a VR eye source's mark,
    // else the decision).
    static bool DecideBlitFlip(Texture* source, RenderTexture* destination);

    // Draws the source's rectangle (sourceMin to sourceMax, 0..1) into the destination's (likewise)
    // with the built-in material of the index, one quad of immediate geometry per pass; the array
    // materials read slice `slice`, the depth ones write the source into the depth buffer. A negative
    // destination slice draws into both slices at once (instanced single-pass stereo).
    static void BlitRegion(Texture* source, const Vector2f& sourceMin, const Vector2f& sourceMax,
        RenderTexture* destination, const Vector2f& destinationMin, const Vector2f& destinationMax, int builtinIndex,
        int slice, int destinationSlice);

private:
    static void RunFilterChain(RenderTexture* source, RenderTexture* destination,
        const dynamic_array<ImageFilter>& filters, const dynamic_array<int32_t>& ids);

    dynamic_array<ImageFilter> m_Opaque;
    dynamic_array<ImageFilter> m_Normal;
    uint32_t m_CommandBufferFilters = 0;
};

class Camera;
// The camera's opaque or normal filters, from and to the targets of its camera stack; returns the
// target the camera renders on with (null: the back buffer).
RenderTexture* RenderOpaqueImageFilters(Camera& camera);
RenderTexture* RenderImageFilters(Camera& camera);

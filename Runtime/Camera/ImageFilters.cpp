/*
 * Copies textures with a kept set of built-in materials and runs a camera's image filters as a
 * chain. Blit picks a built-in material and hands over to BlitMaterial, which sets up stereo,
 * target, orientation and keywords, draws the passes for each eye and puts the device and pass
 * state back. DoRender feeds each filter's result to the next through pooled temporaries and falls
 * back on a plain copy when there are no filters. The two Render functions at the end take source
 * and destination from the current camera stack and so need one.
 */
#include "Runtime/Camera/ImageFilters.h"

#include <algorithm>
#include <iterator>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderLoops/DeferredUtils.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTargetClear.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
    // Indexed by the kBlitMaterial constants, as is the array of kept IDs below, so the order has
    // to match theirs.
    const char* const kBlitShaderNames[kBuiltinBlitMaterialCount] = {"Hidden/BlitCopy", "Hidden/VR/BlitTexArraySlice",
        "Hidden/BlitCopyDepth", "Hidden/ConvertTexture", "Hidden/BlitToDepth", "Hidden/BlitToDepth_MSAA",
        "Hidden/VR/BlitTexArraySliceToDepth", "Hidden/VR/BlitTexArraySliceToDepth_MSAA",
        "Hidden/VR/BlitFromTex2DToTexArraySlice"};

    // Instance IDs, so that a material destroyed elsewhere is made again.
    int32_t s_BlitMaterials[kBuiltinBlitMaterialCount] = {};

    // At shutdown the slots are forgotten; the objects go with the world.
    void ForgetBlitMaterials(void*)
    {
        std::fill(std::begin(s_BlitMaterials), std::end(s_BlitMaterials), 0);
    }

    RegisterRuntimeInitializeAndCleanup s_BlitMaterialsRegistration(nullptr, &ForgetBlitMaterials);

    constexpr uint32_t kBuiltinHideFlags = 61;

    // Looks the name up on each call, so code that runs often keeps the result in a function
    // static.
    int32_t PropertyId(const char* name)
    {
        FastPropertyName property;
        property.Init(name);
        return property.index;
    }

    bool HasDimension(const Texture* texture, int dimension)
    {
        return texture != nullptr && texture->GetDimension() == dimension;
    }
}

namespace
{
    // The depth the depth blits write: the source's depth texture, the source itself when it is a depth
    // texture, else white (the far plane).
    void SetBlitDepthSource(Material& material, Texture* source)
    {
        static const int32_t depthTex = PropertyId("_DepthTex");
        // A null source fails the cast just as an ordinary texture does, and both end with the
        // white texture.
        RenderTexture* renderTexture = dynamic_cast<RenderTexture*>(source);
        if (renderTexture != nullptr && renderTexture->HasSecondTextureID())
            material.SetTextureForBlit(depthTex, renderTexture);
        else if (renderTexture != nullptr && renderTexture->IsDepthTexture())
            material.SetTexture(depthTex, renderTexture);
        else
            material.SetTexture(depthTex, GetWhiteTexture());
    }
}

// Returns the kept material, making it on first use. The slot holds an ID, so a material destroyed
// elsewhere is noticed by the failed lookup, the slot is cleared and a new one is made; the type
// test covers an ID that now names another kind of object. Null means a bad index, a shader that
// was not found or a failed creation; none of these is remembered, so the next call tries again.
Material* ImageFilters::GetBlitMaterial(int index)
{
    if (index < 0 || index >= kBuiltinBlitMaterialCount)
        return nullptr;
    if (s_BlitMaterials[index] != 0)
    {
        Object* existing = Object::FindInstanceIDInMemory(s_BlitMaterials[index], false);
        if (existing != nullptr && existing->Is<Material>())
            return static_cast<Material*>(existing);
        s_BlitMaterials[index] = 0;
    }
    Shader* shader = ScriptMapper::FindShader(kBlitShaderNames[index]);
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kBuiltinHideFlags);
    if (material != nullptr)
        s_BlitMaterials[index] = material->GetInstanceID();
    return material;
}

// Only reports the slot and makes nothing. The ID may be that of a material destroyed since, as
// the lookup is left to the caller.
int32_t ImageFilters::GetKeptBlitMaterialID(int index)
{
    return index >= 0 && index < kBuiltinBlitMaterialCount ? s_BlitMaterials[index] : 0;
}

// Destroys the objects as well, unlike ForgetBlitMaterials, which only zeroes the slots. The next
// GetBlitMaterial makes new ones.
void ImageFilters::ClearBlitMaterials()
{
    for (int32_t& id : s_BlitMaterials)
    {
        if (Object* existing = id != 0 ? Object::FindInstanceIDInMemory(id, false) : nullptr)
            Object::DestroyObject(existing);
        id = 0;
    }
}

// Copies source to destination with the built-in material that fits their kinds. A null source
// with a destination means the reverse of a draw: the active target's pixels are grabbed into the
// destination. Otherwise every pass of the chosen material is drawn through BlitMaterial, where a
// null destination stands for the back buffer.
void ImageFilters::Blit(ShaderPassContext& context, Texture* source, RenderTexture* destination, int sourceSlice,
    int destinationSlice, const Vector2f& scale, const Vector2f& offset, uint32_t flags)
{
    if (source == nullptr && destination != nullptr)
    {
        // The current camera's rectangle of the active target.
        Camera* camera = GetRenderManager().GetCurrentCamera();
        const RectInt rect = camera != nullptr
            ? RectfToRectInt(camera->GetScreenViewportRect())
            : RectInt(0, 0, destination->GetWidth(), destination->GetHeight());
        int x = rect.x, y = rect.y, width = rect.width, height = rect.height;
        if (destination->Create(false))
        {
            // The camera's rectangle can reach past the destination, so it is cut to the
            // destination's size before the pixels are read.
            destination->ClampRectToSize(x, y, width, height);
            destination->GrabPixels(x, y, width, height);
        }
        return;
    }
    // Onto itself, the back buffer included, there is nothing to copy.
    if (source == destination)
        return;

    int index = kBlitMaterialCopy;
    const bool fromArray = sourceSlice >= 0 && HasDimension(source, kTexDim2DArray);
    // Slice 0 of a destination does not count as an array blit: a 2D source into slice 0 takes the
    // plain copy, into slice 1 the array-slice material. The depth test below comes first, so a
    // depth render texture takes the depth copy whatever the slices are.
    const bool toArray = destinationSlice >= 1 && (destination == nullptr || HasDimension(destination, kTexDim2DArray));
    if (source != nullptr && source->Is<RenderTexture>() && source->IsDepthTexture())
        index = kBlitMaterialCopyDepth;
    else if (HasDimension(source, kTexDim2D) && toArray)
        index = kBlitMaterialFromTex2DToArraySlice;
    else if (fromArray || toArray)
        index = kBlitMaterialArraySlice;

    Material* material = GetBlitMaterial(index);
    if (material == nullptr)
    {
        LUDEX_LOG_ERROR("Unable to blit. Shader is not yet initialized!");
        return;
    }
    // The material is kept and shared between blits, so the slice is written each time; otherwise
    // the one from an earlier blit would be read.
    if (index == kBlitMaterialArraySlice || index == kBlitMaterialFromTex2DToArraySlice)
        material->SetFloat(PropertyId("_ArraySliceIndex"), static_cast<float>(sourceSlice));
    BlitMaterial(context, source, destination, destinationSlice, *material, -1, flags, -1, scale, offset);
}

namespace
{
    // The eye's scale-offset, (1, 1, 0, 0) for one eye, on every texture of the material that has
    // one (but the main texture the blit sets) and on the depth textures', so the material's own
    // tiling does not show.
    void SetBlitEyeScaleOffsets(ShaderPropertySheet& sheet, Material& material, int32_t keptName, const Vector4f& eye)
    {
        static const int32_t depthNames[] = {PropertyId("_CameraDepthTexture_ST"),
            PropertyId("_CameraDepthNormalsTexture_ST"), PropertyId("_LastCameraDepthTexture_ST"),
            PropertyId("_LastCameraDepthNormalsTexture_ST")};
        if (const SharedMaterialData* data = material.PeekSharedMaterialData())
        {
            const ShaderPropertySheet& own = data->properties;
            for (int i = own.GetRangeBegin(kShaderPropTexture); i < own.GetRangeEnd(kShaderPropTexture); ++i)
            {
                const int scaleOffset = own.GetTexture(i).scaleOffsetIndex;
                // A texture without a scale-offset has a negative index; the second test keeps an
                // index past the vector group from being read.
                if (scaleOffset < 0 || own.GetVectorsBegin() + scaleOffset >= own.GetVectorsEnd())
                    continue;
                const int32_t name = own.GetNameCode(own.GetVectorsBegin() + scaleOffset);
                // The caller passes -1 when it sets no main texture, so nothing is left out and
                // the material's main texture gets the eye's values too.
                if (name != keptName)
                    sheet.SetVector(name, eye);
            }
        }
        for (int32_t name : depthNames)
            sheet.SetVector(name, eye);
    }
}

namespace
{
    // Maps mode 1 to the single-pass keyword, 2 to instancing and 3 to multiview. Mode 0 would
    // also give the single-pass keyword, so callers test for it first.
    int StereoModeKeyword(int mode)
    {
        return mode == 2 ? kStereoInstancingKeyword : mode == 3 ? kStereoMultiviewKeyword : kSinglePassStereoKeyword;
    }

    // Null and textures that are not render textures count as usage 0, the same as an ordinary
    // render texture.
    int VRUsageOf(const Texture* texture)
    {
        const RenderTexture* rt = dynamic_cast<const RenderTexture*>(texture);
        return rt != nullptr ? rt->GetVRUsage() : 0;
    }

    bool IsVREyeTexture(const Texture* texture)
    {
        IVRDevice& vr = GetVRDevice();
        return texture != nullptr && vr.IsRegistered() &&
            (texture == vr.GetEyeTexture(0) || texture == vr.GetEyeTexture(1));
    }

    // A destination that holds both eyes: VR usage 2, or 3 where the VR device draws both eyes into
    // one texture.
    bool HoldsBothEyes(const RenderTexture* destination)
    {
        const int usage = VRUsageOf(destination);
        return usage == 2 || (usage == 3 && GetVRDevice().IsRegistered() && GetVRDevice().IsSinglePassStereo());
    }
}

// Saves the device's stereo state and the three stereo keywords, then picks the mode for this
// blit: 0 for one plain draw, 1 for both eyes side by side, 2 for instancing into slices.
// BlitMaterial builds it before binding the target, calls AfterBind once the target is bound,
// SetEye before each eye's draws, and leaves the undoing to the destructor.
StereoBlitState::StereoBlitState(GfxDevice& device, ShaderPassContext& context, Texture* source,
    RenderTexture* destination)
    : m_Device(device)
    , m_Context(context)
    , m_PreviousMode(device.GetSinglePassStereo())
    , m_PreviousActiveEye(device.GetStereoActiveEye())
    , m_PreviousInvert(device.GetInvertProjectionMatrix())
{
    for (int i = 0; i < 3; ++i)
        m_Keywords[i] = context.keywords.IsEnabled(StereoModeKeyword(i + 1));
    // -1 stands for no keyword to switch off, since StereoModeKeyword has no answer for mode 0.
    const int previousKeyword = m_PreviousMode != 0 ? StereoModeKeyword(m_PreviousMode) : -1;
    int mode = 0;
    if (VRUsageOf(source) == 0 && VRUsageOf(destination) == 0)
    {
        // Between ordinary textures: one plain draw.
        if (m_PreviousMode != 0)
        {
            device.SetSinglePassStereo(0);
            context.keywords.Disable(previousKeyword);
        }
    }
    else if (HoldsBothEyes(destination))
    {
        // Both eyes of the destination in one pass: instanced into its slices, else side by side.
        device.PushStereoState();
        // Remembered because the destructor may pop only what was pushed here, and because
        // GetEyeCount tells the two-eye case by it.
        m_Pushed = true;
        mode = destination->GetVolumeDepth() > 1 ? 2 : 1;
        device.SetSinglePassStereo(mode);
        if (previousKeyword >= 0)
            context.keywords.Disable(previousKeyword);
        context.keywords.Enable(StereoModeKeyword(mode));
    }
    else if (m_PreviousMode != 0)
        device.SetSinglePassStereo(0);
    m_Mode = mode;
    m_IntoEyeTexture = mode != 0 && IsVREyeTexture(destination);
    LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
    // The stereo matrices are loaded only inside the pushed state, so the pop in the destructor
    // matches them.
    if (m_Pushed)
        LoadFullScreenOrthoMatrixStereo(device, -1.0f, 100.0f);
}

// Looks at the inversion as binding the target left it, so it has to run after
// RenderTexture::SetActive and before the first draw. The destructor brings back the earlier
// value.
void StereoBlitState::AfterBind()
{
    // The VR device's eye textures are drawn into upright.
    if (m_IntoEyeTexture && m_Device.GetInvertProjectionMatrix())
        m_Device.SetInvertProjectionMatrix(false);
}

// Only the side-by-side mode needs a draw per eye. A two-slice destination gives mode 2 and one
// instanced draw; a single-slice one that holds both eyes gives mode 1 and two draws.
int StereoBlitState::GetEyeCount() const
{
    return m_Pushed && m_Mode != 2 && m_Mode != 3 ? 2 : 1;
}

void StereoBlitState::SetEye(int eye, Vector4f& eyeScaleOffset)
{
    // Every eye pass takes the rectangle the VR device reports for it in the blit's mode, one-eye
    // draws included.
    eyeScaleOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    Rectf rect;
    IVRDevice& vr = GetVRDevice();
    // The rectangle becomes scale in x and y and offset in z and w: an eye that owns the right
    // half, with x = 0.5 and width = 0.5, gives (0.5, 1, 0.5, 0). Without a device, or when it
    // declines, the full rectangle set above stays.
    if (vr.IsRegistered() && vr.AdjustViewportForEye(eye, m_Mode, Rectf(0.0f, 0.0f, 1.0f, 1.0f), &rect))
        eyeScaleOffset = Vector4f(rect.width, rect.height, rect.x, rect.y);
    // The active eye is a bit mask: eye 0 gives 1, eye 1 gives 2.
    if (m_Mode == 1)
        m_Device.SetStereoActiveEye(1 << eye);
}

// Undoes the constructor. The pop comes before the eye and mode are compared, so those tests see
// what it left and correct only what still differs. The keywords are written both ways, because
// the blit may have switched one on as well as off.
StereoBlitState::~StereoBlitState()
{
    if (m_Device.GetInvertProjectionMatrix() != m_PreviousInvert)
        m_Device.SetInvertProjectionMatrix(m_PreviousInvert);
    if (m_Pushed)
        m_Device.PopStereoState();
    if (m_Device.GetStereoActiveEye() != m_PreviousActiveEye)
        m_Device.SetStereoActiveEye(m_PreviousActiveEye);
    for (int i = 0; i < 3; ++i)
    {
        if (m_Keywords[i])
            m_Context.keywords.Enable(StereoModeKeyword(i + 1));
        else
            m_Context.keywords.Disable(StereoModeKeyword(i + 1));
    }
    if (m_Device.GetSinglePassStereo() != m_PreviousMode)
        m_Device.SetSinglePassStereo(m_PreviousMode);
}

// Draws a full-screen quad with one pass of the material, or with all of them for pass -1. The
// order matters: the stereo state is set up, then the target is bound, then the orientation is
// decided, and only then are keywords merged and passes drawn. A bad pass number returns before
// any device state is touched. Without the set-target flag the bound target usually stays, and
// destination only steers stereo and orientation.
void ImageFilters::BlitMaterial(ShaderPassContext& context, Texture* source, RenderTexture* destination,
    int destinationSlice, Material& material, int pass, uint32_t flags, int face, const Vector2f& scale,
    const Vector2f& offset, const char* materialName)
{
    static const int32_t mainTex = PropertyId("_MainTex");
    static const int32_t mainTexST = PropertyId("_MainTex_ST");
    static const int32_t mainTexTexel = PropertyId("_MainTex_TexelSize");
    static const int32_t mainTexHDR = PropertyId("_MainTex_HDR");

    // A material that has a main texture gets the source even if the caller did not ask for it.
    if ((flags & kBlitFlagSetMainTexture) == 0 && material.HasProperty(mainTex))
        flags |= kBlitFlagSetMainTexture;
    Shader* shader = material.GetShader();
    ShaderLabShader* compiled = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    const int passCount = compiled != nullptr && compiled->GetSubShaderCount() > 0
        ? compiled->GetActiveSubShader().GetPassCount()
        : 0;
    // With two passes, -1, 0 and 1 are accepted. A material without a usable subshader has 0
    // passes, so -1 is still accepted but draws nothing.
    if (pass >= passCount || pass < -1)
    {
        LUDEX_LOG_ERROR_OBJECT(material.GetInstanceID(),
            "Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)", pass,
            materialName != nullptr ? materialName : material.GetName(), passCount);
        return;
    }

    GfxDevice& device = GetGfxDevice();
    // Declared before the stereo state, so it is destroyed after it and the matrices loaded for
    // the quad are undone last.
    DeviceMatricesState matrices(device);
    const bool wireframe = device.GetWireframe();
    // In wireframe only the quad's outlines would be drawn instead of the picture.
    device.SetWireframe(false);
    StereoBlitState stereo(device, context, source, destination);

    // A multisampled target or bound random-write targets are always left for the destination.
    const RenderSurfaceBase* active = device.GetActiveRenderColorSurface(0).object;
    const bool activeMultisampled = active != nullptr && active->samples > 1;
    if ((flags & kBlitFlagSetRenderTarget) != 0 || activeMultisampled || device.HasRandomWriteTargets())
    {
        const int dimension = destination != nullptr ? destination->GetDimension() : kTexDim2D;
        // Only these dimensions have slices to choose from; for others, the back buffer included,
        // the slice passed on is 0.
        const bool sliced = dimension == kTexDim2DArray || dimension == kTexDim3D || dimension == kTexDimCubeArray;
        RenderTexture::SetActive(destination, 0, face, sliced ? destinationSlice : 0,
            (activeMultisampled ? kRTActivateResolveBound : 0) |
                ((flags & kBlitFlagKeepViewport) != 0 ? kRTActivateNoViewport : 0));
    }
    stereo.AfterBind();

    // Call it once per blit, since it also records the destination's orientation.
    const bool flip = DecideBlitFlip(source, destination);
    Rectf uv(0.0f, 0.0f, 1.0f, 1.0f);
    // Samples just the part the data fills: data 640 wide in a texture 1024 wide gives a uv width
    // of 0.625. The size tests keep the division away from zero.
    if (source != nullptr && source->GetUsageMode() == 6 && source->GetGLWidth() > 0 && source->GetGLHeight() > 0)
    {
        uv.width = static_cast<float>(source->GetDataWidth()) / static_cast<float>(source->GetGLWidth());
        uv.height = static_cast<float>(source->GetDataHeight()) / static_cast<float>(source->GetGLHeight());
    }

    // The material's keywords are added to those already on. The copy is taken after the stereo
    // state has set its own keyword, so the restore at the end keeps that one and the destructor
    // then undoes it.
    const ShaderKeywordSet savedKeywords = context.keywords;
    if (const SharedMaterialData* data = material.PeekSharedMaterialData())
        for (int i = 0; i < ShaderKeywordSet::kWordCount; ++i)
            context.keywords.words[i] |= data->keywords.words[i];

    // Without a source the material's own main texture stays: the custom render texture initialization
    // sets it and blits without one.
    const bool setMainTexture = (flags & kBlitFlagSetMainTexture) != 0 && source != nullptr;
    const bool fromEyeTexture = IsVREyeTexture(source);
    const int subShader = compiled != nullptr ? compiled->firstUsableSubShader : 0;
    // The passes drawn are first up to but not including end: -1 gives 0 to passCount, while 2
    // gives just pass 2.
    const int first = pass < 0 ? 0 : pass;
    const int end = pass < 0 ? passCount : pass + 1;
    for (int eye = 0; eye < stereo.GetEyeCount(); ++eye)
    {
        Vector4f eyeST;
        stereo.SetEye(eye, eyeST);
        ShaderPropertySheet blitProperties(kMemTempAlloc);
        if (setMainTexture)
        {
            // An eye texture's own part for this eye.
            Vector2f eyeScale = scale, eyeOffset = offset;
            if (fromEyeTexture)
            {
                // Places the caller's scale and offset inside the eye's rectangle. For the right
                // half (0.5, 1, 0.5, 0), scale 1 and offset 0.2 give a scale of 0.5 and an offset
                // of 0.5 * 0.2 + 0.5 = 0.6 in x.
                eyeScale = Vector2f(eyeST.x * scale.x, eyeST.y * scale.y);
                eyeOffset = Vector2f(eyeST.x * offset.x + eyeST.z, eyeST.y * offset.y + eyeST.w);
            }
            // The source goes into the blit's own sheet, so the main texture stored in the
            // material is not overwritten.
            blitProperties.SetTextureWithScaleOffset(
                ShaderTexturePropertyName(mainTex, mainTexST, mainTexTexel, mainTexHDR), source, eyeScale, eyeOffset,
                true);
        }
        SetBlitEyeScaleOffsets(blitProperties, material, setMainTexture ? mainTexST : -1, eyeST);
        for (int p = first; p < end; ++p)
        {
            const int channels = material.SetPassWithShader(p, context, subShader);
            // No channels means the pass could not be set; it is skipped and the others are still
            // drawn.
            if (channels == -1)
                continue;
            // Comes after the pass is set, so the blit's values are the last applied before the
            // draw.
            device.SetShaderPropertiesCopied(blitProperties);
            if (FillScreenQuadVertices(device, flip, uv))
                DrawScreenQuadChunk(device, static_cast<uint32_t>(channels));
        }
    }

    context.keywords = savedKeywords;
    device.SetWireframe(wireframe);
}

// Tells whether the quad must be turned over, and notes on the destination which way up its
// picture ends. A negative texel height marks a source stored upside down. With a null source the
// answer is no and the destination's mark is left alone.
bool ImageFilters::DecideBlitFlip(Texture* source, RenderTexture* destination)
{
    if (source == nullptr)
        return false;
    bool flip = source->GetTexelSize().y < 0.0f;
    RenderTexture* sourceRT = dynamic_cast<RenderTexture*>(source);
    const bool sourceEye = sourceRT != nullptr && sourceRT->IsVREyeTarget();
    const bool destinationEye = destination != nullptr && destination->IsVREyeTarget();
    IVRDevice& vr = GetVRDevice();
    if (sourceRT != nullptr && vr.IsRegistered() && (sourceEye || destinationEye) && vr.AreEyeTexturesFlipped())
    {
        // Devices that keep eye textures upside down.
        const GfxDeviceRenderer renderer = GetGfxDevice().GetRenderer();
        if (renderer == kGfxRendererD3D11 || renderer == kGfxRendererPS4 || renderer == kGfxRendererMetal ||
            renderer == kGfxRendererD3D12 || renderer == kGfxRendererVulkan)
        {
            // On these renderers an eye texture goes unflipped into an ordinary texture and
            // flipped onto the back buffer. The remaining case is a destination that is itself an
            // eye texture, where the source's own mark decides.
            if (destination != nullptr && sourceEye && !destinationEye)
                flip = false;
            else if (destination == nullptr)
                flip = true;
            else
                flip = sourceRT->GetContentFlipped();
        }
    }
    // An eye source hands its mark on; any other source leaves whether this blit flips.
    // Destinations that are eye textures are not marked.
    if (destination != nullptr && !destinationEye)
        destination->SetContentFlipped(sourceEye ? sourceRT->GetContentFlipped() : flip);
    return flip;
}

// Draws a rectangle of the source into a rectangle of the destination with the built-in material
// at builtinIndex, through the global pass context. Unlike BlitMaterial it stores the source in
// the kept material itself and sends the four corners one by one. A negative destinationSlice
// draws both slices of the destination in one instanced draw.
void ImageFilters::BlitRegion(Texture* source, const Vector2f& sourceMin, const Vector2f& sourceMax,
    RenderTexture* destination, const Vector2f& destinationMin, const Vector2f& destinationMax, int builtinIndex,
    int slice, int destinationSlice)
{
    static const int32_t mainTex = PropertyId("_MainTex");
    static const int32_t arraySlice = PropertyId("_ArraySliceIndex");
    Material* material = GetBlitMaterial(builtinIndex);
    if (material == nullptr)
    {
        LUDEX_LOG_ERROR("Unable to blit. Shader is not yet initialized!");
        return;
    }
    if (builtinIndex == kBlitMaterialArraySlice || builtinIndex == kBlitMaterialArraySliceToDepth ||
        builtinIndex == kBlitMaterialArraySliceToDepthMSAA)
        material->SetFloat(arraySlice, static_cast<float>(slice));
    // A range test, so it relies on the four depth materials having neighbouring indices.
    const bool toDepth = builtinIndex >= kBlitMaterialToDepth && builtinIndex <= kBlitMaterialArraySliceToDepthMSAA;
    const bool hasMainTexture = material->HasProperty(mainTex);
    GfxDevice& device = GetGfxDevice();
    RenderTexture::SetActive(destination, 0, -1, destinationSlice);
    if (hasMainTexture)
    {
        material->SetTexture(mainTex, source);
        // The kept material may carry tiling from earlier use, and the corner coordinates already
        // select the region.
        material->SetTextureScaleAndOffset(mainTex, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    }
    if (toDepth)
        SetBlitDepthSource(*material, source);

    ShaderPassContext& context = GetGlobalPassContext();
    DeviceMatricesState matrices(device);
    {
        // The inner block ends the stereo scope before the matrices are restored.
        StereoStateScope stereoScope(device);
        // A negative slice draws both slices of the destination at once.
        const bool bothSlices = destinationSlice < 0;
        if (bothSlices)
        {
            device.SetSinglePassStereo(2);
            context.keywords.Enable(kStereoInstancingKeyword);
            LoadFullScreenOrthoMatrixStereo(device, -1.0f, 100.0f);
        }
        LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
        const bool flip = source != nullptr && source->GetTexelSize().y < 0.0f;
        // A source stored upside down has its rows read in reverse: a region from 0 to 1 gives
        // bottom 1 and top 0.
        const float bottom = flip ? sourceMax.y : sourceMin.y;
        const float top = flip ? sourceMin.y : sourceMax.y;
        Shader* shader = material->GetShader();
        ShaderLabShader* compiled = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
        const int passCount = compiled != nullptr && compiled->GetSubShaderCount() > 0
            ? compiled->GetActiveSubShader().GetPassCount()
            : 0;
        const int subShader = compiled != nullptr ? compiled->firstUsableSubShader : 0;
        for (int p = 0; p < passCount; ++p)
        {
            const int channels = material->SetPassWithShader(p, context, subShader);
            if (channels == -1)
                continue;
            device.ImmediateBegin(kPrimitiveQuads, uint32_t(channels));
            device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
            device.ImmediateTexCoordAll(sourceMin.x, bottom, 0.0f);
            device.ImmediateVertex(destinationMin.x, destinationMin.y, 0.1f);
            device.ImmediateTexCoordAll(sourceMin.x, top, 0.0f);
            device.ImmediateVertex(destinationMin.x, destinationMax.y, 0.1f);
            device.ImmediateTexCoordAll(sourceMax.x, top, 0.0f);
            device.ImmediateVertex(destinationMax.x, destinationMax.y, 0.1f);
            device.ImmediateTexCoordAll(sourceMax.x, bottom, 0.0f);
            device.ImmediateVertex(destinationMax.x, destinationMin.y, 0.1f);
            device.ImmediateEnd();
        }
        if (bothSlices)
        {
            device.SetSinglePassStereo(0);
            // The scope was given only the device, while the keyword lives in the pass context, so
            // it is switched off by hand.
            context.keywords.Disable(kStereoInstancingKeyword);
        }
    }
    // Clears the source from the kept material, which lives on after the blit and would otherwise
    // go on referring to it.
    if (hasMainTexture)
        material->SetTexture(mainTex, nullptr);
}

namespace
{
    ProfilerMarker s_ImageEffectsMarker(8, "Camera.ImageEffects", 0);

    // The filter's place among its object's components. -1, for a filter that is no component or
    // has no object, sorts before the rest of its kind.
    int ComponentOrder(Object* filter)
    {
        const Component* component = dynamic_cast<Component*>(filter);
        const GameObject* go = component != nullptr ? component->GetGameObjectPtr() : nullptr;
        return go != nullptr ? go->GetComponentIndex(component) : -1;
    }

    // Creates the target and, unless told to keep them, tells the device its old colour is not needed.
    bool PrepareFilterTarget(RenderTexture* target, bool keepContents = false)
    {
        // Null is the back buffer, which needs no creation, so it counts as ready.
        if (target == nullptr)
            return true;
        if (!target->Create(false))
            return false;
        if (!keepContents)
            target->DiscardContents(true, false);
        return true;
    }

    bool IsArrayTexture(const RenderTexture* texture)
    {
        return texture != nullptr && texture->GetDimension() == kTexDim2DArray;
    }

    bool IsLastCameraOfStack()
    {
        const CameraStackState* stack = GetRenderManager().GetCurrentStackState();
        // Without a stack the camera counts as the last one.
        return stack == nullptr || stack->IsLastCamera();
    }

    void BlitFilterTarget(RenderTexture* source, RenderTexture* destination, uint32_t flags)
    {
        // Slice -1 binds both slices of an array destination, so both eyes receive the picture.
        ImageFilters::Blit(GetGlobalPassContext(), source, destination, 0, IsArrayTexture(destination) ? -1 : 0,
            Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), flags);
    }

    // Copies source into destination when no filter runs. A copy into the last camera's viewport
    // keeps the rest of the destination, so its old contents stay unless the viewport covers it all.
    void CopyWithoutFilters(RenderTexture* source, RenderTexture* destination)
    {
        if (source == destination)
            return;
        Camera* camera = GetRenderManager().GetCurrentCamera();
        const bool intoViewport = destination != nullptr && camera != nullptr && IsLastCameraOfStack();
        const RectInt rect = intoViewport ? camera->GetScreenViewportRectInt() : RectInt();
        // For a destination 1920 wide, a viewport 960 wide at x = 0 is partial, since 0 + 960 <
        // 1920. Discarding the colour then would lose what lies outside the viewport.
        const bool partial = intoViewport &&
            (rect.x > 0 || rect.y > 0 || rect.x + rect.width < destination->GetWidth() ||
                rect.y + rect.height < destination->GetHeight());
        if (!PrepareFilterTarget(destination, partial))
            return;
        GfxDevice& device = GetGfxDevice();
        const RectInt viewport = device.GetViewport();
        if (intoViewport)
        {
            // Set before the blit and kept by the keep-viewport flag; otherwise binding the
            // destination could replace it.
            device.SetViewport(rect);
            BlitFilterTarget(source, destination, kBlitFlagSetRenderTarget | kBlitFlagKeepViewport);
        }
        else
            BlitFilterTarget(source, destination, kBlitFlagSetRenderTarget);
        device.SetViewport(viewport);
    }

    // A filter destroyed by an earlier one's callback passes the picture on instead.
    void RunFilter(const ImageFilter& filter, int32_t filterID, RenderTexture* source, RenderTexture* destination)
    {
        if (destination != nullptr)
            destination->Create(false);
        // The pointer is compared, not followed, because the object may be gone; looking up the ID
        // taken earlier gives the same pointer only while it is alive. A filter registered without
        // an object skips the test.
        if (filter.filter != nullptr && Object::FindInstanceIDInMemory(filterID, false) != filter.filter)
        {
            if (source != destination)
                BlitFilterTarget(source, destination, kBlitFlagSetRenderTarget);
            return;
        }
        filter.render(filter.filter, source, destination);
    }

    // A prepared temporary, or null (back in the pool) when it cannot be created.
    RenderTexture* PreparedFilterTemp(RenderTexture* temp)
    {
        if (temp == nullptr || PrepareFilterTarget(temp))
            return temp;
        GetRenderBufferManager().ReleaseTempBuffer(temp);
        return nullptr;
    }

    // The temporary after `current` for the next filter.
    RenderTexture* NextFilterTemp(RenderTexture* current, bool hdr, bool nextAfterScale)
    {
        if (current == nullptr)
            return ImageFilters::GetImageEffectsTemp(hdr, false);
        RenderTextureDesc desc = current->GetDesc();
        // The next filter reads this temporary after scaling, so it must not be scaled dynamically
        // itself.
        if (nextAfterScale)
            desc.flags &= ~uint32_t(kRTFlagUseDynamicScale);
        if (GetActiveColorSpace() == kColorSpaceLinear)
            desc.flags |= kRTFlagSRGB;
        return ImageFilters::GetImageEffectsTemp(desc, hdr);
    }
}

// Keeps each list ordered by kind and then by component position. Removing the same filter first
// means that adding it again moves it instead of making it run twice, and keeps the command buffer
// count right. Positions are read when a filter is added; a later change in component order does
// not sort the list again.
void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    RemoveImageFilter(filter.filter, filter.render);
    if (filter.usesCommandBuffer)
        ++m_CommandBufferFilters;
    dynamic_array<ImageFilter>& list = filter.kind == kImageFilterOpaque ? m_Opaque : m_Normal;
    const int order = ComponentOrder(filter.filter);
    size_t at = 0;
    // Searches from the back for the last entry that may stand before the new one, so equal ones
    // keep the order they were added in. With positions 1, 3, 5, adding another 3 stops at i = 2
    // and inserts before 5; if nothing matches, it goes to the front.
    for (size_t i = list.size(); i > 0; --i)
    {
        const ImageFilter& other = list[i - 1];
        if (other.kind < filter.kind || (other.kind == filter.kind && ComponentOrder(other.filter) <= order))
        {
            at = i;
            break;
        }
    }
    list.insert(list.begin() + at, filter);
}

void ImageFilters::RemoveImageFilter(Object* filter, ImageFilterFunction render)
{
    ImageFilter key;
    key.filter = filter;
    key.render = render;
    // The kind is not part of the request, so both lists are searched. Going backwards keeps erase
    // from shifting entries not yet looked at.
    for (dynamic_array<ImageFilter>* list : {&m_Opaque, &m_Normal})
    {
        for (size_t i = list->size(); i > 0; --i)
        {
            if (!(*list)[i - 1].Same(key))
                continue;
            if ((*list)[i - 1].usesCommandBuffer && m_CommandBufferFilters > 0)
                --m_CommandBufferFilters;
            list->erase(list->begin() + (i - 1));
        }
    }
}

// Takes a temporary shaped like the given description, but always with one sample, no depth and a
// colour format chosen by hdr. It comes from the pool, so whoever asks for it has to release it
// there; it can be null.
RenderTexture* ImageFilters::GetImageEffectsTemp(const RenderTextureDesc& like, bool hdr)
{
    RenderTextureDesc desc;
    desc.width = like.width;
    desc.height = like.height;
    desc.volumeDepth = like.volumeDepth;
    desc.mipCount = like.mipCount;
    desc.dimension = like.dimension;
    desc.shadowSamplingMode = like.shadowSamplingMode;
    desc.vrUsage = like.vrUsage;
    desc.flags = like.flags;
    desc.memoryless = like.memoryless;
    desc.antiAliasing = 1;
    desc.depthFormat = 0;
    desc.colorFormat = Camera::GetDefaultColorFormat(hdr, false, true);
    RenderTexture* texture = GetRenderBufferManager().GetTempBufferFromDesc(desc);
    if (texture != nullptr)
    {
        // A pooled texture may come from another use, so its name and texel height sign are set
        // each time.
        texture->SetName("ImageEffects Temp");
        texture->SetTexelHeightSign(false);
    }
    return texture;
}

RenderTexture* ImageFilters::GetImageEffectsTemp(bool hdr, bool stereoArray)
{
    RenderTextureDesc desc;
    desc.width = desc.height = -1;
    desc.dimension = stereoArray ? kTexDim2DArray : kTexDim2D;
    // Two slices in the stereo case, one for each eye.
    desc.volumeDepth = stereoArray ? 2 : 1;
    return GetImageEffectsTemp(desc, hdr);
}

void ImageFilters::DoRender(RenderTexture* source, RenderTexture* destination,
    const dynamic_array<ImageFilter>& filters)
{
    DeferredMarkerScope marker(s_ImageEffectsMarker, GetGfxDevice());
    if (filters.empty())
    {
        CopyWithoutFilters(source, destination);
        return;
    }
    // The filters' callbacks may add, remove or destroy filters (and the camera that lists them):
    // the chain runs over a copy, with each filter's ID for the alive test.
    dynamic_array<ImageFilter> run(kMemTempAlloc);
    run.assign(filters.begin(), filters.end());
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // Taken now, while the filters are alive; after a callback it might be too late to ask an
    // object for its ID.
    for (const ImageFilter& filter : run)
        ids.push_back(filter.filter != nullptr ? filter.filter->GetInstanceID() : 0);
    RunFilterChain(source, destination, run, ids);
}

// Runs at least one filter, each reading the previous one's result: A, B and C give source to T1,
// T1 to T2, T2 to destination. ids runs parallel to filters. The source belongs to the caller and
// is not released here, while each temporary goes back to the pool once the next filter has read
// it.
void ImageFilters::RunFilterChain(RenderTexture* source, RenderTexture* destination,
    const dynamic_array<ImageFilter>& filters, const dynamic_array<int32_t>& ids)
{
    const size_t n = filters.size();
    bool hdr = source != nullptr && IsFloatFormat(GraphicsFormat(source->GetColorFormat()));
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* current = source;
    // A first filter that works after scaling gets its input as a copy in a temporary. A single
    // filter whose source is also its destination skips this and goes through the temporary at the
    // end instead.
    if (filters[0].kind == kImageFilterAfterScale && !(source == destination && n <= 1))
    {
        // Without the scaled copy the first filter reads the source itself: copying it into the back
        // buffer instead would draw over whatever the screen holds.
        RenderTexture* scaled = PreparedFilterTemp(GetImageEffectsTemp(hdr, IsArrayTexture(source)));
        if (scaled != nullptr)
        {
            BlitFilterTarget(source, scaled, kBlitFlagSetRenderTarget);
            current = scaled;
        }
    }
    for (size_t i = 0; i + 1 < n; ++i)
    {
        // Once a filter turns the picture into low range, its own target and those after it no
        // longer need a float format.
        hdr = hdr && !filters[i].transformsToLDR;
        RenderTexture* next = PreparedFilterTemp(
            NextFilterTemp(current, hdr, filters[i + 1].kind == kImageFilterAfterScale));
        RunFilter(filters[i], ids[i], current, next);
        if (current != source && current != nullptr)
            pool.ReleaseTempBuffer(current);
        current = next;
    }
    RenderTexture* last = destination;
    bool viaTemp = false;
    // The last filter would read and write the same target, so it draws into a temporary that is
    // copied back afterwards. This happens when one filter runs with source and destination the
    // same.
    if (destination == current)
    {
        viaTemp = true;
        if (destination != nullptr)
        {
            RenderTextureDesc desc = destination->GetDesc();
            if (filters[n - 1].kind == kImageFilterAfterScale)
                desc.flags &= ~uint32_t(kRTFlagUseDynamicScale);
            last = GetImageEffectsTemp(desc, hdr);
        }
        else
            last = GetImageEffectsTemp(hdr, false);
    }
    // A destination that cannot be created stays the filter's target; only a temporary becomes null.
    if (viaTemp)
        last = PreparedFilterTemp(last);
    else
        PrepareFilterTarget(last);
    RunFilter(filters[n - 1], ids[n - 1], current, last);
    if (current != source && current != nullptr && current != last)
        pool.ReleaseTempBuffer(current);
    if (viaTemp && last != nullptr)
    {
        // The filter has finished reading the destination, so its old colour can be dropped before
        // the result is copied over it.
        PrepareFilterTarget(destination);
        BlitFilterTarget(last, destination, kBlitFlagSetRenderTarget);
        pool.ReleaseTempBuffer(last);
    }
}

// Runs the opaque filters in place: source and destination are the same target. With no filters
// nothing is copied; one filter goes through a temporary and back; two go from the target to a
// temporary and into the target again. The result is asked of the stack after the filters have
// run.
RenderTexture* RenderOpaqueImageFilters(Camera& camera)
{
    CameraStackState* stack = GetRenderManager().GetCurrentStackState();
    if (stack == nullptr)
        return nullptr;
    RenderTexture* target = stack->GetSourceTarget();
    ImageFilters::DoRender(target, target, camera.GetImageFilters().GetOpaqueFilters());
    return stack->GetCurrentColorTarget();
}

// Runs the remaining filters from the stack's source to its destination. The last camera of the
// stack returns the final target, earlier ones the current colour target, and null means there is
// no stack.
RenderTexture* RenderImageFilters(Camera& camera)
{
    CameraStackState* stack = GetRenderManager().GetCurrentStackState();
    if (stack == nullptr)
        return nullptr;
    RenderTexture* source = stack->GetSourceTarget();
    RenderTexture* destination = stack->GetDestinationTarget();
    // The picture keeps its orientation: filters that draw it without a blit leave the mark to follow.
    if (source != nullptr && destination != nullptr)
        destination->SetContentFlipped(source->GetContentFlipped());
    ImageFilters::DoRender(source, destination, camera.GetImageFilters().GetNormalFilters());
    return stack->IsLastCamera() ? stack->GetFinalTarget() : stack->GetCurrentColorTarget();
}

// The shaders the engine draws with by itself, authored in GLSL ES 3.00 for the OpenGL ES device
// and in the Metal shading language for the Metal device:
// the error shader, clear, blit copy, the GUI texture shader, the default sprite, UI and font
// shaders, the cube-face conversion, the cube-map filters, the VR lens distortion, the depth blits and the text-mesh package's two text shaders. Each is written as a parsed form whose passes carry binary program records.
#pragma once

#include <cstdint>
#include <string>

#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

enum BuiltinShaderKind
{
    kBuiltinShaderError = 0,
    kBuiltinShaderClear,
    kBuiltinShaderBlitCopy,
    kBuiltinShaderGUITexture,
    kBuiltinShaderSpriteDefault,
    kBuiltinShaderUIDefault,
    kBuiltinShaderFont,
    kBuiltinShaderConvertTexture,
    kBuiltinShaderCubeBlend,
    kBuiltinShaderCubeCopy,
    kBuiltinShaderCubeBlur,
    // "Hidden/VR/Internal-VRDistortion": an eye texture ("_MainTex" through its scale and offset) drawn
    // on the lens-distortion mesh, over what is there. The Metal variant ignores the scale and offset.
    kBuiltinShaderVRDistortion,
    // The text-mesh package's "Fontrix/Distance Field" and "Fontrix/Bitmap": glyph atlases (the glyph in
    // the alpha, as a distance field or as coverage) in the vertex colour times "_FaceColor", the
    // distance field with "_FaceDilation" and an outline ("_OutlineColor", "_OutlineWidth",
    // "_OutlineBlur") scaled by "_RatioFaceOutline"; both cut to "_ClipRect" and the masks' stencil.
    kBuiltinShaderTextMeshDistanceField,
    kBuiltinShaderTextMeshBitmap,
    // "Fontrix/Sprite": the sprites inside texts, the sheet ("_MainTex") times the vertex colour, cut to
    // "_ClipRect" and the masks' stencil as the text.
    kBuiltinShaderTextMeshSprite,
    // The immediate-mode GUI's shaders, cut at the GUI clip rectangle through "_GUIClipTexture" and
    // "ludex_GUIClipTextureMatrix": "Hidden/Internal-GUITextureClip" (a texture times the vertex colour),
    // "Hidden/Internal-GUITextureClipText" (glyph alpha, the vertex colour times "_Color"),
    // "Hidden/Internal-GUITextureBlit" (a texture copied without blending) and
    // "Hidden/Internal-GUIRoundedRect" (a frame of "_BorderWidths" within "_Rect" with its corners rounded
    // by "_CornerRadiuses").
    kBuiltinShaderGUITextureClip,
    kBuiltinShaderGUITextureClipText,
    kBuiltinShaderGUITextureBlit,
    kBuiltinShaderGUIRoundedRect,
    // The depth blits: the source ("_MainTex") copied into colour and its depth ("_DepthTex", the far
    // plane without one) written into the depth buffer, over everything. "Hidden/BlitToDepth" and
    // "Hidden/BlitToDepth_MSAA" read a 2D source, "Hidden/VR/BlitTexArraySliceToDepth" and
    // "Hidden/VR/BlitTexArraySliceToDepth_MSAA" the "_ArraySliceIndex" layer of an array; the
    // multisampled ones read the first sample of a source bound multisampled.
    kBuiltinShaderBlitToDepth,
    kBuiltinShaderBlitToDepthMSAA,
    kBuiltinShaderBlitTexArraySliceToDepth,
    kBuiltinShaderBlitTexArraySliceToDepthMSAA,
    // The other blits: "Hidden/VR/BlitTexArraySlice" copies the "_ArraySliceIndex" layer of an array,
    // "Hidden/VR/BlitFromTex2DToTexArraySlice" a 2D source into the array layer bound as the target and
    // "Hidden/BlitCopyDepth" a depth texture into depth (and as grey into colour), through "_MainTex_ST".
    kBuiltinShaderBlitTexArraySlice,
    kBuiltinShaderBlitFromTex2DToTexArraySlice,
    kBuiltinShaderBlitCopyDepth,
    kBuiltinShaderKindCount,
};

struct BuiltinShaderInfo
{
    const char* shaderName;
    // The file name under which the built-in resources list the shader; null when it is not listed
    // there and goes into the global assets instead.
    const char* resourceName;
};

const BuiltinShaderInfo& GetBuiltinShaderInfo(BuiltinShaderKind kind);

// The program type of OpenGL ES 3 programs, and the compiler platform their blobs are filed under.
constexpr int32_t kBuiltinShaderProgramType = 4;
constexpr uint32_t kBuiltinShaderPlatform = 9;

// The shader's parsed form and programs.
ShaderFixtureWriter MakeBuiltinShader(BuiltinShaderKind kind, int32_t programType = kBuiltinShaderProgramType);

// "Skybox/6 Sided": one pass per cube face in the order +Z, -Z, +X, -X, +Y, -Y, each drawing its
// texture ("_FrontTex", "_BackTex", "_LeftTex", "_RightTex", "_UpTex", "_DownTex") times "_Tint".
// Not among the bundle's built-in shaders: no game scene has a sky.
ShaderFixtureWriter MakeGUITextureClipShader(int32_t programType = kBuiltinShaderProgramType);
ShaderFixtureWriter MakeGUITextureClipTextShader(int32_t programType = kBuiltinShaderProgramType);
ShaderFixtureWriter MakeGUITextureBlitShader(int32_t programType = kBuiltinShaderProgramType);
ShaderFixtureWriter MakeGUIRoundedRectShader(int32_t programType = kBuiltinShaderProgramType);
ShaderFixtureWriter MakeBlitToDepthShader(int32_t programType = kBuiltinShaderProgramType);
ShaderFixtureWriter MakeBlitToDepthMSAAShader(int32_t programType = kBuiltinShaderProgramType);
ShaderFixtureWriter MakeBlitTexArraySliceToDepthShader(int32_t programType = kBuiltinShaderProgramType);
ShaderFixtureWriter MakeBlitTexArraySliceToDepthMSAAShader(int32_t programType = kBuiltinShaderProgramType);
ShaderFixtureWriter MakeBlitTexArraySliceShader(int32_t programType = kBuiltinShaderProgramType);
ShaderFixtureWriter MakeBlitFromTex2DToTexArraySliceShader(int32_t programType = kBuiltinShaderProgramType);
ShaderFixtureWriter MakeBlitCopyDepthShader(int32_t programType = kBuiltinShaderProgramType);

ShaderFixtureWriter MakeSkyboxSixSidedShader(int32_t programType = kBuiltinShaderProgramType);
// "Skybox/Cubemap": one pass that looks the cube texture "_Tex" up along the direction (the
// sphere's three-component texture coordinate), times "_Tint".
ShaderFixtureWriter MakeSkyboxCubemapShader(int32_t programType = kBuiltinShaderProgramType);
// The cube-map filters' shaders, drawn on full-screen quads whose texture coordinates are cube
// directions: "Hidden/CubeBlend" (_TexA and _TexB at _Level mixed by _value), "Hidden/CubeCopy"
// (_MainTex at _Level) and "Hidden/CubeBlur" (the mean of the 2 _Radius x 2 _Radius texels of
// _MainTex's level _Level around the direction, _Texel * _Scale apart).
ShaderFixtureWriter MakeCubeBlendShader(int32_t programType = kBuiltinShaderProgramType);
ShaderFixtureWriter MakeCubeCopyShader(int32_t programType = kBuiltinShaderProgramType);
ShaderFixtureWriter MakeCubeBlurShader(int32_t programType = kBuiltinShaderProgramType);
// The screen-space shadow mask of a directional light: a full-screen pass that rebuilds each
// pixel's position from "_CameraDepthTexture" and the corner ray in texture coordinate 1, picks the
// cascade and looks "_ShadowMapTexture" up. Subshaders by "ShadowmapFilter": "HardShadow" (first)
// and "PCF_SOFT" (3x3 taps). "_CameraDepthDecode" maps the stored depth to the 0..1 clip depth.
// Every variant has its single-pass stereo twin (each eye's camera-to-world). Not among the
// bundle's built-in shaders: no game scene has shadows.
ShaderFixtureWriter MakeScreenSpaceShadowsShader(int32_t programType = kBuiltinShaderProgramType);
// "Hidden/Internal-ODSWorldTexture": the world position of an opaque ("RenderType" "Opaque") surface as
// its colour (alpha 1), for a stereo panorama's float world-position texture. OpenGL ES only; not
// among the bundle's built-in shaders: no game camera captures panoramas.
ShaderFixtureWriter MakeODSWorldTextureShader(int32_t programType = kBuiltinShaderProgramType);
// "Hidden/VR/Internal-VROcclusionMesh": the VR occlusion mesh in black over everything, both sides,
// writing depth. OpenGL ES only; not among the bundle's built-in shaders: the player has no VR device.
ShaderFixtureWriter MakeVROcclusionMeshShader(int32_t programType = kBuiltinShaderProgramType);
// "Hidden/Internal-MotionVectors": the screen-space motion (in texture units, current minus
// previous) as red and green. Pass 0 ("MotionVectors") an object's own motion from "_PreviousM",
// "_PreviousVP" and "_NonJitteredVP", zero under "_ForceNoMotion"; passes 1 and 2 the camera's
// motion of each pixel rebuilt from "_CameraDepthTexture" (through "_CameraDepthDecode") on a
// full-screen quad, pass 2 also writing that depth into a depth buffer of the target's own.
ShaderFixtureWriter MakeMotionVectorsShader(int32_t programType = kBuiltinShaderProgramType);
// "Skybox/Procedural": one pass; "_GroundColor" below the horizon, "_SkyTint" above (times
// "_Exposure"), and a disc of the sun's colour ("_LightColor0") of "_SunSize" around the light
// direction ("_WorldSpaceLightPos0").
ShaderFixtureWriter MakeSkyboxProceduralShader(int32_t programType = kBuiltinShaderProgramType);
// The single-pass stereo twin of a GLSL ES 3.00 program, for the keyword "LUDEX_SINGLE_PASS_STEREO":
// LUDEX_SINGLE_PASS_STEREO defined and the stereo constant blocks declared after the version line;
// with `eyeMatrices` the camera's view, view-projection, camera-to-world and position are read for
// the drawing eye ("ludex_StereoEyeIndex") wherever the program uses them.
std::string SinglePassStereoProgramGLES(const std::string& program, bool eyeMatrices = true);
inline constexpr const char* kSinglePassStereoKeywordName = "LUDEX_SINGLE_PASS_STEREO";
// "Hidden/Internal-DeferredShading": pass 0 lights one light from the G-buffer ("_CameraGBufferTexture0"
// albedo, 1 specular and smoothness, 2 normals) and "_CameraDepthTexture", blended by "_SrcBlend" and
// "_DstBlend" (DstColor x Zero writes exp2(-light)); pass 1 decodes "_LightBuffer" over the pixels
// whose stencil has "_StencilNonBackground". A spot light's map compares in hardware where the device
// defines LUDEX_SHADOW_SAMPLERS. Every variant has its single-pass stereo twin. Not among the game's built-in shaders: no game camera
// renders deferred; the content builder adds it to a user's game with a deferred camera.
ShaderFixtureWriter MakeDeferredShadingShader(int32_t programType = kBuiltinShaderProgramType);
// "Hidden/Internal-DeferredReflections": pass 0 draws a probe's cube ("ludex_SpecCube0", box-projected by
// its box and position when "ludex_SpecCube0_ProbePosition" w is set) along each G-buffer pixel's mirrored
// view ray times its specular colour, alpha fading over the blend distance (w of
// "ludex_SpecCube1_ProbePosition") outside the box; pass 1 adds "_CameraReflectionsTexture" into the
// lighting target (exp2-encoded when "_DstBlend" is Zero). Both blend by "_SrcBlend" and "_DstBlend".
// Not among the game's built-in shaders: no game camera renders deferred; the content builder adds it to a user's
// game with a deferred camera.
ShaderFixtureWriter MakeDeferredReflectionsShader(int32_t programType = kBuiltinShaderProgramType);
// "Hidden/Internal-PrePassLighting": one light from "_CameraNormalsTexture" (normal, specular power)
// and "_CameraDepthTexture" into the light buffer as the light's diffuse colour and a specular
// luminance; pass 0 multiplies exp2(-light) into an LDR buffer cleared to white, pass 1 adds into an
// HDR one; every variant has its single-pass stereo twin. Not among the bundle's built-in shaders: no
// game camera renders deferred.
ShaderFixtureWriter MakePrePassLightingShader(int32_t programType = kBuiltinShaderProgramType);
// "Ludex/Lit": a diffuse surface of "_Color" lit by the forward loop. ForwardBase: the main directional light
// with its hard or soft shadow map (SHADOWS_DEPTH, SHADOWS_SOFT), the four vertex lights (VERTEXLIGHT_ON) and
// the ambient's order-2 SH, and under INSTANCING_ON each instance's matrices and SH from the per-instance
// buffer (64 instances a draw); ForwardAdd: one more directional, point or spot light (the default spot cookie's
// soft disc) with its shadows (a point light's cube through SHADOWS_CUBE), added; both fogged by FOG_LINEAR,
// FOG_EXP or FOG_EXP2. Deferred: the colour, the normal and the ambient into the G-buffer of an LDR deferred
// camera, for the deferred lights to light. ShadowCaster: the depth with the light's depth and normal biases.
// OpenGL ES only; not among the bundle's built-in shaders: the content builder adds it to a user's game whose
// materials use it.
ShaderFixtureWriter MakeLitShader(int32_t programType = kBuiltinShaderProgramType);
// "Hidden/Internal-StencilWrite": no colour, no depth writes, no culling; the caller sets the stencil.
// With its single-pass stereo twin. Added, like the deferred shading shader, to a user's game with a deferred camera.
ShaderFixtureWriter MakeStencilWriteShader(int32_t programType = kBuiltinShaderProgramType);
// The GI debug views' shaders, not among the bundle's built-in shaders: "Unlit/Color" ("_Color"),
// "Hidden/GIDebug/TextureUV" ("_MainTex" through the lightmap scale-offset chosen by "_StaticUV1",
// decoded by "_Decode_HDR", linearised by "_ConvertToLinearSpace", times 2 to "_Exposure") and
// "Hidden/GIDebug/UV1sAsPositions" (the lightmap UVs as positions, in "_Color"; OpenGL ES only).
ShaderFixtureWriter MakeUnlitColorShader(int32_t programType = kBuiltinShaderProgramType);
ShaderFixtureWriter MakeGIDebugTextureUVShader(int32_t programType = kBuiltinShaderProgramType);
ShaderFixtureWriter MakeGIDebugUV1sAsPositionsShader(int32_t programType = kBuiltinShaderProgramType);
// The light glow shaders of the graphics settings' halo and lens-flare slots, both added over what
// is drawn without writing depth: "Hidden/Internal-Halo" (the alpha of the "_HaloFalloff" texture times the
// halo's vertex colour, depth-tested) and "Hidden/Internal-Flare" (the "_FlareTexture" times the element's
// colour, over everything). OpenGL ES only; not among the bundle's built-in shaders: the game's
// content draws neither.
ShaderFixtureWriter MakeLightHaloShader(int32_t programType = kBuiltinShaderProgramType);
ShaderFixtureWriter MakeLensFlareShader(int32_t programType = kBuiltinShaderProgramType);

// What the built-in shaders' sources share: the common vertex stage, the GLSL ES program around a
// fragment body, the Metal programs and the usual pass states.
#pragma once

#include <string>
#include <vector>

#include "Runtime/Shaders/StandardVertexProgram.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace builtin_shaders
{
    // Object space through the world matrix and the camera's view-projection (the runtime's standard
    // vertex stage, which it recognises).
    inline constexpr const char* kTransformedVertex = kStandardTransformedVertex;
    // kTransformedVertex with the texture coordinate through "_MainTex_ST".
    extern const char* const kScaledTextureVertex;
    // kTransformedVertex that also hands the object-space position on (vs_TEXCOORD1), for the UI's clip
    // rectangle.
    extern const char* const kUiVertex;

    // A GLSL ES 3.00 program: the vertex stage, then a fragment stage with the uniforms that runs the
    // body on the vertex colour and texture coordinate.
    std::string Program(const char* vertex, const char* fragmentBody, const char* fragmentUniforms = "");

    extern const std::vector<std::string> kMatrices;

    // The same programs in the Metal shading language, one source per stage.
    enum MetalVertexKind
    {
        kMetalTransformed,  // kTransformedVertex
        kMetalUi,           // kUiVertex
        kMetalClipSpace,    // kClipSpaceVertex
        kMetalDirection,    // a three-component texture coordinate, for cube lookups
        // kTransformedVertex that also hands on the GUI position (view and world applied, TEXCOORD1) and
        // its clip-texture coordinate through "ludex_GUIClipTextureMatrix" (TEXCOORD2).
        kMetalGUI,
    };

    // A fragment stage reading the vectors and floats from its block and sampling the textures
    // (2D, or a cube for dimension 4) with samplers named "sampler" and the texture's name.
    struct MetalFragmentDesc
    {
        std::vector<std::string> vectors;
        std::vector<std::string> floats;
        std::vector<MetalStageSource::Texture> textures;
        std::string body;
        // A texture's Metal type where it is not the sampled 2D or cube (an empty entry keeps that).
        std::vector<std::string> textureTypes = {};
        // The output also carries the depth ("mtl_Depth").
        bool writesDepth = false;
    };

    MetalVariantSource MetalProgram(MetalVertexKind kind, const MetalFragmentDesc& fragment);

    extern const std::vector<MetalStageSource::Texture> kMainTexture;

    // Drawn over what is there: no depth test or write, no culling.
    void Overlay(SerializedPass& pass);
    void AlphaBlended(SerializedPass& pass);

    // The stencil and colour-mask properties that masks give their stencil copies of a UI material (the
    // defaults leave the stencil untouched), and the pass states that read them.
    void StencilProperties(ShaderFixtureWriter& writer);
    void StencilFromProperties(SerializedPass& pass);

    extern const SerializedTagMap kTransparentTags;

    // The text-mesh package's shaders: "Fontrix/Distance Field" and "Fontrix/Bitmap".
    void WriteTextMeshDistanceField(ShaderFixtureWriter& writer);
    void WriteTextMeshBitmap(ShaderFixtureWriter& writer);
    void WriteTextMeshSprite(ShaderFixtureWriter& writer);
}

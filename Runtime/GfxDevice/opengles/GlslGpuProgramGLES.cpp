/*
 * Turns one combined GLSL source into linked GL programs and feeds them parameter values at draw
 * time. Creation splits the source into stages, patches each stage's text to the driver's
 * capabilities, compiles and links it, then reflects the uniforms. Applying a parameter stream
 * stores loose uniforms in a CPU cache with a stamp and writes block members into the device's
 * shared constant buffers; the GL uniform calls wait until a draw is prepared. Sources that use
 * the runtime instancing size can gain further program variants, one per instance count, which
 * share the cache but keep their own locations and upload stamp. Values therefore have to be
 * applied before the draw is prepared, and the program has to be in use before its uniforms are
 * sent.
 */
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/GfxDevice/GlslUtilities.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    const char kInstancingSizeNameGLES[] = "LUDEX_RUNTIME_INSTANCING_ARRAY_SIZE";
    // Must equal the length of the name above without its terminating zero. Both the search step
    // and the in-place replacement use it, and a different length would shift the recorded
    // positions.
    const size_t kInstancingSizeLengthGLES = 35;
    // Fills the uniform cache before anything is applied. The cache is compared bit by bit, so a
    // first value such as 0.0 differs from this word and counts as a change, which a zero fill
    // would hide.
    const uint32_t kQuietNaNWordGLES = 0x7FC00000u;
    // Indexed by stage number, so the order has to follow the kGlsl stage constants. The compile
    // step also relies on geometry, hull and domain being consecutive in that order.
    const char* const kStageSymbolsGLES[kGlslStageCount] = {"VERTEX", "FRAGMENT", "GEOMETRY", "HULL", "DOMAIN"};

    // Ties an attribute name in the shader text to a vertex channel, whose number becomes a bit in
    // the program's input mask.
    struct AttributeNameGLES
    {
        const char* name;
        int channel;
    };
    // Several spellings share a channel because sources may use either naming style. The order
    // matters: attribute locations are handed out in table order to the names that are found.
    const AttributeNameGLES kAttributeNamesGLES[30] = {{"_glesVertex", 0}, {"in_POSITION0", 0},
        {"_glesInternalTessPos", 0}, {"in_INTERNALTESSPOS0", 0}, {"_glesNormal", 1}, {"in_NORMAL0", 1},
        {"_glesTANGENT", 2}, {"in_TANGENT0", 2}, {"_glesColor", 3}, {"in_COLOR0", 3}, {"_glesMultiTexCoord0", 4},
        {"in_TEXCOORD0", 4}, {"_glesMultiTexCoord1", 5}, {"in_TEXCOORD1", 5}, {"_glesMultiTexCoord2", 6},
        {"in_TEXCOORD2", 6}, {"_glesMultiTexCoord3", 7}, {"in_TEXCOORD3", 7}, {"_glesMultiTexCoord4", 8},
        {"in_TEXCOORD4", 8}, {"_glesMultiTexCoord5", 9}, {"in_TEXCOORD5", 9}, {"_glesMultiTexCoord6", 10},
        {"in_TEXCOORD6", 10}, {"_glesMultiTexCoord7", 11}, {"in_TEXCOORD7", 11}, {"_glesBLENDWEIGHTS", 12},
        {"in_BLENDWEIGHTS0", 12}, {"_glesBLENDINDICES", 13}, {"in_BLENDINDICES0", 13}};

    // Changes the last character of the first occurrence of the line to `last`.
    void PatchDefineGLES(core::string& text, const char* define, char last)
    {
        const size_t found = text.find(define);
        if (found != core::string::npos)
            text[found + std::strlen(define) - 1] = last;
    }

    // Replaces the two leading digits of the version with the context's major and minor numbers
    // and leaves the rest alone: on a 3.1 context, "300 es" becomes "310 es". Version 100 is kept
    // because that language uses a different syntax from the 3.x versions. A missing version line
    // or one without two digits is left untouched.
    void RewriteVersionGLES(core::string& text)
    {
        const size_t found = text.find("#version ");
        if (found == core::string::npos)
            return;
        // Nine is the length of "#version " with its trailing space, so this is the position of
        // the first digit.
        const size_t number = found + 9;
        if (number + 1 >= text.size() || std::strncmp(text.c_str() + number, "100", 3) == 0)
            return;
        const GraphicsCapsGLES& gles = GetCapsGLES(GetGraphicsCaps());
        if (!isdigit(static_cast<unsigned char>(text[number])) ||
            !isdigit(static_cast<unsigned char>(text[number + 1])))
            return;
        text[number] = static_cast<char>('0' + gles.majorVersion % 10);
        text[number + 1] = static_cast<char>('0' + gles.minorVersion % 10);
    }

    // Switches off the defines for features the driver lacks and raises the version when explicit
    // uniform locations are available. Every edit overwrites characters in place and none touches
    // another's, so the two orders selected by versionFirst give the same text.
    void PatchUniformSupportGLES(core::string& text, bool versionFirst)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        if (versionFirst && caps.hasExplicitUniformLocations)
            RewriteVersionGLES(text);
        if (!versionFirst && !GetCapsGLES(caps).hasUniformBuffers)
            PatchDefineGLES(text, "#define HLSLCC_ENABLE_UNIFORM_BUFFERS 1", '0');
        if (!caps.hasExplicitUniformLocations)
            PatchDefineGLES(text, "#define LUDEX_SUPPORTS_UNIFORM_LOCATION 1", '0');
        if (!versionFirst && caps.hasExplicitUniformLocations)
            RewriteVersionGLES(text);
        if (versionFirst && !GetCapsGLES(caps).hasUniformBuffers)
            PatchDefineGLES(text, "#define HLSLCC_ENABLE_UNIFORM_BUFFERS 1", '0');
    }

    // LUDEX_SHADOW_SAMPLERS tells every stage that shadow maps compare in hardware (sampler2DShadow,
    // samplerCubeShadow), set right after the version line, which must come first.
    void DefineShadowSamplersGLES(core::string& text)
    {
        if (!GetGraphicsCaps().hasShadowSamplers)
            return;
        // This insertion lengthens the text, so it has to come after any replacement made at a
        // recorded position. The compile step works on a copy that already has its instancing
        // sizes filled in.
        const char kDefine[] = "#define LUDEX_SHADOW_SAMPLERS 1\n";
        const size_t version = text.find("#version ");
        if (version == core::string::npos)
        {
            // Without a version line nothing has to stay in front, so the define can open the
            // text.
            text.insert(0, kDefine);
            return;
        }
        // If the version line is the last one and has no line break, a break is added first and
        // the define goes to the very end; otherwise the define would become part of the version
        // directive.
        const size_t end = text.find('\n', version);
        if (end == core::string::npos)
            text += '\n';
        text.insert(end == core::string::npos ? text.size() : end + 1, kDefine);
    }

    // A stage holding nothing but blanks comes back as an empty string, which the later steps read
    // as "stage not present".
    core::string TrimStageGLES(const core::string& text)
    {
        const char* const kSpace = " \n\t";
        const size_t first = text.find_first_not_of(kSpace);
        if (first == core::string::npos)
            return core::string();
        const size_t last = text.find_last_not_of(kSpace);
        return text.substr(first, last - first + 1);
    }

    // Writes the count and pads it with spaces to the length of the name it replaces: 128 becomes
    // three digits and 32 spaces. Since the text keeps its length, all later recorded positions
    // stay valid while the replacements are made.
    core::string PaddedCountGLES(int count)
    {
        char digits[40];
        snprintf(digits, sizeof(digits), "%d", count);
        core::string padded(digits);
        while (padded.size() < kInstancingSizeLengthGLES)
            padded += ' ';
        return padded;
    }

    // Zero marks a slot with no shader. Slots are zeroed after deletion, so a second call on the
    // same array does nothing.
    void DeleteShadersGLES(ApiGLES& api, GLuint shaders[kGlslStageCount])
    {
        for (int i = 0; i < kGlslStageCount; ++i)
        {
            if (shaders[i] != 0)
                api.DeleteShader(&shaders[i]);
            shaders[i] = 0;
        }
    }

    // Size of a value in 32-bit words as stored in the cache. An array size of 0 counts as one
    // element, so a plain three-component vector takes 3 words and an array of four of them takes
    // 12.
    int BaseTypeWordsGLES(const GpuProgramValueParam& param)
    {
        return std::max(param.arraySize, 1) * param.columns * param.rows;
    }

    // Copies count elements of a values block into packed GL words.
    void PackValueWordsGLES(const GpuProgramValueParam& param, int group, const uint8_t* data, uint32_t count,
        uint32_t* out)
    {
        // The stream carries numbers as floats, whatever the declared type. Integer and boolean
        // uniforms need real integer words, so 3.0 has to become the integer 3 and not the bit
        // pattern of 3.0f.
        const bool integer = param.type == kGpuValueInt || param.type == kGpuValueUInt || param.type == kGpuValueBool;
        uint32_t w = 0;
        for (uint32_t e = 0; e < count; ++e)
        {
            float element[16];
            // Source elements have a fixed size per group: 4 bytes for a scalar, 16 for a vector,
            // 64 for a matrix, even when the parameter uses fewer components.
            const size_t elementBytes = group == 0 ? 4 : (group == 1 ? 16 : 64);
            std::memcpy(element, data + e * elementBytes, elementBytes);
            int words = group == 0 ? 1 : param.columns;
            if (group == 2)
            {
                // Matrix columns start every four floats in the source, and the unused rows are
                // dropped. A 3x3 matrix reads floats 0-2, 4-6 and 8-10 and yields nine adjacent
                // words, the tight layout glUniformMatrix3fv expects.
                for (int c = 0; c < param.columns; ++c)
                {
                    for (int r = 0; r < param.rows; ++r)
                        std::memcpy(&out[w++], &element[c * 4 + r], 4);
                }
                continue;
            }
            for (int i = 0; i < words; ++i)
            {
                if (integer)
                {
                    const int32_t value = static_cast<int32_t>(element[i]);
                    std::memcpy(&out[w++], &value, 4);
                }
                else
                    std::memcpy(&out[w++], &element[i], 4);
            }
        }
    }
}

GlslGpuProgramGLES::GlslGpuProgramGLES()
    : variants(kMemGfxDevice)
    , currentVariant(0)
    , geometryInputTopology(-1)
    , tessPatchVertices(0)
    , uniformCache(kMemGfxDevice)
    , uniformValues(kMemGfxDevice)
    , clipDistanceMask(0)
{
    m_Kind = kGpuProgramKindGLES;
    // Stays set until Create reaches its end, so a program whose creation stopped anywhere on the
    // way reports itself as unsupported.
    m_NotSupported = true;
    for (int i = 0; i < kGlslStageCount; ++i)
    {
        stagePresent[i] = 0;
        instancingSizePositions[i].set_memory_label(kMemGfxDevice);
    }
}

GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    // The programs can only be deleted through the GL interface; once that is gone there is
    // nothing left to call.
    if (gGL == nullptr)
        return;
    for (ProgramVariantGLES& variant : variants)
        gGL->DeleteProgram(&variant.program);
}

// Cuts the source into one text per stage. Each extraction works on what the previous one left
// over, so after the first loop rest holds the text that belongs to no stage, such as a version
// line or shared declarations.
bool GlslGpuProgramGLES::SplitStages(const core::string& source, core::string outStages[kGlslStageCount])
{
    core::string rest = source;
    for (int i = 0; i < kGlslStageCount; ++i)
    {
        core::string remainder;
        outStages[i] = ExtractIfdefBlocks(kStageSymbolsGLES[i], rest, &remainder);
        rest = remainder;
    }
    bool any = false;
    for (int i = 0; i < kGlslStageCount; ++i)
    {
        // The shared text goes in front of a stage only if that stage has content of its own.
        // Prefixing an absent stage would make it look present and send it to the compiler.
        if (outStages[i].size() > 2)
            outStages[i] = rest + outStages[i];
        outStages[i] = TrimStageGLES(outStages[i]);
        any = any || !outStages[i].empty();
    }
    return any;
}

// Adds one vertex-only edit to the shared ones: on NVIDIA drivers without vertex texture units,
// the directive for external images is removed from the vertex text.
void GlslGpuProgramGLES::PatchVertexText(core::string& text)
{
    PatchUniformSupportGLES(text, false);
    const GraphicsCapsGLES& gles = GetCapsGLES(GetGraphicsCaps());
    if (!gles.hasVertexTextureUnits && gles.isNvidia)
    {
        const size_t name = text.find("GL_OES_EGL_image_external");
        if (name != core::string::npos)
        {
            // Searches backwards from the extension name to the start of its directive. The erase
            // stops before the line break, so an empty line remains and the line numbers in
            // compiler messages do not move.
            const size_t start = text.rfind("#extension", name);
            const size_t end = text.find('\n', name);
            if (start != core::string::npos)
                text.erase(start, (end == core::string::npos ? text.size() : end) - start);
        }
    }
}

// The precision patch is requested only on a second link attempt. It makes the high-precision
// branch unconditional, whether or not the driver defines GL_FRAGMENT_PRECISION_HIGH.
void GlslGpuProgramGLES::PatchFragmentText(core::string& text, bool precisionPatch)
{
    PatchUniformSupportGLES(text, false);
    if (precisionPatch)
    {
        const char kHigh[] = "#ifdef GL_FRAGMENT_PRECISION_HIGH";
        const size_t found = text.find(kHigh);
        if (found != core::string::npos)
            text.replace(found, sizeof(kHigh) - 1, "#if 1                            ");
    }
    if (GetGraphicsCaps().hasDynamicIndexing)
        PatchDefineGLES(text, "#define LUDEX_DYNAMIC_INDEX_ES2 0", '1');
}

void GlslGpuProgramGLES::PatchOtherStageText(core::string& text)
{
    PatchUniformSupportGLES(text, true);
}

// Gives consecutive locations to the known attribute names that occur in the vertex text. With
// _glesVertex, _glesNormal and _glesMultiTexCoord0 present, the locations are 0, 1 and 2 and the
// mask is 1 + 2 + 16 = 19, from channels 0, 1 and 4. It must run before linking, because GL
// applies glBindAttribLocation at the next link. The mask is written only on success.
bool GlslGpuProgramGLES::BindVertexAttributes(GLuint program, const core::string& vertexText, int32_t* outMask)
{
    const int limit = GetCapsGLES(GetGraphicsCaps()).maxVertexAttribs;
    int count = 0;
    int32_t mask = 0;
    for (const AttributeNameGLES& attribute : kAttributeNamesGLES)
    {
        if (vertexText.find(attribute.name) == core::string::npos)
            continue;
        // Tested when a further name turns up, so using exactly the maximum number of attributes
        // still succeeds.
        if (count == limit)
        {
            LUDEX_LOG_ERROR("Shader uses too many vertex attributes for this platform (max is %i)", limit);
            return false;
        }
        gGL->glBindAttribLocation(program, static_cast<GLuint>(count++), attribute.name);
        mask |= 1 << attribute.channel;
    }
    *outMask = mask;
    return true;
}

// Builds one program from the stage texts and returns its handle only when it linked. The result
// separates a missing stage capability, a compile error and a link error, because CompileProgram
// retries only the last. Patches go into copies, so a second attempt starts again from the same
// input texts.
CompileResultGLES GlslGpuProgramGLES::CompileProgramStages(const core::string texts[kGlslStageCount],
    bool precisionPatch, GLuint* outProgram)
{
    ApiGLES& api = *gGL;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Stages the device cannot run are refused before any GL object is created, so there is
    // nothing to clean up on these returns.
    if (!texts[kGlslGeometry].empty() && !(caps.shaderCaps & kShaderCapsGeometry))
        return kCompileUnsupportedStage;
    if ((!texts[kGlslHull].empty() || !texts[kGlslDomain].empty()) && !(caps.shaderCaps & 0x20000))
        return kCompileUnsupportedStage;

    GLuint shaders[kGlslStageCount] = {0, 0, 0, 0, 0};
    if (!GetCapsGLES(caps).hasVertexTextureUnits &&
        (texts[kGlslVertex].find("texture2D") != core::string::npos ||
            texts[kGlslVertex].find("tex2D") != core::string::npos))
        LUDEX_LOG_ERROR("GLES20: vprog textures are used, but not supported.\n");
    else if (!texts[kGlslVertex].empty())
    {
        core::string text = texts[kGlslVertex];
        PatchVertexText(text);
        DefineShadowSamplersGLES(text);
        shaders[kGlslVertex] = api.CreateShader(kStageVertexGLES, text.c_str());
    }
    if (!texts[kGlslFragment].empty())
    {
        core::string text = texts[kGlslFragment];
        PatchFragmentText(text, precisionPatch);
        DefineShadowSamplersGLES(text);
        shaders[kGlslFragment] = api.CreateShader(kStageFragmentGLES, text.c_str());
    }
    const ShaderStageGLES kOtherStages[3] = {kStageGeometryGLES, kStageHullGLES, kStageDomainGLES};
    for (int i = 0; i < 3; ++i)
    {
        // Works because the geometry, hull and domain constants follow each other in the order of
        // kOtherStages.
        const int stage = kGlslGeometry + i;
        if (texts[stage].empty())
            continue;
        core::string text = texts[stage];
        PatchOtherStageText(text);
        DefineShadowSamplersGLES(text);
        shaders[stage] = api.CreateShader(kOtherStages[i], text.c_str());
    }
    bool compiled = true;
    for (int i = 0; i < kGlslStageCount; ++i)
    {
        // The loop goes on after a failure so that every stage gets compiled. A failed slot is set
        // to zero, which makes the cleanup below pass over it.
        if (shaders[i] != 0 && !api.CompileShader(&shaders[i]))
        {
            shaders[i] = 0;
            compiled = false;
        }
    }
    if (!compiled)
    {
        DeleteShadersGLES(api, shaders);
        return kCompileStageFailed;
    }
    GLuint program = api.CreateProgram(shaders[kGlslVertex], shaders[kGlslHull], shaders[kGlslDomain],
        shaders[kGlslGeometry], shaders[kGlslFragment]);
    // The names are looked up in the unpatched vertex text; the patches applied to the copy touch
    // no attribute names.
    int32_t mask = 0;
    const bool bound = BindVertexAttributes(program, texts[kGlslVertex], &mask);
    if (bound)
        api.Link(program);
    // A linked program no longer needs its shaders. GL keeps a deleted shader alive while it is
    // attached, so detaching first lets the deletion free it at once.
    api.DetachShaders(program, shaders[kGlslVertex], shaders[kGlslHull], shaders[kGlslDomain], shaders[kGlslGeometry],
        shaders[kGlslFragment]);
    DeleteShadersGLES(api, shaders);
    // Too many attributes means the program was never linked, so it is deleted here and reported
    // as a link failure.
    if (!bound)
    {
        api.DeleteProgram(&program);
        return kCompileLinkFailed;
    }
    if (!api.LinkProgram(&program))
        return kCompileLinkFailed;
    // Stored only after a successful link, so a failed variant leaves the mask of the working
    // program in place.
    m_VertexInputChannelMask = mask;
    *outProgram = program;
    return kCompileLinked;
}

// GLSL ES requires a uniform declared in both the vertex and fragment stage to have the same
// precision, and a mismatch shows up as a link error. On devices without high-precision fragment
// support a link failure is therefore tried once more with the high-precision branch forced.
// Compile errors and unsupported stages are not retried.
bool GlslGpuProgramGLES::CompileProgram(const core::string texts[kGlslStageCount], GLuint* outProgram)
{
    CompileResultGLES result = CompileProgramStages(texts, false, outProgram);
    if (result == kCompileLinkFailed && !GetCapsGLES(GetGraphicsCaps()).hasHighPrecisionFragment)
        result = CompileProgramStages(texts, true, outProgram);
    return result == kCompileLinked;
}

// Builds the base program as the first variant. It expects a freshly constructed object, since it
// appends to the variant list and to the recorded positions while the rest of the class reads the
// base program from variants[0]. On failure the caller removes the variant.
bool GlslGpuProgramGLES::PatchSource(const core::string& source)
{
    core::string texts[kGlslStageCount];
    SplitStages(source, texts);

    // The runtime instancing size: the first two occurrences per stage stay.
    bool usesInstancingSize = false;
    for (int i = 0; i < kGlslStageCount; ++i)
    {
        int seen = 0;
        for (size_t at = texts[i].find(kInstancingSizeNameGLES); at != core::string::npos;
             at = texts[i].find(kInstancingSizeNameGLES, at + kInstancingSizeLengthGLES))
        {
            usesInstancingSize = true;
            // With the name at 100, 500, 900 and 1300, only 900 and 1300 are recorded and later
            // overwritten by a number.
            if (++seen > 2)
                instancingSizePositions[i].push_back(static_cast<uint32_t>(at));
        }
    }
    if (usesInstancingSize)
    {
        const core::string padded = PaddedCountGLES(GetCapsGLES(GetGraphicsCaps()).gpuBatchLimitB);
        for (int i = 0; i < kGlslStageCount; ++i)
        {
            // Saved before the replacement, while the recorded positions still point at the name.
            // SelectInstancingVariant starts from this text for each new count and takes a
            // non-empty entry as the sign that the program can be resized.
            stageSources[i] = texts[i];
            for (uint32_t at : instancingSizePositions[i])
                texts[i].replace(at, kInstancingSizeLengthGLES, padded);
        }
    }

    if (GetCapsGLES(GetGraphicsCaps()).hasClipDistance)
    {
        const char kClip[] = "HLSLcc_ClipDistances_";
        // The number following each occurrence of the marker is read as a bit mask and merged in,
        // so suffixes 1 and 2 together give 3. Repeated occurrences change nothing.
        for (size_t at = texts[kGlslVertex].find(kClip); at != core::string::npos;
             at = texts[kGlslVertex].find(kClip, at + 1))
            clipDistanceMask |= static_cast<uint32_t>(atoi(texts[kGlslVertex].c_str() + at + sizeof(kClip) - 1));
    }

    ProgramVariantGLES& variant = variants.emplace_back();
    if (!CompileProgram(texts, &variant.program))
        return false;
    for (int i = 0; i < kGlslStageCount; ++i)
        stagePresent[i] = texts[i].empty() ? 0 : 1;
    ApiGLES& api = *gGL;
    // GL raises an error for this query when the program has no tessellation control stage, hence
    // the test.
    if (stagePresent[kGlslHull])
        api.glGetProgramiv(variant.program, GL_TESS_CONTROL_OUTPUT_VERTICES, &tessPatchVertices);
    if (stagePresent[kGlslGeometry])
    {
        GLint input = 0;
        api.glGetProgramiv(variant.program, GL_GEOMETRY_INPUT_TYPE, &input);
        // Translates the input primitive declared by the geometry stage; without such a stage the
        // topology stays at -1. An input not listed, such as the adjacency types, fails the whole
        // program.
        switch (input)
        {
            case GL_POINTS: geometryInputTopology = 5; break;
            case GL_LINES: geometryInputTopology = 3; break;
            case GL_LINE_STRIP: geometryInputTopology = 4; break;
            case GL_TRIANGLES: geometryInputTopology = 0; break;
            case GL_TRIANGLE_STRIP: geometryInputTopology = 1; break;
            default:
                LUDEX_LOG_ERROR("GLSL shader program has a geometry shader with unsupported primitive input type");
                return false;
        }
    }
    return true;
}

// Builds the base program, fills the parameters by reflection and prepares the cache. Reflection
// has to come before BuildUniformCache and the matrix copy, as both read its results. Each early
// return leaves the program marked as unsupported.
void GlslGpuProgramGLES::Create(const core::string& source, GpuProgramParameters& parameters,
    const core::string* shaderName)
{
    m_NotSupported = true;
    if (source.empty() || gGL == nullptr || gDeviceStateGLES == nullptr)
        return;
    if (!PatchSource(source))
    {
        for (ProgramVariantGLES& variant : variants)
        {
            if (variant.program != 0)
                gGL->DeleteProgram(&variant.program);
        }
        // Emptying the list keeps the destructor from deleting the same programs again and makes
        // PrepareForDraw return at once.
        variants.clear();
        ConsolePrintf("Note: Creation of internal variant of shader '%s' failed.\n",
            shaderName && !shaderName->empty() ? shaderName->c_str() : "<unknown>");
        return;
    }
    ProgramVariantGLES& variant = variants[0];
    const bool tessellation = stagePresent[kGlslHull] || stagePresent[kGlslDomain];
    gDeviceStateGLES->SetProgram(variant.program, tessellation, tessPatchVertices, 0);
    GpuProgramParamsGLES::FillFromProgram(variant.program, parameters, nullptr, &uniformIndexLists, 0);
    BuildUniformCache(parameters);
    for (int k = 0; k < kPerDrawMatrixCountGLES; ++k)
    {
        variant.builtinMatrixLocation[k] = uniformIndexLists.builtins[k].location;
        variant.builtinMatrixBuffer[k] = uniformIndexLists.builtins[k].bufferKey;
    }
    for (const GpuProgramConstantBuffer& buffer : parameters.GetConstantBuffers())
    {
        // Size in the upper half, name ID in the lower: 256 bytes with name ID 7 gives
        // 0x10000000007. The ID goes through a 32-bit unsigned type so that a negative one cannot
        // spill into the size. ApplyParameters builds the same key, and programs that agree on
        // both numbers share one buffer.
        const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(buffer.size)) << 32) |
            static_cast<uint32_t>(buffer.nameID);
        gDeviceStateGLES->constantBuffers.FindOrCreate(key, nullptr, static_cast<uint32_t>(buffer.size));
    }
    const int units = std::min(GetGraphicsCaps().maxTexUnits, 32);
    // Exactly as many textures as units is still accepted. Above that the program exists but keeps
    // its unsupported mark.
    if (static_cast<int>(parameters.GetTextureParams().size()) > units)
    {
        ConsolePrintf("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n",
            shaderName && !shaderName->empty() ? shaderName->c_str() : "<unknown>");
        return;
    }
    m_NotSupported = false;
}

void GlslGpuProgramGLES::SetName(const char* name)
{
    if (gGL == nullptr || name == nullptr)
        return;
    for (ProgramVariantGLES& variant : variants)
        gGL->SetObjectLabel(kObjectProgram, variant.program, name);
    // The name is kept only when stage sources were saved, because only then can later variants be
    // built that need the same label.
    if (!stageSources[kGlslVertex].empty() || !stageSources[kGlslFragment].empty())
        debugName = name;
}

// Lays all global values end to end in one word array, in parameter order. A float, an array of
// two four-component vectors and a 3x3 matrix get offsets 0, 1 and 9, for 18 words in total. Cache
// entries, uniform locations and global values share one index, which the upload depends on.
void GlslGpuProgramGLES::BuildUniformCache(const GpuProgramParameters& parameters)
{
    uniformCache.clear();
    ProgramVariantGLES& variant = variants[0];
    variant.uniformLocations.clear();
    int32_t offset = 0;
    const dynamic_array<GpuProgramValueParam>& values = parameters.GetGlobalValues();
    for (size_t i = 0; i < values.size(); ++i)
    {
        uniformCache.push_back(UniformCacheEntryGLES{static_cast<int32_t>(i), offset, 0});
        variant.uniformLocations.push_back(values[i].index);
        offset += BaseTypeWordsGLES(values[i]);
    }
    uniformValues.resize_initialized(static_cast<size_t>(offset), kQuietNaNWordGLES);
}

// Stores one loose value in the cache and stamps it if it changed. No GL call happens here;
// UploadUniforms later compares the stamp with that of the variant being drawn.
void GlslGpuProgramGLES::WriteLooseValue(uint32_t stamp, const GpuProgramValueParam& param, uint32_t parameterIndex,
    int group, const uint8_t* data, uint32_t count)
{
    if (parameterIndex >= uniformCache.size())
        return;
    UniformCacheEntryGLES& entry = uniformCache[parameterIndex];
    const uint32_t capacity = static_cast<uint32_t>(BaseTypeWordsGLES(param));
    const uint32_t perElement = group == 0 ? 1u : static_cast<uint32_t>(param.columns * param.rows);
    // Extra elements in the stream are dropped here so that the copy cannot run into the next
    // value's words. The caller still advances its cursor by the full count.
    count = std::min(count, static_cast<uint32_t>(std::max(param.arraySize, 1)));
    const uint32_t words = std::min(capacity, perElement * count);
    uint32_t packed[64];
    dynamic_array<uint32_t> large(kMemTempAlloc);
    uint32_t* scratch = packed;
    // Up to 64 words fit on the stack. An array of five 4x4 matrices needs 80 and goes to
    // temporary memory.
    if (perElement * count > 64)
    {
        large.resize_uninitialized(perElement * count);
        scratch = large.data();
    }
    PackValueWordsGLES(param, group, data, count, scratch);
    uint32_t* cached = uniformValues.data() + entry.valueOffset;
    // An unchanged small value keeps its old stamp and so is not sent again. Values above 16
    // words, such as five four-component vectors, skip the comparison and are stamped each time.
    if (capacity <= 16 && std::memcmp(cached, scratch, words * 4) == 0)
        return;
    std::memcpy(cached, scratch, words * 4);
    entry.stamp = stamp;
}

// Decodes the value stream: a section of loose values, one section per constant buffer in
// parameter order, then textures and buffers. A section is a run of entries, each a 16-bit
// position and a 16-bit element count followed by the elements, and it closes with a four-byte end
// header. The stream carries no sizes, so the scalar and vector counts must match those it was
// written with.
void GlslGpuProgramGLES::ApplyParameters(uint32_t stamp, const GpuProgramParameters& parameters, const uint8_t* values,
    bool markBuffers)
{
    if (values == nullptr)
        return;
    static const uint32_t kElementBytes[3] = {4, 16, 64};
    const uint8_t* cursor = values;
    // Positions are ordered scalars, vectors, matrices. With 2 scalars and 3 vectors, positions
    // 0-1 are scalars, 2-4 vectors and 5 onwards matrices.
    auto groupOf = [](uint32_t position, uint32_t scalars, uint32_t vectors) {
        return position < scalars ? 0 : (position < scalars + vectors ? 1 : 2);
    };

    // Loose values.
    const dynamic_array<GpuProgramValueParam>& globals = parameters.GetGlobalValues();
    for (;;)
    {
        uint16_t header[2];
        // Headers are copied out rather than read through a pointer, so the stream needs no
        // particular alignment here.
        std::memcpy(header, cursor, 4);
        cursor += 4;
        if (header[0] == kGpuValueSectionEnd)
            break;
        const int group = groupOf(header[0], parameters.GetScalarCount(), parameters.GetVectorCount());
        if (header[0] < globals.size())
            WriteLooseValue(stamp, globals[header[0]], header[0], group, cursor, header[1]);
        // Advances even when the position is unknown, as the next header can only be found behind
        // the data. Two vectors take 32 bytes.
        cursor += static_cast<size_t>(header[1]) * kElementBytes[group];
    }

    // Constant buffers.
    DeviceStateGLES& state = *gDeviceStateGLES;
    const std::vector<GpuProgramConstantBuffer>& buffers = parameters.GetConstantBuffers();
    for (size_t b = 0; b < buffers.size(); ++b)
    {
        const GpuProgramConstantBuffer& buffer = buffers[b];
        const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(buffer.size)) << 32) |
            static_cast<uint32_t>(buffer.nameID);
        // The buffer is looked up even if its section turns out to be empty, and it is created if
        // the device does not hold it yet.
        int index = state.constantBuffers.Find(key);
        if (index < 0)
            index = state.constantBuffers.FindOrCreate(key, nullptr, static_cast<uint32_t>(buffer.size));
        if (markBuffers && b < uniformIndexLists.blockBindings.size())
            state.constantBuffers.SetBinding(index, uniformIndexLists.blockBindings[b]);
        for (;;)
        {
            uint16_t header[2];
            std::memcpy(header, cursor, 4);
            cursor += 4;
            if (header[0] == kGpuValueSectionEnd)
                break;
            const int group = groupOf(header[0], buffer.scalarCount, buffer.vectorCount);
            const uint8_t* data = cursor;
            // Moved before the range check so that skipping an unknown value still leaves the
            // cursor at the next header.
            cursor += static_cast<size_t>(header[1]) * kElementBytes[group];
            if (header[0] >= buffer.values.size())
                continue;
            const GpuProgramValueParam& param = buffer.values[header[0]];
            const uint32_t count = std::min<uint32_t>(header[1], static_cast<uint32_t>(std::max(param.arraySize, 1)));
            for (uint32_t e = 0; e < count; ++e)
            {
                const uint8_t* element = data + e * kElementBytes[group];
                if (group == 2)
                {
                    // Columns of the column-major source, each padded to 16 bytes.
                    const uint32_t base = static_cast<uint32_t>(param.index) + e * param.columns * 16u;
                    // For a 3x3 matrix array at offset 64, element 1 starts at 64 + 3 * 16 = 112;
                    // its columns go to 112, 128 and 144 with 12 bytes each. The padding bytes are
                    // not written.
                    for (int c = 0; c < param.columns; ++c)
                        state.constantBuffers.SetData(index, base + c * 16u, element + c * 16,
                            static_cast<uint32_t>(param.rows) * 4u);
                }
                else
                {
                    // Array elements are 16 bytes apart in the block even for single floats, so
                    // element 2 of a float array at offset 32 lands at 64.
                    const uint32_t bytes = group == 0 ? 4u : static_cast<uint32_t>(param.columns) * 4u;
                    state.constantBuffers.SetData(index, static_cast<uint32_t>(param.index) + e * 16u, element, bytes);
                }
            }
        }
    }

    // By now every section has been consumed, so the cursor stands at the texture count.
    BindTexturesAndBuffers(parameters, cursor);
}

// Rebinds textures and buffers from the same stream without touching any values. The value
// sections still have to be walked, since nothing in the stream tells where the textures begin.
// The walk must follow the same layout as ApplyParameters, so a format change has to be made in
// both.
void GlslGpuProgramGLES::ApplyTexturesAndBuffers(const GpuProgramParameters& parameters, const uint8_t* values)
{
    if (values == nullptr)
        return;
    const uint8_t* cursor = values;
    // Loose values, then one section per constant buffer: each a list of headers and elements.
    static const uint32_t kElementBytes[3] = {4, 16, 64};
    auto skipSection = [&](uint32_t scalars, uint32_t vectors) {
        for (;;)
        {
            uint16_t header[2];
            std::memcpy(header, cursor, 4);
            cursor += 4;
            if (header[0] == kGpuValueSectionEnd)
                return;
            const int group = header[0] < scalars ? 0 : (header[0] < scalars + vectors ? 1 : 2);
            cursor += static_cast<size_t>(header[1]) * kElementBytes[group];
        }
    };
    skipSection(parameters.GetScalarCount(), parameters.GetVectorCount());
    for (const GpuProgramConstantBuffer& buffer : parameters.GetConstantBuffers())
        skipSection(buffer.scalarCount, buffer.vectorCount);
    BindTexturesAndBuffers(parameters, cursor);
}

// Reads the tail of the stream: a 32-bit texture count, that many texture records, then pairs of
// parameter index and buffer handle up to an end word. Without a device the stream is still walked
// but nothing is bound.
void GlslGpuProgramGLES::BindTexturesAndBuffers(const GpuProgramParameters& parameters, const uint8_t* cursor)
{
    // Textures, then buffers.
    uint32_t textureCount = 0;
    std::memcpy(&textureCount, cursor, 4);
    cursor += 4;
    GfxDeviceGLES* device = GetGfxDeviceGLES();
    if (textureCount != 0 && device)
        device->SetTextures(kShaderFragment, static_cast<int>(textureCount),
            reinterpret_cast<const GfxTextureParam*>(cursor));
    cursor += static_cast<size_t>(textureCount) * sizeof(GfxTextureParam);
    const dynamic_array<GpuProgramBufferParam>& bufferParams = parameters.GetBufferParams();
    for (;;)
    {
        uint32_t record[2];
        // The end marker is a single word, so the second half of a pair may be read only after the
        // first has been checked.
        std::memcpy(record, cursor, 4);
        cursor += 4;
        if (record[0] == 0xFFFFFFFFu)
            break;
        std::memcpy(&record[1], cursor, 4);
        cursor += 4;
        // A zero handle or an index outside the parameter list is skipped, and the walk continues
        // with the next pair.
        if (record[1] != 0 && record[0] < bufferParams.size() && device)
        {
            const GpuProgramBufferParam& param = bufferParams[record[0]];
            device->BindComputeBuffer(record[1], param.index, param.counterBinding, param.counterOffset, true, false);
        }
    }
}

// Makes the variant for an instance count current and returns true only if the current variant
// changed. If there is none, it is compiled from the saved stage texts. When that is impossible or
// fails, the current variant stays in use.
bool GlslGpuProgramGLES::SelectInstancingVariant(int instanceCount)
{
    // One bit of currentVariant is a request to set the program again, so it has to be masked off
    // before indexing and carried over whenever the index changes.
    const uint32_t active = currentVariant & ~kRebindBit;
    if (variants.empty() || variants[active].instanceCount == instanceCount)
        return false;
    for (size_t i = 0; i < variants.size(); ++i)
    {
        if (variants[i].instanceCount == instanceCount)
        {
            currentVariant = static_cast<uint32_t>(i) | (currentVariant & kRebindBit);
            return true;
        }
    }
    bool runtimeSized = false;
    for (int i = 0; i < kGlslStageCount; ++i)
        runtimeSized = runtimeSized || !stageSources[i].empty();
    if (!runtimeSized || instanceCount <= 0)
        return false;
    core::string texts[kGlslStageCount];
    const core::string padded = PaddedCountGLES(instanceCount);
    for (int i = 0; i < kGlslStageCount; ++i)
    {
        texts[i] = stageSources[i];
        for (uint32_t at : instancingSizePositions[i])
            texts[i].replace(at, kInstancingSizeLengthGLES, padded);
    }
    GLuint program = 0;
    if (!CompileProgram(texts, &program))
        return false;
    size_t position = 0;
    // Keeps the list ascending by instance count. An entry with count 0 stays in front, because
    // only positive counts are inserted.
    while (position < variants.size() && variants[position].instanceCount < instanceCount)
        ++position;
    ProgramVariantGLES added;
    added.instanceCount = instanceCount;
    added.program = program;
    variants.insert(variants.begin() + position, added);
    // Inserting moves the later entries, so the old index may no longer fit and is replaced at
    // once. The reference below is taken after the insertion because the list may have moved in
    // memory.
    currentVariant = static_cast<uint32_t>(position) | (currentVariant & kRebindBit);
    ProgramVariantGLES& variant = variants[position];
    // The new program has to be in use before its uniforms are set up, as glUniform1i acts on the
    // program in use.
    gDeviceStateGLES->SetProgram(variant.program, stagePresent[kGlslHull] || stagePresent[kGlslDomain],
        tessPatchVertices, clipDistanceMask);
    BindProgramVariantUniforms(variant);
    if (!debugName.empty())
        gGL->SetObjectLabel(kObjectProgram, variant.program, debugName.c_str());
    return true;
}

// Finds the base program's uniforms again in a newly linked variant. Locations may differ between
// programs, so each uniform's name is read from the base program by index and looked up in the
// variant.
void GlslGpuProgramGLES::BindProgramVariantUniforms(ProgramVariantGLES& variant)
{
    ApiGLES& api = *gGL;
    const GraphicsCaps& caps = GetGraphicsCaps();
    GLuint base = 0;
    for (const ProgramVariantGLES& other : variants)
    {
        // The recorded uniform indices belong to the program with instance count 0 and mean
        // nothing in another one.
        if (other.instanceCount == 0)
            base = other.program;
    }
    if (GetCapsGLES(caps).hasUniformBuffers && !caps.hasExplicitUniformLocations)
    {
        GLint blocks = 0;
        api.glGetProgramiv(variant.program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        // A freshly linked program has all its blocks on binding 0 unless the shader sets them, so
        // each block is given its own binding.
        for (GLint i = 0; i < blocks; ++i)
            api.glUniformBlockBinding(variant.program, i, i);
    }
    char name[1024];
    auto locate = [&](GLuint uniformIndex, uint64_t* outBufferKey) -> int32_t {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        api.glGetActiveUniform(base, uniformIndex, sizeof(name), &length, &size, &type, name);
        GLint location = api.glGetUniformLocation(variant.program, name);
        // Members of a uniform block have no location. For them the byte offset inside the block
        // is returned instead; a uniform that was optimised out yields -1.
        if (location == -1 && GetCapsGLES(caps).hasUniformBuffers)
        {
            const char* names[1] = {name};
            GLuint index = GL_INVALID_INDEX;
            api.glGetUniformIndices(variant.program, 1, names, &index);
            if (index != GL_INVALID_INDEX)
            {
                GLint offset = -1, block = -1;
                api.glGetActiveUniformsiv(variant.program, 1, &index, GL_UNIFORM_OFFSET, &offset);
                api.glGetActiveUniformsiv(variant.program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
                location = offset;
                // The block size is rounded up to a multiple of 16 for the key, so 100 bytes count
                // as 112.
                if (outBufferKey && block >= 0)
                {
                    GLint bytes = 0;
                    api.glGetActiveUniformBlockiv(variant.program, static_cast<GLuint>(block),
                        GL_UNIFORM_BLOCK_DATA_SIZE, &bytes);
                    *outBufferKey = (static_cast<uint64_t>((bytes + 15) & ~15) << 32) | static_cast<uint32_t>(block);
                }
            }
        }
        return location;
    };
    variant.uniformLocations.clear();
    // An unknown index still adds an entry of -1, which keeps the list in step with the uniform
    // cache; UploadUniforms skips negative locations.
    for (GLuint index : uniformIndexLists.uniforms)
        variant.uniformLocations.push_back(index == GL_INVALID_INDEX ? -1 : locate(index, nullptr));
    for (int k = 0; k < kPerDrawMatrixCountGLES; ++k)
    {
        const UniformIndexListsGLES::BuiltinGLES& builtin = uniformIndexLists.builtins[k];
        if (builtin.location < 0 || builtin.uniformIndex < 0)
            continue;
        uint64_t key = 0;
        variant.builtinMatrixLocation[k] = locate(static_cast<GLuint>(builtin.uniformIndex), &key);
        // The device's constant-buffer list is keyed by the block's size and name ID, as variant 0 recorded it;
        // a key from this program's block index or binding would name a buffer the list does not hold.
        variant.builtinMatrixBuffer[k] = builtin.bufferKey != 0 ? builtin.bufferKey : key;
    }
    for (size_t i = 0; i < uniformIndexLists.samplers.size(); ++i)
    {
        const int32_t location = locate(uniformIndexLists.samplers[i], nullptr);
        // The texture unit is the sampler's own location when explicit locations are supported,
        // otherwise its position in the sampler list.
        if (location >= 0)
            api.glUniform1i(location, caps.hasExplicitUniformLocations ? location : static_cast<GLint>(i));
    }
}

// Picks the variant, puts its program in use if needed and sends the changed uniforms. The program
// must come first because the glUniform calls write to the one in use. Without a variant change or
// a pending rebind, it is taken to be in use already.
void GlslGpuProgramGLES::PrepareForDraw(uint32_t stamp, const GpuProgramParameters& parameters, int instanceCount)
{
    if (variants.empty())
        return;
    const bool changed = SelectInstancingVariant(instanceCount);
    ProgramVariantGLES& variant = variants[currentVariant & ~kRebindBit];
    if (changed || (currentVariant & kRebindBit))
    {
        gDeviceStateGLES->SetProgram(variant.program, stagePresent[kGlslHull] || stagePresent[kGlslDomain],
            tessPatchVertices, clipDistanceMask);
        currentVariant &= ~kRebindBit;
    }
    UploadUniforms(variant, parameters);
    variant.lastUploadStamp = stamp;
}

void GlslGpuProgramGLES::UploadUniforms(ProgramVariantGLES& variant, const GpuProgramParameters& parameters)
{
    ApiGLES& api = *gGL;
    const dynamic_array<GpuProgramValueParam>& values = parameters.GetGlobalValues();
    for (size_t i = 0; i < uniformCache.size() && i < values.size(); ++i)
    {
        const UniformCacheEntryGLES& entry = uniformCache[i];
        // Each program holds its own uniform values, so the comparison is per variant. After an
        // upload at stamp 7, an entry stamped 6 is skipped, while one stamped 7 is sent again,
        // since it may have been written after that upload.
        if (entry.stamp < variant.lastUploadStamp || i >= variant.uniformLocations.size())
            continue;
        const GLint location = variant.uniformLocations[i];
        if (location < 0)
            continue;
        const GpuProgramValueParam& param = values[i];
        const GLsizei count = std::max(param.arraySize, 1);
        const uint32_t* words = uniformValues.data() + entry.valueOffset;
        const GLfloat* floats = reinterpret_cast<const GLfloat*>(words);
        if (param.rows == 1)
        {
            const int c = param.columns;
            if (param.type == kGpuValueFloat || param.type == kGpuValueHalf)
            {
                if (c == 1)
                    api.glUniform1fv(location, count, floats);
                else if (c == 2)
                    api.glUniform2fv(location, count, floats);
                else if (c == 3)
                    api.glUniform3fv(location, count, floats);
                else if (c == 4)
                    api.glUniform4fv(location, count, floats);
            }
            else if (param.type == kGpuValueUInt)
            {
                // GL rejects the signed calls for unsigned uniforms, so these need their own set.
                // The words were already turned into integers when they were cached.
                const GLuint* u = reinterpret_cast<const GLuint*>(words);
                if (c == 1)
                    api.glUniform1uiv(location, count, u);
                else if (c == 2)
                    api.glUniform2uiv(location, count, u);
                else if (c == 3)
                    api.glUniform3uiv(location, count, u);
                else if (c == 4)
                    api.glUniform4uiv(location, count, u);
            }
            else
            {
                // Takes the signed integers and the booleans, which GL also accepts through the
                // integer calls.
                const GLint* n = reinterpret_cast<const GLint*>(words);
                if (c == 1)
                    api.glUniform1iv(location, count, n);
                else if (c == 2)
                    api.glUniform2iv(location, count, n);
                else if (c == 3)
                    api.glUniform3iv(location, count, n);
                else if (c == 4)
                    api.glUniform4iv(location, count, n);
            }
        }
        else if (param.rows == 3 && param.columns == 3)
        {
            // With this bit set the matrix is sent as plain vectors, three per element here and
            // four for the 4x4 case below, because GL refuses a matrix call on a uniform declared
            // as a vector array. Otherwise the cached words are already column by column and need
            // no transpose.
            if (param.isMatrix & 2)
                api.glUniform3fv(location, 3 * count, floats);
            else
                api.glUniformMatrix3fv(location, count, GL_FALSE, floats);
        }
        else if (param.rows == 4 && param.columns == 4)
        {
            if (param.isMatrix & 2)
                api.glUniform4fv(location, 4 * count, floats);
            else
                api.glUniformMatrix4fv(location, count, GL_FALSE, floats);
        }
    }
}

// Returns the program object even if creation failed, so the caller has to check whether it is
// supported. Data made up of zeros only becomes an empty source, which Create turns down.
GpuProgram* CreateGlslGpuProgramGLES(const dynamic_array<uint8_t>& data, GpuProgramCreateRecord& record)
{
    GlslGpuProgramGLES* program = LUDEX_NEW(GlslGpuProgramGLES, kMemGfxDevice)();
    core::string source(reinterpret_cast<const char*>(data.data()), data.size());
    // The source may carry a terminating zero.
    while (!source.empty() && source.back() == '\0')
        source.pop_back();
    GpuProgramParameters* parameters = record.CreateParameters();
    program->Create(source, *parameters, record.shaderName);
    // Read after Create, because the mask is set when the base program links.
    record.vertexInputChannelMask = program->GetVertexInputChannelMask();
    return program;
}

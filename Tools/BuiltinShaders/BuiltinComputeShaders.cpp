/*
 * Generates the GLSL compute kernels for mesh skinning and blend shapes and wraps them in fixture
 * descriptions. A kernel's index decides which text is assembled: for skinning it combines the
 * bone layout with the optional normals and tangents, for blend shapes it sets how many channels
 * are changed. Vertex data is handled as plain 32-bit words, so strides and offsets are counted in
 * words. The binding numbers, group size and parameter offsets appear both in the generated source
 * and in the description, and the two have to stay equal.
 */
#include "Tools/BuiltinShaders/BuiltinComputeShaders.h"

#include <string>

namespace
{
    // Sets `m` to the weighted bone matrices of vertex `v`; false leaves the vertex as it is.
    const char* const kSkinOneBone = "    mat4 m = Bone(int(inSkin[v]));\n";
    // Four words per vertex, two weights and then two bone indices: vertex 3 has its weights in
    // words 12 and 13 and its bones in 14 and 15. The weights are used as they come, without
    // renormalising.
    const char* const kSkinTwoBones =
        "    uint s = v * 4u;\n"
        "    mat4 m = Bone(int(inSkin[s + 2u])) * uintBitsToFloat(inSkin[s]) +\n"
        "        Bone(int(inSkin[s + 3u])) * uintBitsToFloat(inSkin[s + 1u]);\n";
    // The same layout with eight words: vertex 3 has its weights in words 24 to 27 and its bones
    // in 28 to 31.
    const char* const kSkinFourBones =
        "    uint s = v * 8u;\n"
        "    mat4 m = mat4(0.0);\n"
        "    for (uint i = 0u; i < 4u; ++i)\n"
        "        m += Bone(int(inSkin[s + 4u + i])) * uintBitsToFloat(inSkin[s + i]);\n";
    // Offsets clamped to the words, weights (high 16 bits) renormalised over the vertex.
    const char* const kSkinVariableBones =
        "    uint size = uint(inSkin.length());\n"
        "    uint first = min(inSkin[v], size);\n"
        "    uint end = min(max(inSkin[v + 1u], first), size);\n"
        "    uint sum = 0u;\n"
        "    for (uint i = first; i < end; ++i)\n"
        "        sum += inSkin[i] >> 16;\n"
        "    mat4 m = mat4(0.0);\n"
        "    bool skinned = sum != 0u;\n"
        "    for (uint i = first; i < end && skinned; ++i)\n"
        "        m += Bone(int(inSkin[i] & 0xFFFFu)) * (float(inSkin[i] >> 16) / float(sum));\n";

    std::string KernelSource(int group, bool normals, bool tangents)
    {
        const uint32_t localSize[3] = {64, 1, 1};
        // Words per vertex: 3 for the position alone, 6 with normals, 7 with tangents only and 10
        // with both.
        const int stride = 3 + (normals ? 3 : 0) + (tangents ? 4 : 0);
        const char* blend = group == 4 ? kSkinOneBone
            : group == 8               ? kSkinTwoBones
            : group == 12
            ? kSkinFourBones
            : kSkinVariableBones;
        // Groups run 64 threads, so the last one can reach past the mesh: 100 vertices take two
        // groups, and the 28 surplus threads return at once. The whole vertex is copied before
        // skinning, so whatever is not overwritten later, such as a tangent's fourth word, keeps
        // its input value.
        std::string body =
            "    uint v = gl_GlobalInvocationID.x;\n"
            "    if (v >= uint(g_VertCount))\n"
            "        return;\n"
            "    uint base = v * " +
            std::to_string(stride) + "u;\n    for (uint i = 0u; i < " + std::to_string(stride) +
            "u; ++i)\n        outVertices[base + i] = inVertices[base + i];\n" + blend;
        // Only the variable-bone text declares skinned, so this test cannot be added for the other
        // groups. Weights that sum to zero leave the copied vertex in place and avoid a division
        // by zero; otherwise weights 3 and 1 count as 0.75 and 0.25.
        if (group == 0)
            body += "    if (!skinned)\n        return;\n";
        body += "    vec3 p = (m * vec4(Load3(base), 1.0)).xyz;\n"
                "    Store3(base, p);\n";
        // mat3 drops the translation, which must not move a direction. SafeNormalize returns
        // vectors no longer than 1e-5 undivided. Load3 reads inVertices, so the stores before it
        // do not affect the result.
        if (normals)
            body += "    Store3(base + 3u, SafeNormalize(mat3(m) * Load3(base + 3u)));\n";
        if (tangents)
        {
            // Tangents directly follow the normals, or the position when there are none.
            const std::string at = normals ? "base + 6u" : "base + 3u";
            body += "    Store3(" + at + ", SafeNormalize(mat3(m) * Load3(" + at + ")));\n";
        }
        std::string source = WriteComputeKernelGLSL(localSize,
            {{"inMatrices", 0}, {"inVertices", 1}, {"inSkin", 2}, {"outVertices", 3}},
            {{"SkinParams", 0, {"int g_VertCount;"}}}, body);
        // The helpers go before main.
        const std::string helpers =
            "mat4 Bone(int b)\n{\n    uint o = uint(b) * 16u;\n    return mat4("
            "uintBitsToFloat(uvec4(inMatrices[o], inMatrices[o + 1u], inMatrices[o + 2u], inMatrices[o + 3u])),\n"
            "        uintBitsToFloat(uvec4(inMatrices[o + 4u], inMatrices[o + 5u], inMatrices[o + 6u], "
            "inMatrices[o + 7u])),\n"
            "        uintBitsToFloat(uvec4(inMatrices[o + 8u], inMatrices[o + 9u], inMatrices[o + 10u], "
            "inMatrices[o + 11u])),\n"
            "        uintBitsToFloat(uvec4(inMatrices[o + 12u], inMatrices[o + 13u], inMatrices[o + 14u], "
            "inMatrices[o + 15u])));\n}\n"
            "vec3 Load3(uint o)\n{\n    return uintBitsToFloat(uvec3(inVertices[o], inVertices[o + 1u], "
            "inVertices[o + 2u]));\n}\n"
            "void Store3(uint o, vec3 x)\n{\n    uvec3 u = floatBitsToUint(x);\n    outVertices[o] = u.x;\n"
            "    outVertices[o + 1u] = u.y;\n    outVertices[o + 2u] = u.z;\n}\n"
            "vec3 SafeNormalize(vec3 x)\n{\n    float l = length(x);\n    return l > 1e-5 ? x / l : x;\n}\n";
        // GLSL needs a function declared before its use, and these helpers also name the buffers,
        // so they go after the buffer declarations and just before main.
        const size_t main = source.find("void main");
        if (main != std::string::npos)
            source.insert(main, helpers);
        return source;
    }

    // One thread per delta record of the frame; the record's vertex gets the weighted deltas of the
    // channels the kernel has. Records and vertices past their buffers are left alone.
    std::string BlendShapeKernelSource(int kernel)
    {
        const uint32_t localSize[3] = {64, 1, 1};
        const int stride = kernel == 0 ? 3 : kernel == 1 ? 6 : 10;
        // g_VertCount counts delta records here, not mesh vertices. A record is ten words, nine of
        // deltas and then the vertex index: with g_FirstVert 100, thread 5 reads record 105, which
        // starts at word 1050 and names its vertex in word 1059.
        std::string body =
            "    uint i = gl_GlobalInvocationID.x;\n"
            "    if (i >= uint(g_VertCount))\n"
            "        return;\n"
            "    uint r = uint(g_FirstVert) + i;\n"
            "    if (r >= uint(inBlendShapeVertices.length()) / 10u)\n"
            "        return;\n"
            "    r *= 10u;\n"
            "    uint v = inBlendShapeVertices[r + 9u];\n"
            "    if (v >= uint(inOutMeshVertices.length()) / " +
            std::to_string(stride) +
            "u)\n"
            "        return;\n"
            "    uint base = v * " +
            std::to_string(stride) + "u;\n    AddDelta(base, r);\n";
        if (kernel >= 1)
            body += "    AddDelta(base + 3u, r + 3u);\n";
        // Adds to three of the tangent's four words; the last one, at base + 9, stays as it is.
        if (kernel == 2)
            body += "    AddDelta(base + 6u, r + 6u);\n";
        // The mesh buffer is both read and written, so deltas add to what it already holds and
        // successive dispatches accumulate.
        std::string source = WriteComputeKernelGLSL(localSize, {{"inOutMeshVertices", 0}, {"inBlendShapeVertices", 1}},
            {{"BlendShapeParams", 0, {"int g_FirstVert;", "int g_VertCount;", "float g_Weight;"}}}, body);
        const std::string helpers =
            "void AddDelta(uint o, uint d)\n{\n"
            "    vec3 x = uintBitsToFloat(uvec3(inOutMeshVertices[o], inOutMeshVertices[o + 1u], "
            "inOutMeshVertices[o + 2u]));\n"
            "    vec3 delta = uintBitsToFloat(uvec3(inBlendShapeVertices[d], inBlendShapeVertices[d + 1u], "
            "inBlendShapeVertices[d + 2u]));\n"
            "    uvec3 u = floatBitsToUint(x + delta * g_Weight);\n"
            "    inOutMeshVertices[o] = u.x;\n    inOutMeshVertices[o + 1u] = u.y;\n"
            "    inOutMeshVertices[o + 2u] = u.z;\n}\n";
        const size_t main = source.find("void main");
        if (main != std::string::npos)
            source.insert(main, helpers);
        return source;
    }
}

ComputeFixtureDescription MakeSkinningComputeShader()
{
    ComputeFixtureDescription description;
    description.name = "Internal-Skinning";
    ComputeFixtureVariant variant;
    variant.targetRenderer = 11;
    variant.targetLevel = 3;  // OpenGL ES 3.1, taken by the later levels too
    for (int kernelIndex = 0; kernelIndex < 16; ++kernelIndex)
    {
        ComputeFixtureKernel kernel;
        kernel.name = "main" + std::to_string(kernelIndex);
        kernel.cbs.push_back({"SkinParams", "", 0, 0, -1});
        kernel.inBuffers = {{"inMatrices", "", 0, 0, -1}, {"inVertices", "", 1, 0, -1}, {"inSkin", "", 2, 0, -1}};
        kernel.outBuffers.push_back({"outVertices", "", 3, 0, -1});
        // The low two bits select normals and tangents, and the rest selects the bone layout:
        // index 13 is 12 + 1, four bones with normals, and index 7 is 4 + 3, one bone with both.
        kernel.code = ComputeCodeBytes(KernelSource(kernelIndex & ~3, (kernelIndex & 1) != 0, (kernelIndex & 2) != 0));
        // Has to repeat the localSize compiled into the kernel's source.
        kernel.threadGroupSize = {64, 1, 1};
        variant.kernels.push_back(kernel);
    }
    ComputeFixtureCB cb;
    cb.name = "SkinParams";
    cb.byteSize = 16;
    cb.params = {{"g_VertCount", 1, 0, 0, 1, 1}};
    variant.constantBuffers.push_back(cb);
    description.variants.push_back(variant);
    return description;
}

ComputeFixtureDescription MakeBlendShapeComputeShader()
{
    ComputeFixtureDescription description;
    description.name = "Internal-BlendShape";
    ComputeFixtureVariant variant;
    variant.targetRenderer = 11;
    variant.targetLevel = 3;  // OpenGL ES 3.1, taken by the later levels too
    for (int kernelIndex = 0; kernelIndex < 3; ++kernelIndex)
    {
        ComputeFixtureKernel kernel;
        kernel.name = "main" + std::to_string(kernelIndex);
        kernel.cbs.push_back({"BlendShapeParams", "", 0, 0, -1});
        kernel.inBuffers.push_back({"inBlendShapeVertices", "", 1, 0, -1});
        // Listed only as an output although the kernel reads it too; its index 0 is the binding
        // used in the source.
        kernel.outBuffers.push_back({"inOutMeshVertices", "", 0, 0, -1});
        kernel.code = ComputeCodeBytes(BlendShapeKernelSource(kernelIndex));
        kernel.threadGroupSize = {64, 1, 1};
        variant.kernels.push_back(kernel);
    }
    ComputeFixtureCB cb;
    cb.name = "BlendShapeParams";
    cb.byteSize = 16;
    // Byte offsets 0, 4 and 8 follow the order in which the source declares the parameters. They
    // fill 12 bytes, which the block size rounds up to 16.
    cb.params = {{"g_FirstVert", 1, 0, 0, 1, 1}, {"g_VertCount", 1, 4, 0, 1, 1}, {"g_Weight", 0, 8, 0, 1, 1}};
    variant.constantBuffers.push_back(cb);
    description.variants.push_back(variant);
    return description;
}

// Writes compute shader fixtures: the stored form of a ComputeShader (its name, then its variants
// with kernels, constant buffers and parameters), byte by byte from the field tables, independent of
// the engine's transfer code; and GLSL ES 3.10 kernel sources for the OpenGL ES device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ComputeFixtureResource
{
    std::string name;
    std::string generatedName;
    int32_t bindPoint = 0;
    int32_t samplerBindPoint = 0;
    int32_t texDimension = -1;
};

struct ComputeFixtureKernel
{
    std::string name;
    std::vector<ComputeFixtureResource> cbs, textures, inBuffers, outBuffers;
    std::vector<std::pair<uint32_t, int32_t>> builtinSamplers;  // sampler state, bind point
    std::vector<uint8_t> code;
    std::vector<uint32_t> threadGroupSize = {1, 1, 1};  // written as given: 3 values normally
};

struct ComputeFixtureParam
{
    std::string name;
    int32_t type = 0;
    int32_t offset = 0;
    int32_t arraySize = 0;
    int32_t rowCount = 1;
    int32_t colCount = 1;
};

struct ComputeFixtureCB
{
    std::string name;
    int32_t byteSize = 0;
    std::vector<ComputeFixtureParam> params;
};

struct ComputeFixtureVariant
{
    int32_t targetRenderer = 11;
    int32_t targetLevel = 0;
    std::vector<ComputeFixtureKernel> kernels;
    std::vector<ComputeFixtureCB> constantBuffers;
    bool resourcesResolved = true;
};

struct ComputeFixtureDescription
{
    std::string name = "Compute";
    std::vector<ComputeFixtureVariant> variants;
};

// The streamed bytes a ComputeShader reads (little-endian, every vector and string padded to 4).
std::vector<uint8_t> WriteComputeShaderFixture(const ComputeFixtureDescription& description);

// A GLSL ES 3.10 compute shader: `#version 310 es`, the local size, one std430 storage buffer of
// `uint` per (name, binding) in `buffers` (as `name[]`), one std140 uniform block per entry of
// `uniformBlocks` holding its declared members as given ("uint _Base;"), then `main` with `body`.
struct ComputeGLSLBlock
{
    std::string name;
    int binding = 0;
    std::vector<std::string> members;
};
std::string WriteComputeKernelGLSL(const uint32_t localSize[3], const std::vector<std::pair<std::string, int>>& buffers,
    const std::vector<ComputeGLSLBlock>& uniformBlocks, const std::string& body);
// The source's bytes, as a kernel's code.
std::vector<uint8_t> ComputeCodeBytes(const std::string& source);

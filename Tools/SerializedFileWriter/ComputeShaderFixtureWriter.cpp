/*
 * Serializes a compute shader description into the byte layout a ComputeShader is read from, and
 * assembles GLSL kernel sources to put into it. One ByteWriter collects the whole result, and the
 * order of its calls is the format, since no field carries a tag. Lists and strings are preceded
 * by their count, and variable-length bytes are padded so that the next field starts on a multiple
 * of 4. A source from WriteComputeKernelGLSL becomes a kernel's code through ComputeCodeBytes.
 */
#include "Tools/SerializedFileWriter/ComputeShaderFixtureWriter.h"

namespace
{
    // Padding is measured from the start of the buffer, so nested parts must be written into the
    // same writer, not built apart and joined at an unaligned place.
    struct ByteWriter
    {
        std::vector<uint8_t> bytes;

        void Int(int32_t value)
        {
            // Going through unsigned keeps the shifts well defined for negative values; -1 is
            // written as four FF bytes.
            const uint32_t u = uint32_t(value);
            for (int i = 0; i < 4; ++i)
                bytes.push_back(uint8_t(u >> (8 * i)));
        }
        // A size of 5 grows to 8; a multiple of 4 stays as it is.
        void Align()
        {
            while (bytes.size() % 4 != 0)
                bytes.push_back(0);
        }
        // The stored length leaves out the padding: "Compute" takes 4 + 7 + 1 = 12 bytes, and an
        // empty string just its zero length.
        void Text(const std::string& text)
        {
            Int(int32_t(text.size()));
            bytes.insert(bytes.end(), text.begin(), text.end());
            Align();
        }
        void Resources(const std::vector<ComputeFixtureResource>& resources)
        {
            Int(int32_t(resources.size()));
            for (const ComputeFixtureResource& r : resources)
            {
                Text(r.name);
                Text(r.generatedName);
                Int(r.bindPoint);
                Int(r.samplerBindPoint);
                Int(r.texDimension);
            }
        }
        // The samplers sit between the textures and the buffers; moving any of these calls would
        // shift every field a reader takes after it.
        void Kernel(const ComputeFixtureKernel& kernel)
        {
            Text(kernel.name);
            Resources(kernel.cbs);
            Resources(kernel.textures);
            Int(int32_t(kernel.builtinSamplers.size()));
            for (const auto& sampler : kernel.builtinSamplers)
            {
                Int(int32_t(sampler.first));
                Int(sampler.second);
            }
            Resources(kernel.inBuffers);
            Resources(kernel.outBuffers);
            // Stores the unpadded code size; the padding after the bytes aligns the group size
            // count that follows.
            Int(int32_t(kernel.code.size()));
            bytes.insert(bytes.end(), kernel.code.begin(), kernel.code.end());
            Align();
            // Written with its count, so a list that does not have three values is stored as it
            // stands.
            Int(int32_t(kernel.threadGroupSize.size()));
            for (uint32_t value : kernel.threadGroupSize)
                Int(int32_t(value));
        }
        // byteSize is taken from the description and not computed from the parameters.
        void ConstantBuffer(const ComputeFixtureCB& cb)
        {
            Text(cb.name);
            Int(cb.byteSize);
            Int(int32_t(cb.params.size()));
            for (const ComputeFixtureParam& p : cb.params)
            {
                Text(p.name);
                Int(p.type);
                Int(p.offset);
                Int(p.arraySize);
                Int(p.rowCount);
                Int(p.colCount);
            }
        }
    };
}

std::vector<uint8_t> WriteComputeShaderFixture(const ComputeFixtureDescription& description)
{
    ByteWriter out;
    out.Text(description.name);
    out.Int(int32_t(description.variants.size()));
    for (const ComputeFixtureVariant& variant : description.variants)
    {
        out.Int(variant.targetRenderer);
        out.Int(variant.targetLevel);
        out.Int(int32_t(variant.kernels.size()));
        for (const ComputeFixtureKernel& kernel : variant.kernels)
            out.Kernel(kernel);
        out.Int(int32_t(variant.constantBuffers.size()));
        for (const ComputeFixtureCB& cb : variant.constantBuffers)
            out.ConstantBuffer(cb);
        // The flag is a single byte, so three zeros follow it and the next variant starts aligned.
        out.bytes.push_back(variant.resourcesResolved ? 1 : 0);
        out.Align();
    }
    return out.bytes;
}

// A buffer ("_Out", 0) yields "buffer _OutBlock { uint _Out[]; };" at binding 0. Block members and
// the body are pasted unchanged, so they bring their own semicolons, and the body should end with
// a line break. localSize must point to three values.
std::string WriteComputeKernelGLSL(const uint32_t localSize[3], const std::vector<std::pair<std::string, int>>& buffers,
    const std::vector<ComputeGLSLBlock>& uniformBlocks, const std::string& body)
{
    // GLSL ES requires the version directive on the very first line, so nothing may be put before
    // it.
    std::string source = "#version 310 es\n";
    source += "layout(local_size_x = " + std::to_string(localSize[0]) + ", local_size_y = " +
        std::to_string(localSize[1]) + ", local_size_z = " + std::to_string(localSize[2]) + ") in;\n";
    for (const auto& buffer : buffers)
        source += "layout(std430, binding = " + std::to_string(buffer.second) + ") buffer " + buffer.first +
            "Block { uint " + buffer.first + "[]; };\n";
    for (const ComputeGLSLBlock& block : uniformBlocks)
    {
        source += "layout(std140, binding = " + std::to_string(block.binding) + ") uniform " + block.name + " {\n";
        for (const std::string& member : block.members)
            source += "    " + member + "\n";
        source += "};\n";
    }
    source += "void main()\n{\n" + body + "}\n";
    return source;
}

// No terminating zero is added; the code's length is stored beside it.
std::vector<uint8_t> ComputeCodeBytes(const std::string& source)
{
    return std::vector<uint8_t>(source.begin(), source.end());
}

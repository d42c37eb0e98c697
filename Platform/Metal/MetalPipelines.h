// The Metal stand-in's shader libraries and pipeline states (see Metal.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Metal/MetalObject.h"

namespace mtl
{
    // -- Shader libraries. The stand-in does not translate shaders: a library keeps its source and
    // answers for the functions it declares ("vertex", "fragment" or "kernel" at the start of a
    // line, the name before the first parenthesis); "#error <text>" fails the compile with the text.
    // A vertex function's "[[attribute(n)]]" members become its attributes (data type from the
    // member's type) and "[[patch(triangle|quad, n)]]" its patch type and control points.
    struct Error
    {
        // Also filled for warnings on a compile that succeeded, so text here alone doesn't mean
        // failure.
        std::string localizedDescription;
        // Code builds an Error by position, description first and reason second, so swapping the
        // members would silently swap the messages.
        std::string localizedFailureReason;
    };

    // The values are those of Metal's own MTLDataType and MTLPatchType, so new entries must take
    // their number from there. The fixed uint64_t base lets them be assigned straight to the
    // integer fields.
    enum : uint64_t
    {
        kDataTypeFloat = 3,
        kDataTypeFloat2 = 4,
        kDataTypeFloat3 = 5,
        kDataTypeFloat4 = 6,
        kDataTypeHalf4 = 19,
        kPatchTypeNone = 0,
        kPatchTypeTriangle = 1,
        kPatchTypeQuad = 2,
    };

    struct VertexAttribute
    {
        // The n of "[[attribute(n)]]", not the position in the list, which follows the order in
        // the source.
        uint64_t attributeIndex = 0;
        uint64_t attributeType = 0;
        bool isPatchData = false;
        bool isPatchControlPointData = false;
    };

    class Function : public Object
    {
    public:
        static Function& Nil();
        std::string name;
        uint64_t functionType = 0;  // 1 vertex, 2 fragment, 3 kernel
        uint64_t patchType = kPatchTypeNone;
        // Stays 0 for a function without a patch attribute, or for one whose attribute gives no
        // count.
        int64_t patchControlPointCount = 0;
        // Filled for vertex functions only.
        std::vector<VertexAttribute> vertexAttributes;
        // Of a post-tessellation vertex function: its attributes, read per control point.
        std::vector<VertexAttribute> stageInputAttributes;
    };

    class CompileOptions : public Object
    {
    public:
        static CompileOptions& Nil();
        // On by default, so passing fresh options compiles just like passing none.
        bool fastMathEnabled = true;
        void setFastMathEnabled(bool value) { fastMathEnabled = value; }
    };

    class Library : public Object
    {
    public:
        static Library& Nil();
        Ref<Function> newFunctionWithName(const std::string& name) const;
        const std::string& source() const { return m_Source; }
        bool fastMathEnabled() const { return m_FastMath; }

    private:
        // The full text as handed to the compile call, directives included.
        std::string m_Source;
        bool m_FastMath = true;
        // In source order, with duplicates kept; lookup by name relies on that order.
        std::vector<Ref<Function>> m_Functions;
        // Device fills the private members while compiling; the public methods here only read
        // them.
        friend class Device;
    };

    // -- Render pipelines
    class RenderPipelineColorAttachmentDescriptor : public Object
    {
    public:
        static RenderPipelineColorAttachmentDescriptor& Nil();
        // 0 stands for no color target, and pipeline creation accepts it without a format check.
        uint64_t pixelFormat = 0;
        bool blendingEnabled = false;
        uint64_t rgbBlendOperation = 0, alphaBlendOperation = 0;
        // With these factors and operation 0 (add), blending gives source * 1 + destination * 0,
        // which is the source unchanged.
        uint64_t sourceRGBBlendFactor = 1, sourceAlphaBlendFactor = 1;
        uint64_t destinationRGBBlendFactor = 0, destinationAlphaBlendFactor = 0;
        // 15 is 8 + 4 + 2 + 1, one bit for each of red, green, blue and alpha, so all channels are
        // written.
        uint64_t writeMask = 15;
        void setPixelFormat(uint64_t value) { pixelFormat = value; }
        void setBlendingEnabled(bool value) { blendingEnabled = value; }
        void setRgbBlendOperation(uint64_t value) { rgbBlendOperation = value; }
        void setAlphaBlendOperation(uint64_t value) { alphaBlendOperation = value; }
        void setSourceRGBBlendFactor(uint64_t value) { sourceRGBBlendFactor = value; }
        void setSourceAlphaBlendFactor(uint64_t value) { sourceAlphaBlendFactor = value; }
        void setDestinationRGBBlendFactor(uint64_t value) { destinationRGBBlendFactor = value; }
        void setDestinationAlphaBlendFactor(uint64_t value) { destinationAlphaBlendFactor = value; }
        void setWriteMask(uint64_t value) { writeMask = value; }
    };

    // Keep this and the layout struct trivially copyable: pipeline creation copies arrays of them
    // with memcpy, which would break a member such as a string or a Ref.
    struct VertexAttributeDescriptor
    {
        uint64_t format = 0, offset = 0, bufferIndex = 0;
    };
    struct VertexBufferLayoutDescriptor
    {
        // Step function 1 is kVertexStepFunctionPerVertex, so an untouched layout advances by one
        // element per vertex.
        uint64_t stride = 0, stepFunction = 1, stepRate = 1;
    };
    // Numbered like Metal's MTLVertexStepFunction, which is why 2, its per-instance step, is
    // passed over.
    enum : uint64_t
    {
        kVertexStepFunctionConstant = 0,
        kVertexStepFunctionPerVertex = 1,
        kVertexStepFunctionPerPatch = 3,
        kVertexStepFunctionPerPatchControlPoint = 4,
        // Sizes both the attribute and the layout arrays, so valid indices run from 0 to 30.
        kMaxVertexAttributes = 31,
    };
    class VertexDescriptor : public Object
    {
    public:
        static VertexDescriptor& Nil();
        VertexAttributeDescriptor attributes[kMaxVertexAttributes];
        // Travels with the attributes into the pipeline state, since a slot holding only defaults
        // can't otherwise be told from an unused one.
        bool attributeSet[kMaxVertexAttributes] = {};
        VertexBufferLayoutDescriptor layouts[kMaxVertexAttributes];
        bool layoutSet[kMaxVertexAttributes] = {};
    };

    class RenderPipelineDescriptor : public Object
    {
    public:
        static RenderPipelineDescriptor& Nil();
        // Slots may be null. The count of 8 is repeated in RenderPipelineState and in the loop
        // that copies them, so the three must change together.
        Ref<RenderPipelineColorAttachmentDescriptor> colorAttachments[8];
        uint64_t depthAttachmentPixelFormat = 0, stencilAttachmentPixelFormat = 0;
        uint64_t sampleCount = 1;
        bool alphaToCoverageEnabled = false;
        // Creation fails without a vertex function, while the fragment function may stay null.
        Ref<Function> vertexFunction, fragmentFunction;
        Ref<VertexDescriptor> vertexDescriptor;
        uint64_t tessellationPartitionMode = 0, maxTessellationFactor = 16, tessellationFactorFormat = 0;
        uint64_t tessellationControlPointIndexType = 0, tessellationFactorStepFunction = 0;
        uint64_t tessellationOutputWindingOrder = 0;
        bool tessellationFactorScaleEnabled = false;
    };

    // Keeps a copy of what it was made from.
    class RenderPipelineState : public Object
    {
    public:
        static RenderPipelineState& Nil();
        uint64_t colorPixelFormats[8] = {};
        // These are whole objects inside the state, not references. They must not be wrapped in a
        // Ref or released, since a count reaching zero would delete memory that belongs to the
        // state.
        RenderPipelineColorAttachmentDescriptor blend[8];
        uint64_t depthAttachmentPixelFormat = 0, stencilAttachmentPixelFormat = 0, sampleCount = 1;
        bool alphaToCoverageEnabled = false;
        Ref<Function> vertexFunction, fragmentFunction;
        // Held by value like the blend entries, and left at its defaults when the descriptor had
        // none.
        VertexDescriptor vertexDescriptor;
        // Starts at 0, unlike the descriptor's 16; creation overwrites it with the descriptor's
        // value.
        uint64_t maxTessellationFactor = 0, tessellationFactorStepFunction = 0;
    };

    // -- Compute pipelines. Stage-input layouts step per thread position in the grid.
    enum : uint64_t
    {
        // Numbered like Metal's MTLStepFunction and MTLIndexType.
        kStepFunctionConstant = 0,
        kStepFunctionThreadPositionInGridX = 5,
        kStepFunctionThreadPositionInGridXIndexed = 7,
        kIndexTypeUInt16 = 0,
        kIndexTypeUInt32 = 1,
    };
    // Reuses the vertex attribute and layout structs, but the layouts here take the kStepFunction
    // values.
    class StageInputOutputDescriptor : public Object
    {
    public:
        static StageInputOutputDescriptor& Nil();
        VertexAttributeDescriptor attributes[kMaxVertexAttributes];
        bool attributeSet[kMaxVertexAttributes] = {};
        VertexBufferLayoutDescriptor layouts[kMaxVertexAttributes];
        bool layoutSet[kMaxVertexAttributes] = {};
        // The index settings matter to layouts with an indexed step function, which read their
        // position from an index buffer.
        uint64_t indexType = kIndexTypeUInt16;
        uint64_t indexBufferIndex = 0;
        void setIndexType(uint64_t value) { indexType = value; }
        void setIndexBufferIndex(uint64_t value) { indexBufferIndex = value; }
    };

    class ComputePipelineDescriptor : public Object
    {
    public:
        static ComputePipelineDescriptor& Nil();
        Ref<Function> computeFunction;
        // May stay null for a kernel that takes no stage input.
        Ref<StageInputOutputDescriptor> stageInputDescriptor;
        // Stores a counted reference, so the function lives at least as long as the descriptor
        // holds it.
        void setComputeFunction(const Ref<Function>& function) { computeFunction = function; }
        void setStageInputDescriptor(const Ref<StageInputOutputDescriptor>& descriptor)
        {
            stageInputDescriptor = descriptor;
        }
    };

    // Keeps a copy of what it was made from.
    class ComputePipelineState : public Object
    {
    public:
        static ComputePipelineState& Nil();
        Ref<Function> computeFunction;
        // Tells a copied stageInput from an untouched default one; check it before reading
        // stageInput.
        bool hasStageInput = false;
        StageInputOutputDescriptor stageInput;
        // Comes from the device's limit when the state is created, not from the descriptor.
        uint64_t maxTotalThreadsPerThreadgroup = 0;
    };
}

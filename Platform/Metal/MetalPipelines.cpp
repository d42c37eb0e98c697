/*
 * Turns shader source and pipeline descriptors into the objects that the rest of the program
 * queries. The source is scanned as text: a line that starts with a stage qualifier goes to a
 * parser that builds one function record, and the library collects these records. Pipeline
 * creation then takes functions from such a library, checks the descriptor and copies its settings
 * into a fresh state, so later edits to the descriptor don't reach the state. Failure is reported
 * as a null reference, with details written only when the caller passed somewhere to put them.
 */
#include "Platform/Metal/MetalPipelines.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "Platform/Metal/Metal.h"
#include "Platform/Metal/MetalInternal.h"

namespace mtl
{
    // -- Libraries and pipelines

    Function& Function::Nil()
    {
        // Ref's operator-> calls T::Nil() for a null reference, so a class used through Ref needs
        // this function. The shared object starts with a count of one that nobody here gives up,
        // and operator-> takes no extra reference, so it is not deleted.
        return NilObjectOf<Function>();
    }

    CompileOptions& CompileOptions::Nil()
    {
        return NilObjectOf<CompileOptions>();
    }

    Library& Library::Nil()
    {
        return NilObjectOf<Library>();
    }

    RenderPipelineColorAttachmentDescriptor& RenderPipelineColorAttachmentDescriptor::Nil()
    {
        return NilObjectOf<RenderPipelineColorAttachmentDescriptor>();
    }

    VertexDescriptor& VertexDescriptor::Nil()
    {
        return NilObjectOf<VertexDescriptor>();
    }

    RenderPipelineDescriptor& RenderPipelineDescriptor::Nil()
    {
        return NilObjectOf<RenderPipelineDescriptor>();
    }

    RenderPipelineState& RenderPipelineState::Nil()
    {
        return NilObjectOf<RenderPipelineState>();
    }

    // Looks the name up by exact, case-sensitive match in source order, so the first of two
    // functions with one name wins. The result is another reference to the library's own record,
    // not a copy, and it stays valid after the library is released. An unknown name gives null.
    Ref<Function> Library::newFunctionWithName(const std::string& name) const
    {
        for (const Ref<Function>& function : m_Functions)
            if (function->name == name)
                return function;
        return Ref<Function>();
    }

    namespace
    {
        bool IsIdentifierChar(char c)
        {
            // isalnum is undefined for negative values, which a plain char holds for non-ASCII
            // bytes on many platforms, hence the cast.
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        }

        // Compares the whole word, so "float" doesn't match "float4". A type missing from the
        // table, such as "int2", is reported as kDataTypeFloat4 and not as an error.
        uint64_t DataTypeOfName(const std::string& type)
        {
            static const std::pair<const char*, uint64_t> kTypes[] = {{"float", kDataTypeFloat},
                {"float2", kDataTypeFloat2}, {"float3", kDataTypeFloat3}, {"float4", kDataTypeFloat4},
                {"half4", kDataTypeHalf4}};
            for (const auto& known : kTypes)
                if (type == known.first)
                    return known.second;
            return kDataTypeFloat4;
        }

        // The text after the directive to the end of its line, when the source has the directive.
        bool FindDirective(const std::string& source, const char* directive, std::string* text)
        {
            // The first occurrence anywhere in the source counts, and later ones are not looked
            // at.
            const size_t at = source.find(directive);
            if (at == std::string::npos)
                return false;
            const size_t start = at + std::strlen(directive);
            const size_t end = source.find('\n', start);
            *text = source.substr(start, end == std::string::npos ? std::string::npos : end - start);
            // Strips the gap after the directive: "#error bad type" yields " bad type" and then
            // "bad type". A directive with nothing after it yields an empty text and still counts
            // as found.
            while (!text->empty() && text->front() == ' ')
                text->erase(0, 1);
            return true;
        }

        // Builds the record for one declaration. lineStart lets it see attributes written ahead of
        // the qualifier, while qualifierEnd, just past the qualifier, bounds the backward search
        // for the name. Returns null when no name stands before a parenthesis, and the caller then
        // skips the line.
        Ref<Function> ParseFunction(const std::string& source, size_t lineStart, uint64_t type, size_t qualifierEnd)
        {
            // The search isn't limited to the current line, so a return type may stand on a line
            // of its own as long as the name and its parenthesis share one.
            const size_t paren = source.find('(', qualifierEnd);
            if (paren == std::string::npos)
                return Ref<Function>();
            // Walks back from the parenthesis: in "vertex VOut main0 (VIn in" it skips the space,
            // then takes letters until the space before "main0". Going backwards avoids having to
            // understand the return type.
            size_t end = paren;
            while (end > qualifierEnd && source[end - 1] == ' ')
                --end;
            size_t begin = end;
            while (begin > qualifierEnd && IsIdentifierChar(source[begin - 1]))
                --begin;
            if (begin == end)
                return Ref<Function>();
            Ref<Function> function = Make<Function>();
            function->name = source.substr(begin, end - begin);
            function->functionType = type;
            // Covers the line start up to the parenthesis after the name, so a patch attribute
            // belonging to another function isn't picked up.
            const std::string head = source.substr(lineStart, paren - lineStart);
            const size_t patch = head.find("[[patch(");
            if (patch != std::string::npos)
            {
                // 8 is the length of "[[patch(". For "[[patch(quad, 16)]] vertex ..." the four
                // characters there are "quad", and atoll reads 16 after the comma, skipping the
                // space and stopping at the bracket. Anything other than "quad" counts as a
                // triangle, and without a comma the count is 0.
                function->patchType = head.compare(patch + 8, 4, "quad") == 0 ? kPatchTypeQuad : kPatchTypeTriangle;
                const size_t comma = head.find(',', patch);
                function->patchControlPointCount = comma == std::string::npos
                    ? 0
                    : std::atoll(head.c_str() + comma + 1);
            }
            // Only vertex functions (type 1) carry attributes; fragment and kernel records end
            // here.
            if (type != 1)
                return function;
            // Scans the whole source rather than the function's own text, because the attributed
            // members sit in a struct declared outside it.
            for (size_t at = source.find("[[attribute("); at != std::string::npos;
                 at = source.find("[[attribute(", at + 1))
            {
                VertexAttribute attribute;
                // 12 is the length of "[[attribute(", so atoll starts at the index:
                // "[[attribute(3)]]" gives 3.
                attribute.attributeIndex = static_cast<uint64_t>(std::atoll(source.c_str() + at + 12));
                // The member's type: the word two words before the attribute ("float4 position [[...").
                size_t cursor = at;
                // Steps back over the spaces, the member's name and the spaces before it, leaving
                // typeEnd just after the type. For "float4 position [[attribute(0)]]" the word cut
                // out is "float4". Each loop checks for position 0 first, so it can't run off the
                // start of the source.
                while (cursor > 0 && source[cursor - 1] == ' ')
                    --cursor;
                while (cursor > 0 && IsIdentifierChar(source[cursor - 1]))
                    --cursor;
                size_t typeEnd = cursor;
                while (typeEnd > 0 && source[typeEnd - 1] == ' ')
                    --typeEnd;
                size_t typeBegin = typeEnd;
                while (typeBegin > 0 && IsIdentifierChar(source[typeBegin - 1]))
                    --typeBegin;
                attribute.attributeType = DataTypeOfName(source.substr(typeBegin, typeEnd - typeBegin));
                function->vertexAttributes.push_back(attribute);
            }
            if (function->patchType != kPatchTypeNone)
                for (VertexAttribute attribute : function->vertexAttributes)
                {
                    // The loop variable is a copy, so the flag is set in stageInputAttributes
                    // alone and the entries in vertexAttributes keep it false.
                    attribute.isPatchControlPointData = true;
                    function->stageInputAttributes.push_back(attribute);
                }
            return function;
        }
    }

    // Yields null for a nil device or a source with "#error". A "#warning" fills the error too but
    // still yields a library, so callers must test the returned reference, not the error. With
    // neither directive the error is left untouched, so it may hold an older message.
    Ref<Library> Device::newLibraryWithSource(const std::string& source, const Ref<CompileOptions>& options,
        Error* error)
    {
        if (isNil())
            return Ref<Library>();
        std::string text;
        if (FindDirective(source, "#error", &text))
        {
            if (error != nullptr)
                *error = Error{"Compilation failed: " + text, "program_source: error: " + text};
            return Ref<Library>();
        }
        if (FindDirective(source, "#warning", &text) && error != nullptr)
            *error = Error{"Compilation succeeded with warnings: " + text, "program_source: warning: " + text};
        Ref<Library> library = Make<Library>();
        library->m_Source = source;
        // Missing options mean fast math on, the same as the default in CompileOptions.
        library->m_FastMath = !options || options->fastMathEnabled;
        // The trailing space is part of the match, so a line starting with "vertexCount" isn't
        // taken for a vertex function.
        static const std::pair<const char*, uint64_t> kQualifiers[] = {{"vertex ", 1}, {"fragment ", 2},
            {"kernel ", 3}};
        size_t lineStart = 0;
        while (lineStart < source.size())
        {
            size_t first = lineStart;
            while (first < source.size() && (source[first] == ' ' || source[first] == '\t'))
                ++first;
            // Attributes ahead of the qualifier ("[[patch(triangle, 3)]] vertex ...").
            while (source.compare(first, 2, "[[") == 0 && source.find("]]", first) != std::string::npos)
            {
                // Moves past the closing brackets, and the loop repeats for further attributes.
                // Its condition has already found "]]", so adding 2 can't start from npos.
                first = source.find("]]", first) + 2;
                while (first < source.size() && source[first] == ' ')
                    ++first;
            }
            // compare accepts a position equal to the source's length, so a blank last line simply
            // matches nothing.
            for (const auto& qualifier : kQualifiers)
                if (source.compare(first, std::strlen(qualifier.first), qualifier.first) == 0)
                    if (Ref<Function> function = ParseFunction(source, lineStart, qualifier.second,
                            first + std::strlen(qualifier.first)))
                        library->m_Functions.push_back(function);
            const size_t next = source.find('\n', lineStart);
            // Moving to the source's size when no newline remains ends the loop after an
            // unterminated last line.
            lineStart = next == std::string::npos ? source.size() : next + 1;
        }
        return library;
    }

    StageInputOutputDescriptor& StageInputOutputDescriptor::Nil()
    {
        return NilObjectOf<StageInputOutputDescriptor>();
    }

    ComputePipelineDescriptor& ComputePipelineDescriptor::Nil()
    {
        return NilObjectOf<ComputePipelineDescriptor>();
    }

    ComputePipelineState& ComputePipelineState::Nil()
    {
        return NilObjectOf<ComputePipelineState>();
    }

    // Requires a kernel function and gives null otherwise. A null descriptor or nil device fails
    // without writing the error. The two unnamed parameters are ignored.
    Ref<ComputePipelineState> Device::newComputePipelineStateWithDescriptor(
        const Ref<ComputePipelineDescriptor>& descriptor, uint64_t, void*, Error* error)
    {
        if (isNil() || !descriptor)
            return Ref<ComputePipelineState>();
        const ComputePipelineDescriptor& from = *descriptor.get();
        if (!from.computeFunction || from.computeFunction->functionType != 3)
        {
            if (error != nullptr)
                *error = Error{"Compute function is not a kernel", "Invalid compute pipeline descriptor"};
            return Ref<ComputePipelineState>();
        }
        Ref<ComputePipelineState> state = Make<ComputePipelineState>();
        state->setLabel(from.label());
        state->computeFunction = from.computeFunction;
        state->maxTotalThreadsPerThreadgroup = m_MaxThreads;
        // Uses get() because operator-> would hand back the nil object, and a missing stage input
        // would then look present.
        if (const StageInputOutputDescriptor* input = from.stageInputDescriptor.get())
        {
            state->hasStageInput = true;
            StageInputOutputDescriptor& to = state->stageInput;
            // Object can't be copied, so the members are copied one by one; a field added to
            // StageInputOutputDescriptor needs a line here as well.
            std::copy(std::begin(input->attributes), std::end(input->attributes), std::begin(to.attributes));
            std::copy(std::begin(input->attributeSet), std::end(input->attributeSet), std::begin(to.attributeSet));
            std::copy(std::begin(input->layouts), std::end(input->layouts), std::begin(to.layouts));
            std::copy(std::begin(input->layoutSet), std::end(input->layoutSet), std::begin(to.layoutSet));
            to.indexType = input->indexType;
            to.indexBufferIndex = input->indexBufferIndex;
        }
        return state;
    }

    // Only a vertex function is mandatory; a null fragment function is accepted, as depth-only
    // passes need. On failure the half-filled state is released when its reference goes out of
    // scope.
    Ref<RenderPipelineState> Device::newRenderPipelineStateWithDescriptor(
        const Ref<RenderPipelineDescriptor>& descriptor, Error* error)
    {
        if (isNil() || !descriptor)
            return Ref<RenderPipelineState>();
        const RenderPipelineDescriptor& from = *descriptor.get();
        auto fail = [error](const std::string& description) {
            if (error != nullptr)
                *error = Error{description, "Invalid pipeline descriptor"};
            return Ref<RenderPipelineState>();
        };
        if (!from.vertexFunction)
            return fail("Vertex function is not set");
        Ref<RenderPipelineState> state = Make<RenderPipelineState>();
        for (int i = 0; i < 8; ++i)
        {
            const RenderPipelineColorAttachmentDescriptor* color = from.colorAttachments[i].get();
            // An empty slot leaves the state's defaults in place: format 0 and blending off.
            if (color == nullptr)
                continue;
            uint32_t block = 1;
            // Format 0 means the slot has no color target, so it skips the check; for other values
            // a size of 0 bytes marks the format as invalid.
            if (color->pixelFormat != 0 && PixelFormatBytes(color->pixelFormat, &block) == 0)
                return fail("Color attachment " + std::to_string(i) + " has an invalid pixel format");
            state->colorPixelFormats[i] = color->pixelFormat;
            RenderPipelineColorAttachmentDescriptor& blend = state->blend[i];
            blend.pixelFormat = color->pixelFormat;
            blend.blendingEnabled = color->blendingEnabled;
            blend.rgbBlendOperation = color->rgbBlendOperation;
            blend.alphaBlendOperation = color->alphaBlendOperation;
            blend.sourceRGBBlendFactor = color->sourceRGBBlendFactor;
            blend.sourceAlphaBlendFactor = color->sourceAlphaBlendFactor;
            blend.destinationRGBBlendFactor = color->destinationRGBBlendFactor;
            blend.destinationAlphaBlendFactor = color->destinationAlphaBlendFactor;
            blend.writeMask = color->writeMask;
        }
        state->depthAttachmentPixelFormat = from.depthAttachmentPixelFormat;
        state->stencilAttachmentPixelFormat = from.stencilAttachmentPixelFormat;
        state->sampleCount = from.sampleCount;
        state->alphaToCoverageEnabled = from.alphaToCoverageEnabled;
        // Functions are shared by reference, not copied, which keeps them alive as long as the
        // state.
        state->vertexFunction = from.vertexFunction;
        state->fragmentFunction = from.fragmentFunction;
        if (from.vertexDescriptor)
        {
            // A raw copy works because the elements are plain integers and flags, and both sides
            // are the same array type. Without a vertex descriptor the state keeps its defaults,
            // with no slot marked as set.
            std::memcpy(state->vertexDescriptor.attributes, from.vertexDescriptor->attributes,
                sizeof(state->vertexDescriptor.attributes));
            std::memcpy(state->vertexDescriptor.attributeSet, from.vertexDescriptor->attributeSet,
                sizeof(state->vertexDescriptor.attributeSet));
            std::memcpy(state->vertexDescriptor.layouts, from.vertexDescriptor->layouts,
                sizeof(state->vertexDescriptor.layouts));
            std::memcpy(state->vertexDescriptor.layoutSet, from.vertexDescriptor->layoutSet,
                sizeof(state->vertexDescriptor.layoutSet));
        }
        state->maxTessellationFactor = from.maxTessellationFactor;
        state->tessellationFactorStepFunction = from.tessellationFactorStepFunction;
        state->setLabel(from.label());
        return state;
    }
}

#include "Runtime/GfxDevice/opengles/GpuProgramParamsGLES.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GlslUtilities.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    const int kReflectNameLengthGLES = 1024;

    bool StartsWithGLES(const char* text, const char* prefix)
    {
        return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
    }

    bool EndsWithIndexZeroGLES(const core::string& name)
    {
        return name.size() >= 4 && std::strcmp(name.c_str() + name.size() - 3, "[0]") == 0;
    }

    bool IsImageTypeGLES(GLenum type)
    {
        switch (type)
        {
            case GL_IMAGE_2D:
            case GL_IMAGE_3D:
            case GL_IMAGE_CUBE:
            case GL_IMAGE_BUFFER:
            case GL_IMAGE_2D_ARRAY:
            case GL_INT_IMAGE_2D:
            case GL_INT_IMAGE_3D:
            case GL_INT_IMAGE_CUBE:
            case GL_INT_IMAGE_BUFFER:
            case GL_INT_IMAGE_2D_ARRAY:
            case GL_UNSIGNED_INT_IMAGE_2D:
            case GL_UNSIGNED_INT_IMAGE_3D:
            case GL_UNSIGNED_INT_IMAGE_CUBE:
            case GL_UNSIGNED_INT_IMAGE_BUFFER:
            case GL_UNSIGNED_INT_IMAGE_2D_ARRAY: return true;
            default: return false;
        }
    }

    bool IsImageBufferTypeGLES(GLenum type)
    {
        return type == GL_IMAGE_BUFFER || type == GL_INT_IMAGE_BUFFER || type == GL_UNSIGNED_INT_IMAGE_BUFFER;
    }

    // Base type, rows and columns of a value or matrix type; false for other types.
    bool ValueShapeGLES(GLenum type, int& baseType, int& rows, int& columns)
    {
        struct Shape
        {
            GLenum type;
            int baseType, rows, columns;
        };
        static const Shape kShapes[] = {{GL_FLOAT, kGpuValueFloat, 1, 1}, {GL_FLOAT_VEC2, kGpuValueFloat, 1, 2},
            {GL_FLOAT_VEC3, kGpuValueFloat, 1, 3}, {GL_FLOAT_VEC4, kGpuValueFloat, 1, 4}, {GL_INT, kGpuValueInt, 1, 1},
            {GL_INT_VEC2, kGpuValueInt, 1, 2}, {GL_INT_VEC3, kGpuValueInt, 1, 3}, {GL_INT_VEC4, kGpuValueInt, 1, 4},
            {GL_UNSIGNED_INT, kGpuValueUInt, 1, 1}, {GL_UNSIGNED_INT_VEC2, kGpuValueUInt, 1, 2},
            {GL_UNSIGNED_INT_VEC3, kGpuValueUInt, 1, 3}, {GL_UNSIGNED_INT_VEC4, kGpuValueUInt, 1, 4},
            {GL_BOOL, kGpuValueBool, 1, 1}, {GL_BOOL_VEC2, kGpuValueBool, 1, 2}, {GL_BOOL_VEC3, kGpuValueBool, 1, 3},
            {GL_BOOL_VEC4, kGpuValueBool, 1, 4}, {GL_FLOAT_MAT2, kGpuValueFloat, 2, 2},
            {GL_FLOAT_MAT3, kGpuValueFloat, 3, 3}, {GL_FLOAT_MAT4, kGpuValueFloat, 4, 4},
            {GL_FLOAT_MAT2x3, kGpuValueFloat, 3, 2}, {GL_FLOAT_MAT2x4, kGpuValueFloat, 4, 2},
            {GL_FLOAT_MAT3x2, kGpuValueFloat, 2, 3}, {GL_FLOAT_MAT3x4, kGpuValueFloat, 4, 3},
            {GL_FLOAT_MAT4x2, kGpuValueFloat, 2, 4}, {GL_FLOAT_MAT4x3, kGpuValueFloat, 3, 4}};
        for (const Shape& shape : kShapes)
        {
            if (shape.type == type)
            {
                baseType = shape.baseType;
                rows = shape.rows;
                columns = shape.columns;
                return true;
            }
        }
        return false;
    }

    GLenum MatrixTypeGLES(int rows, int columns)
    {
        static const GLenum kTypes[3][3] = {{GL_FLOAT_MAT2, GL_FLOAT_MAT3x2, GL_FLOAT_MAT4x2},
            {GL_FLOAT_MAT2x3, GL_FLOAT_MAT3, GL_FLOAT_MAT4x3}, {GL_FLOAT_MAT2x4, GL_FLOAT_MAT3x4, GL_FLOAT_MAT4}};
        return kTypes[rows - 2][columns - 2];
    }

    struct BlockInfoGLES
    {
        int binding;
        int constantBuffer;  // index in the parameter block
        int size;
        int32_t nameID;
    };
}

void GpuProgramParamsGLES::FillFromProgram(GLuint program, GpuProgramParameters& parameters,
    dynamic_array<int32_t>* propertyIDs, UniformIndexListsGLES* indexLists, int objectID)
{
    (void)objectID;
    ApiGLES& api = *gGL;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCapsGLES& gles = GetCapsGLES(caps);
    const bool explicitLocations = caps.hasExplicitUniformLocations;
    const bool computeCaps = (caps.shaderCaps & kShaderCapsCompute) != 0;
    char name[kReflectNameLengthGLES];

    // 1. Uniform blocks, added in binding order.
    dynamic_array<BlockInfoGLES> blocks(kMemTempAlloc);
    if (gles.hasUniformBuffers)
    {
        GLint blockCount = 0;
        api.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
        blocks.resize_initialized(static_cast<size_t>(blockCount), BlockInfoGLES{0, -1, 0, -1});
        bool keepBindings = explicitLocations;
        for (GLint i = 0; i < blockCount; ++i)
        {
            GLint binding = 0;
            api.glGetActiveUniformBlockiv(program, i, GL_UNIFORM_BLOCK_BINDING, &binding);
            blocks[i].binding = binding;
            for (GLint j = 0; j < i && keepBindings; ++j)
                keepBindings = blocks[j].binding != binding;
        }
        for (GLint i = 0; i < blockCount; ++i)
        {
            if (!keepBindings)
            {
                blocks[i].binding = i;
                api.glUniformBlockBinding(program, i, i);
            }
            GLsizei length = 0;
            api.glGetActiveUniformBlockName(program, i, sizeof(name), &length, name);
            GLint size = 0;
            api.glGetActiveUniformBlockiv(program, i, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            blocks[i].size = (size + 15) & ~15;
            blocks[i].nameID = PropertyIdFromName(name);
        }
        // Constant buffers stand in binding order.
        for (int placed = 0; placed < blockCount; ++placed)
        {
            int best = -1;
            for (GLint i = 0; i < blockCount; ++i)
            {
                if (blocks[i].constantBuffer < 0 && (best < 0 || blocks[i].binding < blocks[best].binding))
                    best = i;
            }
            GLsizei length = 0;
            api.glGetActiveUniformBlockName(program, best, sizeof(name), &length, name);
            const int kind = std::strncmp(name, "LudexInstancing", 15) == 0 ? 1 : 0;
            blocks[best].constantBuffer = parameters.AddConstantBuffer(name, blocks[best].size, kind);
            if (indexLists)
                indexLists->blockBindings.push_back(blocks[best].binding);
        }
    }

    // 3. Uniforms.
    std::map<std::pair<int, int>, GLuint> uniformIndices;  // (block, location) -> GL index
    GLint uniformCount = 0;
    api.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniformCount);
    int nextUnit = 0;
    for (GLint u = 0; u < uniformCount; ++u)
    {
        GLsizei length = 0;
        GLint reportedSize = 0;
        GLenum type = 0;
        api.glGetActiveUniform(program, static_cast<GLuint>(u), sizeof(name), &length, &reportedSize, &type, name);
        if (StartsWithGLES(name, "gl_"))
            continue;
        GLint location = api.glGetUniformLocation(program, name);
        int block = -1;
        if (location == -1 && gles.hasUniformBuffers)
        {
            const GLuint index = static_cast<GLuint>(u);
            GLint offset = -1, blockIndex = -1;
            api.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
            api.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &blockIndex);
            location = offset;
            block = blockIndex;
        }
        if (indexLists && location != -1)
            uniformIndices[{block, location}] = static_cast<GLuint>(u);
        const int constantBuffer = block >= 0 && block < static_cast<int>(blocks.size())
            ? blocks[block].constantBuffer
            : -1;
        core::string uniformName(name, static_cast<size_t>(length));

        // Members of struct arrays.
        core::string structName, memberName, parseError;
        int element = 0;
        if (ParseStructArrayMemberName(uniformName, structName, memberName, element, parseError) || !parseError.empty())
        {
            if (!(caps.shaderCaps & kShaderCapsInstancing))
                LUDEX_LOG_WARNING("GLSL: ignoring struct parameter '%s'.", name);
            else if (constantBuffer < 0)
                LUDEX_LOG_ERROR("GLSL: struct parameter '%s' resides outside of a uniform block.", name);
            else if (!parseError.empty())
                LUDEX_LOG_ERROR("GLSL: %s. Ignoring.", parseError.c_str());
            else
            {
                const std::vector<GpuProgramStructParam>& structs =
                    parameters.GetConstantBuffers()[constantBuffer].structs;
                const int32_t structID = PropertyIdFromName(structName.c_str());
                int structIndex = -1;
                for (size_t s = 0; s < structs.size(); ++s)
                {
                    if (structs[s].nameID == structID)
                        structIndex = static_cast<int>(s);
                }
                if (element >= 1)
                {
                    if (structIndex < 0)
                        LUDEX_LOG_ERROR("GLSL: unexpected struct parameter '%s'.", name);
                    else if (structs[structIndex].arraySize < element + 1)
                        parameters.SetStructArraySize(constantBuffer, structIndex, element + 1);
                    continue;
                }
                if (structIndex < 0)
                {
                    // The stride comes from the same member of element 1.
                    core::string next = uniformName.substr(0, uniformName.find('['));
                    next += "[1].";
                    next += memberName;
                    const char* names[1] = {next.c_str()};
                    GLuint nextIndex = GL_INVALID_INDEX;
                    api.glGetUniformIndices(program, 1, names, &nextIndex);
                    if (nextIndex == GL_INVALID_INDEX)
                    {
                        LUDEX_LOG_ERROR("GLSL: Cannot determine the struct size for '%s'.", name);
                        continue;
                    }
                    GLint nextOffset = 0;
                    api.glGetActiveUniformsiv(program, 1, &nextIndex, GL_UNIFORM_OFFSET, &nextOffset);
                    structIndex = parameters.AddStructParam(constantBuffer, structName.c_str(), location,
                        nextOffset - location, 1);
                }
                const int base = parameters.LowerStructOffset(constantBuffer, structIndex, location);
                int baseType = 0, rows = 0, columns = 0;
                if (ValueShapeGLES(type, baseType, rows, columns))
                {
                    if (rows == 1)
                        parameters.AddValueParam(memberName.c_str(), location - base, 0, baseType, columns,
                            constantBuffer, structIndex, nullptr);
                    else
                        parameters.AddMatrixParam(memberName.c_str(), location - base, 0, baseType, rows, columns,
                            constantBuffer, (kGpuMatrixFlagMatrix << 16) | (structIndex & 0xFFFF), nullptr);
                }
            }
            continue;
        }

        // Vectorised matrices: "hlslcc_mtx" RxC name, an array of vec4 columns.
        int arraySize = reportedSize;
        int matrixFlags = kGpuMatrixFlagMatrix;
        bool arrayKnown = false;
        if (StartsWithGLES(name, "hlslcc_mtx"))
        {
            if (type != GL_FLOAT_VEC4)
            {
                LUDEX_LOG_ERROR("GLSL: Invalid type in hlslcc vectorized matrix");
                continue;
            }
            const int rows = uniformName.size() > 12 ? uniformName[10] - '0' : 0;
            const int columns = uniformName.size() > 12 ? uniformName[12] - '0' : 0;
            if (rows < 2 || rows > 4 || columns < 2 || columns > 4)
            {
                LUDEX_LOG_ERROR("GLSL: Invalid matrix dimensions in shader!");
                continue;
            }
            type = MatrixTypeGLES(rows, columns);
            arraySize = reportedSize / columns;
            uniformName.erase(0, 13);
            if (arraySize == 1 && EndsWithIndexZeroGLES(uniformName))
                uniformName.resize(uniformName.size() - 3);
            matrixFlags = kGpuMatrixFlagSplitRows;
            arrayKnown = arraySize == 1;
        }
        const bool endsWithIndex = EndsWithIndexZeroGLES(uniformName);
        if (!arrayKnown && (endsWithIndex || reportedSize > 1))
        {
            if (!endsWithIndex)
            {
                LUDEX_LOG_ERROR("GLSL: unsupported array parameter '%s'", name);
                continue;
            }
            uniformName.resize(uniformName.size() - 3);
        }
        else
        {
            arraySize = 0;
            if (StartsWithGLES(uniformName.c_str(), "hlslcc_zcmp"))
                uniformName.erase(0, 11);
        }

        int baseType = 0, rows = 0, columns = 0;
        const int samplerDimension = api.translate->GetSamplerDimension(type);
        if (ValueShapeGLES(type, baseType, rows, columns))
        {
            int builtin = -1;
            if (FindBuiltinPerDrawMatrix(uniformName.c_str(), &builtin) && rows == 4 && columns == 4 && builtin >= 0 &&
                builtin < kPerDrawMatrixCountGLES && indexLists)
            {
                UniformIndexListsGLES::BuiltinGLES& slot = indexLists->builtins[builtin];
                slot.location = location;
                slot.bufferKey = constantBuffer >= 0
                    ? (static_cast<uint64_t>(static_cast<uint32_t>(blocks[block].size)) << 32) |
                        static_cast<uint32_t>(blocks[block].nameID)
                    : 0;
                slot.uniformIndex = static_cast<GLint>(u);
                slot.vectorArray = matrixFlags == kGpuMatrixFlagSplitRows ? 1 : 0;
                if (builtin <= kPerDrawWorldToObject)
                    continue;
            }
            if (rows == 1)
                parameters.AddValueParam(uniformName.c_str(), location, arraySize, baseType, columns, constantBuffer,
                    -1, nullptr);
            else
                parameters.AddMatrixParam(uniformName.c_str(), location, arraySize, baseType, rows, columns,
                    constantBuffer, (matrixFlags << 16) | 0xFFFF, nullptr);
        }
        else if (samplerDimension >= 0)
        {
            const int unit = explicitLocations ? location : nextUnit++;
            api.glUniform1i(location, unit);
            if (samplerDimension == 7)
                parameters.AddBufferParam(uniformName.c_str(), static_cast<int>(unit | 0x80000000u), nullptr);
            else
                parameters.AddTextureParam(uniformName.c_str(), unit, -1, type == GL_SAMPLER_2D_MULTISAMPLE,
                    samplerDimension, nullptr);
            if (indexLists)
                indexLists->samplers.push_back(static_cast<GLuint>(u));
        }
        else if (IsImageTypeGLES(type))
        {
            GLint unit = 0;
            api.glGetUniformiv(program, location, &unit);
            const int flags = IsImageBufferTypeGLES(type) ? 0x40000000 : 0;
            parameters.AddUAVParam(uniformName.c_str(), unit | flags, unit, nullptr);
        }
        else
            continue;
        if (propertyIDs)
        {
            const int32_t id = PropertyIdFromName(uniformName.c_str());
            if (id >= 0 && id < (1 << 30))
                propertyIDs->push_back(id);
        }
    }

    // 4. Storage blocks.
    if (computeCaps)
    {
        GLint storageCount = 0;
        api.glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &storageCount);
        std::map<int, core::string> byBinding;
        for (GLint i = 0; i < storageCount; ++i)
        {
            GLsizei length = 0;
            api.glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, i, sizeof(name), &length, name);
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = -1;
            api.glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, i, 1, &property, 1, nullptr, &binding);
            byBinding[binding] = core::string(name, static_cast<size_t>(length));
        }
        for (const auto& entry : byBinding)
            parameters.AddBufferParam(entry.second.c_str(), entry.first, nullptr);
    }

    // 5. Finish.
    parameters.ComputeValuesSize();

    // 6. Index lists in the finished order.
    if (indexLists)
    {
        indexLists->uniforms.clear();
        for (const GpuProgramValueParam& param : parameters.GetGlobalValues())
        {
            auto found = uniformIndices.find({-1, param.index});
            indexLists->uniforms.push_back(found != uniformIndices.end() ? found->second : GL_INVALID_INDEX);
        }
    }
}

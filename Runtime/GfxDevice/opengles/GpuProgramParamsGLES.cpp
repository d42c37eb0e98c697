/*
 * Turns the active resources of a linked GL program into a GpuProgramParameters block, with side
 * lists of GL indices for the caller. FillFromProgram drives it in a fixed order: uniform blocks,
 * atomic-counter buffer bindings, uniforms, storage blocks, then the size of the values and the
 * index list. Each step leaves results in a shared ReflectionGLES that the next ones read:
 * uniforms look up their constant buffer through the blocks, and storage blocks collect the
 * counters that the uniform pass set aside. Samplers are given their texture units on the way,
 * through glUniform1i, which writes to the program in use, so the caller must have made this one
 * current.
 */
#include "Runtime/GfxDevice/opengles/GpuProgramParamsGLES.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GlslUtilities.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Size of the one name buffer all GL name queries share. GL cuts a longer name to 1023
    // characters and a terminator.
    const int kReflectNameLengthGLES = 1024;

    bool StartsWithGLES(const char* text, const char* prefix)
    {
        return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
    }

    // Needs at least one character before the "[0]", so a bare "[0]" does not count as an array
    // name and stripping the suffix cannot leave an empty name.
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

    // Has to stay a subset of IsImageTypeGLES: it is asked only about types which that function
    // has already accepted.
    bool IsImageBufferTypeGLES(GLenum type)
    {
        return type == GL_IMAGE_BUFFER || type == GL_INT_IMAGE_BUFFER || type == GL_UNSIGNED_INT_IMAGE_BUFFER;
    }

    // Base type, rows and columns of a value or matrix type; false for other types.
    bool ValueShapeGLES(GLenum type, int& baseType, int& rows, int& columns)
    {
        // GL names a matrix columns first, so GL_FLOAT_MAT2x3 has 2 columns of 3 rows and is
        // listed as rows 3, columns 2. Vectors are one row, and callers use rows == 1 to tell
        // values from matrices.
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
        // The outputs are left untouched here; callers go on to test for samplers, counters and
        // images, or drop the uniform.
        return false;
    }

    // Inverse of the matrix part of ValueShapeGLES, indexed by rows and then columns: 2 rows and 3
    // columns give kTypes[0][1], GL_FLOAT_MAT3x2. Both arguments must be 2 to 4, which the caller
    // checks, since nothing here guards the table.
    GLenum MatrixTypeGLES(int rows, int columns)
    {
        static const GLenum kTypes[3][3] = {{GL_FLOAT_MAT2, GL_FLOAT_MAT3x2, GL_FLOAT_MAT4x2},
            {GL_FLOAT_MAT2x3, GL_FLOAT_MAT3, GL_FLOAT_MAT4x3}, {GL_FLOAT_MAT2x4, GL_FLOAT_MAT3x4, GL_FLOAT_MAT4}};
        return kTypes[rows - 2][columns - 2];
    }

    // One active uniform block, stored at its GL block index. That index and constantBuffer are
    // different numberings, because the parameter block orders its buffers by binding.
    struct BlockInfoGLES
    {
        int binding;
        int constantBuffer;  // index in the parameter block
        int size;
        int32_t nameID;
    };

    // An atomic counter "<buffer>_counter": the buffer's name, its counter buffer's binding and its byte offset.
    struct PendingCounterGLES
    {
        core::string buffer;
        int32_t nameID;
        int binding;
        int offset;
    };

    // What reflection of one program shares between its steps.
    struct ReflectionGLES
    {
        ReflectionGLES(GLuint program_, GpuProgramParameters& parameters_, UniformIndexListsGLES* indexLists_,
            int objectID_)
            : api(*gGL)
            , program(program_)
            , parameters(parameters_)
            , indexLists(indexLists_)
            , caps(GetGraphicsCaps())
            , hasUniformBuffers(GetCapsGLES(caps).hasUniformBuffers)
            , explicitLocations(caps.hasExplicitUniformLocations)
            , objectID(objectID_)
        {
        }

        ApiGLES& api;
        GLuint program;
        GpuProgramParameters& parameters;
        UniformIndexListsGLES* indexLists;
        // Must stay declared before hasUniformBuffers and explicitLocations: members are
        // initialised in declaration order and both read it.
        const GraphicsCaps& caps;
        bool hasUniformBuffers;
        bool explicitLocations;
        int objectID;  // the caller's object, named by every message
        dynamic_array<BlockInfoGLES> blocks{kMemTempAlloc};
        // The binding of each active atomic-counter buffer, in GL order, and the counters found so far
        // that wait for their storage block.
        dynamic_array<GLint> atomicCounterBindings{kMemTempAlloc};
        std::vector<PendingCounterGLES> pendingCounters;
        std::map<std::pair<int, int>, GLuint> uniformIndices;  // (block, location) -> GL index
        // Without explicit locations this is simply the next free unit; with them it is a cursor
        // over usedUnits that only moves forward.
        int nextUnit = 0;
        // With explicit locations: the units samplers hold by their locations.
        bool usedUnits[DeviceStateGLES::kTextureUnitRecords] = {};
        // Scratch buffer overwritten by every name query. While a uniform is being handled it
        // holds that uniform's full GL name, which the log messages print even after uniform.name
        // has been shortened.
        char name[kReflectNameLengthGLES] = {};
    };

    // One active uniform as the program reports it.
    struct UniformGLES
    {
        GLuint index = 0;
        // Array elements as GL counts them, 1 for a plain uniform. For a vectorised matrix it
        // counts vec4 columns, so one 4x4 matrix reports 4.
        GLint reportedSize = 0;
        GLenum type = 0;
        GLint location = -1;
        // GL block index, -1 for a loose uniform; constantBuffer is the same block's index in the
        // parameter block.
        int block = -1;
        int constantBuffer = -1;
        int atomicCounterBuffer = -1;
        core::string name;
    };

    // Reads the blocks' bindings, sizes and names; bindings are renumbered unless all are explicit and distinct.
    void ReadUniformBlocksGLES(ReflectionGLES& r, GLint blockCount)
    {
        // A constantBuffer of -1 marks a block not yet placed, which AddConstantBuffersGLES relies
        // on to pick each block once.
        r.blocks.resize_initialized(static_cast<size_t>(blockCount), BlockInfoGLES{0, -1, 0, -1});
        // Whether the bindings can stay is known only after all have been compared, so renumbering
        // waits for a second loop. Bindings 0, 2, 2 fail on the third block, and all three blocks
        // are then rebound to 0, 1, 2.
        bool keepBindings = r.explicitLocations;
        for (GLint i = 0; i < blockCount; ++i)
        {
            GLint binding = 0;
            r.api.glGetActiveUniformBlockiv(r.program, i, GL_UNIFORM_BLOCK_BINDING, &binding);
            r.blocks[i].binding = binding;
            for (GLint j = 0; j < i && keepBindings; ++j)
                keepBindings = r.blocks[j].binding != binding;
        }
        for (GLint i = 0; i < blockCount; ++i)
        {
            if (!keepBindings)
            {
                r.blocks[i].binding = i;
                r.api.glUniformBlockBinding(r.program, i, i);
            }
            GLsizei length = 0;
            r.api.glGetActiveUniformBlockName(r.program, i, sizeof(r.name), &length, r.name);
            GLint size = 0;
            r.api.glGetActiveUniformBlockiv(r.program, i, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            // Rounded up to a whole number of 16-byte vectors: 20 becomes 32, while 32 stays 32.
            r.blocks[i].size = (size + 15) & ~15;
            r.blocks[i].nameID = PropertyIdFromName(r.name);
        }
    }

    // Constant buffers stand in binding order.
    void AddConstantBuffersGLES(ReflectionGLES& r)
    {
        const GLint blockCount = static_cast<GLint>(r.blocks.size());
        for (int placed = 0; placed < blockCount; ++placed)
        {
            // Selection by smallest binding among the blocks not yet placed; on a tie the lower GL
            // index wins. Bindings 3, 0, 1 place block 1 first, then block 2, then block 0.
            int best = -1;
            for (GLint i = 0; i < blockCount; ++i)
            {
                if (r.blocks[i].constantBuffer < 0 && (best < 0 || r.blocks[i].binding < r.blocks[best].binding))
                    best = i;
            }
            GLsizei length = 0;
            r.api.glGetActiveUniformBlockName(r.program, best, sizeof(r.name), &length, r.name);
            // Only the first 15 characters are compared, so any block whose name starts this way
            // gets kind 1, whatever suffix follows.
            const int kind = std::strncmp(r.name, "LudexInstancing", 15) == 0 ? 1 : 0;
            r.blocks[best].constantBuffer = r.parameters.AddConstantBuffer(r.name, r.blocks[best].size, kind);
            // Pushed in the same order as the constant buffers are added, so entry n is the GL
            // binding of the nth buffer added here.
            if (r.indexLists)
                r.indexLists->blockBindings.push_back(r.blocks[best].binding);
        }
    }

    // Must run before the uniforms are read, as they translate their block index through r.blocks.
    // Without uniform buffer support the list stays empty and every uniform ends up with
    // constantBuffer -1.
    void AddUniformBlocksGLES(ReflectionGLES& r)
    {
        if (!r.hasUniformBuffers)
            return;
        GLint blockCount = 0;
        r.api.glGetProgramiv(r.program, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
        ReadUniformBlocksGLES(r, blockCount);
        AddConstantBuffersGLES(r);
    }

    // Reads uniform `index` into `uniform`; false for the GL's own uniforms. A uniform in a block has its
    // offset for a location.
    bool ReadUniformGLES(ReflectionGLES& r, GLuint index, UniformGLES& uniform)
    {
        // The same UniformGLES is reused for the whole loop, so the fields that GL may leave unset
        // are cleared on each call.
        GLsizei length = 0;
        uniform.index = index;
        uniform.reportedSize = 0;
        uniform.type = 0;
        r.api.glGetActiveUniform(r.program, index, sizeof(r.name), &length, &uniform.reportedSize, &uniform.type,
            r.name);
        if (StartsWithGLES(r.name, "gl_"))
            return false;
        uniform.location = r.api.glGetUniformLocation(r.program, r.name);
        uniform.block = -1;
        uniform.atomicCounterBuffer = -1;
        // GL gives no location to members of uniform blocks or to atomic counters, so -1 here
        // means one of these rather than a missing uniform. Their byte offset takes the place of
        // the location, and block tells the two meanings apart.
        if (uniform.location == -1 && r.hasUniformBuffers)
        {
            GLint offset = -1, blockIndex = -1;
            r.api.glGetActiveUniformsiv(r.program, 1, &index, GL_UNIFORM_OFFSET, &offset);
            r.api.glGetActiveUniformsiv(r.program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &blockIndex);
            uniform.location = offset;
            uniform.block = blockIndex;
            // No block and no location leaves atomic counters as the candidates. The index found
            // here refers to the active counter buffers in GL order, the order in which
            // ReadAtomicCounterBuffersGLES stores their bindings.
            if (blockIndex < 0 && (r.caps.shaderCaps & kShaderCapsCompute))
            {
                const GLenum property = GL_ATOMIC_COUNTER_BUFFER_INDEX;
                GLint counterBuffer = -1;
                r.api.glGetProgramResourceiv(r.program, GL_UNIFORM, index, 1, &property, 1, nullptr, &counterBuffer);
                uniform.atomicCounterBuffer = counterBuffer;
            }
        }
        // A counter's offset is no location: kept out of the index map, where it could stand for a loose
        // uniform at that location.
        if (r.indexLists && uniform.location != -1 && uniform.atomicCounterBuffer < 0)
            r.uniformIndices[{uniform.block, uniform.location}] = index;
        uniform.constantBuffer = uniform.block >= 0 && uniform.block < static_cast<int>(r.blocks.size())
            ? r.blocks[uniform.block].constantBuffer
            : -1;
        uniform.name.assign(r.name, static_cast<size_t>(length));
        return true;
    }

    // Structs are matched by name ID within one constant buffer. -1 means that no member of the
    // struct's element 0 has added it yet.
    int FindStructGLES(const GpuProgramParameters& parameters, int constantBuffer, const core::string& structName)
    {
        const std::vector<GpuProgramStructParam>& structs = parameters.GetConstantBuffers()[constantBuffer].structs;
        const int32_t structID = PropertyIdFromName(structName.c_str());
        int structIndex = -1;
        for (size_t s = 0; s < structs.size(); ++s)
        {
            if (structs[s].nameID == structID)
                structIndex = static_cast<int>(s);
        }
        return structIndex;
    }

    // Adds the struct of element 0's member, its stride taken from the same member of element 1; -1 when
    // element 1 is missing.
    int AddStructGLES(ReflectionGLES& r, const UniformGLES& uniform, const core::string& structName,
        const core::string& memberName)
    {
        // With "lights[0].color" at offset 16, "lights[1].color" is looked up; if that lies at 64
        // the stride is 48. Comparing the same member in both elements gives the stride without
        // knowing the struct's layout or padding.
        core::string next = structName;
        next += "[1].";
        next += memberName;
        const char* names[1] = {next.c_str()};
        GLuint nextIndex = GL_INVALID_INDEX;
        r.api.glGetUniformIndices(r.program, 1, names, &nextIndex);
        if (nextIndex == GL_INVALID_INDEX)
        {
            LUDEX_LOG_ERROR_OBJECT(r.objectID, "GLSL: Cannot determine the struct size for '%s'.", r.name);
            return -1;
        }
        GLint nextOffset = 0;
        r.api.glGetActiveUniformsiv(r.program, 1, &nextIndex, GL_UNIFORM_OFFSET, &nextOffset);
        // The struct starts at the offset of whichever member is met first, which need not be its
        // lowest. The caller corrects this through LowerStructOffset as further members arrive.
        // The array size starts at 1 and grows when later elements are seen.
        return r.parameters.AddStructParam(uniform.constantBuffer, structName.c_str(), uniform.location,
            nextOffset - uniform.location, 1);
    }

    // A member of a struct array in a block: element 0 adds the member, later elements grow the array.
    void AddStructMemberGLES(ReflectionGLES& r, const UniformGLES& uniform, const core::string& structName,
        const core::string& memberName, int element)
    {
        GpuProgramParameters& parameters = r.parameters;
        const int constantBuffer = uniform.constantBuffer;
        int structIndex = FindStructGLES(parameters, constantBuffer, structName);
        // Later elements carry no new layout, only proof that the array reaches that far: element
        // 3 raises arraySize to at least 4. Element 0 has to come first, since it is what creates
        // the struct; otherwise the member is reported and skipped.
        if (element >= 1)
        {
            if (structIndex < 0)
                LUDEX_LOG_ERROR_OBJECT(r.objectID, "GLSL: unexpected struct parameter '%s'.", r.name);
            else if (parameters.GetConstantBuffers()[constantBuffer].structs[structIndex].arraySize < element + 1)
                parameters.SetStructArraySize(constantBuffer, structIndex, element + 1);
            return;
        }
        if (structIndex < 0)
            structIndex = AddStructGLES(r, uniform, structName, memberName);
        if (structIndex < 0)
            return;
        // Member offsets are relative to the struct's start, so the start is settled before the
        // member is added. With a base of 16, a member at offset 32 in the block is stored at 16.
        const int base = parameters.LowerStructOffset(constantBuffer, structIndex, uniform.location);
        int baseType = 0, rows = 0, columns = 0;
        if (!ValueShapeGLES(uniform.type, baseType, rows, columns))
            return;
        const int offset = uniform.location - base;
        // A struct member is passed with array size 0, and the struct index links it to its
        // struct. For matrices that index shares one integer with the flags: flags in the upper 16
        // bits, index in the lower 16.
        if (rows == 1)
            parameters.AddValueParam(memberName.c_str(), offset, 0, baseType, columns, constantBuffer, structIndex,
                nullptr);
        else
            parameters.AddMatrixParam(memberName.c_str(), offset, 0, baseType, rows, columns, constantBuffer,
                (kGpuMatrixFlagMatrix << 16) | (structIndex & 0xFFFF), nullptr);
    }

    // True when the uniform is a member of a struct array, which is then handled here.
    bool HandleStructMemberGLES(ReflectionGLES& r, const UniformGLES& uniform)
    {
        // The parser has three outcomes: a struct member, a malformed one (parse error set) and an
        // ordinary name (failure without an error). Only the last returns false and goes on to the
        // plain uniform path; a malformed name is logged and dropped.
        core::string structName, memberName, parseError;
        int element = 0;
        if (!ParseStructArrayMemberName(uniform.name, structName, memberName, element, parseError) &&
            parseError.empty())
            return false;
        if (!(r.caps.shaderCaps & kShaderCapsInstancing))
            LUDEX_LOG_WARNING_OBJECT(r.objectID, "GLSL: ignoring struct parameter '%s'.", r.name);
        else if (uniform.constantBuffer < 0)
            LUDEX_LOG_ERROR_OBJECT(r.objectID, "GLSL: struct parameter '%s' resides outside of a uniform block.",
                r.name);
        else if (!parseError.empty())
            LUDEX_LOG_ERROR_OBJECT(r.objectID, "GLSL: %s. Ignoring.", parseError.c_str());
        else
            AddStructMemberGLES(r, uniform, structName, memberName, element);
        return true;
    }

    // Array size and matrix flags of a plain uniform, its name made the parameter's; false when it is left out.
    bool ShapeUniformGLES(const ReflectionGLES& r, const char* name, UniformGLES& uniform, int& arraySize,
        int& matrixFlags)
    {
        core::string& uniformName = uniform.name;
        arraySize = uniform.reportedSize;
        matrixFlags = kGpuMatrixFlagMatrix;
        // Set when a vectorised matrix turns out to be a single matrix. Its reportedSize is still
        // above 1, and without this flag the array test below would reject it as an array without
        // an index.
        bool arrayKnown = false;
        // Vectorised matrices: "hlslcc_mtx" RxC name, an array of vec4 columns.
        if (StartsWithGLES(name, "hlslcc_mtx"))
        {
            if (uniform.type != GL_FLOAT_VEC4)
            {
                LUDEX_LOG_ERROR_OBJECT(r.objectID, "GLSL: Invalid type in hlslcc vectorized matrix");
                return false;
            }
            // In "hlslcc_mtx4x3_Bones[0]" the digits stand at positions 10 and 12, with the 'x'
            // between them. A name too short to hold both gives 0 and fails the range check, which
            // also protects the table in MatrixTypeGLES.
            const int rows = uniformName.size() > 12 ? uniformName[10] - '0' : 0;
            const int columns = uniformName.size() > 12 ? uniformName[12] - '0' : 0;
            if (rows < 2 || rows > 4 || columns < 2 || columns > 4)
            {
                LUDEX_LOG_ERROR_OBJECT(r.objectID, "GLSL: Invalid matrix dimensions in shader!");
                return false;
            }
            uniform.type = MatrixTypeGLES(rows, columns);
            // GL counted vec4 columns, so dividing by the columns per matrix gives matrices: 6
            // vectors of a 4x3 matrix are an array of 2. Erasing the 13-character prefix then
            // leaves "_Bones[0]", whose index is stripped further down.
            arraySize = uniform.reportedSize / columns;
            uniformName.erase(0, 13);
            // For a single matrix the "[0]" belongs to its column array and not to an array of
            // matrices, so it goes now and the uniform is treated as a non-array.
            if (arraySize == 1 && EndsWithIndexZeroGLES(uniformName))
                uniformName.resize(uniformName.size() - 3);
            matrixFlags = kGpuMatrixFlagSplitRows;
            arrayKnown = arraySize == 1;
        }
        const bool endsWithIndex = EndsWithIndexZeroGLES(uniformName);
        // GL reports an array under the name of its first element, so float foo[1] arrives as
        // "foo[0]" with size 1 and keeps array size 1. A plain float foo gets 0 instead, which is
        // how parameters tell the two apart.
        if (!arrayKnown && (endsWithIndex || uniform.reportedSize > 1))
        {
            if (!endsWithIndex)
            {
                LUDEX_LOG_ERROR_OBJECT(r.objectID, "GLSL: unsupported array parameter '%s'", name);
                return false;
            }
            uniformName.resize(uniformName.size() - 3);
        }
        else
        {
            arraySize = 0;
            // Drops the 11-character marker so that the parameter has the name that follows it.
            // This happens only for non-arrays.
            if (StartsWithGLES(uniformName.c_str(), "hlslcc_zcmp"))
                uniformName.erase(0, 11);
        }
        return true;
    }

    // Records a built-in per-draw matrix; true when the device sets it itself and no parameter is added.
    bool RecordBuiltinMatrixGLES(ReflectionGLES& r, const UniformGLES& uniform, int matrixFlags)
    {
        int builtin = -1;
        // Without index lists there is nowhere to record the matrix, so it stays an ordinary
        // parameter.
        if (!FindBuiltinPerDrawMatrix(uniform.name.c_str(), &builtin) || builtin < 0 ||
            builtin >= kPerDrawMatrixCountGLES || !r.indexLists)
            return false;
        UniformIndexListsGLES::BuiltinGLES& slot = r.indexLists->builtins[builtin];
        slot.location = uniform.location;
        const BlockInfoGLES* block = uniform.constantBuffer >= 0 ? &r.blocks[uniform.block] : nullptr;
        // Packs the block's rounded size into the upper 32 bits and its name ID into the lower 32:
        // size 0x120 with ID 5 gives 0x0000012000000005. A key of 0 marks a loose matrix, whose
        // slot.location is a GL location instead of a byte offset.
        slot.bufferKey = block
            ? (static_cast<uint64_t>(static_cast<uint32_t>(block->size)) << 32) | static_cast<uint32_t>(block->nameID)
            : 0;
        slot.uniformIndex = static_cast<GLint>(uniform.index);
        // By now uniform.type has been rewritten to a matrix type, so this flag is what still
        // tells that the GL uniform is an array of vec4.
        slot.vectorArray = matrixFlags == kGpuMatrixFlagSplitRows ? 1 : 0;
        // Matrices past this one are recorded as well but return false, so their names still reach
        // the caller's property list.
        return builtin <= kPerDrawWorldToObject;
    }

    // Taking the smaller of the two limits keeps every unit below it a valid index into usedUnits,
    // whatever the hardware reports.
    int TextureUnitLimitGLES(const ReflectionGLES& r)
    {
        return std::min<int>(r.caps.maxTexUnits, DeviceStateGLES::kTextureUnitRecords);
    }

    // With explicit locations a sampler's location is its unit, as the shader compilers lay them out;
    // a location no unit has (one the linker chose) takes the first unit no sampler holds.
    int SamplerUnitGLES(ReflectionGLES& r, GLint location)
    {
        if (!r.explicitLocations)
            return r.nextUnit++;
        const int limit = TextureUnitLimitGLES(r);
        if (location >= 0 && location < limit)
            return location;
        // Relies on usedUnits having been filled from all samplers beforehand. With a limit of 16
        // and samplers at locations 0, 2 and 40, the first two keep their units and the third gets
        // unit 1.
        while (r.nextUnit < limit && r.usedUnits[r.nextUnit])
            ++r.nextUnit;
        if (r.nextUnit >= limit)
            return location;
        r.usedUnits[r.nextUnit] = true;
        return r.nextUnit++;
    }

    // Adds the parameter of a plain uniform; false when it adds none.
    bool AddUniformParamGLES(ReflectionGLES& r, const UniformGLES& uniform, int arraySize, int matrixFlags)
    {
        GpuProgramParameters& parameters = r.parameters;
        const char* name = uniform.name.c_str();
        const GLenum type = uniform.type;
        int baseType = 0, rows = 0, columns = 0;
        // -1 or lower means that the type is not a sampler. The value is looked up first but used
        // only after the value and matrix types have been ruled out.
        const int samplerDimension = r.api.translate->GetSamplerDimension(type);
        if (ValueShapeGLES(type, baseType, rows, columns))
        {
            // Only a 4x4 shape can be a built-in matrix, and the short-circuit keeps other shapes
            // from being looked up by name.
            const bool deviceSet = rows == 4 && columns == 4 && RecordBuiltinMatrixGLES(r, uniform, matrixFlags);
            // The block's own built-in table is filled by AddMatrixParam, which adds no value for the
            // matrices the device sets.
            if (rows == 1)
                parameters.AddValueParam(name, uniform.location, arraySize, baseType, columns, uniform.constantBuffer,
                    -1, nullptr);
            else
                parameters.AddMatrixParam(name, uniform.location, arraySize, baseType, rows, columns,
                    uniform.constantBuffer, (matrixFlags << 16) | 0xFFFF, nullptr);
            if (deviceSet)
                return false;
        }
        else if (samplerDimension >= 0)
        {
            const int unit = SamplerUnitGLES(r, uniform.location);
            r.api.glUniform1i(uniform.location, unit);
            // This dimension becomes a buffer parameter instead of a texture. The top bit marks
            // its index as a texture unit: unit 3 is stored as 0x80000003, whereas a storage block
            // at binding 3 is stored as plain 3.
            if (samplerDimension == 7)
                parameters.AddBufferParam(name, static_cast<int>(unit | 0x80000000u), nullptr);
            else
                // A multisampled array sampler is multisampled too: flagged otherwise, every multisampled
                // array texture bound to it would be replaced by a default texture.
                parameters.AddTextureParam(name, unit, -1,
                    type == GL_SAMPLER_2D_MULTISAMPLE || type == GL_SAMPLER_2D_MULTISAMPLE_ARRAY, samplerDimension,
                    nullptr);
            // Filled for textures and sampler-backed buffers alike, in the order they are added.
            if (r.indexLists)
                r.indexLists->samplers.push_back(uniform.index);
        }
        else if (type == GL_UNSIGNED_INT_ATOMIC_COUNTER)
        {
            // "<buffer>_counter": the counter of the storage block of that name, taken up with the blocks.
            const size_t length = uniform.name.size();
            const size_t suffix = std::strlen("_counter");
            // The length test comes first because the comparison steps back 8 characters from the
            // end; asking for 9 also ensures a non-empty buffer name. Counters that fail any of
            // these tests are ignored.
            if (!(r.caps.shaderCaps & kShaderCapsCompute) || length < 9 ||
                std::strcmp(uniform.name.c_str() + length - suffix, "_counter") != 0 ||
                uniform.atomicCounterBuffer < 0 ||
                uniform.atomicCounterBuffer >= static_cast<int>(r.atomicCounterBindings.size()))
                return false;
            const core::string buffer = uniform.name.substr(0, length - suffix);
            // "Particles_counter" waits here under the name "Particles", with the binding of its
            // counter buffer and its byte offset, which ReadUniformGLES left in location. False is
            // returned because no parameter exists until the storage blocks are added.
            r.pendingCounters.push_back(PendingCounterGLES{buffer, PropertyIdFromName(buffer.c_str()),
                r.atomicCounterBindings[uniform.atomicCounterBuffer], uniform.location});
            return false;
        }
        else if (IsImageTypeGLES(type))
        {
            // Unlike a sampler, an image keeps the unit the program already holds, so it is read
            // back and not assigned. Buffer images get an extra flag bit in the first index; the
            // second stays the plain unit.
            GLint unit = 0;
            r.api.glGetUniformiv(r.program, uniform.location, &unit);
            const int flags = IsImageBufferTypeGLES(type) ? 0x40000000 : 0;
            parameters.AddUAVParam(name, unit | flags, unit, nullptr);
        }
        else
            return false;
        return true;
    }

    // The caller's list takes every added parameter's name ID except the tagged built-ins.
    void NotePropertyGLES(dynamic_array<int32_t>* propertyIDs, const char* name)
    {
        if (!propertyIDs)
            return;
        const int32_t id = PropertyIdFromName(name);
        // Accepts 0 up to 2^30 - 1; negative IDs and those with a higher bit set are left out.
        if (id >= 0 && id < (1 << 30))
            propertyIDs->push_back(id);
    }

    void AddUniformsGLES(ReflectionGLES& r, dynamic_array<int32_t>* propertyIDs)
    {
        GLint uniformCount = 0;
        r.api.glGetProgramiv(r.program, GL_ACTIVE_UNIFORMS, &uniformCount);
        UniformGLES uniform;
        // Marks the units taken by sampler locations before any sampler is assigned one. Done in
        // the main loop, a sampler without a usable location could take a unit that a later
        // sampler owns by its location.
        if (r.explicitLocations)
            for (GLint u = 0; u < uniformCount; ++u)
                if (ReadUniformGLES(r, static_cast<GLuint>(u), uniform) &&
                    r.api.translate->GetSamplerDimension(uniform.type) >= 0 && uniform.location >= 0 &&
                    uniform.location < TextureUnitLimitGLES(r))
                    r.usedUnits[uniform.location] = true;
        for (GLint u = 0; u < uniformCount; ++u)
        {
            // Struct members are fully dealt with by HandleStructMemberGLES, including the ones it
            // rejects, so they skip the plain path and add nothing to propertyIDs.
            if (!ReadUniformGLES(r, static_cast<GLuint>(u), uniform) || HandleStructMemberGLES(r, uniform))
                continue;
            int arraySize = 0, matrixFlags = 0;
            if (!ShapeUniformGLES(r, r.name, uniform, arraySize, matrixFlags) ||
                !AddUniformParamGLES(r, uniform, arraySize, matrixFlags))
                continue;
            NotePropertyGLES(propertyIDs, uniform.name.c_str());
        }
    }

    // The binding of every active atomic-counter buffer, in GL order.
    void ReadAtomicCounterBuffersGLES(ReflectionGLES& r)
    {
        GLint count = 0;
        r.api.glGetProgramInterfaceiv(r.program, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &count);
        for (GLint i = 0; i < count; ++i)
        {
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = -1;
            r.api.glGetProgramResourceiv(r.program, GL_ATOMIC_COUNTER_BUFFER, i, 1, &property, 1, nullptr, &binding);
            r.atomicCounterBindings.push_back(binding);
        }
    }

    // Shader storage blocks, one entry per binding point up to the highest in use (a point without a block is
    // an entry with no name, bound nowhere), each with the counter of its name; a counter without its block is a
    // buffer parameter of its own, bound nowhere.
    void AddStorageBlocksGLES(ReflectionGLES& r, dynamic_array<int32_t>* propertyIDs)
    {
        // Bindings past this are not real binding points; such a block keeps its place after the others.
        constexpr GLint kMaxStorageBinding = 1024;
        GLint storageCount = 0;
        r.api.glGetProgramInterfaceiv(r.program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &storageCount);
        // A default entry, with no name and binding -1, stands for a binding point without a
        // block. The loop below recognises gaps by exactly this pair of values.
        struct StorageEntry
        {
            core::string name;
            int binding = -1;
        };
        std::vector<StorageEntry> entries;
        std::vector<StorageEntry> unplaced;
        for (GLint i = 0; i < storageCount; ++i)
        {
            GLsizei length = 0;
            r.api.glGetProgramResourceName(r.program, GL_SHADER_STORAGE_BLOCK, i, sizeof(r.name), &length, r.name);
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = -1;
            r.api.glGetProgramResourceiv(r.program, GL_SHADER_STORAGE_BLOCK, i, 1, &property, 1, nullptr, &binding);
            StorageEntry entry{core::string(r.name, static_cast<size_t>(length)), binding};
            // The upper bound also limits the resize below, which would otherwise grow the list to
            // whatever binding GL reported.
            if (binding < 0 || binding > kMaxStorageBinding)
            {
                unplaced.push_back(std::move(entry));
                continue;
            }
            // The list position is the binding: blocks at 0 and 3 make four entries, with gaps at
            // 1 and 2.
            if (entries.size() <= static_cast<size_t>(binding))
                entries.resize(static_cast<size_t>(binding) + 1);
            entries[static_cast<size_t>(binding)] = std::move(entry);
        }
        entries.insert(entries.end(), unplaced.begin(), unplaced.end());
        for (const StorageEntry& entry : entries)
        {
            // Both conditions are needed: a named block with a negative binding is an unplaced one
            // and still gets its parameter under its own name.
            if (entry.binding < 0 && entry.name.empty())
            {
                r.parameters.AddBufferParam("", -1, nullptr);
                continue;
            }
            const int32_t nameID = PropertyIdFromName(entry.name.c_str());
            const auto counter = std::find_if(r.pendingCounters.begin(), r.pendingCounters.end(),
                [nameID](const PendingCounterGLES& pending) { return pending.nameID == nameID; });
            NotePropertyGLES(propertyIDs, entry.name.c_str());
            if (counter == r.pendingCounters.end())
                r.parameters.AddBufferParam(entry.name.c_str(), entry.binding, nullptr);
            else
            {
                r.parameters.AddBufferParam(entry.name.c_str(), entry.binding, nullptr, counter->binding,
                    counter->offset);
                // Erased once used, so that what remains after the loop is exactly the counters
                // without a matching block. The iterator is read before this and not touched
                // afterwards.
                r.pendingCounters.erase(counter);
            }
        }
        for (const PendingCounterGLES& counter : r.pendingCounters)
        {
            NotePropertyGLES(propertyIDs, counter.buffer.c_str());
            r.parameters.AddBufferParam(counter.buffer.c_str(), -1, nullptr, counter.binding, counter.offset);
        }
    }

    // The GL index of each loose value parameter, in the finished order.
    void FillUniformIndicesGLES(const ReflectionGLES& r)
    {
        r.indexLists->uniforms.clear();
        for (const GpuProgramValueParam& param : r.parameters.GetGlobalValues())
        {
            // Loose uniforms were stored under block -1, so a block member whose offset equals
            // this location cannot be found by mistake. A miss still pushes GL_INVALID_INDEX,
            // which keeps the list parallel to the global values.
            auto found = r.uniformIndices.find({-1, param.index});
            r.indexLists->uniforms.push_back(found != r.uniformIndices.end() ? found->second : GL_INVALID_INDEX);
        }
    }
}

// propertyIDs and indexLists may both be null, and the work that only serves them is then skipped.
// The uniforms list is cleared before filling, whereas samplers, blockBindings and propertyIDs are
// appended to, so a caller that reuses them has to empty them first.
void GpuProgramParamsGLES::FillFromProgram(GLuint program, GpuProgramParameters& parameters,
    dynamic_array<int32_t>* propertyIDs, UniformIndexListsGLES* indexLists, int objectID)
{
    ReflectionGLES r(program, parameters, indexLists, objectID);
    AddUniformBlocksGLES(r);
    // Must come before the uniforms: a counter is accepted only if its buffer index lies within
    // the bindings read here.
    if ((r.caps.shaderCaps & kShaderCapsCompute) != 0)
        ReadAtomicCounterBuffersGLES(r);
    AddUniformsGLES(r, propertyIDs);
    // Must come after the uniforms, which collect the pending counters that the storage blocks are
    // matched with.
    if ((r.caps.shaderCaps & kShaderCapsCompute) != 0)
        AddStorageBlocksGLES(r, propertyIDs);
    // Sizes and indices depend on the complete set of parameters, so both wait until nothing more
    // is added.
    parameters.ComputeValuesSize();
    if (indexLists)
        FillUniformIndicesGLES(r);
}

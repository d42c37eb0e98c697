// The self-describing program records inside a shader's binary data: keywords, code, vertex
// inputs and parameters of one compiled variant. Every read is checked against the record's end.
#pragma once

#include <cstddef>
#include <cstdint>

struct SerializedSubProgram;
struct ShaderKeywordSpace;

enum
{
    kBinaryProgramMinVersion = 201609010,
    kBinaryProgramStructsVersion = 201703280,
    kBinaryProgramTextureExtraVersion = 201708220,
    kBinaryProgramTextureFlagsVersion = 201802150,
    kBinaryProgramLocalKeywordsAfter = 201806139,
};

// Parses a record into a new subprogram (owned by the caller, label Shader), or null when the
// record is malformed or too old. codeOffset receives the position of the code from the start.
SerializedSubProgram* ParseBinaryShaderProgram(const uint8_t* first, const uint8_t* end, size_t* codeOffset,
    ShaderKeywordSpace& space);
// The record's program type; 0 when it is shorter than 8 bytes or too old.
int32_t GetBinaryProgramType(const uint8_t* first, const uint8_t* end);
void DestroySerializedSubProgram(SerializedSubProgram* program);

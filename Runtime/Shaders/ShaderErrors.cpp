/*
 * Orders error records for the set that holds them and adds errors that consist of a message, a
 * code and a flag.
 */
#include "Runtime/Shaders/ShaderErrors.h"

bool ShaderErrorRecord::operator<(const ShaderErrorRecord& other) const
{
    if (firstFlag != other.firstFlag)
        return firstFlag < other.firstFlag;
    if (const auto byFile = file <=> other.file; byFile != 0)
        return byFile < 0;
    if (code != other.code)
        return code < other.code;
    if (line != other.line)
        return line < other.line;
    // messageDetails and secondFlag take no part, so a record differing only in those is dropped
    // as a duplicate.
    return (message <=> other.message) < 0;
}

void AddShaderError(ShaderErrors& errors, const char* message, int32_t code, uint8_t flag)
{
    ShaderErrorRecord record;
    record.message = message != nullptr ? message : "";
    record.code = code;
    record.firstFlag = flag;
    errors.Add(record);
}

// The errors met while building a shader's programs, each kept once, in a fixed order.
#pragma once

#include <cstdint>
#include <set>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Containers/String.h"

struct ShaderErrorRecord
{
    core::string message;
    core::string messageDetails;
    core::string file;
    int32_t line = -1;  // -1 when unknown
    int32_t code = 0;
    uint8_t firstFlag = 0;
    uint8_t secondFlag = 0;

    // By the first flag, then file, code, line and message; records equal in these are one error.
    bool operator<(const ShaderErrorRecord& other) const;
};

class ShaderErrors
{
public:
    typedef std::set<ShaderErrorRecord, std::less<ShaderErrorRecord>, stl_allocator<ShaderErrorRecord, kMemShaderId>>
        Records;

    // Keeps the record already held when an equal one is added.
    void Add(const ShaderErrorRecord& record) { m_Records.insert(record); }
    const Records& GetRecords() const { return m_Records; }
    bool IsEmpty() const { return m_Records.empty(); }
    void Clear() { m_Records.clear(); }

private:
    Records m_Records;
};

// Adds {message, "", "", -1, code, flag, 0}.
void AddShaderError(ShaderErrors& errors, const char* message, int32_t code, uint8_t flag);

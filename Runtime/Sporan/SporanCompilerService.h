// The table natively compiled job code would resolve engine functions from: every internal call
// the engine registers, by name, plus the abort entry of compiled jobs ("sporan_abort").
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/hash_map.h"

class SporanCompilerService
{
public:
    SporanCompilerService();
    ~SporanCompilerService();
    SporanCompilerService(const SporanCompilerService&) = delete;
    SporanCompilerService& operator=(const SporanCompilerService&) = delete;

    // Inserts the name or replaces its function.
    void RegisterFunction(const char* name, const void* function);
    // The function registered under the name, or null.
    const void* FindFunction(const char* name) const;
    size_t GetFunctionCount() const { return m_Functions.size(); }

    // Name hash: xxHash32 of the name's bytes, seed 0x8F37154B.
    struct NameHash
    {
        size_t operator()(const core::string& name) const;
    };

private:
    typedef core::hash_map<core::string, const void*, NameHash> FunctionTable;
    FunctionTable m_Functions;
    FunctionTable m_Unused;
};

// The service, made at engine start (and on first use); null after shutdown.
SporanCompilerService* GetSporanCompilerService();

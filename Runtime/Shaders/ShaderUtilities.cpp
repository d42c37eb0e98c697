#include "Runtime/Shaders/ShaderUtilities.h"

#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    void InitializeShaderSystem(void*)
    {
        ShaderUtilities::StaticInitialize();
    }
    void CleanupShaderSystem(void*)
    {
        ShaderUtilities::StaticCleanup();
    }

    RegisterRuntimeInitializeAndCleanup s_ShaderSystemRegistration(InitializeShaderSystem, CleanupShaderSystem, 2);
}

void ShaderUtilities::StaticInitialize()
{
    InitShaderKeywords();
    ShaderTags::StaticInitialize();
}

void ShaderUtilities::StaticCleanup()
{
    ShaderTags::StaticCleanup();
    CleanupShaderKeywords();
}

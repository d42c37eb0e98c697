// Start-up and shutdown of the shader system's process-wide registries: the keyword maps, then
// the tag registry (shutdown in the reverse order).
#pragma once

namespace ShaderUtilities
{
    void StaticInitialize();
    void StaticCleanup();
}

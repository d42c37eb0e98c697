// Start-up and shutdown of the shader system's process-wide registries: the keyword maps, then
// the tag registry (shutdown in the reverse order); the built-in time parameters.
#pragma once

class BuiltinShaderParamValues;

namespace ShaderUtilities
{
    void StaticInitialize();
    void StaticCleanup();
}

// Writes "_Time", "_LastTime", "_SinTime", "_CosTime", "_PiTime" and "ludex_DeltaTime" into the
// device's built-in values and marks them changed. A negative time means the time manager's.
void SetShaderTimeParams(float time);
// The same with the times given: deltaTime and smoothDeltaTime of the frame.
void SetShaderTimeParams(BuiltinShaderParamValues& values, float time, float deltaTime, float smoothDeltaTime);

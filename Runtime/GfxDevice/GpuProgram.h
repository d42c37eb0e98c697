// The base of every device's GPU program.
#pragma once

class GpuProgram
{
public:
    GpuProgram() = default;
    virtual ~GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;
};

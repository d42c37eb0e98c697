// The visual-effects module's process-wide statics, built by static initialisers and destroyed at
// exit: its profiler markers (category 28, "VFX"), the unresolved property-id tables, the two event
// names, a random generator, empty strings and containers, and a static CPU buffer description.
// The runtime that uses them is not built.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

class ProfilerMarker;
class Rand;
class VFXCPUBufferDesc;

enum
{
    kVFXProfilerCategory = 28,
    kVFXManagerPropertyCount = 18,
    kVFXSystemsPropertyCount = 13,
    kVFXStaticStringCount = 10,
};

// The static record of three arrays; the third's elements each hold four arrays.
struct VFXStaticArrays
{
    struct Entry
    {
        dynamic_array<uint32_t> arrays[4] = {dynamic_array<uint32_t>(kMemDefault), dynamic_array<uint32_t>(kMemDefault),
            dynamic_array<uint32_t>(kMemDefault), dynamic_array<uint32_t>(kMemDefault)};
    };
    dynamic_array<uint32_t> first{kMemDefault};
    dynamic_array<uint32_t> second{kMemDefault};
    dynamic_array<Entry> entries{kMemDefault};
};

// The markers of the manager unit, then those of the systems unit.
size_t GetVFXProfilerMarkerCount();
const ProfilerMarker& GetVFXProfilerMarker(size_t index);
const int32_t* GetVFXManagerPropertyIDs();
const int32_t* GetVFXSystemsPropertyIDs();
int32_t GetVFXOnPlayEventID();
int32_t GetVFXOnStopEventID();
Rand& GetVFXRandom();
const core::string& GetVFXStaticString(int index);
VFXCPUBufferDesc& GetVFXStaticCPUBufferDesc();
VFXStaticArrays& GetVFXStaticArrays();

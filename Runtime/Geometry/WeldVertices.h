// Merges vertices whose positions are equal as floats (a NaN coordinate never matches) and
// rewrites the indices to the kept ones. Positions are kept in first-seen order.
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

// True when a vertex was merged: positions are compacted and every index is remapped. False when
// all positions were distinct: positions and indices are left as they were. The remap gets one
// entry per input vertex (the kept position it became). An index that is not below the vertex
// count is left as it is.
bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices, dynamic_array<int32_t>& remap);

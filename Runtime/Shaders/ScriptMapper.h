// The shader name registry's fixed alias table: old shader names and the names that replaced them.
#pragma once

// The current name for an old shader name (exact, case-sensitive), or null when it has none.
const char* LookupShaderAlias(const char* name);

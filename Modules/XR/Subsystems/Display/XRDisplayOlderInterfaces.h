// The display table's three older versions: each converts its records into the next newer shape
// and registers them there, so the oldest goes through all three.
#pragma once

// Registers the older tables after the current one (`current` holds its entries 3 to 6).
void RegisterOlderXRDisplayInterfaces(void* const* current);

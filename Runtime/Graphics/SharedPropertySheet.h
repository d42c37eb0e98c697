// A property sheet shared by reference: a renderer's overrides of its materials' values, held by
// the renderer and by every render node made from it until the node is released.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"

// The count is the sheet's own, so that a threaded device that holds the sheet by reference keeps
// the whole record alive; a holder that finds more than its own reference writes into a copy.
struct SharedPropertySheet
{
    // A new sheet with one reference for the caller.
    static SharedPropertySheet* Create();

    void Retain() { sheet.AddRef(); }
    // Destroys the sheet with the last reference.
    void Release() { sheet.Release(); }
    int32_t GetRefCount() const { return sheet.GetRefCount(); }

    ShaderPropertySheet sheet{kMemShader};
};

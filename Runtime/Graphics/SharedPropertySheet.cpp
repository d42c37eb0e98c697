#include "Runtime/Graphics/SharedPropertySheet.h"

#include "Runtime/Allocator/MemoryMacros.h"

SharedPropertySheet* SharedPropertySheet::Create()
{
    return LUDEX_NEW(SharedPropertySheet, kMemShader)();
}

void SharedPropertySheet::Release()
{
    // Acquire-release: the last owner sees every write of the others before it deletes.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        SharedPropertySheet* self = this;
        LUDEX_DELETE(self, kMemShader);
    }
}

/*
 * Creates a sheet record and registers it as the owner of its own inner sheet, so dropping the
 * last reference deletes the whole record.
 */
#include "Runtime/Graphics/SharedPropertySheet.h"

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    void DestroySharedPropertySheet(void* owner)
    {
        SharedPropertySheet* sheet = static_cast<SharedPropertySheet*>(owner);
        LUDEX_DELETE(sheet, kMemShader);
    }
}

SharedPropertySheet* SharedPropertySheet::Create()
{
    SharedPropertySheet* created = LUDEX_NEW(SharedPropertySheet, kMemShader)();
    created->sheet.SetSharedOwner(created, &DestroySharedPropertySheet);
    return created;
}

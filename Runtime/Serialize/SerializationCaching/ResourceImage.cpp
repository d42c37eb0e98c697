/*
 * Loads a whole file into one 16-byte aligned buffer that lives as long as the object.
 */
#include "Runtime/Serialize/SerializationCaching/ResourceImage.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/Logging/LogAssert.h"

ResourceImage::ResourceImage(const char* path)
{
    const core::string absolute = PathToAbsolutePath(path);
    m_Size = static_cast<uint32_t>(GetFileLength(absolute.c_str()));
    m_Data = static_cast<uint8_t*>(LUDEX_MALLOC_ALIGNED(kMemResource, m_Size, 16));
    // Zeroed first so that a short read never exposes old heap bytes.
    std::memset(m_Data, 0, m_Size);
    // A failed read is only logged: the object still exists, with the size taken above and zeros
    // where nothing was read.
    if (!ReadFromFile(absolute.c_str(), m_Data, 0, m_Size))
        LUDEX_LOG_ERROR("Resource image couldn't be loaded completely");
}

ResourceImage::~ResourceImage()
{
    LUDEX_FREE(kMemResource, m_Data);
}

/*
 * Presents a byte range of a file as if it were a whole movie file. Init opens the file and fixes
 * the range; after that, positions count from the start of the range and reads are cut at its end.
 * While no file is open, reads and the position give 0 and seeks fail.
 */
#include "Modules/Video/Base/VideoDataProvider.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

VideoDataFileProvider::VideoDataFileProvider() : m_File(nullptr), m_Path(kMemVideo), m_Size(0), m_Offset(0) {}

VideoDataFileProvider::~VideoDataFileProvider()
{
    CloseFile();
}

void VideoDataFileProvider::CloseFile()
{
    if (!m_File)
        return;
    m_File->Close();
    LUDEX_DELETE(m_File, kMemVideo);
    // The other methods take null to mean closed, and it makes a second call harmless.
    m_File = nullptr;
}

bool VideoDataFileProvider::Init(const char* path, uint64_t offset, uint64_t size)
{
    CloseFile();
    m_Size = 0;
    m_File = LUDEX_NEW(File, kMemVideo)();
    // No retries: a missing movie fails at once.
    if (!m_File->Open(path, 0, 0))
    {
        CloseFile();
        return false;
    }
    const uint64_t length = m_File->GetFileLength();
    m_Offset = std::min(offset, length);
    const uint64_t remaining = length - m_Offset;
    // A size of 0 or one past the end means the rest of the file: with length 1000 and offset 200,
    // sizes 0 and 900 both give 800.
    m_Size = size >= 1 && size <= remaining ? size : remaining;
    m_Path.assign(path);
    Seek(0);
    return true;
}

uint64_t VideoDataFileProvider::Read(uint64_t count, void* buffer)
{
    if (!m_File)
        return 0;
    const uint64_t position = GetPosition();
    // The inner minimum keeps the unsigned subtraction from wrapping when the position is past the
    // end.
    const uint64_t n = std::min(GetSize() - std::min(position, GetSize()), count);
    return n ? m_File->Read(m_Offset + position, buffer, n) : 0;
}

uint64_t VideoDataFileProvider::ReadAt(uint64_t position, uint64_t count, void* buffer)
{
    if (!m_File || position >= GetSize())
        return 0;
    const uint64_t n = std::min(GetSize() - position, count);
    return m_File->Read(m_Offset + position, buffer, n);
}

bool VideoDataFileProvider::Seek(uint64_t position)
{
    if (!m_File)
        return false;
    position = std::min(position, GetSize());
    return m_File->Seek(int64_t(m_Offset + position), kFileSeekBegin);
}

uint64_t VideoDataFileProvider::GetPosition()
{
    if (!m_File)
        return 0;
    const uint64_t position = m_File->GetPosition();
    return position > m_Offset ? position - m_Offset : 0;
}

/*
 * Moves bytes between the kit and a file through one small window and a position kept by the
 * stream itself. Read tries the window, then one page fill, then direct transfers; Write gathers
 * adjoining bytes in the window and flushes it when the next ones do not fit. Both return the full
 * element count or 0, never a partial count.
 */
#include "Runtime/GI/Enlighten/LudexGeoStream.h"

#include <algorithm>
#include <cstring>

#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

size_t LudexGeoStream::Read(void* destination, size_t elementSize, size_t elementCount)
{
    const uint64_t total = uint64_t(elementSize) * uint64_t(elementCount);
    if (total == 0)
        return 0;
    const bool inWindow = m_Position >= m_WindowStart && m_Position + total <= m_WindowStart + m_WindowFill;
    if (!inWindow)
    {
        // A page is loaded only if it can hold the whole request. At position 5000, 100 bytes end
        // at 5100, inside the page 4096 to 8192, so it is loaded; at 4090, 10 bytes cross 4096 and
        // are read directly.
        const uint64_t page = m_Position & ~(kWindowSize - 1);
        if (m_Position + total <= page + kWindowSize)
        {
            uint64_t delivered = 0;
            if (!m_File->ReadAt(page, kWindowSize, m_Window, &delivered))
            {
                m_WindowFill = 0;
                m_Ok = false;
                return 0;
            }
            m_WindowStart = page;
            m_WindowFill = delivered;
        }
    }
    // Tested again because the page may have come back short, near the end of the file for
    // example; the request then falls through to the direct loop.
    if (m_Position >= m_WindowStart && m_Position + total <= m_WindowStart + m_WindowFill)
    {
        std::memcpy(destination, m_Window + (m_Position - m_WindowStart), size_t(total));
        m_Position += total;
        return elementCount;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t done = 0;
    while (done < total)
    {
        uint64_t delivered = 0;
        const uint64_t chunk = std::min(total - done, kMaxTransfer);
        // A transfer that delivers nothing counts as a failure, otherwise the loop would never
        // end.
        if (!m_File->ReadAt(m_Position, chunk, out + done, &delivered) || delivered == 0)
        {
            m_Ok = false;
            return 0;
        }
        delivered = std::min(delivered, chunk);
        done += delivered;
        m_Position += delivered;
    }
    m_End = true;
    return elementCount;
}

size_t LudexGeoStream::Write(const void* source, size_t elementSize, size_t elementCount)
{
    const uint64_t total = uint64_t(elementSize) * uint64_t(elementCount);
    const auto fitsWindow = [&] {
        // The position may lie at the end of the filled part but not past it, so the window never
        // holds a gap of unwritten bytes.
        return m_Position >= m_WindowStart && m_Position <= m_WindowStart + m_WindowFill &&
            m_Position + total <= m_WindowStart + kWindowSize;
    };
    const auto copyIntoWindow = [&] {
        std::memcpy(m_Window + (m_Position - m_WindowStart), source, size_t(total));
        m_WindowFill = std::max(m_WindowFill, m_Position + total - m_WindowStart);
        m_Position += total;
        return elementCount;
    };
    if (fitsWindow())
        return copyIntoWindow();
    if (!FlushWindow())
    {
        m_Ok = false;
        return 0;
    }
    // The window restarts at the write position, not at a page boundary. With 4000 bytes held from
    // 0, a write of 200 would end at 4200, so the 4000 are flushed and the new window starts at
    // 4000.
    m_WindowStart = m_Position;
    if (total <= kWindowSize)
        return copyIntoWindow();
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t done = 0;
    while (done < total)
    {
        uint64_t taken = 0;
        const uint64_t chunk = std::min(total - done, kMaxTransfer);
        if (!m_File->WriteAt(m_Position, chunk, in + done, &taken) || taken == 0)
        {
            m_Ok = false;
            return 0;
        }
        taken = std::min(taken, chunk);
        done += taken;
        m_Position += taken;
    }
    return elementCount;
}

// The destructor writes nothing, so the last buffered bytes reach the file only through this call.
// On failure the fill is kept and the bytes stay in the window.
bool LudexGeoStream::FlushWindow()
{
    if (m_WindowFill == 0)
        return true;
    uint64_t written = 0;
    if (!m_File->WriteAt(m_WindowStart, m_WindowFill, m_Window, &written) || written != m_WindowFill)
        return false;
    m_WindowFill = 0;
    return true;
}

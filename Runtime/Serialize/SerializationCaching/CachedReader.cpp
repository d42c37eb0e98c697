#include "Runtime/Serialize/SerializationCaching/CachedReader.h"

#include "Runtime/Logging/LogAssert.h"

void CachedReader::ReportOutOfBounds()
{
    if (m_OutOfBounds)
        return;
    m_OutOfBounds = true;
    LUDEX_LOG_ERROR("The file '%s' is corrupted! Remove it and launch ludex again!\n[Position out of bounds!]", m_PathName);
}

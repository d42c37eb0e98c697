// Block sources behind a CachedReader: a source hands out fixed-size blocks of a stream, one
// locked window at a time, and can copy a range straight into a caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/String.h"

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() {}
    // Copies size bytes at position without going through the blocks. False when the bytes
    // could not be read; the destination then holds zeros.
    virtual bool DirectRead(void* destination, size_t position, size_t size) = 0;
    // Makes the block resident and gives the window that holds it, valid until it is unlocked.
    // False when the block's bytes could not be read; the window then holds zeros.
    virtual bool LockCacheBlock(size_t block, uint8_t** begin, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(size_t block) = 0;
    virtual size_t GetCacheSize() const = 0;
    virtual core::string GetPathName() const = 0;
    virtual size_t GetFileLength() const = 0;
    // The whole content when it lies contiguously in memory; the base logs an error and gives null.
    virtual void* GetAddressOfMemory();
    // True when the whole content lies at GetAddressOfMemory() for as long as it is read, and its
    // blocks hold nothing beyond that memory: a reader may then use it as one window.
    virtual bool IsContiguousInMemory() const { return false; }
};

// Copies a range through the source's own blocks. False when a block could not be read.
bool ReadFromCacher(CacheReaderBase* cacher, void* destination, size_t position, size_t size);

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() {}
    // The sink learns the final length.
    virtual bool CompleteWriting(size_t size) = 0;
    virtual bool IsFileWriter() const { return false; }
    virtual void LockCacheBlock(size_t block, uint8_t** begin, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(size_t block) = 0;
    virtual size_t GetCacheSize() const = 0;
    virtual core::string GetPathName() const = 0;
    virtual void* GetAddressOfMemory();
    virtual size_t GetFileLength() const = 0;
};

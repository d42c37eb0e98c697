// Opening files that come from outside the program (the bundle, the data folder, the user): the
// file is opened without blocking, so a FIFO with no writer or a device never holds the caller,
// and anything but a regular file is refused. Whole files are written the same careful way.
#pragma once

#include <cstddef>
#include <string>
#include <sys/stat.h>

enum RegularFileStatus
{
    kRegularFileOpened,
    kRegularFileMissing,     // no such file (errno says why)
    kRegularFileNotRegular,  // a folder, FIFO, socket or device
    kRegularFileError,       // cannot be opened (errno says why)
};

// The descriptor to read from and close, with the file's status in info, when the result is
// kRegularFileOpened; else -1.
int OpenRegularFile(const char* path, struct stat& info, RegularFileStatus& status);

// Appends everything from fd to its end to out. False on a read error (errno says why) or, with
// tooLarge set, when the file holds more than limit bytes.
bool ReadToEnd(int fd, std::string& out, size_t limit, bool& tooLarge);

// Replaces the file at path with the bytes, or creates it: the bytes go to path + ".tmp" (made
// afresh, never through a link), are flushed to disk and renamed over the file, then the folder
// is flushed. What is at path must be a regular file or nothing: a FIFO, device, folder or
// symbolic link is left alone. False with the reason in error ("not a regular file", or the
// system's text for errno, which is kept) when nothing was replaced. beforeRename, when given,
// is called with the temporary file's path once it is complete (tests).
bool WriteRegularFile(const char* path, const void* bytes, size_t size, std::string& error, unsigned mode = 0666,
    void (*beforeRename)(const char* temporaryPath) = nullptr);

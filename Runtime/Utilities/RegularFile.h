// Opening files that come from outside the program (the bundle, the data folder, the user): the
// file is opened without blocking, so a FIFO with no writer or a device never holds the caller,
// and anything but a regular file is refused.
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

// Test support for tests that run the engine's programs (players, bundle writers) as child
// processes and read what they write.
#pragma once

#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "LudexTestPaths.h"
#include "Testing/LoopbackSocketGuard.h"

// In a child about to start a program: the socket guard is preloaded into it, so that a socket it opens off
// loopback is reported to the test (Testing/LoopbackSocketGuard.h). A guard that cannot be read ends the child
// (status 127) with a report that fails the test, instead of the program running unguarded. The sanitizer
// builds run the programs as they are: their runtimes want to come first.
inline void PreloadSocketGuard(const char* guard = LUDEX_SOCKET_GUARD_PATH)
{
#if defined(LUDEX_SANITIZED)
    (void)guard;
#else
    if (access(guard, R_OK) != 0)
    {
        const std::string text = std::string("the socket guard ") + guard + " cannot be loaded (" +
            std::strerror(errno) + "): the program is not run; build the target ludex-socket-guard";
        AddOtherProcessSocketReport(text.c_str());
        std::fprintf(stderr, "%s\n", text.c_str());
        _exit(127);
    }
    std::string preload = guard;
    if (const char* inherited = std::getenv("LD_PRELOAD"); inherited != nullptr && *inherited != 0)
        preload += std::string(":") + inherited;
    setenv("LD_PRELOAD", preload.c_str(), 1);
#endif
}

// Starts a program (the first argument is its path), the socket guard preloaded, with standard output and error
// sent to outputFile. Returns its process id, or -1 when it could not be started.
inline pid_t StartProgramToFile(const std::vector<std::string>& arguments, const std::string& outputFile)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        FILE* out = std::freopen(outputFile.c_str(), "w", stdout);
        if (out == nullptr || dup2(fileno(stdout), 2) < 0)
            _exit(126);
        std::vector<char*> argv;
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        PreloadSocketGuard();
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// The exit status of a program started above, 128 + the signal when a signal ended it, or -1 when it cannot be
// waited for. Waits for it unless `block` is false, when -2 says it is still running.
inline int WaitForProgram(pid_t pid, bool block = true)
{
    int status = 0;
    const pid_t waited = pid > 0 ? waitpid(pid, &status, block ? 0 : WNOHANG) : -1;
    if (waited == 0)
        return -2;
    if (waited != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs a program (the first argument is its path), the socket guard preloaded, with standard output and error
// sent to outputFile. Returns its exit status, 128 + the signal when a signal ended it, or -1 when it could not
// be started; output (when given) receives the file's text.
inline int RunProgramToFile(const std::vector<std::string>& arguments, const std::string& outputFile,
    std::string* output = nullptr)
{
    const int status = WaitForProgram(StartProgramToFile(arguments, outputFile));
    if (output != nullptr)
    {
        std::ifstream in(outputFile);
        std::stringstream text;
        text << in.rdbuf();
        *output = text.str();
    }
    return status;
}

// The pixels of a PNG file as RGBA8, rows top first.
inline bool ReadPngRgba(const std::string& path, int& width, int& height, std::vector<uint8_t>& pixels)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    width = int(image.width);
    height = int(image.height);
    pixels.assign(PNG_IMAGE_SIZE(image), 0);
    const bool read = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return read;
}

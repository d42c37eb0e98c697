// Test support for tests that run the engine's programs (players, bundle writers) as child
// processes and read what they write.
#pragma once

#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "LudexTestPaths.h"
#include "Testing/LoopbackSocketGuard.h"

// The LD_PRELOAD value that puts the socket guard first (before an inherited one), so that a socket a started
// program opens off loopback is reported to the test (Testing/LoopbackSocketGuard.h); false, with a report that
// fails the test, when the guard cannot be read: the program is then not run, instead of running unguarded.
inline bool SocketGuardPreload(const char* guard, std::string& preload)
{
    if (access(guard, R_OK) != 0)
    {
        const std::string text = std::string("the socket guard ") + guard + " cannot be loaded (" +
            std::strerror(errno) + "): the program is not run; build the target ludex-socket-guard";
        AddOtherProcessSocketReport(text.c_str());
        std::fprintf(stderr, "%s\n", text.c_str());
        return false;
    }
    preload = guard;
    if (const char* inherited = std::getenv("LD_PRELOAD"); inherited != nullptr && *inherited != 0)
        preload += std::string(":") + inherited;
    return true;
}

// Variables a started program gets on top of (or instead of) the test's own.
typedef std::vector<std::pair<std::string, std::string>> ProgramEnvironment;

// Starts a program (the first argument is its path) with the file actions given (its standard streams), the
// environment's variables set and the socket guard preloaded unless the program carries its own. The sanitizer
// builds run the programs as they are: their runtimes want to come first. Returns its process id, or -1 when it
// could not be started (a guard that cannot be read is reported, see above).
// posix_spawn runs none of this process's code in the child: a forked child of a threaded test that
// allocates, or takes a stdio or environment lock, before its exec can wait forever on a lock another
// thread (a proxy's, an engine's) held at the fork.
inline pid_t StartProgram(const std::vector<std::string>& arguments, const posix_spawn_file_actions_t* actions,
    const ProgramEnvironment& environment = {}, bool preloadGuard = true, const char* guard = LUDEX_SOCKET_GUARD_PATH)
{
    if (arguments.empty())
        return -1;
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable)
        variables.emplace_back(*variable);
    auto set = [&variables](const std::string& name, const std::string& value) {
        const std::string prefix = name + "=";
        for (std::string& variable : variables)
            if (variable.compare(0, prefix.size(), prefix) == 0)
            {
                variable = prefix + value;
                return;
            }
        variables.push_back(prefix + value);
    };
    for (const auto& [name, value] : environment)
        set(name, value);
#if !defined(LUDEX_SANITIZED)
    if (preloadGuard)
    {
        std::string preload;
        if (!SocketGuardPreload(guard, preload))
            return -1;
        set("LD_PRELOAD", preload);
    }
#else
    (void)preloadGuard;
    (void)guard;
#endif
    std::vector<char*> argv, envp;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) == 0 ? pid : -1;
}

// As above, with standard output and error sent to outputFile.
inline pid_t StartProgramToFile(const std::vector<std::string>& arguments, const std::string& outputFile,
    const ProgramEnvironment& environment = {}, bool preloadGuard = true)
{
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    const bool prepared =
        posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) == 0 &&
        posix_spawn_file_actions_adddup2(&actions, 1, 2) == 0;
    const pid_t pid = prepared ? StartProgram(arguments, &actions, environment, preloadGuard) : -1;
    posix_spawn_file_actions_destroy(&actions);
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

// The headless player's input script: one command a line, "[WHEN] COMMAND [ARGUMENT]", where WHEN
// is seconds since launch ("1.5") or a display-link frame ("@90"); a line without WHEN runs at
// once. Blank lines and lines starting with "#" are skipped. Commands: "quit", "resign",
// "become", "memory-warning", "open-url URL"; fingers in screen pixels (origin top-left):
// "tap X Y" (down and up before the next frame), "drag X1 Y1 X2 Y2 [FRAMES]" (down, one move a
// frame, up), "touch-down ID X Y", "touch-move ID X Y", "touch-up ID X Y", "touch-cancel ID";
// keys by name: "key NAME" (down before the next frame, up before the one after), "key-down NAME",
// "key-up NAME"; "accel X Y Z" (the accelerometer's reading in g); "rotate O" (turns the device
// to orientation 1-4).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace plat
{
    class Application;

    enum InputCommandType
    {
        kInputQuit,
        kInputResign,
        kInputBecome,
        kInputMemoryWarning,
        kInputOpenURL,
        kInputTap,
        kInputDrag,
        kInputTouchDown,
        kInputTouchMove,
        kInputTouchUp,
        kInputTouchCancel,
        kInputKey,
        kInputKeyDown,
        kInputKeyUp,
        kInputAccel,
        kInputRotate,
        kInputCommandTypeCount
    };

    struct InputCommand
    {
        int line;
        bool immediate;  // no WHEN
        bool atFrame;    // WHEN is a frame
        double seconds;
        uint64_t frame;
        InputCommandType type;
        core::string argument;  // the URL or key name
        int finger;             // touch ID, drag frames or orientation
        double values[4];       // coordinates or acceleration
    };

    class InputScript
    {
    public:
        static const size_t kMaxLineLength = 4096;
        static const size_t kMaxFileSize = 4 * 1024 * 1024;

        InputScript() : m_Commands(kMemBootstrap) {}

        // Appends the commands of the text; at the first bad line stops with false and the
        // error "input script line N: ...".
        bool Parse(const char* text, size_t length, core::string& error);
        // One line without its line end.
        bool ParseLine(const char* line, size_t length, int lineNumber, core::string& error);
        const dynamic_array<InputCommand>& GetCommands() const { return m_Commands; }

        // Reads a script file whole; false with an error text.
        static bool ReadFile(const char* path, core::string& text, core::string& error);

    private:
        dynamic_array<InputCommand> m_Commands;
    };

    // Hands the commands to the application when their second or frame since launch has come;
    // lines read from a live descriptor (standard input) are parsed as they arrive.
    class ScriptInputSource : public RunLoopSource
    {
    public:
        ScriptInputSource(Application& application, const InputScript& script);
        // Reads lines from the descriptor (non-blocking) until its end; a bad line is reported and skipped.
        void SetLiveDescriptor(int descriptor) { m_Descriptor = descriptor; }
        bool IsFinished() const { return m_Pending.empty() && m_Descriptor < 0; }

        void Perform(double now) override;
        double NextFireTime() const override;

        // Carries one command out; the second half of a tap, key or drag is left to the caller.
        static void Execute(Application& application, const InputCommand& command);

    private:
        // Carries the command out and queues its later halves.
        void Run(const InputCommand& command);
        void ReadLive();
        bool IsDue(const InputCommand& command) const;

        Application& m_Application;
        dynamic_array<InputCommand> m_Pending;
        int m_Descriptor;
        int m_LiveLine;
        core::string m_Partial;
    };
}

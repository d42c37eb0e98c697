// The headless player's input script: one command a line, "[WHEN] COMMAND [ARGUMENT]", where WHEN
// is seconds since launch ("1.5") or a display-link frame ("@90"); a line without WHEN runs at
// once. Blank lines and lines starting with "#" are skipped. Commands: "quit", "resign",
// "become", "memory-warning", "open-url URL"; fingers in screen pixels (origin top-left):
// "tap X Y" (down and up before the next frame), "drag X1 Y1 X2 Y2 [FRAMES]" (down, one move a
// frame, up), "touch-down ID X Y", "touch-move ID X Y", "touch-up ID X Y", "touch-cancel ID";
// keys by name: "key NAME" (down before the next frame, up before the one after), "key-down NAME",
// "key-up NAME"; "accel X Y Z" (the accelerometer's reading in g); "rotate O" (turns the device
// to orientation 1-4); the on-screen keyboard: "type TEXT" (the rest of the line after one blank,
// typed at the keyboard's caret as one edit), "keyboard-done", "keyboard-cancel".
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
        kInputType,
        kInputKeyboardDone,
        kInputKeyboardCancel,
        kInputContinueActivity,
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
        core::string argument;  // the URL, key name or typed text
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
        bool IsFinished() const
        {
            return m_Immediate.empty() && m_ByFrame.empty() && m_BySeconds.empty() && m_Descriptor < 0;
        }

        // Commands and later halves still waiting.
        size_t GetPendingCount() const { return m_Immediate.size() + m_ByFrame.size() + m_BySeconds.size(); }

        void Perform(double now) override;
        double NextFireTime() const override;

        // Carries one command out; the second half of a tap, key or drag is left to the caller.
        static void Execute(Application& application, const InputCommand& command);

    private:
        // A command waiting for its second or frame. Due commands run by order (script order, then
        // the order later halves were queued in); a drag's moves share the order of its start.
        struct Pending
        {
            InputCommand command;
            uint64_t order;
            int dragStep;  // a drag's next move (1..frames), frames + 1 its lift; 0 otherwise
            uint64_t dragStart;
        };

        static bool LaterFrame(const Pending& a, const Pending& b);
        static bool LaterSecond(const Pending& a, const Pending& b);
        void Queue(const InputCommand& command);
        void Queue(const Pending& pending);
        // Carries the command out and queues its later halves.
        void Run(const Pending& pending);
        void ReadLive();

        Application& m_Application;
        // Without WHEN, by frame and by second: the last two are heaps on (when, order).
        dynamic_array<Pending> m_Immediate;
        dynamic_array<Pending> m_ByFrame;
        dynamic_array<Pending> m_BySeconds;
        dynamic_array<Pending> m_Due;  // this pass's, kept for its storage
        uint64_t m_NextOrder;
        int m_Descriptor;
        int m_LiveLine;
        core::string m_Partial;
    };
}

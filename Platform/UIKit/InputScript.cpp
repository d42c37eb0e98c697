/*
 * Turns script text into timed input commands and plays them into the application. InputScript
 * parses line by line into commands; ScriptInputSource copies them into an immediate list and two
 * heaps, by frame and by seconds, and takes further lines from a live descriptor. Each Perform
 * reads what has arrived, gathers the due commands, sorts them by queue order and runs them. A key
 * press or a drag queues its own remainder for later frames, so these commands need further passes
 * to finish.
 */
#include "Platform/UIKit/InputScript.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/Keyboard.h"
#include "Platform/UIKit/Output.h"
#include "Platform/UIKit/Sensors.h"
#include "Platform/UIKit/Touches.h"
#include "Platform/UIKit/VirtualClock.h"
#include "Runtime/Input/InputManager.h"

namespace
{
    // Arguments: 'w' one word, 'r' the rest of the line (a key name), 't' the rest of the line as it
    // stands after one blank (typed text), 'n' a number, 'i' a touch ID,
    // 'f' a frame count, 'o' an orientation; what follows '?' may be left out.
    struct CommandName
    {
        const char* name;
        plat::InputCommandType type;
        const char* arguments;
    };
    // ParseLine finds the row by its whole name and reads the arguments by its letters: "nnnn?f"
    // is four numbers and then a frame count that may be missing.
    const CommandName kCommands[] = {
        {"quit", plat::kInputQuit, ""},
        {"resign", plat::kInputResign, ""},
        {"become", plat::kInputBecome, ""},
        {"memory-warning", plat::kInputMemoryWarning, ""},
        {"open-url", plat::kInputOpenURL, "w"},
        {"tap", plat::kInputTap, "nn"},
        {"drag", plat::kInputDrag, "nnnn?f"},
        {"touch-down", plat::kInputTouchDown, "inn"},
        {"touch-move", plat::kInputTouchMove, "inn"},
        {"touch-up", plat::kInputTouchUp, "inn"},
        {"touch-cancel", plat::kInputTouchCancel, "i"},
        {"key", plat::kInputKey, "r"},
        {"key-down", plat::kInputKeyDown, "r"},
        {"key-up", plat::kInputKeyUp, "r"},
        {"accel", plat::kInputAccel, "nnn"},
        {"rotate", plat::kInputRotate, "o"},
        {"type", plat::kInputType, "t"},
        {"keyboard-done", plat::kInputKeyboardDone, ""},
        {"keyboard-cancel", plat::kInputKeyboardCancel, ""},
        {"continue-activity", plat::kInputContinueActivity, "w"},
    };
    // Compares the counts only, so a new command type without a row here stops the build.
    static_assert(sizeof(kCommands) / sizeof(kCommands[0]) == plat::kInputCommandTypeCount, "every command named");

    const int kDefaultDragFrames = 10;
    const int kMaxDragFrames = 10000;
    // Stays below kDragTouchIDBase, so a finger named by a script cannot meet the finger of a
    // drag.
    const int kMaxTouchID = 1000000;
    // Drags use touch IDs above those a script may name.
    const int kDragTouchIDBase = 2000000;
    // Bounds every 'n' argument, the accelerations as well as the pixel coordinates.
    const double kMaxCoordinate = 1e6;

    // Roughly 115 days.
    const double kMaxSeconds = 1e7;
    // Keeps the digit loop in ParseFrame far from the end of 64 bits.
    const uint64_t kMaxFrame = 1000000000000ull;

    // A carriage return is not a blank here; ParseLine removes one from the end of a line instead.
    bool IsSpace(char c)
    {
        return c == ' ' || c == '\t';
    }

    // The next word of [*pos, end); empty at the end.
    std::string_view NextWord(const char*& pos, const char* end)
    {
        while (pos < end && IsSpace(*pos))
            ++pos;
        const char* start = pos;
        // Stops on the blank after the word without consuming it. The 't' argument relies on this
        // to skip exactly one blank.
        while (pos < end && !IsSpace(*pos))
            ++pos;
        return std::string_view(start, size_t(pos - start));
    }

    // Takes plain digits only, so signs, points and empty text are refused. On failure the output
    // may hold a partial value, which callers must not use.
    bool ParseFrame(std::string_view text, uint64_t& frame)
    {
        if (text.empty())
            return false;
        frame = 0;
        for (char c : text)
        {
            if (c < '0' || c > '9')
                return false;
            frame = frame * 10 + uint64_t(c - '0');
            // Tested after each digit, so the value multiplied next is at most 1e12 and cannot
            // overflow.
            if (frame > kMaxFrame)
                return false;
        }
        return true;
    }

    // Digits with at most one point; no sign, no exponent.
    bool ParseSeconds(std::string_view text, double& seconds)
    {
        // A lone point has no digits, but "5." and ".5" are both taken.
        if (text.empty() || text == ".")
            return false;
        // For "12.25" whole reaches 12, then fraction gathers 2 * 0.1 and 5 * 0.01, giving 12.25.
        double whole = 0, fraction = 0, scale = 1;
        bool point = false;
        for (char c : text)
        {
            if (c == '.' && !point)
            {
                point = true;
                continue;
            }
            if (c < '0' || c > '9')
                return false;
            if (point)
            {
                scale *= 0.1;
                fraction += (c - '0') * scale;
            }
            else
            {
                whole = whole * 10 + (c - '0');
                if (whole > kMaxSeconds)
                    return false;
            }
        }
        seconds = whole + fraction;
        // The test in the loop sees the whole part only; this one refuses "10000000.5", whose
        // fraction takes it over the limit.
        return seconds <= kMaxSeconds;
    }

    // An optional sign, digits with at most one point; within kMaxCoordinate.
    bool ParseScriptNumber(std::string_view text, double& value)
    {
        bool negative = false;
        if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        {
            negative = text[0] == '-';
            text.remove_prefix(1);
        }
        // Tested after the sign is gone, so "-", "+" and "-." are refused as well.
        if (text.empty() || (text[0] == '.' && text.size() == 1))
            return false;
        double whole = 0, fraction = 0, scale = 1;
        bool point = false;
        for (char c : text)
        {
            if (c == '.' && !point)
            {
                point = true;
                continue;
            }
            if (c < '0' || c > '9')
                return false;
            if (point)
            {
                scale *= 0.1;
                fraction += (c - '0') * scale;
            }
            else if ((whole = whole * 10 + (c - '0')) > kMaxCoordinate)
                return false;
        }
        // The sign goes on last, so the size is checked the same way for both signs. The output is
        // written even when the final check refuses it.
        value = negative ? -(whole + fraction) : whole + fraction;
        return whole + fraction <= kMaxCoordinate;
    }

    // Reads through ParseFrame, so a sign is refused. Both bounds must be non-negative because
    // they are compared as unsigned values.
    bool ParseScriptInteger(std::string_view text, int low, int high, int& value)
    {
        uint64_t parsed = 0;
        if (!ParseFrame(text, parsed) || parsed < uint64_t(low) || parsed > uint64_t(high))
            return false;
        value = int(parsed);
        return true;
    }

    // A finger that is already down, or not down, is reported; the script goes on.
    void ReportFingerRefused(const plat::InputCommand& command, bool done)
    {
        if (!done)
            plat::Log("input script line %d: touch %d is not in a state for this command", command.line,
                command.finger);
    }

    // Returns false in every case, so a parser can report and leave in one statement. The format
    // may use the word once, as a %s; a word over 63 bytes is cut.
    bool Fail(core::string& error, int lineNumber, const char* format, std::string_view word = std::string_view())
    {
        char text[256];
        char shown[64];
        const size_t length = std::min(word.size(), sizeof(shown) - 1);
        if (length > 0)
            std::memcpy(shown, word.data(), length);
        shown[length] = 0;
        for (size_t i = 0; i < length; ++i)
        {
            // Control characters would break up the message. The cast keeps bytes from 0x80 up, as
            // in UTF-8 text, from counting as negative where char is signed.
            if (static_cast<unsigned char>(shown[i]) < 0x20 || static_cast<unsigned char>(shown[i]) == 0x7f)
                shown[i] = '?';
        }
        // At most 191 characters survive here, which leaves room in the 256 byte text for the line
        // number prefix.
        char message[192];
        std::snprintf(message, sizeof(message), format, shown);
        std::snprintf(text, sizeof(text), "input script line %d: %s", lineNumber, message);
        error = text;
        return false;
    }
}

namespace plat
{
    // Adds one command at most, and only once the whole line has been accepted. Blank lines and
    // comment lines succeed without adding anything. ReadLive uses it directly for single lines.
    bool InputScript::ParseLine(const char* line, size_t length, int lineNumber, core::string& error)
    {
        // Measured before a trailing carriage return is dropped, so that byte counts too.
        if (length > kMaxLineLength)
            return Fail(error, lineNumber, "longer than 4096 bytes");
        // Arguments are later handed on as C strings, which a NUL would cut short.
        if (std::memchr(line, 0, length) != nullptr)
            return Fail(error, lineNumber, "holds a NUL byte");
        // Lets scripts with CRLF line ends parse like those with LF.
        if (length > 0 && line[length - 1] == '\r')
            --length;
        const char* pos = line;
        const char* end = line + length;
        std::string_view word = NextWord(pos, end);
        if (word.empty() || word[0] == '#')
            return true;

        // Starts as a command without a time. "quit" stays immediate, "@120 quit" waits for frame
        // 120 and "1.5 quit" for one and a half seconds after launch.
        InputCommand command;
        command.line = lineNumber;
        command.immediate = true;
        command.atFrame = false;
        command.seconds = 0;
        command.frame = 0;
        command.argument = core::string(kMemBootstrap);
        command.finger = 0;
        for (double& value : command.values)
            value = 0;
        if (word[0] == '@')
        {
            if (!ParseFrame(word.substr(1), command.frame))
                return Fail(error, lineNumber, "bad frame number '%s'", word);
            command.immediate = false;
            command.atFrame = true;
            word = NextWord(pos, end);
        }
        else if ((word[0] >= '0' && word[0] <= '9') || word[0] == '.')
        {
            if (!ParseSeconds(word, command.seconds))
                return Fail(error, lineNumber, "bad time '%s'", word);
            command.immediate = false;
            word = NextWord(pos, end);
        }
        if (word.empty())
            return Fail(error, lineNumber, "no command");

        const CommandName* found = nullptr;
        for (const CommandName& c : kCommands)
        {
            if (word == c.name)
                found = &c;
        }
        if (found == nullptr)
            return Fail(error, lineNumber, "unknown command '%s'", word);
        command.type = found->type;
        // The finger field has three uses: a touch ID, the frame count of a drag, or the
        // orientation of a rotate. The default is set first because the frame count may be left
        // out.
        command.finger = found->type == plat::kInputDrag ? kDefaultDragFrames : 0;
        int valueCount = 0;
        bool optional = false;
        for (const char* kind = found->arguments; *kind; ++kind)
        {
            if (*kind == '?')
            {
                optional = true;
                continue;
            }
            // Kept so that 't' and 'r' can go back and read the rest of the line from before this
            // word.
            const char* before = pos;
            std::string_view argument = NextWord(pos, end);
            if (argument.empty())
            {
                // Leaves the argument loop, so the default set above stands.
                if (optional)
                    break;
                return Fail(error, lineNumber, "'%s' needs an argument", word);
            }
            switch (*kind)
            {
                case 'w': command.argument.assign(argument.data(), argument.size()); break;
                // Exactly one blank is skipped: with two blanks before "hi", the typed text is "
                // hi". A word was found above, so there is text after that blank.
                case 't':
                    // Blanks inside and at the end are typed too.
                    command.argument.assign(before + 1, size_t(end - before - 1));
                    pos = end;
                    break;
                case 'r':
                {
                    // The words of a key name, joined by single blanks.
                    pos = before;
                    // Reads on to the end of the line, so extra blanks between the words of a key
                    // name do not matter.
                    for (std::string_view part = NextWord(pos, end); !part.empty(); part = NextWord(pos, end))
                    {
                        if (!command.argument.empty())
                            command.argument.push_back(' ');
                        command.argument.append(part.data(), part.size());
                    }
                    // Checked while parsing, so a misspelt key is reported with its line rather
                    // than when the command runs.
                    if (StringToKey(command.argument) == 0)
                        return Fail(error, lineNumber, "unknown key '%s'",
                            std::string_view(command.argument.c_str(), command.argument.size()));
                    break;
                }
                case 'n':
                    // Numbers fill the values from the left: a tap uses 0 and 1, a drag starts at
                    // 0 and 1 and ends at 2 and 3.
                    if (!ParseScriptNumber(argument, command.values[valueCount++]))
                        return Fail(error, lineNumber, "bad number '%s'", argument);
                    break;
                case 'i':
                    if (!ParseScriptInteger(argument, 0, kMaxTouchID, command.finger))
                        return Fail(error, lineNumber, "bad touch id '%s'", argument);
                    break;
                case 'f':
                    // At least one frame, since Run divides by this count.
                    if (!ParseScriptInteger(argument, 1, kMaxDragFrames, command.finger))
                        return Fail(error, lineNumber, "bad frame count '%s'", argument);
                    break;
                case 'o':
                    if (!ParseScriptInteger(argument, 1, 4, command.finger))
                        return Fail(error, lineNumber, "bad orientation '%s'", argument);
                    break;
            }
        }
        // Cannot fail after 't' or 'r', which have taken the rest of the line.
        if (!NextWord(pos, end).empty())
            return Fail(error, lineNumber, "too many arguments for '%s'", word);
        m_Commands.push_back(command);
        return true;
    }

    // Stops at the first bad line. Commands from the lines before it remain in the list, so the
    // result must be checked before they are used.
    bool InputScript::Parse(const char* text, size_t length, core::string& error)
    {
        int lineNumber = 1;
        const char* end = text + length;
        for (const char* start = text; start < end; ++lineNumber)
        {
            const char* newline = static_cast<const char*>(std::memchr(start, '\n', size_t(end - start)));
            // A last line without a newline is parsed like the others.
            const char* lineEnd = newline ? newline : end;
            if (!ParseLine(start, size_t(lineEnd - start), lineNumber, error))
                return false;
            start = newline ? newline + 1 : end;
        }
        return true;
    }

    bool InputScript::ReadFile(const char* path, core::string& text, core::string& error)
    {
        char message[512];
        // Without O_NONBLOCK, opening a FIFO that has no writer would wait. The type is then
        // checked on the open descriptor, so what was checked is also what is read.
        const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat info;
        if (descriptor < 0 || fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
        {
            std::snprintf(message, sizeof(message), "cannot read the input script %s: %s", path,
                descriptor < 0 ? std::strerror(errno) : "not a regular file");
            if (descriptor >= 0)
                close(descriptor);
            error = message;
            return false;
        }
        // Checked before the text is sized, which bounds the allocation.
        if (size_t(info.st_size) > kMaxFileSize)
        {
            close(descriptor);
            std::snprintf(message, sizeof(message), "the input script %s is larger than 4 MiB", path);
            error = message;
            return false;
        }
        text.resize(size_t(info.st_size));
        size_t done = 0;
        // A read may return less than was asked for. If the file has shrunk meanwhile the loop
        // ends early, and the text is cut to what arrived.
        while (done < text.size())
        {
            const ssize_t got = read(descriptor, &text[done], text.size() - done);
            if (got <= 0)
                break;
            done += size_t(got);
        }
        close(descriptor);
        text.resize(done);
        return true;
    }

    // Keeps a reference to the application, which must outlive the source, but copies the
    // commands, so the script need not.
    ScriptInputSource::ScriptInputSource(Application& application, const InputScript& script)
        : m_Application(application)
        , m_Immediate(kMemBootstrap)
        , m_ByFrame(kMemBootstrap)
        , m_BySeconds(kMemBootstrap)
        , m_Due(kMemBootstrap)
        , m_NextOrder(0)
        , m_Descriptor(-1)
        , m_LiveLine(0)
        , m_Partial(kMemBootstrap)
    {
        for (const InputCommand& command : script.GetCommands())
            Queue(command);
    }

    // The standard heap functions keep the greatest element in front. Comparing by "later"
    // therefore puts the earliest frame there, and equal frames come out in queue order.
    bool ScriptInputSource::LaterFrame(const Pending& a, const Pending& b)
    {
        return a.command.frame != b.command.frame ? a.command.frame > b.command.frame : a.order > b.order;
    }

    // The same inverted order for commands timed in seconds.
    bool ScriptInputSource::LaterSecond(const Pending& a, const Pending& b)
    {
        return a.command.seconds != b.command.seconds ? a.command.seconds > b.command.seconds : a.order > b.order;
    }

    // Stamps the next order number, which decides the sequence of commands that fall due in the
    // same pass.
    void ScriptInputSource::Queue(const InputCommand& command)
    {
        Queue(Pending{command, m_NextOrder++, 0, 0});
    }

    // Keeps the order number it is given, so commands put back by Perform and the remaining steps
    // of a drag hold their place.
    void ScriptInputSource::Queue(const Pending& pending)
    {
        if (pending.command.immediate)
            m_Immediate.push_back(pending);
        else if (pending.command.atFrame)
        {
            m_ByFrame.push_back(pending);
            std::push_heap(m_ByFrame.begin(), m_ByFrame.end(), LaterFrame);
        }
        else
        {
            m_BySeconds.push_back(pending);
            std::push_heap(m_BySeconds.begin(), m_BySeconds.end(), LaterSecond);
        }
    }

    double ScriptInputSource::NextFireTime() const
    {
        // Live input has no known time, so it is looked at about every 20 ms, whatever else is
        // queued.
        if (m_Descriptor >= 0)
            return CurrentTimeSeconds() + 0.02;
        // The time of a coming frame is not known here, so waiting frame commands ask for every
        // pass.
        if (!m_Immediate.empty() || !m_ByFrame.empty())
            return -1.0;
        if (m_BySeconds.empty())
            return 1e300;
        // Turns time since launch into clock time: with the clock at 100, 5 seconds after launch,
        // a command for second 7 is due at 100 - 5 + 7 = 102. The front of the heap is the
        // earliest.
        return CurrentTimeSeconds() - m_Application.GetSecondsSinceLaunch() + m_BySeconds[0].command.seconds;
    }

    void ScriptInputSource::ReadLive()
    {
        while (m_Descriptor >= 0)
        {
            pollfd p = {m_Descriptor, POLLIN, 0};
            // A zero timeout only asks whether input is there, so the run loop is not held up.
            if (poll(&p, 1, 0) <= 0)
                return;
            char buffer[1024];
            const ssize_t got = read(m_Descriptor, buffer, sizeof(buffer));
            if (got <= 0)
            {
                // Nothing to read just now; the descriptor stays open for the next pass.
                if (got < 0 && (errno == EAGAIN || errno == EINTR))
                    return;
                m_Descriptor = -1;  // end of input: what is left of a line counts as a line
                // An invented newline sends the unfinished last line through the same loop as the
                // others.
                buffer[0] = '\n';
                if (m_Partial.empty())
                    return;
            }
            const size_t count = got > 0 ? size_t(got) : 1;
            for (size_t i = 0; i < count; ++i)
            {
                if (buffer[i] != '\n')
                {
                    // Lets the line grow to one byte over the limit and drops the rest. ParseLine
                    // then still sees that it is too long, while memory stays bounded.
                    if (m_Partial.size() <= InputScript::kMaxLineLength)
                        m_Partial.push_back(buffer[i]);
                    continue;
                }
                InputScript line;
                core::string error;
                // A bad live line is logged and skipped, whereas a bad line ends Parse. It still
                // takes a line number.
                if (line.ParseLine(m_Partial.c_str(), m_Partial.size(), ++m_LiveLine, error))
                {
                    for (const InputCommand& command : line.GetCommands())
                        Queue(command);
                }
                else
                    Log("%s", error.c_str());
                m_Partial.clear();
            }
        }
    }

    void ScriptInputSource::Perform(double)
    {
        ReadLive();
        // Due commands run in order; a command may end the application.
        dynamic_array<Pending>& due = m_Due;
        due.clear();
        // Takes all immediate commands and leaves the cleared list in their place. Anything queued
        // while these run waits for a later pass.
        due.swap(m_Immediate);
        const uint64_t frame = m_Application.GetFramesSinceLaunch();
        while (!m_ByFrame.empty() && m_ByFrame[0].command.frame <= frame)
        {
            // pop_heap moves the earliest command to the back, where it is copied and then
            // removed.
            std::pop_heap(m_ByFrame.begin(), m_ByFrame.end(), LaterFrame);
            due.push_back(m_ByFrame.back());
            m_ByFrame.pop_back();
        }
        const double seconds = m_Application.GetSecondsSinceLaunch();
        while (!m_BySeconds.empty() && m_BySeconds[0].command.seconds <= seconds)
        {
            std::pop_heap(m_BySeconds.begin(), m_BySeconds.end(), LaterSecond);
            due.push_back(m_BySeconds.back());
            m_BySeconds.pop_back();
        }
        // Queue order wins over due time: if "@5 quit" stands before "@3 tap 1 1" and one pass
        // finds both due, the quit runs first.
        std::sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) { return a.order < b.order; });
        for (size_t i = 0; i < due.size(); ++i)
        {
            if (m_Application.HasEnded())
            {
                // Commands after the end of the application go back unrun with their old order
                // numbers. This inner loop uses up the outer index.
                for (; i < due.size(); ++i)
                    Queue(due[i]);
                break;
            }
            Run(due[i]);
        }
        due.clear();
        if (IsFinished())
            m_Application.GetRunLoop().RemoveSource(this);
    }

    // A step of 0 marks a command that has not started. Most commands finish there; a key or drag
    // queues a follow-up, and a drag then comes back with a step of 1 or more.
    void ScriptInputSource::Run(const Pending& pending)
    {
        const InputCommand& command = pending.command;
        // Later halves run before the frames that follow this pass's frame.
        const uint64_t frame = m_Application.GetFramesSinceLaunch();
        if (pending.dragStep == 0)
        {
            Execute(m_Application, command);
            if (command.type != kInputKey && command.type != kInputDrag)
                return;
            // Takes a new order number and the next frame, so a key pressed in frame 10 is
            // released in frame 11 at the earliest.
            Pending later{command, m_NextOrder++, 0, 0};
            later.command.immediate = false;
            later.command.atFrame = true;
            later.command.frame = frame + 1;
            // The follow-up is an ordinary key-up, which ends after its own run and queues nothing
            // more.
            if (command.type == kInputKey)
                later.command.type = kInputKeyUp;
            else
            {
                // The starting frame is kept because each step is timed from it rather than from
                // the step before.
                later.dragStep = 1;
                later.dragStart = frame;
            }
            Queue(later);
            return;
        }

        // A drag moves one step a frame, then lifts; steps whose frames have all passed run at once.
        const int frames = command.finger;
        InputCommand step = command;
        // The finger field of the command holds the frame count, so the touch ID is rebuilt from
        // the line, as Execute does for the touch down.
        step.finger = kDragTouchIDBase + command.line;
        int next = pending.dragStep;
        // A drag from x 0 to 100 over 4 frames, begun in frame 10, moves to 25, 50, 75 and 100 in
        // frames 11 to 14 and lifts in frame 15. A pass that first comes in frame 12 runs steps 1
        // and 2 together.
        for (; next <= frames + 1 && pending.dragStart + uint64_t(next) <= frame; ++next)
        {
            if (next > frames)
            {
                step.type = kInputTouchUp;
                step.values[0] = command.values[2];
                step.values[1] = command.values[3];
            }
            else
            {
                const double t = double(next) / frames;
                step.type = kInputTouchMove;
                step.values[0] = command.values[0] + (command.values[2] - command.values[0]) * t;
                step.values[1] = command.values[1] + (command.values[3] - command.values[1]) * t;
            }
            Execute(m_Application, step);
        }
        // The finger has been lifted, so nothing is left to queue.
        if (next > frames + 1)
            return;
        Pending later = pending;
        later.dragStep = next;
        // Due again when the next step's own frame is reached.
        later.command.frame = pending.dragStart + uint64_t(next);
        Queue(later);
    }

    void ScriptInputSource::Execute(Application& application, const InputCommand& command)
    {
        // Script coordinates are screen pixels; the system speaks points.
        const double scale = MainScreen().scale > 0 ? MainScreen().scale : 1.0;
        // On a screen with scale 2, pixel 300 becomes point 150. Commands without coordinates hold
        // zeros here and do not use the point.
        const Point at{command.values[0] / scale, command.values[1] / scale};
        switch (command.type)
        {
            case kInputQuit: application.RequestTerminate(); break;
            case kInputResign: application.ResignActive(); break;
            case kInputBecome: application.BecomeActive(); break;
            case kInputMemoryWarning: application.ReceiveMemoryWarning(); break;
            case kInputOpenURL: application.OpenURL(command.argument.c_str()); break;
            case kInputContinueActivity: application.ContinueUserActivity(command.argument.c_str()); break;
            case kInputTap:
            {
                // A finger no script names.
                const int finger = -1 - command.line;
                // Down and up follow each other in the same pass, so a tap needs no follow-up.
                HardwareInput::TouchDown(finger, at);
                HardwareInput::TouchUp(finger, at);
                break;
            }
            // Only the first contact; Run makes the moves and the lift with the same touch ID.
            case kInputDrag: HardwareInput::TouchDown(kDragTouchIDBase + command.line, at); break;
            case kInputTouchDown: ReportFingerRefused(command, HardwareInput::TouchDown(command.finger, at)); break;
            case kInputTouchMove: ReportFingerRefused(command, HardwareInput::TouchMove(command.finger, at)); break;
            case kInputTouchUp: ReportFingerRefused(command, HardwareInput::TouchUp(command.finger, at)); break;
            case kInputTouchCancel: ReportFingerRefused(command, HardwareInput::TouchCancel(command.finger)); break;
            // Both press the key. The release for a plain key command comes from the follow-up
            // queued in Run.
            case kInputKey:
            case kInputKeyDown: HardwareInput::Key(command.argument.c_str(), true); break;
            case kInputKeyUp: HardwareInput::Key(command.argument.c_str(), false); break;
            case kInputAccel:
                // Accelerations are passed on as written, without the screen scale.
                MotionHardware::SetAcceleration(command.values[0], command.values[1], command.values[2]);
                break;
            // The finger field holds the orientation here, already limited to 1 to 4 by the
            // parser.
            case kInputRotate: RotateDevice(command.finger); break;
            case kInputType:
                if (!Keyboard::Instance().Type(command.argument.c_str()))
                    Log("input script line %d: no on-screen keyboard is open", command.line);
                break;
            case kInputKeyboardDone: Keyboard::Instance().Done(); break;
            case kInputKeyboardCancel: Keyboard::Instance().Cancel(); break;
            // No table row has this type; the case only completes the switch over the enumeration.
            case kInputCommandTypeCount: break;
        }
    }
}

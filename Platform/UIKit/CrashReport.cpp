#include "Platform/UIKit/CrashReport.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

namespace
{
    struct NamedSignal
    {
        int number;
        const char* name;
        const char* description;
    };
    const NamedSignal kSignals[] = {
        {SIGSEGV, "SIGSEGV", "Segmentation fault"},
        {SIGBUS, "SIGBUS", "Bus error"},
        {SIGFPE, "SIGFPE", "Arithmetic exception"},
        {SIGILL, "SIGILL", "Illegal instruction"},
        {SIGABRT, "SIGABRT", "Aborted"},
        {SIGTRAP, "SIGTRAP", "Trap"},
        {SIGTERM, "SIGTERM", "Terminated"},
        {SIGINT, "SIGINT", "Interrupt"},
        {SIGHUP, "SIGHUP", "Hangup"},
        {SIGQUIT, "SIGQUIT", "Quit"},
    };
    const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

    const NamedSignal* FindSignal(int signal)
    {
        for (const NamedSignal& s : kSignals)
            if (s.number == signal)
                return &s;
        return nullptr;
    }

    // One line of the report, written to the standard error with write(2) alone.
    class ReportLine
    {
    public:
        ReportLine& Text(const char* text)
        {
            while (text != nullptr && *text != 0 && m_Length < kCapacity)
                m_Buffer[m_Length++] = *text++;
            return *this;
        }
        ReportLine& Hex(uintptr_t value, int digits = 1)
        {
            char reversed[2 * sizeof(uintptr_t)];
            int count = 0;
            do
            {
                reversed[count++] = "0123456789abcdef"[value & 15];
                value >>= 4;
            } while (value != 0 || count < digits);
            Text("0x");
            while (count > 0 && m_Length < kCapacity)
                m_Buffer[m_Length++] = reversed[--count];
            return *this;
        }
        // In groups of three digits: "28,311".
        ReportLine& Number(uint64_t value)
        {
            char reversed[32];
            int count = 0;
            do
            {
                if (count % 4 == 3)
                    reversed[count++] = ',';
                reversed[count++] = char('0' + value % 10);
                value /= 10;
            } while (value != 0);
            while (count > 0 && m_Length < kCapacity)
                m_Buffer[m_Length++] = reversed[--count];
            return *this;
        }
        void Write()
        {
            m_Buffer[m_Length++] = '\n';
            for (size_t done = 0; done < m_Length;)
            {
                const ssize_t wrote = write(STDERR_FILENO, m_Buffer + done, m_Length - done);
                if (wrote <= 0)
                    break;
                done += size_t(wrote);
            }
            m_Length = 0;
        }

    private:
        static constexpr size_t kCapacity = 1023;
        char m_Buffer[kCapacity + 1];
        size_t m_Length = 0;
    };

    bool ReadAt(int fd, void* to, size_t size, uint64_t offset)
    {
        char* out = static_cast<char*>(to);
        while (size > 0)
        {
            const ssize_t got = pread(fd, out, size, off_t(offset));
            if (got <= 0)
                return false;
            out += got;
            size -= size_t(got);
            offset += uint64_t(got);
        }
        return true;
    }

    // Where the program's own symbol table lies in its file, found at installation; the program's functions
    // are not exported, so the dynamic loader cannot name them.
    struct ProgramSymbols
    {
        uintptr_t bias = 0;  // load address minus the file's addresses
        uintptr_t low = 0;
        uintptr_t high = 0;
        uint64_t tableOffset = 0;
        uint64_t tableSize = 0;
        uint64_t namesOffset = 0;
        uint64_t namesSize = 0;
        char fileName[64] = "the program";
    };
    ProgramSymbols s_Program;

    int OnProgramHeaders(dl_phdr_info* info, size_t, void*)
    {
        // The program itself comes first.
        s_Program.bias = info->dlpi_addr;
        for (int i = 0; i < info->dlpi_phnum; ++i)
        {
            const ElfW(Phdr)& segment = info->dlpi_phdr[i];
            if (segment.p_type != PT_LOAD)
                continue;
            const uintptr_t from = info->dlpi_addr + segment.p_vaddr;
            if (s_Program.low == 0 || from < s_Program.low)
                s_Program.low = from;
            if (from + segment.p_memsz > s_Program.high)
                s_Program.high = from + segment.p_memsz;
        }
        return 1;
    }

    void FindProgramSymbols()
    {
        dl_iterate_phdr(&OnProgramHeaders, nullptr);
        char path[4096];
        const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
        if (length > 0)
        {
            path[length] = 0;
            const char* slash = std::strrchr(path, '/');
            const char* name = slash ? slash + 1 : path;
            const size_t copied = std::min(std::strlen(name), sizeof(s_Program.fileName) - 1);
            std::memcpy(s_Program.fileName, name, copied);
            s_Program.fileName[copied] = 0;
        }
        const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        Elf64_Ehdr header;
        if (ReadAt(fd, &header, sizeof(header), 0) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
            header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_shentsize == sizeof(Elf64_Shdr))
        {
            for (unsigned i = 0; i < header.e_shnum; ++i)
            {
                Elf64_Shdr section, names;
                if (!ReadAt(fd, &section, sizeof(section), header.e_shoff + uint64_t(i) * sizeof(section)))
                    break;
                if (section.sh_type != SHT_SYMTAB || section.sh_entsize != sizeof(Elf64_Sym) ||
                    !ReadAt(fd, &names, sizeof(names), header.e_shoff + uint64_t(section.sh_link) * sizeof(names)))
                    continue;
                s_Program.tableOffset = section.sh_offset;
                s_Program.tableSize = section.sh_size;
                s_Program.namesOffset = names.sh_offset;
                s_Program.namesSize = names.sh_size;
                break;
            }
        }
        close(fd);
    }

    // A frame of the stack, or a run of frames returning to the same place (a recursion).
    struct Frame
    {
        uintptr_t address;
        bool interrupted;  // the address is the interrupted instruction, not a return address
        uint64_t depth;
        uint64_t repeats;
        char name[256];
    };

    // The innermost frames and the outermost ones; the frames between are counted.
    constexpr int kInnerFrames = 40;
    constexpr int kOuterFrames = 12;
    constexpr uint64_t kMostFrames = 4000000;
    struct StackWalk
    {
        uintptr_t interrupted;  // the frames before it are the handler's own
        bool started;
        Frame inner[kInnerFrames];
        int innerCount;
        Frame outer[kOuterFrames];
        int outerCount;
        int outerNext;
        Frame* last;
        uint64_t depth;
        uint64_t hidden;

        void Reset(uintptr_t from)
        {
            interrupted = from;
            started = from == 0;
            innerCount = outerCount = outerNext = 0;
            last = nullptr;
            depth = hidden = 0;
        }
        void Add(uintptr_t address, bool exact)
        {
            const uint64_t at = depth++;
            if (last != nullptr && last->address == address)
            {
                ++last->repeats;
                return;
            }
            Frame* frame;
            if (innerCount < kInnerFrames)
                frame = &inner[innerCount++];
            else
            {
                frame = &outer[outerNext];
                if (outerCount == kOuterFrames)
                    hidden += 1 + frame->repeats;
                else
                    ++outerCount;
                outerNext = (outerNext + 1) % kOuterFrames;
            }
            frame->address = address;
            frame->interrupted = exact;
            frame->depth = at;
            frame->repeats = 0;
            frame->name[0] = 0;
            last = frame;
        }
        // The outer frames, outermost last.
        Frame& Outer(int i) { return outer[(outerNext - outerCount + i + kOuterFrames) % kOuterFrames]; }
    };
    StackWalk s_Walk;

    _Unwind_Reason_Code OnFrame(_Unwind_Context* context, void* data)
    {
        StackWalk& walk = *static_cast<StackWalk*>(data);
        int beforeInstruction = 0;
        const uintptr_t address = _Unwind_GetIPInfo(context, &beforeInstruction);
        if (!walk.started)
        {
            if (address != walk.interrupted)
                return _URC_NO_REASON;
            walk.started = true;
        }
        else if (address == 0)
            return _URC_NO_REASON;  // past the outermost frame
        walk.Add(address, beforeInstruction != 0);
        return walk.depth < kMostFrames ? _URC_NO_REASON : _URC_NORMAL_STOP;
    }

    // Where a frame's function is looked up: a return address may be the first byte past its call.
    uintptr_t LookupAddress(const Frame& frame)
    {
        return frame.interrupted || frame.address == 0 ? frame.address : frame.address - 1;
    }

    bool InProgram(uintptr_t address)
    {
        return s_Program.tableSize != 0 && address >= s_Program.low && address < s_Program.high;
    }

    // Names the program's frames in one pass over its symbol table.
    void NameProgramFrames(Frame** frames, int count)
    {
        const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        static Elf64_Sym s_Symbols[2048];
        uint32_t nameAt[kInnerFrames + kOuterFrames] = {};
        for (uint64_t done = 0; done < s_Program.tableSize;)
        {
            const uint64_t bytes = s_Program.tableSize - done < sizeof(s_Symbols)
                ? s_Program.tableSize - done
                : sizeof(s_Symbols);
            if (!ReadAt(fd, s_Symbols, size_t(bytes), s_Program.tableOffset + done))
                break;
            done += bytes;
            for (size_t s = 0; s < bytes / sizeof(Elf64_Sym); ++s)
            {
                const Elf64_Sym& symbol = s_Symbols[s];
                const int type = ELF64_ST_TYPE(symbol.st_info);
                if ((type != STT_FUNC && type != STT_GNU_IFUNC) || symbol.st_size == 0 || symbol.st_shndx == 0)
                    continue;
                const uintptr_t from = s_Program.bias + symbol.st_value;
                for (int f = 0; f < count; ++f)
                {
                    const uintptr_t address = LookupAddress(*frames[f]);
                    if (address >= from && address - from < symbol.st_size)
                        nameAt[f] = symbol.st_name;
                }
            }
        }
        for (int f = 0; f < count; ++f)
        {
            char* name = frames[f]->name;
            const size_t size = sizeof(frames[f]->name);
            if (nameAt[f] == 0 || nameAt[f] >= s_Program.namesSize)
                continue;
            const uint64_t left = s_Program.namesSize - nameAt[f];
            const size_t bytes = left < size - 1 ? size_t(left) : size - 1;
            name[ReadAt(fd, name, bytes, s_Program.namesOffset + nameAt[f]) ? bytes : 0] = 0;
        }
        close(fd);
    }

    void WriteFrame(Frame& frame)
    {
        ReportLine line;
        line.Text("  #").Number(frame.depth).Text(" ").Hex(frame.address, 16).Text(" ");
        char readable[256];
        const uintptr_t lookup = LookupAddress(frame);
        if (InProgram(lookup))
        {
            const char* shown = frame.name[0] == 0 ? "?" : frame.name;
            if (plat::DemangleFunctionName(frame.name, readable, sizeof(readable)))
                shown = readable;
            line.Text(shown).Text(" (").Text(s_Program.fileName).Text("+").Hex(frame.address - s_Program.bias);
        }
        else
        {
            Dl_info info = {};
            const bool found = lookup != 0 && dladdr(reinterpret_cast<void*>(lookup), &info) != 0;
            const char* name = found && info.dli_sname ? info.dli_sname : "?";
            line.Text(plat::DemangleFunctionName(name, readable, sizeof(readable)) ? readable : name);
            const char* file = found && info.dli_fname ? info.dli_fname : "";
            const char* slash = std::strrchr(file, '/');
            line.Text(" (").Text(*file ? (slash ? slash + 1 : file) : "?");
            if (found)
                line.Text("+").Hex(frame.address - reinterpret_cast<uintptr_t>(info.dli_fbase));
        }
        line.Text(")").Write();
        if (frame.repeats > 0)
        {
            line.Text("     ... the same call ")
                .Number(frame.repeats)
                .Text(frame.repeats == 1 ? " more time (#" : " more times (#")
                .Number(frame.depth + 1)
                .Text(" to #")
                .Number(frame.depth + frame.repeats)
                .Text(")")
                .Write();
        }
    }

    void WriteStack(uintptr_t interrupted)
    {
        s_Walk.Reset(interrupted);
        _Unwind_Backtrace(&OnFrame, &s_Walk);
        if (!s_Walk.started || s_Walk.innerCount == 0)
        {
            // The interrupted frame was not met: the whole stack, the handler's frames too.
            s_Walk.Reset(0);
            _Unwind_Backtrace(&OnFrame, &s_Walk);
        }
        Frame* program[kInnerFrames + kOuterFrames];
        int count = 0;
        for (int i = 0; i < s_Walk.innerCount; ++i)
            if (InProgram(LookupAddress(s_Walk.inner[i])))
                program[count++] = &s_Walk.inner[i];
        for (int i = 0; i < s_Walk.outerCount; ++i)
            if (InProgram(LookupAddress(s_Walk.Outer(i))))
                program[count++] = &s_Walk.Outer(i);
        NameProgramFrames(program, count);

        char thread[17] = {};
        prctl(PR_GET_NAME, thread, 0, 0, 0);
        ReportLine line;
        line.Text("Native stack of thread \"").Text(thread).Text("\", innermost call first:").Write();
        for (int i = 0; i < s_Walk.innerCount; ++i)
            WriteFrame(s_Walk.inner[i]);
        if (s_Walk.hidden > 0)
            line.Text("  ... ").Number(s_Walk.hidden).Text(" more frames ...").Write();
        for (int i = 0; i < s_Walk.outerCount; ++i)
            WriteFrame(s_Walk.Outer(i));
        if (s_Walk.depth >= kMostFrames)
            line.Text("  ... the walk stops after ").Number(kMostFrames).Text(" frames").Write();
    }

    void ContextRegisters(void* context, uintptr_t& instruction, uintptr_t& stack)
    {
        instruction = stack = 0;
        if (context == nullptr)
            return;
        const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
        instruction = uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
        stack = uintptr_t(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
        instruction = uintptr_t(uc->uc_mcontext.pc);
        stack = uintptr_t(uc->uc_mcontext.sp);
#else
        (void)uc;
#endif
    }

    const char* FaultReason(int signal, int code)
    {
        struct Reason
        {
            int signal;
            int code;
            const char* text;
        };
        static const Reason kReasons[] = {
            {SIGSEGV, SEGV_MAPERR, "no memory is mapped there"},
            {SIGSEGV, SEGV_ACCERR, "the memory there may not be accessed so"},
            {SIGBUS, BUS_ADRALN, "the address is misaligned"},
            {SIGBUS, BUS_ADRERR, "no such physical address"},
            {SIGBUS, BUS_OBJERR, "a hardware error of the object mapped there"},
            {SIGFPE, FPE_INTDIV, "an integer division by zero"},
            {SIGFPE, FPE_INTOVF, "an integer overflow"},
            {SIGFPE, FPE_FLTDIV, "a floating-point division by zero"},
            {SIGILL, ILL_ILLOPC, "an illegal opcode"},
            {SIGILL, ILL_ILLOPN, "an illegal operand"},
            {SIGILL, ILL_PRVOPC, "a privileged opcode"},
        };
        for (const Reason& r : kReasons)
            if (r.signal == signal && r.code == code)
                return r.text;
        return nullptr;
    }

    void WriteCause(int signal, const siginfo_t* info, uintptr_t stackPointer)
    {
        const NamedSignal* named = FindSignal(signal);
        ReportLine line;
        line.Text("Received signal ")
            .Text(plat::SignalName(signal))
            .Text(" (")
            .Text(named ? named->description : "")
            .Text(")");
        if (info == nullptr)
            return line.Write();
        if (info->si_code <= 0)
        {
            if (info->si_pid == getpid())
                line.Text(", raised by the process itself");
            else
                line.Text(", sent by process ").Number(uint64_t(info->si_pid));
            return line.Write();
        }
        const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
        line.Text(signal == SIGSEGV || signal == SIGBUS ? " at address " : " at instruction ").Hex(address);
        if (const char* reason = FaultReason(signal, info->si_code))
            line.Text(": ").Text(reason);
        // A push or a new frame's locals touching the unmapped page past the end of the stack.
        const uintptr_t distance = address > stackPointer ? address - stackPointer : stackPointer - address;
        if (signal == SIGSEGV && stackPointer != 0 && distance < 65536)
            line.Text(" (the stack overflowed)");
        line.Write();
    }

    std::atomic<long> s_ReportingThread{0};

    void OnFatalSignal(int signal, siginfo_t* info, void* context)
    {
        const long self = long(syscall(SYS_gettid));
        long expected = 0;
        if (!s_ReportingThread.compare_exchange_strong(expected, self))
        {
            // Another thread reports and then ends the process; a fault while reporting ends it at once.
            for (int i = 0; expected != self && i < 300; ++i)
            {
                const timespec pause = {0, 10000000};
                nanosleep(&pause, nullptr);
            }
            plat::EndProcessBySignal(signal);
        }
        uintptr_t instruction, stack;
        ContextRegisters(context, instruction, stack);
        ReportLine line;
        line.Text("========== Crash report ==========").Write();
        WriteCause(signal, info, stack);
        WriteStack(instruction);
        line.Text("========== The process ends with ").Text(plat::SignalName(signal)).Text(" ==========").Write();
        plat::EndProcessBySignal(signal);
    }

    _Unwind_Reason_Code CountFrame(_Unwind_Context*, void* data)
    {
        ++*static_cast<int*>(data);
        return _URC_NO_REASON;
    }
}

namespace plat
{
    const char* SignalName(int signal)
    {
        const NamedSignal* named = FindSignal(signal);
        return named ? named->name : "a signal";
    }

    void EndProcessBySignal(int signal)
    {
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        raise(signal);
        _exit(128 + signal);
    }

    bool DemangleFunctionName(const char* mangled, char* out, size_t size)
    {
        if (mangled == nullptr || out == nullptr || size == 0 || std::strncmp(mangled, "_Z", 2) != 0)
            return false;
        const char* p = mangled + 2;
        size_t used = 0;
        auto append = [&](const char* text, size_t length) {
            if (used + length >= size)
                return false;
            std::memcpy(out + used, text, length);
            used += length;
            out[used] = 0;
            return true;
        };
        const bool nested = *p == 'N';
        if (nested)
        {
            ++p;
            while (*p == 'r' || *p == 'V' || *p == 'K' || *p == 'R' || *p == 'O')
                ++p;
        }
        else if (*p == 'L')
            ++p;
        const char* last = nullptr;
        size_t lastLength = 0;
        for (int parts = 0;; ++parts)
        {
            if (parts > 0 && !append("::", 2))
                return false;
            if (*p >= '0' && *p <= '9')
            {
                size_t length = 0;
                while (*p >= '0' && *p <= '9' && length < 4096)
                    length = length * 10 + size_t(*p++ - '0');
                if (length == 0 || length >= 4096 || strnlen(p, length) < length)
                    return false;
                const bool anonymous = length == 12 && std::strncmp(p, "_GLOBAL__N_1", 12) == 0;
                if (!(anonymous ? append("(anonymous namespace)", 21) : append(p, length)))
                    return false;
                last = p;
                lastLength = length;
                p += length;
            }
            else if (nested && last != nullptr && *p == 'C' && p[1] >= '1' && p[1] <= '3')
            {
                if (!append(last, lastLength))
                    return false;
                p += 2;
            }
            else if (nested && last != nullptr && *p == 'D' && p[1] >= '0' && p[1] <= '2')
            {
                if (!append("~", 1) || !append(last, lastLength))
                    return false;
                p += 2;
            }
            else
                return false;
            if (!nested)
                return *p != 'I';
            if (*p == 'E')
                return true;
        }
    }

    void InstallCrashReport()
    {
#if !defined(LUDEX_SANITIZED)
        static bool s_Installed = false;
        if (s_Installed)
            return;
        s_Installed = true;
        FindProgramSymbols();
        // The first walk loads and readies the unwinder.
        int frames = 0;
        _Unwind_Backtrace(&CountFrame, &frames);

        // The handler runs on a stack of its own, so that a stack overflow can be reported.
        const size_t size = 256 * 1024;
        void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED)
        {
            stack_t stack = {};
            stack.ss_sp = memory;
            stack.ss_size = size;
            sigaltstack(&stack, nullptr);
        }
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_sigaction = &OnFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int signal : kFatalSignals)
            sigaction(signal, &action, nullptr);
#else
        // The sanitizers keep their own reports; the handler still builds there.
        static_cast<void>(kFatalSignals);
        static_cast<void>(&FindProgramSymbols);
        static_cast<void>(&OnFatalSignal);
        static_cast<void>(&CountFrame);
#endif
    }
}

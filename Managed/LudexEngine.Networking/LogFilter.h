// The package's log level and its gates, the texts of log lines, and the attributes scripts carry.
#pragma once

#include "Managed/Corlib/Corlib.h"

namespace LudexEngine::Networking
{
    // Every gate at or above the current level is open: a lower level means more output.
    struct LogFilter : System::Object
    {
        static const int32_t kDeveloper = 0;
        static const int32_t kDebug = 1;
        static const int32_t kInfo = 2;
        static const int32_t kWarning = 3;
        static const int32_t kError = 4;
        static const int32_t kFatal = 5;

        static inline int32_t currentLogLevel = kInfo;
        // The older form of the level; nothing reads it.
        static inline int32_t logLevel = kInfo;

        static int32_t get_currentLogLevel() { return currentLogLevel; }
        static void set_currentLogLevel(int32_t value) { currentLogLevel = value; }
        static bool get_DeveloperOn() { return currentLogLevel <= kDeveloper; }
        static bool get_DebugOn() { return currentLogLevel <= kDebug; }
        static bool get_InfoOn() { return currentLogLevel <= kInfo; }
        static bool get_WarningOn() { return currentLogLevel <= kWarning; }
        static bool get_ErrorOn() { return currentLogLevel <= kError; }
        static bool get_FatalOn() { return currentLogLevel <= kFatal; }

        // The socket error's numeric code in decimal.
        static System::String* SocketErrorText(int32_t socketError);
    };

    // The engine log's three channels, for the package's lines (printf-style formats).
    void NetLogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
    void NetLogWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
    void NetLogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // A managed text as UTF-8, for log lines.
    std::string NetTextOf(System::String* text);

    // A networked script's send channel and interval.
    struct SendSettingsAttribute : System::Attribute
    {
        int32_t channel;
        float sendInterval;

        void _ctor()
        {
            channel = 0;
            sendInterval = 0.1f;
        }
    };

    // The base of the markers scripts put on their networked members.
    struct ScriptMarkerAttribute : System::Attribute
    {
    };
}

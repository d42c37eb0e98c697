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

        // The name of the method the callable refers to (a combined callable's last member's); a
        // callable whose method was never named answers its target's class name, or its own class
        // name for a static one; no callable answers "null".
        static System::String* CallableMethodName(System::Delegate* callable);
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

    // The base of the markers scripts put on their networked members. The markers say how a member
    // takes part in the network game; nothing reads them at run time.
    struct ScriptMarkerAttribute : System::Attribute
    {
        void _ctor() {}
    };
    // A field whose value the server keeps in step on every client.
    struct SyncValueAttribute : ScriptMarkerAttribute
    {
    };
    // A method a client asks the server to run on the object's server side.
    struct CommandAttribute : ScriptMarkerAttribute
    {
    };
    // A method the server has every ready client run on the object.
    struct RpcAttribute : ScriptMarkerAttribute
    {
    };
    // A method the server has one client's connection run on the object.
    struct TargetRpcAttribute : ScriptMarkerAttribute
    {
    };
    // An event field whose handlers the server raises on every client.
    struct SyncEventAttribute : ScriptMarkerAttribute
    {
    };
    // A method that does its work only while a server is active.
    struct ServerOnlyAttribute : ScriptMarkerAttribute
    {
    };
    // A callback that does its work only while a server is active, without a warning otherwise.
    struct ServerCallbackAttribute : ScriptMarkerAttribute
    {
    };
    // A method that does its work only on an active client.
    struct ClientOnlyAttribute : ScriptMarkerAttribute
    {
    };
    // A callback that does its work only on an active client, without a warning otherwise.
    struct ClientCallbackAttribute : ScriptMarkerAttribute
    {
    };
}

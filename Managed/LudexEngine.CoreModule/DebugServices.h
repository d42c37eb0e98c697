// Small engine services of the core module: LudexEngine.Gizmos (debug drawing, inert in the player),
// LudexEngine.Cursor, LudexEngine.Profiling.Profiler samples and the memory profiler's hooks with the
// byte form of its snapshot metadata.
#pragma once

#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Texture.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LudexEngine
{
    struct Gizmos : System::Object
    {
        static void DrawLine(Vector3 from, Vector3 to);
        static void DrawWireSphere(Vector3 center, float radius);
        static void DrawSphere(Vector3 center, float radius);
        // The line from the start point to the start point plus the direction.
        static void DrawRay(Vector3 from, Vector3 direction) { DrawLine(from, from + direction); }
        static LudexEngine::Color get_color();
        static void set_color(LudexEngine::Color value);
    };

    enum class CursorLockMode : int32_t
    {
        None = 0,
        Locked = 1,
        Confined = 2,
    };

    struct Cursor : System::Object
    {
        static void set_visible(bool value);
        static CursorLockMode get_lockState();
        static void set_lockState(CursorLockMode value);
    };

    namespace Profiling
    {
        struct Profiler : System::Object
        {
            static void BeginSample(System::String* name);
            static void EndSample();
        };

        namespace Memory::Experimental
        {
            // What a snapshot's collector adds: two texts and an optional screenshot.
            struct MetaData : System::Object
            {
                ostrel::Ref<System::String> content;
                ostrel::Ref<System::String> platform;
                ostrel::Ref<Texture2D> screenshot;

                void _ctor() {}
            };

            struct MemoryProfiler : System::Object
            {
                struct SnapshotFinished : System::MulticastDelegate
                {
                    void Invoke(System::String* path, bool result) { ostrel::InvokeDelegate<void>(this, path, result); }
                    OSTREL_DELEGATE_ASYNC
                };
                struct MetadataCollect : System::MulticastDelegate
                {
                    void Invoke(MetaData* data) { ostrel::InvokeDelegate<void>(this, data); }
                    OSTREL_DELEGATE_ASYNC
                };

                static inline ostrel::Ref<SnapshotFinished> snapshotFinished;
                static inline ostrel::Ref<MetadataCollect> createMetaData;

                // The collected metadata as bytes (an empty array without a collector): content and
                // platform as a character count and UTF-16 code units, then the screenshot's raw data
                // with its length, width, height and format, or 0; integers little-endian.
                static ostrel::Array<uint8_t>* PrepareMetadata();
                // Runs the finished callback once: the field is cleared before the call.
                static void FinalizeSnapshot(System::String* path, bool result);
            };
        }
    }
}

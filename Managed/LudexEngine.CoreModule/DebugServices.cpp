/*
 * Forwards gizmo, cursor and profiler calls to engine functions and serves the memory profiler's
 * two snapshot hooks. The hooks work from callbacks held in static fields. PrepareMetadata lets
 * createMetaData fill a new MetaData object, works out the exact byte size and then writes the
 * array through MetadataWriter. FinalizeSnapshot hands the path and result to snapshotFinished.
 * The size calculation and the sequence of writes describe the same layout, so a change to one
 * needs the same change in the other.
 */
#include "Managed/LudexEngine.CoreModule/DebugServices.h"

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"

using namespace ostrel;

namespace LudexEngine
{
    namespace
    {
        LUDEX_ICALL_STUB(s_GizmosDrawLine, LudexEngine_Gizmos, DrawLine_Injected)
        LUDEX_ICALL_STUB(s_GizmosDrawWireSphere, LudexEngine_Gizmos, DrawWireSphere_Injected)
        LUDEX_ICALL_STUB(s_GizmosDrawSphere, LudexEngine_Gizmos, DrawSphere_Injected)
        LUDEX_ICALL_STUB(s_GizmosGetColor, LudexEngine_Gizmos, get_color_Injected)
        LUDEX_ICALL_STUB(s_GizmosSetColor, LudexEngine_Gizmos, set_color_Injected)
        LUDEX_ICALL_STUB(s_CursorSetVisible, LudexEngine_Cursor, set_visible)
        LUDEX_ICALL_STUB(s_CursorGetLockState, LudexEngine_Cursor, get_lockState)
        LUDEX_ICALL_STUB(s_CursorSetLockState, LudexEngine_Cursor, set_lockState)
        LUDEX_ICALL_STUB(s_ProfilerBeginSample, LudexEngine_Profiling_Profiler, BeginSampleImpl)
        LUDEX_ICALL_STUB(s_ProfilerEndSample, LudexEngine_Profiling_Profiler, EndSample)
    }

    void Gizmos::DrawLine(Vector3 from, Vector3 to)
    {
        // Vectors cross to the engine by address. These point at this call's own parameter copies,
        // so they are valid only until the call returns.
        s_GizmosDrawLine(&from, &to);
    }
    void Gizmos::DrawWireSphere(Vector3 center, float radius)
    {
        s_GizmosDrawWireSphere(&center, radius);
    }
    void Gizmos::DrawSphere(Vector3 center, float radius)
    {
        s_GizmosDrawSphere(&center, radius);
    }
    LudexEngine::Color Gizmos::get_color()
    {
        // The engine returns the colour through the pointer; the zero start gives the struct a
        // defined value beforehand.
        LudexEngine::Color color{0.0f, 0.0f, 0.0f, 0.0f};
        s_GizmosGetColor(&color);
        return color;
    }
    void Gizmos::set_color(LudexEngine::Color value)
    {
        s_GizmosSetColor(&value);
    }

    void Cursor::set_visible(bool value)
    {
        s_CursorSetVisible(value ? 1 : 0);
    }
    CursorLockMode Cursor::get_lockState()
    {
        return CursorLockMode(s_CursorGetLockState());
    }
    void Cursor::set_lockState(CursorLockMode value)
    {
        // The enumerator's number is passed unchanged and get_lockState casts it back, so the
        // values must agree with the engine's.
        s_CursorSetLockState(int32_t(value));
    }

    namespace Profiling
    {
        void Profiler::BeginSample(System::String* name)
        {
            s_ProfilerBeginSample(name, nullptr);
        }
        void Profiler::EndSample()
        {
            s_ProfilerEndSample();
        }

        namespace Memory::Experimental
        {
            namespace
            {
                // Writes through the array's checked indexer, so a size mismatch raises instead of
                // writing outside it.
                struct MetadataWriter
                {
                    ostrel::Array<uint8_t>* bytes;
                    // Index of the next byte to write, and so also the number written so far;
                    // PrepareMetadata compares it with the planned size at the end.
                    int64_t at = 0;

                    void Byte(uint8_t value) { (*bytes)[at++] = value; }
                    void Int(int32_t value)
                    {
                        // Converted to unsigned so the shifts work on the plain bit pattern,
                        // negative values included. The value 300 is written as 44, 1, 0, 0.
                        const uint32_t bits = uint32_t(value);
                        for (int shift = 0; shift < 32; shift += 8)
                            Byte(uint8_t(bits >> shift));
                    }
                    // Needs a non-null string. The prefix counts UTF-16 code units, not bytes:
                    // "Hi" gives 2, 0, 0, 0, 72, 0, 105, 0, and a character outside the basic
                    // plane counts as two units.
                    void Text(System::String* text)
                    {
                        const int32_t length = text->get_Length();
                        Int(length);
                        for (int32_t i = 0; i < length; ++i)
                        {
                            const char16_t unit = text->get_Chars(i);
                            Byte(uint8_t(unit));
                            Byte(uint8_t(unit >> 8));
                        }
                    }
                };
            }

            ostrel::Array<uint8_t>* MemoryProfiler::PrepareMetadata()
            {
                // Class initialisation has to come before the static callback field is read.
                ClassInit<MemoryProfiler>();
                MetadataCollect* collect = createMetaData;
                if (collect == nullptr)
                    return ostrel::Array<uint8_t>::New(0);
                Ref<MetaData> data = New<MetaData>();
                collect->Invoke(data);
                // The collector may leave either text null. Both are replaced by empty strings
                // because the size calculation and Text read their lengths.
                if (data->content.Get() == nullptr)
                    data->content = NewString("");
                if (data->platform.Get() == nullptr)
                    data->platform = NewString("");
                // Two bytes per code unit plus three 4-byte integers: the two text counts and the
                // screenshot length, which is written even when it is 0. For "abc" and "PC" this
                // is 2 * (3 + 2) + 12 = 22. The 64-bit sum keeps long texts from overflowing.
                int64_t size = 2 * (int64_t(data->content->get_Length()) + data->platform->get_Length()) + 12;
                ostrel::Array<uint8_t>* raw = nullptr;
                Texture2D* screenshot = data->screenshot.Get();
                // Presence is decided by the engine object's own conversion to bool, not by
                // comparing the pointer, and the one answer steers both the sizing and the
                // writing.
                const bool withScreenshot = LudexEngine::Object::op_Implicit(screenshot);
                if (withScreenshot)
                {
                    raw = screenshot->GetRawTextureData();
                    // These 12 bytes are width, height and format; the length prefix is already
                    // counted above. A screenshot with 16 raw bytes adds 28.
                    size += Ref<ostrel::Array<uint8_t>>(raw)->Length() + 12;
                }
                MetadataWriter writer{ostrel::Array<uint8_t>::New(size)};
                writer.Text(data->content.Get());
                writer.Text(data->platform.Get());
                if (withScreenshot)
                {
                    writer.Int(int32_t(raw->Length()));
                    for (int64_t i = 0; i < raw->Length(); ++i)
                        writer.Byte((*raw)[i]);
                    writer.Int(screenshot->get_width());
                    writer.Int(screenshot->get_height());
                    writer.Int(int32_t(screenshot->get_format()));
                }
                else
                {
                    // A zero length ends the data here: no width, height or format follows.
                    writer.Int(0);
                }
                // The checked indexer stops a write past the end, while this comparison detects
                // writing fewer bytes than planned.
                Assert::AreEqual(int32_t(size), int32_t(writer.at));
                return writer.bytes;
            }

            void MemoryProfiler::FinalizeSnapshot(System::String* path, bool result)
            {
                ClassInit<MemoryProfiler>();
                if (SnapshotFinished* finished = snapshotFinished)
                {
                    // Cleared through a local copy so that a callback which registers a new one
                    // for the next snapshot does not have it wiped afterwards. The old callback
                    // also stays cleared if it throws.
                    snapshotFinished = nullptr;
                    finished->Invoke(path, result);
                }
            }
        }
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::Gizmos, System::Object, Sealed)
{
    // DrawRay has no engine function of its own; it is built on DrawLine in the header.
    OSTREL_METHODS(DrawLine, DrawWireSphere, DrawSphere, DrawRay, get_color, set_color)
}

OSTREL_ENUM(LudexEngine::CursorLockMode)
{
    OSTREL_ENUM_VALUES(None, Locked, Confined)
}

OSTREL_CLASS(LudexEngine::Cursor, System::Object, Sealed)
{
    OSTREL_METHODS(set_visible, get_lockState, set_lockState)
}

OSTREL_NAMESPACE(LudexEngine::Profiling, "LudexEngine.CoreModule.dll", "LudexEngine.Profiling")
OSTREL_NAMESPACE(LudexEngine::Profiling::Memory::Experimental, "LudexEngine.CoreModule.dll",
    "LudexEngine.Profiling.Memory.Experimental")

OSTREL_CLASS(LudexEngine::Profiling::Profiler, System::Object, Sealed)
{
    OSTREL_METHODS(BeginSample, EndSample)
}

OSTREL_CLASS(LudexEngine::Profiling::Memory::Experimental::MetaData, System::Object)
{
    OSTREL_FIELDS(content, platform, screenshot)
    OSTREL_CTOR()
}

OSTREL_CLASS(LudexEngine::Profiling::Memory::Experimental::MemoryProfiler::SnapshotFinished, System::MulticastDelegate,
    Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::Profiling::Memory::Experimental::MemoryProfiler::MetadataCollect, System::MulticastDelegate,
    Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::Profiling::Memory::Experimental::MemoryProfiler, System::Object, Sealed)
{
    // Both callbacks are static, so one of each serves the whole program and setting a new one
    // replaces the last.
    OSTREL_FIELD(snapshotFinished, Private)
    OSTREL_FIELD(createMetaData, Private)
    OSTREL_METHOD(PrepareMetadata, Private)
    OSTREL_METHOD(FinalizeSnapshot, Private)
}

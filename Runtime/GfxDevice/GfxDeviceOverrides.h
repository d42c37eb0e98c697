// The backends' override declarations, from the device's lists (GfxDeviceCommands.h,
// GfxDeviceMethods.h): every signature is written once, in its row. A backend names the methods it
// overrides, one line a method, before its class:
//
//   #define GFX_OVERRIDE_<Backend>_<method> GFX_OVERRIDE             declared; defined in its .cpp files
//   #define GFX_OVERRIDE_<Backend>_<method> GFX_OVERRIDE_INLINE(...)  defined in the class by the body given
//   #define GFX_OVERRIDE_<Backend>_<method> GFX_OVERRIDE_EMPTY       does nothing
//   #define GFX_OVERRIDE_<Backend>_<method> GFX_OVERRIDE_ZERO        answers 0, false or null
//
// points GFX_OVERRIDE_SELECTION at its names and declares them in the class:
//
//   #define GFX_OVERRIDE_SELECTION(name) GFX_OVERRIDE_<Backend>_##name
//   class GfxDeviceX : public GfxThreadableDevice
//   {
//       GFX_DEVICE_OVERRIDES()
//       ...
//   };
//   #undef GFX_OVERRIDE_SELECTION
//
// GFX_DEVICE_OVERRIDES() declares every pure method of GfxDevice (a line is needed only to give one
// an inline body) and the named ones; GFX_DEVICE_SELECTED_OVERRIDES() the named ones only (a class
// derived from a backend); GFX_DEVICE_METHOD_OVERRIDES() does what GFX_DEVICE_OVERRIDES() does for
// the methods that are not commands (the threaded client declares its commands by their kind). A
// name that no row has declares nothing, and its definition in the .cpp file does not compile.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/GfxDeviceMethods.h"

// clang-format off
#define GFX_OVERRIDE ~, GFX_OVERRIDE_FORM_DECLARED, ~
#define GFX_OVERRIDE_INLINE(...) ~, GFX_OVERRIDE_FORM_INLINE, (__VA_ARGS__)
#define GFX_OVERRIDE_EMPTY GFX_OVERRIDE_INLINE({})
#define GFX_OVERRIDE_ZERO GFX_OVERRIDE_INLINE({ return {}; })

// A named method's selection expands to "~, form, body"; an unnamed one stays a single token, and
// the default form after it is taken instead.
#define GFX_OVERRIDE_STRIP(...) __VA_ARGS__
#define GFX_OVERRIDE_FORM_NONE(ret, name, params, ...)
#define GFX_OVERRIDE_FORM_DECLARED(ret, name, params, ...) ret name params override;
#define GFX_OVERRIDE_FORM_INLINE(ret, name, params, body, ...) ret name params override GFX_OVERRIDE_STRIP body
#define GFX_OVERRIDE_APPLY_(ret, name, params, probe, form, ...) form(ret, name, params, __VA_ARGS__)
#define GFX_OVERRIDE_APPLY(...) GFX_OVERRIDE_APPLY_(__VA_ARGS__)
#define GFX_OVERRIDE_ROW(fallback, ret, name, params) \
    GFX_OVERRIDE_APPLY(ret, name, params, GFX_OVERRIDE_SELECTION(name), fallback, ~)

// What an unnamed method of each base body gets: a pure one is declared.
#define GFX_OVERRIDE_UNNAMED_Pure GFX_OVERRIDE_FORM_DECLARED
#define GFX_OVERRIDE_UNNAMED_Threadable GFX_OVERRIDE_FORM_NONE
#define GFX_OVERRIDE_UNNAMED_Empty GFX_OVERRIDE_FORM_NONE
#define GFX_OVERRIDE_UNNAMED_Zero GFX_OVERRIDE_FORM_NONE
#define GFX_OVERRIDE_UNNAMED_Body GFX_OVERRIDE_FORM_NONE
#define GFX_OVERRIDE_UNNAMED_None GFX_OVERRIDE_FORM_NONE

#define GFX_OVERRIDE_COMMAND(id, name, payload, family, kind, base, ret, params, args) \
    GFX_OVERRIDE_ROW(GFX_OVERRIDE_UNNAMED_##base, ret, name, params)
#define GFX_OVERRIDE_METHOD(name, base, ret, params) GFX_OVERRIDE_ROW(GFX_OVERRIDE_UNNAMED_##base, ret, name, params)
#define GFX_OVERRIDE_SELECTED_COMMAND(id, name, payload, family, kind, base, ret, params, args) \
    GFX_OVERRIDE_ROW(GFX_OVERRIDE_FORM_NONE, ret, name, params)
#define GFX_OVERRIDE_SELECTED_METHOD(name, base, ret, params) \
    GFX_OVERRIDE_ROW(GFX_OVERRIDE_FORM_NONE, ret, name, params)

// Inline bodies may leave their parameters unused, as the base class's do.
#define GFX_OVERRIDE_QUIET(...) \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wunused-parameter\"") \
    __VA_ARGS__ \
    _Pragma("GCC diagnostic pop")

#define GFX_DEVICE_OVERRIDES() \
    GFX_OVERRIDE_QUIET(GFX_DEVICE_COMMANDS(GFX_OVERRIDE_COMMAND) GFX_DEVICE_METHODS(GFX_OVERRIDE_METHOD) \
        GFX_THREADABLE_DEVICE_METHODS(GFX_OVERRIDE_SELECTED_METHOD))
#define GFX_DEVICE_SELECTED_OVERRIDES() \
    GFX_OVERRIDE_QUIET(GFX_DEVICE_COMMANDS(GFX_OVERRIDE_SELECTED_COMMAND) \
        GFX_DEVICE_METHODS(GFX_OVERRIDE_SELECTED_METHOD) GFX_THREADABLE_DEVICE_METHODS(GFX_OVERRIDE_SELECTED_METHOD))
#define GFX_DEVICE_METHOD_OVERRIDES() GFX_OVERRIDE_QUIET(GFX_DEVICE_METHODS(GFX_OVERRIDE_METHOD))
// clang-format on

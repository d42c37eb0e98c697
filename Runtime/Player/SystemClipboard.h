// The system copy buffer as the engine reads and writes it: text only. The player installs the
// platform's pasteboard at start; until then (and in tests) the buffer is an in-process text.
#pragma once

#include "Runtime/Core/Containers/String.h"

typedef core::string (*SystemClipboardGetter)();
typedef void (*SystemClipboardSetter)(const core::string& text);

core::string GetSystemClipboard();
void SetSystemClipboard(const core::string& text);
// Null functions put the in-process buffer back.
void SetSystemClipboardBackend(SystemClipboardGetter getter, SystemClipboardSetter setter);

// Text between the engine's strings and the platform's string objects, and the list of the images
// (libraries and frameworks) loaded into the process, for the platform layer.
#pragma once

#include "Platform/Foundation/String.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

core::string GetMainBundleExecutablePath();
// Every loaded image but the executable itself, in the loader's order.
dynamic_array<core::string> GetLoadedImageNames();
// Nil gives an empty string.
core::string NSStringToCoreString(const plat::StringRef& string);
// Never nil: a null pointer or text that is not UTF-8 gives the empty string constant.
plat::StringRef CStringToNSString(const char* text);
plat::StringRef CoreStringToNSString(const core::string& text);

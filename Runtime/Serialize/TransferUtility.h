// Whole-object operations on the streamed binary form: write an object's serialized state into a
// byte array, read it back, and copy the serialized state of one object into another.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

class Object;

void WriteObjectToVector(Object& object, dynamic_array<uint8_t>& data, uint32_t flags = 0);
void ReadObjectFromVector(Object* object, const dynamic_array<uint8_t>& data, uint32_t flags = 0);
void CopySerialized(Object& source, Object& destination);

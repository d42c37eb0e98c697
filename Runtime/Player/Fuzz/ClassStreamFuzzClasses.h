// The registration of the class stream drivers' own class: included by one file of each program that uses
// the drivers (a second registration of the same class is refused at start-up).
#pragma once

#include "Runtime/Player/Fuzz/ClassStreamFuzzDriver.h"

namespace class_stream_fuzz
{
    LUDEX_IMPLEMENT_CLASS(FuzzBehaviour, Behaviour, 920301, "")
}

// The TLS module's function table, built once and handed to the managed runtime when the module
// initialises. The table is the managed runtime's layout, so it stays a table of functions, built on
// first use whether or not the module has initialised: the getter never answers an empty one.
#pragma once

#include "Modules/TLS/TLSTypes.h"

const TlsInterface& GetTlsFunctionTable();

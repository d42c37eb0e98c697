// The TLS module's function table, built once and handed to the managed runtime when the module
// initialises.
#pragma once

#include "Modules/TLS/Public/TLSTypes.h"

const TlsInterface& GetTlsInterface();

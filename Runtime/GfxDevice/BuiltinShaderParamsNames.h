// The names of the shader parameters the engine sets itself, in four tables (per-draw matrices,
// matrices, vectors, textures), with sorted lookup indexes that also know legacy aliases and array
// names. A name found here gets a tagged built-in property id instead of a registered one.
#pragma once

#include <cstdint>

enum
{
    kBuiltinPerDrawMatrixCount = 6,
    kBuiltinMatrixCount = 21,
    kBuiltinVectorCount = 121,
    kBuiltinTextureCount = 26,
};

// Each returns "<noninit>" for an index outside its table.
const char* GetBuiltinPerDrawMatrixName(int index);
const char* GetBuiltinMatrixName(int index);
const char* GetBuiltinVectorName(int index);
const char* GetBuiltinTextureName(int index);

// True when the name (or an alias, or an array name) is in the table; the index goes to outIndex
// when given. Names compare byte-wise, letter case included.
bool FindBuiltinPerDrawMatrix(const char* name, int* outIndex = nullptr);
bool FindBuiltinMatrix(const char* name, int* outIndex = nullptr);
bool FindBuiltinVector(const char* name, int* outIndex = nullptr);
bool FindBuiltinTexture(const char* name, int* outIndex = nullptr);

// Element count of the parameter at the index: the array size at an array's first element, else 1.
int GetBuiltinVectorArraySize(int index);
int GetBuiltinMatrixArraySize(int index);

// Builds the lookup indexes (nothing when they exist) and frees them. Lookups are valid in between.
void InitBuiltinParamNames();
void CleanupBuiltinParamNames();

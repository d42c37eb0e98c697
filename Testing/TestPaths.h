// Where the tests find the programs of the build and the files of the source tree. The generated
// LudexTestPaths.h names them relative to these roots, so its text (and every test source that
// includes it) is the same in a clone in another folder and stays on the compiler cache.
#pragma once

// The path of a file of the build folder; the pointer stays valid for the process.
const char* LudexTestBuildPath(const char* relative);
// The path of a file of the source tree; the pointer stays valid for the process.
const char* LudexTestSourcePath(const char* relative);

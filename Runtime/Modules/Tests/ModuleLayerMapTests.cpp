// Every engine module stands in a layer. The layer map in docs/layers.md stays hand-written (it is
// prose that the layer check and the build read), so this asks the layer check itself for the layer
// of a source in each module folder of the tree and in one folder the map does not name: only that
// one may be refused, and it must be.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Testing/ProgramRun.h"
#include "Testing/TestPaths.h"

TEST(ModuleLayerMap, EveryModuleFolderHasALayerAndAFolderOutsideTheMapIsRefused)
{
    namespace fs = std::filesystem;
    const std::string root = LudexTestSourcePath("");
    const std::string planted = "Modules/PlantedModuleOutsideTheMap/Planted.cpp";
    std::vector<std::string> sources;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(root) / "Modules"))
        if (entry.is_directory())
            sources.push_back("Modules/" + entry.path().filename().string() + "/Planted.cpp");
    ASSERT_GT(sources.size(), 20u);
    sources.push_back(planted);

    const std::string list = testing::TempDir() + "module_layer_map_sources.txt";
    {
        std::ofstream out(list);
        for (const std::string& source : sources)
            out << source << "\n";
    }
    std::string output;
    const int status = RunProgramToFile(
        {"/usr/bin/env", "python3", root + "/Tools/Layers/check-layers", "--root", root, "--assign", list,
            testing::TempDir() + "module_layer_map.cmake"},
        testing::TempDir() + "module_layer_map.txt", &output);
    EXPECT_EQ(1, status) << output;
    EXPECT_NE(std::string::npos, output.find(planted)) << output;
    for (size_t i = 0; i + 1 < sources.size(); ++i)
        EXPECT_EQ(std::string::npos, output.find(sources[i])) << sources[i] << " is in no layer of the map";
}

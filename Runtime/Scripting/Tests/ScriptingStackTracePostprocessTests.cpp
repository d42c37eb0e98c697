// Cleaning of managed stack-trace text, against expected texts written by hand.
#include <gtest/gtest.h>

#include "Runtime/Scripting/ScriptingStackTracePostprocess.h"

// Each row runs one raw text through PostprocessStacktrace and compares the whole result. Output
// lines end in a newline even when the raw text's last line has none.
TEST(PostprocessStacktrace, CleansFrameLines)
{
    struct Case
    {
        // Printed on a mismatch, to tell which row failed; the remaining rows still run.
        const char* what;
        const char* raw;
        const char* expected;
    };
    // In the second row both LudexEngine lines form one run, so Log is dropped and Write stays
    // without its "(at ...)". The game line after it keeps its location, with
    // "/proj/Assets/Player.cs:5" cut to "Assets/Player.cs:5". In the row with the unclosed
    // bracket, " in " isn't rewritten to "(at ...)", but the folder still goes.
    const Case cases[] = {
        {"an editor frame first drops everything",
            "LudexEditor.EditorGUIUtility:RenderGameViewCameras ()\nGame.Player:Update ()\n", ""},
        {"a run of engine frames keeps its last, without location",
            "LudexEngine.Debug:Log (System.Object) (at /proj/Runtime/Debug.cs:10)\n"
            "LudexEngine.Logger:Write (System.String) (at /proj/Runtime/Logger.cs:20)\n"
            "Game.Player:Update () (at /proj/Assets/Player.cs:5)\n",
            "LudexEngine.Logger:Write (System.String)\nGame.Player:Update () (at Assets/Player.cs:5)\n"},
        {"an engine frame last keeps its location",
            "Game.Player:Update ()\nSystem.Threading.Thread:Run () (at /x/T.cs:1)",
            "Game.Player:Update ()\nSystem.Threading.Thread:Run () (at /x/T.cs:1)\n"},
        {"an offset block goes, the blanks around it stay",
            "  at Game.Enemy.Hit (System.Single damage) [0x0001c] in /proj/Assets/Enemy.cs:42 \r\n",
            "Game.Enemy.Hit (System.Single damage) (at Assets/Enemy.cs:42)\n"},
        {"bracketed lines, unmanaged and wrapper frames are dropped",
            "[Tests/Traced line 12]\nin (unmanaged) foo\n"
            "  at (wrapper managed-to-native) Game.Native:Call ()\n"
            "(wrapper delegate-invoke) Game.D:invoke ()\nat <0x00000> <unknown method>\nGame.Kept ()\n",
            "Game.Kept ()\n"},
        {"a line without a location gets no suffix", "Game.Player:Start ()", "Game.Player:Start ()\n"},
        {"unknown file names are removed", "at Game.B () [0x00000] in <filename unknown>:0", "Game.B ()\n"},
        {"backslashes become slashes before the project folder goes", "Game.A () [0x0] in \\proj\\Assets\\A.cs:3",
            "Game.A () (at Assets/A.cs:3)\n"},
        {"empty and blank lines vanish", "\n\n  \t\nGame.C ()\n\n", "Game.C ()\n"},
        {"a bracket without its close stays", "Game.D () [0x1 in /proj/D.cs:4", "Game.D () [0x1 in D.cs:4\n"},
        {"nothing", "", ""},
    };
    // It ends in a slash, so that what is left of a path starts at "Assets" and not at "/Assets".
    const core::string folder("/proj/");
    for (const Case& c : cases)
    {
        // Filled beforehand, so the rows that expect an empty text also prove that old content is
        // replaced.
        core::string output("untouched");
        PostprocessStacktrace(c.raw, output, folder);
        EXPECT_STREQ(c.expected, output.c_str()) << c.what;
    }

    // A null input differs from an empty one: the output keeps what it held.
    core::string output("untouched");
    PostprocessStacktrace(nullptr, output, folder);
    EXPECT_STREQ("untouched", output.c_str());
}

TEST(PostprocessStacktrace, EngineFramesAreTheEngineAndLibraryNamespaces)
{
    // The name is matched at the very start of the line and up to its dot.
    for (const char* line : {"LudexEditor.X", "LudexEngine.Debug:Log ()", "System.String:Concat ()",
             "LudexScript.Lang.Builtins:X ()", "Boo.Lang.Runtime:X ()"})
        EXPECT_TRUE(IsEngineNamespaceFrame(line)) << line;
    // A leading blank is enough to fail the match, and "SystemX.Y" fails because an X stands where
    // the dot must be.
    for (const char* line : {"Game.Player:Update ()", " LudexEngine.Debug:Log ()", "SystemX.Y", "LudexEngineX.Y", ""})
        EXPECT_FALSE(IsEngineNamespaceFrame(line)) << line;
}

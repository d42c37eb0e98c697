// Arbitrary bytes through the content text reader. A text it refuses names the file and a line of the text; a text
// it reads keeps its entries in the order of their lines, no deeper than the limit, and reads the same again.
// Shared by the fuzz target and the mutation test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Testing/FuzzSupport.h"
#include "Tools/ContentText/ContentText.h"

namespace content_text_fuzz
{
    inline fuzz_support::Seeds Seeds()
    {
        return {
            fuzz_support::Bytes(
                "# a scene\ncamera sky=1a237e size=5\ncanvas Hud order=0 @hud\n"
                "  rect Bar y=-60 w=710 h=96 anchor=top\n"
                "    text Coins text=\"say \\\"hi\\\" \\\\\" size=36 color=ffd54f/0.55\n"
                "in @hud\n  script Session order=-100 tuning=1e3\r\n"),
            fuzz_support::Bytes("node A\n  node B\n    node C\n  node D\nnode \"E F\" x=-2.9 y=0.5\n"),
            fuzz_support::Bytes("text T text=\"open\nnode\t\n  \n      node X\n")};
    }

    inline bool SameEntries(const std::vector<ContentText::Entry>& a, const std::vector<ContentText::Entry>& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
        {
            if (a[i].line != b[i].line || a[i].kind != b[i].kind || a[i].words != b[i].words || a[i].id != b[i].id ||
                a[i].attributes.size() != b[i].attributes.size() || !SameEntries(a[i].children, b[i].children))
                return false;
            for (size_t k = 0; k < a[i].attributes.size(); ++k)
                if (a[i].attributes[k].key != b[i].attributes[k].key ||
                    a[i].attributes[k].value != b[i].attributes[k].value)
                    return false;
        }
        return true;
    }

    // The entries' lines rise in reading order, within the text's lines; false otherwise.
    inline bool InOrder(const std::vector<ContentText::Entry>& entries, int& last, int lines, int depth)
    {
        if (depth > ContentText::kMaxDepth)
            return false;
        for (const ContentText::Entry& entry : entries)
        {
            if (entry.line <= last || entry.line > lines || entry.kind.empty())
                return false;
            last = entry.line;
            if (!InOrder(entry.children, last, lines, depth + 1))
                return false;
        }
        return true;
    }

    inline const char* Run(const uint8_t* data, size_t size)
    {
        const char* text = reinterpret_cast<const char*>(data);
        int lines = 1;
        for (size_t i = 0; i < size; ++i)
            lines += data[i] == '\n' ? 1 : 0;
        ContentText::Document document;
        std::string error;
        if (!ContentText::Read(text, size, "fuzz.content", document, error))
        {
            if (error.rfind("fuzz.content:", 0) != 0)
                return "an error that does not name the file";
            const int line = std::atoi(error.c_str() + 13);
            if (line < 1 || line > lines)
                return "an error on a line the text does not have";
            return nullptr;
        }
        int last = 0;
        if (!InOrder(document.entries, last, lines, 1))
            return "entries out of order or nested too deep";
        ContentText::Document again;
        if (!ContentText::Read(text, size, "fuzz.content", again, error) ||
            !SameEntries(document.entries, again.entries))
            return "a second read differs";
        return nullptr;
    }
}

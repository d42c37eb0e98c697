// The text rendering module as the engine below it sees it. Until the module installs its object (and
// again after clean-up) the getter answers a do-nothing object, so callers never check for null.
#pragma once

class TextRenderingModule
{
public:
    TextRenderingModule() = default;
    TextRenderingModule(const TextRenderingModule&) = delete;
    TextRenderingModule& operator=(const TextRenderingModule&) = delete;
    virtual ~TextRenderingModule() {}

    // Clears every dynamic font texture after the device lost its textures; glyphs are requested again.
    virtual void RebuildAllDynamicFontTextures() = 0;
};

TextRenderingModule& GetTextRenderingModule();
// Installs the module's object; null puts the do-nothing one back.
void SetTextRenderingModule(TextRenderingModule* module);

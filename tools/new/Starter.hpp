#pragma once
// What `corvel new` writes: the places of everything on screen, computed once from the novel's
// size, then the pictures and the scripts drawn and written from the same numbers.

#include <map>
#include <string>

namespace corvel {

/** Screen places of a new novel of width x height. Everything is laid out for 1280 x 720 and
    scaled by s, the smaller of the two ratios, so a button never outgrows the view. */
struct StarterLayout {
    StarterLayout(int width, int height);

    int px(double designPixels) const;

    int width, height;
    double s;
    int font, smallFont, titleFont;
    // The message window: its skin (a tab for the speaker's name on top), the text inside, the name.
    int skinX, skinY, skinW, skinH, tabW, tabH;
    int textX, textY, textW, textH;
    int nameX, nameY;
    // The quick menu: six small buttons along the foot of the message window.
    int quickW, quickH, quickX0, quickY, quickStep;
    // Plates: the title's and the choice's buttons, the small ones (Back, Yes, No, window modes).
    int buttonW, buttonH, smallW, smallH;
    int titleX, titleY, menuX, menuY0, menuStep;
    int choiceY0, choiceStep;
    // Save and load: three slots in each of two rows; the slot picture is the view scaled down.
    int slotW, slotH, slotX0, slotStepX, slotY0, slotStepY, slotsTitleY;
    int backX, backY;
    // Settings: a panel with six sliders and the window modes.
    int panelX, panelY, panelW, panelH, rowY0, rowStep, labelX, knobX, trackLength, knobW, knobH, trackH;
    // The confirmation box.
    int boxX, boxY, boxW, boxH;
    // The backlog window and its text.
    int logX, logY, logW, logH;
    // The character.
    int charW, charH, charX, charY;
    int waitIcon;
};

/** Draws every picture of a new novel into imagesDir; false with error set when one cannot be
    written. */
bool drawStarterArt(const StarterLayout& layout, const std::string& imagesDir, std::string& error);

/** The scripts (by path relative to the novel), Config.xml and the replay test of a new novel. */
std::map<std::string, std::string> starterTexts(const StarterLayout& layout, const std::string& title);

} // namespace corvel

// The pictures of a new novel: backgrounds, a character, the message window, the backlog window,
// button plates in three states, panels, the slider, the save slot and the wait icon. Flat shapes
// only, so a new novel carries no third-party art; a writer replaces them file by file.

#include "new/Canvas.hpp"
#include "new/Starter.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace corvel {

// Each field is set from fields assigned above it, so the order of these assignments matters. s is
// the smaller ratio: 1920×1080 gives 1.5, while 1280×1024 gives 1.
StarterLayout::StarterLayout(int w, int h) : width(w), height(h), s(std::min(w / 1280.0, h / 720.0)) {
    // The floors keep text readable when scaled far down. For example, at s=0.25, px(26) is 7, so
    // the font becomes 10.
    font = std::max(10, px(26));
    smallFont = std::max(9, px(20));
    titleFont = std::max(14, px(64));
    // The message window hugs the bottom of the view, its name tab above its top left corner.
    tabW = px(260);
    tabH = px(44);
    // At 1280×720 this gives skinW 1200, skinX 40, skinH 234 and skinY 474.
    skinW = w - 2 * px(40);
    skinX = (w - skinW) / 2;
    skinH = tabH + px(190);
    skinY = h - skinH - px(12);
    textX = skinX + px(40);
    textY = skinY + tabH + px(18);
    textW = skinW - px(80);
    textH = px(110);
    nameX = skinX + px(24);
    nameY = skinY + px(8);
    quickW = px(100);
    quickH = px(30);
    quickStep = quickW + px(8);
    quickY = skinY + skinH - quickH - px(10);
    // This places the right edge of the sixth button px(20) inside the window's right edge. At
    // s=1, quickStep is 108 and quickX0 is 580.
    quickX0 = skinX + skinW - px(20) - 6 * quickStep + px(8);
    buttonW = px(300);
    buttonH = px(56);
    smallW = px(160);
    smallH = px(48);
    titleX = w / 2 - px(420);
    titleY = h / 2 - px(230);
    menuX = (w - buttonW) / 2;
    menuY0 = h / 2 - px(30);
    menuStep = px(70);
    choiceY0 = skinY - px(220);
    choiceStep = px(80);
    slotW = px(320);
    slotH = px(180);
    slotStepX = slotW + px(60);
    // Centres the three columns, whose width is 2·slotStepX + slotW. At s=1 that width is 1080 and
    // slotX0 is 100.
    slotX0 = (w - 2 * slotStepX - slotW) / 2;
    slotsTitleY = std::max(px(20), h / 2 - px(300));
    slotY0 = slotsTitleY + px(80);
    slotStepY = slotH + px(50);
    // Back sits below the second row, right-aligned with the third column.
    backX = slotX0 + 2 * slotStepX + slotW - smallW;
    backY = slotY0 + 2 * slotStepY;
    panelW = px(900);
    panelH = px(640);
    panelX = (w - panelW) / 2;
    panelY = (h - panelH) / 2;
    rowY0 = panelY + px(90);
    rowStep = px(58);
    labelX = panelX + px(50);
    knobW = px(20);
    knobH = px(36);
    trackH = std::max(4, px(12));
    knobX = panelX + px(330);
    trackLength = px(480);
    boxW = px(860);
    boxH = px(240);
    boxX = (w - boxW) / 2;
    boxY = (h - boxH) / 2;
    logX = px(60);
    logY = px(50);
    logW = w - 2 * logX;
    // The backlog ends px(20) above the message window.
    logH = skinY - px(20) - logY;
    // At 1280×720, charH = min(560, 594) = 560, charW = 373 and charY = 34. The figure's foot is
    // always px(120) below the top of the message window.
    charH = std::min(px(560), skinY + px(120));
    charW = charH * 2 / 3;
    charX = (w - charW) / 2;
    charY = skinY + px(120) - charH;
    waitIcon = std::max(8, px(28));
}

// Rounds to the nearest pixel and never returns less than 1, so no scaled size collapses to zero.
int StarterLayout::px(double designPixels) const {
    return std::max(1, static_cast<int>(std::lround(designPixels * s)));
}

namespace {

// The colours of an untouched plate, also used for the save slot.
const Rgba kNight{34, 42, 74, 235}, kRim{120, 140, 200, 255};

// The three states of a plate: untouched, touched (under the pointer), clicked (held down).
struct PlateState {
    const char* suffix;
    Rgba fill, rim;
};
// Each suffix goes before ".png", giving for example ui_button.png, ui_button_touch.png and
// ui_button_click.png.
const PlateState kStates[] = {
    {"", kNight, kRim},
    {"_touch", {60, 84, 150, 245}, {250, 220, 140, 255}},
    {"_click", {230, 190, 100, 255}, {255, 255, 255, 255}},
};

// The rim fills the whole rounded shape, and the fill is then drawn inset by border. Corners
// outside the rim stay transparent. A fill with alpha below 255 over the opaque rim becomes opaque
// but tinted by the rim: kNight at 235 takes about 8% of kRim's colour.
Canvas artPlate(int w, int h, double radius, Rgba fill, Rgba rim, double border) {
    Canvas c(w, h);
    c.roundRect(0, 0, w, h, radius, rim);
    c.roundRect(border, border, w - border, h - border, radius - border * 0.7, fill);
    return c;
}

Canvas background(const StarterLayout& l, Rgba skyTop, Rgba skyBottom, Rgba sun, Rgba far, Rgba near) {
    const int w = l.width, h = l.height;
    Canvas c(w, h);
    // The sun is a circle of radius 0.08h centred at (0.78w, 0.22h).
    c.verticalGradient(0, h, skyTop, skyBottom);
    c.ellipse(w * 0.78, h * 0.22, h * 0.08, h * 0.08, sun);
    // Two rows of hills, drawn as polygons along a few sine waves.
    auto hills = [&](double base, double height, double phase, Rgba colour) {
        // The outline starts and ends at the bottom corners, so the polygon closes along the
        // bottom edge and fills everything beneath the hill line.
        std::vector<std::pair<double, double>> points{{0, h}};
        for (int i = 0; i <= 48; ++i) {
            const double x = w * i / 48.0;
            // The first factor lies in [0, 1] and the second in [0.2, 1]. So the far row's crests
            // stay between 0.50h and 0.62h of the height.
            const double y = h * base - h * height * (0.5 + 0.5 * std::sin(i * 0.37 + phase)) *
                                            (0.6 + 0.4 * std::sin(i * 0.11 + phase * 2));
            points.emplace_back(x, y);
        }
        points.emplace_back(w, h);
        c.polygon(points, colour);
    };
    // The far hills are drawn first, so the near row paints over them.
    hills(0.62, 0.12, 0.4, far);
    hills(0.78, 0.10, 2.1, near);
    return c;
}

// A plain standing figure: hair, face, eyes, a coat. Placeholder art a writer replaces.
Canvas character(const StarterLayout& l) {
    // Every shape is placed as a fraction of the figure's size, and later shapes paint over
    // earlier ones: the face over the hair, and the fringe over the face.
    const double w = l.charW, h = l.charH;
    Canvas c(l.charW, l.charH);
    const Rgba hair{70, 48, 40, 255}, skin{250, 222, 200, 255}, coat{80, 110, 170, 255}, eye{40, 40, 60, 255};
    c.roundRect(w * 0.12, h * 0.42, w * 0.88, h, w * 0.16, coat);                       // coat
    c.polygon({{w * 0.38, h * 0.42}, {w * 0.62, h * 0.42}, {w * 0.5, h * 0.56}}, skin); // collar
    c.roundRect(w * 0.43, h * 0.32, w * 0.57, h * 0.44, w * 0.03, skin);                // neck
    c.ellipse(w * 0.5, h * 0.2, w * 0.26, h * 0.16, hair);                              // hair
    c.ellipse(w * 0.5, h * 0.24, w * 0.2, h * 0.14, skin);                              // face
    c.roundRect(w * 0.29, h * 0.06, w * 0.71, h * 0.15, w * 0.08, hair);                // fringe
    c.ellipse(w * 0.42, h * 0.25, w * 0.025, h * 0.022, eye);
    c.ellipse(w * 0.58, h * 0.25, w * 0.025, h * 0.022, eye);
    c.roundRect(w * 0.46, h * 0.32, w * 0.54, h * 0.325, 1, {190, 110, 110, 255}); // mouth
    return c;
}

Canvas messageWindow(const StarterLayout& l) {
    Canvas c(l.skinW, l.skinH);
    // r is the corner radius. b is the rim width, at least 2 pixels.
    const double r = l.px(16), b = std::max(2, l.px(3));
    // The tab for the speaker's name, then the window, then the tab's fill over the window's rim.
    c.roundRect(0, 0, l.tabW, l.tabH + r, r, {230, 176, 94, 255});
    c.roundRect(b, b, l.tabW - b, l.tabH + r, r - b, {58, 46, 72, 240});
    c.roundRect(0, l.tabH, l.skinW, l.skinH, r, {230, 230, 240, 255});
    c.roundRect(b, l.tabH + b, l.skinW - b, l.skinH - b, r - b, {24, 28, 52, 225});
    return c;
}

Canvas waitIcon(const StarterLayout& l) {
    const double n = l.waitIcon;
    Canvas c(l.waitIcon, l.waitIcon);
    // A downward-pointing triangle inside the square canvas.
    c.polygon({{n * 0.1, n * 0.25}, {n * 0.9, n * 0.25}, {n * 0.5, n * 0.85}}, {250, 210, 110, 255});
    return c;
}

} // namespace

// Each picture is drawn only when its turn comes and is saved at once. The first failure stops the
// run, and files already written stay in place.
bool drawStarterArt(const StarterLayout& l, const std::string& imagesDir, std::string& error) {
    // The lambdas hold l by reference; they are called only inside this function.
    std::vector<std::pair<std::string, std::function<Canvas()>>> images = {
        {"bg_title.png",
         [&] {
             return background(l, {12, 16, 40, 255}, {60, 50, 100, 255}, {240, 236, 210, 255},
                               {30, 34, 66, 255}, {20, 22, 44, 255});
         }},
        {"bg_day.png",
         [&] {
             return background(l, {110, 170, 230, 255}, {210, 230, 245, 255}, {255, 245, 200, 255},
                               {120, 170, 120, 255}, {80, 140, 90, 255});
         }},
        {"bg_evening.png",
         [&] {
             return background(l, {70, 60, 120, 255}, {250, 170, 110, 255}, {255, 210, 150, 255},
                               {90, 70, 100, 255}, {50, 40, 70, 255});
         }},
        {"chara_guide.png", [&] { return character(l); }},
        {"message_window.png", [&] { return messageWindow(l); }},
        {"backlog_window.png",
         [&] {
             // The backlog picture is px(30) larger than the log area on every side.
             return artPlate(l.logW + 2 * l.px(30), l.logH + 2 * l.px(30), l.px(18), {18, 20, 40, 235},
                             {230, 230, 240, 255}, std::max(2, l.px(4)));
         }},
        {"wait_icon.png", [&] { return waitIcon(l); }},
        {"ui_panel.png",
         [&] {
             return artPlate(l.panelW, l.panelH, l.px(18), {24, 28, 52, 240}, {230, 230, 240, 255}, l.px(4));
         }},
        {"ui_msgbox.png",
         [&] {
             return artPlate(l.boxW, l.boxH, l.px(18), {24, 28, 52, 240}, {230, 230, 240, 255}, l.px(4));
         }},
        {"ui_track.png",
         [&] {
             // A radius of half the height gives the track fully rounded ends.
             return artPlate(l.trackLength, l.trackH, l.trackH / 2.0, {50, 60, 100, 255},
                             {230, 230, 240, 255}, std::max(1, l.px(2)));
         }},
        {"ui_knob.png",
         [&] {
             return artPlate(l.knobW, l.knobH, l.px(6), {250, 200, 90, 255}, {255, 255, 255, 255}, l.px(3));
         }},
        {"ui_slot.png", [&] { return artPlate(l.slotW, l.slotH, l.px(12), kNight, kRim, l.px(3)); }},
        {"ui_heading.png",
         [&] {
             return artPlate(2 * l.slotStepX + l.slotW, l.px(56), l.px(12), {34, 42, 74, 160},
                             {120, 140, 200, 160}, l.px(2));
         }},
        {"ui_backdrop.png",
         [&] {
             // A flat, translucent full-view fill with no shape drawn on it.
             return Canvas(l.width, l.height, {10, 12, 30, 225});
         }},
    };
    // Each of the three states adds three plates: nine files in all.
    for (const PlateState& state : kStates) {
        const std::string suffix = state.suffix;
        // state is captured by copy, so each lambda keeps its own colours after the loop moves on.
        images.emplace_back("ui_button" + suffix + ".png", [&, state] {
            return artPlate(l.buttonW, l.buttonH, l.px(10), state.fill, state.rim, l.px(3));
        });
        images.emplace_back("ui_small" + suffix + ".png", [&, state] {
            return artPlate(l.smallW, l.smallH, l.px(10), state.fill, state.rim, l.px(3));
        });
        images.emplace_back("ui_quick" + suffix + ".png", [&, state] {
            return artPlate(l.quickW, l.quickH, l.px(8), state.fill, state.rim, l.px(2));
        });
    }
    for (const auto& [name, draw] : images) {
        const std::string path = imagesDir + "/" + name;
        if (!draw().save(path)) {
            error = "cannot write '" + path + "'";
            return false;
        }
    }
    return true;
}

} // namespace corvel

// The scripts, settings and replay test of a new novel. Every place on screen comes from the
// layout, so a novel made at another size lines up the same way; the replay test clicks where the
// buttons are and waits for the lines the script has, so it passes on the novel as it was made.

#include "new/Starter.hpp"

#include <string>
#include <vector>

namespace corvel {

namespace {

// Turns an int into its decimal text so it can be spliced into a script line; for example, n(-1)
// gives "-1".
std::string n(int value) {
    return std::to_string(value);
}

// A script built line by line, remembering the numbers of the lines the replay test waits for.
class Script {
public:
    // Stores the line exactly as given and returns the script, so appends chain as in s << "a" <<
    // "b". An empty string becomes a blank line in the output.
    Script& operator<<(const std::string& line) {
        m_lines.push_back(line);
        return *this;
    }
    /** The number of the line added next. */
    int next() const { return static_cast<int>(m_lines.size()) + 1; }
    // Puts a newline after every stored line, so the nth line added sits on line n of the file,
    // which is what next() counts on. A script with no lines gives "".
    std::string text() const {
        std::string out;
        for (const std::string& line : m_lines)
            out += line + "\n";
        return out;
    }

private:
    // One entry per script line, in the order the lines were added.
    std::vector<std::string> m_lines;
};

// Every text box, text and button caption in the scripts names this font file.
const std::string kFont = "DejaVuSans.ttf";

// A plate in three states: "name.png name_touch.png name_click.png".
std::string plate(const std::string& name) {
    // For example, plate("ui_small") gives "ui_small.png ui_small_touch.png ui_small_click.png".
    return name + ".png " + name + "_touch.png " + name + "_click.png";
}

// Integer midpoint of a rectangle as "x y", for the replay test's clicks; x 100, y 50, w 300, h 61
// gives "250 80", because 61 / 2 is 30.
std::string centre(int x, int y, int w, int h) {
    return n(x + w / 2) + " " + n(y + h / 2);
}

// What the settings screen edits: the slider's setting word and its label.
struct Slider {
    // The setting word handed to trackbar; it is also spliced into the element names
    // set_<setting>, set_<setting>_label and set_<setting>_track.
    const char* setting;
    // A label of several words is wrapped in single quotes, the way the scripts quote such values.
    const char* label;
};
// One row of the settings screen per entry, drawn top to bottom in this order and rowStep apart.
const Slider kSliders[] = {
    {"master_vol", "'Master volume'"}, {"bgm", "Music"},
    {"sfx", "'Sound effects'"},        {"voice", "Voices"},
    {"textSpeed", "'Text speed'"},     {"autoSpeed", "'Auto speed'"},
};

// Builds window.txt. Its first part builds the backlog box and then the message box with the quick
// menu, and ends at script_fin. The "close" bookmark after it fades those elements out again. The
// backlog skin sits px(30) left of and above its text box.
std::string windowScript(const StarterLayout& l) {
    Script s;
    s << "// The story's window: the message window with the speaker's name tab, the quick menu and the"
      << "// backlog. The story calls it once before its first line of text:  script window.txt"
      << "// and takes it away again with:  script window.txt close"
      << ""
      << "// The backlog is a text box of its own, hidden until it opens (the Log button, or the wheel"
      << "// turned up); turning the wheel down past the newest line closes it."
      << "textbox log " + n(l.logX) + " " + n(l.logY) + " 50 " + n(l.logW) + " " + n(l.logH) + " " + kFont +
             " " + n(l.font) + " noCamera"
      << "useTextbox log"
      << "textboxSkin backlog_window.png " + n(l.logX - l.px(30)) + " " + n(l.logY - l.px(30))
      << "textWordWrap true"
      << "backlogConfig log"
      << "keyTrigger wheel.up fadein backlog"
      << ""
      << "// The message window: a text box (name x y layer width height font size) over its skin."
      << "// Text speed -1 follows the player's setting; every text line waits for a click."
      << "textbox msg " + n(l.textX) + " " + n(l.textY) + " 10 " + n(l.textW) + " " + n(l.textH) + " " +
             kFont + " " + n(l.font) + " noCamera"
      << "useTextbox msg"
      << "textboxSkin message_window.png " + n(l.skinX) + " " + n(l.skinY) << "textWordWrap true"
      << "textSpeed -1"
      << "textAutoWait on"
      << ""
      << "// The quick menu. System buttons stay on screen and never answer a choice; the names start"
      << "// with ^ so that save pictures leave them out. Auto and Skip show which mode is on; a right"
      << "// click (or the same button again) returns to normal reading.";
    // Each row holds a name, a caption and the action run on a click. The fadeout under "bookmark
    // close" repeats these names, so a row added here needs its name added there too.
    const char* quick[][3] = {
        {"^qm_save", "Save", "script saveload.txt save"},
        {"^qm_load", "Load", "script saveload.txt load"},
        {"^qm_auto", "Auto", "textProgress 1"},
        {"^qm_skip", "Skip", "textProgress 2"},
        {"^qm_log", "Log", "fadein backlog"},
        {"^qm_settings", "Settings", "script settings.txt"},
    };
    // The quick buttons run left to right from quickX0, quickStep apart, all at quickY on layer
    // 40.
    int x = l.quickX0;
    for (const auto& [name, caption, action] : quick) {
        // The caption size is 9/10 of smallFont with integer division, so smallFont 20 gives 18.
        // The caption follows a lone double quote, as text lines do.
        s << "sysButton " + std::string(name) + " " + plate("ui_quick") + " " + n(x) + " " + n(l.quickY) +
                 " 40 noCamera " + action
          << "btnText " + std::string(name) + " " + kFont + " " + n(l.smallFont * 9 / 10) + " \"" + caption;
        x += l.quickStep;
    }
    // script_fin ends the plain call; the bookmark after it is reached only by naming it, as in
    // "script window.txt close".
    s << "script_fin"
      << ""
      << "bookmark close"
      << "fadeout msg, speaker, ^qm_save, ^qm_load, ^qm_auto, ^qm_skip, ^qm_log, ^qm_settings 0";
    return s.text();
}

// Builds speaker.txt with two bookmarks. "say" draws the name as the text element speaker on layer
// 11, one above the message box on layer 10, and records it in backlogName. "nobody" removes the
// name and empties backlogName.
std::string speakerScript(const StarterLayout& l) {
    Script s;
    s << "// Who speaks, in one line of the story:"
      << "//     script speaker.txt say Aoi"
      << "//     script speaker.txt say 'Old Sailor'      (a name of several words goes in quotes)"
      << "//     script speaker.txt nobody                 (narration: no name)"
      << "// It writes the name in the message window's tab and sets backlogName, the name the backlog"
      << "// writes above the lines that follow. The words after a bookmark's name receive the values"
      << "// the script line passes; their names start with an underscore, and {{_name}} reads them."
      << "bookmark say _name"
      << "text speaker " + n(l.nameX) + " " + n(l.nameY) + " 11 " + kFont + " " + n(l.font) +
             " noCamera {{_name}}"
      << "var backlogName = '{{_name}}'"
      << "script_fin"
      << ""
      << "bookmark nobody"
      << "fadeout speaker 0"
      << "var backlogName = ''";
    return s.text();
}

std::string msgboxScript(const StarterLayout& l) {
    // The Yes and No buttons sit symmetrically about the box's centre, each px(40) away from it.
    // With boxX 200, boxW 800, px(40) = 40 and smallW 160, that puts Yes at 400 and No at 640.
    // answerY puts both px(30) above the box's bottom edge.
    const int yesX = l.boxX + l.boxW / 2 - l.px(40) - l.smallW, noX = l.boxX + l.boxW / 2 + l.px(40);
    const int answerY = l.boxY + l.boxH - l.smallH - l.px(30);
    Script s;
    s << "// The confirmation box. The engine runs this script on top of the current one whenever it must"
      << "// ask: a dialog line, saving over a taken slot, loading, deleting a slot, and closing the window."
      << "// The question is in the variable msg_str (the Msg_ texts of Commands.xml). Yes and No answer"
      << "// it (msgvar yes / msgvar no) and let this script read on, so it takes the box away and ends."
      << "// The text is one line, not wrapped: the longest built-in question has 59 letters."
      << "cg msg_panel ui_msgbox.png " + n(l.boxX) + " " + n(l.boxY) + " 900 noCamera"
      << "text msg_text " + n(l.boxX + l.px(40)) + " " + n(l.boxY + l.px(40)) + " 901 " + kFont + " " +
             n(l.smallFont * 11 / 10) + " noCamera {{msg_str}}"
      << "sysButton msg_yes " + plate("ui_small") + " " + n(yesX) + " " + n(answerY) +
             " 902 noCamera msgvar yes"
      << "btnText msg_yes " + kFont + " " + n(l.font) + " \"Yes"
      << "sysButton msg_no " + plate("ui_small") + " " + n(noX) + " " + n(answerY) + " 902 noCamera msgvar no"
      << "btnText msg_no " + kFont + " " + n(l.font) + " \"No"
      << "wait msgboxSelect"
      << "fadeout msg_panel, msg_text, msg_yes, msg_no 0";
    return s.text();
}

// Builds saveload.txt. The loop writes the save bookmark and then the load bookmark. Save ends in
// "jump back" to skip over the load part; load falls straight into the shared back bookmark
// because it is written last.
std::string saveLoadScript(const StarterLayout& l) {
    Script s;
    s << "// The save and load screen, called with:  script saveload.txt save   (or load)"
      << "// Six slots; each is a button that shows its save's picture once the slot holds one. Saving over"
      << "// a taken slot, loading and deleting (a right click on a taken save slot) ask first, through the"
      << "// confirmation box. While this script runs only its own buttons react (btnAliveRegion). The"
      << "// names start with ^ so that the pictures of saves leave this screen out; a ^ name keeps images"
      << "// and buttons out of them, not text, so the heading is a button's caption.";
    // The mode word also names the slot action, so each slot runs "saveslot N" or "loadslot N".
    for (const char* mode : {"save", "load"}) {
        const std::string word = mode;
        s << "bookmark " + word << "btnAliveRegion"
          << "cg ^sl_backdrop ui_backdrop.png 0 0 59 noCamera"
          << "sysButton ^sl_title ui_heading.png " + n(l.slotX0) + " " + n(l.slotsTitleY) +
                 " 60 noCamera none"
          << "btnText ^sl_title " + kFont + " " + n(l.px(30)) + " \"" +
                 (word == "save" ? "Save: choose a slot (a right click deletes one)" : "Load: choose a slot");
        // Three columns and two rows: i % 3 picks the column and i / 3 the row, so slot 5 (i = 4)
        // sits in column 1 of row 1.
        for (int i = 0; i < 6; ++i)
            s << "sysButton ^sl_" + n(i + 1) + " ui_slot.png " + n(l.slotX0 + (i % 3) * l.slotStepX) + " " +
                     n(l.slotY0 + (i / 3) * l.slotStepY) + " 60 noCamera " + word + "slot " + n(i + 1);
        if (word == "save")
            s << "jump back"
              << "";
    }
    // Back is a plain button, not a sysButton, so clicking it ends "wait buttonSelect" the way
    // Start does on the title. The fadeout then removes the backdrop, the heading, the six slots
    // and Back.
    s << ""
      << "bookmark back"
      << "button ^sl_back " + plate("ui_small") + " " + n(l.backX) + " " + n(l.backY) + " 60 noCamera none"
      << "btnText ^sl_back " + kFont + " " + n(l.font) + " \"Back"
      << "wait buttonSelect"
      << "fadeout ^sl_backdrop, ^sl_title, ^sl_1, ^sl_2, ^sl_3, ^sl_4, ^sl_5, ^sl_6, ^sl_back 0";
    return s.text();
}

// Builds settings.txt. names gathers each element's name as it is written, so the final fadeout
// removes exactly what was put up. y moves down one rowStep per slider, and the window row takes
// the y after the last slider.
std::string settingsScript(const StarterLayout& l) {
    Script s;
    s << "// The settings screen, called with:  script settings.txt"
      << "// Each slider edits a setting of Config.xml and writes it back at once: the volumes (0-100)"
      << "// and the speeds (milliseconds per letter: further right is slower). The three window buttons"
      << "// switch the launcher's window; the one in force looks touched. Back ends the screen."
      << "btnAliveRegion"
      << "cg set_panel ui_panel.png " + n(l.panelX) + " " + n(l.panelY) + " 60 noCamera"
      << "text set_title " + n(l.labelX) + " " + n(l.panelY + l.px(24)) + " 61 " + kFont + " " + n(l.px(32)) +
             " noCamera Settings";
    std::string names = "set_panel, set_title";
    int y = l.rowY0;
    for (const Slider& slider : kSliders) {
        const std::string id = slider.setting;
        // Centres the label on the knob, less 7/10 of smallFont: with y 200, knobH 40 and
        // smallFont 20, the label goes at 200 + 20 - 14 = 206. The track starts at the knob's
        // centre and is centred on the row vertically.
        s << "text set_" + id + "_label " + n(l.labelX) + " " + n(y + l.knobH / 2 - l.smallFont * 7 / 10) +
                 " 61 " + kFont + " " + n(l.smallFont) + " noCamera " + slider.label
          << "cg set_" + id + "_track ui_track.png " + n(l.knobX + l.knobW / 2) + " " +
                 n(y + l.knobH / 2 - l.trackH / 2) + " 61 noCamera"
          << "trackbar set_" + id + " " + n(l.knobX) + " " + n(y) + " 62 " + n(l.trackLength) + " " + id +
                 " ui_knob.png";
        names += ", set_" + id + "_label, set_" + id + "_track, set_" + id;
        y += l.rowStep;
    }
    s << "text set_mode_label " + n(l.labelX) + " " + n(y + l.smallH / 2 - l.smallFont * 7 / 10) + " 61 " +
             kFont + " " + n(l.smallFont) + " noCamera Window";
    names += ", set_mode_label";
    // Each row holds a button name, a caption and the word passed after "screen" when the button
    // is clicked.
    const char* modes[][3] = {{"set_window", "Window", "1"},
                              {"set_fullscreen", "'Full screen'", "0"},
                              {"set_fullwindow", "'Full window'", "2"}};
    int x = l.knobX;
    for (const auto& [name, caption, mode] : modes) {
        s << "sysButton " + std::string(name) + " " + plate("ui_small") + " " + n(x) + " " + n(y) +
                 " 62 noCamera screen " + mode
          << "btnText " + std::string(name) + " " + kFont + " " + n(l.smallFont) + " \"" +
                 (caption[0] == '\'' ? std::string(caption + 1, std::string(caption).size() - 2) : caption);
        names += ", " + std::string(name);
        // The window buttons run left to right, px(10) apart.
        x += l.smallW + l.px(10);
    }
    // Back sits in the panel's bottom-right corner, px(40) in from the right edge and px(30) up
    // from the bottom.
    s << "button set_back " + plate("ui_small") + " " + n(l.panelX + l.panelW - l.smallW - l.px(40)) + " " +
             n(l.panelY + l.panelH - l.smallH - l.px(30)) + " 62 noCamera none"
      << "btnText set_back " + kFont + " " + n(l.font) + " \"Back"
      << "wait buttonSelect"
      << "fadeout " + names + ", set_back 0";
    return s.text();
}

// The lines of the main script that the replay test waits for.
struct MainLines {
    // One-based line numbers in main.txt that mainScript records for replayTest; 0 means a line
    // was never recorded.
    int titleWait = 0, firstText = 0, secondText = 0, question = 0, choiceWait = 0, dayText = 0, endText = 0;
};

// Fills at by reading s.next() just before the line to record, so lines added or removed elsewhere
// in the script still give the replay test the right numbers. The script jumps to the title at
// once, so the story runs only after Start ends the title's wait. The ending falls through into
// the title section.
std::string mainScript(const StarterLayout& l, const std::string& title, MainLines& at) {
    // Centres the choice buttons across the screen.
    const int choiceX = (l.width - l.buttonW) / 2;
    Script s;
    s << "// " + title + ": the main script. The engine reads it from the top, one line at a time: a command"
      << "// and its words, or a line of text. Comments start with two slashes."
      << "jump title"
      << ""
      << "// ------------------------------------------------------------------------------------------"
      << "// The story"
      << "bookmark start"
      << "script window.txt"
      << "bg bg_day.png"
      << "// An image: name, file (in Images/), x, y, layer. A leading full stop waits for the animation."
      << "cg guide chara_guide.png " + n(l.charX) + " " + n(l.charY) + " 5"
      << ".fadein guide 500"
      << "script speaker.txt say Guide";
    at.firstText = s.next();
    s << "\"Welcome to your new novel! Click, or press Space, to read on.";
    at.secondText = s.next();
    s << "\"A line of text starts with a double quote. Lines after it are text too, until a tilde."
      << "~script speaker.txt say You"
      << "\"So, where do we begin?"
      << "~script speaker.txt say Guide"
      << "// A choice: two buttons, each running its line when clicked (here a jump to a bookmark)."
      << "button choice_day " + plate("ui_button") + " " + n(choiceX) + " " + n(l.choiceY0) +
             " 30 noCamera jump day"
      << "btnText choice_day " + kFont + " " + n(l.font) + " \"Stay in the sun"
      << "button choice_evening " + plate("ui_button") + " " + n(choiceX) + " " +
             n(l.choiceY0 + l.choiceStep) + " 30 noCamera jump evening"
      << "btnText choice_evening " + kFont + " " + n(l.font) + " \"Wait for the evening";
    at.question = s.next();
    s << "\"With a choice. Which one?";
    // The tilde ends the question's text, and the wait follows on the same line, so this is the
    // line the novel sits on while the buttons are up.
    at.choiceWait = s.next();
    s << "~wait buttonSelect"
      << ""
      << "bookmark day"
      << "fadeout choice_day, choice_evening 0"
      << "var route = 'day'";
    at.dayText = s.next();
    s << "\"The sun it is. The story is yours from here: write it in Scripts/main.txt."
      << "~jump ending"
      << ""
      << "bookmark evening"
      << "fadeout choice_day, choice_evening 0"
      << "var route = 'evening'"
      << "bg bg_evening.png"
      << "\"The evening, then. The sky turns orange while we wait."
      << "~jump ending"
      << ""
      << "bookmark ending"
      << "script speaker.txt nobody";
    at.endText = s.next();
    s << "\"The end. Thank you for playing."
      << "~script window.txt close"
      << "fadeout guide 0"
      << "clear"
      << ""
      << "// ------------------------------------------------------------------------------------------"
      << "// The title screen. Start is a plain button: it ends the wait for a button and the script reads"
      << "// on. Load and Settings are system buttons that call their screens on top of the title; Quit"
      << "// asks through the confirmation box (Scripts/msgbox.txt) before it ends the game."
      << "bookmark title"
      << "clear"
      << "bg bg_title.png"
      << "text title_name " + n(l.titleX) + " " + n(l.titleY) + " 20 " + kFont + " " + n(l.titleFont) +
             " noCamera " + title;
    // Each row holds a name, a caption and an action. Start's action is none: it only ends the
    // title's wait. Quit goes through dialog and so through the confirmation box.
    const char* menu[][3] = {{"title_start", "Start", "none"},
                             {"title_load", "Load", "script saveload.txt load"},
                             {"title_settings", "Settings", "script settings.txt"},
                             {"title_quit", "Quit", "dialog 'Quit the game?' endGame"}};
    // The rows run down from menuY0, menuStep apart. replayTest clicks Quit at menuY0 + 3 *
    // menuStep, so Quit must stay fourth.
    int y = l.menuY0;
    for (const auto& [name, caption, action] : menu) {
        // Only Start is a plain button, so only Start ends "wait buttonSelect"; the others are
        // sysButtons.
        const std::string word = std::string(name) == "title_start" ? "button " : "sysButton ";
        s << word + name + " " + plate("ui_button") + " " + n(l.menuX) + " " + n(y) + " 20 noCamera " + action
          << "btnText " + std::string(name) + " " + kFont + " " + n(l.font) + " \"" + caption;
        y += l.menuStep;
    }
    // The test waits for this line twice: at launch, and again when the ending falls through into
    // the title.
    at.titleWait = s.next();
    s << "wait buttonSelect"
      << "fadeout title_name, title_start, title_load, title_settings, title_quit 0"
      << "jump start";
    return s.text();
}

// Works out each click point from the same layout formulas the scripts use. start and quit are
// menu rows 0 and 3, day is the first choice button, and yes matches msgboxScript's yesX and
// answerY. story is the centre of the screen's top half. A layout formula changed in one place
// must be changed in the other too.
std::string replayTest(const StarterLayout& l, const MainLines& at) {
    const std::string start = centre(l.menuX, l.menuY0, l.buttonW, l.buttonH);
    const std::string quit = centre(l.menuX, l.menuY0 + 3 * l.menuStep, l.buttonW, l.buttonH);
    const std::string story = centre(0, 0, l.width, l.height / 2);
    const std::string day = centre((l.width - l.buttonW) / 2, l.choiceY0, l.buttonW, l.buttonH);
    const std::string yes = centre(l.boxX + l.boxW / 2 - l.px(40) - l.smallW,
                                   l.boxY + l.boxH - l.smallH - l.px(30), l.smallW, l.smallH);
    // Waits up to 10000 milliseconds for the script to reach the given line.
    auto line = [](int number) { return "until 10000 line " + n(number); };
    std::string t;
    t += "# The new novel played from its title to its end, as a player sees it. Run it with\n"
         "#   corvel test NOVEL_DIR NOVEL_DIR/tests/first.crvtest\n"
         "# Each step is one line (the README lists them). `until` waits for what it names, at most the\n"
         "# milliseconds given; `until ... text whole` waits until the text on screen has flowed in\n"
         "# completely, so that the click after it reads on. When you change the story, change the line\n"
         "# numbers here; `screenshot NAME.png` steps compare pictures (make them with --update).\n";
    t += line(at.titleWait) + "          # the title waits for a button\n";
    t += "expect script main.txt\n";
    t += "until 10000 pixel 2 2 12 16 40 4  # the title's night sky\n";
    t += "wait 400\n";
    t += "click " + start + "              # Start\n";
    t += line(at.firstText) + "\n";
    t += "expect var backlogName Guide\n";
    t += "until 10000 text whole\n";
    // Reading on is done by a click here, by Space two steps later and by Return after that.
    t += "click " + story + "\n";
    t += line(at.secondText) + "\n";
    t += "until 10000 text whole\n";
    t += "key space\n";
    t += "until 10000 var backlogName You\n";
    t += "until 10000 text whole\n";
    t += "key Return\n";
    t += line(at.question) + "          # the question; the buttons are up\n";
    t += "until 10000 text whole\n";
    t += "click " + story + "\n";
    t += line(at.choiceWait) + "          # the novel waits for a button\n";
    t += "expect var route -\n";
    t += "wait 300\n";
    t += "click " + day + "              # Stay in the sun\n";
    t += line(at.dayText) + "\n";
    t += "expect var route day\n";
    t += "until 10000 text whole\n";
    t += "click " + story + "\n";
    t += line(at.endText) + "          # the end\n";
    t += "until 10000 text whole\n";
    t += "click " + story + "\n";
    // The same wait line as at the start, since the ending falls through into the title section.
    t += line(at.titleWait) + "          # the title again\n";
    t += "wait 400\n";
    t += "click " + quit + "              # Quit: the confirmation box\n";
    t += "until 10000 script msgbox.txt\n";
    t += "wait 400\n";
    t += "click " + yes + "              # Yes\n";
    t += "until 10000 ended\n";
    return t;
}

} // namespace

// Maps each path inside the novel's folder to its text. mainScript must run before replayTest
// because it fills in at.
std::map<std::string, std::string> starterTexts(const StarterLayout& l, const std::string& title) {
    MainLines at;
    std::map<std::string, std::string> texts;
    texts["Scripts/main.txt"] = mainScript(l, title, at);
    texts["Scripts/window.txt"] = windowScript(l);
    texts["Scripts/speaker.txt"] = speakerScript(l);
    texts["Scripts/msgbox.txt"] = msgboxScript(l);
    texts["Scripts/saveload.txt"] = saveLoadScript(l);
    texts["Scripts/settings.txt"] = settingsScript(l);
    texts["tests/first.crvtest"] = replayTest(l, at);
    // MsgboxScript names msgbox.txt, which holds the confirmation box that dialog and the engine's
    // own questions open.
    texts["Config.xml"] =
        "<?xml version=\"1.0\"?>\n"
        "<Ferncastle>\n"
        "\t<Settings MsgboxScript=\"msgbox.txt\" />\n"
        "\t<GameSettings sysWaitInputIcon=\"wait_icon.png\" sysMasterVolume=\"100\" "
        "sysBgmVolume=\"80\" sysSfxVolume=\"80\" sysVoiceVolume=\"100\" sysTextSpeed=\"30\" "
        "sysAutoSpeed=\"40\" sysAutoWait=\"2000\" />\n"
        "</Ferncastle>\n";
    return texts;
}

} // namespace corvel

// corvel new: writes a complete novel a writer starts from (title screen, message window, quick
// menu, save and load, settings, confirmation box, backlog, a first scene with a choice, and its own
// replay test), with generated pictures and a font with its licence, so that `corvel NOVEL_DIR`
// plays it at once.

#include "corvel_commands.hpp"
#include "corvel_host.hpp"
#include "new/Starter.hpp"
#include "new/StarterFiles.hpp"

#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace corvel {

namespace {

namespace fs = std::filesystem;

// Prints the help to the stream it is given: stdout when --help asks for it and exit status 0
// follows, stderr when the command line is wrong and exit status 2 follows.
void newUsage(FILE* out) {
    std::fprintf(
        out,
        "Usage: corvel new NOVEL_DIR [--title TEXT] [--size WxH]\n"
        "Writes a new novel into NOVEL_DIR (which must not exist, or be empty): a title screen,\n"
        "a message window with a name tab, a quick menu, save and load screens, settings, a\n"
        "confirmation box, the backlog and a first scene with a choice, with its replay test in\n"
        "NOVEL_DIR/tests/. Play it with: corvel NOVEL_DIR\n"
        "\n"
        "Options:\n"
        "  -t, --title TEXT    the novel's title, shown on its title screen (default: the folder's name)\n"
        "  -S, --size WxH      the size the novel is laid out for (default: 1280x720; play it with\n"
        "                      the same -W and -H)\n"
        "  -h, --help          show this help and exit\n");
}

// Splits at the first 'x': the text before it is the width and the text after it is the height, so
// "1920x1080" gives 1920 and 1080. Both must also lie within 320x200 to 7680x4320. On false the
// caller exits at once, so values written before a range check fails are never used.
bool parseSizePair(const char* text, long& width, long& height) {
    const char* x = std::strchr(text, 'x');
    if (!x)
        return false;
    const std::string w(text, static_cast<std::size_t>(x - text));
    return parsePositive(w.c_str(), width) && parsePositive(x + 1, height) && width >= 320 && height >= 200 &&
           width <= 7680 && height <= 4320;
}

// A title goes into a script line as words: no line breaks, no comment marker, no variable braces.
std::string scriptWords(const std::string& text) {
    // Whitespace runs become one space, and leading whitespace is dropped because out is still
    // empty. Other control bytes below 0x20 are dropped, while bytes from 0x80 up are kept, so
    // UTF-8 titles survive.
    std::string out;
    for (const char c : text) {
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        if (space) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else if (static_cast<unsigned char>(c) >= 0x20) {
            out += c;
        }
    }
    // Each pass removes only one character of a match, and the search repeats until none is left:
    // "a///b" becomes "a//b" and then "a/b". "{{{x}}}" ends as "{x}".
    for (const char* bad : {"//", "{{", "}}"})
        for (std::size_t at; (at = out.find(bad)) != std::string::npos;)
            out.erase(at, 1);
    // Trimming comes after the marker removal, because removing "//" from "a //" leaves a trailing
    // space.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The stream state is checked after close, so a failed open, a short write or a failed flush all
// give false. The parent folder must already exist; newMain makes every subfolder before any file
// is written.
bool writeFile(const fs::path& path, const void* data, std::size_t size, std::string& error) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
        error = "cannot write '" + path.string() + "'";
        return false;
    }
    return true;
}

} // namespace

int newMain(int argc, char** argv) {
    long width = 1280, height = 720;
    std::string title;
    const option options[] = {
        {"title", required_argument, nullptr, 't'},
        {"size", required_argument, nullptr, 'S'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    for (int c; (c = getopt_long(argc, argv, "t:S:h", options, nullptr)) != -1;) {
        switch (c) {
        case 't':
            title = optarg;
            break;
        case 'S':
            if (!parseSizePair(optarg, width, height)) {
                std::fprintf(stderr,
                             "corvel new: --size needs WIDTHxHEIGHT from 320x200 to 7680x4320, not '%s'\n",
                             optarg);
                return 2;
            }
            break;
        case 'h':
            newUsage(stdout);
            return 0;
        default:
            newUsage(stderr);
            return 2;
        }
    }
    // Exactly one positional argument, the novel folder, must remain after the options.
    if (optind != argc - 1) {
        newUsage(stderr);
        return 2;
    }
    const fs::path folder = argv[optind];
    std::error_code ec;
    // Refuses an existing plain file or a non-empty folder. A missing folder or an empty one is
    // accepted.
    if (fs::exists(folder, ec) && !(fs::is_directory(folder, ec) && fs::is_empty(folder, ec))) {
        std::fprintf(stderr, "corvel new: '%s' already exists and is not an empty folder; nothing written\n",
                     folder.c_str());
        return 1;
    }
    // Without --title, the default is the last name of the absolute, normalised path, so "." or
    // "../story" names the real folder. Each later fallback covers an empty result from the step
    // before. "My Novel" is used when cleaning leaves nothing, for example a title made only of
    // spaces.
    if (title.empty())
        title = fs::absolute(folder, ec).lexically_normal().filename().string();
    if (title.empty())
        title = folder.filename().string();
    title = scriptWords(title);
    if (title.empty())
        title = "My Novel";

    std::string error;
    // Reports whatever message the failing step left in error. Files and folders written before
    // the failure stay on disk.
    auto failed = [&] {
        std::fprintf(stderr, "corvel new: %s\n", error.c_str());
        return 1;
    };
    // create_directories also makes the novel folder itself on the first pass. BGM, SFX and Voices
    // stay empty unless the starter files below put something there.
    for (const char* sub : {"Scripts", "Images", "Fonts", "BGM", "SFX", "Voices", "tests"}) {
        fs::create_directories(folder / sub, ec);
        if (ec) {
            error = "cannot make the folder '" + (folder / sub).string() + "': " + ec.message();
            return failed();
        }
    }
    // The casts are exact, because parseSizePair already limited both values to at most 7680.
    const StarterLayout layout(static_cast<int>(width), static_cast<int>(height));
    if (!drawStarterArt(layout, (folder / "Images").string(), error))
        return failed();
    for (const StarterFile& file : starterFiles())
        if (!writeFile(folder / file.name, file.data, file.size, error))
            return failed();
    for (const auto& [name, text] : starterTexts(layout, title))
        if (!writeFile(folder / name, text.data(), text.size(), error))
            return failed();

    // The -W and -H flags appear in the printed commands only when the size differs from the
    // 1280x720 default, for example " -W 1920 -H 1080". This way the play and test commands use
    // the same size the layout was drawn for.
    const std::string size = width == 1280 && height == 720
                                 ? std::string()
                                 : " -W " + std::to_string(width) + " -H " + std::to_string(height);
    std::printf("corvel new: wrote the novel '%s' into %s\n"
                "  play it:    corvel%s %s\n"
                "  check it:   corvel lint %s\n"
                "  replay it:  corvel test%s %s %s/tests/first.crvtest\n"
                "The story starts in %s/Scripts/main.txt.\n",
                title.c_str(), folder.c_str(), size.c_str(), folder.c_str(), folder.c_str(), size.c_str(),
                folder.c_str(), folder.c_str(), folder.c_str());
    return 0;
}

} // namespace corvel

/*
 * Forwards each question about the running novel to the function installed for it, and returns the
 * neutral answer when that entry is null. install copies the whole table at once, so an entry left
 * empty in a later call returns to its neutral answer.
 */
#include "base/NovelSeam.hpp"

namespace crv::seam {

namespace {
// Plain function pointers: constant-initialised, so a question asked during static start-up or
// shutdown is safe. Written by the host's thread; the log's thread never asks.
constinit Answers g_answers{};
} // namespace

void install(const Answers& answers) {
    g_answers = answers;
}

bool playing() {
    return g_answers.playing ? g_answers.playing() : false;
}

int gameStartLine() {
    return g_answers.gameStartLine ? g_answers.gameStartLine() : 0;
}

bool hasScript() {
    return g_answers.hasScript ? g_answers.hasScript() : false;
}

int mainLine() {
    return g_answers.mainLine ? g_answers.mainLine() : 0;
}

void setMainLine(int line) {
    if (g_answers.setMainLine)
        g_answers.setMainLine(line);
}

int currentLine() {
    return g_answers.currentLine ? g_answers.currentLine() : 0;
}

std::uint8_t currentScriptType() {
    // 1 is SCRIPT_MAIN, the kind reported when no parser exists.
    return g_answers.currentScriptType ? g_answers.currentScriptType() : 1;
}

std::wstring currentScriptName() {
    return g_answers.currentScriptName ? g_answers.currentScriptName() : std::wstring();
}

std::wstring word(const std::wstring& key) {
    return g_answers.word ? g_answers.word(key) : std::wstring();
}

LogGate logGate() {
    return g_answers.logGate ? g_answers.logGate() : LogGate::NoState;
}

void settle() {
    if (g_answers.settle)
        g_answers.settle();
}

std::vector<ParserRecord> parsers() {
    return g_answers.parsers ? g_answers.parsers() : std::vector<ParserRecord>();
}

bool restoreParsers(const std::vector<ParserRecord>& records) {
    // Empty records are refused before the engine is asked, so they change nothing even with
    // restoreParsers installed.
    return !records.empty() && g_answers.restoreParsers && g_answers.restoreParsers(records);
}

} // namespace crv::seam

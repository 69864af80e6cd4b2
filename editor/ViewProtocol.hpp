#pragma once
// The messages between the editor and its view process (corvel-view). Each message is one letter,
// a length, and text fields separated by NUL bytes, so a script of any size travels as it is and a
// field never needs quoting. Plain C++ on both sides: the view process links no Qt.
//
// The view keeps the script as lines (the editor's blocks) and the editor sends only the lines a
// change touched, so a key costs the same at the end of a long script as in a short one.
//
// Editor to view:
//   S seq file line reset [lines...]  hand over the cursor line; with reset 1, the whole script
//                                  follows, one field per line (a line holds no NUL: the editor
//                                  sends U+FFFD for one)
//   U seq file line first removed total [lines...]
//                                  the lines first (0-based) to first + removed - 1 were replaced by
//                                  the lines that follow; the script then has total lines
//   H total checksum               the editor's script as it stands (checksum below): the view
//                                  answers V
//   G 0|1                          leave or enter play-from-here
//   A file                         show an image under the pointer for placing (the next click drops it)
//   B 0|1                          bounding boxes
//   R width height                 the novel's resolution (the scene's coordinates)
//   P x y width height             where the view sits in the editor's widget (keeps the aspect ratio)
//   F path                         write the scene to a PNG file (tests, screenshots)
// View to editor:
//   W window                       ready: the engine's window id
//   D seq                          the frame for script message seq has been presented
//   M kind x y                     pointer in the scene while editing: kind p(ress), m(ove), r(elease)
//                                  (not while an image placed with A follows the pointer)
//   C name width height x y        an image placed with A was dropped at scene point (x, y)
//   I file x y                     a press at scene point (x, y) chose the scene's image of that file
//   L script line                  where reading stands while playing
//   E                              Esc was pressed while playing
//   K ok path                      answer to F
//   V 0|1                          answer to H: 1 the view has the same script; 0 it has not
//   N                              a U did not fit the view's lines
//                                  (after V 0 or N the view wants the whole script in an S, and
//                                  until then drops every U and cursor move)

#include <cstdint>
#include <string>
#include <vector>

namespace crv::edit {

struct sMessage {
    char kind = 0;
    std::vector<std::string> fields;

    const std::string& field(std::size_t i) const {
        static const std::string empty;
        return i < fields.size() ? fields[i] : empty;
    }
    long number(std::size_t i) const {
        try {
            return std::stol(field(i));
        } catch (...) {
            return 0;
        }
    }
};

/** FNV-1a over a script's UTF-8 lines joined with '\n': both sides compute it the same way. */
class Checksum {
public:
    void line(const std::string& text) {
        if (m_lines++)
            add('\n');
        for (const char c : text)
            add(c);
    }
    std::string text() const { return std::to_string(m_hash); }

private:
    void add(char c) {
        m_hash ^= static_cast<unsigned char>(c);
        m_hash *= 1099511628211ull;
    }
    std::uint64_t m_hash = 14695981039346656037ull;
    std::size_t m_lines = 0;
};

/** The bytes of one message. */
inline std::string encode(const sMessage& message) {
    std::string body;
    for (std::size_t i = 0; i < message.fields.size(); ++i) {
        if (i)
            body += '\0';
        body += message.fields[i];
    }
    std::string out(1, message.kind);
    const auto size = static_cast<std::uint32_t>(body.size());
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((size >> shift) & 0xff);
    return out + body;
}

/** Takes whole messages off the front of buffer; a partial one stays for the next read. */
inline std::vector<sMessage> decode(std::string& buffer) {
    std::vector<sMessage> out;
    std::size_t at = 0;
    while (buffer.size() - at >= 5) {
        std::uint32_t size = 0;
        for (int i = 0; i < 4; ++i)
            size |= static_cast<std::uint32_t>(static_cast<unsigned char>(buffer[at + 1 + i])) << (8 * i);
        if (buffer.size() - at - 5 < size)
            break;
        sMessage message;
        message.kind = buffer[at];
        const std::string body = buffer.substr(at + 5, size);
        std::size_t start = 0;
        while (true) {
            const std::size_t end = body.find('\0', start);
            message.fields.push_back(
                body.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        out.push_back(std::move(message));
        at += 5 + size;
    }
    buffer.erase(0, at);
    return out;
}

} // namespace crv::edit

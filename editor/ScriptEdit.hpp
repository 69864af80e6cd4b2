#pragma once
// One script in a tab: line numbers, highlighting from the novel's own vocabulary, and the lines
// lint found problems on.

#include <QPlainTextEdit>
#include <QSet>
#include <QSyntaxHighlighter>

#include <climits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace crv::edit {

/** Colours a script as the engine reads it: command words of Commands.xml, text lines and passages,
    comments, bookmarks and {{variables}}. */
class ScriptHighlighter : public QSyntaxHighlighter {
public:
    ScriptHighlighter(QTextDocument* document, const QStringList& words, const QString& bookmarkWord);

protected:
    void highlightBlock(const QString& text) override;

private:
    QSet<QString> m_words;
    QString m_bookmark;
};

class ScriptEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    /** name: relative to Scripts/; path: the file on disk. */
    ScriptEdit(const QString& name, const QString& path, QWidget* parent = nullptr);

    QString name() const { return m_name; }
    QString path() const { return m_path; }
    /** 1-based line of the cursor. */
    int line() const { return textCursor().blockNumber() + 1; }
    /** Puts the cursor at the start of a 1-based line. */
    void goToLine(int line);
    /** Replaces a whole line's text as one undo step (joined to the previous one when join). */
    void replaceLine(int line, const QString& text, bool join = false);
    /** Marks lines with problems (1-based line to message; errors in red, warnings in amber). */
    void setProblems(const QMap<int, QPair<bool, QString>>& problems);

    /** The lines a change replaced in the script as the view last had it. */
    struct sLinePatch {
        int first = 0;   ///< 0-based
        int removed = 0; ///< lines of the old script from first on
        std::vector<std::string> lines;
    };
    /** The lines changed since the view last had this script (takeLines or takePatch), and marks
        them as sent; empty when nothing changed. */
    std::optional<sLinePatch> takePatch();
    /** The whole script as the view gets it, one entry per line, and marks it as sent. */
    std::vector<std::string> takeLines();
    /** The script as takeLines gives it: its line count and checksum (ViewProtocol.hpp). */
    std::pair<int, std::string> checksum() const;

    /** The bytes last read from or written to disk: a change on disk that differs is another program's. */
    QByteArray diskBytes;

    int lineNumberWidth() const;
    void paintLineNumbers(QPaintEvent* event);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refreshSelections();
    void noteChange(int position, int added);

    // What changed since the view last had the script: the first line a change touched, and how
    // many lines at the end none did. The view had m_sentLines lines.
    int m_changedFrom = INT_MAX;
    int m_unchangedAtEnd = INT_MAX;
    int m_sentLines = 0;

    QString m_name;
    QString m_path;
    QWidget* m_numbers;
    QMap<int, QPair<bool, QString>> m_problems;
};

/** A script file's text: UTF-8, with a byte-order mark dropped. */
QString scriptText(const QByteArray& bytes);

} // namespace crv::edit

#pragma once
// One script in a tab: line numbers, highlighting from the novel's own vocabulary, and the lines
// lint found problems on.

#include <QPlainTextEdit>
#include <QSet>
#include <QSyntaxHighlighter>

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

    /** The bytes last read from or written to disk: a change on disk that differs is another program's. */
    QByteArray diskBytes;

    int lineNumberWidth() const;
    void paintLineNumbers(QPaintEvent* event);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refreshSelections();

    QString m_name;
    QString m_path;
    QWidget* m_numbers;
    QMap<int, QPair<bool, QString>> m_problems;
};

} // namespace crv::edit

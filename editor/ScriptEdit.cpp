/*
 * Implements the script tab: syntax colouring, the line-number gutter, problem marks and the
 * bookkeeping that tells the view which lines changed. Each document edit reaches noteChange,
 * which only widens two bounds, the first changed line and the count of untouched lines at the
 * end. takePatch turns those bounds into a line patch measured against m_sentLines and then resets
 * them. takeLines sends the whole script and resets them the same way. setProblems feeds the
 * gutter colours, the wavy underlines and the tooltips from one map keyed by 1-based line.
 */
#include "ScriptEdit.hpp"

#include "ViewProtocol.hpp"

#include <QFontDatabase>
#include <QHelpEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QToolTip>

namespace crv::edit {

// QString::fromUtf8 keeps a leading U+FEFF as an ordinary character, so it is removed here by
// hand.
QString scriptText(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

namespace {

// The state carries an open text passage into the next block; the first block sees -1 from
// previousBlockState, so it starts Outside.
enum BlockState { Outside = 0, InPassage = 1 };

// Italic is always set explicitly, while bold is applied only when asked, so the default format
// keeps its normal weight.
QTextCharFormat look(const QColor& colour, bool bold = false, bool italic = false) {
    QTextCharFormat f;
    f.setForeground(colour);
    if (bold)
        f.setFontWeight(QFont::Bold);
    f.setFontItalic(italic);
    return f;
}

// The gutter is painted entirely by ScriptEdit::paintLineNumbers; this widget only holds its width
// and forwards paint events.
class LineNumbers : public QWidget {
public:
    explicit LineNumbers(ScriptEdit* edit) : QWidget(edit), m_edit(edit) {}
    QSize sizeHint() const override { return {m_edit->lineNumberWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { m_edit->paintLineNumbers(event); }

private:
    ScriptEdit* m_edit;
};

} // namespace

ScriptHighlighter::ScriptHighlighter(QTextDocument* document, const QStringList& words,
                                     const QString& bookmarkWord)
    : QSyntaxHighlighter(document), m_words(words.begin(), words.end()), m_bookmark(bookmarkWord) {}

void ScriptHighlighter::highlightBlock(const QString& text) {
    static const QTextCharFormat comment = look(QColor(110, 130, 110), false, true);
    static const QTextCharFormat command = look(QColor(30, 80, 200), true);
    static const QTextCharFormat speech = look(QColor(150, 60, 20));
    static const QTextCharFormat bookmark = look(QColor(160, 30, 160), true);
    static const QTextCharFormat variable = look(QColor(0, 130, 130), true);
    static const QRegularExpression variables("\\{\\{[^}\\s]*\\}\\}");

    // A passage goes on from line to line until a line starts with '~'.
    bool passage = previousBlockState() == InPassage;
    setCurrentBlockState(passage ? InPassage : Outside);
    QString line = text;
    int offset = 0;
    if (line.startsWith('~')) {
        // The tilde leaves a text passage; the rest of the line is a command line.
        passage = false;
        setCurrentBlockState(Outside);
        line = line.mid(1);
        offset = 1;
    }
    const bool textLine = line.startsWith('"') || line.startsWith("-\"");
    if (passage || textLine) {
        // A passage line shorter than two characters stays uncoloured but still keeps the passage
        // open, since the state was set to InPassage above.
        if (passage && text.size() < 2)
            return;
        setFormat(0, static_cast<int>(text.size()), speech);
        setCurrentBlockState(InPassage);
    } else if (line.startsWith("//")) {
        setFormat(0, static_cast<int>(text.size()), comment);
        return;
    } else {
        // A "//" from the third character on cuts the rest of the line off as a comment.
        const qsizetype cut = text.indexOf("//", 2);
        // cut is measured in text, not line, so the leading tilde is already counted in it.
        if (cut >= 0)
            setFormat(static_cast<int>(cut), static_cast<int>(text.size() - cut), comment);
        const qsizetype end = cut >= 0 ? cut : text.size();
        static const QRegularExpression firstWord("^\\.?(\\S+)");
        const auto match = firstWord.match(line);
        if (match.hasMatch()) {
            const QString word = match.captured(1);
            // The regular expression ran on line, which has the tilde removed. For "~.Show x", the
            // match starts at 1 in line, so start is 2 in text.
            const int start = offset + static_cast<int>(match.capturedStart(1));
            // A bookmark line is coloured from after the tilde up to any comment cut, not only
            // over its first word.
            if (!m_bookmark.isEmpty() && word == m_bookmark)
                setFormat(offset, static_cast<int>(end - offset), bookmark);
            else if (m_words.contains(word))
                setFormat(start, static_cast<int>(word.size()), command);
        }
    }
    // Variables are formatted last, so they override speech, command and comment colours wherever
    // they overlap.
    for (auto it = variables.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), variable);
    }
}

// The gutter width is reserved as a viewport margin and recomputed whenever the block count
// changes. Scrolls move the gutter, and other update requests repaint only the matching strip.
ScriptEdit::ScriptEdit(const QString& name, const QString& path, QWidget* parent)
    : QPlainTextEdit(parent), m_name(name), m_path(path), m_numbers(new LineNumbers(this)) {
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    connect(this, &QPlainTextEdit::blockCountChanged, this,
            [this] { setViewportMargins(lineNumberWidth(), 0, 0, 0); });
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy)
            m_numbers->scroll(0, dy);
        else
            m_numbers->update(0, rect.y(), m_numbers->width(), rect.height());
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &ScriptEdit::refreshSelections);
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { noteChange(position, added); });
    setViewportMargins(lineNumberWidth(), 0, 0, 0);
}

void ScriptEdit::noteChange(int position, int added) {
    // Everything before position and after position + added is as it was, so the lines from the
    // one holding position to the one holding position + added cover the change (Qt may report a
    // wider span than was changed, which only sends a few more lines).
    const QTextDocument* text = document();
    // last is the fallback when a position lies past the end and findBlock returns an invalid
    // block.
    const int last = text->blockCount() - 1;
    const QTextBlock from = text->findBlock(position);
    const QTextBlock to = text->findBlock(position + added);
    m_changedFrom = std::min(m_changedFrom, from.isValid() ? from.blockNumber() : last);
    // Both bounds only shrink between takes, so several edits merge into one span. For example,
    // typing on line index 2 of 10 lines gives from 2 and 9 - 2 = 7 unchanged lines.
    m_unchangedAtEnd = std::min(m_unchangedAtEnd, last - (to.isValid() ? to.blockNumber() : last));
}

namespace {

/** A line as the view gets it: the text QTextDocument::toPlainText gives for it, but with U+FFFD
    for a NUL, which cannot cross in a message. */
std::string viewLine(const QTextBlock& block) {
    QString text = block.text();
    for (QChar& c : text) {
        switch (c.unicode()) {
        case 0:
            c = QChar(QChar::ReplacementCharacter);
            break;
        case QChar::Nbsp:
            c = u' ';
            break;
        case QChar::LineSeparator:
        case QChar::ParagraphSeparator:
        case 0xfdd0: // a frame's start and end
        case 0xfdd1:
            c = u'\n';
            break;
        default:
            break;
        }
    }
    return text.toStdString();
}

} // namespace

std::optional<ScriptEdit::sLinePatch> ScriptEdit::takePatch() {
    const int lines = blockCount();
    // INT_MAX means no edit has happened since the last take.
    if (m_changedFrom == INT_MAX)
        return std::nullopt;
    sLinePatch patch;
    patch.first = m_changedFrom;
    int kept = m_unchangedAtEnd;
    // The patch cannot stand if the first line is past the end, or if the kept tail is longer than
    // what follows first either now or in the script that was sent.
    if (patch.first > lines - 1 || kept > lines - 1 - patch.first || kept > m_sentLines - patch.first) {
        // Not a change this can account for: the whole script replaces the old one.
        patch.first = 0;
        kept = 0;
    }
    patch.removed = m_sentLines - kept - patch.first;
    QTextBlock block = document()->findBlockByNumber(patch.first);
    for (int i = patch.first; i < lines - kept && block.isValid(); ++i, block = block.next())
        patch.lines.push_back(viewLine(block));
    // The bounds are reset so that the next patch is measured against the script just sent.
    m_changedFrom = m_unchangedAtEnd = INT_MAX;
    m_sentLines = lines;
    return patch;
}

std::vector<std::string> ScriptEdit::takeLines() {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(blockCount()));
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
        lines.push_back(viewLine(block));
    // The whole script replaces whatever the view had, so the pending bounds no longer apply.
    m_changedFrom = m_unchangedAtEnd = INT_MAX;
    m_sentLines = static_cast<int>(lines.size());
    return lines;
}

// Each line goes through viewLine, as in takeLines and takePatch, so the result matches the
// checksum the view computes over the lines it received.
std::pair<int, std::string> ScriptEdit::checksum() const {
    Checksum sum;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
        sum.line(viewLine(block));
    return {blockCount(), sum.text()};
}

int ScriptEdit::lineNumberWidth() const {
    int digits = 1;
    // Example: 1234 lines give 4 digits, so the width is 12 plus four advances of '9'. max(1, ...)
    // keeps at least one digit.
    for (int n = std::max(1, blockCount()); n >= 10; n /= 10)
        ++digits;
    return 12 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void ScriptEdit::paintLineNumbers(QPaintEvent* event) {
    QPainter painter(m_numbers);
    painter.fillRect(event->rect(), QColor(238, 238, 238));
    QTextBlock block = firstVisibleBlock();
    // Painting starts at the first visible block, shifted into viewport coordinates, and stops
    // once below the damaged rectangle.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        if (block.isVisible()) {
            const int number = block.blockNumber() + 1;
            auto problem = m_problems.find(number);
            // The line number is red for an error, amber for a warning and grey when the line has
            // no problem.
            painter.setPen(problem == m_problems.end() ? QColor(120, 120, 120)
                           : problem->first            ? QColor(200, 0, 0)
                                                       : QColor(200, 130, 0));
            painter.drawText(0, top, m_numbers->width() - 6, height, Qt::AlignRight, QString::number(number));
        }
        block = block.next();
        top += height;
    }
}

void ScriptEdit::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect r = contentsRect();
    // The gutter follows the contents rectangle, sitting inside the left margin that
    // setViewportMargins left free.
    m_numbers->setGeometry(r.left(), r.top(), lineNumberWidth(), r.height());
}

bool ScriptEdit::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QTextCursor at = cursorForPosition(viewport()->mapFromGlobal(help->globalPos()));
        auto problem = m_problems.find(at.blockNumber() + 1);
        if (problem != m_problems.end())
            QToolTip::showText(help->globalPos(), problem->second);
        else
            QToolTip::hideText();
        // Every tooltip event is consumed, so lines without a problem show no tooltip at all.
        return true;
    }
    return QPlainTextEdit::event(event);
}

void ScriptEdit::goToLine(int line) {
    QTextBlock block = document()->findBlockByNumber(std::clamp(line, 1, blockCount()) - 1);
    QTextCursor cursor(block);
    setTextCursor(cursor);
    centerCursor();
}

void ScriptEdit::replaceLine(int line, const QString& text, bool join) {
    // An invalid line changes nothing. A valid one selects its text from start to end and
    // overwrites it, which also reaches noteChange.
    const QTextBlock block = document()->findBlockByNumber(line - 1);
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    if (join)
        cursor.joinPreviousEditBlock();
    else
        cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    cursor.endEditBlock();
}

void ScriptEdit::setProblems(const QMap<int, QPair<bool, QString>>& problems) {
    // Keys are 1-based lines, and the bool marks an error rather than a warning.
    m_problems = problems;
    refreshSelections();
    m_numbers->update();
}

void ScriptEdit::refreshSelections() {
    QList<QTextEdit::ExtraSelection> selections;
    QTextEdit::ExtraSelection current;
    current.format.setBackground(QColor(255, 250, 215));
    current.format.setProperty(QTextFormat::FullWidthSelection, true);
    current.cursor = textCursor();
    current.cursor.clearSelection();
    // The current-line highlight is added first, and the problem underlines are layered on it.
    // This runs on every cursor move, so the underlines stay visible.
    selections << current;
    for (auto it = m_problems.begin(); it != m_problems.end(); ++it) {
        const QTextBlock block = document()->findBlockByNumber(it.key() - 1);
        // Problems on lines past the end of the document are skipped.
        if (!block.isValid())
            continue;
        QTextEdit::ExtraSelection mark;
        mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        mark.format.setUnderlineColor(it->first ? QColor(220, 0, 0) : QColor(220, 150, 0));
        mark.cursor = QTextCursor(block);
        mark.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        selections << mark;
    }
    setExtraSelections(selections);
}

} // namespace crv::edit

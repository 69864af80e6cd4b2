/*
 * The editor's main window: script tabs beside the engine's view, a file tree and image thumbnails
 * on the left, and problems and the engine's log below. Edits and cursor moves in the current
 * script reach the view process through syncView, as a changed range, one line or the whole text;
 * after a pause in typing, timers lint every open script, check the view's copy by checksum and
 * write a recovery copy. Play mode gives the scene and keyboard to the engine and keeps the script
 * read-only until play returns to the line it began on. Thumbnails dropped or carried into the
 * view add cg lines, and an image picked in the view is traced back to the cg line that placed it,
 * whose coordinates a drag then rewrites. m_shown and m_shownLine record what the view was last
 * given; clearing m_shown makes the next syncView send the whole script.
 */
#include "MainWindow.hpp"

#include "ScriptEdit.hpp"
#include "ViewWidget.hpp"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <X11/Xlib.h>

#include <algorithm>

namespace crv::edit {

// ---------------------------------------------------------------------------------------------
// Thumbnails

ThumbList::ThumbList(QWidget* parent) : QListWidget(parent) {
    setViewMode(QListView::IconMode);
    setIconSize({96, 72});
    setResizeMode(QListView::Adjust);
    // Static items and Qt's drag turned off keep the list from reordering or starting
    // drag-and-drop; the drag into the view is tracked by hand in the mouse handlers below.
    setMovement(QListView::Static);
    setDragEnabled(false);
    setWordWrap(true);
}

void ThumbList::mousePressEvent(QMouseEvent* event) {
    // The base handler runs first so clicks still select; m_file is set only for a left press on
    // an item, and an empty m_file switches off mouseMoveEvent.
    QListWidget::mousePressEvent(event);
    QListWidgetItem* item = itemAt(event->position().toPoint());
    m_file = item && event->button() == Qt::LeftButton ? item->data(Qt::UserRole).toString() : QString();
    m_pressed = event->position().toPoint();
    m_dragging = false;
}

void ThumbList::mouseMoveEvent(QMouseEvent* event) {
    // The press gave this widget the pointer until the release (an implicit grab), wherever it goes,
    // the engine's window included: no drag-and-drop protocol is needed to find where it lands.
    if (m_file.isEmpty() || !(event->buttons() & Qt::LeftButton))
        return;
    // A drag begins only once the pointer has moved the platform's start distance from the press,
    // so a plain click never emits dropped.
    if (!m_dragging &&
        (event->position().toPoint() - m_pressed).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragging = true;
        setCursor(Qt::DragCopyCursor);
    }
}

void ThumbList::mouseReleaseEvent(QMouseEvent* event) {
    QListWidget::mouseReleaseEvent(event);
    // The global position is sent because the drop may land in the engine's window; the receiver
    // maps it into the view itself.
    if (m_dragging && event->button() == Qt::LeftButton)
        emit dropped(m_file, event->globalPosition().toPoint());
    // Reset after every release, whatever the button, so the next press starts clean.
    m_dragging = false;
    m_file.clear();
    unsetCursor();
}

// A double click asks for the image to be carried and placed by a click in the view instead of
// dragged.
void ThumbList::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidgetItem* item = itemAt(event->position().toPoint());
    if (item)
        emit carry(item->data(Qt::UserRole).toString());
}

// ---------------------------------------------------------------------------------------------
// The window

namespace {

// Used both as the log panel's block limit and as the number of lines filterLog rebuilds, so a
// rebuilt panel holds no more than it keeps.
constexpr int kLogShown = 5000;

const QList<QSize>& resolutions() {
    static const QList<QSize> sizes{{1280, 720}, {1920, 1080}, {1024, 768}, {800, 600}, {640, 480}};
    return sizes;
}

// Runs of whitespace count as one separator and empty parts are dropped: " cg  a " gives two
// words.
QStringList splitWords(const QString& line) {
    return line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
}

// value is written even on failure; callers read it only when this returns true.
bool isInteger(const QString& text, int& value) {
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

} // namespace

// Timers and the watcher are parented to the window; the other widgets are taken over by the
// splitter, docks and layouts built below.
MainWindow::MainWindow(Novel& novel, QWidget* parent)
    : QMainWindow(parent), m_novel(novel), m_tabs(new QTabWidget), m_view(new ViewWidget),
      m_tree(new QTreeWidget), m_thumbs(new ThumbList), m_problems(new QListWidget),
      m_log(new QPlainTextEdit), m_logFilter(new QLineEdit), m_resolutions(new QComboBox),
      m_bottom(new QTabWidget), m_lintTimer(new QTimer(this)), m_verifyTimer(new QTimer(this)),
      m_recoveryTimer(new QTimer(this)), m_logTimer(new QTimer(this)),
      m_watcher(new QFileSystemWatcher(this)) {
    m_tabs->setTabsClosable(true);
    m_tabs->setDocumentMode(true);
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, [this](int index) { closeScript(index); });
    // The view holds one script, so switching tabs sends the new one whole, unless play owns the
    // view.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
        if (ScriptEdit* script = current()) {
            if (!m_playing)
                syncView(Sync::Whole);
            script->setFocus();
        }
        updateTitle();
    });

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(m_tabs);
    splitter->addWidget(m_view);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({560, 560});
    setCentralWidget(splitter);

    buildPanels();
    buildActions();

    m_lintTimer->setSingleShot(true);
    m_lintTimer->setInterval(400);
    connect(m_lintTimer, &QTimer::timeout, this, &MainWindow::lintNow);
    // After a pause in typing, a check that the view's script is the editor's.
    m_verifyTimer->setSingleShot(true);
    m_verifyTimer->setInterval(400);
    connect(m_verifyTimer, &QTimer::timeout, this, &MainWindow::verifyView);
    // textChanged restarts this single-shot timer on every edit, so the recovery copy is written
    // one second after typing stops.
    m_recoveryTimer->setSingleShot(true);
    m_recoveryTimer->setInterval(1000);
    connect(m_recoveryTimer, &QTimer::timeout, this, &MainWindow::writeRecovery);
    // Repeating, unlike the others: debug.txt is polled every 500 ms once start() has run.
    m_logTimer->setInterval(500);
    connect(m_logTimer, &QTimer::timeout, this, &MainWindow::readLog);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &MainWindow::diskChanged);

    connect(m_view, &ViewWidget::pointer, this, &MainWindow::viewPointer);
    connect(m_view, &ViewWidget::imageChosen, this, &MainWindow::selectImage);
    connect(m_view, &ViewWidget::imageDropped, this,
            [this](const QString& file, QSize size, QPoint at) { placeImage(file, size, at); });
    connect(m_view, &ViewWidget::escapePressed, this, [this] { setPlaying(false); });
    connect(m_view, &ViewWidget::position, this, [this](const QString& script, int line) {
        if (m_playing)
            statusBar()->showMessage(tr("Playing: %1 line %2 (Esc or F5 returns)").arg(script).arg(line));
    });
    connect(m_view, &ViewWidget::crashed, this, &MainWindow::viewCrashed);
    // Forgetting what was shown makes syncView treat the script as another one and send it whole.
    connect(m_view, &ViewWidget::textWanted, this, [this] {
        m_shown = nullptr;
        syncView(Sync::Whole);
    });
    // The engine's window takes the keyboard when it appears: while editing, the script keeps it.
    connect(m_view, &ViewWidget::focusTaken, this, [this] {
        if (!m_playing)
            takeKeyboard();
    });
    // After the view process starts, its first presented frame takes the keyboard back, since the
    // engine's window takes it when it appears.
    connect(m_view, &ViewWidget::ready, this, [this] { m_reclaimFocus = true; });
    connect(m_view, &ViewWidget::framePresented, this, [this] {
        if (m_reclaimFocus && !m_playing)
            takeKeyboard();
        m_reclaimFocus = false;
    });
    // Drops outside the scene rectangle or during play are ignored; the image's size comes from
    // the novel so placeImage can centre it.
    connect(m_thumbs, &ThumbList::dropped, this, [this](const QString& file, QPoint global) {
        const QPoint local = m_view->mapFromGlobal(global);
        if (!m_view->sceneRect().contains(local) || m_playing)
            return;
        placeImage(file, m_novel.imageSize(file), m_view->toScene(local));
    });
    connect(m_thumbs, &ThumbList::carry, this, [this](const QString& file) {
        if (!m_playing) {
            m_view->addImage(file);
            statusBar()->showMessage(tr("Click in the view to place %1").arg(file));
        }
    });
    statusBar(); // there from the start, so the view does not shrink when a message first shows
    resize(1400, 860);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildPanels() {
    // Files and thumbnails on the left.
    m_tree->setHeaderHidden(true);
    connect(m_tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        const QString path = item->data(0, Qt::UserRole).toString();
        if (path.startsWith("Scripts/") && path.endsWith(".txt"))
            openScript(path.mid(8));
    });
    auto* files = new QDockWidget(tr("Files"), this);
    files->setObjectName("files");
    auto* filesBox = new QSplitter(Qt::Vertical);
    filesBox->addWidget(m_tree);
    filesBox->addWidget(m_thumbs);
    files->setWidget(filesBox);
    addDockWidget(Qt::LeftDockWidgetArea, files);

    // Problems and log below.
    connect(m_problems, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Problem items carry file and line in two user roles; only problems inside Scripts/ can
        // be opened in a tab.
        const QString file = item->data(Qt::UserRole).toString();
        const int line = item->data(Qt::UserRole + 1).toInt();
        if (!file.startsWith("Scripts/"))
            return;
        if (ScriptEdit* script = openScript(file.mid(8))) {
            script->goToLine(line);
            script->setFocus();
        }
    });
    m_log->setReadOnly(true);
    m_log->setMaximumBlockCount(kLogShown);
    // The filter catches the log's Show event, so lines held back while the panel was hidden are
    // laid out when it appears.
    m_log->installEventFilter(this);
    m_log->setFont(QFont("monospace"));
    m_logFilter->setPlaceholderText(tr("Filter the log"));
    m_logFilter->setClearButtonEnabled(true);
    connect(m_logFilter, &QLineEdit::textChanged, this, &MainWindow::filterLog);
    auto* logPage = new QWidget;
    auto* logBox = new QVBoxLayout(logPage);
    logBox->setContentsMargins(0, 0, 0, 0);
    logBox->addWidget(m_logFilter);
    logBox->addWidget(m_log);
    m_bottom->addTab(m_problems, tr("Problems"));
    m_bottom->addTab(logPage, tr("Log (debug.txt)"));
    // Index 1 is the log page; switching to it lays out what appendLog held back.
    connect(m_bottom, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1 && m_logBehind)
            filterLog();
    });
    auto* bottom = new QDockWidget(tr("Problems and log"), this);
    bottom->setObjectName("bottom");
    bottom->setWidget(m_bottom);
    addDockWidget(Qt::BottomDockWidgetArea, bottom);
    resizeDocks({files, bottom}, {230, 170}, Qt::Horizontal);
    resizeDocks({bottom}, {170}, Qt::Vertical);
}

void MainWindow::buildActions() {
    QToolBar* bar = addToolBar(tr("Editor"));
    bar->setObjectName("toolbar");
    // Each toolbar action is built here with its shortcut and slot; it is returned so the caller
    // can make it checkable.
    auto add = [&](const QString& text, QKeySequence keys, auto slot) {
        auto* action = new QAction(text, this);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        bar->addAction(action);
        return action;
    };
    add(tr("Save"), QKeySequence::Save, [this] {
        if (ScriptEdit* script = current())
            save(script);
    });
    add(tr("Undo"), QKeySequence::Undo, [this] {
        if (ScriptEdit* script = current())
            script->undo();
    });
    add(tr("Redo"), QKeySequence::Redo, [this] {
        if (ScriptEdit* script = current())
            script->redo();
    });
    bar->addSeparator();
    // The checked state is also set by setPlaying and viewCrashed, so the button stays right when
    // play ends by Esc or a crash.
    m_playAction = add(tr("Play from here"), QKeySequence(Qt::Key_F5), [this] { setPlaying(!m_playing); });
    m_playAction->setCheckable(true);
    m_boxesAction = add(tr("Bounding boxes"), QKeySequence(Qt::CTRL | Qt::Key_B),
                        [this](bool on) { m_view->setBoundingBoxes(on); });
    m_boxesAction->setCheckable(true);
    for (const QSize& size : resolutions())
        m_resolutions->addItem(QString("%1 x %2").arg(size.width()).arg(size.height()), size);
    m_resolutions->setToolTip(tr("The view's resolution"));
    // activated fires only for the user's choice, so the setCurrentIndex in start does not send a
    // resolution or the script a second time.
    connect(m_resolutions, &QComboBox::activated, this, [this](int index) {
        m_view->setResolution(m_resolutions->itemData(index).toSize());
        syncView(Sync::Whole);
    });
    bar->addWidget(m_resolutions);
    // Close, Quit and Esc are added to the window rather than the toolbar: their shortcuts work
    // with no visible button.
    auto* close = new QAction(tr("Close script"), this);
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, [this] { closeScript(m_tabs->currentIndex()); });
    addAction(close);
    auto* quit = new QAction(tr("Quit"), this);
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);
    addAction(quit);
    auto* escape = new QAction(this);
    escape->setShortcut(Qt::Key_Escape);
    // Esc only leaves play; while editing it does nothing here.
    connect(escape, &QAction::triggered, this, [this] {
        if (m_playing)
            setPlaying(false);
    });
    addAction(escape);
}

void MainWindow::start(const QString& script, int line, QSize resolution) {
    // The order matters: tree, resolution and cursor line are set before the view starts, so the
    // view process begins at that script and line.
    m_mainScript = script;
    fillTree();
    // A resolution not in the list leaves the combo box where it was.
    for (int i = 0; i < m_resolutions->count(); ++i)
        if (m_resolutions->itemData(i).toSize() == resolution)
            m_resolutions->setCurrentIndex(i);
    if (ScriptEdit* edit = openScript(script))
        edit->goToLine(line);
    // The view process starts with the script and line as they stand now.
    m_view->start(m_novel.folder(), resolution);
    // Cleared so the next syncView sends the whole script to the new view process.
    m_shown = nullptr;
    syncView(Sync::Whole);
    takeKeyboard();
    m_logTimer->start();
    // Lint runs at once instead of waiting for the first edit.
    lintNow();
    updateTitle();
}

void MainWindow::fillTree() {
    m_tree->clear();
    m_thumbs->clear();
    for (const QString& folder : Novel::folders()) {
        auto* top = new QTreeWidgetItem(m_tree, {folder});
        for (const QString& path : m_novel.files(folder)) {
            // The folder name and its slash are cut for display: in "Scripts", "Scripts/main.txt"
            // shows as "main.txt".
            auto* item = new QTreeWidgetItem(top, {path.mid(folder.size() + 1)});
            item->setData(0, Qt::UserRole, path);
        }
        if (folder == "Scripts")
            top->setExpanded(true);
    }
    for (const QString& path : m_novel.files("Images")) {
        QByteArray bytes = m_novel.read(path);
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        // Decoded at thumbnail size: a 1920 x 1080 image is read as 96 x 54 to fit 96 x 72.
        if (size.isValid())
            reader.setScaledSize(size.scaled(96, 72, Qt::KeepAspectRatio));
        const QImage image = reader.read();
        // Files that do not decode as images get no thumbnail.
        if (image.isNull())
            continue;
        // The 7-letter "Images/" is cut; the tooltip still gives the full-size dimensions.
        const QString file = path.mid(7);
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(image)), file, m_thumbs);
        item->setData(Qt::UserRole, file);
        item->setToolTip(QString("%1 (%2 x %3)").arg(file).arg(size.width()).arg(size.height()));
    }
}

ScriptEdit* MainWindow::current() const {
    // Null when there are no tabs or the current tab is not a script.
    return qobject_cast<ScriptEdit*>(m_tabs->currentWidget());
}

ScriptEdit* MainWindow::openScript(const QString& name) {
    // A script already open is brought forward rather than opened twice.
    for (int i = 0; i < m_tabs->count(); ++i)
        if (auto* script = qobject_cast<ScriptEdit*>(m_tabs->widget(i)); script && script->name() == name) {
            m_tabs->setCurrentIndex(i);
            return script;
        }
    const QString path = m_novel.path("Scripts/" + name);
    QFile file(path);
    QByteArray bytes;
    bool readOnly = false;
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
    } else {
        // Only in the archive: it can be read, not saved.
        bytes = m_novel.read("Scripts/" + name);
        readOnly = true;
        // With nothing read and no file on disk, only the main script still opens, empty and
        // read-only, so the window always has it.
        if (bytes.isEmpty() && !QFile::exists(path)) {
            statusBar()->showMessage(tr("Cannot open %1").arg(name));
            if (name != m_mainScript)
                return nullptr;
        }
    }
    auto* script = new ScriptEdit(name, path);
    // The highlighter is created on the script's document, which becomes its parent.
    new ScriptHighlighter(script->document(), m_novel.words(), m_novel.word("bookmark"));
    script->setPlainText(scriptText(bytes));
    script->diskBytes = bytes;
    script->setReadOnly(readOnly);
    // Loading the text must not count as an edit, or the tab would show an asterisk at once.
    script->document()->setModified(false);
    connect(script, &QPlainTextEdit::textChanged, this, &MainWindow::textChanged);
    connect(script, &QPlainTextEdit::cursorPositionChanged, this, [this, script] {
        // Cursor moves in a background tab or during play are not sent.
        if (script == current() && !m_playing)
            syncView(Sync::Cursor);
    });
    connect(script->document(), &QTextDocument::modificationChanged, this, [this] { updateTitle(); });
    m_tabs->setCurrentIndex(m_tabs->addTab(script, name));
    // Only writable files are watched for changes on disk.
    if (!readOnly)
        m_watcher->addPath(path);
    checkRecovery(script);
    return script;
}

void MainWindow::syncView(Sync what) {
    ScriptEdit* script = current();
    if (!script || m_playing)
        return;
    // The view is synced to the cursor's line: the scene is rebuilt there.
    const int line = script->line();
    const bool other = script != m_shown;
    // A cursor move that stays on the shown line of the shown script needs nothing.
    if (what == Sync::Cursor && !other && line == m_shownLine)
        return;
    // Only the lines an edit changed cross to the view; the whole script only when the view has
    // none to change (a new view, another script, or one that found it differs).
    long sent = -1;
    if (!other && what == Sync::Edit) {
        if (auto patch = script->takePatch())
            sent = m_view->sendChange(script->name(), line, patch->first, patch->removed,
                                      std::move(patch->lines), script->blockCount());
        else if (line != m_shownLine)
            sent = m_view->sendLine(script->name(), line);
        else
            return;
    } else if (!other && what == Sync::Cursor) {
        sent = m_view->sendLine(script->name(), line);
    }
    // Whole text whenever no partial send was made or a partial send returned a negative number:
    // another script, Sync::Whole, or the view refusing the change.
    if (sent < 0)
        m_view->sendText(script->name(), line, script->takeLines());
    m_shown = script;
    m_shownLine = line;
}

void MainWindow::verifyView() {
    m_verifyTimer->stop();
    // Only the script the view shows, and only while it is current, is compared.
    if (m_playing || !m_shown || m_shown != current())
        return;
    const auto [lines, checksum] = m_shown->checksum();
    m_view->verify(lines, checksum);
}

void MainWindow::textChanged() {
    if (m_playing)
        return;
    // Each edit restarts all three single-shot timers, so they fire 400, 400 and 1000 ms after the
    // last key.
    syncView(Sync::Edit);
    m_lintTimer->start();
    m_verifyTimer->start();
    m_recoveryTimer->start();
}

// ---------------------------------------------------------------------------------------------
// Problems and log

void MainWindow::lintNow() {
    // Stopped in case lint was called directly while a run was pending.
    m_lintTimer->stop();
    // The text of every open tab is passed along, so lint sees edits not yet saved.
    QMap<QString, QString> unsaved;
    for (int i = 0; i < m_tabs->count(); ++i)
        if (auto* script = qobject_cast<ScriptEdit*>(m_tabs->widget(i)))
            unsaved.insert(script->name(), script->toPlainText());
    m_novel.loadVocabulary();
    showProblems(m_novel.lint(m_mainScript, unsaved));
}

void MainWindow::showProblems(const QList<sProblem>& found) {
    m_problems->clear();
    QMap<QString, QMap<int, QPair<bool, QString>>> byScript;
    for (const sProblem& problem : found) {
        const QString text = QString("%1:%2: %3: %4")
                                 .arg(problem.file)
                                 .arg(problem.line)
                                 .arg(problem.error ? "error" : "warning", problem.message);
        auto* item = new QListWidgetItem(text, m_problems);
        item->setForeground(problem.error ? QColor(190, 0, 0) : QColor(170, 110, 0));
        item->setData(Qt::UserRole, problem.file);
        item->setData(Qt::UserRole + 1, problem.line);
        auto& marks = byScript[problem.file];
        if (!marks.contains(problem.line) || problem.error)
            marks[problem.line] = {problem.error, problem.message};
    }
    for (int i = 0; i < m_tabs->count(); ++i)
        if (auto* script = qobject_cast<ScriptEdit*>(m_tabs->widget(i)))
            script->setProblems(byScript.value("Scripts/" + script->name()));
    m_bottom->setTabText(0, found.isEmpty() ? tr("Problems") : tr("Problems (%1)").arg(found.size()));
}

void MainWindow::readLog() {
    QFile file(m_novel.path("debug.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    // m_logRead is the offset of the first unread byte; a file shorter than that has been started
    // again.
    if (file.size() < m_logRead) { // a new run of the view started the log afresh
        m_logRead = 0;
        appendLog({"== debug.txt started afresh =="});
    }
    if (file.size() == m_logRead)
        return;
    file.seek(m_logRead);
    // At most the last megabyte of what is new: the panel keeps the latest lines only.
    const qint64 skip = std::max<qint64>(0, file.size() - m_logRead - (1 << 20));
    file.seek(m_logRead + skip);
    const QByteArray bytes = file.readAll();
    const qsizetype lastNewline = bytes.lastIndexOf('\n');
    if (lastNewline < 0)
        return;
    // Only whole lines are taken: from "a\nb\nc" the offset moves by 4 and "c" waits for the next
    // poll.
    m_logRead += skip + lastNewline + 1;
    appendLog(QString::fromUtf8(bytes.left(lastNewline)).split('\n'));
}

void MainWindow::appendLog(const QStringList& lines) {
    m_logLines << lines;
    // At most 20,000 lines are kept in memory, the oldest dropped first.
    if (m_logLines.size() > 20000)
        m_logLines.erase(m_logLines.begin(), m_logLines.begin() + (m_logLines.size() - 20000));
    // The engine logs a few lines for every key: laying them out while the panel is hidden would
    // hold up the keys (the panel is filled when it is shown), and when it shows, they are laid
    // out in one go.
    if (m_bottom->currentIndex() != 1 || !m_log->isVisible()) {
        m_logBehind = true;
        return;
    }
    // A case-insensitive substring filter; an empty filter shows every line.
    const QString filter = m_logFilter->text();
    QStringList shown;
    for (const QString& line : lines)
        if (filter.isEmpty() || line.contains(filter, Qt::CaseInsensitive))
            shown << line;
    if (!shown.isEmpty())
        m_log->appendPlainText(shown.join('\n'));
}

void MainWindow::filterLog() {
    m_logBehind = false;
    const QString filter = m_logFilter->text();
    // The panel keeps as many lines as it can show (its block limit), the latest.
    QStringList shown;
    // Walks from the newest line back and stops at kLogShown matches, then reverses them into file
    // order.
    for (auto line = m_logLines.crbegin(); line != m_logLines.crend() && shown.size() < kLogShown; ++line)
        if (filter.isEmpty() || line->contains(filter, Qt::CaseInsensitive))
            shown << *line;
    std::reverse(shown.begin(), shown.end());
    m_log->setPlainText(shown.join('\n'));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_log && event->type() == QEvent::Show && m_logBehind)
        filterLog();
    // The event is passed on, never swallowed.
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Play from here

void MainWindow::setPlaying(bool on) {
    ScriptEdit* script = current();
    // Asking for the state already in force, or having no script, does nothing.
    if (on == m_playing || !script)
        return;
    m_playAction->setChecked(on);
    if (on) {
        // Called before m_playing is set, since syncView does nothing during play: the view gets
        // the cursor's line first.
        syncView(Sync::Cursor);
        m_playLine = script->line();
        m_playing = true;
        script->setReadOnly(true);
        m_view->setPlaying(true);
        statusBar()->showMessage(tr("Playing from line %1 (Esc or F5 returns)").arg(m_playLine));
        return;
    }
    // The view is sent the whole text: play moved the engine on, so its scene no longer matches
    // any line.
    m_playing = false;
    m_view->setPlaying(false);
    script->setReadOnly(false);
    // Back to the line play started from, and the scene as the script builds it there.
    script->goToLine(m_playLine);
    m_view->sendText(script->name(), m_playLine, script->takeLines());
    // Recorded by hand because the send bypassed syncView.
    m_shown = script;
    m_shownLine = m_playLine;
    takeKeyboard();
    statusBar()->showMessage(tr("Editing at line %1").arg(m_playLine), 3000);
}

// ---------------------------------------------------------------------------------------------
// Placing images

QList<sPlaced> MainWindow::placedImages(ScriptEdit* script, int line) {
    QList<sPlaced> placed;
    if (!script)
        return placed;
    const QString cg = m_novel.word("cg");
    bool passage = false;
    QTextBlock block = script->document()->firstBlock();
    // Only lines up to the given one count: the scene as the script builds it there.
    for (int number = 1; block.isValid() && number <= line; block = block.next(), ++number) {
        QString text = block.text();
        // A leading ~ ends any passage and the rest of the line is read as a command.
        if (text.startsWith('~')) {
            passage = false;
            text.remove(0, 1);
        }
        // A line starting with " or -" opens a passage, and its lines are text until a ~ line.
        if (passage || text.startsWith('"') || text.startsWith("-\"")) {
            passage = true;
            continue;
        }
        if (text.startsWith("//"))
            continue;
        // A // found at index 2 or later cuts the rest of the line.
        if (const qsizetype cut = text.indexOf("//", 2); cut >= 0)
            text.truncate(cut);
        QStringList words = splitWords(text);
        if (!words.isEmpty() && words[0].startsWith('.'))
            words[0].remove(0, 1);
        sPlaced image;
        // A cg line needs 6 to 8 words with integers in places 3 to 5: "cg aoi aoi_normal.png 140
        // 40 5" gives x 140, y 40, layer 5.
        if (words.size() < 6 || words.size() > 8 || words[0] != cg || !isInteger(words[3], image.x) ||
            !isInteger(words[4], image.y) || !isInteger(words[5], image.layer))
            continue;
        image.name = words[1];
        image.file = words[2];
        image.line = number;
        image.size = m_novel.imageSize(image.file);
        // A name placed again replaces its earlier entry.
        placed.erase(std::remove_if(placed.begin(), placed.end(),
                                    [&](const sPlaced& other) { return other.name == image.name; }),
                     placed.end());
        placed << image;
    }
    // Drawn by layer, then in the order they were placed.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const sPlaced& a, const sPlaced& b) { return a.layer < b.layer; });
    return placed;
}

void MainWindow::placeImage(const QString& file, QSize size, QPoint centre) {
    ScriptEdit* script = current();
    if (!script || script->isReadOnly())
        return;
    // Placed as the engine carries an image: centred on the pointer.
    const int x = centre.x() - size.width() / 2;
    const int y = centre.y() - size.height() / 2;
    // The name is the file name without its last extension, with whitespace made underscores.
    QString name = QFileInfo(file).completeBaseName();
    name.replace(QRegularExpression("\\s+"), "_");
    // The line gets layer 5.
    const QString line = QString("%1 %2 %3 %4 %5 5").arg(m_novel.word("cg"), name, file).arg(x).arg(y);
    QTextCursor cursor = script->textCursor();
    // One edit block, so the placement undoes in one step.
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::StartOfBlock);
    // A blank line is filled; otherwise the cg line goes on a new line below the cursor's.
    if (cursor.block().text().trimmed().isEmpty()) {
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(line);
    } else {
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText("\n" + line);
    }
    cursor.endEditBlock();
    script->setTextCursor(cursor);
    script->setFocus();
    statusBar()->showMessage(tr("Placed %1 at %2, %3").arg(file).arg(x).arg(y), 3000);
}

void MainWindow::viewPointer(char kind, QPoint scene) {
    ScriptEdit* script = current();
    if (!script || m_playing)
        return;
    // 'p' is a press; 'm' and 'r' are handled below.
    if (kind == 'p') {
        // What the press chose comes from the engine next (selectImage), if anything.
        m_dragLine = 0;
        takeKeyboard();
        return;
    }
    // A drag lasts from the press on an image to the release; motion without it is only pointing.
    const int dragged = m_dragLine;
    if (kind == 'r')
        m_dragLine = 0;
    // No image selected, or the pointer back where the press was, changes nothing.
    if (!dragged || scene == m_dragFrom)
        return;
    if (kind == 'm' || kind == 'r') {
        // Dragging rewrites the line's coordinates; the whole drag is one undo step.
        const QPoint to = m_dragOrigin + (scene - m_dragFrom);
        const QTextBlock block = script->document()->findBlockByNumber(dragged - 1);
        // Split on single spaces so the line's spacing survives; only non-empty words are counted,
        // and words 3 and 4 are x and y.
        QStringList words = block.text().split(' ');
        int tokens = 0;
        for (int i = 0; i < words.size(); ++i) {
            if (words[i].isEmpty())
                continue;
            if (tokens == 3)
                words[i] = QString::number(to.x());
            else if (tokens == 4)
                words[i] = QString::number(to.y());
            ++tokens;
        }
        // The first rewrite passes false and later ones true, so replaceLine can treat the drag as
        // one step.
        script->replaceLine(dragged, words.join(' '), m_dragMoved);
        m_dragMoved = true;
    }
}

void MainWindow::selectImage(const QString& file, QPoint scene) {
    ScriptEdit* script = current();
    if (!script || m_playing)
        return;
    // The engine knows what it drew where (motions and tweens included); the script knows which
    // line placed it: the topmost image of that file under the point, or the last one placed.
    const QList<sPlaced> placed = placedImages(script, script->line());
    const sPlaced* hit = nullptr;
    // placed is sorted by layer, so walking backwards finds the topmost image first.
    for (auto it = placed.rbegin(); it != placed.rend() && !hit; ++it)
        if (it->file == file && QRect(QPoint(it->x, it->y), it->size).contains(scene))
            hit = &*it;
    // If no image of that file is under the point, the last one placed is taken.
    for (auto it = placed.rbegin(); it != placed.rend() && !hit; ++it)
        if (it->file == file)
            hit = &*it;
    if (!hit)
        return;
    // Arms the drag that viewPointer carries out on motion and release.
    m_dragLine = hit->line;
    m_dragFrom = scene;
    m_dragOrigin = {hit->x, hit->y};
    m_dragMoved = false;
    // Selecting the image moves the cursor to the line that placed it.
    script->goToLine(hit->line);
    QTextCursor cursor = script->textCursor();
    // Selects from where goToLine leaves the cursor to the end of the line.
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    script->setTextCursor(cursor);
    statusBar()->showMessage(tr("%1 (line %2)").arg(hit->name).arg(hit->line), 3000);
    takeKeyboard();
}

void MainWindow::viewCrashed(const QString& report) {
    // Shown where the log is, and the view comes back on its own with the text as it stands.
    appendLog(("\n== the view process stopped; it is starting again ==\n" + report).split('\n'));
    m_bottom->setCurrentIndex(1);
    statusBar()->showMessage(tr("The view crashed and was restarted; its report is in the log panel."));
    // Play is ended by hand, without setPlaying, so the restarting view is not sent a play
    // request.
    m_playing = false;
    m_playAction->setChecked(false);
    if (ScriptEdit* script = current())
        script->setReadOnly(false);
    // The restarted view has no script, so it is sent the whole text.
    m_shown = nullptr;
    syncView(Sync::Whole);
}

void MainWindow::takeKeyboard() {
    activateWindow();
    // Without a window manager, asking Qt to activate the window is not always heard; the X server
    // is asked directly too.
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (Display* display = x11->display()) {
            // Focus goes to the main window, falling back to its parent if that window cannot keep
            // it; the flush sends the request at once.
            XSetInputFocus(display, static_cast<Window>(winId()), RevertToParent, CurrentTime);
            XFlush(display);
        }
    }
    if (ScriptEdit* script = current())
        script->setFocus();
}

void MainWindow::updateTitle() {
    ScriptEdit* script = current();
    QString title = QDir(m_novel.folder()).dirName();
    // Gives titles such as "main.txt* - demo - corvel-edit", the asterisk marking unsaved changes.
    if (script)
        title = script->name() + (script->document()->isModified() ? "*" : "") + " - " + title;
    setWindowTitle(title + " - corvel-edit");
    for (int i = 0; i < m_tabs->count(); ++i)
        if (auto* s = qobject_cast<ScriptEdit*>(m_tabs->widget(i)))
            m_tabs->setTabText(i, s->name() + (s->document()->isModified() ? "*" : ""));
}

} // namespace crv::edit

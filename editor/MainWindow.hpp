#pragma once
// corvel-edit's window: the novel's files, the scripts in tabs, the engine's view beside them, the
// problems lint finds and the engine's log.

#include "Novel.hpp"

#include <QListWidget>
#include <QMainWindow>
#include <QPointer>

class QAction;
class QComboBox;
class QFileSystemWatcher;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTimer;
class QTreeWidget;

namespace crv::edit {

class ScriptEdit;
class ViewWidget;

/** The novel's images as thumbnails. Drag one onto the view to place it where it is dropped;
    double-click one to carry it with the pointer in the view and click to drop it there. */
class ThumbList : public QListWidget {
    Q_OBJECT
public:
    explicit ThumbList(QWidget* parent = nullptr);

signals:
    void dropped(const QString& file, QPoint global);
    void carry(const QString& file);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString m_file;
    QPoint m_pressed;
    bool m_dragging = false;
};

/** An image a cg line has placed, as of some line. */
struct sPlaced {
    QString name, file;
    int x = 0, y = 0, layer = 0;
    int line = 0; ///< the line that placed it last
    QSize size;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(Novel& novel, QWidget* parent = nullptr);
    ~MainWindow() override;

    /** Opens the main script (relative to Scripts/) at line, focus in the text, and starts the view. */
    void start(const QString& script, int line, QSize resolution = {1280, 720});

    ScriptEdit* openScript(const QString& name);
    ScriptEdit* current() const;
    ViewWidget* view() const { return m_view; }
    QListWidget* problems() const { return m_problems; }
    QPlainTextEdit* log() const { return m_log; }
    ThumbList* thumbnails() const { return m_thumbs; }
    bool playing() const { return m_playing; }
    /** Lints now instead of after the pause that follows typing. */
    void lintNow();
    /** Has the view check now that its script is the editor's, instead of after the pause that
        follows typing. */
    void verifyView();
    /** The images cg lines of script have placed as of line, in drawing order. */
    QList<sPlaced> placedImages(ScriptEdit* script, int line);
    /** Starts or ends play-from-here. */
    void setPlaying(bool on);
    /** Saves a script atomically; false with a message when it cannot. */
    bool save(ScriptEdit* script);

    /** Where recovery copies of unsaved text live. */
    static QString recoveryFolder();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildActions();
    void buildPanels();
    void fillTree();
    /** What the view is to be told: the cursor moved, the text was edited, or the whole script. */
    enum class Sync { Cursor, Edit, Whole };
    void syncView(Sync what);
    void textChanged();
    void writeRecovery();
    void checkRecovery(ScriptEdit* script);
    QString recoveryPath(ScriptEdit* script) const;
    void diskChanged(const QString& path);
    bool closeScript(int index);
    /** Asks about unsaved scripts; false when the writer cancels. */
    bool settle(const QList<ScriptEdit*>& scripts);
    void showProblems(const QList<sProblem>& found);
    void readLog();
    /** Adds lines to the log panel (shown at once if the panel is, else when it is shown). */
    void appendLog(const QStringList& lines);
    void filterLog();
    void placeImage(const QString& file, QSize size, QPoint centre);
    void viewPointer(char kind, QPoint scene);
    /** Selects the line that placed the image the engine chose at scene. */
    void selectImage(const QString& file, QPoint scene);
    void viewCrashed(const QString& report);
    void updateTitle();
    /** Gives the keyboard to the window and the script. */
    void takeKeyboard();

    Novel& m_novel;
    QString m_mainScript = "main.txt";
    QTabWidget* m_tabs;
    ViewWidget* m_view;
    QTreeWidget* m_tree;
    ThumbList* m_thumbs;
    QListWidget* m_problems;
    QPlainTextEdit* m_log;
    QLineEdit* m_logFilter;
    QComboBox* m_resolutions;
    QTabWidget* m_bottom;
    QAction* m_playAction;
    QAction* m_boxesAction;
    QTimer* m_lintTimer;
    QTimer* m_verifyTimer;
    QTimer* m_recoveryTimer;
    QTimer* m_logTimer;
    QFileSystemWatcher* m_watcher;
    QPointer<ScriptEdit> m_shown; // the script the view shows
    int m_shownLine = 0;
    bool m_playing = false;
    bool m_reclaimFocus = false;
    int m_playLine = 0;
    QStringList m_logLines;
    qint64 m_logRead = 0;
    bool m_logBehind = false; ///< the panel lacks lines of m_logLines
    // Dragging an image in the view rewrites its line.
    int m_dragLine = 0;
    QPoint m_dragFrom, m_dragOrigin;
    bool m_dragMoved = false;
};

} // namespace crv::edit

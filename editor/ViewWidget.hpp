#pragma once
// The engine's view beside the script: a native widget whose X window is the parent of the engine's
// render window, which lives in a process of its own (corvel-view). When that process dies the view
// starts it again and reports the crash (the window then hands it the script whole); the editor
// lives on.

#include "ViewProtocol.hpp"

#include <QProcess>
#include <QWidget>

namespace crv::edit {

class ViewWidget : public QWidget {
    Q_OBJECT
public:
    explicit ViewWidget(QWidget* parent = nullptr);
    ~ViewWidget() override;

    /** Where corvel-view is (default: beside the running program). */
    static void setServerPath(const QString& path);

    /** Starts the view process on the novel folder at the scene resolution. */
    void start(const QString& novelFolder, QSize resolution);
    /** Ends the view process for good (it is not started again) and waits up to boundMs for it;
        true when it exited by itself with status 0. */
    bool stop(int boundMs = 3000);
    /** Hands the whole script (one entry per line) and the cursor line over. Returns the message's
        number (framePresented reports it once it is on screen). */
    long sendText(const QString& file, int line, std::vector<std::string> lines);
    /** Hands a change over: the view's lines first to first + removed - 1 are replaced by lines, and
        the script then has total lines. -1 (nothing sent) when the view has no script to change:
        sendText then. */
    long sendChange(const QString& file, int line, int first, int removed, std::vector<std::string> lines,
                    int total);
    /** Moves the cursor line in the script the view has; -1 (nothing sent) when it has none. */
    long sendLine(const QString& file, int line);
    /** Has the view compare its script with the editor's (ScriptEdit::checksum); when it differs,
        the view asks for the whole script (textWanted). */
    void verify(int lines, const std::string& checksum);
    enum class Check { Unanswered, Same, Differs };
    /** The view's answer to the last verify it answered, and how many it has still to answer. */
    Check lastCheck() const { return m_lastCheck; }
    int checksPending() const { return m_checksPending; }
    /** Whether the view process has a script to change (since the last sendText). */
    bool hasText() const { return m_hasText; }
    /** How many times the view found its script differed from the editor's and asked for it whole. */
    int resyncs() const { return m_resyncs; }

    void setPlaying(bool on);
    void addImage(const QString& file);
    void setBoundingBoxes(bool on);
    void setResolution(QSize resolution);
    void saveFrame(const QString& path);

    QSize resolution() const { return m_resolution; }
    /** The rectangle the scene is drawn in, in this widget's coordinates. */
    QRect sceneRect() const;
    /** A point of this widget in scene coordinates. */
    QPoint toScene(QPoint widgetPoint) const;
    /** The engine's window id (0 while the view process starts). */
    unsigned long engineWindow() const { return m_engine; }
    qint64 processId() const { return m_process ? m_process->processId() : 0; }
    bool playing() const { return m_playing; }
    /** The number of the last script message sent (framePresented reports it once it is on screen). */
    long lastScript() const { return m_seq; }

signals:
    void ready(unsigned long window);
    void framePresented(long seq);
    void pointer(char kind, QPoint scene);
    void imageDropped(const QString& file, QSize size, QPoint scene);
    /** The engine chose the scene's image of file for a press at scene point (after pointer 'p'). */
    void imageChosen(const QString& file, QPoint scene);
    void position(const QString& script, int line);
    void escapePressed();
    void frameSaved(bool ok, const QString& path);
    /** The engine's window took the keyboard focus while editing. */
    void focusTaken();
    /** The view's script differs from the editor's: it wants the whole script (sendText). */
    void textWanted();
    /** The view process died and is being started again; report is crash.txt's text, if it wrote one. */
    void crashed(const QString& report);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void send(char kind, std::vector<std::string> fields);
    void launch();
    void readMessages();
    void finished();
    void placeScene();

    QProcess* m_process = nullptr;
    QString m_folder;
    QSize m_resolution{1280, 720};
    unsigned long m_engine = 0;
    std::string m_buffer;
    long m_seq = 0;
    bool m_playing = false;
    bool m_boxes = false;
    bool m_stopping = false;
    qint64 m_started = 0;
    int m_quickCrashes = 0;
    bool m_halted = false;
    bool m_hasText = false;
    int m_resyncs = 0;
    int m_checksPending = 0;
    Check m_lastCheck = Check::Unanswered;
};

} // namespace crv::edit

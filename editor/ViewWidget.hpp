#pragma once
// The engine's view beside the script: a native widget whose X window is the parent of the engine's
// render window, which lives in a process of its own (corvel-view). When that process dies the view
// starts it again with the script it last had and reports the crash; the editor lives on.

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
    /** Hands the script and cursor line over; text is sent only with reset. Returns the message's number. */
    long sendScript(const QString& file, int line, bool reset, const QString& text);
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
    // What the view had, to give a restarted one the same.
    QString m_file, m_text;
    int m_line = 1;
};

} // namespace crv::edit

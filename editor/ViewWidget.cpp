/*
 * Runs the scene view in a separate process whose window is embedded in this widget's native
 * window, and exchanges one-letter messages with it over the process's standard input and output.
 * start stores the folder and resolution and calls launch, which replaces any earlier process,
 * resets the per-process state and passes the folder, this widget's window id and the resolution
 * as arguments. Outgoing calls all go through send, which drops messages while no process runs;
 * incoming output is gathered in m_buffer and turned into signals by readMessages. finished
 * restarts the process after an exit unless it has exited quickly three times in a row, and stop
 * sets m_stopping so that no later exit restarts it.
 */
#include "ViewWidget.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

namespace crv::edit {

namespace {
// A function-local static shared by every instance; empty until setServerPath is called, and empty
// means the program beside the running executable.
QString& serverPath() {
    static QString path;
    return path;
}
// toStdString encodes as UTF-8, the form every text field is sent in.
std::string utf8(const QString& text) {
    return text.toStdString();
}
} // namespace

void ViewWidget::setServerPath(const QString& path) {
    serverPath() = path;
}

ViewWidget::ViewWidget(QWidget* parent) : QWidget(parent) {
    // A window of its own on the X server: the engine's window becomes its child.
    setAttribute(Qt::WA_NativeWindow);
    // Without this flag Qt would also turn every ancestor widget native; only this widget needs an
    // X window.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    // paintEvent fills the whole rectangle, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 90);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

ViewWidget::~ViewWidget() {
    stop();
}

// Returns true when no process was ever started. m_stopping is never cleared, so a later start
// still launches, but finished then ignores that process's exit.
bool ViewWidget::stop(int boundMs) {
    m_stopping = true;
    if (!m_process)
        return true;
    // Waiting below still reads the process's output: nothing of it may reach a slot, whose owner
    // (the editor's window) may be half destroyed already.
    m_process->disconnect(this);
    if (m_process->state() != QProcess::NotRunning) {
        // A view whose input ends closes the engine and exits.
        m_process->closeWriteChannel();
        // If the process ignores the closed input for boundMs it is killed, given up to a second,
        // and false is returned whatever its status.
        if (!m_process->waitForFinished(boundMs)) {
            m_process->kill();
            m_process->waitForFinished(1000);
            return false;
        }
    }
    return m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
}

void ViewWidget::start(const QString& novelFolder, QSize resolution) {
    m_folder = novelFolder;
    m_resolution = resolution;
    launch();
}

void ViewWidget::launch() {
    if (m_process) {
        // Disconnecting before deleteLater keeps the old process's late output or exit from
        // reaching readMessages or finished, which both act on m_process, by then the new process.
        m_process->disconnect(this);
        m_process->deleteLater();
    }
    // m_seq is not reset, so message numbers keep rising across restarts; m_hasText is cleared so
    // sendChange and sendLine return -1 until sendText gives the new process the script.
    m_engine = 0;
    m_buffer.clear();
    m_playing = false;
    m_hasText = false;
    m_checksPending = 0;
    m_process = new QProcess(this);
    // Only standard output carries messages; the process's standard error goes straight to the
    // editor's.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &ViewWidget::readMessages);
    connect(m_process, &QProcess::finished, this, &ViewWidget::finished);
    const QString program =
        serverPath().isEmpty() ? QCoreApplication::applicationDirPath() + "/corvel-view" : serverPath();
    // finished uses this time both to judge whether crash.txt is from this run and whether the
    // exit was quick.
    m_started = QDateTime::currentMSecsSinceEpoch();
    m_process->start(program, {m_folder, QString::number(winId()), QString::number(m_resolution.width()),
                               QString::number(m_resolution.height())});
}

// Messages sent while no process runs are lost, not queued.
void ViewWidget::send(char kind, std::vector<std::string> fields) {
    if (m_process && m_process->state() != QProcess::NotRunning) {
        const std::string bytes = encode({kind, std::move(fields)});
        m_process->write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
}

// A halted view gets another run here, with a fresh count of quick exits. The message is seq,
// file, line, "1", then the script lines; sendLine sends the same kind with "0" and no lines.
long ViewWidget::sendText(const QString& file, int line, std::vector<std::string> lines) {
    if (m_halted) {
        m_halted = false;
        m_quickCrashes = 0;
        launch();
    }
    ++m_seq;
    lines.insert(lines.begin(), {std::to_string(m_seq), utf8(file), std::to_string(line), "1"});
    send('S', std::move(lines));
    m_hasText = m_process && m_process->state() != QProcess::NotRunning;
    return m_seq;
}

long ViewWidget::sendChange(const QString& file, int line, int first, int removed,
                            std::vector<std::string> lines, int total) {
    if (!m_hasText)
        return -1;
    ++m_seq;
    lines.insert(lines.begin(), {std::to_string(m_seq), utf8(file), std::to_string(line),
                                 std::to_string(first), std::to_string(removed), std::to_string(total)});
    send('U', std::move(lines));
    return m_seq;
}

long ViewWidget::sendLine(const QString& file, int line) {
    if (!m_hasText)
        return -1;
    ++m_seq;
    send('S', {std::to_string(m_seq), utf8(file), std::to_string(line), "0"});
    return m_seq;
}

// Each H raises m_checksPending; each V answer in readMessages lowers it, never below 0.
void ViewWidget::verify(int lines, const std::string& checksum) {
    if (m_hasText) {
        ++m_checksPending;
        send('H', {std::to_string(lines), checksum});
    }
}

// The state is stored even when nothing is sent. m_boxes is sent again to each new engine on W,
// while launch resets m_playing.
void ViewWidget::setPlaying(bool on) {
    m_playing = on;
    send('G', {on ? "1" : "0"});
}

void ViewWidget::addImage(const QString& file) {
    send('A', {utf8(file)});
}

void ViewWidget::setBoundingBoxes(bool on) {
    m_boxes = on;
    send('B', {on ? "1" : "0"});
}

void ViewWidget::setResolution(QSize resolution) {
    m_resolution = resolution;
    send('R', {std::to_string(resolution.width()), std::to_string(resolution.height())});
    // The aspect ratio may have changed, so the engine gets the new scene rectangle and the widget
    // repaints.
    placeScene();
    update();
}

void ViewWidget::saveFrame(const QString& path) {
    send('F', {utf8(path)});
}

// For a widget of 800×600 and a resolution of 1280×720, fitted is 800×450 and the rectangle starts
// at (0, 75).
QRect ViewWidget::sceneRect() const {
    // The largest rectangle of the novel's aspect ratio that fits, centred.
    const QSize fitted = m_resolution.scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

// With that rectangle, widget point (400, 300) maps to (400×1280/800, 225×720/450) = (640, 360).
// Points outside the rectangle give coordinates outside the scene; 64-bit products keep the
// multiplication from overflowing.
QPoint ViewWidget::toScene(QPoint widgetPoint) const {
    const QRect r = sceneRect();
    if (r.width() <= 0 || r.height() <= 0)
        return {};
    return {static_cast<int>(qint64(widgetPoint.x() - r.x()) * m_resolution.width() / r.width()),
            static_cast<int>(qint64(widgetPoint.y() - r.y()) * m_resolution.height() / r.height())};
}

void ViewWidget::placeScene() {
    const QRect r = sceneRect();
    // The X window's pixels, not Qt's device-independent ones.
    const qreal ratio = devicePixelRatioF();
    send('P', {std::to_string(qRound(r.x() * ratio)), std::to_string(qRound(r.y() * ratio)),
               std::to_string(qRound(r.width() * ratio)), std::to_string(qRound(r.height() * ratio))});
}

void ViewWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeScene();
}

// Until W gives an engine window, the grey area shows a notice that the view is starting.
void ViewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(40, 40, 40));
    if (!m_engine) {
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, tr("Starting the view..."));
    }
}

void ViewWidget::readMessages() {
    // Output is kept in m_buffer between calls; only launch clears it.
    const QByteArray bytes = m_process->readAllStandardOutput();
    m_buffer.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    for (const sMessage& m : decode(m_buffer)) {
        switch (m.kind) {
        // A new engine gets the scene rectangle and, when they were on, bounding boxes again
        // before ready is emitted.
        case 'W':
            m_engine = std::stoul(m.field(0));
            placeScene();
            if (m_boxes)
                setBoundingBoxes(true);
            update();
            emit ready(m_engine);
            break;
        case 'D':
            emit framePresented(m.number(0));
            break;
        case 'M':
            // An empty first field is taken as kind 'm'.
            emit pointer(m.field(0).empty() ? 'm' : m.field(0)[0],
                         QPoint(static_cast<int>(m.number(1)), static_cast<int>(m.number(2))));
            break;
        case 'C':
            emit imageDropped(QString::fromStdString(m.field(0)),
                              QSize(static_cast<int>(m.number(1)), static_cast<int>(m.number(2))),
                              QPoint(static_cast<int>(m.number(3)), static_cast<int>(m.number(4))));
            break;
        case 'I':
            emit imageChosen(QString::fromStdString(m.field(0)),
                             QPoint(static_cast<int>(m.number(1)), static_cast<int>(m.number(2))));
            break;
        case 'L':
            emit position(QString::fromStdString(m.field(0)), static_cast<int>(m.number(1)));
            break;
        case 'E':
            emit escapePressed();
            break;
        case 'Q':
            emit focusTaken();
            break;
        case 'V':
        // V answers a verify; N asks for the script unprompted. Either way, when the script is
        // wanted, sendChange and sendLine return -1 until sendText.
        case 'N':
            if (m.kind == 'V') {
                m_checksPending = std::max(0, m_checksPending - 1);
                m_lastCheck = m.field(0) == "1" ? Check::Same : Check::Differs;
            }
            if (m.kind == 'N' || m_lastCheck == Check::Differs) {
                // Every change from here on waits for the whole script.
                m_hasText = false;
                ++m_resyncs;
                emit textWanted();
            }
            break;
        case 'K':
            emit frameSaved(m.field(0) == "1", QString::fromStdString(m.field(1)));
            break;
        default:
            break;
        }
    }
}

void ViewWidget::finished() {
    // Set by stop: an exit during or after stopping is neither reported nor restarted.
    if (m_stopping)
        return;
    // The engine writes crash.txt into the novel's folder when it fails; a report older than this
    // process is from an earlier run.
    QString report;
    const QString crash = m_folder + "/crash.txt";
    const QFileInfo info(crash);
    // A report counts if it was written no more than a second before this process started.
    if (info.exists() && info.lastModified().toMSecsSinceEpoch() + 1000 >= m_started) {
        QFile file(crash);
        if (file.open(QIODevice::ReadOnly))
            report = QString::fromUtf8(file.readAll());
    }
    if (report.isEmpty())
        report = m_process->exitStatus() == QProcess::CrashExit
                     ? tr("The view process was ended by a signal; it left no crash report.")
                     : tr("The view process stopped (exit status %1).").arg(m_process->exitCode());
    // A view that dies at once, again and again, waits for the next change of the script.
    const bool quick = QDateTime::currentMSecsSinceEpoch() - m_started < 3000;
    m_quickCrashes = quick ? m_quickCrashes + 1 : 0;
    m_engine = 0;
    update();
    if (m_quickCrashes < 3)
        launch();
    else
        m_halted = true;
    // crashed is emitted whether the view was started again or halted until the next sendText.
    emit crashed(report);
}

} // namespace crv::edit

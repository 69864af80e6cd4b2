// corvel-edit as a writer uses it, under Xvfb: keys typed into the script (QTest), clicks and drags
// on the engine's view and the thumbnails (XTest, through the X server, as a hand makes them), and
// the view's pixels read back from the X server. The engine runs in its own process (corvel-view).

#include <gtest/gtest.h>

#include "support/BuildPaths.hpp"
#include "MainWindow.hpp"
#include "Novel.hpp"
#include "ScriptEdit.hpp"
#include "ViewWidget.hpp"
#include "support/ScratchDir.hpp"
#include "support/XInput.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "host/HostWindow.hpp" // after Qt: Xlib's macros clash with its names

#include <signal.h>

#include <algorithm>
#include <functional>

namespace {

using crv::edit::MainWindow;
using crv::edit::ScriptEdit;

/** Runs the event loop until done() holds; false if it did not within the bound (a slow machine only
    takes longer: the bound is generous, and nothing waits once it holds). */
bool waitUntil(const std::function<bool()>& done, int boundMs = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class Editor : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString((dir.path() / "cache").string()));
        crv::edit::ViewWidget::setServerPath(crvtest::paths::kView);
        dir.write("Commands.xml", readSource("examples/demo/Commands.xml"));
        dir.write("Fonts/DejaVuSans.ttf", readSource("examples/demo/Fonts/DejaVuSans.ttf"));
        image("red.png", {1280, 720}, Qt::red);
        image("blue.png", {200, 200}, Qt::blue);
        image("green.png", {100, 60}, Qt::green);
    }
    void TearDown() override {
        if (window) {
            for (auto* script : window->findChildren<ScriptEdit*>())
                script->document()->setModified(false);
            // The engine runs in the view process: a fault the sanitizers find there (a leak at its
            // exit, a bad access that aborts it) shows only as that process dying or exiting badly.
            EXPECT_EQ(viewCrashes, viewKills) << "the view process died without being killed";
            EXPECT_TRUE(window->view()->stop(30000)) << "the view process did not exit cleanly";
            window.reset();
        }
    }

    static std::string readSource(const char* relative) {
        std::ifstream in(std::string(crvtest::paths::kSource) + "/" + relative, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void image(const QString& name, QSize size, QColor colour) {
        std::filesystem::create_directories(dir.path() / "Images");
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        ASSERT_TRUE(picture.save(QString::fromStdString((dir.path() / "Images").string()) + "/" + name));
    }

    /** Opens the editor on the scratch novel at line and waits for the view's first frame. */
    void open(const std::string& script, int line) {
        dir.write("Scripts/main.txt", script);
        QString error;
        ASSERT_TRUE(novel.open(QString::fromStdString(dir.path().string()), "corvel_editor_tests", error))
            << error.toStdString();
        window = std::make_unique<MainWindow>(novel);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QObject::connect(window->view(), &crv::edit::ViewWidget::framePresented, [this](long) { ++frames; });
        QObject::connect(window->view(), &crv::edit::ViewWidget::crashed, [this] { ++viewCrashes; });
        window->start("main.txt", line);
        ASSERT_TRUE(waitUntil([&] { return frames > 0 && window->view()->engineWindow(); }));
        input.target(window->view()->engineWindow());
        ASSERT_TRUE(input.ok());
    }
    ScriptEdit* script() { return window->current(); }

    /** The colour the X server shows at scene point (x, y) of the view. */
    QColor viewPixel(int x, int y) {
        const QRect scene = window->view()->sceneRect();
        const QSize resolution = window->view()->resolution();
        const int px = x * scene.width() / resolution.width();
        const int py = y * scene.height() / resolution.height();
        Display* display = input.display();
        XImage* picture =
            XGetImage(display, window->view()->engineWindow(), px, py, 1, 1, AllPlanes, ZPixmap);
        if (!picture)
            return {};
        const unsigned long value = XGetPixel(picture, 0, 0);
        XDestroyImage(picture);
        return QColor((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
    }
    bool viewShows(int x, int y, QColor colour) {
        const bool ok = waitUntil([&] { return viewPixel(x, y) == colour; });
        return ok;
    }
    /** Moves the real pointer to scene point (x, y) of the view. */
    void pointAt(int x, int y) {
        const QRect scene = window->view()->sceneRect();
        const QSize resolution = window->view()->resolution();
        input.moveTo(x * scene.width() / resolution.width(), y * scene.height() / resolution.height());
    }
    QString lineText(int line) { return script()->document()->findBlockByNumber(line - 1).text(); }

    /** Answers the next question box with button, whenever it comes (a modal box runs an event loop
        of its own, so the answer is looked for by a timer); its text goes to asked. */
    void answerNextQuestion(QMessageBox::StandardButton button) {
        asked.clear();
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, button] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked = box->text();
                box->button(button)->click();
                poll->deleteLater();
            }
        });
        poll->start(10);
    }
    /** The pixels of a column of the engine's window, x at fraction fx of its width, over the rows
        of scene lines y0 to y1. */
    std::vector<QColor> viewColumn(int x, int y0, int y1) {
        const QRect scene = window->view()->sceneRect();
        const QSize resolution = window->view()->resolution();
        const int px = x * scene.width() / resolution.width();
        const int top = y0 * scene.height() / resolution.height();
        const int rows = std::max(1, (y1 - y0) * scene.height() / resolution.height());
        std::vector<QColor> out;
        XImage* picture = XGetImage(input.display(), window->view()->engineWindow(), px, top, 1,
                                    static_cast<unsigned>(rows), AllPlanes, ZPixmap);
        if (!picture)
            return out;
        for (int row = 0; row < rows; ++row) {
            const unsigned long value = XGetPixel(picture, 0, row);
            out.emplace_back((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
        }
        XDestroyImage(picture);
        return out;
    }
    /** The colour at a fraction of the engine's window, whatever the scene's resolution. */
    QColor windowPixel(double fx, double fy) {
        const QRect scene = window->view()->sceneRect();
        XImage* picture =
            XGetImage(input.display(), window->view()->engineWindow(), static_cast<int>(fx * scene.width()),
                      static_cast<int>(fy * scene.height()), 1, 1, AllPlanes, ZPixmap);
        if (!picture)
            return {};
        const unsigned long value = XGetPixel(picture, 0, 0);
        XDestroyImage(picture);
        return QColor((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
    }
    QListWidgetItem* thumbnail(const QString& file) {
        crv::edit::ThumbList* thumbs = window->thumbnails();
        for (int i = 0; i < thumbs->count(); ++i)
            if (thumbs->item(i)->data(Qt::UserRole).toString() == file) {
                thumbs->scrollToItem(thumbs->item(i));
                return thumbs->item(i);
            }
        return nullptr;
    }

    crvtest::ScratchDir dir;
    crv::edit::Novel novel;
    std::unique_ptr<MainWindow> window;
    crvtest::XInput input;
    int frames = 0;
    int viewCrashes = 0;
    int viewKills = 0; // view processes a test killed itself
    QString asked;
};

TEST_F(Editor, TypingALineChangesTheViewsPixels) {
    open("bg red.png\n\n", 2);
    ASSERT_TRUE(viewShows(50, 50, Qt::red));
    // The keyboard is the script's, though the engine's window was mapped after it.
    EXPECT_TRUE(waitUntil([&] { return script()->hasFocus(); }));
    QTest::keyClicks(script(), "cg box blue.png 0 0 5");
    EXPECT_TRUE(viewShows(50, 50, Qt::blue));
    EXPECT_EQ(viewPixel(400, 400), QColor(Qt::red));
}

TEST_F(Editor, MovingTheCursorUpRewindsTheScene) {
    open("bg red.png\ncg box blue.png 0 0 5\n", 2);
    ASSERT_TRUE(viewShows(50, 50, Qt::blue));
    QTest::keyClick(script(), Qt::Key_Up);
    EXPECT_EQ(script()->line(), 1);
    EXPECT_TRUE(viewShows(50, 50, Qt::red));
    QTest::keyClick(script(), Qt::Key_Down);
    EXPECT_TRUE(viewShows(50, 50, Qt::blue));
}

TEST_F(Editor, TheViewKeepsTheEditorsScriptThroughEveryKindOfEdit) {
    // Only the lines an edit touches cross to the view, which patches its copy of the script. After
    // edits of every shape the view's script must be the editor's: it says so when asked, and its
    // frame is the one a view started afresh on the same text draws.
    open("bg red.png\n"
         "cg a blue.png 0 0 5\n"
         "// a note\n"
         "cg b green.png 300 0 5\n"
         "cg c blue.png 600 0 5\n"
         "cg d green.png 900 0 5\n",
         7);
    ASSERT_TRUE(viewShows(50, 50, Qt::blue));
    crv::edit::ViewWidget* view = window->view();
    long presented = 0;
    QObject::connect(view, &crv::edit::ViewWidget::framePresented,
                     [&](long seq) { presented = std::max(presented, seq); });
    // The view's answer to a check asked now (one asked after a pause in typing may be on its way).
    auto check = [&] {
        window->verifyView();
        return waitUntil([&] { return view->checksPending() == 0; })
                   ? view->lastCheck()
                   : crv::edit::ViewWidget::Check::Unanswered;
    };
    using Check = crv::edit::ViewWidget::Check;
    auto keys = [&](std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> list) {
        for (const auto& [key, modifiers] : list)
            QTest::keyClick(script(), key, modifiers);
        ASSERT_TRUE(waitUntil([&] { return presented >= view->lastScript(); }));
    };
    auto type = [&](const QString& text) {
        QTest::keyClicks(script(), text);
        ASSERT_TRUE(waitUntil([&] { return presented >= view->lastScript(); }));
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;

    // Within a line: "cg a blue.png 0 0 5" becomes "cg a blue.png 40 400 5".
    keys({{Qt::Key_Home, ctrl}, {Qt::Key_Down, none}, {Qt::Key_End, none}});
    for (int i = 0; i < 5; ++i)
        keys({{Qt::Key_Backspace, none}});
    type("40 400 5");
    // A line split in two, and joined again.
    keys({{Qt::Key_Down, none}, {Qt::Key_Down, none}, {Qt::Key_Home, none}});
    for (int i = 0; i < 14; ++i)
        keys({{Qt::Key_Right, none}});
    keys({{Qt::Key_Return, none}});
    keys({{Qt::Key_Backspace, none}});
    // A paste over the end of one line to the middle of another, bringing lines of its own.
    QApplication::clipboard()->setText("cg e green.png 700 600 5\n// pasted é\ncg ");
    keys({{Qt::Key_Up, none},
          {Qt::Key_Home, none},
          {Qt::Key_Down, shift},
          {Qt::Key_Right, shift},
          {Qt::Key_Right, shift},
          {Qt::Key_Right, shift}});
    keys({{Qt::Key_V, ctrl}});
    ASSERT_EQ(lineText(3), "cg e green.png 700 600 5");
    ASSERT_EQ(lineText(5), "cg b green.png 300 0 5");
    // Lines deleted across, taken back and done again; the first line deleted and taken back.
    keys({{Qt::Key_Home, none}, {Qt::Key_Down, shift}, {Qt::Key_Down, shift}, {Qt::Key_Delete, none}});
    keys({{Qt::Key_Z, ctrl}});
    keys({{Qt::Key_Z, ctrl}});
    keys({{Qt::Key_Z, ctrl | shift}});
    keys({{Qt::Key_Home, ctrl}, {Qt::Key_Down, shift}, {Qt::Key_Delete, none}});
    keys({{Qt::Key_Z, ctrl}});
    // Lines added at the end, then the cursor on the last one, where every image is on the stage.
    keys({{Qt::Key_End, ctrl}});
    type("cg f blue.png 1000 500 5");
    keys({{Qt::Key_Return, none}});
    type("cg g green.png 200 650 5");
    ASSERT_EQ(lineText(1), "bg red.png");

    EXPECT_EQ(check(), Check::Same) << "the view's script differs from the editor's";
    EXPECT_EQ(view->resyncs(), 0);
    QString saved;
    QObject::connect(view, &crv::edit::ViewWidget::frameSaved, [&](bool ok, const QString& path) {
        if (ok)
            saved = path;
    });
    auto frame = [&](const QString& name) {
        saved.clear();
        const QString path = QString::fromStdString((dir.path() / name.toStdString()).string());
        view->saveFrame(path);
        return waitUntil([&] { return saved == path; }) ? QImage(path) : QImage();
    };
    const QImage patched = frame("patched.png");
    ASSERT_FALSE(patched.isNull());
    // The frame has the view's size.
    EXPECT_EQ(patched.pixelColor(1050 * patched.width() / 1280, 550 * patched.height() / 720),
              QColor(Qt::blue))
        << "the image of the last line but one";

    // A view started afresh gets the script whole.
    const qint64 first = view->processId();
    ++viewKills;
    ASSERT_EQ(::kill(static_cast<pid_t>(first), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return view->engineWindow() != 0 && view->processId() != first; }));
    ASSERT_TRUE(waitUntil([&] { return presented >= view->lastScript(); }));
    EXPECT_EQ(frame("fresh.png"), patched);

    // A view whose script went wrong (here a line changed behind the editor's back, so the count
    // still agrees) is found out when asked, and gets the script whole.
    ASSERT_GT(view->sendChange("main.txt", script()->line(), 0, 1, {"bg grey.png"}, script()->blockCount()),
              0);
    EXPECT_EQ(check(), Check::Differs);
    EXPECT_EQ(view->resyncs(), 1);
    EXPECT_EQ(check(), Check::Same);
    ASSERT_TRUE(waitUntil([&] { return presented >= view->lastScript(); }));
    EXPECT_EQ(frame("resent.png"), patched);
}

TEST_F(Editor, PlayFromHereAdvancesWithAClickAndEscReturnsToTheLine) {
    // The text shows whole at once, so one click reads on: a click in the first moments of a
    // flowing text is swallowed, and whether it came then would depend on the machine's speed.
    open("bg red.png\n"
         "textbox msg 100 500 10 1000 150 DejaVuSans.ttf 30\n"
         "useTextbox msg\n"
         "textSpeed 0\n"
         "\"The first line.\n"
         "\"The second line.\n"
         "~bg blue.png\n",
         5);
    ASSERT_TRUE(viewShows(50, 50, Qt::red));
    int playedLine = 0;
    QObject::connect(window->view(), &crv::edit::ViewWidget::position,
                     [&](const QString&, int line) { playedLine = line; });
    QTest::keyClick(script(), Qt::Key_F5);
    ASSERT_TRUE(window->playing());
    // Reading stands at the line once the engine has the pointer.
    ASSERT_TRUE(waitUntil([&] { return playedLine == 5; }));
    pointAt(640, 360);
    input.click(1);
    ASSERT_TRUE(waitUntil([&] { return playedLine > 5; }));
    input.key("Escape");
    ASSERT_TRUE(waitUntil([&] { return !window->playing(); }));
    EXPECT_EQ(script()->line(), 5);
    EXPECT_FALSE(script()->isReadOnly());
    EXPECT_TRUE(viewShows(50, 50, Qt::red));
}

TEST_F(Editor, DroppingAThumbnailOnTheViewWritesALineWithTheDropCoordinates) {
    open("bg red.png\n\n", 2);
    ASSERT_TRUE(viewShows(50, 50, Qt::red));
    crv::edit::ThumbList* thumbs = window->thumbnails();
    QListWidgetItem* blue = nullptr;
    for (int i = 0; i < thumbs->count(); ++i)
        if (thumbs->item(i)->data(Qt::UserRole).toString() == "blue.png")
            blue = thumbs->item(i);
    ASSERT_NE(blue, nullptr);
    thumbs->scrollToItem(blue);
    const QPoint from = thumbs->viewport()->mapToGlobal(thumbs->visualItemRect(blue).center());
    // A press on the thumbnail, a drag across to the view and a release over scene point (400, 300).
    input.target(DefaultRootWindow(input.display()));
    input.moveTo(from.x(), from.y());
    input.button(1, true);
    input.moveTo(from.x() + 20, from.y() + 20);
    const QRect scene = window->view()->sceneRect();
    const QPoint to = window->view()->mapToGlobal(
        scene.topLeft() + QPoint(400 * scene.width() / 1280, 300 * scene.height() / 720));
    input.moveTo(to.x(), to.y());
    const QPoint dropped = window->view()->toScene(window->view()->mapFromGlobal(to));
    waitUntil([] { return false; }, 100); // lets Qt see the motion before the release
    input.button(1, false);
    ASSERT_TRUE(waitUntil([&] { return lineText(2).startsWith("cg "); }));
    EXPECT_EQ(lineText(2), QString("cg blue blue.png %1 %2 5").arg(dropped.x() - 100).arg(dropped.y() - 100));
    EXPECT_TRUE(viewShows(dropped.x(), dropped.y(), Qt::blue));
}

TEST_F(Editor, ClickingAnImageInTheViewSelectsTheLineThatPlacedIt) {
    open("bg red.png\ncg box blue.png 100 100 5\ncg bar green.png 600 300 5\n\n", 4);
    ASSERT_TRUE(viewShows(150, 150, Qt::blue));
    pointAt(650, 330);
    input.click(1);
    ASSERT_TRUE(waitUntil([&] { return script()->line() == 3; }));
    // At line 3 both images are on the stage still.
    pointAt(150, 150);
    input.click(1);
    EXPECT_TRUE(waitUntil([&] { return script()->line() == 2; }));
}

TEST_F(Editor, DraggingAnImageInTheViewRewritesItsCoordinates) {
    open("bg red.png\ncg box blue.png 100 100 5\n\n", 3);
    ASSERT_TRUE(viewShows(150, 150, Qt::blue));
    pointAt(150, 150);
    input.button(1, true);
    pointAt(200, 170);
    pointAt(450, 350);
    input.button(1, false);
    // The pointer moves by whole pixels of the scaled view: the scene point is within a pixel.
    ASSERT_TRUE(waitUntil([&] { return lineText(2) != "cg box blue.png 100 100 5"; }));
    const QStringList words = lineText(2).split(' ');
    ASSERT_EQ(words.size(), 6) << lineText(2).toStdString();
    EXPECT_NEAR(words[3].toInt(), 400, 1);
    EXPECT_NEAR(words[4].toInt(), 300, 1);
    EXPECT_TRUE(viewShows(500, 400, Qt::blue));
    EXPECT_TRUE(viewShows(150, 150, Qt::red));
    // The whole drag is one step to undo.
    script()->undo();
    EXPECT_EQ(lineText(2), "cg box blue.png 100 100 5");
}

TEST_F(Editor, ALintErrorShowsInTheProblemsPanelAndAClickMovesTheCursorThere) {
    open("bg red.png\n\n\n", 1);
    script()->goToLine(3);
    QTest::keyClicks(script(), "cg ghost missing.png 0 0 5");
    QListWidget* problems = window->problems();
    ASSERT_TRUE(waitUntil([&] { return problems->count() > 0; }));
    QListWidgetItem* item = problems->item(0);
    EXPECT_TRUE(item->text().startsWith("Scripts/main.txt:3: error:")) << item->text().toStdString();
    EXPECT_TRUE(item->text().contains("missing.png"));
    script()->goToLine(1);
    QTest::mouseClick(problems->viewport(), Qt::LeftButton, {}, problems->visualItemRect(item).center());
    EXPECT_EQ(script()->line(), 3);
}

TEST_F(Editor, AKilledViewLeavesTheTextIntactAndComesBack) {
    open("bg red.png\n\n", 2);
    ASSERT_TRUE(viewShows(50, 50, Qt::red));
    QTest::keyClicks(script(), "cg box blue.png 0 0 5");
    ASSERT_TRUE(viewShows(50, 50, Qt::blue));
    QString report;
    QObject::connect(window->view(), &crv::edit::ViewWidget::crashed,
                     [&](const QString& text) { report = text; });
    const qint64 first = window->view()->processId();
    ASSERT_GT(first, 0);
    ++viewKills;
    ASSERT_EQ(::kill(static_cast<pid_t>(first), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return !report.isEmpty(); }));
    EXPECT_TRUE(window->log()->toPlainText().contains(report));
    ASSERT_TRUE(waitUntil(
        [&] { return window->view()->engineWindow() != 0 && window->view()->processId() != first; }));
    input.target(window->view()->engineWindow());
    EXPECT_EQ(lineText(2), "cg box blue.png 0 0 5");
    EXPECT_TRUE(script()->document()->isModified());
    // The new view shows the unsaved text at the cursor.
    EXPECT_TRUE(viewShows(50, 50, Qt::blue));
}

TEST_F(Editor, QuittingWithUnsavedChangesAsks) {
    open("bg red.png\n\n", 2);
    QTest::keyClicks(script(), "// a note");
    answerNextQuestion(QMessageBox::Cancel);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(asked.contains("main.txt"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(lineText(2), "// a note");
    answerNextQuestion(QMessageBox::Save);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(asked.isEmpty());
    EXPECT_EQ(dir.read("Scripts/main.txt"), "bg red.png\n// a note\n");
}

TEST_F(Editor, AScriptChangedOnDiskByAnotherProgramIsOfferedForReload) {
    image("grey.png", {1280, 720}, Qt::gray);
    open("bg red.png\n\n", 2);
    ASSERT_TRUE(viewShows(50, 50, Qt::red));
    // Unchanged here: reloading takes the new text, and the view shows it.
    answerNextQuestion(QMessageBox::Yes);
    dir.write("Scripts/main.txt", "bg grey.png\n\n");
    ASSERT_TRUE(waitUntil([&] { return lineText(1) == "bg grey.png"; }));
    EXPECT_TRUE(asked.contains("changed by another program")) << asked.toStdString();
    EXPECT_FALSE(script()->document()->isModified());
    EXPECT_TRUE(viewShows(50, 50, Qt::gray));
    // With unsaved text here, declining keeps it, still marked unsaved.
    script()->goToLine(2);
    QTest::keyClicks(script(), "// mine");
    answerNextQuestion(QMessageBox::No);
    dir.write("Scripts/main.txt", "bg blue.png\n\n");
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }));
    EXPECT_TRUE(asked.contains("not saved")) << asked.toStdString();
    EXPECT_EQ(lineText(1), "bg grey.png");
    EXPECT_EQ(lineText(2), "// mine");
    EXPECT_TRUE(script()->document()->isModified());
}

TEST_F(Editor, UnsavedTextIsOfferedBackAfterTheEditorIsKilled) {
    const std::string text = "bg red.png\n\n";
    dir.write("Scripts/main.txt", text);
    // The editor itself, as a writer starts it; it types, and is killed before saving.
    QProcess editor;
    editor.setProcessChannelMode(QProcess::ForwardedChannels);
    editor.start(QFileInfo(crvtest::paths::kView).absolutePath() + "/corvel-edit",
                 {QString::fromStdString(dir.path().string()), "main.txt:2"});
    ASSERT_TRUE(editor.waitForStarted());
    const std::string title = "main.txt - " + dir.path().filename().string() + " - corvel-edit";
    Window top = 0;
    ASSERT_TRUE(waitUntil([&] {
        XWindowAttributes attributes{};
        top = crvtest::findTitledWindow(input.display(), title);
        return top && XGetWindowAttributes(input.display(), top, &attributes) &&
               attributes.map_state == IsViewable;
    }));
    input.target(top);
    const QString recovery = QString::fromStdString((dir.path() / "cache/corvel-edit/recovery").string());
    auto recovered = [&] {
        for (const QFileInfo& file : QDir(recovery).entryInfoList({"*.txt"}, QDir::Files)) {
            QFile copy(file.filePath());
            if (copy.open(QIODevice::ReadOnly) && copy.readAll().endsWith("bg red.png\nkept\n"))
                return true;
        }
        return false;
    };
    for (const char* key : {"k", "e", "p", "t"})
        input.key(key);
    ASSERT_TRUE(waitUntil(recovered));
    ::kill(static_cast<pid_t>(editor.processId()), SIGKILL);
    ASSERT_TRUE(editor.waitForFinished());
    // The next opening of the script offers the text back.
    answerNextQuestion(QMessageBox::Yes);
    open(text, 2);
    EXPECT_TRUE(asked.contains("never saved")) << asked.toStdString();
    EXPECT_EQ(lineText(2), "kept");
    EXPECT_TRUE(script()->document()->isModified());
    EXPECT_EQ(dir.read("Scripts/main.txt"), text) << "recovering does not save";
}

TEST_F(Editor, BoundingBoxesAndTheViewsResolutionCanBeSwitched) {
    image("grey.png", {1280, 720}, Qt::gray);
    // 200 x 200, blue but for a transparent margin of 40: a box drawn behind the image shows there.
    QImage framed(200, 200, QImage::Format_ARGB32);
    framed.fill(Qt::transparent);
    for (int y = 40; y < 160; ++y)
        for (int x = 40; x < 160; ++x)
            framed.setPixelColor(x, y, Qt::blue);
    ASSERT_TRUE(framed.save(QString::fromStdString((dir.path() / "Images/framed.png").string())));
    open("bg grey.png\ncg box framed.png 100 100 5\n", 2);
    ASSERT_TRUE(viewShows(200, 200, Qt::blue));
    // A box is drawn in red along the image's edge: its top edge crosses the column through it.
    auto boxShown = [&] {
        const std::vector<QColor> column = viewColumn(200, 96, 112);
        return std::find(column.begin(), column.end(), QColor(Qt::red)) != column.end();
    };
    EXPECT_FALSE(boxShown());
    QTest::keyClick(script(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil(boxShown));
    QTest::keyClick(script(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return !boxShown(); }));

    // At 640 x 480 the same image covers more of the view, which takes a 4:3 shape: the point at
    // (31 %, 42 %) of the view is scene point (397, 302) at first, beside the image, and then
    // (198, 202), in its blue middle.
    EXPECT_EQ(windowPixel(0.31, 0.42), QColor(Qt::gray));
    auto* resolutions = window->findChild<QComboBox*>();
    ASSERT_NE(resolutions, nullptr);
    resolutions->setFocus();
    QTest::keyClick(resolutions, Qt::Key_End);
    ASSERT_EQ(window->view()->resolution(), QSize(640, 480));
    EXPECT_TRUE(waitUntil([&] { return windowPixel(0.31, 0.42) == QColor(Qt::blue); }));
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(input.display(), window->view()->engineWindow(), &attributes));
    EXPECT_NEAR(attributes.width * 3.0 / attributes.height, 4.0, 0.05);
    EXPECT_EQ(windowPixel(0.7, 0.7), QColor(Qt::gray));
}

TEST_F(Editor, ADoubleClickedThumbnailIsCarriedAndAClickInTheViewPlacesIt) {
    open("bg red.png\n\n", 2);
    ASSERT_TRUE(viewShows(50, 50, Qt::red));
    QListWidgetItem* green = thumbnail("green.png");
    ASSERT_NE(green, nullptr);
    crv::edit::ThumbList* thumbs = window->thumbnails();
    const QPoint at = thumbs->viewport()->mapToGlobal(thumbs->visualItemRect(green).center());
    input.target(DefaultRootWindow(input.display()));
    input.moveTo(at.x(), at.y());
    input.click(1);
    input.click(1);
    // The image follows the pointer in the view, centred on it, until a click drops it there. (It
    // comes once the pointer moves after the double-click has reached the view.)
    input.target(window->view()->engineWindow());
    int nudge = 0;
    ASSERT_TRUE(waitUntil([&] {
        pointAt(400 + (nudge ^= 1), 300);
        return waitUntil([&] { return viewPixel(400, 300) == QColor(Qt::green); }, 200);
    }));
    pointAt(600, 400);
    ASSERT_TRUE(viewShows(600, 400, Qt::green));
    EXPECT_TRUE(viewShows(400, 300, Qt::red));
    input.click(1);
    ASSERT_TRUE(waitUntil([&] { return lineText(2).startsWith("cg "); }));
    const QStringList words = lineText(2).split(' ');
    ASSERT_EQ(words.size(), 6) << lineText(2).toStdString();
    EXPECT_EQ(words.mid(0, 3).join(' '), "cg green green.png");
    EXPECT_NEAR(words[3].toInt(), 600 - 50, 2);
    EXPECT_NEAR(words[4].toInt(), 400 - 30, 2);
    EXPECT_EQ(words[5], "5");
    EXPECT_TRUE(viewShows(600, 400, Qt::green)) << "the written line shows it";
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

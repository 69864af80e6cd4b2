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
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>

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

    crvtest::ScratchDir dir;
    crv::edit::Novel novel;
    std::unique_ptr<MainWindow> window;
    crvtest::XInput input;
    int frames = 0;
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

TEST_F(Editor, PlayFromHereAdvancesWithAClickAndEscReturnsToTheLine) {
    open("bg red.png\n"
         "textbox msg 100 500 10 1000 150 DejaVuSans.ttf 30\n"
         "useTextbox msg\n"
         "\"The first line.\n"
         "\"The second line.\n"
         "~bg blue.png\n",
         4);
    ASSERT_TRUE(viewShows(50, 50, Qt::red));
    int playedLine = 0;
    QObject::connect(window->view(), &crv::edit::ViewWidget::position,
                     [&](const QString&, int line) { playedLine = line; });
    QTest::keyClick(script(), Qt::Key_F5);
    ASSERT_TRUE(window->playing());
    ASSERT_TRUE(waitUntil([&] { return playedLine >= 4; }));
    const int before = playedLine;
    pointAt(640, 360);
    // Clicks until the text waits no more: the first one may finish the flowing text.
    ASSERT_TRUE(waitUntil([&] {
        input.click(1);
        return waitUntil([&] { return playedLine > before; }, 500);
    }));
    input.key("Escape");
    ASSERT_TRUE(waitUntil([&] { return !window->playing(); }));
    EXPECT_EQ(script()->line(), 4);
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
    QString asked;
    auto answer = [&](QMessageBox::StandardButton button) {
        QTimer::singleShot(0, [&, button] {
            waitUntil([] { return QApplication::activeModalWidget() != nullptr; }, 10000);
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked = box->text();
                box->button(button)->click();
            }
        });
    };
    answer(QMessageBox::Cancel);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(asked.contains("main.txt"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(lineText(2), "// a note");
    asked.clear();
    answer(QMessageBox::Save);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(asked.isEmpty());
    EXPECT_EQ(dir.read("Scripts/main.txt"), "bg red.png\n// a note\n");
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

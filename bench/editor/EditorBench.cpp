// From a key press in the editor to the engine's new frame on screen, through the editor's own code:
// the key goes to the script (QTest), the editor hands the script to its view process, which has
// the engine rebuild the scene at the cursor line and reports once the frame is presented.
// Reported per case: the median and the 95th percentile of that time, in milliseconds.
// Run under an X server (tools/with-xvfb.sh build/tests/bench/corvel_editor_bench).
// CORVEL_BENCH_VIEW=PATH runs another corvel-view than the one built beside it.

#include "support/BuildPaths.hpp"
#include <benchmark/benchmark.h>

#include "MainWindow.hpp"
#include "Novel.hpp"
#include "ScriptEdit.hpp"
#include "ViewWidget.hpp"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using crv::edit::MainWindow;

/** Sleeps in the event loop, as the editor does, until done: a loop spinning on processEvents would
    take a core from the view process it measures. */
bool waitUntil(const std::function<bool()>& done, int boundMs = 30000) {
    QElapsedTimer clock;
    clock.start();
    QTimer wake; // the bound is checked even while no event comes
    wake.start(100);
    while (!done()) {
        if (clock.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

/** A copy of the demo novel; with lines, its main script replaced by that many generated lines. */
QString makeNovel(QTemporaryDir& dir, int lines) {
    QProcess::execute("cp",
                      {"-r", QString::fromStdString(crvtest::paths::source("/examples/demo/.")), dir.path()});
    if (lines > 0) {
        QFile script(dir.path() + "/Scripts/main.txt");
        script.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QByteArray text =
            "bg bg_park.png\ntextbox msg 150 560 10 980 130 DejaVuSans.ttf 26\nuseTextbox msg\n";
        for (int i = 4; i <= lines; ++i) {
            switch (i % 4) {
            case 0:
                text += "cg aoi aoi_normal.png " + QByteArray::number(100 + i % 300) + " 40 5\n";
                break;
            case 1:
                text += "\"Line " + QByteArray::number(i) + " of a long script, said by someone.\n";
                break;
            case 2:
                text += "~// a comment between the lines\n";
                break;
            default:
                text += "~cg ren ren_normal.png " + QByteArray::number(700 + i % 200) + " 40 5\n";
                break;
            }
        }
        script.write(text);
    }
    return dir.path();
}

void KeyToFrame(benchmark::State& state, int lines, int line) {
    QTemporaryDir dir;
    const QString folder = makeNovel(dir, lines);
    crv::edit::Novel novel;
    QString error;
    if (!novel.open(folder, "corvel_editor_bench", error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    long presented = 0;
    auto window = std::make_unique<MainWindow>(novel);
    QObject::connect(window->view(), &crv::edit::ViewWidget::framePresented,
                     [&](long seq) { presented = std::max(presented, seq); });
    window->show();
    window->start("main.txt", line);
    if (!waitUntil([&] { return presented > 0; })) {
        state.SkipWithError("the view showed no frame");
        return;
    }
    crv::edit::ScriptEdit* script = window->current();
    QTextCursor end = script->textCursor();
    end.movePosition(QTextCursor::EndOfBlock);
    script->setTextCursor(end);
    std::vector<double> samples;
    bool add = true;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(script, add ? Qt::Key_A : Qt::Key_Backspace);
        const long sent = window->view()->lastScript();
        if (!waitUntil([&] { return presented >= sent; })) {
            state.SkipWithError("a key press brought no frame");
            break;
        }
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        samples.push_back(ms);
        add = !add;
    }
    if (!samples.empty()) {
        std::sort(samples.begin(), samples.end());
        state.counters["median_ms"] = samples[samples.size() / 2];
        state.counters["p95_ms"] = samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
    }
    for (auto* edit : window->findChildren<crv::edit::ScriptEdit*>())
        edit->document()->setModified(false);
}

// The demo, typing on a line of text in its dialogue.
BENCHMARK_CAPTURE(KeyToFrame, demo, 0, 94)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
// A generated script of 10,000 lines, typing on its last line (a cg line: each key makes it invalid,
// then valid again, so a large image vanishes and comes back), on the text line three lines above it
// (what a writer types most) and in its middle.
BENCHMARK_CAPTURE(KeyToFrame, lines10000_end, 10000, 10000)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(KeyToFrame, lines10000_end_text, 10000, 9997)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(KeyToFrame, lines10000_middle, 10000, 5001)
    ->UseManualTime()
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // CORVEL_BENCH_VIEW picks another corvel-view (an older build, to compare in one run).
    const char* view = std::getenv("CORVEL_BENCH_VIEW");
    crv::edit::ViewWidget::setServerPath(view && *view ? QString::fromLocal8Bit(view)
                                                       : QString(crvtest::paths::kView));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

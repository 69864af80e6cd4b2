// One entry point for every benchmark file of this folder.
//
// CSV output goes through a reporter of our own: the library's CSV reporter fixes its columns at
// the first row and aborts when a later benchmark brings a counter the first ones lacked (a filter
// such as BM_Edit also matches BM_EditorPass10000Lines, which counts images). Ours keeps every row
// until the end and writes one header with every counter any row has, leaving a cell empty where a
// row lacks that counter.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

class CsvReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context& context) override {
        PrintBasicContext(&GetErrorStream(), context);
        return true;
    }

    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            for (const auto& [name, counter] : run.counters)
                if (name != "bytes_per_second" && name != "items_per_second")
                    m_counterNames.insert(name);
            m_runs.push_back(run);
        }
    }

    void Finalize() override {
        std::ostream& out = GetOutputStream();
        out << "name,iterations,real_time,cpu_time,time_unit,bytes_per_second,items_per_second,label,"
               "error_occurred,error_message";
        for (const std::string& name : m_counterNames)
            out << ",\"" << quoted(name) << '"';
        out << '\n';
        for (const Run& run : m_runs)
            row(out, run);
        out.flush();
    }

private:
    // A double quote inside a quoted cell is written twice.
    static std::string quoted(const std::string& text) {
        std::string out;
        for (const char c : text) {
            if (c == '"')
                out += '"';
            out += c;
        }
        return out;
    }

    void row(std::ostream& out, const Run& run) const {
        out << '"' << quoted(run.benchmark_name()) << "\",";
        if (run.error_occurred) {
            out << std::string(7, ',') << "true,\"" << quoted(run.error_message) << '"';
            out << std::string(m_counterNames.size(), ',') << '\n';
            return;
        }
        // Complexity rows have no iteration count; their times are coefficients.
        if (!run.report_big_o && !run.report_rms)
            out << run.iterations;
        out << ',' << run.GetAdjustedRealTime() << ',' << run.GetAdjustedCPUTime() << ',';
        if (!run.report_big_o && !run.report_rms)
            out << benchmark::GetTimeUnitString(run.time_unit);
        out << ',';
        for (const char* rate : {"bytes_per_second", "items_per_second"}) {
            if (const auto it = run.counters.find(rate); it != run.counters.end())
                out << it->second.value;
            out << ',';
        }
        if (!run.report_label.empty())
            out << '"' << quoted(run.report_label) << '"';
        out << ",,"; // no error
        for (const std::string& name : m_counterNames) {
            out << ',';
            if (const auto it = run.counters.find(name); it != run.counters.end())
                out << it->second.value;
        }
        out << '\n';
    }

    std::set<std::string> m_counterNames;
    std::vector<Run> m_runs;
};

// Takes "--NAME=csv" out of the arguments; true when it was there.
bool takeCsvFlag(int& argc, char** argv, const char* name) {
    const std::string flag = std::string("--") + name + "=csv";
    bool found = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (flag == argv[i])
            found = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return found;
}

} // namespace

int main(int argc, char** argv) {
    const bool csvDisplay = takeCsvFlag(argc, argv, "benchmark_format");
    const bool csvFile = takeCsvFlag(argc, argv, "benchmark_out_format");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::unique_ptr<CsvReporter> display = csvDisplay ? std::make_unique<CsvReporter>() : nullptr;
    std::unique_ptr<CsvReporter> file = csvFile ? std::make_unique<CsvReporter>() : nullptr;
    benchmark::RunSpecifiedBenchmarks(display.get(), file.get());
    benchmark::Shutdown();
    return 0;
}

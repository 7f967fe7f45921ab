// The Python module's native half, roicalc._roicalc: batches of rectangles through the
// calculator, each call through roicalc's own door to it (so that a rejection, and with
// lines=True every line it writes, are what roicalc itself sees), and replay of a log into
// the JSON lines `roicalc replay --json` writes. The public module (roicalc/__init__.py)
// checks the arguments and shapes the results; nothing here implements a rule of the
// calculator's.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "calculatorCall.h"
#include "conversion.h"
#include "logInput.h"
#include "message.h"
#include "parameters.h"
#include "replay.h"
#include "request.h"
#include "run.h"

namespace py = pybind11;

namespace {

// The camera log level a call runs at is the process's: one batch or replay at a time.
std::mutex gCalls;

// A level at which the calculator writes its error line alone.
constexpr int kQuiet = 3;

using Line = std::tuple<std::string, std::string, std::string>;  // priority, tag, message
using Rects = py::array_t<int32_t, py::array::c_style | py::array::forcecast>;

void put(const roicalc::CallOutcome& outcome, int32_t* edges, bool& rejected) {
    edges[0] = outcome.result.left;
    edges[1] = outcome.result.top;
    edges[2] = outcome.result.right;
    edges[3] = outcome.result.bottom;
    rejected = outcome.rejected;
}

// Every rectangle of an (N, 4) array through one request: the results, the rejections,
// and with `lines` each call's lines.
py::tuple convert(const roicalc::Request& request, const Rects& rects, bool lines) {
    if (rects.ndim() != 2 || rects.shape(1) != 4) {
        throw py::value_error("rects: expected an (N, 4) array");
    }
    const py::ssize_t n = rects.shape(0);
    py::array_t<int32_t> out({n, py::ssize_t{4}});
    py::array_t<bool> rejected(n);
    std::vector<std::vector<Line>> written(lines ? static_cast<size_t>(n) : 0);
    {
        const int32_t* in = rects.data();
        int32_t* results = out.mutable_data();
        bool* refused = rejected.mutable_data();
        py::gil_scoped_release unlocked;
        const std::lock_guard<std::mutex> one(gCalls);
        if (lines) {
            for (py::ssize_t i = 0; i < n; ++i) {
                const __tagKelnRect rect{in[4 * i], in[4 * i + 1], in[4 * i + 2], in[4 * i + 3]};
                const roicalc::TracedCall call = roicalc::traceCall(request, rect);
                put(call.outcome, results + 4 * i, refused[i]);
                for (const roicalc::WrittenLine& line : call.written) {
                    written[i].emplace_back(std::string(1, roicalc::priorityLetter(line.priority)),
                                            std::string(line.tag), line.message);
                }
            }
        } else {
            // The rectangles in blocks, through the door's batch entry.
            constexpr py::ssize_t kBlock = 4096;
            std::vector<__tagKelnRect> block(kBlock);
            std::vector<roicalc::CallOutcome> outcomes(kBlock);
            for (py::ssize_t first = 0; first < n; first += kBlock) {
                const py::ssize_t count = std::min(kBlock, n - first);
                for (py::ssize_t k = 0; k < count; ++k) {
                    const int32_t* e = in + 4 * (first + k);
                    block[k] = {e[0], e[1], e[2], e[3]};
                }
                roicalc::runCalls(request, block.data(), static_cast<size_t>(count), kQuiet,
                                  outcomes.data());
                for (py::ssize_t k = 0; k < count; ++k) {
                    put(outcomes[k], results + 4 * (first + k), refused[first + k]);
                }
            }
        }
    }
    py::object lineList = py::none();
    if (lines) {
        lineList = py::cast(written);
    }
    return py::make_tuple(out, rejected, lineList);
}

const char* presenceName(roicalc::Presence presence) {
    switch (presence) {
        case roicalc::Presence::Required:
            return "required";
        case roicalc::Presence::Defaulted:
            return "defaulted";
        case roicalc::Presence::Optional:
            break;
    }
    return "optional";
}

const char* formName(roicalc::PythonForm form) {
    switch (form) {
        case roicalc::PythonForm::Size:
            return "size";
        case roicalc::PythonForm::Number:
            return "number";
        case roicalc::PythonForm::Region:
            return "region";
        case roicalc::PythonForm::Point:
            return "point";
        case roicalc::PythonForm::Bool:
            break;
    }
    return "bool";
}

// The table of parameters, a dict a row, for the public module to make its keywords, their
// defaults and their docstrings from.
py::list parameters() {
    py::list rows;
    for (size_t i = 0; i < roicalc::kParameterCount; ++i) {
        const roicalc::Parameter& p = roicalc::kParameters[i];
        py::list conversions;
        for (roicalc::Conversion c : roicalc::kConversions) {
            if (roicalc::takes(p, c)) {
                conversions.append(roicalc::commandName(c));
            }
        }
        py::dict row;
        row["keyword"] = p.keyword;
        row["option"] = p.option;
        row["flag"] = p.kind == roicalc::ParameterKind::Flag;
        row["form"] = formName(p.pythonForm);
        row["value_name"] = p.valueName;
        row["help"] = p.help;
        row["presence"] = presenceName(p.presence);
        row["default"] = p.defaultText;
        row["negates"] = p.keywordNegates;
        row["conversions"] = conversions;
        rows.append(row);
    }
    return rows;
}

// One conversion of every rectangle, its request read from its keywords' texts (as the
// command line reads its options' texts) and flags.
py::tuple conversion(const std::string& name, const Rects& rects,
                     const std::map<std::string, std::string>& texts,
                     const std::map<std::string, bool>& flags, bool lines) {
    const std::optional<roicalc::Conversion> named = roicalc::conversionNamed(name);
    if (!named) {
        throw py::value_error("no conversion " + name);
    }
    const roicalc::Conversion c = *named;
    roicalc::Request r;
    const std::string error = roicalc::readRequest(
        c,
        [&](const roicalc::Parameter& p) {
            const auto found = texts.find(p.keyword);
            return found != texts.end() ? &found->second : nullptr;
        },
        [&](const roicalc::Parameter& p) {
            const auto found = flags.find(p.keyword);
            return found != flags.end() && found->second;
        },
        [](const roicalc::Parameter& p) { return p.keyword; }, r);
    if (!error.empty()) {
        throw py::value_error(error);
    }
    return convert(r, rects, lines);
}

// roicalc replay --json on one log: what it writes, what it says, and its exit status.
py::tuple replay(const std::string& path, const std::string& svgDir, bool all,
                 const std::string& page) {
    roicalc::ReplayOptions options;
    options.json = true;
    options.svgDir = svgDir;
    options.all = all;
    options.page = page;
    std::string written, messages;
    int status;
    {
        py::gil_scoped_release unlocked;
        const std::lock_guard<std::mutex> one(gCalls);
        const roicalc::MessageCapture capture(messages);
        roicalc::Run run(&written);
        roicalc::runReplay({path}, options, run);
        run.flush();
        status = run.status();
    }
    return py::make_tuple(py::bytes(written), messages, status);
}

}  // namespace

PYBIND11_MODULE(_roicalc, m) {
    m.doc() = "The native half of roicalc: see the roicalc module.";
    m.attr("__version__") = ROICALC_VERSION;
    using namespace py::literals;
    m.def("parameters", &parameters);
    m.def("convert", &conversion, "conversion"_a, "rects"_a, "texts"_a, "flags"_a, "lines"_a);
    m.def("replay", &replay, "path"_a, "svg_dir"_a, "all"_a, "page"_a);
}

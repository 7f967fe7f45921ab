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
#include <atomic>
#include <map>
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

// No lock: calls on several threads at the camera log level of a batch run together (the
// door holds the level for them), and one at another level waits its turn there; what a
// replay says is captured for its own thread.

// A level at which the calculator writes its error line alone.
constexpr int kQuiet = 3;

// The level of a batch: kQuiet, or debug level while a replay holds it.
int batchLevel();

// The rectangles a block of the door's batch entry, and the blocks between two looks at a
// pending signal (Ctrl-C): a few milliseconds of work.
constexpr py::ssize_t kBlock = 4096;
constexpr py::ssize_t kBlocksARun = 16;

using Rects = py::array_t<int32_t, py::array::c_style | py::array::forcecast>;
using Numbers = py::array_t<double, py::array::c_style | py::array::forcecast>;

void put(const roicalc::CallOutcome& outcome, int32_t* edges, bool& rejected) {
    edges[0] = outcome.result.left;
    edges[1] = outcome.result.top;
    edges[2] = outcome.result.right;
    edges[3] = outcome.result.bottom;
    rejected = outcome.rejected;
}

// With the GIL for a moment: a signal that came (Ctrl-C) is raised here, between blocks.
void takeSignals() {
    const py::gil_scoped_acquire held;
    if (PyErr_CheckSignals() != 0) {
        throw py::error_already_set();
    }
}

// The requests of a batch: one for every rectangle, or each rectangle's own, made from the
// rows' numbers (a parameter a rectangle) over the one request the scalars give.
class Requests {
public:
    // each: a row and its numbers, k of them a rectangle (kept alive by the caller).
    Requests(const roicalc::Request& base,
             std::vector<std::pair<const roicalc::Parameter*, const double*>> each)
        : base_(base), each_(std::move(each)) {}
    bool perRectangle() const { return !each_.empty(); }
    const roicalc::Request& base() const { return base_; }
    // The request of rectangle i.
    roicalc::Request of(py::ssize_t i) const {
        roicalc::Request r = base_;
        for (const auto& [p, numbers] : each_) {
            const double* v = numbers + i * roicalc::numbersOf(p->pythonForm);
            if (p->kind == roicalc::ParameterKind::Flag) {
                p->set(r, v[0] != 0);
            } else {
                p->fromNumbers(r, v);
            }
        }
        return r;
    }

private:
    roicalc::Request base_;
    std::vector<std::pair<const roicalc::Parameter*, const double*>> each_;
};

// A call's lines as Python has them, (priority, tag, message), the tag and the priority
// letters shared by every line.
class LineObjects {
public:
    py::list of(const std::vector<roicalc::WrittenLine>& written) {
        py::list lines;
        for (const roicalc::WrittenLine& line : written) {
            lines.append(
                py::make_tuple(letter(line.priority), tag(line.tag), py::str(line.message)));
        }
        return lines;
    }

private:
    py::object letter(int priority) {
        py::object& o = letters_[static_cast<unsigned char>(roicalc::priorityLetter(priority))];
        if (!o) {
            o = py::str(std::string(1, roicalc::priorityLetter(priority)));
        }
        return o;
    }
    py::object tag(std::string_view t) {
        if (!tag_ || t != tagText_) {
            tagText_ = std::string(t);
            tag_ = py::str(tagText_);
        }
        return tag_;
    }
    py::object letters_[256];
    py::object tag_;
    std::string tagText_;
};

// A batch's rectangles run a block at a time through the door's batch entry (or, with
// lines, each traced), into the result arrays; no Python object is touched.
class Batch {
public:
    Batch(const Requests& requests, const int32_t* in, int32_t* results, bool* refused, bool lines)
        : requests_(requests),
          in_(in),
          results_(results),
          refused_(refused),
          lines_(lines),
          block_(kBlock),
          each_(requests.perRectangle() ? kBlock : 0),
          outcomes_(kBlock),
          written_(lines ? kBlock : 0) {}

    // Rectangles first to first + count (at most a block).
    void run(py::ssize_t first, py::ssize_t count) {
        // Locals, so that the stores below are not taken for stores to these members.
        const int32_t* const in = in_ + 4 * first;
        __tagKelnRect* const block = block_.data();
        for (py::ssize_t k = 0; k < count; ++k) {
            block[k] = {in[4 * k], in[4 * k + 1], in[4 * k + 2], in[4 * k + 3]};
        }
        for (py::ssize_t k = 0; requests_.perRectangle() && k < count; ++k) {
            each_[k] = requests_.of(first + k);
        }
        const size_t n = static_cast<size_t>(count);
        if (lines_) {
            for (size_t k = 0; k < n; ++k) {
                roicalc::TracedCall call =
                    roicalc::traceCall(requests_.perRectangle() ? each_[k] : requests_.base(),
                                       block_[k], roicalc::Reading::WrittenOnly);
                outcomes_[k] = call.outcome;
                written_[k] = std::move(call.written);
            }
        } else if (requests_.perRectangle()) {
            roicalc::runCalls(each_.data(), block_.data(), n, batchLevel(), outcomes_.data());
        } else {
            roicalc::runCalls(requests_.base(), block_.data(), n, batchLevel(), outcomes_.data());
        }
        const roicalc::CallOutcome* const outcomes = outcomes_.data();
        int32_t* const results = results_ + 4 * first;
        bool* const refused = refused_ + first;
        for (py::ssize_t k = 0; k < count; ++k) {
            put(outcomes[k], results + 4 * k, refused[k]);
        }
    }
    // The lines of the last block's k-th call.
    const std::vector<roicalc::WrittenLine>& written(py::ssize_t k) const { return written_[k]; }

private:
    const Requests& requests_;
    const int32_t* in_;
    int32_t* results_;
    bool* refused_;
    bool lines_;
    std::vector<__tagKelnRect> block_;
    std::vector<roicalc::Request> each_;
    std::vector<roicalc::CallOutcome> outcomes_;
    std::vector<std::vector<roicalc::WrittenLine>> written_;
};

// Every rectangle of an (N, 4) array through its request: the results, the rejections,
// and with `lines` each call's lines. Without the GIL, taken back between runs of blocks
// (every block with lines, whose lines become Python objects there) for a pending signal.
py::tuple convert(const Requests& requests, const Rects& rects, bool lines) {
    if (rects.ndim() != 2 || rects.shape(1) != 4) {
        throw py::value_error("rects: expected an (N, 4) array");
    }
    const py::ssize_t n = rects.shape(0);
    py::array_t<int32_t> out({n, py::ssize_t{4}});
    py::array_t<bool> rejected(n);
    py::list lineLists;
    LineObjects objects;
    Batch batch(requests, rects.data(), out.mutable_data(), rejected.mutable_data(), lines);
    const py::ssize_t run = lines ? kBlock : kBlocksARun * kBlock;
    for (py::ssize_t first = 0; first < n; first += run) {
        const py::ssize_t end = std::min(n, first + run);
        {
            const py::gil_scoped_release unlocked;
            if (first > 0) {
                takeSignals();
            }
            for (py::ssize_t at = first; at < end; at += kBlock) {
                batch.run(at, std::min(kBlock, end - at));
            }
        }
        for (py::ssize_t k = 0; lines && k < end - first; ++k) {
            lineLists.append(objects.of(batch.written(k)));
        }
    }
    return py::make_tuple(out, rejected, lines ? py::object(lineLists) : py::object(py::none()));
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

// The row of a conversion's keyword.
const roicalc::Parameter* rowOf(roicalc::Conversion c, const std::string& keyword) {
    for (const roicalc::Parameter* p : roicalc::parametersOf(c)) {
        if (keyword == p->keyword) {
            return p;
        }
    }
    throw py::value_error("no parameter " + keyword);
}

// A value's text that the rows read, standing in for one given a rectangle (its numbers).
std::string placeholder(roicalc::PythonForm form) {
    switch (form) {
        case roicalc::PythonForm::Size:
            return "1x1";
        case roicalc::PythonForm::Region:
            return "0,0,1,1";
        case roicalc::PythonForm::Point:
            return "0,0";
        case roicalc::PythonForm::Number:
        case roicalc::PythonForm::Bool:
            break;
    }
    return "1";
}

// One conversion of every rectangle, its request read from its keywords' texts (as the
// command line reads its options' texts) and flags; `each` holds the keywords given a
// rectangle, each an (N, k) array of its numbers (a flag's 0 or 1).
py::tuple conversion(const std::string& name, const Rects& rects,
                     const std::map<std::string, std::string>& texts,
                     const std::map<std::string, bool>& flags,
                     const std::map<std::string, Numbers>& each, bool lines) {
    const std::optional<roicalc::Conversion> named = roicalc::conversionNamed(name);
    if (!named) {
        throw py::value_error("no conversion " + name);
    }
    const roicalc::Conversion c = *named;
    std::map<std::string, std::string> standIns;
    std::vector<std::pair<const roicalc::Parameter*, const double*>> given;
    for (const auto& [keyword, numbers] : each) {
        const roicalc::Parameter* p = rowOf(c, keyword);
        const py::ssize_t k = roicalc::numbersOf(p->pythonForm);
        if (numbers.ndim() != 2 || numbers.shape(0) != rects.shape(0) || numbers.shape(1) != k ||
            (p->kind == roicalc::ParameterKind::Value && p->fromNumbers == nullptr)) {
            throw py::value_error(keyword + ": expected an (N, " + std::to_string(k) + ") array");
        }
        standIns[keyword] = placeholder(p->pythonForm);
        given.emplace_back(p, numbers.data());
    }
    roicalc::Request r;
    const std::string error = roicalc::readRequest(
        c,
        [&](const roicalc::Parameter& p) -> const std::string* {
            const auto found = texts.find(p.keyword);
            if (found != texts.end()) {
                return &found->second;
            }
            const auto standIn = standIns.find(p.keyword);
            return standIn != standIns.end() ? &standIn->second : nullptr;
        },
        [&](const roicalc::Parameter& p) {
            const auto found = flags.find(p.keyword);
            return found != flags.end() && found->second;
        },
        [](const roicalc::Parameter& p) { return p.keyword; }, r);
    if (!error.empty()) {
        throw py::value_error(error);
    }
    return convert(Requests(r, std::move(given)), rects, lines);
}

// Replays running in this process: while one holds the camera log level at debug level,
// a batch takes that level too rather than wait for it (the replay may be waiting for its
// reader, which may be the thread that makes the batch).
std::atomic<int> gReplaysRunning{0};

// What ends a replay early: set from Python as its iteration stops.
struct Cancel {
    std::atomic<bool> set{false};
};

// roicalc replay --json on one log, written to the descriptor `fd` (closed at the end) as
// it goes: what replay says, and its exit status.
py::tuple replayTo(const std::string& path, int fd, const std::string& svgDir, bool all,
                   const std::string& page, const Cancel& cancel) {
    roicalc::ReplayOptions options;
    options.json = true;
    options.svgDir = svgDir;
    options.all = all;
    options.page = page;
    options.cancel = &cancel.set;
    std::string messages;
    int status;
    {
        py::gil_scoped_release unlocked;
        ++gReplaysRunning;
        const roicalc::MessageCapture capture(messages);
        roicalc::Run run(fd);
        roicalc::runReplay({path}, options, run);
        status = run.finish();
        --gReplaysRunning;
    }
    return py::make_tuple(messages, status);
}

int batchLevel() {
    return gReplaysRunning.load() > 0 ? roicalc::kDebugLevel : kQuiet;
}

}  // namespace

PYBIND11_MODULE(_roicalc, m) {
    m.doc() = "The native half of roicalc: see the roicalc module.";
    m.attr("__version__") = ROICALC_VERSION;
    using namespace py::literals;
    m.def("parameters", &parameters);
    m.def("convert", &conversion, "conversion"_a, "rects"_a, "texts"_a, "flags"_a, "each"_a,
          "lines"_a);
    py::class_<Cancel>(m, "Cancel").def(py::init<>()).def("set", [](Cancel& c) {
        c.set.store(true);
    });
    m.def("replay", &replayTo, "path"_a, "fd"_a, "svg_dir"_a, "all"_a, "page"_a, "cancel"_a);
}

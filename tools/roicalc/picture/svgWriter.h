// A small writer of SVG: elements with their attributes and text, every value escaped.
// Each element that the picture's root holds directly ends its own line, so that the
// file reads (and diffs) one shape a line.
//
//   SvgWriter svg;
//   svg.open("svg", {{"xmlns", "http://www.w3.org/2000/svg"}});
//   svg.element("rect", {{"id", "frame-0"}, {"x", SvgWriter::number(34.2)}});
//   svg.textElement("text", {{"x", "30.00"}}, "crop base");
//   svg.close();
#ifndef ROICALC_SVG_WRITER_H
#define ROICALC_SVG_WRITER_H

#include <string>
#include <utility>
#include <vector>

namespace roicalc {

using SvgAttributes = std::vector<std::pair<std::string, std::string>>;

class SvgWriter {
public:
    // An element with children to come; close() ends it.
    void open(const char* name, const SvgAttributes& attributes);
    void close();
    // An element without children.
    void element(const char* name, const SvgAttributes& attributes);
    // An element holding only text.
    void textElement(const char* name, const SvgAttributes& attributes, const std::string& text);

    const std::string& str() const { return out_; }

    // A coordinate or length as the picture writes it: two decimals.
    static std::string number(double v);
    // Text with the characters that XML reserves escaped.
    static std::string escaped(const std::string& text);

private:
    void startTag(const char* name, const SvgAttributes& attributes);
    // The end of an element: its own line when the root holds it directly.
    void endOfElement();

    std::string out_;
    std::vector<const char*> open_;
};

}  // namespace roicalc

#endif  // ROICALC_SVG_WRITER_H

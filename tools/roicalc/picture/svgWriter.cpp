/*
 * Builds SVG text by appending to one string in call order. A stack of open element names supplies
 * the end tags, and its depth decides where lines break. Elements left open are not closed
 * automatically, so the text is whole only once each open() has had its close().
 */
#include "svgWriter.h"

#include <cstdio>

namespace roicalc {

std::string SvgWriter::number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    return buffer;
}

std::string SvgWriter::escaped(const std::string& text) {
    std::string out;
    // Going byte by byte keeps UTF-8 intact, since no byte of a multi-byte character equals one of
    // these ASCII ones.
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void SvgWriter::startTag(const char* name, const SvgAttributes& attributes) {
    out_ += '<';
    out_ += name;
    for (const auto& [attribute, value] : attributes) {
        out_ += ' ';
        out_ += attribute;
        out_ += "=\"";
        out_ += escaped(value);
        out_ += '"';
    }
}

void SvgWriter::endOfElement() {
    if (open_.size() <= 1) {
        out_ += '\n';
    }
}

void SvgWriter::open(const char* name, const SvgAttributes& attributes) {
    startTag(name, attributes);
    out_ += '>';
    if (open_.empty()) {
        out_ += '\n';  // the root's children each on a line of their own
    }
    // Only the pointer is kept, so the name must stay valid until its close(), as a string literal
    // does.
    open_.push_back(name);
}

void SvgWriter::close() {
    if (open_.empty()) {
        return;
    }
    out_ += "</";
    out_ += open_.back();
    out_ += '>';
    // Popped before endOfElement() so that it sees the depth outside the closed element: a group
    // directly in the root leaves 1 and ends its line, one nested deeper leaves 2 and does not.
    open_.pop_back();
    endOfElement();
}

void SvgWriter::element(const char* name, const SvgAttributes& attributes) {
    startTag(name, attributes);
    out_ += "/>";
    endOfElement();
}

void SvgWriter::textElement(const char* name, const SvgAttributes& attributes,
                            const std::string& text) {
    startTag(name, attributes);
    out_ += '>';
    out_ += escaped(text);
    out_ += "</";
    out_ += name;
    out_ += '>';
    endOfElement();
}

}  // namespace roicalc

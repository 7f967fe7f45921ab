// The one writer of the JSON that the tools write themselves (replay's calls and
// summary, the explorer's answers): always valid UTF-8 JSON, whatever the text handed to
// it. The stream's output lines are not written here: they pass the input's members
// through as they were written.
//
//   JsonWriter json;
//   json.beginObject();
//   json.key("line").number(17);
//   json.text("file", name);   // "file":"bad\ufffd.log","file_hex":"626164ff2e6c6f67"
//   json.endObject();
#ifndef ROICALC_JSON_WRITER_H
#define ROICALC_JSON_WRITER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace roicalc {

class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    // The name of the next member of the object being written.
    JsonWriter& key(std::string_view name);

    // Values. A string that is not valid UTF-8 has U+FFFD in place of each byte that is
    // not part of a valid sequence.
    JsonWriter& string(std::string_view value);
    JsonWriter& number(int64_t value);
    JsonWriter& boolean(bool value);
    JsonWriter& null();

    // A member holding a text from outside (a file name, a log's message): as string(),
    // and when the text is not valid UTF-8, its exact bytes beside it in hex, in the
    // member NAME_hex.
    JsonWriter& text(std::string_view name, std::string_view value);

    const std::string& str() const { return out_; }

private:
    void separate();  // the comma before a value or key, where one is due
    JsonWriter& open(char bracket);
    JsonWriter& close(char bracket);

    std::string out_;
    std::vector<bool> first_;  // for each open object or array: nothing written in it yet
    bool afterKey_ = false;
};

// Whether text is valid UTF-8 throughout.
bool isValidUtf8(std::string_view text);

}  // namespace roicalc

#endif  // ROICALC_JSON_WRITER_H

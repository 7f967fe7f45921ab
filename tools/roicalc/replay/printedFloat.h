// The floats behind a "%f" text. The calculator prints its float parameters with six
// decimals, so a logged ratio or shift stands for every float that prints as that text:
// 8 floats print as "1.700000", 33 as "0.370000", 890 million as "0.000000".
#ifndef ROICALC_PRINTED_FLOAT_H
#define ROICALC_PRINTED_FLOAT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace roicalc {

// The float's text as the calculator's log prints it (the float widened to double).
std::string printF(float value);

// The floats that print as one text, in order: a range of float ordinals.
struct PrintedFloat {
    float nearest = 0;    // the float nearest to the text's value (strtof's answer)
    uint32_t low = 0;     // the ordinal of the smallest float printing as the text
    uint32_t high = 0;    // of the largest; high < low when no float prints as it
    bool ranged = false;  // low and high have been found (see findRange)
    double estimate = 0;  // about how many floats print as the text

    // The ordinal of a float, in the order of the values (-0 before +0), and back.
    static uint32_t ordinal(float f);
    static float fromOrdinal(uint32_t o);
};

// The double nearest a text's value, as strtod reads it; `quick` says whether it was read
// without strtod, as most texts "%f" writes are.
double printedDouble(std::string_view text, bool& quick);

// Reads a text as the log prints it; false for text no "%f" writes.
bool readPrinted(std::string_view text, PrintedFloat& out);

// Finds the exact range of floats that print as text (a binary search over ordinals).
void findRange(std::string_view text, PrintedFloat& value);

}  // namespace roicalc

#endif  // ROICALC_PRINTED_FLOAT_H

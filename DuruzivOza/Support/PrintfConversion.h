#pragma once

namespace duruzivoza {

// What the conversion character ending a printf-style placeholder converts.
// Both readers of such formats, the log's renderer and the check of translated
// texts, classify the character here and decide from the class what they take:
// adding a conversion means adding it once.
enum class PrintfConversion {
    none,          // not a conversion character
    integer,       // d i u x X o c
    longInteger,   // D U O: the older spellings of ld, lu and lo
    floatingPoint, // f F e E g G a A
    text,          // s S: a C string, a wide one
    object,        // @: anything shown by its description
    pointer,       // p
};

// The class of one character (a Unicode scalar; a byte of UTF-8 text read as
// unsigned is never mistaken for one, as no conversion lies beyond ASCII).
constexpr PrintfConversion printfConversion(char32_t character) {
    switch (character) {
    case U'd':
    case U'i':
    case U'u':
    case U'x':
    case U'X':
    case U'o':
    case U'c':
        return PrintfConversion::integer;
    case U'D':
    case U'U':
    case U'O':
        return PrintfConversion::longInteger;
    case U'f':
    case U'F':
    case U'e':
    case U'E':
    case U'g':
    case U'G':
    case U'a':
    case U'A':
        return PrintfConversion::floatingPoint;
    case U's':
    case U'S':
        return PrintfConversion::text;
    case U'@':
        return PrintfConversion::object;
    case U'p':
        return PrintfConversion::pointer;
    default:
        return PrintfConversion::none;
    }
}

} // namespace duruzivoza

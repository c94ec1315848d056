#pragma once

#include <QString>
#include <filesystem>
#include <string_view>

namespace deruzev::DisplayPath {

// Text that came from outside (a path, a call's label) with every control
// character, bidirectional control and byte that is not UTF-8 written as a
// visible escape ("\u{202E}", "\x{FF}"), so what is shown is what is acted on.
QString visible(std::string_view text);

// A sentence composed of outside text (a note naming paths): shown as
// visible() shows it, but the isolates the sentence put around its parts,
// each opening one with its closing U+2069, stay as they are. A lone opening
// or closing one is escaped.
QString visibleSentence(std::string_view text);

// Text already made visible, wrapped in a first-strong isolate (U+2068 …
// U+2069): it takes its own direction and keeps it in any sentence.
QString isolate(const QString& shown);

// Text already made visible in a left-to-right isolate (U+2066 … U+2069): a
// path keeps its slashes and folders in order in a right-to-left row, whatever
// script its folders are named in.
QString leftToRightIsolate(const QString& shown);

// Outside text made visible and isolated: a path or command reads "~/a/b"
// in a right-to-left row too.
QString isolated(std::string_view text);

// How a path is shown in the cleanup flow: the home folder itself reads "~",
// a path below it "~/…", any other path whole; escaped as visible() does and
// isolated (U+2068 … U+2069) so it keeps its direction in any sentence.
QString of(const std::filesystem::path& path, const std::filesystem::path& home);

} // namespace deruzev::DisplayPath

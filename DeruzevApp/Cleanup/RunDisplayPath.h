#pragma once

#include <QString>
#include <filesystem>
#include <string_view>

namespace deruzev::RunDisplayPath {

// A path or call subject as the run screens show it: the home folder's own
// path reads "~" and a path below it "~/…" (text that merely begins with the
// home's name, "/home/ux" for "/home/u", stays whole); control characters
// and direction marks show as visible escapes ("\u{202E}"), so the text
// shown is the text acted on. Not isolated: see isolated().
QString bare(std::string_view subject, const std::filesystem::path& home);

// The text between U+2068 and U+2069, so it keeps its own direction inside
// any sentence.
QString isolated(const QString& text);

// isolated(bare(subject, home)).
QString shown(std::string_view subject, const std::filesystem::path& home);

} // namespace deruzev::RunDisplayPath

#include "Store/Shell/AutostartLoginItem.h"

#include "Platform/ExecutableLocation.h"
#include "Platform/UserFolders.h"
#include "Store/Shell/CommandLine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <system_error>

namespace deruzev {
namespace {

std::string systemMessage(int error) { return std::generic_category().message(error); }

bool isValidUTF8(const std::string& text) {
    const QString decoded = QString::fromUtf8(text);
    return decoded.toUtf8() == QByteArray::fromStdString(text) && !decoded.contains(QChar::ReplacementCharacter);
}

bool hasControlCharacters(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

// Reads a small file without ever blocking: a FIFO or device answers nothing.
std::optional<std::string> readRegularFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > 1 << 20) {
        ::close(fd);
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return text;
}

// Calls `visit` with each line of the "[Desktop Entry]" group that is
// neither empty nor a comment, in order.
template <typename Visit>
void forEachMainGroupLine(const std::string& text, Visit visit) {
    bool inGroup = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (inGroup) {
            visit(line);
        }
    }
}

// The keys of the "[Desktop Entry]" group, string escapes undone only where read.
std::map<std::string, std::string> desktopEntryKeys(const std::string& text) {
    std::map<std::string, std::string> keys;
    forEachMainGroupLine(text, [&keys](const std::string& line) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            return;
        }
        auto key = line.substr(0, equals);
        auto value = line.substr(equals + 1);
        while (!key.empty() && key.back() == ' ') {
            key.pop_back();
        }
        while (!value.empty() && value.front() == ' ') {
            value.erase(value.begin());
        }
        keys.emplace(key, value); // the first occurrence counts
    });
    return keys;
}

} // namespace

AutostartLoginItem::Parts AutostartLoginItem::live() {
    Parts parts;
    // $XDG_CONFIG_HOME as every folder named from outside is taken: a
    // refused one gives ~/.config.
    parts.configHome = duruzivoza::UserFolders::configHome();
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string list = dirs != nullptr && dirs[0] != '\0' ? dirs : "/etc/xdg";
    std::size_t start = 0;
    while (start <= list.size()) {
        auto end = list.find(':', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        const auto entry = list.substr(start, end - start);
        if (!entry.empty() && entry[0] == '/') {
            parts.configDirs.emplace_back(entry);
        }
        start = end + 1;
    }
    parts.program = duruzivoza::ExecutableLocation::executable().value_or(std::filesystem::path());
    if (!parts.program.empty()) {
        parts.applicationEntry = parts.program.parent_path().parent_path() / "share" / "applications" / entryName;
    }
    return parts;
}

AutostartLoginItem::AutostartLoginItem(Parts parts) : parts_(std::move(parts)) {
    if (!parts_.rename) {
        parts_.rename = [](const char* from, const char* to) { return ::rename(from, to) == 0 ? 0 : -errno; };
    }
}

std::filesystem::path AutostartLoginItem::entryPath() const { return parts_.configHome / "autostart" / entryName; }

std::string AutostartLoginItem::execValue(const std::string& program) {
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
        if (c == '%') {
            quoted += '%';
        }
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        if (c == '\\') {
            value += "\\\\";
        } else {
            value += c;
        }
    }
    return value;
}

std::optional<std::string> AutostartLoginItem::execProgram(const std::string& value) {
    // The string escapes first.
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            unescaped += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
        } else {
            unescaped += value[i];
        }
    }
    std::string program;
    std::size_t i = 0;
    if (!unescaped.empty() && unescaped[0] == '"') {
        for (i = 1; i < unescaped.size() && unescaped[i] != '"'; ++i) {
            if (unescaped[i] == '\\' && i + 1 < unescaped.size()) {
                ++i;
            }
            program += unescaped[i];
        }
        if (i >= unescaped.size()) {
            return std::nullopt;
        }
    } else {
        program = unescaped.substr(0, unescaped.find(' '));
    }
    std::string undoubled;
    for (std::size_t j = 0; j < program.size(); ++j) {
        undoubled += program[j];
        if (program[j] == '%' && j + 1 < program.size() && program[j + 1] == '%') {
            ++j;
        }
    }
    return undoubled;
}

namespace {

// The "[Desktop Entry]" lines of an application's entry that an autostart
// entry keeps; nothing when the entry is no application's or has no Name.
std::optional<std::string> keptApplicationLines(const std::string& entry) {
    // A start in the background maps no window: a launch notification would
    // leave a busy pointer waiting for one.
    static const std::set<std::string> dropped{
        "Exec",   "TryExec", "DBusActivatable",           "Actions",      "SingleMainWindow",
        "Hidden", "Version", "X-GNOME-Autostart-enabled", "StartupNotify"};
    std::string kept;
    bool named = false;
    bool application = false;
    forEachMainGroupLine(entry, [&](const std::string& line) {
        const auto key = line.substr(0, line.find_first_of("[= "));
        if (line.find('=') == std::string::npos || dropped.contains(key) || hasControlCharacters(line) ||
            !isValidUTF8(line)) {
            return;
        }
        named = named || key == "Name";
        application = application || line == "Type=Application";
        kept += line + "\n";
    });
    if (!named || !application) {
        return std::nullopt;
    }
    return kept;
}

} // namespace

std::optional<std::string> AutostartLoginItem::entryText(const std::filesystem::path& program, bool hidden,
                                                         const std::optional<std::string>& applicationEntry) {
    const std::string path = program.string();
    if (path.empty() || path[0] != '/' || hasControlCharacters(path) || !isValidUTF8(path)) {
        return std::nullopt;
    }
    const auto kept = applicationEntry ? keptApplicationLines(*applicationEntry) : std::nullopt;
    // Started at login, the program opens no window: the tray icon and the
    // background watch come up, as the setting says.
    std::string text = "[Desktop Entry]\n" + kept.value_or("Type=Application\nName=Deruzev\n") +
                       "Exec=" + execValue(path) + " " + CommandLine::backgroundOption + "\n";
    if (hidden) {
        text += "Hidden=true\n";
    }
    return text;
}

std::optional<std::string> AutostartLoginItem::applicationEntryText() const {
    if (parts_.applicationEntry.empty()) {
        return std::nullopt;
    }
    return readRegularFile(parts_.applicationEntry);
}

std::optional<std::string> AutostartLoginItem::write(const std::string& text) {
    const auto folder = entryPath().parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return folder.string() + ": " + error.message();
    }
    std::string temporary = (folder / ("." + std::string(entryName) + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return folder.string() + ": " + systemMessage(errno);
    }
    auto fail = [&](int code) -> std::optional<std::string> {
        ::unlink(temporary.c_str());
        return entryPath().string() + ": " + systemMessage(code);
    };
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            const int code = count < 0 ? errno : EIO;
            ::close(fd);
            return fail(code);
        }
        written += static_cast<std::size_t>(count);
    }
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        return fail(code);
    }
    ::close(fd);
    if (const int result = parts_.rename(temporary.c_str(), entryPath().c_str()); result != 0) {
        return fail(-result);
    }
    return std::nullopt;
}

bool AutostartLoginItem::systemHasEntry() const {
    std::error_code error;
    for (const auto& folder : parts_.configDirs) {
        if (std::filesystem::exists(folder / "autostart" / entryName, error)) {
            return true;
        }
    }
    return false;
}

namespace {
const char* unwritablePath = "the program's location cannot be written into an autostart entry";
}

std::optional<std::string> AutostartLoginItem::registerItem() {
    const auto text = entryText(parts_.program, false, applicationEntryText());
    if (!text) {
        return std::string(unwritablePath);
    }
    return write(*text);
}

std::optional<std::string> AutostartLoginItem::unregisterItem() {
    if (systemHasEntry()) {
        // Removing ours would let the system's entry start the program.
        const auto text = entryText(parts_.program, true, applicationEntryText());
        if (!text) {
            return std::string(unwritablePath);
        }
        return write(*text);
    }
    std::error_code error;
    std::filesystem::remove(entryPath(), error);
    if (error && error != std::errc::no_such_file_or_directory) {
        return entryPath().string() + ": " + error.message();
    }
    return std::nullopt;
}

LoginItemStatus AutostartLoginItem::status() {
    const auto text = readRegularFile(entryPath());
    if (!text) {
        return LoginItemStatus::notRegistered;
    }
    const auto keys = desktopEntryKeys(*text);
    auto is = [&](const char* key, const char* value) {
        const auto found = keys.find(key);
        return found != keys.end() && found->second == value;
    };
    if (is("Hidden", "true") || is("X-GNOME-Autostart-enabled", "false")) {
        return LoginItemStatus::notRegistered;
    }
    const auto exec = keys.find("Exec");
    if (exec == keys.end()) {
        return LoginItemStatus::notRegistered;
    }
    const auto program = execProgram(exec->second);
    if (!program || *program != parts_.program.string()) {
        return LoginItemStatus::notRegistered;
    }
    struct stat status {};
    if (::stat(program->c_str(), &status) != 0 || !S_ISREG(status.st_mode) || ::access(program->c_str(), X_OK) != 0) {
        return LoginItemStatus::notFound;
    }
    return LoginItemStatus::enabled;
}

} // namespace deruzev
